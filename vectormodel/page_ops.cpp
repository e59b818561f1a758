// Document page settings of the master model, kept on the root svg element
// so they travel with the file: the page size (width, height, viewBox), the
// document colour mode and the ruler origin; and page to selection, which
// moves the drawing so the given objects start at the page origin and makes
// the page exactly their size.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/path/move_geometry.h"
#include "scene/path/number_format.h"
#include "scene/path/paint_servers.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

constexpr std::string_view kColorModeAttr = "data-norv-color-mode";
constexpr std::string_view kRulerOriginAttr = "data-norv-ruler-origin";

// Page sizes are written in plain decimal form ("120", "612.5"): they are
// read by people and by other programs, and a whole page width in exponent
// form ("1.2e+02") is no size anyone expects to find.
std::string page_number(double v) { return svgscene::format_number(v); }

// Sets width, height and viewBox "0 0 W H" (any former origin dropped).
void set_page_size(svgscene::Transaction& tx, std::uint64_t svg, const std::string& w, const std::string& h) {
  tx.setAttr(svg, "width", w);
  tx.setAttr(svg, "height", h);
  tx.setAttr(svg, "viewBox", "0 0 " + w + " " + h);
}


bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A decimal number at `pos` (optional sign); advances past it. Independent
// of the process locale.
std::optional<double> read_number_at(std::string_view t, std::size_t& pos) {
  double v = 0;
  // No "inf" or "nan": a ruler origin must be a place on the page.
  const std::size_t used = svgscene::scan_finite_decimal(t.substr(pos), v);
  if (used == 0) return std::nullopt;
  pos += used;
  return v;
}

// The stored ruler origin "x,y" (blanks allowed around the comma).
std::optional<svgscene::Point> parse_origin(std::string_view t) {
  std::size_t pos = 0;
  while (pos < t.size() && is_css_space(t[pos])) ++pos;
  const std::optional<double> x = read_number_at(t, pos);
  if (!x) return std::nullopt;
  while (pos < t.size() && is_css_space(t[pos])) ++pos;
  if (pos >= t.size() || t[pos] != ',') return std::nullopt;
  ++pos;
  while (pos < t.size() && is_css_space(t[pos])) ++pos;
  const std::optional<double> y = read_number_at(t, pos);
  if (!y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
  return svgscene::Point{*x, *y};
}

// Moves every editable object of the visible layers by (dx, dy): geometry
// rewritten where it can be, a translate put in front of the transform where
// it cannot, and the user-space paint servers of what moved shifted along.
void move_drawing(svgscene::Scene& scene, svgscene::Transaction& tx, double dx, double dy) {
  svgscene::Node& root = scene.root();
  std::vector<std::uint64_t> moved;
  for (const svgscene::LayerInfo& layer : svgscene::list_layers(scene)) {
    if (!layer.visible) continue;
    const svgscene::Node* node = scene.findNode(layer.nid);
    if (node == nullptr || svgscene::get_attr(*node, "id") == "norv_guides_layer") continue;
    std::vector<std::uint64_t> children;
    for (const svgscene::Node& c : node->children)
      if (c.is_element() && norvIsSelectable(c)) children.push_back(c.nid);
    for (const std::uint64_t child : children) {
      const svgscene::RewriteResult r = svgscene::translate_node(root, tx, child, dx, dy);
      moved.insert(moved.end(), r.rewritten.begin(), r.rewritten.end());
      if (!r.rewritten.empty() || r.fallback.empty()) continue;
      const svgscene::Node* n = scene.findNode(child);
      if (n == nullptr) continue;
      const std::string former = svgscene::get_attr(*n, "transform");
      std::string value =
          "translate(" + svgscene::format_number_g(dx) + "," + svgscene::format_number_g(dy) + ")";
      if (!former.empty()) value += " " + former;
      tx.setAttr(child, "transform", value);
    }
  }
  svgscene::translate_paint_servers(root, tx, moved, dx, dy);
}

}  // namespace

bool NorvSkiaModel::masterSetColorMode(const std::optional<std::string>& mode) {
  return no_throw(false, [&] {
    if (!mode || !_st->doc.master) return false;
    svgscene::Node* svg = svgscene::scene_svg_root(*_st->doc.master);
    if (svg == nullptr) return false;
    const std::string value = *mode == "cmyk" ? "cmyk" : "rgb";
    // A document setting, not an edit: written straight into the tree, with
    // no undo step and no notification.
    for (svgscene::Attr& a : svg->attrs) {
      if (a.name != kColorModeAttr) continue;
      a.value = value;
      a.has_value = true;
      a.dirty = true;
      if (a.quote != '"' && a.quote != '\'') a.quote = '"';
      return true;
    }
    svgscene::Attr a;
    a.set_lead(" ");
    a.name = std::string(kColorModeAttr);
    a.value = value;
    a.has_value = true;
    a.quote = '"';
    a.dirty = true;
    svg->attrs.push_back(std::move(a));
    return true;
  });
}

bool NorvSkiaModel::masterChangeColorMode(const std::optional<std::string>& mode) {
  return no_throw(false, [&] {
    if (!mode) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const svgscene::Node* svg = svgscene::scene_svg_root(*scene);
    if (svg == nullptr) return false;
    const std::string value = *mode == "cmyk" ? "cmyk" : "rgb";
    const svgscene::Attr* stored = svgscene::find_attr(*svg, kColorModeAttr);
    if (stored != nullptr && stored->value == value) return false;
    svgscene::Transaction tx(*scene, "Color Mode");
    tx.setAttr(svg->nid, kColorModeAttr, value);
    return norv_commit_if_changed(tx);
  });
}

std::optional<std::string> NorvSkiaModel::masterColorMode() const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!_st->doc.master) return std::nullopt;
    const svgscene::Node* svg = svgscene::scene_svg_root(*_st->doc.master);
    if (svg == nullptr) return std::nullopt;
    const svgscene::Attr* stored = svgscene::find_attr(*svg, kColorModeAttr);
    if (stored == nullptr) return std::nullopt;
    return stored->value.str();
  });
}

bool NorvSkiaModel::masterSetResolution(double width, double height) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const svgscene::Node* svg = svgscene::scene_svg_root(*scene);
    if (svg == nullptr) return false;
    // A size that is not a finite positive number would leave the document
    // without a usable page.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return false;
    if (width == svgscene::attr_number(*svg, "width", 0) && height == svgscene::attr_number(*svg, "height", 0))
      return false;
    svgscene::Transaction tx(*scene, "Change Image Dimensions");
    set_page_size(tx, svg->nid, page_number(width), page_number(height));
    return norv_commit_if_changed(tx);
  });
}

bool NorvSkiaModel::masterSetRulerOrigin(double x, double y) {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr || !std::isfinite(x) || !std::isfinite(y)) return false;
    const svgscene::Node* svg = svgscene::scene_svg_root(*scene);
    if (svg == nullptr) return false;
    const std::string text = svgscene::format_number_g(x) + "," + svgscene::format_number_g(y);
    if (svgscene::get_attr(*svg, kRulerOriginAttr) == text) return false;
    svgscene::Transaction tx(*scene, "Ruler Origin");
    tx.setAttr(svg->nid, kRulerOriginAttr, text);
    return norv_commit_if_changed(tx);
  });
}

svgscene::Point NorvSkiaModel::masterRulerOrigin() const {
  return no_throw(svgscene::Point{}, [&] {
    if (!_st->doc.master) return svgscene::Point{};
    const svgscene::Node* svg = svgscene::scene_svg_root(*_st->doc.master);
    if (svg == nullptr) return svgscene::Point{};
    return parse_origin(svgscene::get_attr(*svg, kRulerOriginAttr)).value_or(svgscene::Point{});
  });
}

std::optional<std::string> NorvSkiaModel::masterPageToSelection(const Keys& keys) {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return std::nullopt;
    svgscene::Rect box;
    for (const std::uint64_t nid : nids)
      if (const svgscene::Node* n = scene->findNode(nid)) box.add_rect(norv_element_world_bounds(scene->root(), *n));
    const svgscene::Node* svg = svgscene::scene_svg_root(*scene);
    if (box.empty() || svg == nullptr) return std::nullopt;
    const std::uint64_t svg_nid = svg->nid;

    svgscene::Transaction tx(*scene, "Set Page to Selection");
    if (box.xmin != 0 || box.ymin != 0) move_drawing(*scene, tx, -box.xmin, -box.ymin);
    const double w = std::max(std::round(box.xmax - box.xmin), 1.0);
    const double h = std::max(std::round(box.ymax - box.ymin), 1.0);
    const std::string wt = page_number(w);
    const std::string ht = page_number(h);
    svg = scene->findNode(svg_nid);
    if (svg == nullptr) return std::nullopt;
    if (w != svgscene::attr_number(*svg, "width", 0) || h != svgscene::attr_number(*svg, "height", 0))
      set_page_size(tx, svg_nid, wt, ht);
    tx.setSelection(nids);
    if (!norv_commit_if_changed(tx)) return std::nullopt;
    masterSeedUnmarkedNids();
    return wt + "," + ht;
  });
}

}  // namespace vectormodel
