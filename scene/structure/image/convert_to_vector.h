#pragma once
// Convert to Vector: an `image` element replaced by a group of the vector
// paths its picture traces to, covering the same area.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/image/trace_options.h"

namespace svgscene {

struct [[nodiscard]] TraceResult : CommandResult {
  std::uint64_t nid = 0;       // the new group
  std::size_t path_count = 0;  // `path` elements in the new group
  std::string svg;             // the tracer's text as returned
};

// Traces the image's picture (the native tracer when options.engine is 1,
// else the script tracer with the two script paths) and puts a group of the
// traced elements in its place, one undo step "Convert to Vector". The group
// carries the image's own transform followed by "translate(x,y)
// scale(sx,sy)" mapping pixels onto the image's box. An image without
// `width` or `height` (or with "auto") takes its picture's size there, as
// it is drawn.
//
// Errors: "node is not an <image>", "image has no href", "decode: ...",
// "image has zero size" (a width or height that is given but not
// positive), "trace: ...", "tracer produced no <svg>", "image has no parent".
// Relative hrefs resolve against `base_folder` (the document's folder).
TraceResult convert_image_to_vector(Scene& scene, std::uint64_t image_nid, const TraceOptions& options,
                                    const std::string& library_path, const std::string& driver_path,
                                    std::string_view base_folder = {});

// A deep copy with every node id 0, so that insertion gives fresh ones.
Node clone_clearing_nids(const Node& node);

// Elements of the subtree, the node included, whose local name is "path".
std::size_t count_path_elements(const Node& node);

}  // namespace svgscene
