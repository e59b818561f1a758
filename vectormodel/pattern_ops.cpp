// Pattern fills of the master model: the Pattern palette paints objects
// with a built-in or image tile, the pattern library with a tile drawn from
// simple shapes the caller lists, and the palettes draw tile previews from
// the bare markup of a built-in tile. The tiles, the pattern definition and
// the paint references are the paint commands' own; this file fixes the
// argument rules and checks the caller's shapes before anything is written.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/scene.h"
#include "scene/paint/paint_defs.h"
#include "scene/paint/pattern_commands.h"
#include "scene/paint/pattern_tiles.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

constexpr double kDefaultTileSize = 12;

// A pattern replaces a swatch-linked colour, so the link for that paint
// goes with it.
std::vector<std::string> swatch_link_attr(svgscene::PaintTarget target) {
  return {"se:" + std::string(svgscene::paint_target_name(target)) + "-swatch"};
}

// The shapes a caller may draw a tile with: plain geometry only, nothing
// that references other content or carries text.
bool allowed_tile_tag(std::string_view tag) {
  static constexpr std::array<std::string_view, 7> kTags = {"rect",    "circle",  "ellipse", "line",
                                                            "path",    "polygon", "polyline"};
  for (const std::string_view t : kTags)
    if (t == tag) return true;
  return false;
}

// Attribute names of caller shapes: ASCII letters, digits and "-" only, so
// no namespace prefix (xlink:href) and nothing the writer would have to
// quote; "id" is refused because ids in the document are the model's to give.
bool allowed_tile_attr_name(std::string_view name) {
  if (name.empty() || name == "id") return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// One tile child from [tag, name, value, name, value, ...]; none when the
// entry breaks any rule.
std::optional<svgscene::MarkupElement> tile_child(const Dict& entry) {
  if (!entry.is_array() || entry.size() % 2 == 0 || entry.size() < 3) return std::nullopt;
  if (!entry[0].is_string()) return std::nullopt;
  const std::string& tag = entry[0].get_ref<const std::string&>();
  if (!allowed_tile_tag(tag)) return std::nullopt;
  svgscene::MarkupElement child;
  child.tag = tag;
  for (std::size_t i = 1; i + 1 < entry.size(); i += 2) {
    if (!entry[i].is_string() || !entry[i + 1].is_string()) return std::nullopt;
    const std::string& name = entry[i].get_ref<const std::string&>();
    if (!allowed_tile_attr_name(name)) return std::nullopt;
    // A value that is not text the document can hold is written empty.
    child.attrs.emplace_back(name, norv_text_result(entry[i + 1].get<std::string>()).value_or(""));
  }
  child.self_closing = true;
  return child;
}

}  // namespace

bool NorvSkiaModel::masterSetPattern(const Keys& keys, const std::optional<std::string>& target,
                                     const std::optional<std::string>& tile, const std::optional<std::string>& color,
                                     const std::optional<std::string>& background, double size,
                                     const std::optional<std::string>& href, double imageWidth, double imageHeight) {
  if (!target) return false;
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const svgscene::PaintTarget paint = norv_paint_target(*target);
    svgscene::TileSpec spec;
    const std::optional<std::string> name = tile ? norv_text_result(*tile) : std::nullopt;
    spec.kind = svgscene::tile_kind_for_pattern(name.value_or("dots"));
    spec.size = size > 0 ? size : kDefaultTileSize;
    spec.color = color ? *color : "#000000";
    spec.background = background.value_or("");
    spec.href = href.value_or("");
    spec.image_width = imageWidth;
    spec.image_height = imageHeight;
    const std::string id = norv_draw_ids(scene, 1).front();
    return norv_command_ok(svgscene::set_pattern_tile(scene, nids, paint, spec, "", id, swatch_link_attr(paint), 0, 0));
  });
}

bool NorvSkiaModel::masterSetPatternChildren(const Dict& shapes, const Keys& keys,
                                             const std::optional<std::string>& target, double cellW, double cellH,
                                             const std::optional<std::string>& patternTransform) {
  if (!target) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    if (!shapes.is_array() || shapes.empty()) return false;
    if (!std::isfinite(cellW) || !(cellW > 0) || !std::isfinite(cellH) || !(cellH > 0)) return false;
    // Every shape is checked before the keys are even resolved: one bad
    // entry refuses the call and leaves an open preview alone.
    svgscene::PatternContent cell;
    cell.width = cellW;
    cell.height = cellH;
    cell.transform = patternTransform.value_or("");
    for (const Dict& entry : shapes) {
      std::optional<svgscene::MarkupElement> child = tile_child(entry);
      if (!child) return false;
      cell.elements.push_back(std::move(*child));
    }
    return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
      const svgscene::PaintTarget paint = norv_paint_target(*target);
      const std::string id = norv_draw_ids(scene, 1).front();
      return norv_command_ok(svgscene::set_pattern(scene, nids, paint, cell, id, swatch_link_attr(paint)));
    });
  });
}

std::optional<std::string> NorvSkiaModel::patternTileMarkup(const std::optional<std::string>& tile,
                                                            const std::optional<std::string>& color,
                                                            const std::optional<std::string>& background,
                                                            double size) {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    // An empty colour is the default ink as well.
    const std::optional<std::string> ink = color && !color->empty() ? color : std::optional<std::string>("#000000");
    std::optional<std::string_view> word;
    if (tile) word = *tile;
    std::optional<std::string_view> bg;
    if (background) bg = *background;
    return svgscene::pattern_tile_markup(word, std::string_view(*ink), bg, size);
  });
}

}  // namespace vectormodel
