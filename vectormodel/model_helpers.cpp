/*
 * Supplies the helpers that master-model operations use to read attributes and inline styles,
 * build detached elements and measure what an element covers on the page. Measuring is layered:
 * norv_filter_world_bounds walks a subtree, takes each element's box from
 * norv_element_world_bounds or, when that is empty, from its subtree, and widens it by the filter
 * that referenced_filter resolves. Attribute and style lookups feed that path as well as the
 * comparison of styles between elements. The only shared mutable state is the font-axis text
 * engine, which has to be used under its mutex.
 */
#include "vectormodel/model_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/path/stroke_queries.h"
#include "scene/core/text_codecs.h"   // decode_entities
#include "scene/text/text_engine.h"
#include "util/concat.h"

#include <nlohmann/json.hpp>

namespace vectormodel {

using svgscene::Node;

// The extern declaration in the header gives this const external linkage; a namespace-scope const
// is otherwise private to its file. It is constructed during start-up, so static initialisers in
// other files cannot rely on it being ready.
const std::string norv_sample_text = "The quick brown fox jumps over the lazy dog";

namespace {

// Deliberately narrower than is_space6: form feed and vertical tab do not count as blanks here.
bool is_trim4(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_space6(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result views the caller's characters, so it is valid only as long as they are.
std::string_view trim6(std::string_view t) {
  while (!t.empty() && is_space6(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space6(t.back())) t.remove_suffix(1);
  return t;
}

// The standard deviations of a blur or drop-shadow primitive ("4", "4 2",
// "4,2"); both `empty_default` when the attribute is absent or blank.
std::pair<double, double> std_deviations(const Node& element, double empty_default) {
  // Traced for "4 2": the first number uses one character, the loop skips the blank, and the
  // second read gives 2, so the result is (4, 2). For "4" there is no second number and the result
  // is (4, 4).
  const std::string_view t = trim6(svgscene::get_attr(element, "stdDeviation"));
  if (t.empty()) return {empty_default, empty_default};
  std::size_t used = 0;
  const std::optional<double> first = svgscene::leading_number(t, &used);
  // Text that is present but does not start with a number means no blur, not the default: a
  // feDropShadow with such a value still adds its offset but nothing for sigma.
  if (!first) return {0.0, 0.0};
  const double sx = *first;
  std::size_t pos = used;
  while (pos < t.size() && (is_space6(t[pos]) || t[pos] == ',')) ++pos;
  std::size_t used2 = 0;
  const std::optional<double> second = svgscene::leading_number(t.substr(pos), &used2);
  return {sx, second ? *second : sx};
}

// Reaches are summed over the primitives, since one may work on the output of another: a blur of 4
// followed by an offset of dx 10 gives rx = 12 + 10 = 22. Offsets count by magnitude because the
// reach is later applied to both sides of the box.
void filter_reach_of(const Node& e, double& rx, double& ry) {
  const std::string_view ln = svgscene::local_name(e.name);
  if (ln == "feOffset") {
    rx += std::fabs(svgscene::attr_number(e, "dx", 0));
    ry += std::fabs(svgscene::attr_number(e, "dy", 0));
  } else if (ln == "feGaussianBlur") {
    const auto [sx, sy] = std_deviations(e, 0);
    rx += 3 * std::fabs(sx);
    // Three standard deviations take in nearly all of a Gaussian's weight; what lies further out
    // is too faint to matter for a box.
    ry += 3 * std::fabs(sy);
  } else if (ln == "feDropShadow") {
    // With no attributes at all this adds 2 + 3 × 2 = 8 on each axis.
    const auto [sx, sy] = std_deviations(e, 2);
    rx += std::fabs(svgscene::attr_number(e, "dx", 2)) + 3 * std::fabs(sx);
    ry += std::fabs(svgscene::attr_number(e, "dy", 2)) + 3 * std::fabs(sy);
  }
}

}  // namespace

svgscene::TextEngine& norv_font_axes_engine() {
  // Never destroyed: the background font-collection work may still ask
  // while the process ends.
  static svgscene::TextEngine* const engine = new svgscene::TextEngine;
  // Initialising the static is thread-safe by the language; using the engine afterwards is not
  // covered by that, hence the separate mutex.
  return *engine;
}

// Kept alive for the same reason as the engine: a background thread may still lock it during
// process exit.
std::mutex& norv_font_axes_mutex() {
  static std::mutex* const m = new std::mutex;
  return *m;
}

std::string norv_node_text_content(const Node& node) {
  std::string raw;
  for (const Node& child : node.children) {
    // The callback's result decides whether the walk goes deeper, so elements are entered and
    // their nested text is collected in order.
    svgscene::walk_preorder(child, [&](const Node& n, std::size_t) {
      if (n.kind == svgscene::NodeKind::text) raw += n.text;
      return n.is_element();
    });
  }
  return svgscene::decode_entities(raw);
}

double norvStrokeAlignFactor(const Node& node) {
  std::string_view v = svgscene::get_attr(node, "data-norv-stroke-align");
  // Only blanks, tabs and line breaks are trimmed: a value wrapped in form
  // feeds or vertical tabs is no alignment the program writes.
  while (!v.empty() && is_trim4(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_trim4(v.back())) v.remove_suffix(1);
  // Lowered by hand for ASCII only, so the outcome does not depend on the process locale.
  std::string lowered(v);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "inside") return 0.0;
  if (lowered == "outside") return 1.0;
  // A missing attribute and an unknown word both end here and count as centred.
  return 0.5;
}

// Adds to rx and ry without resetting them, so the caller sets them to 0 first.
void norv_filter_reach(const Node& filter, double& rx, double& ry) {
  for (const Node& child : filter.children) {
    svgscene::walk_preorder(child, [&](const Node& n, std::size_t) {
      if (!n.is_element()) return false;
      filter_reach_of(n, rx, ry);
      return true;
    });
  }
}

double norv_attr_number_or_percent(const Node& node, std::string_view name, double fallback) {
  const std::string_view t = trim6(svgscene::get_attr(node, name));
  if (t.empty()) return fallback;
  std::size_t used = 0;
  const std::optional<double> v = svgscene::leading_number(t, &used);
  if (!v) return fallback;
  // The percent test looks at the last character only, after trimming: "-10%" gives -0.1 and
  // "12px" gives 12.
  return t.back() == '%' ? *v / 100.0 : *v;
}

// Not idempotent: "&lt;" becomes "&amp;lt;", so text must be escaped exactly once.
std::string norv_xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> norv_style_declaration(const Node& node, std::string_view property) {
  // An empty name would be found at every position without moving the search forward, and the loop
  // would not end.
  if (property.empty()) return std::nullopt;
  const auto& style = svgscene::get_attr(node, "style");
  std::size_t from = 0;
  while (true) {
    const std::size_t at = style.find(property, from);
    if (at == std::string::npos) return std::nullopt;
    from = at + property.size();
    // Rejects a hit inside a longer name, such as "width" within "stroke-width". The colon test
    // below rejects the opposite case: looking for "stroke" in "stroke-width:2;stroke:red", the
    // hit at 0 is followed by "-", so the search goes on to the hit at 15 and returns "red".
    if (at > 0 && style[at - 1] != ';' && style[at - 1] != ' ') continue;
    std::size_t p = from;
    while (p < style.size() && style[p] == ' ') ++p;
    if (p >= style.size() || style[p] != ':') continue;
    ++p;
    std::size_t end = style.find(';', p);
    if (end == std::string::npos) end = style.size();
    std::size_t b = p;
    while (b < end && (style[b] == ' ' || style[b] == '\t')) ++b;
    while (end > b && (style[end - 1] == ' ' || style[end - 1] == '\t')) --end;
    // A declaration with nothing after its colon gives an empty string, which differs from the
    // nullopt of a missing declaration.
    return style.substr(b, end - b);
  }
}

std::string norv_style_or_attr(const Node& node, std::string_view property) {
  const auto& attr = svgscene::get_attr(node, property);
  // An attribute that is present but empty counts as unset and lets the inline style answer.
  if (!attr.empty()) return attr;
  return norv_style_declaration(node, property).value_or(std::string());
}

// The result is a comparison key, not a value to write back: "RGB(255, 0, 0)" becomes
// "rgb(255,0,0)". Notations are not unified, so "red" and "#ff0000" stay different.
std::string norv_comparable_style_value(const Node& node, std::string_view property) {
  std::string v = norv_style_or_attr(node, property);
  // Filling in the default makes an element that spells it out equal to one that leaves the
  // property unset.
  if (v.empty()) v = std::string(svgscene::comparison_initial_value(property));
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    if (is_space6(c)) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

void norv_push_unique_nid(std::vector<std::uint64_t>& ids, std::unordered_set<std::uint64_t>& seen,
                          std::uint64_t id) {
  // The set answers the membership test without scanning the list, so both must be filled
  // together: an id put into `ids` alone could be appended a second time.
  if (id == 0 || seen.count(id) != 0) return;
  ids.push_back(id);
  seen.insert(id);
}

Node norv_make_element(std::string_view tag, const AttrPairList& pairs) {
  Node n;
  n.kind = svgscene::NodeKind::element;
  n.name = std::string(tag);
  n.tag = svgscene::element_kind(tag);
  n.attrs.reserve(pairs.size());
  for (const auto& [name, value] : pairs) n.attrs.push_back(svgscene::make_attr(name, value));
  // self_closing and tail describe the same ending and have to agree; norv_make_container changes
  // both together.
  n.self_closing = true;
  n.tail = "/>";
  return n;
}

void norv_set_node_attr(Node& node, std::string_view name, std::string_view value) {
  for (svgscene::Attr& a : node.attrs) {
    // Matching by local name means "href" also finds "xlink:href", which keeps its prefix and
    // takes the new value.
    if (svgscene::local_name(a.name) != name) continue;
    a.value = std::string(value);
    a.has_value = true;
    if (a.quote == 0) a.quote = '"';
    // Drops the attribute's stored source text; together with the dirty mark this makes the new
    // value the one that gets written.
    a.clear_raw();
    a.dirty = true;
    return;
  }
  node.attrs.push_back(svgscene::make_attr(name, value));
}

bool norv_is_no_paint(std::string_view paint) {
  return paint.empty() || paint == "none" || paint == "transparent";
}

void norv_append_paint_attrs(AttrPairList& list, const std::string& fill, const std::string& stroke,
                             const std::string& width_text, bool round) {
  const bool stroked = !norv_is_no_paint(stroke);
  list.emplace_back("fill", fill);
  if (stroked) list.emplace_back("stroke", stroke);
  list.emplace_back("stroke-width", width_text);
  // Joins and caps have no effect without a painted stroke: with stroke "none" the list gains just
  // fill and stroke-width, even when `round` is set.
  if (round && stroked) {
    list.emplace_back("stroke-linejoin", "round");
    list.emplace_back("stroke-linecap", "round");
  }
}

std::string norv_stroke_width_text(std::optional<double> value, const std::string& default_text) {
  return value ? svgscene::format_number_g(*value) : default_text;
}

// Rule out an empty `id` before calling, as referenced_filter does, because it could match an
// element that has no id.
std::uint64_t norv_nid_for_id(const Node& node, std::string_view id) {
  std::uint64_t found = 0;
  svgscene::search_preorder(node, [&](const Node& n, const Node*) {
    if (n.is_element() && svgscene::get_attr(n, "id") == id) {
      found = n.nid;
      // An element that has no node id yet does not answer; keep looking.
      if (found != 0) return svgscene::Visit::stop;
    }
    return svgscene::Visit::descend;
  });
  return found;
}

svgscene::Rect norv_subtree_world_bounds(const svgscene::Scene& scene, const Node& node) {
  return svgscene::visual_bounds(scene, node);
}

namespace {

// The square root of the area factor, one figure for both axes: scaling by 2 and 8 gives 4, a
// rotation or mirroring gives 1. A matrix that flattens everything gives 1, so lengths multiplied
// by it do not vanish.
double world_scale(const svgscene::Mat3& m) {
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  return det == 0 ? 1.0 : std::sqrt(det);
}

// The id named by a url(#id) reference, quoted or not; "" when the text is
// not one. The id runs from the number sign to the closing parenthesis (or
// the end); blanks and quotes that end it are dropped.
std::string url_reference_id(std::string_view value) {
  // Traced for url( "#blur" ): the blank and the quote are skipped, "#" is required and passed,
  // the text up to ")" is taken, and its trailing quote and blank are dropped, leaving "blur".
  const std::size_t url = value.find("url(");
  if (url == std::string_view::npos) return {};
  std::size_t from = url + 4;
  while (from < value.size() && (value[from] == ' ' || value[from] == '\t' || value[from] == '"' || value[from] == '\''))
    ++from;
  if (from >= value.size() || value[from] != '#') return {};
  ++from;
  const std::size_t close = value.find(')', from);
  std::string_view id = value.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\t' || id.back() == '"' || id.back() == '\''))
    id.remove_suffix(1);
  return std::string(id);
}

// The filter element a filter value refers to; null when the value is empty,
// "none", not a url(#id) reference or names no element called "filter".
const Node* referenced_filter(const Node& root, const Node& element) {
  const std::string value = norv_style_or_attr(element, "filter");
  if (value.empty() || value == "none") return nullptr;
  const std::string id = url_reference_id(value);
  if (id.empty()) return nullptr;
  const std::uint64_t nid = norv_nid_for_id(root, id);
  const Node* filter = nid == 0 ? nullptr : svgscene::find_node(root, nid);
  // The first element carrying the id decides: if it is something other than a filter, no later
  // element with the same id is tried.
  if (filter == nullptr || svgscene::local_name(filter->name) != "filter") return nullptr;
  return filter;
}

// The element's world box grown by what its filter adds; `box` is the
// element's own (or subtree) box, `m` its world matrix.
svgscene::Rect with_filter_effect(const Node& filter, const svgscene::Rect& box, const svgscene::Mat3& m) {
  if (box.empty()) return box;
  const double w = box.xmax - box.xmin;
  const double h = box.ymax - box.ymin;
  double x, y, rw, rh;
  // In user space the region's numbers are coordinates and lengths in their own right; otherwise
  // they are fractions of the box. The defaults put a tenth of the box on each side: for x from
  // 100 to 300 the region starts at 80, is 240 wide and ends at 320.
  if (svgscene::get_attr(filter, "filterUnits") == "userSpaceOnUse") {
    x = norv_attr_number_or_percent(filter, "x", box.xmin - 0.1 * w);
    y = norv_attr_number_or_percent(filter, "y", box.ymin - 0.1 * h);
    rw = norv_attr_number_or_percent(filter, "width", 1.2 * w);
    rh = norv_attr_number_or_percent(filter, "height", 1.2 * h);
  } else {
    x = box.xmin + norv_attr_number_or_percent(filter, "x", -0.1) * w;
    y = box.ymin + norv_attr_number_or_percent(filter, "y", -0.1) * h;
    rw = norv_attr_number_or_percent(filter, "width", 1.2) * w;
    rh = norv_attr_number_or_percent(filter, "height", 1.2) * h;
  }
  double rx = 0, ry = 0;
  norv_filter_reach(filter, rx, ry);
  // The reach is in the element's own units while the box is in world units. Continuing the
  // example, a blur of 10 at scale 2 reaches 2 × 30 = 60, so the effect runs from 40 to 360,
  // beyond the region's 80 to 320.
  const double s = world_scale(m);
  const svgscene::Rect effect{std::min(x, box.xmin - s * rx), std::min(y, box.ymin - s * ry),
                              std::max(x + rw, box.xmax + s * rx), std::max(y + rh, box.ymax + s * ry)};
  // Starts from the plain box, so the result is never smaller than it, and an effect with an
  // infinite or NaN edge leaves it unchanged.
  svgscene::Rect out = box;
  if (std::isfinite(effect.xmin) && std::isfinite(effect.ymin) && std::isfinite(effect.xmax) &&
      std::isfinite(effect.ymax))
    out.add_rect(effect);
  return out;
}

}  // namespace

svgscene::Rect norv_element_world_bounds(const Node& root, const Node& element) {
  svgscene::Rect local;
  const svgscene::PathData pd = svgscene::shape_path_data(element);
  if (!pd.segs.empty()) local = svgscene::path_bbox(pd);
  // Reached both by elements without path data and by those whose geometry has an empty box.
  if (local.empty()) {
    svgscene::Rect text_box;
    if (svgscene::text_bbox_by_provider(root, element, text_box)) local = text_box;
  }
  if (local.empty()) return {};
  // The accumulated transform is looked up by node id; an element without one can contribute only
  // its own transform.
  const svgscene::Mat3 m =
      element.nid != 0 ? svgscene::accumulated_transform(root, element.nid) : svgscene::node_transform(element);
  // All four corners are needed because a rotation can make any of them the extreme: a 10 by 10
  // square turned by 45 degrees needs a box about 14.14 wide.
  svgscene::Rect box;
  box.add_point(svgscene::map_point(m, {local.xmin, local.ymin}));
  box.add_point(svgscene::map_point(m, {local.xmax, local.ymin}));
  box.add_point(svgscene::map_point(m, {local.xmin, local.ymax}));
  box.add_point(svgscene::map_point(m, {local.xmax, local.ymax}));
  // Applied after mapping, hence the scale: a centred stroke of width 4 at scale 2 grows each side
  // by 2 × 0.5 × 4 = 4.
  const double o = norvStrokeInkOutset(element, world_scale(m));
  box.xmin -= o;
  box.ymin -= o;
  box.xmax += o;
  box.ymax += o;
  return box;
}

svgscene::Rect norv_filter_world_bounds(const svgscene::Scene& scene, const Node& element) {
  const Node& root = scene.root();
  svgscene::Rect out;
  // Iterative so that a deeply nested document cannot exhaust the stack.
  std::vector<const Node*> stack{&element};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n->is_element()) continue;
    svgscene::Rect box = norv_element_world_bounds(root, *n);
    // A group has no geometry of its own; its subtree's box gives a filter set on the group
    // something to widen.
    if (box.empty()) box = norv_subtree_world_bounds(scene, *n);
    if (const Node* filter = referenced_filter(root, *n)) {
      const svgscene::Mat3 m =
          n->nid != 0 ? svgscene::accumulated_transform(root, n->nid) : svgscene::node_transform(*n);
      box = with_filter_effect(*filter, box, m);
    }
    out.add_rect(box);
    // Pushed in reverse so that children are popped in document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
  }
  return out;
}

void norv_clear_nids(Node& node) { svgscene::clear_nids(node); }

// Removes the written attribute only; the nid member of each node stays and is reset by
// norv_clear_nids.
void norv_strip_nid_attrs(Node& node) {
  svgscene::walk_preorder(node, [](Node& n, std::size_t) {
    std::erase_if(n.attrs, [](const svgscene::Attr& a) { return a.name == "data-norv-nid"; });
    return true;
  });
}

// The transaction is finished on either path, so the caller must not commit or roll it back again.
bool norv_commit_if_changed(svgscene::Transaction& tx) {
  if (tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  tx.commit();
  return true;
}

svgscene::Node norv_make_container(std::string_view tag, const AttrPairList& attrs) {
  svgscene::Node n = norv_make_element(tag, attrs);
  // These three fields have to change together: for the tag "text" the start tag now ends in ">"
  // and the element closes with "</text>".
  n.self_closing = false;
  n.tail = '>';
  n.close_text = kb::concat("</", tag, ">");
  return n;
}

bool norv_is_named(const svgscene::Node& n, std::string_view local) {
  return n.is_element() && svgscene::local_name(n.name) == local;
}

svgscene::PaintTarget norv_paint_target(const std::string& text) {
  return text == "stroke" ? svgscene::PaintTarget::stroke : svgscene::PaintTarget::fill;
}

std::optional<double> norv_opt_number(const nlohmann::ordered_json& opts, const char* key) {
  const auto it = opts.find(key);
  // The type is tested before get, which would throw on a mismatch. Integers are accepted and
  // converted, while a number given as a string, such as "12", counts as absent.
  if (it == opts.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> norv_opt_text(const nlohmann::ordered_json& opts, const char* key) {
  const auto it = opts.find(key);
  if (it == opts.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace vectormodel
