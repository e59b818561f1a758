// Document symbols and library placement: the symbols palette deletes,
// duplicates and renames symbols (named by the id of their `symbol`
// element) and breaks instances away from them; the shapes palette places a
// library path as a plain path or as a new symbol with one instance. The
// symbol commands are the scene's own; the placements build their elements
// here and are one step "Place Symbol" each.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/structure/break_link.h"
#include "scene/structure/symbol.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

using svgscene::Node;


// Node id of the `symbol` element the id names; 0 for an empty id, an
// unknown one, or one that names something else.
std::uint64_t norv_find_symbol(const Node& root, std::string_view id) {
  if (id.empty()) return 0;
  const std::uint64_t n = norv_nid_for_id(root, id);
  if (n == 0) return 0;
  const Node* node = svgscene::find_node(root, n);
  // The id is resolved first and the element name tested afterwards, so an id held by, say, a
  // group gives 0; no further symbol with the same id is looked for.
  return node != nullptr && norv_is_named(*node, "symbol") ? n : 0;
}

// The symbol Delete Symbol removes: depth first, a node before its
// children, children from last to first; the first match.
std::uint64_t last_symbol_with_id(const Node& root, std::string_view id) {
  // Children are pushed in document order and popped from the back, which is what makes the last
  // child come first. With children A and B, and C inside B, the visit runs root, B, C, A. When
  // two symbols share an id, the later one in that tree is therefore the one returned. The
  // pointers hold only because nothing edits the tree during the walk.
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (norv_is_named(*n, "symbol") && svgscene::get_attr(*n, "id") == id) return n->nid;
    for (const Node& c : n->children) stack.push_back(&c);
  }
  return 0;
}

// A library path scaled so that its larger side is the target size and
// centred on the page.
struct FittedPath {
  std::string d;
  // Bounds of the scaled and centred path, not of the library data; the symbol placement derives
  // its viewBox and the instance's position from them.
  svgscene::Rect box;
};

// Scales about the centre of the path's bounds and moves that centre to the middle of the page.
// Bounds 10..60 by 20..45 with size 100 on a 400 by 300 page: the sides are 50 and 25, the scale
// is min(4, 2) = 2, the centre (35, 32.5) goes to (200, 150), and the result spans 150..250 by
// 125..175. Gives nullopt for data without segments, empty bounds or non-finite results.
std::optional<FittedPath> fit_library_path(const std::string& data, double size, double page_w, double page_h) {
  svgscene::PathData pd = svgscene::parse_path_data(data);
  if (pd.segs.empty()) return std::nullopt;
  const svgscene::Rect b = svgscene::path_bbox(pd);
  if (b.empty()) return std::nullopt;
  const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
  const double cx = b.xmin + w / 2, cy = b.ymin + h / 2;
  // Written as "greater than zero" so that NaN takes the fallback too, as zero and negative sizes
  // do; the page sides below are treated the same way.
  const double target = size > 0 ? size : 150;
  // The floor of 1 keeps a flat or tiny path from dividing by zero or being blown up without
  // limit. A path 0.5 by 0.5 with target 150 is scaled by 150, not 300, and ends up 75 wide.
  const double s = std::min(target / std::max(h, 1.0), target / std::max(w, 1.0));
  const double tx = page_w > 0 ? page_w / 2 : 200;
  const double ty = page_h > 0 ? page_h / 2 : 200;
  // An infinite size or page, or a path reaching infinity, would write
  // "inf" into the document.
  if (!std::isfinite(s) || !std::isfinite(tx - s * cx) || !std::isfinite(ty - s * cy)) return std::nullopt;
  // The scale has to act before the translation: a centre c then lands on s * c + (t - s * c) = t.
  // In the other order the offset itself would be scaled.
  const svgscene::Mat3 m = svgscene::mat_mul(svgscene::Mat3{1, 0, 0, 1, tx - s * cx, ty - s * cy},
                                             svgscene::Mat3{s, 0, 0, s, 0, 0});
  svgscene::transform_path(pd, m);
  FittedPath out;
  out.d = svgscene::path_data_to_string(pd);
  if (out.d.empty()) return std::nullopt;
  // Measured again after the transform, because the check above covers only the scale and the
  // offsets, while a far edge of the path can still overflow.
  out.box = svgscene::path_bbox(pd);
  if (!std::isfinite(out.box.xmin) || !std::isfinite(out.box.xmax) || !std::isfinite(out.box.ymin) ||
      !std::isfinite(out.box.ymax))
    return std::nullopt;
  return out;
}

// The element a placed symbol's definition goes into: the first top-level
// svg element, else the first top-level element.
Node* definition_destination(Node& doc) {
  // The fallback is only remembered, and the loop goes on, so an svg element after some other
  // top-level element still wins. The result is null when the document has no top-level element at
  // all.
  Node* first = nullptr;
  for (Node& c : doc.children) {
    if (!c.is_element()) continue;
    if (c.tag == svgscene::ElementKind::svg) return &c;
    if (first == nullptr) first = &c;
  }
  return first;
}

// Looks at direct children only; a match nested deeper is not found.
const Node* first_child_named(const Node& n, std::string_view local) {
  for (const Node& c : n.children)
    if (norv_is_named(c, local)) return &c;
  return nullptr;
}

// ` name="escaped value"`
void append_markup_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  // Only the value is escaped. The name is written as it stands, so callers must pass one that is
  // already valid in markup.
  out += norv_xml_escape(value);
  out += '"';
}

}  // namespace

// ---------------------------------------------------------------------------
// Document symbols
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterSymbolDelete(const std::optional<std::string>& symbolId) {
  return no_throw(false, [&] {
    if (!symbolId || symbolId->empty()) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // The lookup follows beginEdit because rolling back an open preview can take nodes away, and a
    // node id found earlier might no longer exist.
    const std::uint64_t nid = last_symbol_with_id(scene->root(), *symbolId);
    if (nid == 0) return false;
    return svgscene::delete_symbol(*scene, nid);
  });
}

// Returns the id given to the copy, not a node key. A missing symbol id is looked up as an empty
// one and so fails, while a missing title is passed on as empty text.
std::optional<std::string> NorvSkiaModel::masterSymbolDuplicate(const std::optional<std::string>& symbolId,
                                                                const std::optional<std::string>& title) {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t s = norv_find_symbol(scene->root(), symbolId.value_or(std::string()));
    if (s == 0) return std::nullopt;
    svgscene::IdAllocator ids(*scene);
    const std::string new_id = ids.next();
    if (svgscene::duplicate_symbol(*scene, s, new_id, title.value_or(std::string())) == 0) return std::nullopt;
    return norv_text_result(new_id);
  });
}

bool NorvSkiaModel::masterSymbolRename(const std::optional<std::string>& symbolId,
                                       const std::optional<std::string>& title) {
  return no_throw(false, [&] {
    // Unlike duplication, renaming refuses an empty title, and it does so before beginEdit, so
    // such a call starts no edit.
    if (!title || title->empty()) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t s = norv_find_symbol(scene->root(), symbolId.value_or(std::string()));
    if (s == 0) return false;
    return svgscene::rename_symbol(*scene, s, *title);
  });
}

Keys NorvSkiaModel::masterBreakLinkToSymbol(const Keys& keys) {
  return norv_command_frame(*this, keys, 1,
                            [](svgscene::Scene& scene, const NodeIds& nids, const svgscene::IdGenerator&) {
                              const svgscene::CommandResult r = svgscene::break_link_to_symbol(scene, nids);
                              // A command that did not succeed reports an empty list, whatever its
                              // result holds.
                              return r.ok ? CommandNids(r.nids) : CommandNids();
                            });
}

// ---------------------------------------------------------------------------
// Library placement
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterPlaceShapePath(const std::optional<std::string>& pathData,
                                                               double size, double pageWidth, double pageHeight,
                                                               const std::optional<std::string>& currentLayer) {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (!pathData || pathData->empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    // Fitting the path and finding the layer can both refuse the call, so they come before the
    // transaction is opened.
    const std::optional<FittedPath> fitted = fit_library_path(*pathData, size, pageWidth, pageHeight);
    if (!fitted) return std::nullopt;
    const std::uint64_t layer = norv_target_layer(*scene, currentLayer.value_or(std::string()), _st->doc.currentLayer);
    if (layer == 0) return std::nullopt;
    svgscene::IdAllocator ids(*scene);
    // Only the geometry comes from the library; the paint is the model's current shape fill and
    // stroke.
    AttrPairList attrs{{"d", fitted->d}, {"id", ids.next()}};
    norv_append_paint_attrs(attrs, _st->paint.shapeFill, _st->paint.shapeStroke, norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1"),
                            true);
    attrs.emplace_back("style", "pointer-events:inherit");

    svgscene::Transaction tx(*scene, "Place Symbol");
    const std::uint64_t nid = tx.insertNode(layer, svgscene::append_index, norv_make_element("path", attrs));
    if (nid == 0) return std::nullopt;
    tx.setSelection({nid});
    tx.commit();
    const Keys keys = norv_keys_from_nids(*scene, {nid});
    if (keys.empty()) return std::nullopt;
    return keys.front();
  });
}

// Writes a small SVG document as text, with the symbol in defs and a use element beside it, parses
// it, and inserts copies of the two parts into the scene within one transaction. The symbol goes
// to the document's definitions, the instance to the target layer, and the returned key is the
// instance's.
Keys NorvSkiaModel::masterPlaceLibrarySymbol(const std::optional<std::string>& pathData,
                                             const std::optional<std::string>& symbolId,
                                             const std::optional<std::string>& title, double size, double pageWidth,
                                             double pageHeight, const std::optional<std::string>& currentLayer) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (!pathData || pathData->empty()) return {};
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const std::optional<FittedPath> fitted = fit_library_path(*pathData, size, pageWidth, pageHeight);
    if (!fitted || fitted->box.empty()) return {};
    const double x = fitted->box.xmin, y = fitted->box.ymin;
    // A viewBox with a zero side would stop the symbol from being drawn, so each side is at least
    // 1. The instance gets the same widened size, which keeps the scale at 1.
    const double w = std::max(fitted->box.xmax - fitted->box.xmin, 1.0);
    const double h = std::max(fitted->box.ymax - fitted->box.ymin, 1.0);
    const std::uint64_t layer = norv_target_layer(*scene, currentLayer.value_or(std::string()), _st->doc.currentLayer);
    if (layer == 0) return {};

    svgscene::IdAllocator ids(*scene);
    const std::string wanted = symbolId.value_or(std::string());
    // The caller's id is honoured only while no element has it; otherwise the symbol gets a fresh
    // one. The title and both links below must therefore use sym_id, never the requested id.
    const std::string sym_id = !wanted.empty() && norv_nid_for_id(scene->root(), wanted) == 0 ? wanted : ids.next();
    // The allocator does not know the caller's id yet: never give the
    // instance the symbol's id.
    std::string use_id = ids.next();
    while (use_id == sym_id) use_id = ids.next();
    const std::string name = title && !title->empty() ? *title : sym_id;

    // The viewBox and the instance share these strings, so the symbol maps onto the page unscaled
    // and in place. Bounds 150..250 by 125..175 give viewBox "150 125 100 50" and an instance at x
    // 150, y 125, 100 wide and 50 high.
    const std::string xs = svgscene::format_number_g(x), ys = svgscene::format_number_g(y);
    const std::string ws = svgscene::format_number_g(w), hs = svgscene::format_number_g(h);
    AttrPairList paint;
    norv_append_paint_attrs(paint, _st->paint.shapeFill, _st->paint.shapeStroke, norv_stroke_width_text(_st->paint.shapeStrokeWidth, "1"),
                            true);
    std::string markup =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs><symbol";
    append_markup_attr(markup, "id", sym_id);
    append_markup_attr(markup, "viewBox", xs + " " + ys + " " + ws + " " + hs);
    // The viewBox fits the bare geometry, so the outer half of a stroke lies outside it and would
    // be clipped without this.
    append_markup_attr(markup, "overflow", "visible");
    markup += "><title>" + norv_xml_escape(name) + "</title><path";
    append_markup_attr(markup, "d", fitted->d);
    for (const auto& [k, v] : paint) append_markup_attr(markup, k, v);
    append_markup_attr(markup, "style", "pointer-events:inherit");
    markup += "/></symbol></defs><use";
    append_markup_attr(markup, "id", use_id);
    // The link is written in both forms: SVG 1.1 readers know xlink:href, SVG 2 uses plain href.
    append_markup_attr(markup, "xlink:href", "#" + sym_id);
    append_markup_attr(markup, "href", "#" + sym_id);
    append_markup_attr(markup, "x", xs);
    append_markup_attr(markup, "y", ys);
    append_markup_attr(markup, "width", ws);
    append_markup_attr(markup, "height", hs);
    markup += "/></svg>";

    const svgscene::Document parsed = svgscene::parse_document(markup);
    const Node* svg = nullptr;
    for (const Node& c : parsed.root.children)
      if (norv_is_named(c, "svg")) {
        svg = &c;
        break;
      }
    if (svg == nullptr) return {};
    const Node* defs = first_child_named(*svg, "defs");
    const Node* use = first_child_named(*svg, "use");
    const Node* symbol = defs != nullptr ? first_child_named(*defs, "symbol") : nullptr;
    if (use == nullptr || symbol == nullptr) return {};

    Node* dest = definition_destination(scene->root());
    if (dest == nullptr) return {};
    const Node* dest_defs = first_child_named(*dest, "defs");
    // The nodes found above belong to the parsed document, so copies are taken for the scene.
    // Their node ids were given out there and could coincide with ids already used here, hence the
    // clearing.
    Node symbol_copy = *symbol, defs_copy = *defs, use_copy = *use;
    norv_clear_nids(symbol_copy);
    norv_clear_nids(defs_copy);
    norv_clear_nids(use_copy);

    svgscene::Transaction tx(*scene, "Place Symbol");
    // An existing defs receives just the symbol; otherwise the whole new defs, symbol included,
    // becomes the first child of the destination. An insert may reallocate nodes, so dest and
    // dest_defs must not be used after this point.
    if (dest_defs != nullptr)
      tx.insertNode(dest_defs->nid, svgscene::append_index, std::move(symbol_copy));
    else
      tx.insertNode(dest->nid, 0, std::move(defs_copy));
    // Appended last, so the instance is painted above what the layer already holds.
    const std::uint64_t instance = tx.insertNode(layer, svgscene::append_index, std::move(use_copy));
    if (instance == 0) return {};
    tx.setSelection({instance});
    tx.commit();
    return norv_keys_from_nids(*scene, {instance});
  });
}

}  // namespace vectormodel
