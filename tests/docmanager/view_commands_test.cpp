// The document manager's second canvas window, revert, colour-lookup
// preview, tool and font menus, and the small command routines.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "docmanager/command_routines.h"
#include "docmanager/document_core.h"
#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "docmanager/session_input.h"
#include "engine/lm_settings.h"
#include "engine/pasteboard.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace docmanager {
namespace {

namespace fs = std::filesystem;

// Drives a document manager without a toolkit and checks what its commands leave in the model, the
// canvases, the shared settings and the host. The ViewCommands fixture reads a file into a
// DocumentCore, boots it on an offscreen view and drains a manual queue, so posted work takes
// effect only when a test runs that queue. Edits are judged by the serialized SVG and the undo
// cursor. Settings, defaults, pasteboard and main queue are process-wide, so the fixture sets them
// afresh for each test. The plain tests near the end need no open document.
[[maybe_unused]] ::testing::Environment* const kViewFonts = tavelle::test::add_test_fonts_environment();

const fs::path kTwoLayers = tavelle::test::data_path("docmanager/two-layers.svg");

// A second canvas window without a toolkit.
class HeadlessGpuWindow final : public GpuCanvasWindow {
 public:
  // The clock pointer shares ownership of the queue while pointing at the clock inside it, so the
  // queue lives as long as the view's clock does, and a test moves time by advancing the queue.
  HeadlessGpuWindow(std::shared_ptr<kb::ManualQueue> q)
      : view(std::make_shared<canvas::NorvSkiaView>(800, 600, q, std::shared_ptr<kb::Clock>(q, &q->clock()))) {
    view->setPlatform(&platform);
    view->setupRenderBackend();
    view->setSceneMode(true);
  }
  // The view is shared and can outlive this window, so it must drop the address of the platform
  // member before that member is destroyed.
  ~HeadlessGpuWindow() override { view->setPlatform(nullptr); }
  canvas::NorvSkiaView& skiaView() override { return *view; }
  bool isVisible() const override { return visible; }
  void showBesideDocument() override {
    visible = true;
    ++shows;
  }
  // Returns whether the state changed and counts a layout only then. Rulers start shown, so hiding
  // them twice gives true, then false, and one layout.
  bool setRulersVisible(bool v) override {
    const bool changed = v != rulers;
    rulers = v;
    if (changed) ++layouts;
    return changed;
  }
  // Plays the user closing the window. It is already hidden when the callback runs, and the
  // callback may be unset. Since the callback can lead the manager to drop its reference, callers
  // hold their own while calling this.
  void close() {
    visible = false;
    if (onWindowClosed) onWindowClosed();
  }

  SessionWindow platform;
  std::shared_ptr<canvas::NorvSkiaView> view;
  bool visible = false, rulers = true;
  int shows = 0, layouts = 0;
};

class ViewCommands : public ::testing::Test {
 protected:
  // The new settings, pasteboard and main queue go in before a document is opened, so nothing from
  // an earlier test is seen and main-queue work lands on the queue the test drains.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
    LmPrefUIObj::shared().settings = LmSettings{};
    kb::MainQueue::setCurrent(queue);
    engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
  }
  // The view is null when a test has already released it. Otherwise it lets go of the fixture's
  // window first, and the process-wide settings and main queue are put back for the next test.
  void TearDown() override {
    if (view) view->setPlatform(nullptr);
    LmPrefUIObj::shared().settings = LmSettings{};
    kb::MainQueue::setCurrent(nullptr);
  }
  // The document is read first; the host, the window factory and the view's platform are then in
  // place before boot_native_document runs. Draining the queue, moving the clock and draining
  // again lets timed boot work finish, so tests start from a settled, clean document.
  void open(const fs::path& file) {
    doc = DocumentCore::make(queue);
    ASSERT_TRUE(doc->readFromURL(file).ok());
    host = std::make_shared<PlainUiHost>();
    // The fixture keeps only a weak pointer to the window it hands out, so ownership stays with
    // the manager, while windowsMade tells a reused window from a new one.
    host->gpuWindowFactory = [this](NorvDocManager&) {
      ++windowsMade;
      auto w = std::make_shared<HeadlessGpuWindow>(queue);
      gpu = w;
      return w;
    };
    m().ui_host = host;
    view = std::make_shared<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    view->setPlatform(&window);
    view->setupRenderBackend();
    view->setSceneMode(true);
    m().defer_window_reveal();
    m().boot_native_document(view);
    queue->runPending();
    queue->advance(std::chrono::seconds(3));  // the boot dirty window settles
    queue->runPending();
  }
  NorvDocManager& m() { return *doc->doc_gui(); }
  engine::NorvSkiaEngine& e() { return *m().current_skia_engine(); }
  // A failed serialization reads as empty text, so a search for expected content then fails
  // instead of throwing.
  std::string svg() { return e().native_model->serializeMaster().value_or(""); }
  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // before its path is returned.
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path p = tmp.path() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  // Declared before doc and view and therefore destroyed after them; the view is given its
  // address.
  SessionWindow window;
  std::shared_ptr<DocumentCore> doc;
  std::shared_ptr<PlainUiHost> host;
  std::shared_ptr<canvas::NorvSkiaView> view;
  std::weak_ptr<HeadlessGpuWindow> gpu;
  int windowsMade = 0;
  tavelle::test::TempDir tmp;
};

// ---------------------------------------------------------------------------
// Second canvas window
// ---------------------------------------------------------------------------

TEST_F(ViewCommands, InstallingTheCanvasGivesTheWindowModelsTheirDelegates) {
  // The info panel acts on the document's engine; the bottom bar and the tool
  // model on the document manager.
  open(write("a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"/>)"));
  EXPECT_EQ(m().svg_info_panel_sui_vm.svg_info_delegatex.lock(), e().panelProtocol());
  // Both sides are compared as protocol pointers, because a base part of an object need not share
  // the address of the whole.
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.delegate.lock().get(), static_cast<NorvDocManagerProtocol*>(&m()));
  EXPECT_EQ(m().svg_tool_sui_vm.delegate.lock().get(), static_cast<NorvDocManagerProtocol*>(&m()));
}

TEST_F(ViewCommands, OpeningTwiceMakesOneWindowAndCloseForgetsIt) {
  open(kTwoLayers);
  // The window starts with rulers shown, so this setting gives the first opening one change to
  // make and the second none.
  LmPrefUIObj::shared().settings.view_rulers = false;
  m().open_gpu_window(true);
  m().open_gpu_window(true);
  auto w = gpu.lock();
  ASSERT_TRUE(w);
  EXPECT_EQ(windowsMade, 1);
  EXPECT_EQ(w->shows, 2) << "shown again, where it is";
  EXPECT_EQ(w->layouts, 1) << "rulers hidden once; the second opening finds them so";
  EXPECT_FALSE(w->rulers);
  EXPECT_EQ(LmPrefUIObj::shared().settings.gpu_window_open, std::optional<bool>(true));
  // The pointers themselves are compared: two models with equal content would not do, since an
  // edit in one canvas has to appear in the other.
  EXPECT_EQ(w->view->masterModel(), e().native_model) << "both canvases show one master scene";

  // The tool reaches both canvases.
  m().select_tool("rect");
  EXPECT_EQ(w->view->activeTool(), "rect");

  // The local w keeps the window object alive through the close, so the next check is about the
  // manager letting go of it, not about the object's end.
  w->close();
  queue->runPending();
  EXPECT_FALSE(m().gpu_window);
  EXPECT_EQ(LmPrefUIObj::shared().settings.gpu_window_open, std::optional<bool>(false));
  m().open_gpu_window(false);
  EXPECT_EQ(windowsMade, 2) << "a closed window is made afresh";
}

TEST_F(ViewCommands, ClosingAfterTheDocumentWentStillStoresClosed) {
  open(kTwoLayers);
  m().open_gpu_window(true);
  auto w = gpu.lock();
  ASSERT_TRUE(w);
  std::shared_ptr<GpuCanvasWindow> keep = m().gpu_window;
  view->setPlatform(nullptr);
  view.reset();
  // With the document released, the close callback can no longer lean on it. The open flag lives
  // in the shared settings, so it can still be stored.
  doc.reset();
  queue->runPending();
  w->close();
  EXPECT_EQ(LmPrefUIObj::shared().settings.gpu_window_open, std::optional<bool>(false));
}

TEST_F(ViewCommands, AMoveInTheSecondWindowIsOneUndoStepOnTheSharedScene) {
  open(kTwoLayers);
  m().open_gpu_window(true);
  auto w = gpu.lock();
  ASSERT_TRUE(w);
  queue->runPending();
  const std::int64_t before = e().native_model->undoCursor();
  // The rectangle's middle (world 200, 195) in the second canvas's view.
  const svgscene::Mat3 M = w->view->cameraMatrix();
  const double s = w->view->backingScale();
  const double x = (M.a * 200 + M.c * 195 + M.e) / s, y = (M.b * 200 + M.d * 195 + M.f) / s;
  SessionInput input(m(), *w->view, w->platform);
  // An empty reply from replay means the event was accepted. The queue is drained after each phase
  // so that the next one meets the finished state of the last.
  auto mouse = [&](const char* phase, double vx, double vy) {
    nlohmann::ordered_json ev{{"mouse", phase}, {"x", vx}, {"y", vy}};
    EXPECT_EQ(input.replay(ev), "");
    queue->runPending();
  };
  mouse("down", x, y);
  mouse("drag", x + 20, y + 10);
  mouse("drag", x + 40, y + 20);
  mouse("up", x + 40, y + 20);
  queue->runPending();
  EXPECT_EQ(e().native_model->undoCursor(), before + 1) << "one undo step";
  // How far the rectangle travels in document units depends on the camera's scale, so no exact new
  // corner is expected, only that the old one is gone.
  EXPECT_NE(svg().find("x=\"1"), std::string::npos);
  EXPECT_EQ(svg().find("x=\"100\" y=\"120\""), std::string::npos) << "the rectangle moved: " << svg();
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), before + 1) << "the document window hears of it";
  // The document window's canvas draws the moved scene: its picture was
  // dropped and is made again.
  m().route_undo_redo(true);
  queue->runPending();
  // The true passed to route_undo_redo means undo: the cursor falls from before + 1 to before, and
  // the rectangle is back at its old corner although the move was made in the other window.
  EXPECT_EQ(e().native_model->undoCursor(), before);
  EXPECT_NE(svg().find("x=\"100\" y=\"120\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// Revert
// ---------------------------------------------------------------------------

TEST_F(ViewCommands, RevertReseedsTheMasterAndLeavesTheDocumentClean) {
  const fs::path file = tmp.path() / "doc.svg";
  // Working on a copy keeps the shared test data out of reach of this test.
  fs::copy_file(kTwoLayers, file);
  open(file);
  SessionInput input(m(), *view, window);
  EXPECT_EQ(input.replay(nlohmann::ordered_json::parse(R"({"command":"selectAll"})")), "");
  queue->runPending();
  EXPECT_EQ(input.replay(nlohmann::ordered_json::parse(R"({"key":"Delete"})")), "");
  queue->runPending();
  // Without these two checks the test could pass on a document that had never changed.
  ASSERT_TRUE(doc->isDocumentEdited());
  ASSERT_EQ(svg().find("id=\"caption\""), std::string::npos);
  // Reverting takes two steps in this order: the document reads the file again, then the manager
  // rebinds its engine to what was read.
  ASSERT_TRUE(doc->readFromURL(file).ok());
  m().rebind_after_raster_revert();
  queue->runPending();
  EXPECT_FALSE(m().opened_from_file);
  EXPECT_NE(svg().find("id=\"caption\""), std::string::npos);
  EXPECT_FALSE(doc->isDocumentEdited());
  // The revert is not itself an undoable step. The undo history is dropped, so the deletion cannot
  // be reached again by undoing.
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_undo_stack.get(), 0);
  EXPECT_FALSE(e().native_model->canUndo());

  // Empty text gives an empty Letter page, still clean.
  doc->mark_dirty();
  // The document was marked dirty just before, so the clean state found below must come from the
  // reload.
  m().reload_master_from_svg("");
  queue->runPending();
  // Letter in points: 8.5 x 72 = 612 wide and 11 x 72 = 792 high.
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_canvas_size.get(), (std::pair<double, double>{612, 792}));
  EXPECT_FALSE(doc->isDocumentEdited());
}

// ---------------------------------------------------------------------------
// Colour-lookup preview
// ---------------------------------------------------------------------------

// An inverting table of two points a side.
std::string inverting_cube() {
  // Eight rows follow the header, with red changing fastest and blue slowest, as the .cube format
  // orders them. Black (0, 0, 0) comes first and maps to 1 1 1; pure red is next and maps to 0 1
  // 1.
  std::string s = "TITLE \"invert\"\nLUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) s += std::to_string(1 - r) + " " + std::to_string(1 - g) + " " + std::to_string(1 - b) + "\n";
  return s;
}

TEST_F(ViewCommands, LutToggleAsksForAFileOnceThenFlips) {
  open(kTwoLayers);
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  // Cancelled: nothing changes.
  m().x_toggle_lut_preview();
  // No file has been chosen on the host yet, so the chooser opens, is counted and comes back with
  // nothing.
  EXPECT_EQ(host->choosers, 1);
  EXPECT_EQ(host->chooserMessage, NorvDocManager::kLutChooserMessage);
  EXPECT_EQ(host->chooserExtensions, (std::vector<std::string>{"cube", "3dl"}));
  EXPECT_FALSE(prefs.settings.lut_preview.value_or(false));
  EXPECT_FALSE(prefs.settings.lut_preview_path);

  host->chosenFile = write("invert.cube", inverting_cube()).string();
  m().x_toggle_lut_preview();
  EXPECT_EQ(host->choosers, 2);
  EXPECT_TRUE(prefs.settings.lut_preview.value_or(false));
  EXPECT_TRUE(view->lutPreviewOn());
  EXPECT_NE(m().window_title("doc", 100, false).find("LUT Preview"), std::string::npos);

  // Off, then on. The path stored by the toggle before serves both.
  m().x_toggle_lut_preview();
  m().x_toggle_lut_preview();
  EXPECT_EQ(host->choosers, 2) << "the stored file serves without asking";
  EXPECT_TRUE(view->lutPreviewOn());
  EXPECT_EQ(view->lutPreviewReads(), 1) << "off and on again with the same file keeps the table";
  EXPECT_EQ(host->errors, 0);
}

TEST_F(ViewCommands, AnUnreadableLutTurnsThePreviewOffWithOneErrorLine) {
  open(kTwoLayers);
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  // A path stored beforehand makes the toggle skip the chooser and go straight to reading, which
  // fails because the file does not exist.
  prefs.settings.lut_preview_path = (tmp.path() / "gone.cube").string();
  m().x_toggle_lut_preview();
  EXPECT_EQ(host->errors, 1);
  EXPECT_EQ(host->lastError, "Could not read the preview LUT file.");
  // Falling back to true makes an unset value fail here, so this shows that the toggle stored
  // false outright.
  EXPECT_FALSE(prefs.settings.lut_preview.value_or(true));
  EXPECT_FALSE(view->lutPreviewOn());
  EXPECT_TRUE(prefs.settings.lut_preview_path) << "the path stays for the next try";

  // A malformed file names its fault.
  prefs.settings.lut_preview_path = write("bad.cube", "LUT_3D_SIZE 2\n0 0\n").string();
  m().x_toggle_lut_preview();
  EXPECT_EQ(host->errors, 2);
  EXPECT_EQ(host->lastError, "Malformed data line in the .cube file (expected three numbers).");

  // Applied while off, a bad path is never read and never logged.
  m().apply_lut_preview(*view);
  EXPECT_EQ(host->errors, 2);
}

TEST_F(ViewCommands, TheLutPreviewInvertsTheFrameContentButNotTheChrome) {
  open(kTwoLayers);
  view->renderNow();
  // Without a rendered layer this gives 0, fully transparent, which equals none of the opaque
  // colours expected below.
  auto framePixel = [&](int x, int y) -> std::uint32_t {
    const canvas::CpuLayer* layer = view->cpuLayer();
    return layer && layer->contents ? layer->contents->pixel(x, y) : 0u;
  };
  // The frame is stored in device pixels, so the camera's result is used as it is, without
  // dividing by the backing scale. The casts cut off fractions, which does no harm well inside a
  // flat area.
  auto colourAt = [&](double wx, double wy) {
    const svgscene::Mat3 M = view->cameraMatrix();
    const int x = static_cast<int>(M.a * wx + M.c * wy + M.e), y = static_cast<int>(M.b * wx + M.d * wy + M.f);
    return framePixel(x, y);
  };
  const std::uint32_t page = colourAt(50, 50), rect = colourAt(200, 195);
  ASSERT_EQ(page, 0xFFFFFFFFu);
  ASSERT_EQ(rect, 0xFF3366CCu);
  LmPrefUIObj::shared().settings.lut_preview_path = write("invert.cube", inverting_cube()).string();
  m().x_toggle_lut_preview();
  // The layer still holds the frame from before the toggle until the view draws again.
  view->renderNow();
  EXPECT_EQ(colourAt(50, 50), 0xFF000000u) << "the white page turns black";
  // Each channel becomes 255 minus itself while alpha stays: 33 turns to CC, 66 to 99 and CC to
  // 33, so 3366CC reads CC9933.
  EXPECT_EQ(colourAt(200, 195), 0xFFCC9933u);
  // A preview laid over the whole frame would have turned this corner pixel black.
  EXPECT_EQ(framePixel(2, 2), 0xFFFFFFFFu) << "outside the page the work area stays white";
}

// ---------------------------------------------------------------------------
// Tools, fonts, sizes
// ---------------------------------------------------------------------------

TEST_F(ViewCommands, ToolMenuChoosesToolsAndMarksTheCurrentOne) {
  open(kTwoLayers);
  // Goes through the command row, as the menu does, so the lookup from text to tool is tested
  // along with the switch.
  auto run = [&](const char* tool) { m().perform(NorvCommand("x_select_tool_menu", std::string(tool))); };
  run("directselect");
  EXPECT_EQ(m().current_tool, "directselect");
  EXPECT_TRUE(m().is_direct_select);
  EXPECT_EQ(m().validate(NorvCommand("x_select_tool_menu", std::string("directselect"))).checked, true);
  EXPECT_EQ(m().validate(NorvCommand("x_select_tool_menu", std::string("select"))).checked, false);
  run("xhand");
  EXPECT_TRUE(m().is_direct_select) << "the hand leaves the direct-select state alone";
  run("xrotate");
  EXPECT_FALSE(m().is_direct_select);
  EXPECT_EQ(view->activeTool(), "xrotate");
  // Tools are looked up by raw value; a word that matches none leaves the current tool in place.
  run("Selection");
  EXPECT_EQ(m().current_tool, "xrotate") << "not a tool: nothing";
  // A row without an argument is ignored in the same way.
  m().perform(NorvCommand("x_select_tool_menu"));
  EXPECT_EQ(m().current_tool, "xrotate");
  EXPECT_TRUE(m().validate(NorvCommand("x_select_tool_menu", std::string("rect"))).enabled);
  host->textFocus = true;
  EXPECT_FALSE(m().validate(NorvCommand("x_select_tool_menu", std::string("rect"))).enabled)
      << "a text field takes the tool keys";
}

// Choosing the spray or the eraser gives the canvas both stored brush
// widths; a missing or negative width is 0 (the canvas's default).
TEST_F(ViewCommands, SprayAndEraserTakeTheirStoredWidths) {
  open(kTwoLayers);
  auto& d = *kb::Defaults::standard();
  (void)d.remove("NorvSpraySize");
  (void)d.setDouble("NorvEraserSize", 24);
  // One choice loads both widths: the removed spray size reads as 0 and the eraser's 24 arrives
  // although the spray was picked.
  m().select_tool("spray");
  EXPECT_EQ(view->strokeCapture().sprayBrushWidth, 0);
  EXPECT_EQ(view->strokeCapture().eraserBrushWidth, 24);
  (void)d.setDouble("NorvSpraySize", 40);
  (void)d.setDouble("NorvEraserSize", -3);
  m().select_tool("eraser");
  EXPECT_EQ(view->strokeCapture().sprayBrushWidth, 40);
  // The stored -3 is replaced by 0, so the canvas gets no negative width.
  EXPECT_EQ(view->strokeCapture().eraserBrushWidth, 0);
  (void)d.setDouble("NorvSpraySize", 12);
  m().select_tool("rect");
  // The stored size was 12 by the time rect was chosen, so reading it again would have shown 12
  // here.
  EXPECT_EQ(view->strokeCapture().sprayBrushWidth, 40) << "other tools leave the widths alone";
  (void)d.remove("NorvSpraySize");
  (void)d.remove("NorvEraserSize");
}

TEST_F(ViewCommands, FontAndSizeMenusChangeTheSelectedTextOnly) {
  open(kTwoLayers);
  // Nothing is selected yet, so there is no text for the font to act on and the row is off.
  EXPECT_FALSE(m().validate(NorvCommand("x_set_font_menu", std::string("Liberation Serif"))).enabled);
  e().js_select_all_a();
  queue->runPending();
  EXPECT_TRUE(m().validate(NorvCommand("x_set_font_menu", std::string("Liberation Serif"))).enabled);
  // Neither call may change the text: the first carries a control character in front and the
  // second a unit after the number. The first must also stay out of the recent families.
  m().x_set_font_menu("\x1D" "Recent");
  m().x_set_font_size_menu("12pt");
  queue->runPending();
  EXPECT_EQ(svg().find("Liberation Serif"), std::string::npos);
  EXPECT_NE(svg().find("font-size=\"28\""), std::string::npos) << "a size that is not a whole number does nothing";
  EXPECT_FALSE(LmPrefUIObj::shared().settings.extra.contains("recent_font_families"));

  const std::int64_t before = e().native_model->undoCursor();
  m().perform(NorvCommand("x_set_font_menu", std::string("Liberation Serif")));
  m().perform(NorvCommand("x_set_font_size_menu", std::string("36")));
  queue->runPending();
  // The font and the size each count as a step of their own.
  EXPECT_EQ(e().native_model->undoCursor(), before + 2);
  EXPECT_NE(svg().find("Liberation Serif"), std::string::npos);
  EXPECT_NE(svg().find("font-size=\"36\""), std::string::npos);
  // Select All took the rectangle too, so this shows that the font attributes went to the text
  // alone.
  EXPECT_NE(svg().find("<rect id=\"rect\" x=\"100\""), std::string::npos) << "shapes keep their attributes";
  EXPECT_EQ(LmPrefUIObj::shared().settings.extra["recent_font_families"],
            nlohmann::ordered_json::array({"Liberation Serif"}));
}

// Type ▸ Size, Alignment and Change Case on the selected text, one named
// undo step each.
TEST_F(ViewCommands, TypeMenuSizeAlignmentAndCaseReachTheSelectedText) {
  open(kTwoLayers);
  e().js_select_all_a();
  queue->runPending();
  const std::int64_t before = e().native_model->undoCursor();
  m().perform(NorvCommand("x_set_font_size_menu", std::string("24")));
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Font Size");
  m().perform(NorvCommand("x_text_align", std::string("c")));
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Alignment");
  // The code c is written to the document as SVG's middle anchor.
  EXPECT_NE(svg().find("text-anchor=\"middle\""), std::string::npos);
  m().perform(NorvCommand("x_change_case", std::string("upper")));
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Change Case");
  // Change Case rewrites the characters themselves, so the capitals are found in the serialized
  // text.
  EXPECT_NE(svg().find("ZWEI EBENEN"), std::string::npos);
  EXPECT_EQ(e().native_model->undoCursor(), before + 3);
  // Both calls are performed but leave the cursor at before + 3, so a rejected argument does not
  // record an empty step.
  m().perform(NorvCommand("x_change_case", std::string("capitalize")));
  m().perform(NorvCommand("x_text_align", std::string()));
  queue->runPending();
  EXPECT_EQ(e().native_model->undoCursor(), before + 3) << "unknown modes and empty codes do nothing";
}

// The font menu's live preview on the native engine: a highlighted family
// shows on the selected text without an undo step; cancelling restores the
// document; choosing a family while previewing commits it as one step.
TEST_F(ViewCommands, FontMenuPreviewShowsWithoutAStepAndChoosingCommitsOne) {
  open(kTwoLayers);
  e().js_select_all_a();
  queue->runPending();
  // The whole serialized document is kept, so any trace left by a preview makes the later
  // comparisons fail.
  const std::string original = svg();
  const std::int64_t before = e().native_model->undoCursor();
  auto preview = NorvFontPreview::shared();
  // The preview object is shared by the whole process and this callback captures the fixture, so
  // it has to be cleared before the test ends.
  preview->resolve_bridge = [this]() -> std::shared_ptr<engine::NorvFontPreviewPort> { return m().font_preview_engine(); };
  const int menu = 0;
  preview->menu_will_open(&menu);
  preview->hover("Liberation Serif");
  ASSERT_TRUE(preview->session());
  EXPECT_EQ(preview->previewing(), "Liberation Serif");
  EXPECT_NE(svg().find("Liberation Serif"), std::string::npos) << "the preview shows";
  // The previewed family is already in the master scene, as the line above shows, yet no step was
  // recorded for it.
  EXPECT_EQ(e().native_model->undoCursor(), before);
  preview->cancel();
  EXPECT_EQ(svg(), original) << "cancelling restores the document";

  preview->menu_will_open(&menu);
  preview->hover("Liberation Serif");
  // Choosing happens while the preview session is still open. The command must end that session
  // and record one step, not one for the preview and another for the choice.
  m().perform(NorvCommand("x_set_font_menu", std::string("Liberation Serif")));
  queue->runPending();
  EXPECT_FALSE(preview->session());
  EXPECT_EQ(e().native_model->undoCursor(), before + 1) << "one step";
  EXPECT_NE(svg().find("Liberation Serif"), std::string::npos);
  e().native_model->undo();
  queue->runPending();
  // Undo has to land on the text from before the preview. Had the step been recorded with the
  // previewed text as its start, the new family would still be here.
  EXPECT_EQ(svg(), original);
  // Drops the captured fixture pointer while the fixture is still alive.
  preview->resolve_bridge = nullptr;
}

TEST(NorvTool, RawValuesTitlesKeysAndTheToolsMenu) {
  EXPECT_EQ(norv_tool_all_cases().size(), 54u);
  EXPECT_EQ(norv_tool_all_cases().front(), norv_tool::tool_fhpath);
  EXPECT_EQ(norv_tool_all_cases().back(), norv_tool::tool_straighten);
  // Raw values need not resemble the enumerator names, so they cannot be worked out from them.
  EXPECT_EQ(norv_tool_from_raw("lvpencil"), norv_tool::tool_pencil_raster);
  // Lookup is exact: an added prefix, a title, other letter case, a trailing space and empty text
  // all fail.
  for (const char* bad : {"ai_tool_fhpath", "Free Hand", "FHPATH", "fhpath ", ""})
    EXPECT_FALSE(norv_tool_from_raw(bad)) << bad;
  // The round trip also proves the raw values distinct: if two tools shared one, the lookup could
  // return only one of them and the other would fail.
  for (norv_tool t : norv_tool_all_cases()) EXPECT_EQ(norv_tool_from_raw(norv_tool_raw_value(t)), t);
  EXPECT_EQ(norv_tool_title(norv_tool::tool_eraser), norv_tool_title(norv_tool::tool_eraser_raster));
  // Two tools can carry the same title, so a title cannot identify a tool; the raw value does.
  EXPECT_NE(norv_tool_raw_value(norv_tool::tool_eraser), norv_tool_raw_value(norv_tool::tool_eraser_raster));
  EXPECT_EQ(norv_tool_key(norv_tool::tool_line), '\\');
  // Zero stands for a tool without a key.
  EXPECT_EQ(norv_tool_key(norv_tool::tool_measure), 0);

  const auto& rows = norv_tools_menu_rows();
  ASSERT_EQ(rows.size(), 26u);
  // The type tools side by side: point, area, on a path, the text pencil.
  const auto text = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.tool == norv_tool::tool_text; });
  // Guards the reads below: at least four rows must remain from the text tool on.
  ASSERT_LE(text + 4, rows.end());
  EXPECT_EQ(text[1].tool, norv_tool::tool_text_paragraph);
  EXPECT_EQ(text[2].tool, norv_tool::tool_text_path);
  EXPECT_EQ(text[3].tool, norv_tool::tool_text_pencil);
  EXPECT_EQ(rows.front().tool, norv_tool::tool_selection);
  EXPECT_FALSE(rows.front().separator_before);
  EXPECT_EQ(rows.back().tool, norv_tool::tool_zoom);
  int separators = 0;
  // The flag adds 0 or 1. Six separators with none before the first row divide the menu into seven
  // groups.
  for (const auto& r : rows) separators += r.separator_before;
  EXPECT_EQ(separators, 6);
}

// ---------------------------------------------------------------------------
// Small routines
// ---------------------------------------------------------------------------

TEST(CommandRoutines, KeyEquivalentTexts) {
  // Function keys count up from U+F704 for F1, so Fn sits at U+F704 + n - 1: F12 is 11 further at
  // U+F70F and F35 is 34 further at U+F726. A single plain letter is raised to a capital, while
  // longer plain text is returned as it is.
  const struct {
    std::string key, text;
  } cases[] = {
      {"a", "A"},
      {"ab", "ab"},
      {"", ""},
      {"\r", "\xE2\x86\xA9"},
      {"\x03", "\xE2\x86\xA9"},
      {"\x7F", "\xE2\x8C\xAB"},
      {"\t", "\xE2\x87\xA5"},
      {"\x1B", "\xE2\x8E\x8B"},
      {" ", "Space"},
      {"\xEF\x9C\x80", "\xE2\x86\x91"},                  // U+F700
      {"\xEF\x9C\x8F", "F12"},                           // U+F70F
      {"\xEF\x9C\x84", "F1"},                            // U+F704
      {"\xEF\x9C\xA6", "F35"},                           // U+F726
      {"\xEF\x9C\xA8", "\xE2\x8C\xA6"},                  // U+F728
      {"\xEF\x9C\x8Fx", "F12"},                          // the first character decides
      {"\xC3\xA9", "\xC3\xA9"},                          // é stays
  };
  for (const auto& c : cases) EXPECT_EQ(key_equivalent_text(c.key), c.text) << c.key;
  // Runs the two routines one after the other, from key name to key equivalent to display text, so
  // they are held to the same codes.
  EXPECT_EQ(key_equivalent_text(key_equivalent_for_key_name("F12")), "F12");
  EXPECT_EQ(key_equivalent_text(key_equivalent_for_key_name("Return")), "\xE2\x86\xA9");
  EXPECT_EQ(key_equivalent_text(key_equivalent_for_key_name("Left")), "\xE2\x86\x90");
  EXPECT_EQ(key_equivalent_text(key_equivalent_for_key_name("z")), "Z");
  // F35 is the highest function key in the table above; the name F36 comes through unchanged.
  EXPECT_EQ(key_equivalent_text(key_equivalent_for_key_name("F36")), "F36");
}

TEST(CommandRoutines, PerformOnMainRunsNowOnTheMainThreadAndLaterElsewhere) {
  auto q = std::make_shared<kb::ManualQueue>();
  int runs = 0;
  perform_on_main(*q, [&] { ++runs; });
  EXPECT_EQ(runs, 1) << "ran before returning";
  // Joining first means the other thread has finished before the counter is read, so a count still
  // at 1 shows the work was queued and not merely late.
  std::thread([&] { perform_on_main(*q, [&] { ++runs; }); }).join();
  EXPECT_EQ(runs, 1) << "queued from another thread";
  q->runPending();
  EXPECT_EQ(runs, 2);
}

TEST(CommandRoutines, RevealInTheFileViewerAlwaysWaitsForTheMainQueue) {
  auto q = std::make_shared<kb::ManualQueue>();
  std::vector<std::string> shown;
  // The callback runs later and holds shown by reference, so the vector has to outlive the drain
  // below.
  reveal_in_file_viewer(*q, "/tmp/a b/c.svg", [&](const std::string& p) { shown.push_back(p); });
  reveal_in_file_viewer(*q, "", [&](const std::string& p) { shown.push_back(p); });
  EXPECT_TRUE(shown.empty()) << "not at once, even on the main thread";
  q->runPending();
  // The space in the folder name arrives as it was, not percent-encoded.
  EXPECT_EQ(shown, (std::vector<std::string>{"/tmp/a b/c.svg"})) << "the file as given; no file, nothing";
}

}  // namespace
}  // namespace docmanager
