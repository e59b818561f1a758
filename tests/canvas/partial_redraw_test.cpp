// Partial redraws of tool previews: a gradient preview step redraws only the
// boxes of the objects painted with the gradient, and every such frame is
// the same, pixel for pixel, as the frame drawn whole from the same scene.
// Where the painted area cannot be told the frame is drawn whole. Typing in
// a text redraws the rows of the lines it changed, in the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "scene/core/transaction.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;

// How many pixels differ, and the first of them.
std::string pixel_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width) {
  if (a.size() != b.size()) return "sizes differ";
  std::size_t count = 0, first = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && count++ == 0) first = i;
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ, first at " + std::to_string(first % width) + "," +
         std::to_string(first / width);
}

// Shapes under, over and beside the painted one, a stroke with miter joins,
// a second user of the gradient and a user of a gradient that inherits it.
constexpr const char* kScene =
    R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient>)svg"
    R"svg(<linearGradient id="h" xlink:href="#g" x2="0" y2="1"/></defs>)svg"
    R"svg(<rect x="10" y="10" width="380" height="280" fill="#eee"/>)svg"
    R"svg(<circle cx="120" cy="110" r="40" fill="#0a0" opacity="0.5"/>)svg"
    R"svg(<rect id="r" x="100.3" y="100.7" width="100" height="50" fill="url(#g)" stroke="#000" stroke-width="3" transform="rotate(7 150 125)"/>)svg"
    R"svg(<path d="M 150 90 L 260 160 L 170 170 Z" fill="#fc0" fill-opacity="0.6" stroke="#036" stroke-width="6"/>)svg"
    R"svg(<ellipse cx="300" cy="230" rx="50" ry="20" style="fill:url(#g)"/>)svg"
    R"svg(<rect x="30" y="220" width="60" height="40" fill="url(#h)"/>)svg";

class PartialRedraw : public ::testing::Test {
 protected:
  PartialRedraw() : s(2, 500, 400) {}
  void load(const std::string& body) {
    s.load(body);
    s.view().zoomAroundView({250, 200}, 1.37);
    s.rig.queue->runPending();
    s.view().renderNow();
    ViewAccess::setSelection(s.view(), {s.id("r")});
    s.view().setActiveTool("gradienttool");
    s.rig.queue->runPending();
  }
  // One preview step: the frame it drew, then the same scene drawn whole.
  void stepAndCompare(svgscene::Point to) {
    s.wait(0.05);
    s.dragTo(to);
    const std::vector<std::uint32_t> partial = presented_pixels(s.view());
    ViewAccess::dropDocPicture(s.view());
    s.view().renderNow();
    const std::vector<std::uint32_t> whole = presented_pixels(s.view());
    EXPECT_EQ(pixel_difference(partial, whole, s.view().cpuLayer()->contents->width()), "");
  }
  ScriptRig s;
};

TEST_F(PartialRedraw, GradientPreviewStepsMatchWholeFrames) {
  load(kScene);
  s.press({200, 100});  // beside the turned box's end handle: a fresh axis
  ASSERT_TRUE(s.view().gradientState().freshAxis);
  const std::uint64_t whole = s.view().contentRasterizations();
  const std::uint64_t partial = s.view().partialRedraws();
  s.wait(0.05);
  s.dragTo({180, 110});
  EXPECT_EQ(s.view().contentRasterizations(), whole) << "the step redrew the whole content";
  EXPECT_EQ(s.view().partialRedraws(), partial + 1);
  EXPECT_TRUE(s.view().previewEngaged());
  for (svgscene::Point p : {svgscene::Point{170, 130}, svgscene::Point{120, 90}, svgscene::Point{260, 140}})
    stepAndCompare(p);
  s.release({250, 140});
  EXPECT_EQ(s.scene().undoLabel(), "Gradient Tool");
}

// The frames after the release and after an undo are whole frames of the
// committed and restored scene.
TEST_F(PartialRedraw, CommitAndUndoRedrawWhole) {
  load(kScene);
  s.press({200, 100});
  s.wait(0.05);
  s.dragTo({150, 120});
  const std::uint64_t before = s.view().contentRasterizations();
  s.release({150, 130});
  s.view().renderNow();
  EXPECT_GT(s.view().contentRasterizations(), before);
  const std::vector<std::uint32_t> committed = presented_pixels(s.view());
  s.view().undo();
  s.rig.queue->runPending();
  s.view().renderNow();
  const std::vector<std::uint32_t> undone = presented_pixels(s.view());
  EXPECT_NE(pixel_difference(committed, undone, s.view().cpuLayer()->contents->width()), "");
  ViewAccess::dropDocPicture(s.view());
  s.view().renderNow();
  EXPECT_EQ(pixel_difference(undone, presented_pixels(s.view()), s.view().cpuLayer()->contents->width()), "");
}

// Where the painted area cannot be told (an instance of the painted shape,
// a filter on it) the step draws the whole frame.
TEST_F(PartialRedraw, UnknownAreasDrawWhole) {
  const std::string cases[] = {
      std::string(kScene) + R"svg(<use xlink:href="#r" x="40" y="60"/>)svg",
      R"svg(<defs><filter id="f"><feGaussianBlur stdDeviation="4"/></filter><linearGradient id="g"><stop offset="0"/><stop offset="1" stop-color="#fff"/></linearGradient></defs>)svg"
      R"svg(<rect id="r" x="100" y="100" width="100" height="50" fill="url(#g)" filter="url(#f)"/>)svg",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body.substr(body.size() - 60));
    load(body);
    s.press({200, 100});
    const std::uint64_t partial = s.view().partialRedraws();
    s.wait(0.05);
    s.dragTo({180, 110});
    EXPECT_EQ(s.view().partialRedraws(), partial);
    const std::vector<std::uint32_t> frame = presented_pixels(s.view());
    ViewAccess::dropDocPicture(s.view());
    s.view().renderNow();
    EXPECT_EQ(pixel_difference(frame, presented_pixels(s.view()), s.view().cpuLayer()->contents->width()), "");
    s.release({180, 110});
  }
}

}  // namespace
}  // namespace canvas::test

namespace canvas::test {
namespace {

// An area text of a few hundred characters over a shape and under another,
// in a frame whose lines wrap.
std::string area_text_scene(const std::string& fill, const std::string& defs) {
  std::string text;
  for (int i = 0; text.size() < 600; ++i) text += std::string(i % 3 ? "lorem ipsum " : "dolor sit amet, ");
  return defs + R"svg(<rect id="bg" x="20" y="30" width="200" height="120" fill="#cde"/>)svg"
         R"svg(<rect id="af" x="10" y="10" width="380" height="260" fill="none" data-norv-area-text="a"/>)svg"
         R"svg(<text id="a" data-norv-nid="na" x="10" y="10" data-norv-area="380,260" data-norv-area-shape="#af" )svg"
         R"svg(font-size="13" fill=")svg" + fill + R"svg(" data-norv-text=")svg" + text + R"svg("><tspan x="10" y="23">)svg" +
         text + R"svg(</tspan></text>)svg"
         R"svg(<circle cx="300" cy="120" r="40" fill="#f80" opacity="0.6"/>)svg";
}

class TextPartialRedraw : public ::testing::Test {
 protected:
  TextPartialRedraw() : s(2, 500, 400) {}
  void edit(const std::string& fill, const std::string& defs = "") {
    NorvInstallAreaWrapReflow();
    s.load(area_text_scene(fill, defs));
    s.view().zoomAroundView({250, 200}, 1.13);
    s.rig.queue->runPending();
    s.view().renderNow();
    s.view().enterTextEditNode(s.id("a"), {}, false);
    ASSERT_TRUE(s.view().textEditOn());
    s.view().textEditor()->setCaret(200);
    // The first edit draws whole: the session has not seen its lines drawn.
    type("q");
  }
  void type(const std::string& ch) {
    KeyEvent e;
    e.characters = e.charactersIgnoringModifiers = ch;
    s.view().keyDown(e);
  }
  void key(int code) {
    KeyEvent e;
    e.keyCode = code;
    s.view().keyDown(e);
  }
  // The frame the last keystroke drew, then the same scene drawn whole.
  void compareWithWhole() {
    const std::vector<std::uint32_t> frame = presented_pixels(s.view());
    ViewAccess::dropDocPicture(s.view());
    s.view().renderNow();
    EXPECT_EQ(pixel_difference(frame, presented_pixels(s.view()), s.view().cpuLayer()->contents->width()), "");
  }
  ScriptRig s;
};

// Typing, deleting, a new paragraph (every later line moves down) and
// joining it again: each frame redraws rows only and matches the whole frame.
TEST_F(TextPartialRedraw, TypingRedrawsChangedLinesOnly) {
  edit("#123");
  const std::vector<std::function<void()>> steps = {
      [&] { type("x"); },
      [&] { type("W"); },
      [&] { key(keys::kKeyDelete); },
      [&] { key(keys::kKeyReturn); },
      [&] { key(keys::kKeyDelete); },
      [&] { type(" "); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::uint64_t whole = s.view().contentRasterizations();
    const std::uint64_t partial = s.view().partialRedraws();
    steps[i]();
    // What the edit posted (repaints, the caret's timer) keeps to rows too.
    s.rig.queue->runPending();
    EXPECT_EQ(s.view().contentRasterizations(), whole) << "the keystroke redrew the whole content";
    EXPECT_GE(s.view().partialRedraws(), partial + 1);
    compareWithWhole();
  }
}

// Text painted with a gradient stretched over its box changes beyond its
// edited lines: it is drawn whole.
TEST_F(TextPartialRedraw, GradientTextDrawsWhole) {
  const std::string defs =
      R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient></defs>)svg";
  edit("url(#g)", defs);
  const std::uint64_t partial = s.view().partialRedraws();
  type("x");
  EXPECT_EQ(s.view().partialRedraws(), partial);
  compareWithWhole();
}

// A text flowing on into a second frame rewrites that frame's lines too:
// its keystrokes draw whole frames.
TEST_F(TextPartialRedraw, ThreadedTextDrawsWhole) {
  NorvInstallAreaWrapReflow();
  const std::string words =
      "many words that will never fit into the small frame they were given at all no matter how hard they try";
  s.load(R"svg(<rect id="af" x="10" y="10" width="100" height="40" fill="none" data-norv-area-text="a"/>)svg"
         R"svg(<text id="a" data-norv-nid="na" x="10" y="10" data-norv-area="100,40" data-norv-area-shape="#af" )svg"
         R"svg(font-size="16" data-norv-thread-next="#b" data-norv-text=")svg" +
         words + R"svg("><tspan x="10" y="26">)svg" + words + R"svg(</tspan></text>)svg"
         R"svg(<rect id="bf" x="10" y="100" width="100" height="40" fill="none" data-norv-area-text="b"/>)svg"
         R"svg(<text id="b" data-norv-nid="nb" x="10" y="100" data-norv-area="100,40" data-norv-area-shape="#bf" )svg"
         R"svg(font-size="16" data-norv-text=""><tspan x="10" y="116"></tspan></text>)svg");
  s.view().renderNow();
  s.view().enterTextEditNode(s.id("a"), {}, false);
  ASSERT_TRUE(s.view().textEditOn());
  s.view().textEditor()->setCaret(3);
  type("q");
  const std::uint64_t partial = s.view().partialRedraws();
  const std::string before = s.attr("b", "data-norv-text");
  type("xxxxxxxxxxxx");
  EXPECT_NE(s.attr("b", "data-norv-text"), before);
  EXPECT_EQ(s.view().partialRedraws(), partial);
  compareWithWhole();
}

// Another change of the scene just before a keystroke (its repaint not yet
// drawn) sends the keystroke's frame the whole way.
TEST_F(TextPartialRedraw, OtherChangeBeforeKeystrokeDrawsWhole) {
  edit("#123");
  {
    svgscene::Transaction tx(s.scene(), "Recolour");
    tx.setAttr(s.id("bg"), "fill", "#f00");
    tx.commit();
  }
  const std::uint64_t partial = s.view().partialRedraws();
  type("x");
  EXPECT_EQ(s.view().partialRedraws(), partial);
  compareWithWhole();
}

}  // namespace
}  // namespace canvas::test
