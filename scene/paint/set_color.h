#pragma once
// Flat colours and swatch links. An object's paint is linked to a library
// swatch by `se:fill-swatch` / `se:stroke-swatch` holding the swatch id; the
// object is still painted by its own `fill` / `stroke`. Setting a colour
// re-links the whole document: every painted object whose colour is in the
// library (or is added to it) carries a link afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/swatch_library.h"

namespace svgscene {

// `changed`: the attribute edits made (0 when the colours were already
// there); `error`: "empty selection" or empty.
struct [[nodiscard]] SetColorResult : CommandResult {
  std::int32_t swatches_created = 0;
  std::int32_t links_set = 0;
};

// "#RRGGBB" for #rgb, #rrggbb and rgb(i, i, i) (components limited to
// 0..255); empty for every other text.
std::string canonical_color(std::string_view text);

// "none" for "none" (and the truncated "one"); bare hexadecimal digits get a
// "#" in front; everything else is written as given.
std::string paint_value_for_write(std::string_view value);

// The elements a paint command writes to: a group stands for every non-group
// element below it; a line or polyline selected on its own takes no fill.
std::vector<std::uint64_t> paint_targets(const Node& root, const std::vector<std::uint64_t>& elements,
                                         PaintTarget target);
void collect_group_paint_targets(const Node& group, std::vector<std::uint64_t>& out);
// Calls fn(nid) for the element, or through groups for their first non-group
// element descendants.
void for_each_paint_leaf(const Node& element, const std::function<void(std::uint64_t)>& fn);
// Guide layers, guides, non-printing elements and everything below them.
std::unordered_set<std::uint64_t> collect_nonprinting_nids(const Node& root);
// Every element below the root element, in document order.
std::vector<std::uint64_t> collect_element_descendants(const Node& root);

SetColorResult set_color(Scene& scene, const std::vector<std::uint64_t>& ids, PaintTarget target,
                         std::string_view value, SwatchContext& ctx,
                         const std::function<void(Transaction&)>& extra = {});
SetColorResult swatch_autocreate(Scene& scene, SwatchContext& ctx);
// Links every painted object to a library swatch of its colour, creating
// swatches for colours not in the library or the tombs. Works inside `tx`.
void sync_document_swatches(Scene& scene, Transaction& tx, SwatchContext& ctx, std::int32_t& created,
                            std::int32_t& linked);
bool swatch_apply(Scene& scene, const std::vector<std::uint64_t>& ids, PaintTarget target,
                  std::string_view swatch_id, std::string_view value);
// Rewrites every linked paint to `value`; returns the number of linked
// element/paint pairs.
int swatch_update(Scene& scene, std::string_view swatch_id, std::string_view value);
bool swatch_delete_refs(Scene& scene, std::string_view swatch_id);
std::map<std::string, int> swatch_usage(const Scene& scene);

}  // namespace svgscene
