// SVG text of a smart object measured: intrinsic size in points, the
// viewBox fitted into it, the drawn area and the title.
#include <charconv>
#include <cmath>

#include "photodoc/smart_object/smart_object.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/core/stroke_ink.h"

namespace photodoc::smart_object {
namespace {

// Parses SVG text and works out its size in points, the transform that fits its viewBox into that
// size, the visible rectangle and the title. The size comes from width and height if both are
// usable, else from the viewBox, else from the bounds of the drawn content, else from a fixed
// page. The number and length readers feed the first two choices, and content_bounds walks the
// tree for the third. The root found in the parsed document is a pointer into it, so both stay
// together in the result.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A number at text[pos] the way strtod reads one (leading blanks and a '+'
// allowed), without the locale; false when there is none.
bool read_number(std::string_view text, std::size_t& pos, double& out) {
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over here.
  std::size_t i = pos;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  if (i >= text.size()) return false;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), out, std::chars_format::general);
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
  // The position moves only on success, to the first character after the number, so callers can go
  // on reading from there.
  pos = static_cast<std::size_t>(r.ptr - text.data());
  return true;
}

bool read_view_box(std::string_view text, double out[4]) {
  std::vector<double> nums;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (is_space(text[pos]) || text[pos] == ',')) ++pos;
    double v;
    if (pos >= text.size() || !read_number(text, pos, v)) break;
    nums.push_back(v);
    // A fifth number rejects the list at once, which also bounds the vector for long input.
    if (nums.size() > 4) return false;
  }
  // The negated comparisons also reject NaN, which from_chars can produce; a positive width and
  // height keep the later division by them valid.
  if (nums.size() != 4 || !(nums[2] > 0) || !(nums[3] > 0)) return false;
  for (int i = 0; i < 4; ++i) out[i] = nums[static_cast<std::size_t>(i)];
  return true;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Content of these elements is drawn only where something refers to it, so it must not enlarge the
// measured box. Of the ways to hide an element, only the display attribute is looked at.
bool skipped_subtree(const svgscene::Node& n) {
  using svgscene::ElementKind;
  switch (n.tag) {
    case ElementKind::defs:
    case ElementKind::linearGradient:
    case ElementKind::radialGradient:
    case ElementKind::pattern:
    case ElementKind::clipPath:
    case ElementKind::filter:
    case ElementKind::meshgradient: return true;
    default: break;
  }
  const std::string_view local = svgscene::local_name(n.name.view());
  if (local == "mask" || local == "symbol" || local == "marker") return true;
  return svgscene::get_attr(n, "display").view() == "none";
}

}  // namespace

const svgscene::Node* first_svg_element(const svgscene::Node& node) {
  const svgscene::Node* found = nullptr;
  svgscene::detail::preorder(node, [&](const svgscene::Node& n, const svgscene::Node*, std::size_t) {
    // The starting node itself is passed over, even if it is an svg element.
    if (&n != &node && n.is_element() && n.tag == svgscene::ElementKind::svg) {
      found = &n;
      return svgscene::Visit::stop;
    }
    return svgscene::Visit::descend;
  });
  return found;
}

double parse_length_pt(std::string_view raw) {
  std::string text;
  // Dropping blanks everywhere makes "10 mm" read like "10mm".
  for (char c : raw)
    if (!is_space(c)) text += c;
  if (text.empty() || text.back() == '%') return -1;
  std::size_t pos = 0;
  double v = 0;
  if (!read_number(text, pos, v) || !(v > 0)) return -1;
  const std::string_view t = text;
  // Pixels count one to one as points here, so "96px" gives 96, while "2pc" gives 24.
  if (ends_with(t, "px") || ends_with(t, "pt")) return v;
  if (ends_with(t, "in")) return v * 72;
  if (ends_with(t, "cm")) return v * 72 / 2.54;
  if (ends_with(t, "mm")) return v * 72 / 25.4;
  if (ends_with(t, "pc")) return v * 12;
  // These units depend on a font or viewport size that is not known here, so the length counts as
  // absent. Other unknown suffixes fall through and the bare number is taken as points.
  for (std::string_view unit : {"em", "ex", "rem", "vw", "vh"})
    if (ends_with(t, unit)) return -1;
  return v;
}

// Grows box by the drawn extent of node and its descendants, each mapped through its ancestors'
// transforms. The box is only added to, so one box can collect several calls. Text is measured
// only when root is given.
void content_bounds(const svgscene::Node& node, const svgscene::Mat3& parent, svgscene::Rect& box,
                    const svgscene::Node* root) {
  // An explicit stack: nesting depth is the file's to choose.
  struct Item {
    const svgscene::Node* node;
    svgscene::Mat3 parent;
  };
  std::vector<Item> stack{{&node, parent}};
  while (!stack.empty()) {
    // Copied, because pop_back destroys the element.
    const Item item = stack.back();
    stack.pop_back();
    const svgscene::Node& n = *item.node;
    if (!n.is_element() || skipped_subtree(n)) continue;
    const svgscene::Mat3 m = svgscene::mat_mul(item.parent, svgscene::node_transform(n));
    svgscene::Rect own = svgscene::path_bbox(svgscene::shape_path_data(n));
    if (own.empty() && root) {
      svgscene::Rect t;
      if (svgscene::text_bbox_by_provider(*root, n, t)) own = t;
    }
    if (!own.empty()) {
      svgscene::Rect mapped;
      // All four corners are mapped, since under rotation or skew any of them can become an
      // extreme.
      for (const auto& [x, y] : {std::pair{own.xmin, own.ymin}, std::pair{own.xmax, own.ymin},
                                 std::pair{own.xmin, own.ymax}, std::pair{own.xmax, own.ymax}})
        mapped.add_xy(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
      // The square root of the determinant is the mean scale: factors 2 and 8 give 4. A collapsed
      // matrix uses 1 instead.
      const double det = std::fabs(m.a * m.d - m.b * m.c);
      const double outset = svgscene::norvStrokeInkOutset(n, det == 0 ? 1 : std::sqrt(det));
      mapped.xmin -= outset;
      mapped.ymin -= outset;
      mapped.xmax += outset;
      mapped.ymax += outset;
      box.add_rect(mapped);
    }
    // Pushed in reverse so that the first child is popped first, which keeps document order.
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back({&*it, m});
  }
}

bool parse_svg_geometry(std::string_view svg_text, SvgGeometry& out, std::string* err) {
  out.document = svgscene::parse_document(svg_text);
  out.root = first_svg_element(out.document.root);
  // Every derived field is reset, so a reused result carries nothing over from an earlier parse.
  out.has_view_box = false;
  out.scale = 1;
  out.offset[0] = out.offset[1] = 0;
  out.title.clear();
  if (!out.root) {
    if (err) *err = "no <svg> root element";
    return false;
  }
  const svgscene::Node& root = *out.root;
  std::string_view vb = svgscene::get_attr(root, "viewBox").view();
  if (vb.empty()) vb = svgscene::get_attr(root, "viewbox").view();
  out.has_view_box = read_view_box(vb, out.view_box);
  const double width = parse_length_pt(svgscene::get_attr(root, "width").view());
  const double height = parse_length_pt(svgscene::get_attr(root, "height").view());
  // One usable dimension is not enough: a width without a height falls through to the viewBox.
  if (width > 0 && height > 0) {
    out.size_pt[0] = width;
    out.size_pt[1] = height;
  } else if (out.has_view_box) {
    out.size_pt[0] = out.view_box[2];
    out.size_pt[1] = out.view_box[3];
  } else {
    svgscene::Rect box;
    for (const svgscene::Node& child : root.children) content_bounds(child, svgscene::Mat3{}, box, &out.document.root);
    const bool finite = std::isfinite(box.xmin) && std::isfinite(box.ymin) && std::isfinite(box.xmax) &&
                        std::isfinite(box.ymax);
    // Rounded outwards to whole units: content from 0.4 to 9.2 gives origin 0 and width 10.
    const double x0 = std::floor(box.xmin), y0 = std::floor(box.ymin);
    const double w = std::ceil(box.xmax) - x0, h = std::ceil(box.ymax) - y0;
    if (finite && !box.empty() && w >= 1 && h >= 1) {
      // The content box becomes the viewBox, so drawings away from the origin are shifted into
      // view by the same path as a declared one.
      out.has_view_box = true;
      out.view_box[0] = x0;
      out.view_box[1] = y0;
      out.view_box[2] = w;
      out.view_box[3] = h;
      out.size_pt[0] = w;
      out.size_pt[1] = h;
    } else {
      out.size_pt[0] = 612;
      out.size_pt[1] = 792;
    }
  }
  if (out.has_view_box) {
    // The smaller ratio keeps the proportions and the rest is split evenly. A 100 by 100 viewBox
    // in 200 by 100 points gets scale 1 and offsets 50 and 0.
    out.scale = std::min(out.size_pt[0] / out.view_box[2], out.size_pt[1] / out.view_box[3]);
    out.offset[0] = (out.size_pt[0] - out.scale * out.view_box[2]) / 2;
    out.offset[1] = (out.size_pt[1] - out.scale * out.view_box[3]) / 2;
    out.view_rect = {out.view_box[0], out.view_box[1], out.view_box[0] + out.view_box[2],
                     out.view_box[1] + out.view_box[3]};
  } else {
    out.view_rect = {0, 0, out.size_pt[0], out.size_pt[1]};
  }
  for (const svgscene::Node& child : root.children) {
    // Only the root's direct children count, and the first title wins even when it is empty.
    if (!child.is_element() || svgscene::local_name(child.name.view()) != "title") continue;
    std::string text;
    for (const svgscene::Node& t : child.children) {
      if (t.kind == svgscene::NodeKind::text || t.kind == svgscene::NodeKind::cdata) text += t.text.view();
    }
    out.title = trim_whitespace(text);
    break;
  }
  return true;
}

}  // namespace photodoc::smart_object
