// Binding the canvas view to documents: the page rectangle, the master
// scene and its observers, and the refresh after changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/core/transaction.h"
#include "scene/hit/hit_index.h"
#include "scene/render/scene_renderer.h"
#include "tests/canvas/canvas_test_support.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas {
namespace {

using test::ViewRig;

// Puts the given attributes on an svg root with one small rect inside, so a case controls the page
// size and nothing else.
std::string svg_root(const std::string& attrs) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + "><rect width=\"5\" height=\"5\"/></svg>";
}

TEST(PageRect, FromViewBoxOrSizeOrTheFallback) {
  struct Case {
    const char* attrs;
    svgscene::Rect page;  // xmin, ymin, xmax, ymax
  } cases[] = {
      {"viewBox=\"10 20 300 400\"", {10, 20, 310, 420}},
      {"viewBox=\"0 0 0 50\" width=\"120\" height=\"80\"", {0, 0, 120, 80}},  // zero width: size instead
      {"viewBox=\"0 0 0 50\" width=\"50%\" height=\"80\"", {0, 0, 1024, 1024}},
      {"viewbox=\"0,0,640,480\"", {0, 0, 640, 480}},  // lower-case spelling honoured
      {"viewBox=\"0 0 100 100 5\" width=\"30\" height=\"40\"", {0, 0, 30, 40}},  // five numbers not used
      // Absolute units without a viewBox: the box they imply at 96 per inch,
      // so the artwork keeps its size against the page.
      {"width=\"210mm\" height=\"297mm\"", {0, 0, 210 * 96 / 25.4, 297 * 96 / 25.4}},
      {"width=\"128pt\" height=\"64pt\"", {0, 0, 128 * 96 / 72.0, 64 * 96 / 72.0}},
      {"width=\"2in\" height=\"30\"", {0, 0, 192, 30}},
      {"width=\"2in\" height=\"50%\"", {0, 0, 1024, 1024}},  // a percentage: no box, no size
      {"width=\"128pt\" height=\"64pt\" viewBox=\"0 0 10 20\"", {0, 0, 10, 20}},
      {"width=\" 64 px\" height=\"32\"", {0, 0, 64, 32}},
      {"", {0, 0, 1024, 1024}},
  };
  // Each case gets its own rig, so a page left by an earlier case cannot hide a failed one. The
  // tolerance absorbs rounding in the unit conversions, such as 128pt * 96 / 72 = 170.67.
  for (const Case& c : cases) {
    ViewRig rig;
    rig.load(svg_root(c.attrs));
    const svgscene::Rect got = rig->pageRect();
    EXPECT_NEAR(got.xmin, c.page.xmin, 1e-9) << c.attrs;
    EXPECT_NEAR(got.ymin, c.page.ymin, 1e-9) << c.attrs;
    EXPECT_NEAR(got.xmax, c.page.xmax, 1e-9) << c.attrs;
    EXPECT_NEAR(got.ymax, c.page.ymax, 1e-9) << c.attrs;
    // The width is the extent and not the right edge: the first case runs from 10 to 310 and must
    // give 300.
    EXPECT_NEAR(rig->docWidth(), c.page.xmax - c.page.xmin, 1e-9) << c.attrs;
  }
}

TEST(Binding, AFreshViewShowsNothing) {
  ViewRig rig;
  EXPECT_FALSE(rig->hasDocument());
  EXPECT_DOUBLE_EQ(rig->zoom(), 1);
  EXPECT_TRUE(detail::ViewAccess::pan_is_zero(*rig));
  // With nothing loaded the page is empty; the 1024 x 1024 fallback applies only once a document
  // without a usable size is loaded.
  EXPECT_EQ(rig->pageRect(), (svgscene::Rect{0, 0, 0, 0}));
  EXPECT_EQ(rig->activeTool(), "select");
  EXPECT_EQ(rig->renderBackendName(), "CPU (raster)");
}

TEST(Binding, DisplayModeHasADocumentWithoutAScene) {
  ViewRig rig;
  // Loaded before scene mode is turned on, so the text is shown as an image and no scene is built.
  // The height of 1in becomes 96.
  rig->loadSVGString(svg_root("width=\"300\" height=\"1in\""));
  EXPECT_FALSE(rig->sceneMode());
  EXPECT_TRUE(rig->hasDocument());
  EXPECT_EQ(rig->boundScene(), nullptr);
  EXPECT_DOUBLE_EQ(rig->docWidth(), 300);
  EXPECT_DOUBLE_EQ(rig->docHeight(), 96) << "an image's size at 96 dots per inch";
  // Switching the mode builds a scene from the text loaded earlier, without a second load call.
  rig->setSceneMode(true);
  EXPECT_NE(rig->boundScene(), nullptr);
  svgscene::Scene* scene = rig->boundScene();
  rig->setSceneMode(true);  // the same value: no reload
  EXPECT_EQ(rig->boundScene(), scene);
  rig->loadSVGString(std::nullopt);
  EXPECT_FALSE(rig->hasDocument());
}

// Starts each test with a loaded 400 x 300 master handed to a view in scene mode. Binding is left
// to the tests, so they can look at the observer list beforehand. The rig is declared last and
// therefore destroyed first, while the model still holds the scene that the view observes.
class MasterBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_shared<vectormodel::NorvSkiaModel>();
    // A fatal failure here makes gtest skip the test body, so the tests can use the master scene
    // without checking it again.
    ASSERT_TRUE(model->loadMasterSVG(std::string(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300"><rect id="a" data-norv-nid="7" x="10" y="10" width="50" height="40"/></svg>)")));
    rig->setSceneMode(true);
    rig->setMasterModel(model);
  }
  // Counts how often one observer pointer is in the scene's list, so a double registration shows
  // up as 2 instead of being hidden by a simple search.
  std::size_t count(svgscene::UndoObserver* o) {
    const auto& obs = model->masterSceneOpaquePtr()->observers();
    return static_cast<std::size_t>(std::count(obs.begin(), obs.end(), o));
  }
  std::shared_ptr<vectormodel::NorvSkiaModel> model;
  ViewRig rig;
};

TEST_F(MasterBinding, BindingTwiceLeavesOneOfEachObserver) {
  svgscene::Scene* scene = model->masterSceneOpaquePtr();
  // The baseline is taken after the model was set but before binding. The checks are relative to
  // it, so observers already on the scene do not matter.
  const std::size_t before = scene->observers().size();
  rig->bindMasterScene();
  rig->bindMasterScene();
  EXPECT_EQ(rig->boundScene(), scene);
  EXPECT_EQ(scene->observers().size(), before + 3);
  EXPECT_EQ(count(rig->renderer()), 1u);
  EXPECT_EQ(count(rig->hitIndex()), 1u);
  EXPECT_EQ(count(rig->repaintObserver()), 1u);
  // In registration order: renderer, hit index, repaint observer.
  const auto& obs = scene->observers();
  EXPECT_EQ(obs[obs.size() - 3], rig->renderer());
  EXPECT_EQ(obs[obs.size() - 1], rig->repaintObserver());
  // Binding also fits the page, which gives the same zoom of 0.9 as fitPage().
  EXPECT_DOUBLE_EQ(rig->zoom(), 0.9);
}

TEST_F(MasterBinding, DestroyingTheViewRemovesExactlyItsObservers) {
  svgscene::Scene* scene = model->masterSceneOpaquePtr();
  // An unrelated observer that does nothing. It shows that the view takes out its own entries and
  // does not clear the whole list.
  struct Other : svgscene::UndoObserver {
    void onSceneChanged(const svgscene::Change&, int, const svgscene::TouchedIds&) override {}
  } other;
  scene->addObserver(&other);
  const std::size_t before = scene->observers().size();
  rig->bindMasterScene();
  EXPECT_EQ(scene->observers().size(), before + 3);
  // Destroys only the view; the model keeps the scene alive, so its list can still be read. The
  // rig must not be dereferenced after this.
  rig.view.reset();
  EXPECT_EQ(scene->observers().size(), before);
  EXPECT_NE(std::find(scene->observers().begin(), scene->observers().end(), &other), scene->observers().end());
  // The scene holds the address of a local variable, so it has to be removed before the function
  // returns.
  scene->removeObserver(&other);
}

TEST_F(MasterBinding, TextLoadsAreRefusedUnderAMasterModel) {
  rig->bindMasterScene();
  svgscene::Scene* scene = rig->boundScene();
  rig->loadSVGString(svg_root("viewBox=\"0 0 9 9\""));
  EXPECT_EQ(rig->boundScene(), scene);
  // Still the master's width of 400; the refused text would have given 9.
  EXPECT_DOUBLE_EQ(rig->pageWidth(), 400);
}

TEST_F(MasterBinding, AnUndoThatChangesThePageResetsOnlyANonZeroPan) {
  rig->bindMasterScene();
  svgscene::Scene* scene = model->masterSceneOpaquePtr();
  std::uint64_t svg = 0;
  // The scene's root is a container above the svg element, so the viewBox has to be set on its
  // element child.
  for (const auto& ch : scene->root().children)
    if (ch.is_element()) svg = ch.nid;
  {
    svgscene::Transaction tx(*scene, "Page");
    tx.setAttr(svg, "viewBox", std::string_view("0 0 500 300"));
    tx.commit();
  }
  // Commits post their refresh to the queue, so it has to run before the new page width can be
  // expected.
  rig.queue->runPending();
  EXPECT_DOUBLE_EQ(rig->pageWidth(), 500);

  // Pan away, then undo the page change: the pan goes back to zero, once.
  rig->panByViewDelta({40, 0});
  int notified = 0;
  // Set after the pan, because panning sends a camera notification of its own that would spoil the
  // count.
  rig->callbacks.onCameraChanged = [&] { ++notified; };
  scene->undo();
  rig.queue->runPending();
  EXPECT_DOUBLE_EQ(rig->pageWidth(), 400);
  EXPECT_TRUE(detail::ViewAccess::pan_is_zero(*rig));
  EXPECT_EQ(notified, 1);

  // With the pan at zero a page change sends no camera notification.
  notified = 0;
  scene->redo();
  rig.queue->runPending();
  EXPECT_DOUBLE_EQ(rig->pageWidth(), 500);
  EXPECT_EQ(notified, 0);
}

TEST_F(MasterBinding, ThreeChangesPostThreeRefreshesAndEachDropsThePicture) {
  rig->bindMasterScene();
  // Empties the queue so that the pending count below starts at zero, and draws a frame so that
  // there is a document picture to drop.
  rig.queue->runPending();
  ASSERT_NE(rig->docPicture(), nullptr);
  svgscene::Scene* scene = model->masterSceneOpaquePtr();
  const std::uint64_t rect = test::nid_of(scene->root(), "a");
  for (int i = 0; i < 3; ++i) {
    svgscene::Transaction tx(*scene, "Move");
    // Writes 20, 21 and 22 over the original 10, so each commit really changes the document.
    tx.setAttr(rect, "x", std::to_string(20 + i));
    tx.commit();
  }
  // One refresh is posted per commit; they are not merged into one.
  EXPECT_EQ(rig.queue->pendingCount(), 3u);
  // Read before the queue runs, so a higher value afterwards proves that the picture was recorded
  // again.
  const std::uint64_t epoch = rig->docPictureEpoch();
  rig.queue->runPending();
  EXPECT_GT(rig->docPictureEpoch(), epoch) << "the frame recorded the changed document";
}

TEST_F(MasterBinding, AMasterWithoutASceneLeavesTheViewUnbound) {
  rig->bindMasterScene();
  model->discardMaster();
  // The view was bound before the master was discarded, so this call has to undo that binding:
  // both the scene and the renderer are null afterwards.
  EXPECT_FALSE(rig->ensureBoundToActiveScene());
  EXPECT_EQ(rig->boundScene(), nullptr);
  EXPECT_EQ(rig->renderer(), nullptr);
}

TEST_F(MasterBinding, MasterCommitReachesTheHost) {
  int commits = 0;
  rig->callbacks.onMasterCommit = [&] { ++commits; };
  // Reaches the callback directly: no scene is bound and the queue is not run.
  rig->fireMasterCommit();
  EXPECT_EQ(commits, 1);
}

TEST(Binding, HostSelectionIsNotEchoedBack) {
  ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect data-norv-nid="n1" width="4" height="4"/><rect data-norv-nid="n2" width="4" height="4"/></svg>)");
  std::vector<std::vector<std::string>> reports;
  rig->callbacks.onNativeSelectionChanged = [&](const NidList& n) { reports.push_back(n); };
  // The empty and the unknown id are skipped without failing the call, which leaves two of the
  // four entries.
  rig->setSelectionByNids({"n2", "", "missing", "n1"});
  ASSERT_EQ(rig->selection().size(), 2u);
  // The scene keeps its own copy of the selection, which must agree with the view's.
  EXPECT_EQ(rig->boundScene()->selection_, rig->selection());
  rig->emitSelectionChanged();
  // The host set this selection itself, so even an explicit emit reports nothing; an echo could
  // send host and view round in a loop.
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// A class rule from the style element ends up as a plain attribute on the node: class "hot"
// becomes fill="#ff0000", and the class attribute is removed.
TEST(Binding, HandedTextIsNormalisedBeforeParsing) {
  test::ViewRig rig;
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">
    <style>.hot { fill: #ff0000 }</style><rect id="r" class="hot" width="5" height="5"/></svg>)");
  const auto* r = svgscene::find_node(rig->boundScene()->root(), test::nid_of(rig->boundScene()->root(), "r"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(svgscene::get_attr(*r, "fill"), "#ff0000");
  EXPECT_EQ(svgscene::find_attr(*r, "class"), nullptr);
}

}  // namespace
}  // namespace canvas
