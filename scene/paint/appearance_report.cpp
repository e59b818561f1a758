/*
 * Describes the selected elements as one JSON object for a panel. selected_panel_json() turns ids
 * into elements and writes one of three forms: nothing selected, one element in full, or several
 * elements with their common values and marks for those that differ. The small panel functions
 * read one property of one element and supply a default when it is not set; the form for several
 * elements compares their results. The JSON is put together by hand, so optional members bring
 * their own leading comma. Element pointers are held only during the call, and the tree must not
 * change meanwhile.
 */
#include "scene/paint/appearance_report.h"

#include <cmath>
#include <sstream>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/stroke_ink.h"
#include "scene/core/text_chars.h"
#include "scene/paint/paint_descriptor.h"
#include "scene/core/style_values.h"  // leading_number
#include "scene/path/move_geometry.h"

namespace svgscene {
namespace {

void write_report_number(std::ostream& out, double x) { out << format_number_fixed(x); }
void write_bool(std::ostream& out, bool v) { out << (v ? "true" : "false"); }

struct Values {
  double opacity;
  double blur;
  std::string blend;
  bool knockout;
  std::string dash, cap, join;
  double miter;
  std::string align;
  bool closed;
};

}  // namespace

void write_rect_json(std::ostream& out, const Rect& r) {
  // The edges of an empty rect do not describe a size, so width and height are written as 0
  // instead of their difference.
  const bool e = r.empty();
  out << "{\"x\":" << format_number_fixed(r.xmin) << ",\"y\":" << format_number_fixed(r.ymin)
      << ",\"width\":" << format_number_fixed(e ? 0.0 : r.xmax - r.xmin)
      << ",\"height\":" << format_number_fixed(e ? 0.0 : r.ymax - r.ymin) << '}';
}

// Gives null both for an unknown id and for a node that is not an element, such as text.
const Node* find_element_by_nid(const Node& root, std::uint64_t nid) {
  const Node* n = find_node(root, nid);
  return n != nullptr && n->is_element() ? n : nullptr;
}

std::string attr_trimmed_lower(const Node& node, std::string_view name) {
  std::string_view v = get_attr(node, name);
  while (!v.empty() && is_ascii_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_ascii_space(v.back())) v.remove_suffix(1);
  std::string out(v);
  // Only ASCII letters are folded; bytes of other UTF-8 characters pass through unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Compares the attribute text, not its meaning: "red" and "#ff0000" count as mixed. With fewer
// than two objects the answer is false.
bool attr_mixed(const std::vector<const Node*>& objects, std::string_view name) {
  for (std::size_t i = 1; i < objects.size(); ++i)
    if (get_attr(*objects[i], name) != get_attr(*objects[0], name)) return true;
  return false;
}

Rect transform_rect(const Rect& r, const Mat3& m) {
  if (r.empty()) return r;
  Rect out;
  // All four corners are mapped because a rotation can make any of them the extreme one: a unit
  // square turned by 45 degrees needs a box about 1.414 wide.
  for (const Point p : {Point{r.xmin, r.ymin}, Point{r.xmax, r.ymin}, Point{r.xmax, r.ymax}, Point{r.xmin, r.ymax}})
    out.add_point(map_point(m, p));
  return out;
}

// Tries three sources in turn: the text box provider, the area given on a text element, and the
// path geometry grown by the stroke. A source whose box comes out empty passes on to the next. The
// result includes the transforms accumulated for the object.
Rect element_frame(const Node& root, const Node& object) {
  const Mat3 m = accumulated_transform(root, object.nid);
  Rect box;
  if (text_bbox_by_provider(root, object, box)) {
    const Rect t = transform_rect(box, m);
    if (!t.empty()) return t;
  }
  const auto& area = get_attr(object, "data-norv-area");
  if (local_name(object.name) == "text" && !area.empty()) {
    // W, then H only when a comma follows W directly.
    std::size_t used = 0;
    // "120,40" reads 120 and stops at the comma, so 40 becomes the height. With "120 40" a blank
    // follows the width, h stays 0 and is raised to 1 below.
    const double w = leading_number(area, &used).value_or(0.0);
    double h = 0;
    if (used < area.size() && area[used] == ',')
      h = leading_number(std::string_view(area).substr(used + 1)).value_or(0.0);
    const double x = attr_number(object, "x", 0), y = attr_number(object, "y", 0);
    // NaN needs its own test, since std::max(NaN, 1.0) returns NaN. The minimum of 1 keeps the
    // area from having no extent.
    const double ww = std::isnan(w) ? 1.0 : std::max(w, 1.0);
    const double hh = std::isnan(h) ? 1.0 : std::max(h, 1.0);
    const Rect t = transform_rect(Rect{x, y, x + ww, y + hh}, m);
    if (!t.empty()) return t;
  }
  Rect g = path_bbox(shape_path_data(object));
  if (g.empty()) return Rect{};
  g = transform_rect(g, m);
  const double det = m.a * m.d - m.b * m.c;
  // The root of the determinant is the mean scale: factors 2 and 8 give a determinant of 16 and s
  // = 4. A matrix that flattens everything has determinant 0 and uses 1 instead.
  const double s = det != 0 ? std::sqrt(std::fabs(det)) : 1.0;
  const double grow = norvStrokeInkOutset(object, s);
  // The outset is added after the transform, on the upright box, so it is the same on all four
  // sides.
  g.xmin -= grow;
  g.ymin -= grow;
  g.xmax += grow;
  g.ymax += grow;
  return g;
}

void write_element_json(std::ostream& out, const Node& object) {
  out << "{\"tag\":";
  write_json_string_utf8(out, local_name(object.name));
  out << ",\"attributes\":{";
  bool first = true;
  // Pairs of JSON key and attribute name. They differ only for text_anchor, which is written with
  // an underscore.
  static const std::pair<std::string_view, std::string_view> kMembers[] = {
      {"id", "id"},           {"fill", "fill"},
      {"stroke", "stroke"},   {"transform", "transform"},
      {"style", "style"},     {"text_anchor", "text-anchor"},
      {"font-family", "font-family"}, {"font-weight", "font-weight"},
      {"font-size", "font-size"},     {"stroke-width", "stroke-width"},
      {"rx", "rx"}, {"ry", "ry"}, {"cx", "cx"}, {"cy", "cy"},
      {"x1", "x1"}, {"y1", "y1"}, {"x2", "x2"}, {"y2", "y2"},
  };
  for (const auto& [key, attr] : kMembers) {
    const auto v = find_attr_value(object, attr);
    // A missing attribute is left out, while one that is present but empty is still written, as an
    // empty string.
    if (!v) continue;
    if (!first) out << ',';
    first = false;
    write_json_string_utf8(out, key);
    out << ':';
    write_json_string_utf8(out, *v);
  }
  // This box is in the element's own coordinates and without stroke, unlike element_frame(). It is
  // written inside "attributes", hence the shared comma flag.
  const Rect bb = path_bbox(shape_path_data(object));
  if (!bb.empty()) {
    if (!first) out << ',';
    out << "\"boundingBox\":";
    write_rect_json(out, bb);
  }
  out << "}}";
}

std::string element_text_content(const Node& object) {
  // Iterative: any nesting depth is safe.
  std::string out;
  walk_preorder(object, [&](const Node& n, std::size_t depth) {
    if (depth > 0 && n.kind == NodeKind::text) out += n.text;
    // The start node is entered whatever its kind. Below it only elements are, so text inside a
    // nested tspan is joined in document order.
    return depth == 0 || n.is_element();
  });
  return out;
}

// The attribute is consulted only when there is no inline opacity. A fraction of 0.25 gives 25,
// and values outside 0 to 1 are not clamped.
double panel_opacity_percent(const Node& object) {
  double v = 1.0;
  const std::string style = inline_style_property(object, "opacity");
  if (!style.empty()) {
    v = read_leading_number(style, 1.0);  // unreadable: treated as fully opaque
  } else if (find_attr(object, "opacity") != nullptr) {
    v = attr_number(object, "opacity", 1.0);
  }
  return v * 100.0;
}

double first_blur_deviation(const Node& element) {
  // The first blur in document order, found without recursion.
  double found = -1.0;
  walk_preorder(element, [&](const Node& n, std::size_t depth) {
    // Once a value is found, the remaining visits end here at once and go no deeper.
    if (found >= 0 || (depth > 0 && !n.is_element())) return false;
    if (local_name(n.name) == "feGaussianBlur") {
      found = attr_number(n, "stdDeviation", 0.0);  // empty or unreadable: no blur
      if (!(found >= 0)) found = -1.0;              // a negative one: keep looking, as before
      return false;
    }
    return true;
  });
  return found;
}

// Resolves a filter reference by the text between the first "#" and the next ")". For url("#soft")
// that is soft followed by a quote, which the stripping removes. A missing, malformed or
// unresolved reference gives 0.
double blur_std_deviation(const Node& root, const Node& object) {
  const auto& f = get_attr(object, "filter");
  if (f.empty()) return 0;
  const auto hash = f.find('#');
  if (hash == std::string::npos) return 0;
  const auto close = f.find(')', hash);
  if (close == std::string::npos) return 0;
  std::string_view ref = std::string_view(f).substr(hash + 1, close - hash - 1);
  const auto strip = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  while (!ref.empty() && strip(ref.back())) ref.remove_suffix(1);
  while (!ref.empty() && strip(ref.front())) ref.remove_prefix(1);
  if (ref.empty()) return 0;
  const Node* el = find_element_by_id(root, ref);
  if (el == nullptr) return 0;
  // The search reports -1 when there is no usable blur; the maximum turns that into 0.
  return std::max(first_blur_deviation(*el), 0.0);
}

// The private attribute is reported whatever it holds, whereas effective_blend_mode() accepts only
// known operators from it.
std::string panel_blend_mode(const Node& object) {
  std::string v = attr_trimmed_lower(object, "data-norv-blend");
  if (!v.empty()) return v;
  v = inline_style_property(object, "mix-blend-mode");
  if (!v.empty()) return v;
  v = attr_trimmed_lower(object, "mix-blend-mode");
  return v.empty() ? std::string("normal") : v;
}

bool panel_knockout(const Node& object) {
  std::string v = attr_trimmed_lower(object, "data-norv-knockout");
  // The second attribute matters only when the first is missing or blank, so an explicit "0" in
  // the first switches knockout off even if the second says "1".
  if (v.empty()) v = attr_trimmed_lower(object, "data-knockout");
  return v == "1" || v == "true" || v == "on";
}

std::string panel_stroke_dasharray(const Node& object) {
  const auto& v = get_attr(object, "stroke-dasharray");
  // "none" here, and "butt" and "miter" in the next two functions, are the initial values SVG
  // gives these properties.
  return v.empty() ? std::string("none") : v.str();
}
std::string panel_stroke_linecap(const Node& object) {
  const auto& v = get_attr(object, "stroke-linecap");
  return v.empty() ? std::string("butt") : v.str();
}
std::string panel_stroke_linejoin(const Node& object) {
  const auto& v = get_attr(object, "stroke-linejoin");
  return v.empty() ? std::string("miter") : v.str();
}
std::string panel_stroke_align(const Node& object) {
  const std::string v = attr_trimmed_lower(object, "data-norv-stroke-align");
  // Unknown text also reads as center, the value set_stroke_align() stores by removing the
  // attribute.
  return v == "inside" || v == "outside" ? v : std::string("center");
}

// True when there is at least one subpath and all of them are closed. M L Z M L Z qualifies; M L M
// L Z does not, because the second move finds the first subpath still open.
bool panel_stroke_closed(const Node& object) {
  bool started = false, closed = false, open_seen = false;
  for (const PathSeg& s : shape_path_data(object).segs) {
    if (s.type == SegType::move) {
      if (started && !closed) open_seen = true;
      started = true;
      closed = false;
    } else if (s.type == SegType::close) {
      closed = true;
    }
  }
  // `closed` speaks for the last subpath, which no later move checks; `open_seen` covers the
  // earlier ones. A shape without segments gives false.
  return started && closed && !open_seen;
}

namespace {
// The fill a run of text is drawn with: the nearest own fill (inline style
// first, then the attribute) from the text node's parent up to the text.
void collect_run_fills(const Node& node, const std::string& inherited, std::vector<std::string>& out) {
  // An explicit stack of elements with the fill each gives its runs.
  struct Frame {
    const Node* n;
    // Index of the next child to visit, so the walk can resume here after a nested element is
    // finished.
    std::size_t next;
    std::string fill;
  };
  // Falls back to the fill handed down by the parent, so a run without any fill of its own or
  // above it gets the starting value.
  auto own_fill = [](const Node& n, const std::string& parent) {
    std::string fill = inline_style_property(n, "fill");
    if (fill.empty()) fill = get_attr(n, "fill");
    return fill.empty() ? parent : fill;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, 0, own_fill(node, inherited)});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before anything is pushed: push_back may move the frames, and `f` must
    // not be used after it.
    const Node& c = f.n->children[f.next++];
    if (c.kind == NodeKind::text && !c.text.empty())
      out.push_back(f.fill);
    else if (c.is_element())
      stack.push_back({&c, 0, own_fill(c, f.fill)});
  }
}
}  // namespace

// Example: a red text holding "a" and a blue tspan holding "b" yields the runs red and blue, so it
// is mixed. One run, or none, never is.
bool text_fill_mixed(const Node& object) {
  if (local_name(object.name) != "text") return false;
  std::vector<std::string> fills;
  collect_run_fills(object, std::string(), fills);
  for (std::size_t i = 1; i < fills.size(); ++i)
    if (fills[i] != fills[0]) return true;
  return false;
}

std::string selected_panel_json(const Node& root, const std::vector<std::uint64_t>& nids, bool path_edit) {
  std::vector<const Node*> objects;
  for (auto nid : nids)
    if (const Node* n = find_element_by_nid(root, nid)) objects.push_back(n);
  std::ostringstream out;
  if (objects.empty()) return "{\"has_selection\":false,\"multiselected\":0}";

  if (objects.size() == 1) {
    const Node& o = *objects[0];
    const std::string_view tag = local_name(o.name);
    const Mat3 t = node_transform(o);
    // The angle comes from the element's own transform, not from its ancestors. A turn by 30
    // degrees has a = 0.866 and b = 0.5, and atan2 gives 30 back.
    double angle = std::atan2(t.b, t.a) * 180.0 / 3.141592653589793;
    // Removes rounding noise and a negative zero, so an unrotated element reports plain 0.
    if (std::fabs(angle) < 1e-9) angle = 0;
    const bool fill_mixed = text_fill_mixed(o);
    out << "{\"has_selection\":true,\"multiselected\":0,\"tagName\":";
    // Path editing replaces only this name; the real tag still appears in svg_element and decides
    // about textContent.
    write_json_string_utf8(out, path_edit ? std::string_view("edit_path") : tag);
    out << ",\"opacity\":";
    write_report_number(out, panel_opacity_percent(o));
    out << ",\"opacity_mixed\":false,\"angle\":";
    write_report_number(out, angle);
    out << ",\"blur\":";
    write_report_number(out, blur_std_deviation(root, o));
    out << ",\"blend\":";
    write_json_string_utf8(out, panel_blend_mode(o));
    out << ",\"knockout\":";
    write_bool(out, panel_knockout(o));
    out << ",\"knockoutGroup\":";
    write_bool(out, tag == "g");
    out << ",\"strokeStyle\":";
    write_json_string_utf8(out, panel_stroke_dasharray(o));
    out << ",\"strokeLinecap\":";
    write_json_string_utf8(out, panel_stroke_linecap(o));
    out << ",\"strokeLinejoin\":";
    write_json_string_utf8(out, panel_stroke_linejoin(o));
    out << ",\"strokeMiterlimit\":";
    write_report_number(out, attr_number(o, "stroke-miterlimit", 4));
    out << ",\"strokeMiterlimit_mixed\":false,\"strokeAlign\":";
    write_json_string_utf8(out, panel_stroke_align(o));
    out << ",\"strokeAlignClosed\":";
    write_bool(out, panel_stroke_closed(o));
    out << ",\"nonScalingStroke\":";
    write_bool(out, get_attr(o, "vector-effect") == "non-scaling-stroke");
    out << ",\"pathEdit\":";
    write_bool(out, path_edit);
    out << ",\"fill_mixed\":";
    write_bool(out, fill_mixed);
    out << ",\"stroke_mixed\":false";
    // This call has to begin its output with a comma and end without one, as the text on either
    // side shows.
    write_paint_descriptors(out, root, o, fill_mixed, false);
    out << ",\"svg_element\":";
    write_element_json(out, o);
    const Rect frame = element_frame(root, o);
    // Without a frame all three members are missing, so a reader has to allow for that. path_x and
    // path_y are the frame's corner rounded to whole units.
    if (!frame.empty()) {
      out << ",\"svgElementFrame\":";
      write_rect_json(out, frame);
      out << ",\"path_x\":";
      write_report_number(out, std::round(frame.xmin));
      out << ",\"path_y\":";
      write_report_number(out, std::round(frame.ymin));
    }
    if (tag == "text") {
      const std::string text = element_text_content(o);
      if (!text.empty()) {
        out << ",\"textContent\":";
        write_json_string_utf8(out, text);
      }
    }
    out << '}';
    return out.str();
  }

  const Node& first = *objects[0];
  // Compares the result for every element with that of the first, so any function taking a node
  // will do. The test !(x == y) makes a NaN count as different.
  const auto all_equal = [&](auto value_of) {
    const auto v0 = value_of(first);
    for (std::size_t i = 1; i < objects.size(); ++i)
      if (!(value_of(*objects[i]) == v0)) return false;
    return true;
  };
  out << "{\"has_selection\":true,\"multiselected\":" << objects.size() << ",\"blur\":";
  const bool same_tag = all_equal([](const Node& n) { return local_name(n.name); });
  // The first element's blur stands for the selection when all have the same tag name; otherwise 0
  // is written.
  write_report_number(out, same_tag ? blur_std_deviation(root, first) : 0.0);
  out << ",\"svgMultiElements\":[";
  Rect frames;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) out << ',';
    write_element_json(out, *objects[i]);
    frames.add_rect(element_frame(root, *objects[i]));
  }
  out << ']';
  if (!frames.empty()) {
    out << ",\"svgMultiElementsFrame\":";
    write_rect_json(out, frames);
  }
  bool fill_mixed = attr_mixed(objects, "fill");
  // Equal fill attributes are not enough: a text can hold differently filled runs within itself,
  // so each object is checked until one is found.
  if (!fill_mixed)
    for (const Node* o : objects)
      if (text_fill_mixed(*o)) {
        fill_mixed = true;
        break;
      }
  const bool stroke_mixed = attr_mixed(objects, "stroke");
  out << ",\"fill_mixed\":";
  write_bool(out, fill_mixed);
  out << ",\"stroke_mixed\":";
  write_bool(out, stroke_mixed);
  // The descriptors describe the first element; the two flags tell the writer that others may
  // differ.
  write_paint_descriptors(out, root, first, fill_mixed, stroke_mixed);

  const bool opacity_same = all_equal(panel_opacity_percent);
  // A differing number has no value to show, so the member is left out and opacity_mixed carries
  // the news. String members such as blend use the word "mixed" instead.
  if (opacity_same) {
    out << ",\"opacity\":";
    write_report_number(out, panel_opacity_percent(first));
  }
  out << ",\"opacity_mixed\":";
  write_bool(out, !opacity_same);
  out << ",\"blend\":";
  write_json_string_utf8(out, all_equal(panel_blend_mode) ? panel_blend_mode(first) : std::string("mixed"));
  out << ",\"knockoutGroup\":";
  // all_equal() is also true when no element is a group, so the first one has to be tested as
  // well.
  write_bool(out, all_equal([](const Node& n) { return local_name(n.name) == "g"; }) &&
                      local_name(first.name) == "g");
  // There is no mixed flag for knockout: a missing member is the only sign that the elements
  // differ. strokeStyle and nonScalingStroke work the same way.
  if (all_equal(panel_knockout)) {
    out << ",\"knockout\":";
    write_bool(out, panel_knockout(first));
  }
  const auto width = [](const Node& n) { return attr_number(n, "stroke-width", 0); };
  const bool width_same = all_equal(width);
  if (width_same) {
    out << ",\"strokeWidth\":";
    write_report_number(out, width(first));
  }
  out << ",\"strokeWidth_mixed\":";
  write_bool(out, !width_same);
  if (all_equal(panel_stroke_dasharray)) {
    out << ",\"strokeStyle\":";
    write_json_string_utf8(out, panel_stroke_dasharray(first));
  }
  out << ",\"strokeLinecap\":";
  write_json_string_utf8(out, all_equal(panel_stroke_linecap) ? panel_stroke_linecap(first) : std::string("mixed"));
  out << ",\"strokeLinejoin\":";
  write_json_string_utf8(out,
                         all_equal(panel_stroke_linejoin) ? panel_stroke_linejoin(first) : std::string("mixed"));
  // The default of 4 matches the form for one element, so an element without the attribute equals
  // one that sets 4.
  const auto miter = [](const Node& n) { return attr_number(n, "stroke-miterlimit", 4); };
  const bool miter_same = all_equal(miter);
  if (miter_same) {
    out << ",\"strokeMiterlimit\":";
    write_report_number(out, miter(first));
  }
  out << ",\"strokeMiterlimit_mixed\":";
  write_bool(out, !miter_same);
  out << ",\"strokeAlign\":";
  write_json_string_utf8(out, all_equal(panel_stroke_align) ? panel_stroke_align(first) : std::string("mixed"));
  out << ",\"strokeAlignClosed\":";
  bool all_closed = true;
  // One element that is not fully closed makes the whole answer false.
  for (const Node* o : objects) all_closed = all_closed && panel_stroke_closed(*o);
  write_bool(out, all_closed);
  // The attribute text is compared, not the yes or no answer, so two different values that both
  // mean "no" still leave the member out.
  if (all_equal([](const Node& n) { return get_attr(n, "vector-effect"); })) {
    out << ",\"nonScalingStroke\":";
    write_bool(out, get_attr(first, "vector-effect") == "non-scaling-stroke");
  }
  out << '}';
  return out.str();
}

}  // namespace svgscene
