#pragma once
// The hand-off record of an open document, as JSON: what a sender advertises
// and what a receiver reads back. There is no transport on this platform; the
// record and the receiver's choice are what other devices' stand-ins use.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_io.h"

constexpr std::string_view kNorvHandoffActivityType = "com.kelto.Tavelle.vel.editing";
// The key under which the document's file travels.
constexpr std::string_view kNorvHandoffDocumentUrlKey = "norv_document_url";
// Compressed SVG is carried inline only up to this size.
constexpr std::size_t kNorvHandoffInlineLimit = 2048;
// A receiver never inflates more than this, whatever the record claims:
// 2048 bytes of DEFLATE expand to at most about 2.1 MB.
constexpr std::size_t kNorvHandoffMaxSvgBytes = 4u << 20;

struct NorvHandoffPayload {
  std::string name;
  std::optional<std::string> url;
  std::optional<std::string> svg;  // present only when not empty
  bool dirty = false;
};

// Raw DEFLATE (RFC 1951, no zlib header). Empty input or failure: none.
std::optional<std::string> norv_deflate_raw(std::string_view bytes);
// Inflates a raw DEFLATE stream; none when it is broken, truncated or would
// grow past max_out bytes.
std::optional<std::string> norv_inflate_raw(std::string_view compressed, std::size_t max_out);

// The user info a sender writes: "norv_name", "norv_dirty", "norv_len", the
// document URL (or the one found in `previous`) and "norv_svgz" (Base64 of
// the compressed text) when the text is not empty and compresses to at most
// kNorvHandoffInlineLimit bytes.
kb::Json norv_handoff_user_info(std::string_view name, const std::optional<std::string>& url, std::string_view svg,
                                bool dirty, const kb::Json* previous = nullptr);

// What a receiver reads; `title` stands in for a missing name. Mistyped
// values count as missing. "norv_len" is never read.
NorvHandoffPayload norv_handoff_payload_from_user_info(const kb::Json& info, std::string_view title = {});

enum class NorvHandoffChoice { continue_from_live_content, open_file, nothing };

struct NorvHandoffDecision {
  NorvHandoffChoice choice = NorvHandoffChoice::nothing;
  std::string file;  // for open_file: the file's path
};

// `continue_with_payload`'s choice: live content when it is there and
// edited (or when no file is reachable), else the reachable file, else
// nothing.
NorvHandoffDecision norv_handoff_choose(const NorvHandoffPayload& payload,
                                        const std::function<bool(const std::string&)>& is_reachable_file);

// A regular or other readable file at that path (a plain path or a file://
// URL); false for other URL schemes.
bool norv_handoff_is_reachable_file(const std::string& url);
