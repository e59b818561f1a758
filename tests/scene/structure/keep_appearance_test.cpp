#include "scene/structure/keep_appearance.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

constexpr const char* kKeepAppearanceDoc =
    R"~(<svg><g id="A" transform="translate(10,20)"><rect id="r" transform="rotate( 45 )"/><circle id="c"/>)~"
    R"~(<path id="back" transform="translate(-10,-20)"/></g>)~"
    R"~(<g id="B"><g id="S" transform="scale(2)"/><g id="Z" transform="scale(0)"/></g>)~"
    R"~(<g id="C" transform="translate(10,20)"/></svg>)~";

void expect_near(const Mat3& got, const Mat3& want) {
  EXPECT_NEAR(got.a, want.a, 1e-9);
  EXPECT_NEAR(got.b, want.b, 1e-9);
  EXPECT_NEAR(got.c, want.c, 1e-9);
  EXPECT_NEAR(got.d, want.d, 1e-9);
  EXPECT_NEAR(got.e, want.e, 1e-9);
  EXPECT_NEAR(got.f, want.f, 1e-9);
}

TEST(KeepAppearance, MovesKeepTheWorldMapAndUndoRestoresBytes) {
  struct Case {
    const char* node;
    const char* dest;
    const char* transform;  // nullptr: attribute absent afterwards
  };
  const Case cases[] = {
      // Same ancestor map: the transform text stays byte for byte.
      {"r", "C", "rotate( 45 )"},
      // Out of a translated group: the translation joins the own matrix.
      {"c", "B", "matrix(1,0,0,1,10,20)"},
      // Into a scaled group: the scale is divided out.
      {"c", "S", "matrix(0.5,0,0,0.5,5,10)"},
      // Ancestors and own transform cancel: no transform is left.
      {"back", "B", nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.node) + " -> " + k.dest);
    Scene s(parse_document(kKeepAppearanceDoc));
    const std::string before = text_of(s);
    const std::uint64_t nid = nid_of(s, k.node);
    const Mat3 world = accumulated_transform(s.root(), nid);
    Transaction tx(s, "Move");
    EXPECT_TRUE(move_keeping_appearance(tx, s, nid, nid_of(s, k.dest), append_index));
    tx.commit();
    EXPECT_EQ(s.findParent(nid)->nid, nid_of(s, k.dest));
    expect_near(accumulated_transform(s.root(), nid), world);
    const std::optional<std::string> t = find_attr_value(node_of(s, k.node), "transform");
    if (k.transform == nullptr)
      EXPECT_FALSE(t.has_value());
    else
      EXPECT_EQ(t.value_or("<absent>"), k.transform);
    s.undo();
    EXPECT_EQ(text_of(s), before);
  }
}

TEST(KeepAppearance, ExplicitSpacesForContentDrawnElsewhere) {
  // A clip shape lives in defs but is drawn in the space of the element that
  // references it: the caller names that space.
  Scene s(parse_document(R"~(<svg><defs id="d"/><g id="A" transform="translate(3,4)"><rect id="r"/></g></svg>)~"));
  Transaction tx(s, "Move");
  EXPECT_TRUE(move_between_spaces(tx, s, nid_of(s, "r"), nid_of(s, "d"), 0, ancestors_transform(s, nid_of(s, "r")),
                                  Mat3{1, 0, 0, 1, 1, 1}));
  tx.commit();
  EXPECT_EQ(get_attr(node_of(s, "r"), "transform"), "matrix(1,0,0,1,2,3)");
}

TEST(KeepAppearance, Refusals) {
  Scene s(parse_document(kKeepAppearanceDoc));
  const std::string before = text_of(s);
  {
    Transaction tx(s, "Move");
    EXPECT_FALSE(move_keeping_appearance(tx, s, 999, nid_of(s, "B"), 0));
    EXPECT_FALSE(move_keeping_appearance(tx, s, nid_of(s, "c"), 999, 0));
    // Into its own descendant.
    EXPECT_FALSE(move_keeping_appearance(tx, s, nid_of(s, "B"), nid_of(s, "S"), 0));
    EXPECT_EQ(tx.pending().size(), 0u);
    tx.commit();
  }
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(text_of(s), before);

  // A flattening destination cannot be compensated: the node moves as it is.
  Transaction tx(s, "Move");
  EXPECT_FALSE(move_keeping_appearance(tx, s, nid_of(s, "r"), nid_of(s, "Z"), 0));
  tx.commit();
  EXPECT_EQ(s.findParent(nid_of(s, "r"))->nid, nid_of(s, "Z"));
  EXPECT_EQ(get_attr(node_of(s, "r"), "transform"), "rotate( 45 )");
}

TEST(KeepAppearance, MatrixHelpers) {
  EXPECT_FALSE(invert_matrix({0, 0, 0, 0, 1, 1}).has_value());
  EXPECT_FALSE(invert_matrix({1e300, 0, 0, 1e300, 0, 0}).has_value());
  const Mat3 m{2, 1, -1, 3, 5, -7};
  expect_near(mat_mul(m, *invert_matrix(m)), Mat3{});
  // A round trip through a rotation snaps back to whole numbers exactly.
  const Mat3 rot = rotation_matrix(30);
  EXPECT_TRUE(is_identity(*reparented_matrix(rot, rot, Mat3{})));
  EXPECT_TRUE(is_identity(*reparented_matrix(mat_mul(rot, Mat3{1, 0, 0, 1, 3, 0}), mat_mul(rot, Mat3{1, 0, 0, 1, 3, 0}),
                                             Mat3{})));
  EXPECT_FALSE(reparented_matrix(Mat3{}, Mat3{0, 0, 0, 0, 0, 0}, Mat3{}).has_value());
}

}  // namespace
}  // namespace svgscene
