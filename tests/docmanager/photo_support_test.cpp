// The document manager's photo side: the per-event snapshot, photo row
// validation and self-check, new photo documents, status texts and colour
// texts, on a fake photo model.
#include <thread>

#include <gtest/gtest.h>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/photo_menus.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace docmanager {
namespace {

using M = NorvPhotoMode;

// A photo model answering from its fields; it counts snapshot builds (each
// reads the bit depth once) and records the documents asked for.
class ScriptedPhotoModel final : public PhotoModel {
 public:
  // The fields are public and read live, so a test can change the document after the manager has
  // taken the model. The defaults describe an 800 x 600 RGB photo with one pixel layer.
  bool has = true;
  M mode_ = M::rgbColor;
  std::int64_t rows_ = 600, cols_ = 800, layers = 1, channels = 3, alphas = 0;
  double dpi_ = 72;
  bool selection = false, dirty = false, quickMask = false, edgesHidden = false;
  NorvPhotoLayerKind kind = NorvPhotoLayerKind::pixel;
  // Zero means no layer, both for the active layer and for the one below it.
  std::uint64_t activeId = 1, below = 0;
  std::optional<NorvPhotoLayerInfo> info;
  std::vector<NorvPhotoPathInfo> paths_;
  std::string undo_label;
  bool undo_result = false;
  // Byte counts, chosen to give short status texts: 512 KiB flat and 3 MiB layered.
  std::int64_t flat = 512 * 1024, layered = 3 * 1024 * 1024, cursor = 0;
  // Mutable because bitDepth() is const. The count is right only as long as a snapshot reads the
  // bit depth exactly once and nothing else asks for it.
  mutable int builds = 0;

  // The arguments of one newDocument call, kept so that tests can check what the manager asked for
  // after settings, saved defaults and colours were combined.
  struct Request {
    std::int64_t w, h;
    double dpi;
    M mode;
    NorvPhotoContents contents;
    std::uint32_t background;
  };
  std::vector<Request> requests;
  std::vector<std::optional<std::string>> refusals;  // consumed in order; none: accept

  bool hasDocument() const override { return has; }
  M mode() const override { return mode_; }
  std::int64_t bitDepth() const override {
    ++builds;
    return 8;
  }
  std::int64_t rows() const override { return rows_; }
  std::int64_t cols() const override { return cols_; }
  double dpi() const override { return dpi_; }
  bool hasSelection() const override { return selection; }
  NorvPhotoLayerKind activeLayerKind() const override { return kind; }
  std::int64_t layerCount() const override { return layers; }
  std::int64_t channelCount() const override { return channels; }
  std::int64_t alphaChannelCount() const override { return alphas; }
  std::vector<NorvPhotoPathInfo> paths() const override { return paths_; }
  // The identifier is ignored: whatever layer is asked for, the same information comes back, or
  // none.
  std::optional<NorvPhotoLayerInfo> layerInfo(std::uint64_t) const override { return info; }
  std::uint64_t activeLayerId() const override { return activeId; }
  std::uint64_t layerBelow(std::uint64_t) const override { return below; }
  bool quickMaskActive() const override { return quickMask; }
  bool selectionHidden() const override { return edgesHidden; }
  bool isDirty() const override { return dirty; }
  std::int64_t undoCursor() const override { return cursor; }
  std::string undoLabel() const override { return undo_label; }
  std::string redoLabel() const override { return "Fill"; }
  bool undo() override {
    ++undos;
    return undo_result;
  }
  int undos = 0;
  std::int64_t flatBytes() const override { return flat; }
  std::int64_t layeredBytes() const override { return layered; }
  std::string summary() const override { return "scripted"; }
  bool newDocument(std::int64_t w, std::int64_t h, double dpi, M mode, NorvPhotoContents contents,
                   std::uint32_t background, std::optional<std::string>* error) override {
    // The request is recorded before it is judged, so refused attempts count too. A refusal
    // followed by a fallback therefore leaves two entries.
    requests.push_back({w, h, dpi, mode, contents, background});
    if (!refusals.empty()) {
      std::optional<std::string> refusal = refusals.front();
      refusals.erase(refusals.begin());
      // An entry without a value accepts the request. With a value the request is refused, and an
      // empty text becomes a refusal without a message.
      if (refusal) {
        if (error) *error = refusal->empty() ? std::nullopt : refusal;
        return false;
      }
    }
    // From now on the model reports a document, which keeps a second start from creating another
    // one.
    has = true;
    w_ = w;
    return true;
  }
  std::int64_t w_ = 0;
};

class PhotoSupport : public ::testing::Test {
 protected:
  // The defaults store, the main queue, the pending records, the remembered colours and the
  // current input event are shared by the whole process. They are reset before each test, or one
  // test's leftovers would decide the start-up path of the next.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    pendingNewDocument().reset();
    pendingVectorSVG().reset();
    rememberedPhotoColors() = {};
    NorvInputEvent::end();
  }
  // The queue belongs to the fixture, so the global reference to it is dropped here, and an event
  // left open by a test is closed.
  void TearDown() override {
    NorvInputEvent::end();
    kb::MainQueue::setCurrent(nullptr);
  }

  // A document whose manager has the model (none: a vector document).
  std::shared_ptr<DocumentCore> document(std::shared_ptr<ScriptedPhotoModel> model) {
    auto doc = DocumentCore::make(queue);
    NorvDocManager& m = *doc->doc_gui();
    m.ui_host = host;
    if (model) {
      // The factory hands out the model the test holds, not a copy, so later changes to its fields
      // reach the manager.
      m.make_photo_model = [model] { return model; };
      m.ensure_photo_model();
    }
    // Registering makes the document visible to the others; the count of gray documents of the
    // same size depends on it.
    m.register_open_document();
    // This keeps the document alive. Tests take a reference to the manager from a temporary
    // pointer, and it would dangle at the end of that statement without this copy.
    docs.push_back(doc);
    return doc;
  }
  std::shared_ptr<ScriptedPhotoModel> model() { return std::make_shared<ScriptedPhotoModel>(); }

  // Queued work waits until a test runs it, so tests decide when delayed updates happen.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  // One host serves all documents of a test and records errors, window frames and menu titles.
  std::shared_ptr<PlainUiHost> host = std::make_shared<PlainUiHost>();
  std::vector<std::shared_ptr<DocumentCore>> docs;
};

TEST_F(PhotoSupport, VectorDocumentHasTheEmptySnapshot) {
  auto doc = document(nullptr);
  EXPECT_EQ(doc->doc_gui()->doc_state(), NorvDocState::empty());
  // A photo model without a document as well.
  auto pm = model();
  // Having a photo model is not enough: until it holds a document the window counts as a vector
  // one.
  pm->has = false;
  auto waiting = document(pm);
  EXPECT_EQ(waiting->doc_gui()->doc_state(), NorvDocState::empty());
}

TEST_F(PhotoSupport, OneBuildPerInputEvent) {
  auto pm = model();
  NorvDocManager& m = *document(pm)->doc_gui();
  // The memo belongs to the input event. The build counts trace it: 1 for two reads in one event,
  // 2 after the memo is cleared, 3 after two reads in the next event, and 5 after two reads
  // outside any event.
  NorvInputEvent::begin();
  const NorvDocState first = m.doc_state();
  pm->mode_ = M::cmykColor;  // changed, but within the same event
  EXPECT_EQ(m.doc_state(), first);
  EXPECT_EQ(pm->builds, 1);
  // A command that changed the document clears the memo.
  m.clear_doc_state_memo();
  EXPECT_EQ(m.doc_state().mode, M::cmykColor);
  EXPECT_EQ(pm->builds, 2);
  // The next event builds again.
  NorvInputEvent::begin();
  (void)m.doc_state();
  (void)m.doc_state();
  EXPECT_EQ(pm->builds, 3);
  // Between events (a timer, a queued task) every read builds.
  NorvInputEvent::end();
  (void)m.doc_state();
  (void)m.doc_state();
  EXPECT_EQ(pm->builds, 5);
}

TEST_F(PhotoSupport, ReadsOffTheMainThreadLeaveTheMemoAlone) {
  auto pm = model();
  NorvDocManager& m = *document(pm)->doc_gui();
  // begin() returns the event's number, which the memo stores next to the snapshot to tell whether
  // it still applies.
  const std::uint64_t event = NorvInputEvent::begin();
  std::optional<NorvDocState> other;
  // The thread is joined before its result is read. It gets a full snapshot of its own, but stores
  // nothing, since the memo is used by the main thread without protection from other threads.
  std::thread([&] { other = m.doc_state(); }).join();
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->isPhoto);
  EXPECT_FALSE(m.doc_state_memo.has_value());
  EXPECT_FALSE(m.doc_state_memo_event.has_value());
  (void)m.doc_state();
  // The first read on the main thread fills the memo and ties it to the open event.
  EXPECT_EQ(m.doc_state_memo_event, event);
}

TEST_F(PhotoSupport, SnapshotFieldsFromTheModel) {
  auto pm = model();
  pm->paths_ = {{"Path 1", false}, {"Work Path", true}};
  pm->below = 7;
  NorvDocManager& m = *document(pm)->doc_gui();
  // The processing flag comes from the manager, not from the model.
  m.photo_is_processing = true;
  // build_doc_state reads the model each time and bypasses the memo, so the changes below show
  // without clearing anything.
  NorvDocState s = m.build_doc_state();
  EXPECT_TRUE(s.isPhoto);
  EXPECT_TRUE(s.hasPaths);
  EXPECT_TRUE(s.hasWorkPath);
  EXPECT_TRUE(s.isProcessing);
  EXPECT_TRUE(s.hasLayerBelow);
  // No layer information: the vector mask counts as enabled.
  EXPECT_TRUE(s.vectorMaskEnabled);
  EXPECT_FALSE(s.hasVectorMask);
  EXPECT_FALSE(s.activeLayerClipped);
  // The values are positional: the first three say that a vector mask exists, that it is not
  // enabled, and that the layer is clipped.
  pm->info = NorvPhotoLayerInfo{true, false, true, true};
  // The model still answers 7 for the layer below. The snapshot must ignore that while no layer is
  // active.
  pm->activeId = 0;  // no active layer: nothing is below it
  s = m.build_doc_state();
  EXPECT_TRUE(s.hasVectorMask);
  EXPECT_FALSE(s.vectorMaskEnabled);
  EXPECT_TRUE(s.activeLayerClipped);
  EXPECT_FALSE(s.hasLayerBelow);
  EXPECT_EQ(s.activeLayerId, 0u);
}

TEST_F(PhotoSupport, SameSizeGrayDocumentsCountThemselves) {
  // A gray document counts itself, so merging needs a count of 2. That is why the command is off
  // while this one is alone.
  auto gray = model();
  gray->mode_ = M::grayscale;
  gray->channels = 1;
  NorvDocManager& first = *document(gray)->doc_gui();
  EXPECT_EQ(first.build_doc_state().sameSizeGrayDocumentCount, 1);
  EXPECT_FALSE(first.isPhotoCommandEnabled("merge-channels"));

  auto second_gray = model();
  // The channel count stays at 3 here. The document still counts, since its mode and size decide,
  // not its channels.
  second_gray->mode_ = M::grayscale;
  document(second_gray);
  auto rgb = model();
  NorvDocManager& colour = *document(rgb)->doc_gui();
  auto smaller = model();
  smaller->mode_ = M::grayscale;
  // One row less than the others is enough to leave this document out of the count.
  smaller->rows_ = 599;
  document(smaller);

  EXPECT_EQ(first.build_doc_state().sameSizeGrayDocumentCount, 2);
  EXPECT_TRUE(first.isPhotoCommandEnabled("merge-channels"));
  // The RGB document does not add itself. It sees the two gray ones of its size, which enables
  // merging from its window too.
  EXPECT_EQ(colour.build_doc_state().sameSizeGrayDocumentCount, 2);
  EXPECT_TRUE(colour.isPhotoCommandEnabled("merge-channels"));
}

TEST_F(PhotoSupport, CommandSelfCheck) {
  auto pm = model();
  NorvDocManager& m = *document(pm)->doc_gui();
  // The check takes only the row's identifier and combines tag and gate. An unknown identifier and
  // a row that is not wired are both refused.
  EXPECT_TRUE(m.isPhotoCommandEnabled("levels"));
  EXPECT_TRUE(m.isPhotoCommandEnabled("all"));
  EXPECT_FALSE(m.isPhotoCommandEnabled("none"));  // no selection
  EXPECT_FALSE(m.isPhotoCommandEnabled("no-such-command"));
  EXPECT_FALSE(m.isPhotoCommandEnabled("revert"));
  EXPECT_FALSE(m.isPhotoCommandEnabled("open-as"));
  EXPECT_TRUE(m.isPhotoCommandEnabled("edit-after-crop"));  // a divider is enabled
  NorvDocManager& vector = *document(nullptr)->doc_gui();
  EXPECT_FALSE(vector.isPhotoCommandEnabled("levels"));
  // The same check works in a vector window, where it leaves the few rows that need no photo.
  EXPECT_TRUE(vector.isPhotoCommandEnabled("place"));
}

TEST_F(PhotoSupport, PhotoRowsValidateThroughTheResponderSide) {
  auto pm = model();
  NorvDocManager& m = *document(pm)->doc_gui();
  NorvDocManager& vector = *document(nullptr)->doc_gui();
  // Vector windows grey photo rows but All; the vector Select All (no
  // represented object) follows its own rule.
  EXPECT_TRUE(vector.validate(NorvCommand("x_select_all", std::string("all"))).enabled);
  // A disabled row still gets its title and check mark, so the greyed menu shows proper text
  // instead of an outdated state.
  const NorvMenuValidation edges = vector.validate(NorvCommand("x_toggle_hide_edges", std::string("hide-edges")));
  EXPECT_FALSE(edges.enabled);
  EXPECT_EQ(edges.title, "Hide Edges");
  EXPECT_EQ(edges.checked, false);
  EXPECT_FALSE(vector.validate(NorvCommand("x_bring_to_front", std::string("arrange-bring-to-front"))).enabled);

  // Titles and marks that follow the document.
  struct Case {
    const char* action;
    const char* id;
    std::function<void(ScriptedPhotoModel&)> set;
    std::optional<std::string> title;
    std::optional<bool> checked;
  };
  // Rows come in pairs where one field of the model switches the title. With no layer information
  // the masks count as enabled, hence "Disable", and the layer counts as not clipped, hence
  // "Create Clipping Mask".
  const Case cases[] = {
      {"x_layer_background_toggle", "layer-background-toggle", [](ScriptedPhotoModel&) {}, "Background From Layer",
       std::nullopt},
      {"x_layer_background_toggle", "layer-background-toggle",
       [](ScriptedPhotoModel& p) { p.kind = NorvPhotoLayerKind::group; }, "Layer From Background\xE2\x80\xA6",
       std::nullopt},
      {"x_layer_clipping_mask", "layer-clipping-mask",
       [](ScriptedPhotoModel& p) { p.info = NorvPhotoLayerInfo{false, true, true, true}; }, "Release Clipping Mask",
       std::nullopt},
      {"x_layer_clipping_mask", "layer-clipping-mask", [](ScriptedPhotoModel&) {}, "Create Clipping Mask",
       std::nullopt},
      {"x_layer_mask", "mask-toggle", [](ScriptedPhotoModel&) {}, "Disable", std::nullopt},
      {"x_layer_mask", "mask-toggle", [](ScriptedPhotoModel& p) { p.info = NorvPhotoLayerInfo{false, true, false, false}; },
       "Enable", std::nullopt},
      {"x_layer_vmask", "vmask-toggle", [](ScriptedPhotoModel& p) { p.info = NorvPhotoLayerInfo{true, false, false, true}; },
       "Enable", std::nullopt},
      {"x_select_quick_mask", "quick-mask", [](ScriptedPhotoModel& p) { p.quickMask = true; }, std::nullopt, true},
      {"x_toggle_hide_edges", "hide-edges", [](ScriptedPhotoModel& p) { p.edgesHidden = true; }, "Show Edges", false},
  };
  // Each case starts from a fresh model assigned into the same object, because the manager holds
  // that object. No input event is open, so every validation reads the changed fields; inside an
  // event the first snapshot would serve all of them.
  for (const Case& c : cases) {
    *pm = ScriptedPhotoModel();
    c.set(*pm);
    const NorvMenuValidation v = m.validate(NorvCommand(c.action, std::string(c.id)));
    EXPECT_EQ(v.title, c.title) << c.id;
    EXPECT_EQ(v.checked, c.checked) << c.id;
  }
  *pm = ScriptedPhotoModel();
  EXPECT_TRUE(m.validate(NorvCommand("x_image_adjust", std::string("levels"))).enabled);
  // Pixel adjustments are not offered in indexed colour, so the same command turns off with
  // nothing but the mode changed.
  pm->mode_ = M::indexedColor;
  EXPECT_FALSE(m.validate(NorvCommand("x_image_adjust", std::string("levels"))).enabled);
}

// ---------------------------------------------------------------------------
// New photo documents
// ---------------------------------------------------------------------------

TEST_F(PhotoSupport, PendingPhotoRecordIsCreatedAsGiven) {
  auto pm = model();
  pm->has = false;
  auto doc = document(pm);
  NorvNewDocModel settings;
  settings.name = "Poster";
  settings.isPhoto = true;
  settings.pxWidth = 1024;
  settings.pxHeight = 768;
  settings.resolutionPPI = 300;
  settings.photoMode = M::cmykColor;
  settings.contents = 2;
  pendingNewDocument() = settings;
  // The new document's background comes from the stroke colour. The spaces around it are trimmed
  // and the text becomes 0xFF8000.
  doc->doc_gui()->svg_info_panel_sui_vm.strokeHex.set(" #ff8000 ");
  doc->doc_gui()->start_new_photo_document();
  // The record is global and is used up by the start, so the next document does not inherit these
  // settings.
  EXPECT_FALSE(pendingNewDocument().has_value());
  ASSERT_EQ(pm->requests.size(), 1u);
  EXPECT_EQ(pm->requests[0].w, 1024);
  EXPECT_EQ(pm->requests[0].h, 768);
  EXPECT_EQ(pm->requests[0].dpi, 300);
  EXPECT_EQ(pm->requests[0].mode, M::cmykColor);
  EXPECT_EQ(pm->requests[0].contents, 2);
  EXPECT_EQ(pm->requests[0].background, 0xFF8000u);
  EXPECT_EQ(doc->displayName(), "Poster");
  EXPECT_EQ(doc->fileType(), "public.tiff");
  // A document that exists is not made again.
  doc->doc_gui()->start_new_photo_document();
  EXPECT_EQ(pm->requests.size(), 1u);
}

TEST_F(PhotoSupport, WithoutPhotoSettingsTheSavedDefaultsServe) {
  auto pm = model();
  pm->has = false;
  auto doc = document(pm);
  auto defaults = kb::Defaults::standard();
  // Zero stands for an unusable saved value. Width and resolution fall back to 800 and 72, while
  // the valid height of 1200 is kept: each setting is judged by itself.
  ASSERT_TRUE(defaults->setInt("NorvNewPhotoWidth", 0).ok());
  ASSERT_TRUE(defaults->setInt("NorvNewPhotoHeight", 1200).ok());
  ASSERT_TRUE(defaults->setDouble("NorvNewPhotoResolution", 0).ok());
  ASSERT_TRUE(defaults->setInt("NorvNewPhotoMode", 1).ok());
  // The pending record is not for a photo, so its sizes are not used. Its name still reaches the
  // document, and the record is consumed all the same.
  NorvNewDocModel vectorRecord;
  vectorRecord.name = "Sketch";
  pendingNewDocument() = vectorRecord;
  doc->doc_gui()->start_new_photo_document();
  EXPECT_FALSE(pendingNewDocument().has_value());
  ASSERT_EQ(pm->requests.size(), 1u);
  EXPECT_EQ(pm->requests[0].w, 800);
  EXPECT_EQ(pm->requests[0].h, 1200);
  EXPECT_EQ(pm->requests[0].dpi, 72);
  EXPECT_EQ(pm->requests[0].mode, M::grayscale);
  EXPECT_EQ(pm->requests[0].background, 0xFFFFFFu);  // no valid stroke colour
  EXPECT_EQ(doc->displayName(), "Sketch");
}

TEST_F(PhotoSupport, VectorStartUpsAreLeftAlone) {
  auto pm = model();
  pm->has = false;
  auto doc = document(pm);
  // A waiting vector drawing decides the start. The model has no document, so without this check a
  // photo would be created in its place.
  pendingVectorSVG() = std::string("<svg/>");
  doc->doc_gui()->start_new_photo_document();
  EXPECT_TRUE(pm->requests.empty());
}

TEST_F(PhotoSupport, RefusedDocumentFallsBackOnce) {
  auto pm = model();
  pm->has = false;
  // Only the first request is refused. The list is then empty and the fallback is accepted, which
  // gives two requests in all.
  pm->refusals = {std::string("too large")};
  auto doc = document(pm);
  NorvNewDocModel settings;
  settings.isPhoto = true;
  settings.pxWidth = 90000;
  doc->doc_gui()->create_photo_document(settings);
  ASSERT_EQ(pm->requests.size(), 2u);
  // The user is told about the refusal even though the fallback succeeds.
  EXPECT_EQ(host->lastError, "New Document: too large");
  // The fallback is a fixed 800 x 600 RGB document at 72 ppi on white and keeps nothing of the
  // refused settings, so it cannot fail for the same reason.
  EXPECT_EQ(pm->requests[1].w, 800);
  EXPECT_EQ(pm->requests[1].h, 600);
  EXPECT_EQ(pm->requests[1].dpi, 72);
  EXPECT_EQ(pm->requests[1].mode, M::rgbColor);
  EXPECT_EQ(pm->requests[1].background, 0xFFFFFFu);
  EXPECT_TRUE(pm->has);
}

TEST_F(PhotoSupport, WithoutPhotoDocumentsTheWindowStaysEmpty) {
  auto doc = document(nullptr);
  NorvNewDocModel settings;
  settings.isPhoto = true;
  doc->doc_gui()->create_photo_document(settings);
  EXPECT_EQ(host->errors, 1);
  EXPECT_EQ(host->lastError, std::string("New Document: ") + NoPhotoDocumentModel::kMessage);
  EXPECT_FALSE(doc->doc_gui()->has_photo_document());
  EXPECT_EQ(doc->doc_gui()->doc_state(), NorvDocState::empty());
  EXPECT_EQ(doc->fileType(), "");
}

// ---------------------------------------------------------------------------
// Changes, status and binding
// ---------------------------------------------------------------------------

TEST_F(PhotoSupport, ChangesMarkTheDocumentAndRefreshTheStatus) {
  auto pm = model();
  auto doc = document(pm);
  doc->end_boot_dirty_window();
  NorvDocManager& m = *doc->doc_gui();
  // An event is opened and the memo filled on purpose. Otherwise each read would build anew, and
  // the test could not tell whether the notification clears the memo.
  NorvInputEvent::begin();
  (void)m.doc_state();
  pm->dirty = true;
  pm->dpi_ = 72.5;
  pm->documentDidChange();  // the model's own notification
  // The memo was cleared: the status and later reads of this event see the
  // change.
  EXPECT_EQ(m.doc_state().dpi, 72.5);
  EXPECT_TRUE(doc->isDocumentEdited());
  const auto& status = m.svg_bottom_panel_sui_vm.svg_photo_status.get();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->sizes, "512.0K/3.0M");
  EXPECT_EQ(status->dimensions, "800 px \xC3\x97 600 px (72.5 ppi)");
  pm->dirty = false;
  // The edited mark follows the model in both directions: a change back to the saved state clears
  // it.
  pm->documentDidChange();
  EXPECT_FALSE(doc->isDocumentEdited());

  // Publishing only when the texts change.
  int published = 0;
  auto sub = m.svg_bottom_panel_sui_vm.svg_photo_status.subscribe([&](const auto&) { ++published; });
  // Subscribing may already call the function once; the counter is reset so that only later
  // updates count.
  published = 0;
  m.update_photo_status();
  EXPECT_EQ(published, 0);
  pm->flat = 2000 * 1024 * 1024LL;
  // The event from the start of the test is still open, so the memo is cleared by hand before the
  // status is built again. 2000 MiB divided by 1024 gives 1.95G.
  m.clear_doc_state_memo();
  m.update_photo_status();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(m.svg_bottom_panel_sui_vm.svg_photo_status.get()->sizes, "1.95G/3.0M");
}

TEST_F(PhotoSupport, ChangeNotificationAfterTheManagerIsGoneDoesNothing) {
  auto pm = model();
  {
    auto doc = document(pm);
    // The fixture holds the other reference. Clearing it lets the document and its manager go at
    // the end of this block, while the test keeps the model.
    docs.clear();
  }
  // The callback outlives its manager, so it has to notice that the manager is gone before it
  // touches it.
  ASSERT_TRUE(pm->documentDidChange);
  pm->documentDidChange();
}

TEST_F(PhotoSupport, BindingFillsInvalidColoursFromTheRememberedOnes) {
  auto pm = model();
  NorvDocManager& m = *document(pm)->doc_gui();
  rememberedPhotoColors().foreground = "#112233";
  // Only the invalid fill is replaced by the remembered foreground. The stroke is valid and must
  // survive the binding.
  m.svg_info_panel_sui_vm.fillHex.set("nonsense");
  m.svg_info_panel_sui_vm.strokeHex.set("#abcdef");
  // The clock pointer shares ownership of the queue while pointing at the clock inside it, so the
  // clock lives as long as the view needs it.
  auto view = std::make_shared<canvas::NorvSkiaView>(400, 300, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  m.bind_photo_model_to_view(*view);
  EXPECT_EQ(m.svg_info_panel_sui_vm.fillHex.get(), "#112233");
  EXPECT_EQ(m.svg_info_panel_sui_vm.strokeHex.get(), "#abcdef");
  EXPECT_TRUE(m.svg_tool_sui_vm.svg_is_photo.get());
  // The canvas size is width first, so columns come before rows.
  EXPECT_EQ(m.svg_bottom_panel_sui_vm.svg_canvas_size.get(), std::make_pair(800.0, 600.0));
  EXPECT_TRUE(m.svg_bottom_panel_sui_vm.svg_photo_status.get().has_value());
}

TEST_F(PhotoSupport, WindowFitsThePhotoInsideTheScreen) {
  auto pm = model();
  pm->cols_ = 5000;
  pm->rows_ = 300;
  NorvDocManager& m = *document(pm)->doc_gui();
  // The usable screen starts at y = 40 and is 1920 x 1000, so a frame must stay within x 0 to 1920
  // and y 40 to 1040. The photo is 5000 pixels wide and has to be limited.
  host->placement = NorvWindowPlacement{{0, 40, 1920, 1000}, 0, 0, 28, 0};
  auto view = std::make_shared<canvas::NorvSkiaView>(400, 300, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  // A zoom other than 1 is set first, so the check below proves that fitting resets it.
  view->setZoom(2.5, {10, 10});
  m.fit_window_to_photo(*view);
  ASSERT_EQ(host->frames.size(), 1u);
  const NorvScreenRect f = host->frames[0];
  EXPECT_GE(f.x, 0);
  EXPECT_GE(f.y, 40);
  EXPECT_LE(f.maxX(), 1920);
  EXPECT_LE(f.maxY(), 1040);
  EXPECT_EQ(f.width, 1920);  // as wide as the screen allows
  EXPECT_EQ(view->zoom(), 1.0);
  // No window placement: nothing happens.
  host->placement.reset();
  m.fit_window_to_photo(*view);
  EXPECT_EQ(host->frames.size(), 1u);
}

TEST_F(PhotoSupport, UndoAndItsTitlesGoToThePhotoHistory) {
  auto pm = model();
  pm->undo_label = "Brush";
  pm->undo_result = true;
  NorvDocManager& m = *document(pm)->doc_gui();
  // True asks for undo. The photo model has its own history, and the call must end there.
  m.route_undo_redo(true);
  EXPECT_EQ(pm->undos, 1);
  EXPECT_FALSE(m.has_engine());  // the drawing engine is never asked
  m.refresh_undo_titles();
  // The titles are set by a queued task; without this run the host would still show the old ones.
  queue->runPending();
  EXPECT_EQ(host->undoTitle, "Undo Brush");
  EXPECT_EQ(host->redoTitle, "Redo Fill");
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

TEST(PhotoTexts, HexColours) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t white, black;
  };
  // Validity is stricter than parsing: "ff8000" without its sign is not valid but still gives its
  // colour. Where parsing fails, the two functions differ only in the fallback, white or black.
  const Case cases[] = {
      {" #ff8000 ", true, 0xFF8000, 0xFF8000}, {"\t#FF8000", true, 0xFF8000, 0xFF8000},
      {"ff8000", false, 0xFF8000, 0xFF8000},   {"#ff80", false, 0xFFFFFF, 0x000000},
      {"#ff80g0", false, 0xFFFFFF, 0x000000},  {"#ff80001", false, 0xFFFFFF, 0x000000},
      {"", false, 0xFFFFFF, 0x000000},         {"#", false, 0xFFFFFF, 0x000000},
      {"##ff8000", false, 0xFFFFFF, 0x000000}, {"#+ff800", true, 0x0FF800, 0x0FF800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidHexColor(c.text), c.valid) << c.text;
    EXPECT_EQ(parseHexColorOrWhite(c.text), c.white) << c.text;
    EXPECT_EQ(parseHexColorOrBlack(c.text), c.black) << c.text;
  }
}

TEST(PhotoTexts, SizesAndDimensions) {
  EXPECT_EQ(photo_size_text(512 * 1024), "512.0K");
  EXPECT_EQ(photo_size_text(0), "0.0K");
  EXPECT_EQ(photo_size_text(999 * 1024), "999.0K");
  // The unit changes at 1000, not at 1024: 999 KiB stays in K, while 1000 KiB is 0.977 MiB and
  // rounds to 1.0M. Gigabytes get two decimals, so 1000 MiB reads 0.98G.
  EXPECT_EQ(photo_size_text(1000 * 1024), "1.0M");
  EXPECT_EQ(photo_size_text(1000LL * 1024 * 1024), "0.98G");
  NorvDocState s;
  // A state that is not a photo gives an empty text, whatever its other fields hold.
  EXPECT_EQ(NorvDocState::dimensionsText(s), "");
  s.isPhoto = true;
  s.cols = 800;
  s.rows = 600;
  // The resolution is still the default of 72, and a whole value prints without decimals.
  EXPECT_EQ(NorvDocState::dimensionsText(s), "800 px \xC3\x97 600 px (72 ppi)");
  s.dpi = 72.5;
  EXPECT_EQ(NorvDocState::dimensionsText(s), "800 px \xC3\x97 600 px (72.5 ppi)");
}

}  // namespace
}  // namespace docmanager
