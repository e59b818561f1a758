#pragma once
// Blur and drop shadow effects: each attaches an SVG `filter` kept in the
// document's `defs` and referenced from the element's `filter` attribute,
// and takes away what it made. Also the small filter-markup helpers shared
// with the image effects.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {

struct [[nodiscard]] BlurResult : CommandResult {
  std::uint64_t filter_nid = 0;
  std::uint64_t blur_nid = 0;
  bool removed = false;
};

struct DropShadowParams {
  double dx = 0;
  double dy = 0;
  double blur = 0;     // standard deviation
  std::string color;   // any CSS colour text; "" gives black
  double opacity = 100;  // percent
  bool remove = false;
};

// The text between the first "#" and the first ")" after it (or the end);
// empty when there is no "#". Nothing is trimmed.
std::string url_ref_id(std::string_view value);
// The first `filter` element below `root` (pre-order) with that exact id; 0
// for an empty id or none.
std::uint64_t find_filter_by_id(const Node& root, std::string_view id);
// The first element child whose local name is `tag`; 0 when none.
std::uint64_t find_child_by_tag(const Node& node, std::string_view tag);
// "0" when not finite; whole numbers below 1e15 as "%.0f"; else "%.8g".
std::string format_filter_number(double x);
// The document element's `defs`, inserted as its first child when missing.
// 0 when the document has no element at all.
std::uint64_t ensure_defs(Transaction& tx, Scene& scene);
// x -50%, y -50%, width 200%, height 200%.
std::vector<std::pair<std::string, std::string>> filter_region_attrs();
// A filter primitive: a self-closing element with the attributes in order.
Node make_primitive(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& attrs);
// A `filter` element: `id`, the attributes of `before`, the region
// attributes when `region` is set, then those of `after`; no children.
Node make_filter_element(std::string_view id, bool region,
                         const std::vector<std::pair<std::string, std::string>>& before = {},
                         const std::vector<std::pair<std::string, std::string>>& after = {});
// A filter holding one feGaussianBlur of the source graphic.
Node make_blur_filter(std::string_view id, double deviation, bool region);
// Appends `filter` as the last child of `defs`; returns its new node id.
std::uint64_t append_filter(Transaction& tx, Scene& scene, std::uint64_t defs, Node filter);

// The elements among `nids`, in the given order, for a command that gives
// each its own filter. Sets `error` to "empty selection" when there is none,
// or to "not enough filter ids" when `id_count` is smaller than their number.
std::vector<std::uint64_t> filter_targets(const Scene& scene, const std::vector<std::uint64_t>& nids,
                                          std::size_t id_count, std::string& error);
// Gives element i the filter `filter_ids[i]` made by `build` (a filter of
// that id is replaced, so whatever else refers to it follows), appended to
// the document's defs (made when missing), and points its `filter` at it;
// then commits. A document without any element rolls back with "empty
// selection". `nids`: the created filters, in element order.
CommandResult attach_filters(Transaction& tx, Scene& scene, const std::vector<std::uint64_t>& elements,
                             const std::vector<std::string>& filter_ids,
                             const std::function<Node(const std::string& id)>& build);

// Ends a removal: commits what it removed, or rolls back so that a removal
// that found nothing leaves no undo step. Succeeds either way.
CommandResult finish_filter_removal(Transaction& tx);

// Removes the filter element `filter_nid` (id `id`) unless an element other
// than `except` still refers to it (id_referenced_elsewhere: through its
// `filter` attribute or style declaration).
void remove_filter_if_unused(Transaction& tx, Scene& scene, std::uint64_t filter_nid, std::string_view id,
                             std::uint64_t except);

// Undo label "Blur". A deviation at or below 0 removes the blur.
BlurResult set_blur(Scene& scene, std::uint64_t element, std::string_view filter_id, double deviation);
// Undo label "Drop Shadow". One filter per element, ids taken in order.
CommandResult set_drop_shadow(Scene& scene, const std::vector<std::uint64_t>& elements, const DropShadowParams& params,
                              const std::vector<std::string>& filter_ids);

}  // namespace svgscene
