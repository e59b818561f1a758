/*
 * Replaces an image element by a chain of steps: read its attributes, decode the picture, settle
 * the box, trace, parse the tracer's SVG text, wrap its elements in a group and swap that in. The
 * Transaction opens only after all of this has succeeded, so an earlier failure leaves the scene
 * as it was. Failures found after tracing hand back the tracer's text along with the error.
 */
#include "scene/structure/image/convert_to_vector.h"

#include <cmath>
#include <optional>

#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"
#include "scene/core/style_values.h"
#include "scene/structure/image/image_decode.h"
#include "scene/structure/image/tracers.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

TraceResult trace_failure(std::string text, std::string svg = {}) {
  TraceResult r;
  r.error = std::move(text);
  r.svg = std::move(svg);
  return r;
}

// A length attribute of the image: nothing when it is absent, empty or
// "auto" (the picture's own size applies), else its number (0 when it does
// not read as one).
std::optional<double> given_length(const Node& image, std::string_view name) {
  const std::optional<std::string> v = find_attr_value(image, name);
  if (!v) return std::nullopt;
  const std::string t = ascii_lower(trim_whitespace(*v));
  if (t.empty() || t == "auto") return std::nullopt;
  return attr_number(image, name, 0);
}

}  // namespace

// The copy is made before the walk, so the source keeps its own ids.
Node clone_clearing_nids(const Node& node) {
  Node copy(node);
  walk_preorder(copy, [](Node& n, std::size_t) {
    n.nid = 0;
    return true;
  });
  return copy;
}

std::size_t count_path_elements(const Node& node) {
  std::size_t n = 0;
  walk_preorder(node, [&](const Node& e, std::size_t) {
    if (e.is_element() && local_name(e.name) == "path") ++n;
    return true;
  });
  return n;
}

TraceResult convert_image_to_vector(Scene& scene, std::uint64_t image_nid, const TraceOptions& options,
                                    const std::string& library_path, const std::string& driver_path,
                                    std::string_view base_folder) {
  const Node* image = find_node(scene.root(), image_nid);
  if (!image || !image->is_element() || local_name(image->name) != "image") {
    return trace_failure("node is not an <image>");
  }
  const double x = attr_number(*image, "x", 0);
  const double y = attr_number(*image, "y", 0);
  const std::optional<double> width = given_length(*image, "width");
  const std::optional<double> height = given_length(*image, "height");
  const std::string transform = get_attr(*image, "transform");
  const std::string ref = href(*image);
  if (ref.empty()) return trace_failure("image has no href");

  DecodedImage pixels = decode_image_source(ref, base_folder);
  if (!pixels.ok) return trace_failure("decode: " + pixels.error);
  // Doubles, so that the ratios below are not integer divisions.
  const double pw = pixels.width, ph = pixels.height;

  // A missing size is the picture's own, keeping its proportions when the
  // other side is given. A given size that is not positive draws nothing;
  // tracing it would hide the artwork under a zero scale, so it is refused.
  double w = 0, h = 0;
  if (width && height) {
    w = *width;
    h = *height;
  } else if (width) {
    // A 200 by 100 picture with only a width of 50 gets a height of 50 * 100 / 200 = 25.
    w = *width;
    h = w * ph / pw;
  } else if (height) {
    h = *height;
    w = h * pw / ph;
  } else {
    w = pw;
    h = ph;
  }
  // Written as negated comparisons so that NaN is refused as well.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return trace_failure("image has zero size");

  const TraceOutput traced =
      options.engine == 1
          ? trace_rgba_native(pixels.rgba, static_cast<std::int32_t>(pixels.width),
                              static_cast<std::int32_t>(pixels.height), options)
          : trace_rgba_script(pixels.rgba, static_cast<std::int32_t>(pixels.width),
                              static_cast<std::int32_t>(pixels.height), options, library_path, driver_path);
  // The pixels take four bytes each and are no longer needed; clear alone would keep the capacity
  // while the SVG text is parsed.
  pixels.rgba.clear();
  pixels.rgba.shrink_to_fit();
  if (!traced.ok) return trace_failure("trace: " + traced.error);

  // Has to outlive the svg pointer below, which points into it.
  const Document doc = parse_document(traced.svg);
  const Node* svg = nullptr;
  for (const Node& c : doc.root.children) {
    if (c.is_element() && local_name(c.name) == "svg") {
      svg = &c;
      break;
    }
  }
  if (!svg) return trace_failure("tracer produced no <svg>", traced.svg);

  // The scale applies first, then the translation. With x 10 and a 200 pixel wide picture drawn 50
  // wide, the scale is 0.25 and pixel column 100 lands at 10 + 25 = 35.
  std::string placement = "translate(" + format_trace_number(x) + "," + format_trace_number(y) + ") scale(" +
                          format_trace_number(w / pw) + "," + format_trace_number(h / ph) + ")";
  // In front, the image's own transform acts last, on the already placed box, just as it did on
  // the image.
  if (!transform.empty()) placement = transform + " " + placement;
  Node group = new_element("g", {{"transform", placement}});
  // Only element children are taken over; the traced svg element itself and loose text are
  // dropped.
  for (const Node& c : svg->children) {
    if (c.is_element()) group.children.push_back(clone_clearing_nids(c));
  }
  // Counted now because the group is moved away by the insertion.
  const std::size_t path_count = count_path_elements(group);

  std::uint64_t parent = 0;
  std::size_t index = 0;
  if (!find_parent_nid(scene.root(), image_nid, parent, index)) return trace_failure("image has no parent", traced.svg);

  Transaction tx(scene, "Convert to Vector");
  // Inserting at the image's index gives the group the same place in the stacking order. The image
  // shifts by one, which does no harm because it is removed by id.
  const std::uint64_t gid = tx.insertNode(parent, index, std::move(group));
  if (gid == 0) {
    tx.rollback();
    return trace_failure("image has no parent", traced.svg);
  }
  tx.removeNode(image_nid);
  tx.setSelection({gid});
  tx.commit();

  TraceResult r;
  r.ok = true;
  r.nid = gid;
  r.path_count = path_count;
  r.svg = traced.svg;
  return r;
}

}  // namespace svgscene
