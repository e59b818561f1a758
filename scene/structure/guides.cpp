/*
 * Plans, inserts, moves, reads and removes guide lines, each change made inside a Transaction. The
 * creating commands check their input first, then get the layer from ensure_guides_layer and fill
 * it with lines from make_guide_line; a failed insertion rolls back the whole step, a freshly made
 * layer included. What marks a guide is its data_norv_guide attribute, which is_guide tests
 * without looking at the layer it sits in. Steps that end with nothing pending are rolled back
 * instead of committed.
 */
#include "scene/structure/guides.h"

#include <cmath>
#include <cstdlib>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/core/vocabulary.h"
#include "scene/path/number_format.h"
#include "scene/structure/align.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

// Added past the far side of the page and used as the negative start on the near side: a page 800
// wide gets a horizontal guide from -100000 to 100800.
constexpr double kGuideReach = 100000;

// A guide worked out before the transaction opens.
struct PlannedGuide {
  // "v" or "h", written as it stands into the guide attribute.
  std::string code;
  // An x for "v", a y for "h".
  double coord;
};

// Any non-empty value counts; neither the tag name nor the parent is checked.
bool is_guide(const Node& n) { return n.is_element() && !get_attr(n, vocab::data_norv_guide).empty(); }

// One search serves both const and mutable scenes: the return type follows scene_svg_root, so a
// const scene gives a const node.
template <class SceneT>
auto guides_layer_of(SceneT& scene) -> decltype(scene_svg_root(scene)) {
  auto* svg = scene_svg_root(scene);
  if (svg == nullptr) return nullptr;
  // Only direct children of the root svg are looked at, and the first match in document order
  // wins.
  for (auto& c : svg->children) {
    if (!c.is_element() || local_name(c.name) != "g") continue;
    // Either the id or the marker attribute is enough, so a layer whose id has changed is still
    // found by its marker.
    if (get_attr(c, "id") == vocab::guides_layer_id || !get_attr(c, vocab::data_norv_guides_layer).empty()) return &c;
  }
  return nullptr;
}

// An unset generator gives an empty id instead of being called.
std::string next_or_empty(const IdGenerator& next_id) { return next_id ? next_id() : std::string(); }

// Inserts the guides layer when there is none; its node id, 0 on failure.
// The layer's title is an se:title, so the editor namespace is declared with
// it where the root lacks it.
std::uint64_t ensure_guides_layer(Scene& scene, Transaction& tx) {
  // An existing layer is returned with the transaction untouched.
  if (const Node* layer = find_guides_layer(scene)) return layer->nid;
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return 0;
  const std::uint64_t svg_nid = svg->nid;
  bool has_se = false;
  for (const Attr& a : svg->attrs) has_se = has_se || a.name == vocab::xmlns_se;
  if (!has_se) tx.setAttr(svg_nid, vocab::xmlns_se, editor_namespace_uri);
  // Appended last, the layer is painted above its siblings.
  return tx.insertNode(svg_nid, append_index, make_guides_layer());
}

// Halves away from zero.
double round_half_away(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Works out the guides for one element without changing the scene. An empty result means the
// element cannot become guides, and make_guides then leaves it in place.
std::vector<PlannedGuide> guides_for(const Scene& scene, const Node& n) {
  const std::string_view ln = local_name(n.name);
  if (ln == "line") {
    const double x1 = attr_number(n, "x1", 0);
    const double y1 = attr_number(n, "y1", 0);
    const double x2 = attr_number(n, "x2", 0);
    const double y2 = attr_number(n, "y2", 0);
    // Vertical is tested first, so a line whose ends nearly coincide becomes a "v" guide. Ends at
    // x 10 and 10.005 give a guide at 10; a slanted line gives none.
    if (std::fabs(x1 - x2) < 0.01) return {{"v", x1}};
    if (std::fabs(y1 - y2) < 0.01) return {{"h", y1}};
    return {};
  }
  if (ln == "rect") {
    const double x = attr_number(n, "x", 0);
    const double y = attr_number(n, "y", 0);
    const double w = attr_number(n, "width", 0);
    const double h = attr_number(n, "height", 0);
    // A rect at 10, 20 sized 30 by 40 gives "v" at 10 and 40 and "h" at 20 and 60.
    return {{"v", x}, {"v", x + w}, {"h", y}, {"h", y + h}};
  }
  const PathData pd = shape_path_data(n);
  const Rect local = path_bbox(pd);
  if (pd.segs.empty() || local.empty()) return {};
  const Mat3 m = accumulated_transform(scene.root(), n.nid);
  // All four corners are mapped because under a rotation or skew any of them may become the
  // outermost one.
  Rect b;
  b.add_point(map_point(m, {local.xmin, local.ymin}));
  b.add_point(map_point(m, {local.xmax, local.ymin}));
  b.add_point(map_point(m, {local.xmin, local.ymax}));
  b.add_point(map_point(m, {local.xmax, local.ymax}));
  // The determinant is the area scale, so its square root is a mean length scale: doubling both
  // axes gives 4, hence 2. A collapsed transform falls back to 1.
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  const double o = norvStrokeInkOutset(n, det == 0 ? 1.0 : std::sqrt(det));
  // The outset pushes each edge outwards: edges at 10 and 50 with an outset of 2 give guides at 8
  // and 52.
  return {{"v", b.xmin - o}, {"v", b.xmax + o}, {"h", b.ymin - o}, {"h", b.ymax + o}};
}

}  // namespace

Node* find_guides_layer(Scene& scene) { return guides_layer_of(scene); }
const Node* find_guides_layer(const Scene& scene) { return guides_layer_of(scene); }

// Carries both the id and the marker that guides_layer_of looks for. The marker's value has to be
// non-empty, since an empty one reads as absent there.
Node make_guides_layer() {
  Node layer = make_element("g", {{"id", std::string(vocab::guides_layer_id)},
                                  {"data-norv-locked", "true"},
                                  {std::string(vocab::data_norv_guides_layer), "1"},
                                  {"style", "pointer-events:none"},
                                  {"display", "inline"}});
  Node title = make_element(vocab::se_title, {});
  Node text;
  text.kind = NodeKind::text;
  text.text = "Guides";
  title.children.push_back(std::move(text));
  layer.children.push_back(std::move(title));
  return layer;
}

// Only "v" is tested, and any other code gives a horizontal line, so callers settle the code
// beforehand: create_guide rejects others and guides_for produces just the two.
Node make_guide_line(std::string_view code, std::string_view id, double coord, double width, double height) {
  const bool vertical = code == "v";
  const double x1 = vertical ? coord : -kGuideReach;
  const double x2 = vertical ? coord : width + kGuideReach;
  const double y1 = vertical ? -kGuideReach : coord;
  const double y2 = vertical ? height + kGuideReach : coord;
  // The non-scaling stroke keeps the line equally thin at any zoom.
  return new_empty_element("line", {{"x1", format_number(x1)},
                                    {"y1", format_number(y1)},
                                    {"x2", format_number(x2)},
                                    {"y2", format_number(y2)},
                                    {std::string(vocab::data_norv_guide), std::string(code)},
                                    {"fill", "none"},
                                    {"stroke", "#00d0ff"},
                                    {"stroke-width", "1"},
                                    {"vector-effect", "non-scaling-stroke"},
                                    {"shape-rendering", "crispEdges"},
                                    {"id", std::string(id)}});
}

// The coordinate is stored as given, unlike in move_guide, which rounds it.
std::uint64_t create_guide(Scene& scene, std::string_view code, const IdGenerator& next_id, double coord, double width,
                           double height) {
  if (code != "v" && code != "h") return 0;
  if (scene_svg_root(scene) == nullptr) return 0;
  Node line = make_guide_line(code, next_or_empty(next_id), coord, width, height);
  Transaction tx(scene, "Create Guide");
  const std::uint64_t layer = ensure_guides_layer(scene, tx);
  if (layer == 0) {
    // Also takes back a namespace declaration that ensure_guides_layer may have added.
    tx.rollback();
    return 0;
  }
  const std::uint64_t guide = tx.insertNode(layer, append_index, std::move(line));
  if (guide == 0) {
    // Without this a newly made, empty guides layer would stay behind.
    tx.rollback();
    return 0;
  }
  tx.setSelection({});
  tx.commit();
  return guide;
}

bool move_guide(Scene& scene, std::uint64_t nid, double coord) {
  const Node* n = scene.findNode(nid);
  if (n == nullptr || !is_guide(*n)) return false;
  // 10.5 becomes 11 and -10.5 becomes -11.
  const std::string value = format_number(round_half_away(coord));
  // A guide's position is held twice, in x1 and x2 or in y1 and y2; both must change together or
  // the line would slant.
  const bool vertical = get_attr(*n, vocab::data_norv_guide) == "v";
  const char* first = vertical ? "x1" : "y1";
  const char* second = vertical ? "x2" : "y2";
  // Text is compared, not numbers, so a position spelled differently from format_number's output
  // is rewritten.
  if (get_attr(*n, first) == value && get_attr(*n, second) == value) return false;
  Transaction tx(scene, "Move Guide");
  tx.setAttr(nid, first, value);
  tx.setAttr(nid, second, value);
  if (tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  tx.commit();
  return true;
}

// Works in two passes: the first only reads and plans, the second inserts the lines and removes
// the sources. Every element is thus measured before any is removed, and no transaction opens when
// nothing can be converted.
std::uint32_t make_guides(Scene& scene, const std::vector<std::uint64_t>& nids, const IdGenerator& next_id,
                          double width, double height) {
  if (scene_svg_root(scene) == nullptr || nids.empty()) return 0;
  std::vector<std::pair<std::uint64_t, std::vector<PlannedGuide>>> plan;
  for (std::uint64_t nid : nids) {
    const Node* n = scene.findNode(nid);
    if (n == nullptr || !n->is_element()) continue;
    std::vector<PlannedGuide> g = guides_for(scene, *n);
    if (!g.empty()) plan.emplace_back(nid, std::move(g));
  }
  if (plan.empty()) return 0;

  Transaction tx(scene, "Make Guides");
  const std::uint64_t layer = ensure_guides_layer(scene, tx);
  if (layer == 0) {
    tx.rollback();
    return 0;
  }
  std::uint32_t count = 0;
  for (const auto& [nid, guides] : plan) {
    // An element listed twice, or inside one removed before, is gone.
    if (scene.findNode(nid) == nullptr) continue;
    for (const PlannedGuide& g : guides) {
      if (tx.insertNode(layer, append_index, make_guide_line(g.code, next_or_empty(next_id), g.coord, width, height)) ==
          0) {
        // One failed insertion undoes the objects already converted too.
        tx.rollback();
        return 0;
      }
    }
    tx.removeNode(nid);
    // Objects are counted, not lines: a rect adds four guides but counts once.
    ++count;
  }
  tx.setSelection({});
  if (tx.pending().empty()) {
    tx.rollback();
    return 0;
  }
  tx.commit();
  return count;
}

bool guide_clear(Scene& scene) {
  // Ids are gathered first, because removing nodes during the walk would change the tree being
  // walked.
  std::vector<std::uint64_t> found;
  search_preorder(scene.root(), [&](const Node& n, const Node*) {
    if (is_guide(n)) found.push_back(n.nid);
    return Visit::descend;
  });
  if (found.empty()) return false;
  Transaction tx(scene, "Clear Guides");
  // A guide nested in one already removed has gone with it, hence the lookup before each removal.
  for (std::uint64_t nid : found)
    if (scene.findNode(nid) != nullptr) tx.removeNode(nid);
  if (tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  tx.commit();
  return true;
}

// On false, neither output is touched.
bool guide_info(const Scene& scene, std::uint64_t nid, std::string& code, double& position) {
  const Node* n = find_node(scene.root(), nid);
  if (n == nullptr || !is_guide(*n)) return false;
  code = get_attr(*n, vocab::data_norv_guide);
  const auto& text = get_attr(*n, code == "v" ? "x1" : "y1");
  // The leading number, 0 when there is none (as atof reads it).
  std::size_t pos = 0;
  double v = 0;
  position = read_number(text, pos, v) ? v : 0.0;
  return true;
}

}  // namespace svgscene
