/*
 * Packs an open drawing into a JSON object for handoff and, on the receiving side, unpacks it and
 * decides what to open. The SVG travels inline as raw deflate data in Base64 when it is small
 * enough; otherwise the receiver has just the document's URL to go by. Unpacking tolerates absent
 * or wrongly typed fields, and norv_handoff_choose then weighs the inline text against the file.
 */
#include "app/handoff_payload.h"

#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "util/base64.h"

namespace {

constexpr std::string_view kFileScheme = "file://";

std::string url_to_path(const std::string& url) {
  if (url.rfind(kFileScheme, 0) == 0) return url.substr(kFileScheme.size());
  return url;
}

}  // namespace

std::optional<std::string> norv_deflate_raw(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  z_stream zs{};
  // Negative window bits select raw deflate, without zlib header or checksum. norv_inflate_raw
  // must use the same -15, or it cannot read the result.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  // deflateBound gives the worst-case size, which lets a single Z_FINISH call complete; the buffer
  // is cut to the produced length afterwards.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const std::size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::string> norv_inflate_raw(std::string_view compressed, std::size_t max_out) {
  if (compressed.empty()) return std::nullopt;
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = sizeof chunk - zs.avail_out;
    // Checked before appending, so out never grows past max_out. With a limit of 20000, the first
    // full chunk of 16384 is kept, the second would make 32768, and the result is none rather than
    // shortened text.
    if (out.size() + got > max_out) {
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, got);
    if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
      rc = Z_BUF_ERROR;  // truncated stream
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

kb::Json norv_handoff_user_info(std::string_view name, const std::optional<std::string>& url, std::string_view svg,
                                bool dirty, const kb::Json* previous) {
  kb::Json info = kb::Json::object();
  info["norv_name"] = std::string(name);
  info["norv_dirty"] = dirty;
  info["norv_len"] = svg.size();
  const std::string url_key(kNorvHandoffDocumentUrlKey);
  if (url) {
    info[url_key] = *url;
  } else if (previous && previous->is_object() && previous->contains(url_key)) {
    // Without a new URL the one from the previous info is carried over, so an update that lacks it
    // does not lose the link to the file.
    info[url_key] = (*previous)[url_key];
  }
  // The limit applies to the compressed size before Base64. An empty drawing deflates to none, so
  // it gets no inline copy either.
  if (auto z = norv_deflate_raw(svg); z && z->size() <= kNorvHandoffInlineLimit)
    info["norv_svgz"] = kb::base64_encode(*z);
  return info;
}

NorvHandoffPayload norv_handoff_payload_from_user_info(const kb::Json& info, std::string_view title) {
  NorvHandoffPayload p;
  p.name = std::string(title);
  if (!info.is_object()) return p;
  if (auto it = info.find("norv_name"); it != info.end() && it->is_string()) p.name = it->get<std::string>();
  if (auto it = info.find("norv_dirty"); it != info.end() && it->is_boolean()) p.dirty = it->get<bool>();
  if (auto it = info.find(std::string(kNorvHandoffDocumentUrlKey)); it != info.end() && it->is_string())
    p.url = it->get<std::string>();
  if (auto it = info.find("norv_svgz"); it != info.end() && it->is_string()) {
    // The inline copy is bounded by what a sender may carry; anything larger
    // is not from a sender of ours.
    const std::string& b64 = it->get_ref<const std::string&>();
    // This is the padded Base64 length of a payload at the limit: 100 bytes would give 102 / 3 * 4
    // = 136 characters.
    if (b64.size() <= (kNorvHandoffInlineLimit + 2) / 3 * 4) {
      if (auto z = kb::base64_decode(b64)) {
        if (auto text = norv_inflate_raw(*z, kNorvHandoffMaxSvgBytes); text && !text->empty()) {
          // The text must be UTF-8 to be used.
          kb::Json probe = *text;
          // dump throws on invalid UTF-8, so svg is set only after it succeeds; otherwise the
          // name, URL and dirty mark read above still stand.
          try {
            (void)probe.dump();
            p.svg = std::move(*text);
          } catch (const kb::Json::exception&) {
          }
        }
      }
    }
  }
  return p;
}

NorvHandoffDecision norv_handoff_choose(const NorvHandoffPayload& payload,
                                        const std::function<bool(const std::string&)>& is_reachable_file) {
  const bool has_content = payload.svg && !payload.svg->empty();
  std::optional<std::string> reachable;
  if (payload.url && is_reachable_file && is_reachable_file(*payload.url)) reachable = payload.url;
  // Unsaved edits exist only in the inline text, so a dirty payload prefers it even when the file
  // is reachable. A clean one prefers the file and uses the text just when the file cannot be
  // reached.
  if (has_content && (payload.dirty || !reachable)) return {NorvHandoffChoice::continue_from_live_content, {}};
  if (reachable) return {NorvHandoffChoice::open_file, url_to_path(*reachable)};
  return {NorvHandoffChoice::nothing, {}};
}

bool norv_handoff_is_reachable_file(const std::string& url) {
  if (url.find("://") != std::string::npos && url.rfind(kFileScheme, 0) != 0) return false;
  const std::string path = url_to_path(url);
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}
