// Drops onto the canvas: file acceptance, swatch detection and refusal, the
// drop-target highlight and what reaches the host.
#include <gtest/gtest.h>

#include "canvas/tools/drops.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

TEST(DropFiles, AcceptedByExtensionAndCameraRaw) {
  // Only the last path component counts, so a folder called dir.png does not make x an image.
  // Letter case is ignored, as .JPEG and .CR2 show. The name is percent-decoded before its
  // extension is read: trick.png%2Etxt becomes trick.png.txt, whose extension is txt, and is
  // refused.
  const std::pair<const char*, bool> cases[] = {
      {"file:///tmp/a.png", true},        {"file:///tmp/A.JPEG", true},      {"file:///tmp/doc.svg", true},
      {"file:///tmp/shot.CR2", true},     {"file:///tmp/x.dng", true},       {"file:///tmp/notes.txt", false},
      {"file:///tmp/noext", false},       {"file:///tmp/dir.png/x", false},  {"file:///tmp/a%20b.webp", true},
      {"file:///tmp/trick.png%2Etxt", false},
  };
  for (const auto& [url, ok] : cases) {
    DragInfo d;
    d.fileUrls = {url};
    EXPECT_EQ(!tools::acceptable_drop_urls(d).empty(), ok) << url;
  }
  EXPECT_EQ(tools::file_url_name("file:///tmp/a%20b.webp"), "a b.webp");
}

class DropScript : public ::testing::Test {
 protected:
  // Only the first rect carries a data-norv-nid, which a swatch needs for its target. The
  // callbacks take the place of the host and record what reaches it, so a refused drop shows as
  // lists left empty.
  void SetUp() override {
    s.load(R"(<rect id="a" data-norv-nid="1" x="10" y="10" width="40" height="40" fill="red"/>)"
           R"(<rect id="b" x="100" y="10" width="40" height="40" fill="red"/>)");
    auto& cb = s.view().callbacks;
    cb.onDropFiles = [this](const std::vector<std::string>& urls, double x, double y) {
      files = urls;
      at = {x, y};
    };
    // The match is exact, so text padded with blanks or a line end passes only if the view trims
    // it before asking.
    cb.onSwatchDragProbe = [](const std::string& t) { return t == "swatch-7"; };
    cb.onDropSwatch = [this](const std::string& id, const std::string& nid) { swatches.push_back(id + "->" + nid); };
  }
  // Tests name a drop point in world units; the view expects its own coordinates, so the point
  // goes through the camera here.
  DragInfo drag(std::vector<std::string> urls, std::vector<std::string> texts, svgscene::Point world) {
    DragInfo d;
    d.fileUrls = std::move(urls);
    d.texts = std::move(texts);
    d.location = s.viewOf(world);
    return d;
  }
  ScriptRig s;
  std::vector<std::string> files, swatches;
  svgscene::Point at{};
};

TEST_F(DropScript, FileWinsOverSwatchText) {
  const DragInfo d = drag({"file:///tmp/a.png"}, {"swatch-7"}, {30, 30});
  // The probe would take this text, but an acceptable file in the same drag rules the swatch out
  // before it matters.
  EXPECT_FALSE(s.view().swatchIdFromDrag(d));
  EXPECT_EQ(s.view().draggingEntered(d), DragOperation::copy);
  EXPECT_TRUE(s.view().performDragOperation(d));
  EXPECT_EQ(files, std::vector<std::string>{"file:///tmp/a.png"});
  // The host is given the drop point in view coordinates, not the world point (30,30).
  EXPECT_EQ(at.x, d.location.x);
  EXPECT_TRUE(swatches.empty());
}

TEST_F(DropScript, TextFileRefusedUnlessTheProbeTakesTheText) {
  // Both ways in are closed: .txt is not an accepted extension, and the probe does not know the
  // path given as text.
  EXPECT_EQ(s.view().draggingEntered(drag({"file:///tmp/n.txt"}, {"/tmp/n.txt"}, {30, 30})), DragOperation::none);
  EXPECT_FALSE(s.view().performDragOperation(drag({"file:///tmp/n.txt"}, {}, {30, 30})));
  EXPECT_TRUE(files.empty());
  const DragInfo sw = drag({"file:///tmp/n.txt"}, {"  swatch-7\n"}, {30, 30});
  EXPECT_EQ(s.view().draggingEntered(sw), DragOperation::copy);
  EXPECT_TRUE(s.view().dropState().swatchDropValid);
  // The highlight holds the scene's own id of the node, while the host receives the data-norv-nid
  // text, here "1".
  EXPECT_EQ(s.view().dropState().swatchDropNode, s.id("a"));
  EXPECT_TRUE(s.view().performDragOperation(sw));
  EXPECT_EQ(swatches, std::vector<std::string>{"swatch-7->1"});
  EXPECT_FALSE(s.view().dropState().swatchDropValid) << "the drop clears the highlight";
}

TEST_F(DropScript, SwatchRefusedWithoutNidOrOnEmptyCanvas) {
  EXPECT_EQ(s.view().draggingUpdated(drag({}, {"swatch-7"}, {120, 30})), DragOperation::none) << "no data-norv-nid";
  EXPECT_EQ(s.view().draggingUpdated(drag({}, {"swatch-7"}, {300, 250})), DragOperation::none) << "empty canvas";
  // A valid target comes first so that a highlight exists for the exit to remove.
  EXPECT_EQ(s.view().draggingUpdated(drag({}, {"swatch-7"}, {30, 30})), DragOperation::copy);
  s.view().draggingExited();
  EXPECT_FALSE(s.view().dropState().swatchDropValid) << "leaving the view removes the highlight";
  // Performing a drop checks target and text again from the drag it is given; it does not rely on
  // an earlier entered or updated call.
  EXPECT_FALSE(s.view().performDragOperation(drag({}, {"swatch-7"}, {120, 30})));
  EXPECT_FALSE(s.view().performDragOperation(drag({}, {"swatch-9"}, {30, 30}))) << "the probe refuses it";
  EXPECT_TRUE(swatches.empty());
}

TEST(DropProto, SwatchRefusedInProtoMode) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
           R"(<rect data-norv-nid="1" x="0" y="0" width="100" height="100"/></svg>)");
  ASSERT_FALSE(rig->isSkiaMaster());
  // The probe accepts everything and the rect with its nid fills the viewBox, which leaves the
  // mode as the reason for the refusal.
  rig->callbacks.onSwatchDragProbe = [](const std::string&) { return true; };
  rig->callbacks.onDropSwatch = [](const std::string&, const std::string&) { FAIL() << "no swatch drop in proto mode"; };
  DragInfo d;
  d.texts = {"swatch-7"};
  d.location = {400, 300};
  EXPECT_EQ(rig->draggingEntered(d), DragOperation::none);
  EXPECT_FALSE(rig->performDragOperation(d));
}

}  // namespace
}  // namespace canvas::test
