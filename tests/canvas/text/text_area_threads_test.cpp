// Area text on the canvas: the measuring function and its font, the frame
// hit test, the frame commands on the selection, link ports and thread
// loading; and the run collection of text on a path.
#include <nlohmann/json.hpp>

#include "canvas/text/text_fonts.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/upkeep.h"
#include "scene/core/writer.h"
#include "scene/text/text_engine.h"
#include "tests/canvas/text/text_rig.h"

namespace canvas::test {
namespace {

// Covers area text from the measuring font up to the commands on a selection, and the collecting
// of runs for text on a path. The builder makes a frame and a text that refer to each other, and
// most view tests load one or more such pairs, set the selection and then call a command or click.
// Results are read from the attributes, the undo label and the commit count. The port list is
// refreshed after the selection is set and before it is read. The remaining tests parse a small
// document and call the free functions on it.
std::string area_text(const std::string& id, double x, double y, double w, double h, const std::string& words,
                      const std::string& extra = "") {
  const std::string W = num(w), H = num(h), X = num(x), Y = num(y);
  // The frame takes the text's id with an f appended, so id "a" gives rectangle "af" and text "a".
  // The frame size is written twice, on the rectangle and in data-norv-area, and the first line's
  // baseline sits 16 below the top, equal to the font size. The extra attributes go on the text,
  // not on the frame. Nothing is escaped, so the words must be valid both inside an attribute and
  // as element content.
  return R"(<rect id=")" + id + R"(f" x=")" + X + R"(" y=")" + Y + R"(" width=")" + W + R"(" height=")" + H +
         R"(" fill="none" data-norv-area-text=")" + id + R"("/>)" + R"(<text id=")" + id + R"(" data-norv-nid="nid-)" +
         id + R"(" x=")" + X + R"(" y=")" + Y + R"(" data-norv-area=")" + W + "," + H + R"(" data-norv-area-shape="#)" +
         id + R"(f" font-size="16" data-norv-text=")" + words + R"(" )" + extra + R"(><tspan x=")" + X + R"(" y=")" + num(y + 16) + R"(">)" +
         words + "</tspan></text>";
}

// Long enough at font size 16 to overflow even the 120 by 80 frame used further down. The overflow
// port exists only while text is left over, so a shorter string could take it away.
const char* kLongWords =
    "many words that will never fit into the small frame they were given at all no matter how hard they try";

TEST(AreaMeasure, FontOfAMeasurement) {
  struct Case {
    std::string weight;
    int css;
  };
  // Numeric weights pass through and the bold names give 700. Everything else listed here,
  // including "0" and an empty weight, gives the normal 400.
  for (const Case& c : {Case{"600", 600}, Case{"bolder", 700}, Case{"bold", 700}, Case{"lighter", 400},
                        Case{"normal", 400}, Case{"0", 400}, Case{"", 400}}) {
    svgscene::AreaFont f;
    f.weight = c.weight;
    EXPECT_EQ(norv_area_text_font(f).cssWeight, c.css) << c.weight;
  }
  svgscene::AreaFont empty;
  // Cleared by hand so that the case does not depend on the family a new AreaFont starts with.
  empty.family.clear();
  EXPECT_EQ(norv_area_text_font(empty).familyList, "Sans");
  svgscene::AreaFont it;
  it.style = "oblique";
  EXPECT_EQ(norv_area_text_font(it).slant, 2);
}

TEST(AreaMeasure, EmptyTextOrNoEngineMeasuresZeroAndTheFunctionKeepsItsEngine) {
  svgscene::AreaFont f;
  EXPECT_EQ(NorvAreaMeasureWith(nullptr)("abc", f), 0);
  // Declared outside the block so that the function outlives the rig it came from.
  svgscene::TextEditor::AreaMeasure kept;
  {
    ViewRig rig;
    kept = rig->areaMeasureFn();
    EXPECT_EQ(kept("", f), 0);
  }
  // The view and its engine's other owners are gone; the function still
  // measures with the engine it shares.
  EXPECT_GT(kept("abc", f), 0);
}

TEST(AreaMeasure, FrameHitTest) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg">)"
      R"(<text id="a" x="10" y="10" data-norv-area="100,50"/>)"
      R"(<text id="b" x="60" y="10" data-norv-area="100,50"/>)"
      R"(<text id="z" x="300" y="10" data-norv-area="0,50"/>)"
      R"(<text id="s" x="300" y="100" data-norv-area="abc"/>)"
      R"X(<text id="m" x="500" y="0" data-norv-area="10,10" transform="matrix(0 0 0 0 0 0)"/></svg>)X";
  svgscene::Scene scene(svgscene::parse_document(svg));
  const svgscene::Node& root = scene.root();
  struct Case {
    svgscene::Point p;
    std::string hit;
  };
  // Frame a covers 10 to 110 in x and b covers 60 to 160, so (80,30) and (110,60) lie in both and
  // the later one, b, wins. The far edge counts: 160 hits and 161 does not. A zero width or an
  // unreadable size is never hit. The text with the singular matrix is hit at (505,5), inside its
  // untransformed box.
  for (const Case& c : {Case{{20, 20}, "a"}, Case{{110, 60}, "b"}, Case{{80, 30}, "b"}, Case{{160, 60}, "b"},
                        Case{{161, 60}, ""}, Case{{305, 20}, ""}, Case{{305, 105}, ""}, Case{{505, 5}, "m"}}) {
    const std::uint64_t id = norv_area_box_at(root, c.p);
    EXPECT_EQ(id, c.hit.empty() ? 0u : nid_of(root, c.hit)) << c.p.x << "," << c.p.y;
  }
}

using AreaCommands = TextRig;

TEST_F(AreaCommands, OptionsReportInsetAsTopAndIgnoreWrongTypes) {
  load(area_text("a", 10, 10, 200, 100, "words", R"(data-norv-inset="4,6,8,10")"));
  detail::ViewAccess::setSelection(v(), {s.id("a")});
  const auto opts = v().areaTypeOptions();
  ASSERT_TRUE(opts);
  EXPECT_EQ((*opts)["isArea"], 1);
  EXPECT_EQ((*opts)["inset"], (*opts)["insetTop"]);
  EXPECT_DOUBLE_EQ((*opts)["width"].get<double>(), 200);
  // A width given as a string is refused as a whole: the call returns false and the stored size
  // stays 200,100. The same value as a number is accepted.
  EXPECT_FALSE(v().setAreaTypeOptions(nlohmann::ordered_json{{"width", "300"}}));
  EXPECT_EQ(s.attr("a", "data-norv-area"), "200,100");
  EXPECT_TRUE(v().setAreaTypeOptions(nlohmann::ordered_json{{"width", 300}}));
  // Only the first three characters are compared, which leaves the height out of the check.
  EXPECT_EQ(s.attr("a", "data-norv-area").substr(0, 3), "300");
}

TEST_F(AreaCommands, TwoSelectedAreaTextsHaveNoSoleTarget) {
  load(area_text("a", 10, 10, 200, 100, "one") + area_text("b", 10, 150, 200, 100, "two") +
       R"(<rect id="r1" x="300" y="10" width="20" height="20"/><rect id="r2" x="300" y="50" width="20" height="20"/>)");
  // With two area texts there is no single target, so both lookups give 0 and both commands return
  // false. Starting a thread does need several frames, and that stays available.
  detail::ViewAccess::setSelection(v(), {s.id("a"), s.id("b")});
  EXPECT_EQ(v().soleFittableAreaText(), 0u);
  EXPECT_EQ(v().soleWrappableAreaText(), 0u);
  EXPECT_FALSE(v().fitAreaTextToContent());
  EXPECT_FALSE(v().textWrapMake());
  EXPECT_EQ(v().textThreadCaps()["create"], 1);
  // One area text with two other shapes is what wrapping needs: the text becomes the target and
  // the shapes its obstacles, listed by id on the text.
  detail::ViewAccess::setSelection(v(), {s.id("a"), s.id("r1"), s.id("r2")});
  EXPECT_EQ(v().textWrapCaps()["make"], 1);
  EXPECT_TRUE(v().textWrapMake());
  EXPECT_EQ(label(), "Make Text Wrap");
  const std::string targets = s.attr("a", "data-norv-wrap-targets");
  EXPECT_NE(targets.find(s.attr("r1", "id")), std::string::npos);
  EXPECT_NE(targets.find(s.attr("r2", "id")), std::string::npos);
}

using AreaThreads = TextRig;


TEST_F(AreaThreads, OverflowPortHitsWithinSevenPoints) {
  load(area_text("a", 10, 10, 60, 20, kLongWords) + area_text("b", 10, 100, 300, 100, "fits"));
  detail::ViewAccess::setSelection(v(), {s.id("a"), s.id("b")});
  // The ports depend on the selection, so the refresh has to follow setSelection. Both texts are
  // selected, but only the overflowing one gets a port.
  v().refreshAreaPortCache();
  ASSERT_EQ(v().areaPorts().size(), 1u) << "a text that fits and has no thread shows no port";
  EXPECT_TRUE(v().areaPorts()[0].overflow);
  // The port sits on the frame's bottom right corner: 10 + 60 = 70 and 10 + 20 = 30.
  const svgscene::Point port = s.viewOf({70, 30});
  struct Case {
    double d;
    bool hit;
  };
  for (const Case& c : {Case{0, true}, Case{7, true}, Case{7.5, false}}) {
    std::uint64_t t = 0;
    // The distance is applied to both axes at once. At 7 the point is about 9.9 away in a straight
    // line and still hits, so the tolerance is measured per axis, as a square and not a circle.
    EXPECT_EQ(v().areaOutPortHitAtView({port.x + c.d, port.y + c.d}, &t), c.hit) << c.d;
    if (c.hit) {
      EXPECT_EQ(t, s.id("a"));
    }
  }
}

TEST_F(AreaThreads, LoadedClickOnEmptyCanvasMakesAFrameOfTheSameSize) {
  load(area_text("a", 10, 10, 120, 80, kLongWords), "0 0 800 600");
  v().setActiveTool("select");
  detail::ViewAccess::setSelection(v(), {s.id("a")});
  s.click(s.scene().root().nid ? svgscene::Point{130, 90} : svgscene::Point{});
  // The click before this landed on the frame's corner, 10 + 120 = 130 and 10 + 80 = 90, where the
  // overflow port is. That puts the text's id into the load state, which the next click uses up.
  ASSERT_EQ(v().threadLoadFrom(), s.id("a")) << "the overflow square loads the text";
  // This point is under the frame's lower edge at 90, so it counts as empty canvas. The new frame
  // takes its top left corner from the click and its size from the loaded text.
  s.click({100, 100});
  EXPECT_EQ(v().threadLoadFrom(), 0u);
  EXPECT_EQ(label(), "Link New Threaded Text");
  ASSERT_EQ(v().selection().size(), 1u);
  const svgscene::Node* made = svgscene::find_node(s.scene().root(), v().selection()[0]);
  ASSERT_NE(made, nullptr);
  double w = 0, h = 0;
  ASSERT_TRUE(norv_area_frame_size(*made, w, h));
  EXPECT_DOUBLE_EQ(w, 120);
  EXPECT_DOUBLE_EQ(h, 80);
  EXPECT_EQ(svgscene::attr_number(*made, "x", -1), 100);
  EXPECT_EQ(svgscene::attr_number(*made, "y", -1), 100);
  // Loading the text commits nothing; making the frame and linking it is a single commit.
  EXPECT_EQ(commits, 1);
}

TEST_F(AreaThreads, TinyDragMakesNothingAndTheLoadedTextItselfStartsADrag) {
  load(area_text("a", 10, 10, 120, 80, kLongWords), "0 0 800 600");
  v().setActiveTool("select");
  detail::ViewAccess::setSelection(v(), {s.id("a")});
  v().enterThreadLoadFrom(s.id("a"));
  const std::size_t before = s.depth();
  s.press({50, 50});  // inside the loaded text
  EXPECT_EQ(v().threadLoadFrom(), s.id("a")) << "no link to itself";
  // The press inside the loaded text did not link it, but it did begin a new frame, and the
  // release completes that frame.
  s.release({50, 50});
  EXPECT_EQ(label(), "Link New Threaded Text");
  // Brings the undo depth back to its starting value, so the comparison at the end sees only the
  // second gesture. The load state was used up and is entered again.
  s.model->undo();
  v().enterThreadLoadFrom(s.id("a"));
  s.press({400, 400});
  // Sixty units tall but only 0.2 wide: one side under the limit is enough to drop the frame.
  s.dragTo({400.2, 460});
  s.release({400.2, 460});
  EXPECT_EQ(s.depth(), before) << "a frame under one unit wide is not made";
}

// ---------------------------------------------------------------------------
// Text on a path: the run collection

struct RunCase {
  const char* name;
  std::string body;
  bool ok;
  // The expected number of spans. This and the content are compared only when ok is true.
  std::size_t runs;
  std::string content;
};

// A reference resolves through href or xlink:href, with or without the leading #. It fails when
// the target is missing, is not a path or has no length. Blank text still counts as one run with
// its spaces kept, a tspan in another weight starts a second run, and the element name is matched
// by case.
TEST(TextPathRun, Table) {
  // Path z ends where it starts, which makes its length zero, and g exists but is no path.
  const std::string path = R"(<path id="p" d="M0 0 L300 0"/><path id="z" d="M5 5 L5 5"/><g id="g"/>)";
  const std::vector<RunCase> cases = {
      {"href", R"(<text id="t"><textPath href="#p">hi</textPath></text>)", true, 1, "hi"},
      {"xlink", R"(<text id="t"><textPath xlink:href="#p">hi</textPath></text>)", true, 1, "hi"},
      {"no hash", R"(<text id="t"><textPath href="p">hi</textPath></text>)", true, 1, "hi"},
      {"missing", R"(<text id="t"><textPath href="#nope">hi</textPath></text>)", false, 0, ""},
      {"group", R"(<text id="t"><textPath href="#g">hi</textPath></text>)", false, 0, ""},
      {"zero length", R"(<text id="t"><textPath href="#z">hi</textPath></text>)", false, 0, ""},
      {"blank", R"(<text id="t"><textPath href="#p">   </textPath></text>)", true, 1, "   "},
      {"bold tspan", R"(<text id="t"><textPath href="#p">ab<tspan font-weight="bold">cd</tspan></textPath></text>)",
       true, 2, "abcd"},
      {"entity", R"(<text id="t"><textPath href="#p">a&amp;b</textPath></text>)", true, 1, "a&b"},
      {"upper name", R"(<text id="t"><TEXTPATH href="#p">hi</TEXTPATH></text>)", false, 0, ""},
  };
  svgscene::TextEngine engine;
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    svgscene::Scene scene(svgscene::parse_document(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)" + path + c.body +
        "</svg>"));
    const svgscene::Node& root = scene.root();
    const svgscene::Node* t = svgscene::find_node(root, nid_of(root, "t"));
    ASSERT_NE(t, nullptr);
    // The outputs are declared inside the loop so that no case sees spans or content left over
    // from the one before.
    svgscene::TextPathGeom geom;
    svgscene::TextChunk chunk;
    svgscene::TextPathOpts opts;
    std::string content;
    svgscene::TextFont font;
    const bool ok = te_text_path_run(root, engine, *t, nullptr, geom, chunk, opts, content, font);
    EXPECT_EQ(ok, c.ok);
    // After a failure the outputs have no meaning for the test, so they are not looked at.
    if (!ok) continue;
    EXPECT_EQ(chunk.spans.size(), c.runs);
    EXPECT_EQ(content, c.content);
    // Picks out the case with the bold tspan: the text before it keeps the normal weight and only
    // the second run is bold.
    if (c.runs == 2) {
      EXPECT_EQ(chunk.spans[0].font.cssWeight, 400);
      EXPECT_EQ(chunk.spans[1].font.cssWeight, 700);
    }
  }
}

// The setting on the text element wins. The second run is preserved too, although its own tspan
// asks for the default.
TEST(TextPathRun, PreserveOnTheTextMarksEveryRun) {
  svgscene::Scene scene(svgscene::parse_document(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="p" d="M0 0 L300 0"/><text id="t" xml:space="preserve">)"
      R"(<textPath href="#p">a<tspan xml:space="default">b</tspan></textPath></text></svg>)"));
  const svgscene::Node& root = scene.root();
  svgscene::TextEngine engine;
  svgscene::TextPathGeom geom;
  svgscene::TextChunk chunk;
  svgscene::TextPathOpts opts;
  std::string content;
  svgscene::TextFont font;
  const svgscene::Node* t = svgscene::find_node(root, nid_of(root, "t"));
  ASSERT_TRUE(te_text_path_run(root, engine, *t, nullptr, geom, chunk, opts, content, font));
  ASSERT_EQ(chunk.spans.size(), 2u);
  EXPECT_TRUE(chunk.spans[0].preserveSpace);
  EXPECT_TRUE(chunk.spans[1].preserveSpace);
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

TEST_F(AreaCommands, ReflowHookTakesEditableAreaTextOnly) {
  // The hook has to be installed before the scene side can report that it is there.
  NorvInstallAreaWrapReflow();
  EXPECT_TRUE(svgscene::has_area_wrap_reflow());
  load(area_text("a", 10, 10, 60, 200, "one two three four five six") +
       R"(<text id="p" x="10" y="300">point</text>)");
  svgscene::Transaction tx(s.scene(), "edit");
  // Both calls get the same open transaction, which is committed after them. The return value
  // tells whether the text was taken: yes for a, no for p, which has no area attributes.
  EXPECT_TRUE(norv_area_wrap_reflow(s.scene(), tx, s.id("a"), v().areaMeasureFn()));
  EXPECT_FALSE(norv_area_wrap_reflow(s.scene(), tx, s.id("p"), v().areaMeasureFn()));
  tx.commit();
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

TEST_F(AreaCommands, ContextMenuFitsTheFrameToItsText) {
  load(area_text("a", 10, 10, 80, 30, kLongWords) + R"(<rect id="r" x="300" y="10" width="20" height="20"/>)");
  detail::ViewAccess::setSelection(v(), {s.id("r")});
  auto fitItem = [&]() -> const MenuItemModel* {
    // Static, so that the returned pointer stays valid after the lambda ends. Each call builds the
    // menu anew into the same object, so a pointer from an earlier call must not be kept.
    static MenuModel menu;
    menu = v().contextMenuModel();
    for (const MenuItemModel& i : menu.items)
      if (i.command == "fit_rect") return &i;
    return nullptr;
  };
  ASSERT_NE(fitItem(), nullptr);
  EXPECT_EQ(fitItem()->title, "Fit Frame to Text");
  EXPECT_FALSE(fitItem()->enabled) << "a rectangle has no frame to fit";
  detail::ViewAccess::setSelection(v(), {s.id("a")});
  ASSERT_TRUE(fitItem()->enabled);
  v().ctxCommand("fit_rect");
  double w = 0, h = 0;
  // Looked up after the command, so that the size is read from the document as the fit left it.
  // The width stays at 80 and only the height grows.
  const svgscene::Node* a = svgscene::find_node(s.scene().root(), s.id("a"));
  ASSERT_TRUE(norv_area_frame_size(*a, w, h));
  EXPECT_DOUBLE_EQ(w, 80);
  EXPECT_GT(h, 30) << "the frame grows to hold every line";
  EXPECT_EQ(commits, 1);
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

TEST_F(AreaThreads, MiddleOfAThreadHasArrowsBothWays) {
  // The chain runs from a to b to c, once with a leading # and once without, and both forms must
  // be followed. Text b carries only its link to c, so its hasPrev can come only from the link
  // that a holds.
  load(area_text("a", 10, 10, 100, 40, kLongWords, R"(data-norv-thread-next="#b")") +
       area_text("b", 10, 100, 100, 40, "", R"(data-norv-thread-next="c")") + area_text("c", 10, 200, 100, 40, "") +
       area_text("z", 300, 10, 0, 50, "not an area") );
  detail::ViewAccess::setSelection(v(), {s.id("b"), s.id("z")});
  v().refreshAreaPortCache();
  ASSERT_EQ(v().areaPorts().size(), 1u) << "a frame of width 0 is no area text";
  EXPECT_EQ(v().areaPorts()[0].node, s.id("b"));
  EXPECT_TRUE(v().areaPorts()[0].hasPrev);
  EXPECT_TRUE(v().areaPorts()[0].hasNext);
  // Text b has no words, so nothing is left over and only the arrows are shown.
  EXPECT_FALSE(v().areaPorts()[0].overflow);
  EXPECT_EQ(v().textThreadCaps()["create"], 0) << "threaded frames cannot start a new thread";
}

}  // namespace
}  // namespace canvas::test
