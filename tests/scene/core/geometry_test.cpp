/*
 * Checks boxes, matrices, the number scanner and transform lists against worked values, and then
 * the transforms gathered along a path in a node tree. A matrix is written {a, b, c, d, e, f} and
 * takes (x, y) to (a*x + c*y + e, b*x + d*y + f), with y pointing down. Results that must be exact
 * are compared with EXPECT_EQ, while matrices that may carry rounding go through ExpectMat. The
 * scanner and list cases sit in tables, and a trace names the text that failed. Each test builds
 * its own data, so their order does not matter.
 */
#include "scene/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

// Compares the six terms one by one with an absolute tolerance, so a failure names the term. The
// failure is reported at a line in here, which is why the table loops add a trace with their text.
void ExpectMat(const Mat3& m, const Mat3& want, double eps = 1e-12) {
  EXPECT_NEAR(m.a, want.a, eps);
  EXPECT_NEAR(m.b, want.b, eps);
  EXPECT_NEAR(m.c, want.c, eps);
  EXPECT_NEAR(m.d, want.d, eps);
  EXPECT_NEAR(m.e, want.e, eps);
  EXPECT_NEAR(m.f, want.f, eps);
}

// ---------------------------------------------------------------------------
// Rect

TEST(RectTest, DefaultIsEmptyAndGrowsFromFirstPoint) {
  // The first point has to set all four sides. If a new box started as 0, 0, 0, 0 instead of
  // empty, adding (5, -3) would give {0, -3, 5, 0}.
  Rect r;
  EXPECT_TRUE(r.empty());
  r.add_xy(5, -3);
  EXPECT_EQ(r, (Rect{5, -3, 5, -3}));
  EXPECT_FALSE(r.empty());  // a one-point box is not empty
  r.add_point({-1, 4});
  EXPECT_EQ(r, (Rect{-1, -3, 5, 4}));
}

// A union takes the smaller minimum and the larger maximum on each axis by itself. The empty box
// has to be neutral on either side of the call.
TEST(RectTest, AddRectUnion) {
  Rect r{0, 0, 10, 10};
  r.add_rect(Rect{});  // empty other changes nothing
  EXPECT_EQ(r, (Rect{0, 0, 10, 10}));

  Rect e;
  e.add_rect(Rect{2, 3, 4, 5});  // empty receiver becomes the other
  EXPECT_EQ(e, (Rect{2, 3, 4, 5}));

  // xmin is min(0, -5) = -5, ymin min(0, 5) = 0, xmax max(10, 20) = 20 and ymax max(10, 8) = 10,
  // so each box supplies two of the sides.
  r.add_rect(Rect{-5, 5, 20, 8});
  EXPECT_EQ(r, (Rect{-5, 0, 20, 10}));

  EXPECT_TRUE((Rect{0, 0, -1, 10}).empty());  // xmin > xmax alone makes it empty
}

// ---------------------------------------------------------------------------
// Matrices

TEST(MatTest, MulAppliesRightOperandFirst) {
  const Mat3 t{1, 0, 0, 1, 10, 0};
  const Mat3 s{2, 0, 0, 2, 0, 0};
  // Scaling first gives (2, 2) and then (12, 2). Translating first gives (11, 1) and then (22, 2).
  const Point p{1, 1};
  EXPECT_EQ(map_point(mat_mul(t, s), p), (Point{12, 2}));  // scale, then translate
  EXPECT_EQ(map_point(mat_mul(s, t), p), (Point{22, 2}));  // translate, then scale
  // Twelve different numbers, so a swapped index or operand shows up in the product. The right
  // operand's translation passes through the left matrix before the left's own is added: e is 1*11
  // + 3*12 + 5 = 52.
  const Mat3 m{1, 2, 3, 4, 5, 6}, q{7, 8, 9, 10, 11, 12};
  EXPECT_EQ(mat_mul(m, q), (Mat3{1 * 7 + 3 * 8, 2 * 7 + 4 * 8, 1 * 9 + 3 * 10, 2 * 9 + 4 * 10,
                                 1 * 11 + 3 * 12 + 5, 2 * 11 + 4 * 12 + 6}));
}

TEST(MatTest, IsIdentityHasNoTolerance) {
  EXPECT_TRUE(is_identity(Mat3{}));
  Mat3 m;
  // The next double above 1, the smallest possible step away from identity in this direction.
  m.a = std::nextafter(1.0, 2.0);
  EXPECT_FALSE(is_identity(m));
  m = Mat3{};
  m.f = 1e-300;
  EXPECT_FALSE(is_identity(m));
}

TEST(MatTest, RotationAboutKeepsCentreFixed) {
  const Mat3 r = rotation_about(90, 10, 10);
  const Point c = map_point(r, {10, 10});
  EXPECT_NEAR(c.x, 10, 1e-12);
  EXPECT_NEAR(c.y, 10, 1e-12);
  // The offset from the centre is (10, 0). It turns to (0, 10), and adding the centre back gives
  // (10, 20).
  const Point q = map_point(r, {20, 10});  // +x turns to +y (y axis down)
  EXPECT_NEAR(q.x, 10, 1e-12);
  EXPECT_NEAR(q.y, 20, 1e-12);
  // The tangent of 45 degrees is 1. It lands in c for a skew along x and in b for a skew along y.
  ExpectMat(skew_matrix(45), {1, 0, 1, 1, 0, 0});
  ExpectMat(skew_y_matrix(45), {1, 1, 0, 1, 0, 0});
  EXPECT_DOUBLE_EQ(vec_length(3, 4), 5);
  EXPECT_DOUBLE_EQ(point_distance({1, 1}, {4, 5}), 5);
}

// The cosine of pi/2 computed in doubles is about 6e-17 and not 0, so exact results need quarter
// turns to be handled apart from the trigonometric functions. The angles 450, -90 and -180 check
// that this also holds outside 0 to 360.
TEST(MatTest, QuarterTurnsAreExact) {
  struct Case { double deg, cs, sn; };
  const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {360, 1, 0},
                        {-90, 0, -1}, {450, 0, 1}, {-180, -1, 0}};
  for (const Case& c : cases) {
    const Mat3 r = rotation_matrix(c.deg);
    EXPECT_EQ(r.a, c.cs) << c.deg;
    EXPECT_EQ(r.b, c.sn) << c.deg;
    // For a sine of 0 this compares with -0, which equals 0, so the sign of a zero term is left
    // open.
    EXPECT_EQ(r.c, -c.sn) << c.deg;
    EXPECT_EQ(r.d, c.cs) << c.deg;
  }
  // Centre terms come out exact too, so a rotated point lands on integers.
  const Point q = map_point(rotation_about(90, 10, 10), {20, 10});
  EXPECT_EQ(q.x, 10);
  EXPECT_EQ(q.y, 20);
  // Other angles still use the trigonometric functions.
  EXPECT_NEAR(rotation_matrix(30).a, std::sqrt(3.0) / 2, 1e-15);
}

// ---------------------------------------------------------------------------
// Number scanner

struct NumberCase {
  const char* text;
  bool ok;
  // Checked only when ok is true.
  double value;
  std::size_t end;  // position after the call
};

// The end position matters as much as the value, since a caller reads the next number from there.
// "10-20" stops at 2, so a second call would start at the minus sign. A failed call may still move
// the position, as with " ,x", where the blank and the comma are already used up.
TEST(ReadNumberTest, Table) {
  const NumberCase cases[] = {
      {"12", true, 12, 2},
      {"  -3.5 ", true, -3.5, 6},
      {"+7", true, 7, 2},
      {"5.", true, 5, 2},
      {".5", true, 0.5, 2},
      {"-.5", true, -0.5, 3},
      {".", false, 0, 0},
      {"-.", false, 0, 0},
      {"-", false, 0, 0},
      {" , 4", true, 4, 4},
      {" ,x", false, 0, 2},       // position left after the skipped separators
      {",,4", false, 0, 1},       // only one comma is skipped
      {"1e2", true, 100, 3},
      {"1E-2", true, 0.01, 4},
      {"1e", true, 1, 1},         // dangling exponent is not part of the number
      {"1e+", true, 1, 1},
      {"2.5e+1x", true, 25, 6},
      {"10-20", true, 10, 2},
      {".5.5", true, 0.5, 2},
      {"0x10", true, 0, 1},       // no hexadecimal
      {"inf", false, 0, 0},
      {"nan", false, 0, 0},
      {"", false, 0, 0},
      {"0.1", true, 0.1, 3},
      {"1e-400", true, 0, 6},     // underflow reads as zero
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = 0;
    // A value that no case expects, so a call that reports success without storing a number fails
    // the check below.
    double v = -999;
    EXPECT_EQ(read_number(c.text, pos, v), c.ok);
    EXPECT_EQ(pos, c.end);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

// Numbers outside the range of a double are still read: too large gives an infinity with the right
// sign, too small gives zero. The twenty-digit exponents do not fit in 64 bits, so they fail if
// the exponent is gathered in an integer that wraps.
TEST(ReadNumberTest, OverflowAndSignedZero) {
  std::size_t pos = 0;
  double v = 0;
  ASSERT_TRUE(read_number("1e400", pos, v));
  EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  pos = 0;
  ASSERT_TRUE(read_number("-1e99999999999999999999", pos, v));
  EXPECT_EQ(v, -std::numeric_limits<double>::infinity());
  pos = 0;
  ASSERT_TRUE(read_number("1e-99999999999999999999", pos, v));
  EXPECT_EQ(v, 0);
  pos = 0;
  ASSERT_TRUE(read_number("-0", pos, v));
  // -0 == 0 holds, so only signbit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(v));
  pos = 0;
  ASSERT_TRUE(read_number("1.7976931348623157e308", pos, v));
  EXPECT_EQ(v, std::numeric_limits<double>::max());
  // Many digits: exact nearest double, no stack or time trouble.
  const std::string longnum = "0." + std::string(100000, '0') + "1e100005";
  // The 1 stands at decimal place 100001, so with the exponent 100005 the value is 10^4. Reading
  // the digits and the exponent apart from each other would underflow or overflow on the way.
  pos = 0;
  ASSERT_TRUE(read_number(longnum, pos, v));
  EXPECT_EQ(pos, longnum.size());
  EXPECT_DOUBLE_EQ(v, 10000);
}

TEST(SkipCommaWspTest, SkipsBlanksAndOneComma) {
  std::size_t pos = 0;
  // Four blanks, the comma at index 4 and the blank at index 5 are skipped, which leaves the
  // position at 6.
  skip_comma_wsp(" \t\r\n, ,x", pos);
  EXPECT_EQ(pos, 6u);  // stops at the second comma
  pos = 0;
  skip_comma_wsp("x", pos);
  EXPECT_EQ(pos, 0u);
}

// ---------------------------------------------------------------------------
// Transform lists

struct TransformCase {
  const char* text;
  Mat3 want;
};

// Functions multiply from left to right, so the last one written acts on a point first. In
// "matrix(1,2,3,4,5,6) translate(1)" the step of 1 passes through the matrix: e = 1*1 + 5 = 6 and
// f = 2*1 + 6 = 8. What was read before the parser stops is kept, and a function with too few
// numbers counts as identity. Between functions several commas may follow each other, unlike
// between numbers.
TEST(ParseTransformTest, Table) {
  const Mat3 id{};
  const TransformCase cases[] = {
      {"", id},
      {"none", id},
      {"translate(10)", {1, 0, 0, 1, 10, 0}},
      {"translate(10,20)", {1, 0, 0, 1, 10, 20}},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"scale(2 3)", {2, 0, 0, 3, 0, 0}},
      {"matrix(1 2 3 4 5)", id},                      // too few numbers: skipped
      {"matrix(1,2,3,4,5,6) translate(1)", {1, 2, 3, 4, 6, 8}},
      {"matrix(1 2 3 4 5 6 7 8)", {1, 2, 3, 4, 5, 6}},  // extra numbers ignored
      {"foo(1) scale(2)", {2, 0, 0, 2, 0, 0}},        // unknown function skipped
      {"scale (2)", {2, 0, 0, 2, 0, 0}},              // blank before "("
      {"translate(5) 3", {1, 0, 0, 1, 5, 0}},         // stops at the number
      {"scale 2", id},                                // no "(": stops at once
      {"translate(1e2,.5)", {1, 0, 0, 1, 100, 0.5}},
      {"Translate(5)", id},                           // names are case-sensitive
      {"translate()", id},
      {"translate(5", {1, 0, 0, 1, 5, 0}},            // unterminated: still applied
      {"translate(5 x) scale(2)", {1, 0, 0, 1, 5, 0}},  // continues at "x": "x" has no "("
      {",translate(1),,scale(2)", {2, 0, 0, 2, 1, 0}},
      {"translate(1)scale(2)", {2, 0, 0, 2, 1, 0}},
      {"(1)", id},
      {"translate(10 20) scale(2)", {2, 0, 0, 2, 10, 20}},  // first function is outermost
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectMat(parse_transform(c.text), c.want);
  }
}

TEST(ParseTransformTest, RotateForms) {
  // A centre needs both coordinates, so two numbers turn about the origin just as one does.
  ExpectMat(parse_transform("rotate(90, 10)"), parse_transform("rotate(90)"));  // lone 2nd ignored
  ExpectMat(parse_transform("rotate(90 10 10)"), rotation_about(90, 10, 10));
  ExpectMat(parse_transform("rotate(90)"), {0, 1, -1, 0, 0, 0}, 1e-15);
  ExpectMat(parse_transform("skewX(45) skewY(45)"), mat_mul(skew_matrix(45), skew_y_matrix(45)));
}

// Very long input has to come to an end without using up the stack. In the first text only the
// leading numbers count, and a scale by 1 is the identity; the second has no function name before
// its brackets.
TEST(ParseTransformTest, HostileInputsTerminate) {
  std::string many = "scale(";
  for (int i = 0; i < 100000; ++i) many += "1 ";
  ExpectMat(parse_transform(many), Mat3{});
  ExpectMat(parse_transform(std::string(100000, '(')), Mat3{});
  // A single number scales both axes, so the infinity shows in a and in d. isinf is used because
  // the difference of two infinities is not a number, which a tolerance cannot judge.
  const Mat3 big = parse_transform("scale(1e400)");
  EXPECT_TRUE(std::isinf(big.a));
  EXPECT_TRUE(std::isinf(big.d));
}

// ---------------------------------------------------------------------------
// Transforms of tree nodes

TEST(NodeTransformTest, AccumulatesFromTopDown) {
  // For the rect the product is scale(3) * translate(10,0) * scale(2), with nothing from the inner
  // g. The scale is 3*2 = 6, and the shift is 3*10 = 30 because it lies inside the outer scale.
  const Document doc = parse_document(
      "<svg transform='scale(3)'><g transform='translate(10,0)'><g>"
      "<rect id='r' transform='scale(2)'/></g></g><path transform=''/></svg>");
  // ids: root 1, svg 2, g 3, g 4, rect 5, path 6
  ExpectMat(accumulated_transform(doc.root, 5), {6, 0, 0, 6, 30, 0});
  ExpectMat(accumulated_transform(doc.root, 2), {3, 0, 0, 3, 0, 0});  // top element: its own
  ExpectMat(accumulated_transform(doc.root, 99), Mat3{});
  ExpectMat(accumulated_transform(doc.root, 1), Mat3{});  // the root itself is not below the root
  ExpectMat(node_transform(doc.root), Mat3{});
  ExpectMat(node_transform(doc.root.children[0].children[1]), Mat3{});  // empty transform

  // The path leaves out the start node and includes the target: svg, g, g, rect. A failed search
  // empties the vector, even though it still held the earlier path. The pointers lead into doc,
  // which has to outlive them.
  std::vector<const Node*> chain;
  ASSERT_TRUE(find_path_to(doc.root, 5, chain));
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.front()->nid, 2u);
  EXPECT_EQ(chain.back()->nid, 5u);
  EXPECT_FALSE(find_path_to(doc.root, 42, chain));
  EXPECT_TRUE(chain.empty());
}

// One chain of 200000 nodes, far too deep for a call per level. Each node gets a single child, so
// no later emplace_back moves the node that cur points to. Only the deepest one has a transform,
// so the result is that transform alone, and getting it proves that the search reached the bottom.
TEST(NodeTransformTest, DeepTreeDoesNotRecurse) {
  Node root;
  root.kind = NodeKind::document;
  root.nid = 1;
  Node* cur = &root;
  for (int i = 0; i < 200000; ++i) {
    cur->children.emplace_back();
    cur = &cur->children.back();
    cur->kind = NodeKind::element;
    cur->name = "g";
    cur->tag = ElementKind::g;
    cur->nid = static_cast<std::uint64_t>(i) + 2;
  }
  Attr a;
  a.name = "transform";
  a.has_value = true;
  a.value = "translate(1 2)";
  cur->attrs.push_back(a);
  ExpectMat(accumulated_transform(root, cur->nid), {1, 0, 0, 1, 1, 2});
}

}  // namespace
}  // namespace svgscene
