// Page settings on the root element: the colour mode outside the history,
// the page size and ruler origin as labelled steps, the ruler origin read
// back leniently, and page to selection moving the editable objects of
// visible layers to the origin and fitting the page to their box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/structure/layers.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// An absent result means either no svg root or no such attribute. A master must be loaded before
// the call, since its pointer is dereferenced unchecked.
OptText root_attr(NorvSkiaModel& m, std::string_view name) {
  const svgscene::Node* svg = svgscene::scene_svg_root(*detail::ModelFrame::master(m));
  if (svg == nullptr) return std::nullopt;
  return svgscene::find_attr_value(*svg, name);
}

// The viewBox starts at 10 10 so that a resize which kept the old origin would show up in the
// resolution test.
constexpr const char* kPage =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"10 10 100 100\">"
    "<g id=\"L\"><title>L</title><rect id=\"a\" data-norv-nid=\"1\" width=\"5\" height=\"5\"/></g></svg>";

TEST(PageOps, ColorModeIsWrittenOutsideTheHistory) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterSetColorMode(std::string("cmyk")));  // no document
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPage)));
  // An absent mode is refused, unlike an unknown text, which is accepted below and stored as
  // "rgb".
  EXPECT_FALSE(m.masterSetColorMode(std::nullopt));
  EXPECT_TRUE(m.masterSetColorMode(std::string("CMYK")));
  // The match is case-sensitive: "CMYK" is not "cmyk", so "rgb" is stored although the call
  // reports success.
  EXPECT_EQ(root_attr(m, "data-norv-color-mode"), OptText("rgb"));
  EXPECT_TRUE(m.masterSetColorMode(std::string("cmyk")));
  // Repeating the current mode still returns true, whereas the size and ruler setters return false
  // when nothing changes.
  EXPECT_TRUE(m.masterSetColorMode(std::string("cmyk")));
  EXPECT_FALSE(m.canUndo());
  const std::string text = *m.serializeMaster();
  EXPECT_NE(text.find(" data-norv-color-mode=\"cmyk\">"), std::string::npos) << text;
  // The second search starts one character past the first hit, so finding nothing proves that
  // three writes left a single attribute.
  EXPECT_EQ(text.find("data-norv-color-mode", text.find("data-norv-color-mode") + 1), std::string::npos);
}

TEST(PageOps, ResolutionAndRulerOrigin) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kPage)));
  const std::string before = *m.serializeMaster();
  EXPECT_FALSE(m.masterSetResolution(100, 100));  // the current size
  // NaN and zero are refused before anything is written, which the empty history below confirms.
  EXPECT_FALSE(m.masterSetResolution(std::numeric_limits<double>::quiet_NaN(), 100));
  EXPECT_FALSE(m.masterSetResolution(0, 100));
  EXPECT_FALSE(m.canUndo());
  ASSERT_TRUE(m.masterSetResolution(200, 150.5));
  EXPECT_EQ(root_attr(m, "width"), OptText("200"));
  EXPECT_EQ(root_attr(m, "height"), OptText("150.5"));
  // The origin goes from 10 10 to 0 0: a resize rebuilds the viewBox from the new size instead of
  // keeping its offset.
  EXPECT_EQ(root_attr(m, "viewBox"), OptText("0 0 200 150.5"));
  EXPECT_EQ(test::master_attr(m, "a", "width"), OptText("5"));  // content neither moved nor scaled
  test::expect_undo_step(m, before, "Change Image Dimensions");

  // The helper ends with a redo, so the resize is in force and in the history again. Clearing the
  // history lets the ruler part start without earlier steps.
  m.resetUndo();
  EXPECT_FALSE(m.masterSetRulerOrigin(std::numeric_limits<double>::infinity(), 0));
  ASSERT_TRUE(m.masterSetRulerOrigin(12.5, -3));
  EXPECT_EQ(root_attr(m, "data-norv-ruler-origin"), OptText("12.5,-3"));
  EXPECT_EQ(m.masterRulerOrigin(), (svgscene::Point{12.5, -3}));
  // Setting the same origin again makes no step, so the single undo below is enough to get back to
  // the state without the attribute.
  EXPECT_FALSE(m.masterSetRulerOrigin(12.5, -3));
  EXPECT_EQ(m.undoLabel(), "Ruler Origin");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(m.masterRulerOrigin(), (svgscene::Point{0, 0}));
}

TEST(PageOps, RulerOriginReading) {
  // Blanks around the comma, an exponent and a leading plus are accepted, but the comma itself is
  // required. One bad number discards the pair: "1e999,2" overflows a double and reads as 0,0, not
  // 0,2.
  const struct {
    const char* stored;
    svgscene::Point expected;
  } cases[] = {
      {"12.5,-3", {12.5, -3}}, {"12.5 , -3", {12.5, -3}}, {" 1e1,+2", {10, 2}}, {"12.5 -3", {0, 0}},
      {"", {0, 0}},            {"a,b", {0, 0}},          {"1e999,2", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\" data-norv-ruler-origin=\"" +
                                std::string(c.stored) + "\"><g><title>L</title></g></svg>"));
    EXPECT_EQ(m.masterRulerOrigin(), c.expected);
  }
  // Reading the origin needs no document; it falls back to 0,0.
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterRulerOrigin(), (svgscene::Point{0, 0}));
}

// The selection's ink box is (10, 20)-(130.4, 70.5): the visible layer's
// editable objects move by (-10, -20), the hidden layer's and the locked one
// stay, and the page becomes 120 by 51.
constexpr const char* kFit =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"300\">"
    "<defs><linearGradient id=\"gr\" data-norv-nid=\"6\" gradientUnits=\"userSpaceOnUse\" x1=\"200\" y1=\"0\" x2=\"260\" y2=\"0\"/></defs>"
    "<g id=\"L\" data-norv-nid=\"7\"><title>L</title>"
    "<rect id=\"sel\" data-norv-nid=\"1\" x=\"10\" y=\"20\" width=\"120.4\" height=\"50.5\"/>"
    "<rect id=\"other\" data-norv-nid=\"2\" x=\"200\" y=\"200\" width=\"60\" height=\"10\" fill=\"url(#gr)\"/>"
    "<rect id=\"locked\" data-norv-nid=\"3\" x=\"5\" y=\"5\" width=\"1\" height=\"1\" data-norv-locked=\"true\"/>"
    "<g id=\"u\" data-norv-nid=\"5\"/>"
    "</g>"
    "<g id=\"H\" data-norv-nid=\"8\" display=\"none\"><title>H</title>"
    "<rect id=\"hidden\" data-norv-nid=\"4\" x=\"50\" y=\"50\" width=\"1\" height=\"1\"/></g>"
    "</svg>";

TEST(PageOps, PageToSelection) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kFit)));
  const std::string before = *m.serializeMaster();
  // The box measures 130.4 - 10 = 120.4 by 70.5 - 20 = 50.5, and the page takes whole numbers:
  // 120.4 becomes 120 and 50.5 becomes 51.
  EXPECT_EQ(m.masterPageToSelection({"1"}), OptText("120,51"));
  EXPECT_EQ(test::master_attr(m, "sel", "x"), OptText("0"));
  EXPECT_EQ(test::master_attr(m, "sel", "y"), OptText("0"));
  // Objects outside the selection move by the same offset, 200 - 10 = 190 and 200 - 20 = 180,
  // which keeps the layout of the drawing intact.
  EXPECT_EQ(test::master_attr(m, "other", "x"), OptText("190"));
  EXPECT_EQ(test::master_attr(m, "other", "y"), OptText("180"));
  // The user-space paint stays with its object.
  EXPECT_EQ(test::master_attr(m, "gr", "gradientTransform"), OptText("matrix(1,0,0,1,-10,-20)"));
  // Nothing to rewrite in an empty group: it moves through its transform.
  EXPECT_EQ(test::master_attr(m, "u", "transform"), OptText("translate(-1e+01,-2e+01)"));
  // Had the offset been applied to it, the locked object would now be at x = -5, and the hidden
  // one at x = 40.
  EXPECT_EQ(test::master_attr(m, "locked", "x"), OptText("5"));
  EXPECT_EQ(test::master_attr(m, "hidden", "x"), OptText("50"));
  EXPECT_EQ(root_attr(m, "width"), OptText("120"));
  EXPECT_EQ(root_attr(m, "height"), OptText("51"));
  EXPECT_EQ(root_attr(m, "viewBox"), OptText("0 0 120 51"));
  // The operation leaves the given keys selected, although the test never set a selection itself.
  EXPECT_EQ(m.masterSelectionNids(), (Keys{"1"}));
  // Undo must restore the moved objects, the gradient transform, the group transform and the page
  // size together, since the helper compares the whole text after one undo.
  test::expect_undo_step(m, before, "Set Page to Selection");
  EXPECT_EQ(m.masterSelectionNids(), (Keys{"1"}));  // restored after redo
}

TEST(PageOps, PageToSelectionEdges) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"5\"><g id=\"L\" data-norv-nid=\"4\"><title>L</title>"
      "<rect id=\"t\" data-norv-nid=\"1\" x=\"0\" y=\"0\" width=\"0.3\" height=\"5\"/>"
      "<rect id=\"f\" data-norv-nid=\"2\" x=\"0\" y=\"0\" width=\"7\" height=\"5\"/>"
      "<g id=\"e\" data-norv-nid=\"3\"/></g></svg>")));
  const std::string before = *m.serializeMaster();
  // The object is 7 by 5 at the origin, exactly the page, so there is neither an offset to apply
  // nor a size to change and no step is made.
  EXPECT_EQ(m.masterPageToSelection({"2"}), std::nullopt);  // already fitted
  EXPECT_EQ(m.masterPageToSelection({"3"}), std::nullopt);  // nothing to measure
  // A key that matches no object is treated like one with nothing to measure.
  EXPECT_EQ(m.masterPageToSelection({"9"}), std::nullopt);
  EXPECT_FALSE(m.canUndo());
  // A width of 0.3 would round to 0, which is no usable page size, so the result is held at 1.
  EXPECT_EQ(m.masterPageToSelection({"1"}), OptText("1,5"));
  test::expect_undo_step(m, before, "Set Page to Selection");
}

TEST(PageOps, ReplayRows) {
  // The ruler row is a pure read, and since this fixture has no stored origin it gives zeros. The
  // colour mode row passes a number where text is expected, so the runner refuses it before the
  // model is changed.
  test::expect_replay_rows(kFit, {
                                     {R"({"op":"masterSetResolution:height:","args":[10,20]})", "true", true},
                                     {R"({"op":"masterSetRulerOrigin:y:","args":[1,2]})", "true", true},
                                     {R"({"op":"masterRulerOrigin","args":[]})", R"({"x":0.0,"y":0.0})", false},
                                     {R"({"op":"masterPageToSelection:","args":[["1"]]})", R"("120,51")", true},
                                     {R"({"op":"masterSetColorMode:","args":[5]})", "null", false},
                                 });
}

}  // namespace
}  // namespace vectormodel
