// Transform texts, linked elements and geometry signatures of the canvas.
#include "canvas/linked_elements.h"

#include <charconv>
#include <cmath>

#include "canvas/scene_queries.h"
#include "scene/core/number_text.h"

namespace canvas {

using svgscene::Node;

// The sign of a value that rounds to zero is kept, so -0.00001 is written "-0".
std::string formatTransformNumber(double v) {
  return svgscene::format_fixed_trimmed(v, 4, svgscene::NegativeZero::kept);
}

std::string transform_translate_text(double tx, double ty) {
  return "translate(" + formatTransformNumber(tx) + "," + formatTransformNumber(ty) + ")";
}

// The values go out column by column, as SVG expects: x' = a*x + c*y + e and y' = b*x + d*y + f.
std::string transform_matrix_text(const svgscene::Mat3& m) {
  return "matrix(" + formatTransformNumber(m.a) + "," + formatTransformNumber(m.b) + "," + formatTransformNumber(m.c) +
         "," + formatTransformNumber(m.d) + "," + formatTransformNumber(m.e) + "," + formatTransformNumber(m.f) + ")";
}

std::string transform_rotate_text(double angle, double cx, double cy) {
  return "rotate(" + formatTransformNumber(angle) + " " + formatTransformNumber(cx) + " " + formatTransformNumber(cy) +
         ")";
}

// In an SVG transform list the leftmost operation is applied last, so the new one acts in the
// parent's coordinates. "translate(5,0) rotate(90)" moves the turned element 5 along the parent's
// x axis; the reverse order would move it along y. Nothing is merged, so the text grows with each
// call.
std::string prepend_transform(const std::string& op, const std::string& previous) {
  return previous.empty() ? op : op + " " + previous;
}

// The translation e, f is ignored because an offset has no position. With a = d = 2 and b = c = 0,
// the offset (10, 6) has det 4 and becomes (5, 3).
svgscene::Point local_offset_in(const svgscene::Mat3& m, double dx, double dy) {
  const double det = m.a * m.d - m.c * m.b;
  if (std::fabs(det) < 1e-12) return {dx, dy};
  return {(m.d * dx - m.c * dy) / det, (-m.b * dx + m.a * dy) / det};
}

namespace {

const Node* element_for_reference(const Node& root, const std::string& ref) {
  if (ref.size() < 2 || ref.front() != '#') return nullptr;
  return norv_find_by_id(root, std::string_view(ref).substr(1));
}

}  // namespace

// One routine serves both directions: the node's kind picks which attribute is followed, which
// kind the partner must have and which attribute must point back.
std::uint64_t area_text_partner(const Node& root, const Node& node) {
  if (!node.is_element()) return 0;
  const std::string_view local = svgscene::local_name(node.name);
  const bool isText = local == "text";
  if (!isText && local != "rect") return 0;
  const auto& ref = svgscene::get_attr(node, isText ? "data-norv-area-shape" : "data-norv-area-text");
  const Node* partner = element_for_reference(root, ref);
  if (!partner || svgscene::local_name(partner->name) != (isText ? "rect" : "text")) return 0;
  std::string_view back = svgscene::get_attr(*partner, isText ? "data-norv-area-text" : "data-norv-area-shape");
  if (!back.empty()) {
    // The back reference may be written with or without "#", though the forward one needs it.
    if (back.front() == '#') back.remove_prefix(1);
    const auto& own = svgscene::get_attr(node, "id");
    // A copied text "t2" that still names the frame of "t1" gets 0 here, so it does not claim
    // another text's frame. A node without an id also fails once a back reference exists.
    if (own.empty() || back != own) return 0;
  }
  return partner->nid;
}

std::uint64_t text_path_target(const Node& root, const Node& node) {
  for (const Node& ch : node.children) {
    if (!ch.is_element()) continue;
    const std::string_view local = svgscene::local_name(ch.name);
    if (local != "textPath" && local != "textpath") continue;
    std::string_view ref = svgscene::href(ch);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    // The first textPath child decides: if its reference is empty or leads nowhere, later ones are
    // not tried. A bare id without "#" is accepted, and the target's kind is not checked.
    if (ref.empty()) return 0;
    const Node* target = norv_find_by_id(root, ref);
    return target ? target->nid : 0;
  }
  return 0;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a number the way strtod would from `s` at `i`; advances `i`.
double read_signature_number(std::string_view s, std::size_t& i) {
  double v = 0;
  bool out_of_range = false;
  // The caller's loop advances by what is consumed here, so call this only where starts_number is
  // true.
  i += svgscene::scan_decimal(s.substr(i), v, &out_of_range);
  return out_of_range ? 0 : v;  // as from_chars leaves it
}

bool starts_number(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (is_digit(c)) return true;
  if (c != '+' && c != '-' && c != '.') return false;
  if (i + 1 < s.size() && is_digit(s[i + 1])) return true;
  // Accepts a sign, a point and a digit, as in "-.5". A lone sign, a lone point or "-." is not a
  // number.
  return c != '.' && i + 2 < s.size() && s[i + 1] == '.' && is_digit(s[i + 2]);
}

}  // namespace

// Makes differently spaced spellings compare equal: d="M10,20L30.5 40" gives "d=M 10.000 20.000 L
// 30.500 40.000 |".
std::string nodeGeometrySignature(const Node& element) {
  // The order is part of the result, so reordering or adding names changes signatures and breaks
  // comparison with ones made before.
  static constexpr std::string_view kAttrs[] = {"transform", "d", "points", "x",  "y",  "width", "height", "cx",
                                                "cy",        "r", "rx",     "ry", "x1", "y1",    "x2",     "y2"};
  std::string out;
  for (std::string_view name : kAttrs) {
    const auto& v = svgscene::get_attr(element, name);
    if (v.empty()) continue;
    out += name;
    out += '=';
    for (std::size_t i = 0; i < v.size();) {
      // Numbers are tried before letters so that an exponent stays inside its number: "1e3"
      // becomes 1000.000, not a 1, an e and a 3.
      if (starts_number(v, i)) {
        const double n = read_signature_number(v, i);
        out += svgscene::fixed_text(n, 3);
        out += ' ';
      } else if (is_letter(v[i])) {
        out += v[i++];
        out += ' ';
      } else {
        ++i;
      }
    }
    out += '|';
  }
  return out;
}

}  // namespace canvas
