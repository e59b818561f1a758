/*
 * Computes boxes, affine matrices and node transforms, and reads numbers and transform lists from
 * SVG text. parse_transform gathers arguments with read_number, turns each function it knows into
 * a matrix and multiplies it onto the right of the running product. accumulated_transform does the
 * same with the nodes that find_path_to puts in its chain. In both, the rightmost factor acts on a
 * point first, so the order of multiplication must be kept. The number readers share no state:
 * each moves the position its caller passes in.
 */
#include "scene/core/geometry.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "scene/core/number_text.h"
#include "scene/core/scene.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Rect

void Rect::add_xy(double x, double y) {
  // An empty box has to be replaced and not grown. Growing the default (1, 1, 0, 0) by the point
  // (5, 5) would leave xmin at 1 and give a box from 1 to 5.
  if (empty()) {
    xmin = xmax = x;
    ymin = ymax = y;
    return;
  }
  if (x < xmin) xmin = x;
  if (x > xmax) xmax = x;
  if (y < ymin) ymin = y;
  if (y > ymax) ymax = y;
}

void Rect::add_rect(const Rect& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  // Two opposite corners are enough to take in the whole other box, as its sides are parallel to
  // the axes.
  add_xy(other.xmin, other.ymin);
  add_xy(other.xmax, other.ymax);
}

// ---------------------------------------------------------------------------
// Vectors and matrices

double vec_length(double x, double y) { return std::sqrt(x * x + y * y); }

double point_distance(Point p, Point q) { return vec_length(q.x - p.x, q.y - p.y); }

// The order of the factors matters. With p a translation by 10 in x and q a scaling by 2, a is 2
// and e is 10, so x = 3 maps to 16; with the factors exchanged it would map to 26.
Mat3 mat_mul(const Mat3& p, const Mat3& q) {
  Mat3 r;
  r.a = p.a * q.a + p.c * q.b;
  r.b = p.b * q.a + p.d * q.b;
  r.c = p.a * q.c + p.c * q.d;
  r.d = p.b * q.c + p.d * q.d;
  r.e = p.a * q.e + p.c * q.f + p.e;
  r.f = p.b * q.e + p.d * q.f + p.f;
  return r;
}

bool is_identity(const Mat3& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

Point map_point(const Mat3& m, Point p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

static double radians(double deg) { return deg * kPi / 180.0; }

// cos and sin of an angle in degrees. Quarter turns give exact 0 and ±1: with
// the rounded pi, rotate(90) would leave 6.1e-17 in the matrix, and moves of
// rotated objects would then write "1.0000000000000007" where the user
// expects the coordinate they had.
static void cos_sin_deg(double angle_deg, double& cs, double& sn) {
  if (std::isfinite(angle_deg) && std::fmod(angle_deg, 90.0) == 0.0) {
    // Reducing to four quarter turns before the cast keeps very large angles within int range. For
    // -90 the remainder is -1, which becomes index 3 and gives cos 0 and sin -1; 450 gives index
    // 1.
    const double q = std::fmod(angle_deg / 90.0, 4.0);
    const int quarter = static_cast<int>(q < 0 ? q + 4 : q);
    static constexpr double kCos[4] = {1, 0, -1, 0};
    static constexpr double kSin[4] = {0, 1, 0, -1};
    cs = kCos[quarter];
    sn = kSin[quarter];
    return;
  }
  const double t = radians(angle_deg);
  cs = std::cos(t);
  sn = std::sin(t);
}

Mat3 rotation_matrix(double angle_deg) {
  double cs, sn;
  cos_sin_deg(angle_deg, cs, sn);
  return {cs, sn, -sn, cs, 0, 0};
}

Mat3 rotation_about(double angle_deg, double cx, double cy) {
  double cs, sn;
  cos_sin_deg(angle_deg, cs, sn);
  // This is the move to the origin, the turn and the move back in one matrix, so (cx, cy) stays
  // where it is. For 90 degrees about (10, 0), e is 10 and f is -10, and (10, 0) maps to itself.
  return {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
}

Mat3 skew_matrix(double angle_deg) { return {1, 0, std::tan(radians(angle_deg)), 1, 0, 0}; }

Mat3 skew_y_matrix(double angle_deg) { return {1, std::tan(radians(angle_deg)), 0, 1, 0, 0}; }

// ---------------------------------------------------------------------------
// Number scanner

void skip_comma_wsp(std::string_view text, std::size_t& pos) {
  const std::size_t n = text.size();
  while (pos < n && is_blank(text[pos])) ++pos;
  // Just one comma is taken. In "1,,2" the second comma is left in place, so the number read that
  // follows fails there instead of skipping a missing value.
  if (pos < n && text[pos] == ',') {
    ++pos;
    while (pos < n && is_blank(text[pos])) ++pos;
  }
}

namespace {

// from_chars reports a value outside the double range without storing it.
// Decide from the text whether it overflowed (±inf) or underflowed (±0):
// estimate the decimal exponent of the first significant digit.
double out_of_range_value(std::string_view digits, std::size_t int_digits, std::size_t frac_begin,
                          std::size_t frac_digits, std::size_t exp_begin, std::size_t exp_end) {
  long long lead = 0;  // decimal exponent of the first non-zero digit, before the exponent part
  bool found = false;
  for (std::size_t i = 0; i < int_digits; ++i) {
    if (digits[i] != '0') {
      // For "123" the first digit gives a lead of 2; for "0.001" the fraction loop gives -3.
      lead = static_cast<long long>(int_digits - i) - 1;
      found = true;
      break;
    }
  }
  if (!found) {
    for (std::size_t i = 0; i < frac_digits; ++i) {
      if (digits[frac_begin + i] != '0') {
        lead = -static_cast<long long>(i) - 1;
        found = true;
        break;
      }
    }
  }
  if (!found) return 0;
  long long exp = 0;
  bool exp_neg = false;
  std::size_t i = exp_begin;
  if (i < exp_end && (digits[i] == '+' || digits[i] == '-')) {
    exp_neg = digits[i] == '-';
    ++i;
  }
  for (; i < exp_end; ++i) {
    // Digits are dropped once the exponent has reached 1000000000, so a long run of them cannot
    // overflow the integer, while the sign of the final sum stays right.
    if (exp < 1000000000LL) exp = exp * 10 + (digits[i] - '0');
  }
  if (exp_neg) exp = -exp;
  // The sign alone decides, because this is reached only for values that do not fit a double, and
  // those lie far from 1 in magnitude. "1e400" sums to 400 and gives infinity, "1e-400" sums to
  // -400 and gives 0.
  return lead + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

// The extent of the number is found by hand first and the conversion runs on exactly those bytes.
// The sign is kept out of them and applied at the end, since from_chars does not accept a leading
// "+".
bool read_number(std::string_view text, std::size_t& pos, double& value) {
  skip_comma_wsp(text, pos);
  const std::size_t n = text.size();
  const std::size_t start = pos;
  std::size_t i = pos;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t body = i;  // first byte after the sign
  while (i < n && is_ascii_digit(text[i])) ++i;
  const std::size_t int_digits = i - body;
  std::size_t frac_digits = 0;
  std::size_t frac_begin = i + 1;
  if (i < n && text[i] == '.') {
    std::size_t j = i + 1;
    while (j < n && is_ascii_digit(text[j])) ++j;
    frac_digits = j - (i + 1);
    // "5." is a number, "." and "-." are not.
    if (frac_digits > 0 || int_digits > 0) i = j;
  }
  if (int_digits + frac_digits == 0) {
    pos = start;
    return false;
  }
  std::size_t exp_begin = i, exp_end = i;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t d0 = j;
    while (j < n && is_ascii_digit(text[j])) ++j;
    // The "e" is taken only when at least one digit follows, so "2em" reads as 2 and leaves pos on
    // the "e".
    if (j > d0) {
      exp_begin = i + 1;
      exp_end = j;
      i = j;
    }
  }

  const char* first = text.data() + body;
  const char* last = text.data() + i;
  double v = 0;
  if (exact_small_decimal(first, last, v)) {
    value = negative ? -v : v;
    pos = i;
    return true;
  }
  const auto res = std::from_chars(first, last, v);
  if (res.ec == std::errc::result_out_of_range) {
    const std::string_view digits(first, static_cast<std::size_t>(last - first));
    // The offsets so far count from the start of text, but digits begins at body, so body is
    // subtracted from each.
    v = out_of_range_value(digits, int_digits, frac_begin - body, frac_digits, exp_begin - body,
                           exp_end - body);
  } else if (res.ec != std::errc() || res.ptr != last) {
    // Cannot happen for the text scanned above; fail safely all the same.
    pos = start;
    return false;
  }
  value = negative ? -v : v;
  pos = i;
  return true;
}

// ---------------------------------------------------------------------------
// Transform lists

Mat3 parse_transform(std::string_view text) {
  // Starts as the identity, so text that fails at the first function returns a matrix that changes
  // nothing.
  Mat3 m;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  auto is_sep = [](char ch) { return is_blank(ch) || ch == ','; };
  while (pos < n) {
    if (is_sep(text[pos])) {
      ++pos;
      continue;
    }
    const std::size_t name_begin = pos;
    while (pos < n && is_ascii_alpha(text[pos])) ++pos;
    if (pos == name_begin) return m;  // a digit, parenthesis or other non-letter
    const std::string_view name = text.substr(name_begin, pos - name_begin);
    while (pos < n && is_blank(text[pos])) ++pos;
    if (pos >= n || text[pos] != '(') return m;
    ++pos;

    double num[6] = {0, 0, 0, 0, 0, 0};
    std::size_t count = 0;
    double v = 0;
    while (read_number(text, pos, v)) {
      // Arguments past the sixth are counted but not stored, which keeps the write inside the
      // array.
      if (count < 6) num[count] = v;
      ++count;
    }
    while (pos < n && is_sep(text[pos])) ++pos;
    // The closing parenthesis is optional here, so "translate(5" still moves by 5.
    if (pos < n && text[pos] == ')') ++pos;

    Mat3 f;
    bool have = false;
    if (count >= 1) {
      if (name == "translate") {
        // A missing second argument means 0 for translate but a copy of the first for scale, so
        // scale(2) enlarges both axes. rotate uses a centre only when both its coordinates are
        // given; with two arguments just the angle counts.
        f = {1, 0, 0, 1, num[0], count >= 2 ? num[1] : 0.0};
        have = true;
      } else if (name == "scale") {
        f = {num[0], 0, 0, count >= 2 ? num[1] : num[0], 0, 0};
        have = true;
      } else if (name == "rotate") {
        f = count >= 3 ? rotation_about(num[0], num[1], num[2]) : rotation_matrix(num[0]);
        have = true;
      } else if (name == "skewX") {
        f = skew_matrix(num[0]);
        have = true;
      } else if (name == "skewY") {
        f = skew_y_matrix(num[0]);
        have = true;
      } else if (name == "matrix" && count >= 6) {
        f = {num[0], num[1], num[2], num[3], num[4], num[5]};
        have = true;
      }
    }
    // An unknown name or too few arguments adds no factor, but reading goes on with the next
    // function.
    if (have) m = mat_mul(m, f);
  }
  return m;
}

// ---------------------------------------------------------------------------
// Transforms of tree nodes

Mat3 node_transform(const Node& node) {
  if (!node.is_element()) return {};
  const auto& t = get_attr(node, "transform");
  if (t.empty()) return {};
  return parse_transform(t);
}

bool find_path_to(const Node& node, std::uint64_t nid, std::vector<const Node*>& chain) {
  // When the node belongs to a scene, the scene answers the search itself. A nid of 0 always takes
  // the walk below.
  if (const Scene* scene = nid != 0 ? Scene::owning(node) : nullptr) return scene->pathTo(nid, chain);
  chain.clear();
  // One level of the walk: a node and the index of its child to look at next. An explicit stack
  // takes the place of recursion, so deep trees do not use up the call stack.
  struct Frame {
    const Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before anything is pushed, because push_back may reallocate the stack and
    // leave f dangling. child stays valid, as it refers into the tree and not the stack.
    const Node& child = f.n->children[f.next++];
    if (child.nid == nid) {
      chain.reserve(stack.size());
      // Starts at 1 because stack[0] is the starting node, which is not part of the chain.
      for (std::size_t i = 1; i < stack.size(); ++i) chain.push_back(stack[i].n);
      chain.push_back(&child);
      return true;
    }
    if (!child.children.empty()) stack.push_back({&child, 0});
  }
  return false;
}

Mat3 accumulated_transform(const Node& root, std::uint64_t nid) {
  std::vector<const Node*> chain;
  Mat3 m;
  if (!find_path_to(root, nid, chain)) return m;
  // The chain runs from the top down, so the node's own transform is the last factor and acts
  // first. The transform of root itself is not included.
  for (const Node* n : chain) m = mat_mul(m, node_transform(*n));
  return m;
}

std::optional<Mat3> invert_matrix(const Mat3& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  Mat3 r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  // The translation is the inverse of the linear part applied to (-e, -f). For a scaling by 2 with
  // e = 10, det is 4, a becomes 0.5 and e becomes -5, so 16 goes back to 3.
  r.e = (m.c * m.f - m.d * m.e) / det;
  r.f = (m.b * m.e - m.a * m.f) / det;
  // A finite determinant above the threshold is not enough: a very large entry divided by a small
  // one can still overflow, so the results are checked as well.
  if (!std::isfinite(r.a) || !std::isfinite(r.b) || !std::isfinite(r.c) || !std::isfinite(r.d) ||
      !std::isfinite(r.e) || !std::isfinite(r.f))
    return std::nullopt;
  return r;
}

}  // namespace svgscene
