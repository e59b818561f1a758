// Pattern fills of the master model: built-in and image tiles, tiles from
// caller shapes (every shape checked before anything is written), the bare
// tile markup for previews, one labelled step that undo returns to the exact
// text, and the replay rows.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/pattern_commands.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// r1 is linked to a fill swatch and a stroke swatch; g holds r2 and a line.
constexpr const char* kPatternOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\">"
    "<defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"1\" width=\"10\" height=\"10\" fill=\"#FF0000\" stroke=\"#00FF00\""
    " se:fill-swatch=\"S1\" se:stroke-swatch=\"S2\"/>\n"
    "<g id=\"g\" data-norv-nid=\"2\"><rect id=\"r2\" data-norv-nid=\"3\" width=\"5\" height=\"5\"/>"
    "<line id=\"ln\" data-norv-nid=\"4\" x2=\"5\" y2=\"5\" stroke=\"#000\"/></g>\n"
    "</g></svg>";

// Requires a loaded master, because the pointer from the frame is dereferenced unchecked.
const svgscene::Node& pattern_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }

// The markup of the children of the pattern that the element's paint names
// ("url(#id)"); absent when the paint names no pattern.
OptText pattern_children(NorvSkiaModel& m, const char* id, const char* paint) {
  const OptText ref = test::master_attr(m, id, paint);
  // rfind with position 0 matches at the very start only, so it acts as a starts-with test; a
  // plain colour such as "#00FF00" leaves here.
  if (!ref || ref->rfind("url(#", 0) != 0) return std::nullopt;
  // Five characters lead the id and one bracket ends it: "url(#p1)" has 8 characters, so 8 - 6 = 2
  // are taken from offset 5, giving "p1".
  const std::string pid = ref->substr(5, ref->size() - 6);
  const svgscene::Node* p = norv_element_by_id(pattern_ops_root_of(m), pid);
  // A paint may also name something that is no pattern, such as a gradient; answering absent keeps
  // its children from being compared as tile content.
  if (p == nullptr || p->name != "pattern") return std::nullopt;
  return svgscene::child_elements_text(*p);
}

// Follows the paint to its id like pattern_children, but reads one attribute of the element found.
// Absent covers two cases: the paint is no "url(#...)" reference, or the attribute is not there.
OptText pattern_attr(NorvSkiaModel& m, const char* id, const char* paint, const char* name) {
  const OptText ref = test::master_attr(m, id, paint);
  if (!ref || ref->rfind("url(#", 0) != 0) return std::nullopt;
  return test::master_attr(m, ref->substr(5, ref->size() - 6), name);
}

// One freshly loaded model with its own history, plus its text before any edit. The text comes
// from the serializer rather than from the fixture, so later comparisons see only what the edit
// changed, not what loading or writing may change.
struct PatternOpsLoaded {
  NorvSkiaModel m;
  std::string before;
  PatternOpsLoaded() {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(m.loadMasterSVG(std::string(kPatternOpsFixture)));
    before = *m.serializeMaster();
  }
};

// The markup function is called on the class, with no model or document. Results are compared as
// whole strings, so attribute order, number format and escaping are all part of what is fixed
// here.
TEST(PatternOps, TileMarkupTexts) {
  const OptText none;
  struct Case {
    const char* what;
    // An absent tile or colour acts like an empty one and takes the default, dots and #000000. An
    // absent background and the word "none" both leave out the background rect.
    OptText tile, color, background;
    double size;
    // Absent means the function refuses: an unknown name, or a size that is zero, negative or not
    // finite.
    OptText expected;
  };
  // Coordinates scale with the size: at 12 a dot has its centre at 12/2 = 6 and radius 12/4 = 3.
  // The diagonals add short strokes across two corners, reaching 3 units outside, so that the line
  // stays whole where tiles meet. Grid lines sit half a stroke inside the edge: 1 for stroke 2,
  // 0.5 for stroke 1. Size 0.5 is raised to 1, hence the centre 0.5 and radius 0.25.
  const Case cases[] = {
      {"dots", "dots", "#f00", none, 12, "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#f00\"/>"},
      {"background none is no background", "dots", "#f00", "none", 12,
       "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#f00\"/>"},
      {"a background rect comes first", "dots", "#f00", "#fff", 12,
       "<rect x=\"0\" y=\"0\" width=\"12\" height=\"12\" fill=\"#fff\"/>"
       "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#f00\"/>"},
      {"absent tile and colour", none, none, none, 12, "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#000000\"/>"},
      {"empty tile and colour", "", "", none, 12, "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#000000\"/>"},
      {"stripes-v is vertical stripes", "stripes-v", "#00f", none, 12,
       "<rect x=\"0\" y=\"0\" width=\"6\" height=\"12\" fill=\"#00f\"/>"},
      {"stripes-h", "stripes-h", "#00f", none, 12, "<rect x=\"0\" y=\"0\" width=\"12\" height=\"6\" fill=\"#00f\"/>"},
      {"stripes-d", "stripes-d", "#000", none, 12,
       "<path d=\"M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/>"},
      {"grid", "grid", "#000", none, 12,
       "<path d=\"M0 1 H12 M1 0 V12\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\"/>"},
      {"crosshatch", "crosshatch", "#000", none, 12,
       "<path d=\"M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9 M0 0 L12 12 M9 -3 L15 3 M-3 9 L3 15\" fill=\"none\""
       " stroke=\"#000\" stroke-width=\"2\"/>"},
      {"checker", "checker", "#000", none, 10,
       "<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\" fill=\"#000\"/>"
       "<rect x=\"5\" y=\"5\" width=\"5\" height=\"5\" fill=\"#000\"/>"},
      {"a half-unit size draws a one-unit tile", "dots", "#000", none, 0.5,
       "<circle cx=\"0.5\" cy=\"0.5\" r=\"0.25\" fill=\"#000\"/>"},
      {"thin stroke is at least one unit", "grid", "#000", none, 3,
       "<path d=\"M0 0.5 H3 M0.5 0 V3\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>"},
      {"a colour is escaped in the attribute", "dots", "a&b\"<'", none, 12,
       "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"a&amp;b&quot;&lt;'\"/>"},
      {"image is unknown here", "image", "#000", none, 12, none},
      {"names compare byte for byte", "Dots", "#000", none, 12, none},
      {"size 0", "dots", "#000", none, 0, none},
      {"negative size", "dots", "#000", none, -5, none},
      {"NaN size", "dots", "#000", none, std::numeric_limits<double>::quiet_NaN(), none},
      {"infinite size", "dots", "#000", none, std::numeric_limits<double>::infinity(), none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NorvSkiaModel::patternTileMarkup(c.tile, c.color, c.background, c.size), c.expected);
  }
}

// Each row sets a pattern, follows the element's paint to the new pattern and then checks the
// history. The edit is more lenient than the preview markup: an unknown name becomes dots and size
// 0 becomes 12, where patternTileMarkup refuses both.
TEST(PatternOps, SetPatternWritesTileAndLabelledStep) {
  const OptText none;
  struct Case {
    const char* what;
    const char* key;
    OptText target, tile;
    double size;
    OptText href;
    // The image's own size, which replaces the tile size for "image": the row with size 8 and a 20
    // by 10 image expects a pattern 20 wide. The other tiles ignore it, so 0 is fine there.
    double iw, ih;
    // Can differ from the element the key names: key 2 is the group g, yet the paint is found on
    // its member r2.
    const char* element;   // where the paint lands
    const char* paint;     // "fill" or "stroke"
    const char* children;  // pattern content
    const char* width;     // pattern width
    // Follows the paint really written, so "Stroke" with a capital, which falls back to the fill,
    // expects "Fill Color".
    const char* label;
  };
  const Case cases[] = {
      {"dots on the fill", "1", "fill", "dots", 8, none, 0, 0, "r1", "fill",
       "<circle cx=\"4\" cy=\"4\" r=\"2\" fill=\"#123\"/>", "8", "Fill Color"},
      {"an unknown name paints dots", "1", "fill", "zigzag", 8, none, 0, 0, "r1", "fill",
       "<circle cx=\"4\" cy=\"4\" r=\"2\" fill=\"#123\"/>", "8", "Fill Color"},
      {"an absent name paints dots", "1", "fill", none, 8, none, 0, 0, "r1", "fill",
       "<circle cx=\"4\" cy=\"4\" r=\"2\" fill=\"#123\"/>", "8", "Fill Color"},
      {"size 0 is a 12-unit tile", "1", "fill", "dots", 0, none, 0, 0, "r1", "fill",
       "<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#123\"/>", "12", "Fill Color"},
      {"exactly \"stroke\" is the stroke", "1", "stroke", "stripes-h", 4, none, 0, 0, "r1", "stroke",
       "<rect x=\"0\" y=\"0\" width=\"4\" height=\"2\" fill=\"#123\"/>", "4", "Stroke Color"},
      {"\"Stroke\" is the fill", "1", "Stroke", "stripes-h", 4, none, 0, 0, "r1", "fill",
       "<rect x=\"0\" y=\"0\" width=\"4\" height=\"2\" fill=\"#123\"/>", "4", "Fill Color"},
      {"image tile sized by the image", "1", "fill", "image", 8, "a.png", 20, 10, "r1", "fill",
       "<image x=\"0\" y=\"0\" width=\"20\" height=\"10\" xlink:href=\"a.png\" href=\"a.png\"/>", "20",
       "Fill Color"},
      {"a group paints its members", "2", "fill", "dots", 8, none, 0, 0, "r2", "fill",
       "<circle cx=\"4\" cy=\"4\" r=\"2\" fill=\"#123\"/>", "8", "Fill Color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded anew for each row, so no row sees the pattern or the history of the one before.
    PatternOpsLoaded l;
    ASSERT_TRUE(l.m.masterSetPattern({c.key}, c.target, c.tile, std::string("#123"), none, c.size, c.href, c.iw,
                                     c.ih));
    EXPECT_EQ(pattern_children(l.m, c.element, c.paint), OptText(c.children));
    EXPECT_EQ(pattern_attr(l.m, c.element, c.paint, "width"), OptText(c.width));
    // With userSpaceOnUse the width counts in user units; under the SVG default,
    // objectBoundingBox, a width of 8 would mean eight times the object's box.
    EXPECT_EQ(pattern_attr(l.m, c.element, c.paint, "patternUnits"), OptText("userSpaceOnUse"));
    // Comes after the reads because it works on the history, and an undo takes the pattern away
    // again.
    test::expect_undo_step(l.m, l.before, c.label);
  }
}

// The fixture links both paints of r1, so each half can show one link going while the other stays.
TEST(PatternOps, PatternDropsOnlyThatPaintsSwatchLink) {
  const OptText none;
  PatternOpsLoaded l;
  ASSERT_TRUE(l.m.masterSetPattern({"1"}, std::string("fill"), std::string("dots"), none, none, 12, none, 0, 0));
  EXPECT_EQ(test::master_attr(l.m, "r1", "fill-swatch"), std::nullopt);
  // Looked up without the prefix: the fixture's se:stroke-swatch is found under its local name.
  EXPECT_EQ(test::master_attr(l.m, "r1", "stroke-swatch"), OptText("S2"));
  EXPECT_EQ(test::master_attr(l.m, "r1", "stroke"), OptText("#00FF00"));

  // A second model is needed, since the first has already lost its fill link and could not show
  // that a stroke pattern keeps it.
  PatternOpsLoaded s;
  ASSERT_TRUE(s.m.masterSetPattern({"1"}, std::string("stroke"), std::string("dots"), none, none, 12, none, 0, 0));
  EXPECT_EQ(test::master_attr(s.m, "r1", "fill-swatch"), OptText("S1"));
  EXPECT_EQ(test::master_attr(s.m, "r1", "stroke-swatch"), std::nullopt);
}

// A refused call must return false and leave both text and history as they were.
TEST(PatternOps, SetPatternRefusals) {
  const OptText none;
  struct Case {
    const char* what;
    // A list, unlike the single key of the table above, so that a call without keys can be tried.
    std::vector<std::string> keys;
    OptText target, tile, href;
    double iw, ih;
  };
  // An image needs an href and a size in both directions: 0 by 10 is refused although the height
  // is good. The other rows pass 0 by 0, which does not matter for dots.
  const Case cases[] = {
      {"absent target", {"1"}, none, std::string("dots"), none, 0, 0},
      {"no key resolves", {"99"}, std::string("fill"), std::string("dots"), none, 0, 0},
      {"no keys", {}, std::string("fill"), std::string("dots"), none, 0, 0},
      {"image without href", {"1"}, std::string("fill"), std::string("image"), none, 10, 10},
      {"image without a size", {"1"}, std::string("fill"), std::string("image"), std::string("a.png"), 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatternOpsLoaded l;
    EXPECT_FALSE(l.m.masterSetPattern(c.keys, c.target, c.tile, none, none, 12, c.href, c.iw, c.ih));
    // A null label stands for no step at all.
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  NorvSkiaModel empty;
  // The key, target and absent tile would do on a loaded document, where no name means dots; here
  // the call fails because no document was ever loaded.
  EXPECT_FALSE(empty.masterSetPattern({"1"}, std::string("fill"), none, none, none, 12, none, 0, 0));
}

TEST(PatternOps, ChildrenTileFromCallerShapes) {
  PatternOpsLoaded l;
  // Each shape is a flat list: the tag, then names and values in turn. Inside the raw string \" is
  // a JSON escape, so the fill value is a"b and must come out as a&quot;b.
  const Dict shapes = Dict::parse(
      R"([["rect","width","4","height","4","fill","a\"b"],["circle","cx","2","cy","2","r","1","stroke-width","0.5"]])");
  // Key 99 names nothing and is passed over because key 1 resolves; the call fails only when no
  // key does. The cell is 6 by 8 so that swapped width and height would show.
  ASSERT_TRUE(l.m.masterSetPatternChildren(shapes, {"1", "99"}, std::string("fill"), 6, 8,
                                           std::string("rotate(45)")));
  EXPECT_EQ(pattern_children(l.m, "r1", "fill"),
            OptText("<rect width=\"4\" height=\"4\" fill=\"a&quot;b\"/><circle cx=\"2\" cy=\"2\" r=\"1\""
                    " stroke-width=\"0.5\"/>"));
  EXPECT_EQ(pattern_attr(l.m, "r1", "fill", "width"), OptText("6"));
  EXPECT_EQ(pattern_attr(l.m, "r1", "fill", "height"), OptText("8"));
  EXPECT_EQ(pattern_attr(l.m, "r1", "fill", "patternTransform"), OptText("rotate(45)"));
  EXPECT_EQ(test::master_attr(l.m, "r1", "fill-swatch"), std::nullopt);
  // The pattern's id is a fresh one the document did not hold.
  const OptText ref = test::master_attr(l.m, "r1", "fill");
  // Stops the test here when the paint is missing, since the next line dereferences it.
  ASSERT_TRUE(ref.has_value());
  EXPECT_NE(*ref, "url(#)");
  test::expect_undo_step(l.m, l.before, "Fill Color");

  PatternOpsLoaded s;
  ASSERT_TRUE(s.m.masterSetPatternChildren(Dict::parse(R"([["path","d","M0 0 L1 1"]])"), {"1"},
                                           std::string("stroke"), 2, 2, std::nullopt));
  // No transform given means no attribute written.
  EXPECT_EQ(pattern_attr(s.m, "r1", "stroke", "patternTransform"), std::nullopt);
  test::expect_undo_step(s.m, s.before, "Stroke Color");
}

// Every row spoils one thing and keeps the rest valid, so the refusal can be traced to that one
// rule.
TEST(PatternOps, ChildrenRefusedAsAWhole) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    const char* shapes;
    std::vector<std::string> keys;
    // Taken as given, with no default: a zero here refuses the call, while masterSetPattern turns
    // size 0 into 12.
    double w, h;
  };
  // The row with a good rect before a bad entry matters most: if shapes were written as they are
  // read, it would leave a half-filled pattern behind.
  const Case cases[] = {
      {"an id attribute", R"([["rect","id","a","width","4"]])", {"1"}, 4, 4},
      {"a name without a value", R"([["rect","width"]])", {"1"}, 4, 4},
      {"a tag outside the set", R"([["text","x","0"]])", {"1"}, 4, 4},
      {"no attribute", R"([["rect"]])", {"1"}, 4, 4},
      {"a prefixed name", R"([["rect","xlink:href","x"]])", {"1"}, 4, 4},
      {"an empty name", R"([["rect","","x"]])", {"1"}, 4, 4},
      {"a name with a blank", R"([["rect","on click","x"]])", {"1"}, 4, 4},
      {"a non-text value", R"([["rect","width",4]])", {"1"}, 4, 4},
      {"a non-text tag", R"([[1,"width","4"]])", {"1"}, 4, 4},
      {"an entry that is not a list", R"(["rect"])", {"1"}, 4, 4},
      {"one bad entry after a good one", R"([["rect","width","4"],["image","href","x"]])", {"1"}, 4, 4},
      {"no shapes", R"([])", {"1"}, 4, 4},
      {"shapes not a list", R"({"rect":1})", {"1"}, 4, 4},
      {"zero height", R"([["rect","width","4"]])", {"1"}, 4, 0},
      {"infinite height", R"([["rect","width","4"]])", {"1"}, 4, inf},
      {"NaN width", R"([["rect","width","4"]])", {"1"}, nan, 4},
      {"negative width", R"([["rect","width","4"]])", {"1"}, -1, 4},
      {"no key resolves", R"([["rect","width","4"]])", {"7"}, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatternOpsLoaded l;
    EXPECT_FALSE(l.m.masterSetPatternChildren(Dict::parse(c.shapes), c.keys, std::string("fill"), c.w, c.h,
                                              std::nullopt));
    test::expect_undo_step(l.m, l.before, nullptr);
  }
  // Outside the table because its loop passes "fill" for each row.
  PatternOpsLoaded l;
  EXPECT_FALSE(l.m.masterSetPatternChildren(Dict::parse(R"([["rect","width","4"]])"), {"1"}, std::nullopt, 4, 4,
                                            std::nullopt));
}

// Fixes the order inside the call: shapes are checked first, and only then is an open preview
// ended. Reversed, a refused call would still wipe the colour the user is looking at.
TEST(PatternOps, BadShapesLeaveAnOpenPreviewAlone) {
  PatternOpsLoaded l;
  ASSERT_TRUE(l.m.masterSetColorPreview({"1"}, std::string("fill"), std::string("#0000ff")));
  EXPECT_FALSE(l.m.masterSetPatternChildren(Dict::parse(R"([["rect","id","x"]])"), {"1"}, std::string("fill"), 4, 4,
                                            std::nullopt));
  EXPECT_TRUE(detail::ModelFrame::previewOpen(l.m));
  // A good call ends the preview and edits the committed document.
  EXPECT_TRUE(l.m.masterSetPatternChildren(Dict::parse(R"([["rect","width","4"]])"), {"1"}, std::string("fill"), 4,
                                           4, std::nullopt));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(l.m));
  // The text was saved before the preview, so this also shows that the preview's #0000ff did not
  // slip into the state undo returns to.
  test::expect_undo_step(l.m, l.before, "Fill Color");
}

// Each row holds a call as JSON, the expected result as JSON text, and whether the call leaves an
// undo step. A refused edit answers false, while an argument of the wrong type answers null.
TEST(PatternOps, ReplayRowsUndoToTheExactText) {
  test::expect_replay_rows(
      kPatternOpsFixture,
      {
          {R"({"op":"masterSetPattern:target:tile:color:background:size:href:imageWidth:imageHeight:",)"
           R"("args":[["1"],"fill","grid","#000",null,12,null,0,0]})",
           "true", true},
          {R"({"op":"masterSetPattern:target:tile:color:background:size:href:imageWidth:imageHeight:",)"
           R"("args":[["1"],null,"grid","#000",null,12,null,0,0]})",
           "false", false},
          {R"({"op":"masterSetPatternChildren:nids:target:cellW:cellH:patternTransform:",)"
           R"("args":[[["rect","width","4","height","4"]],["1"],"fill",4,4,null]})",
           "true", true},
          {R"({"op":"masterSetPatternChildren:nids:target:cellW:cellH:patternTransform:",)"
           R"("args":[[["rect","id","a","width","4"]],["1"],"fill",4,4,null]})",
           "false", false},
          {R"({"op":"patternTileMarkup:color:background:size:","args":["dots","#f00",null,12]})",
           R"("<circle cx=\"6\" cy=\"6\" r=\"3\" fill=\"#f00\"/>")", false},
          {R"({"op":"patternTileMarkup:color:background:size:","args":["dots","#f00",null,"12"]})", "null",
           false},  // size not a number: bad arguments
      });
}

}  // namespace
}  // namespace vectormodel
