#pragma once
// The document's own swatch library: `se:swatches` (a JSON array of swatch
// objects) and `se:swatch-tombs` (a JSON array of deleted colours) on the
// root element, each stored as Base64. The engine understands only the
// `id`, `name` and `hex` string keys and whether an object has a `gradient`
// key; every object it read is written back byte for byte, so keys that the
// swatches palette adds survive every engine edit.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/text_codecs.h"  // base64_encode

namespace svgscene {

struct SwatchRecord {
  std::string id;
  std::string name;
  std::string hex;        // as written; compared upper-cased
  bool gradient = false;  // a gradient swatch, never matched by colour
  std::string raw;        // the object text as read; empty for engine-made records
};

// Passed to the commands that may create swatches. An empty `new_id` makes
// the engine use random_uuid().
struct SwatchContext {
  std::function<std::string()> new_id;
};

// The root element the library lives on is paint_defs.h's document_element.

// The decoded text of the root element's attribute (by local name): a value
// starting with "[" is taken as JSON, anything else is Base64-decoded
// leniently. Empty when there is no root or no value.
std::string read_swatch_attr(const Scene& scene, std::string_view local_name);

std::vector<SwatchRecord> read_swatch_library(const Scene& scene);
// Parses the library array text (no decoding).
std::vector<SwatchRecord> parse_swatch_library(std::string_view json);
// The Base64 text to store in `se:swatches`.
std::string write_swatch_library(const std::vector<SwatchRecord>& records);
// The tombs, each upper-cased.
std::set<std::string> read_swatch_tombs(const Scene& scene);
std::set<std::string> parse_swatch_tombs(std::string_view json);

// "[]" when absent; otherwise the stored text as decoded, not re-serialised.
std::string swatch_get_library(const Scene& scene);
std::string swatch_get_tombs(const Scene& scene);
// Store the text as given ("Set Swatches" / "Set Swatch Tombs"). Returns
// whether the attribute changed; false without a root element.
bool swatch_set_library(Scene& scene, std::string_view json, bool undoable);
bool swatch_set_tombs(Scene& scene, std::string_view json);

// A random version-4 UUID, 36 upper-case characters.
std::string random_uuid();

// The string value of a top-level key of one JSON object text; empty when
// absent or not a string. Escapes as read_json_string_body reads them.
std::string json_string_field(std::string_view object, std::string_view key);
// The body of a JSON string as json_escape writes it (invalid UTF-8 as
// U+FFFD).
std::string swatch_json_escape(std::string_view text);
// Lenient decoding: characters outside the alphabet are skipped.
std::string base64_decode_lenient(std::string_view text);

}  // namespace svgscene
