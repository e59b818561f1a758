// Create Outlines: text elements replaced by groups of outline paths.
#include "scene/structure/create_outlines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/render/text_outlines.h"
#include "tests/scene/path/rewrite_test_util.h"
#include "tests/support/test_fonts.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gives the tests predictable ids and simple views of a node's attributes. Real glyph outlines are
// measured here, so a test font manager has to be available.
class CreateOutlines : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running without fonts, where the glyph
  // counts and boxes would mean nothing.
  void SetUp() override { ASSERT_NE(tavelle::test::test_font_manager(), nullptr); }
  // The counter is held by a shared pointer so that copies of the generator go on counting
  // together instead of handing out the same id twice. A new call to ids() starts again at o1.
  static IdGenerator ids() {
    auto n = std::make_shared<int>(0);
    return [n] { return kb::concat("o", std::to_string(++*n)); };
  }
  // Pairs are returned in the order they have on the node, so comparing them checks attribute
  // order as well as content.
  static Pairs attrs_of(const Node& n) {
    Pairs out;
    for (const Attr& a : n.attrs) out.emplace_back(a.name, a.value);
    return out;
  }
  // The marker separates a missing attribute from one that is present but empty.
  static std::string attr(const Node& n, const std::string& name) {
    for (const Attr& a : n.attrs)
      if (a.name == name) return a.value;
    return "<absent>";
  }
};

TEST_F(CreateOutlines, GroupsInSelectionAreSearchedAndEachTextConvertedOnce) {
  Doc doc(svg("<g id='grp'><text id='t1' font-family='DejaVu Sans'>AB</text><rect id='r' width='5' height='5'/>"
              "<text id='t2' font-family='DejaVu Sans'>C<text id='inner'>D</text></text></g>"
              "<text id='t3'>E</text>"));
  const std::string before = doc.text();
  // t2 selected directly and through its group; listed before the group.
  const CommandResult res = create_outlines(doc.scene(), {doc.nid("t2"), doc.nid("grp")}, ids());
  ASSERT_TRUE(res.ok);
  // There are three text elements below grp but two results: t2 is converted once although it is
  // reached twice, and the text nested in it gets no group of its own.
  ASSERT_EQ(res.nids.size(), 2u);
  const Node* g1 = find_node(doc.root(), res.nids[0]);
  const Node* g2 = find_node(doc.root(), res.nids[1]);
  ASSERT_TRUE(g1 && g2);
  EXPECT_EQ(attr(*g1, "id"), "t1");  // document order
  EXPECT_EQ(attr(*g2, "id"), "t2");
  EXPECT_EQ(g1->name, "g");
  EXPECT_EQ(g1->close_text, "</g>");
  EXPECT_EQ(g1->children.size(), 2u);  // A and B
  for (const Node& p : g1->children) {
    EXPECT_EQ(p.name, "path");
    EXPECT_TRUE(p.self_closing);
    EXPECT_NE(p.nid, 0u);
    // This has to be fatal, because the next lines index the first two attributes. Their order, d
    // before id, is what other tests here rely on when they cut both off.
    ASSERT_GE(p.attrs.size(), 2u);
    EXPECT_EQ(p.attrs[0].name, "d");
    EXPECT_EQ(p.attrs[1].name, "id");
  }
  // The nested text is drawn inside nothing: only C has outlines.
  EXPECT_EQ(g2->children.size(), 1u);
  // Groups took the texts' places; the rectangle and t3 stay.
  const Node& grp = doc.root().children[0].children[0];
  // The first child of the root is the svg element, whose first child is grp. Matching positions 0
  // and 2 show that the new groups were put in place of the texts and not appended.
  EXPECT_EQ(grp.children[0].nid, res.nids[0]);
  EXPECT_EQ(grp.children[1].name, "rect");
  EXPECT_EQ(grp.children[2].nid, res.nids[1]);
  EXPECT_EQ(doc.root().children[0].children[1].name, "text");
  EXPECT_EQ(doc.scene().selection_, res.nids);
  EXPECT_EQ(doc.scene().undoLabel(), "Create Outlines");

  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
  doc.scene().redo();
  // The lookup uses the old nid again, so a redo must bring the group back under the same nid and
  // not a new one.
  EXPECT_EQ(find_node(doc.root(), res.nids[0])->name, "g");
}

TEST_F(CreateOutlines, GroupKeepsOnlyTheAttributesThatStillMeanSomething) {
  // Attributes that lay out or edit text are mixed with general ones, in an order that lets the
  // result show both what was removed and that the rest kept their sequence.
  Doc doc(svg("<text id='t' x='5' y='20' dx='1' dy='2' rotate='3' textLength='40' lengthAdjust='spacing' "
              "xml:space='preserve' data-norv-nid='9' data-norv-text='AB' data-norv-leading='3' "
              "data-norv-charstyles='e30=' data-norv-para='x' data-norv-area='10,10' data-norv-tracking='5' "
              "data-norv-areapad='1' data-norv-thread-next='a' data-norv-threadid='b' data-norv-textpath='c' "
              "data-norv-onpath='1' DATA-NORV-TEXTWRAP='1' "
              "transform='translate(3 4)' class='c' style='font-family:DejaVu Sans' fill='red' "
              "data-norv-hscale='1' se:fill-swatch='s' foo:bar='baz'>A</text>"));
  const CommandResult res = create_outlines(doc.scene(), {doc.nid("t")}, ids());
  ASSERT_TRUE(res.ok);
  const Node* g = find_node(doc.root(), res.nids[0]);
  // The paths already contain the glyph positions, so x, y and the like would be meaningless on a
  // group. The upper-case DATA-NORV-TEXTWRAP is dropped as well, so case does not matter there,
  // while data-norv-hscale stays, so the prefix alone does not decide. The transform must stay
  // because the outlines are in the text's own space.
  EXPECT_EQ(attrs_of(*g), (Pairs{{"id", "t"},
                                 {"transform", "translate(3 4)"},
                                 {"class", "c"},
                                 {"style", "font-family:DejaVu Sans"},
                                 {"fill", "red"},
                                 {"data-norv-hscale", "1"},
                                 {"se:fill-swatch", "s"},
                                 {"foo:bar", "baz"}}));
  ASSERT_EQ(g->children.size(), 1u);
  // The path holds the glyph where the text drew it, in the text's user space.
  const Node& path = g->children[0];
  EXPECT_EQ(attrs_of(path).size(), 2u);
  EXPECT_EQ(attr(path, "id"), "o1");
  // The letter A stands on the baseline and y grows downwards, so the bottom of the box is its
  // ymax. The wider tolerance in x leaves room for the gap between the glyph's origin and its ink.
  const Rect box = path_bbox(parse_path_data(attr(path, "d")));
  EXPECT_NEAR(box.xmin, 5, 1.5);
  EXPECT_NEAR(box.ymax, 20, 0.5);
  EXPECT_GT(box.ymax - box.ymin, 10);
}

TEST_F(CreateOutlines, PathsTakeInheritedPropertiesFromTheirTspans) {
  // The tspans are nested so that C collects values from two levels, including a fill that is set
  // on both and a prefixed svg:fill that must not be mistaken for it.
  Doc doc(svg("<text id='t' font-family='DejaVu Sans' fill='blue'>A"
              "<tspan fill='red' style='font-weight:bold' stroke-width='2' font-size='30'>B"
              "<tspan svg:fill='green' fill='#00f' style='opacity:0.5;' data-x='1'>C</tspan></tspan></text>"));
  const CommandResult res = create_outlines(doc.scene(), {doc.nid("t")}, ids());
  ASSERT_TRUE(res.ok);
  const Node* g = find_node(doc.root(), res.nids[0]);
  ASSERT_EQ(g->children.size(), 3u);
  // A: characters of the text element itself take nothing.
  EXPECT_EQ(attrs_of(g->children[0]).size(), 2u);
  // B: the tspan's inherited properties and its style.
  Pairs b = attrs_of(g->children[1]);
  // The first two entries are d and id, which are checked elsewhere; what remains is what the path
  // took from its tspans.
  b.erase(b.begin(), b.begin() + 2);
  // The font-size of 30 is not copied, since the size is already part of the outline. The style
  // comes after the single properties.
  EXPECT_EQ(b, (Pairs{{"fill", "red"}, {"stroke-width", "2"}, {"style", "font-weight:bold"}}));
  // C: names compared exactly, the innermost value wins, styles joined with ";".
  Pairs c = attrs_of(g->children[2]);
  // For C, the inner #00f replaces red, and stroke-width still comes from the outer tspan. The
  // styles are joined from the outside in, and the semicolon that ends the inner one is kept.
  c.erase(c.begin(), c.begin() + 2);
  EXPECT_EQ(c, (Pairs{{"fill", "#00f"},
                      {"stroke-width", "2"},
                      {"svg:fill", "green"},
                      {"style", "font-weight:bold;opacity:0.5;"}}));
}

TEST_F(CreateOutlines, ColourLayerFillWinsOverTheTspans) {
  // The pieces are written by hand, so this test controls colour and opacity exactly and does not
  // depend on glyph shapes.
  Doc doc(svg("<text id='t'><tspan fill='blue' fill-opacity='0.3'>A</tspan></text>"));
  const Node* t = find_element_by_id(doc.root(), "t");
  // A piece points to the character data inside the tspan, not to the tspan itself; the properties
  // are gathered from the elements around that node.
  const Node* source = &t->children[0].children[0];
  // The fields are source, path data, fill and opacity. An empty fill or opacity means that the
  // piece has no value of its own, and a null source means that there are no tspans to take values
  // from.
  const std::vector<OutlinePiece> pieces = {{source, "M0 0 L1 1", "#ff0000", "0.502"},
                                            {source, "M0 0 L2 2", "#00ff00", ""},
                                            {source, "M0 0 L3 3", "", ""},
                                            {nullptr, "M0 0 L4 4", "", ""}};
  const Node g = outline_group(*t, pieces, ids());
  ASSERT_EQ(g.children.size(), 4u);
  EXPECT_EQ(attrs_of(g.children[0]),
            (Pairs{{"d", "M0 0 L1 1"}, {"id", "o1"}, {"fill", "#ff0000"}, {"fill-opacity", "0.502"}}));
  // Fill and opacity are decided separately: this piece brings its own fill but no opacity, so the
  // tspan's 0.3 still applies.
  EXPECT_EQ(attrs_of(g.children[1]),
            (Pairs{{"d", "M0 0 L2 2"}, {"id", "o2"}, {"fill", "#00ff00"}, {"fill-opacity", "0.3"}}));
  EXPECT_EQ(attrs_of(g.children[2]),
            (Pairs{{"d", "M0 0 L3 3"}, {"id", "o3"}, {"fill", "blue"}, {"fill-opacity", "0.3"}}));
  EXPECT_EQ(attrs_of(g.children[3]), (Pairs{{"d", "M0 0 L4 4"}, {"id", "o4"}}));
  // The group is built outside the scene, so neither it nor its paths have an nid yet. In the
  // first test, where the group was inserted, the paths do have one.
  EXPECT_EQ(g.nid, 0u);
  for (const Node& p : g.children) EXPECT_EQ(p.nid, 0u);
}

TEST_F(CreateOutlines, TextsWithoutPiecesStayAndLeaveNoUndoStep) {
  // The three texts yield nothing for different reasons: blanks alone, hidden content, and a
  // textPath whose target does not exist. The rectangle is not text at all.
  Doc doc(svg("<text id='blank'>   </text><text id='hidden' visibility='hidden'>A</text>"
              "<text id='lost'><textPath href='#missing'>A</textPath></text><rect id='r' width='1' height='1'/>"));
  const std::string before = doc.text();
  const CommandResult res =
      create_outlines(doc.scene(), {doc.nid("blank"), doc.nid("hidden"), doc.nid("lost"), doc.nid("r")}, ids());
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.nids.empty());
  EXPECT_EQ(doc.text(), before);
  EXPECT_FALSE(doc.scene().canUndo());
  // An empty selection and an nid that matches no node end the same way as texts without outlines:
  // the call reports failure.
  EXPECT_FALSE(create_outlines(doc.scene(), {}, ids()).ok);
  EXPECT_FALSE(create_outlines(doc.scene(), {424242}, ids()).ok);
}

TEST_F(CreateOutlines, TextOnAPathBecomesPathsAlongIt) {
  // The path is a straight line at y 50 that starts at x 10, so an offset of 100 puts the first
  // glyph at x 110. Characters before and after the textPath are not drawn and must yield no
  // paths.
  Doc doc(svg("<defs><path id='p' d='M10 50 L210 50'/></defs>"
              "<text id='t' font-family='DejaVu Sans' font-size='20'>x<textPath href='#p' startOffset='100'>"
              "A<tspan fill='red'>B</tspan></textPath>ignored</text>"));
  const std::string before = doc.text();
  const CommandResult res = create_outlines(doc.scene(), {doc.nid("t")}, ids());
  ASSERT_TRUE(res.ok);
  const Node* g = find_node(doc.root(), res.nids[0]);
  ASSERT_EQ(g->children.size(), 2u);  // A and B only
  const Rect a = path_bbox(parse_path_data(attr(g->children[0], "d")));
  // The limit is a little below 110 to allow for the glyph's own side spacing, yet far enough from
  // 10 to fail if the offset were ignored.
  EXPECT_GT(a.xmin, 105);
  EXPECT_NEAR(a.ymax, 50, 0.5);
  // A sits directly in the textPath and takes no fill, while B picks up red from its tspan.
  EXPECT_EQ(attr(g->children[0], "fill"), "<absent>");
  EXPECT_EQ(attr(g->children[1], "fill"), "red");
  doc.scene().undo();
  EXPECT_EQ(doc.text(), before);
}

TEST_F(CreateOutlines, OutlinePiecesNameTheirSourceNodes) {
  Doc doc(svg("<g transform='scale(2)'><text id='t' font-family='DejaVu Sans' x='10' y='30'>A<tspan>B</tspan>"
              "</text></g><text id='hidden' style='visibility:hidden'>A</text>"));
  const Node* t = find_element_by_id(doc.root(), "t");
  const std::vector<OutlinePiece> pieces = text_outline_pieces(doc.root(), *t);
  ASSERT_EQ(pieces.size(), 2u);
  // The source is compared by address: the character data node directly under the text for A, and
  // the one inside the tspan for B.
  EXPECT_EQ(pieces[0].source, &t->children[0]);
  EXPECT_EQ(pieces[1].source, &t->children[1].children[0]);
  // Nothing in this text sets a colour layer, so the pieces leave both values empty and the
  // tspans' paint can apply.
  EXPECT_TRUE(pieces[0].fill.empty());
  EXPECT_TRUE(pieces[0].opacity.empty());
  // In the text's own user space: ancestors' transforms are not applied.
  EXPECT_NEAR(path_bbox(parse_path_data(pieces[0].d)).ymax, 30, 0.5);

  EXPECT_TRUE(text_outline_pieces(doc.root(), *find_element_by_id(doc.root(), "hidden")).empty());
  EXPECT_TRUE(text_outline_pieces(doc.root(), t->children[0]).empty());  // not an element
  // The copy has the same content as the real element, but that is not enough: a node that is not
  // part of the given tree yields no pieces.
  const Node outside = *t;  // not in the tree
  EXPECT_TRUE(text_outline_pieces(doc.root(), outside).empty());
}

}  // namespace
}  // namespace svgscene
