#pragma once
// Drops onto the canvas: image and document files, which the host places or
// opens, and colour swatches from the Swatches palette, which the host
// applies to the object under them. The canvas only decides what kind of
// drag it is, answers the drag operation, highlights a swatch's target and
// hands the drop over; it edits nothing itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/input_events.h"
#include "scene/core/geometry.h"

namespace canvas {

namespace tools {

// The swatch highlight's fields of the view.
struct DropState {
  bool swatchDropValid = false;      // a target is highlighted
  std::uint64_t swatchDropNode = 0;  // its node
};

// Whether a file name is accepted: an image or document extension, or a
// camera-raw file (by its extension), compared in lower case.
bool drop_file_name_accepted(std::string_view fileName);
// The last path component of a file URL, percent-decoded.
std::string file_url_name(std::string_view url);
// The accepted file URLs of a drag, in its order.
std::vector<std::string> acceptable_drop_urls(const DragInfo& drag);
// The swatch text of a drag: the first non-empty text, trimmed of white
// space and newlines; empty when none.
std::string swatch_text_of(const DragInfo& drag);

}  // namespace tools
}  // namespace canvas
