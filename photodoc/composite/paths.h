#pragma once
// The document paths' SVG markup as the compositor reads it for vector
// masks: path elements with their id, name, kind and path data, and the
// path data itself.
#include <string>
#include <string_view>
#include <vector>

#include "gfx/path.h"

namespace photodoc {

struct DocPath {
  std::string id;
  std::string name;  // "data-lv-name"
  std::string kind;  // "data-lv-kind"
  std::string d;
};

// Every <path> element of the markup, in document order; empty for an empty
// text. Attribute values have the five XML entities decoded.
std::vector<DocPath> parse_paths_markup(std::string_view markup);

// SVG path data into `path` (reset first). True only when it parsed into a
// non-empty path; on failure the path is reset again.
bool parse_path_data(std::string_view text, gfx::Path& path);

}  // namespace photodoc
