// The document manager's photo side: the per-event snapshot of the photo
// document, the photo rows' validation and self-check, and the photo model's
// creation, new documents, canvas binding, undo and status texts.
#include <charconv>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "docmanager/photo_menus.h"
#include "engine/debug_log.h"
#include "util/defaults.h"
#include "util/klogger.h"

namespace docmanager {

// Answers photo menu questions from a snapshot of the photo model and drives that model through
// creation, canvas binding, undo and status texts. doc_state supplies the snapshot to item
// validation, command checks and the dimensions text. Model changes come back through the
// documentDidChange callback that ensure_photo_model installs, and photo_document_changed drops
// the remembered snapshot before anything reads it again. start_new_photo_document decides which
// settings apply and passes them to create_photo_document, which falls back to a plain document if
// they are refused.
std::optional<std::string>& pendingVectorSVG() {
  static auto* pending = new std::optional<std::string>;
  return *pending;
}

NorvRememberedPhotoColors& rememberedPhotoColors() {
  // Allocated once and never destroyed, so the reference stays usable even while other statics are
  // torn down at exit.
  static auto* colors = new NorvRememberedPhotoColors;
  return *colors;
}

// ---------------------------------------------------------------------------
// The snapshot
// ---------------------------------------------------------------------------

NorvDocState NorvDocManager::doc_state() const {
  // Off the main thread the memo is neither read nor written here; such a caller gets a snapshot
  // of its own.
  if (!queue_->isMainThread()) return build_doc_state();
  const std::optional<std::uint64_t> event = NorvInputEvent::current();
  // The memo is keyed by the input event. With no current event there is no key to tell when it
  // goes stale, so each call builds afresh.
  if (!event) return build_doc_state();
  // Menu items validated during one event share a single build, and the next event's number no
  // longer matches. A model change in the middle of an event keeps the same number, which is why
  // the memo must also be cleared explicitly.
  if (doc_state_memo_event == event && doc_state_memo) return *doc_state_memo;
  NorvDocState state = build_doc_state();
  doc_state_memo_event = event;
  doc_state_memo = state;
  return state;
}

NorvDocState NorvDocManager::build_doc_state() const {
  const PhotoModel* pm = photo_model.get();
  // A missing model and a model without a document give the same empty state, so callers need no
  // null check of their own.
  if (!pm || !pm->hasDocument()) return NorvDocState::empty();
  NorvDocState s;
  s.mode = pm->mode();
  s.bitDepth = pm->bitDepth();
  s.rows = pm->rows();
  s.cols = pm->cols();
  s.dpi = pm->dpi();
  s.hasSelection = pm->hasSelection();
  s.isWholeImageSelection = pm->isWholeImageSelection();
  s.isRectSelection = pm->isRectSelection();
  s.layerKind = pm->activeLayerKind();
  s.layerCount = pm->layerCount();
  s.visibleLayerCount = pm->visibleLayerCount();
  s.channelCount = pm->channelCount();
  s.alphaChannelCount = pm->alphaChannelCount();
  s.hasLayerMask = pm->activeLayerHasMask();
  const std::vector<NorvPhotoPathInfo> paths = pm->paths();
  s.hasPaths = !paths.empty();
  for (const NorvPhotoPathInfo& p : paths)
    if (p.isWorkPath) {
      s.hasWorkPath = true;
      break;
    }
  // The three fields set here keep their defaults when the model has no info for the active layer.
  if (std::optional<NorvPhotoLayerInfo> info = pm->layerInfo(pm->activeLayerId())) {
    s.hasVectorMask = info->hasVectorMask;
    s.vectorMaskEnabled = info->vectorMaskEnabled;
    s.activeLayerClipped = info->clipToBelow;
  }
  s.canUndo = pm->canUndo();
  s.canRedo = pm->canRedo();
  s.isProcessing = photo_is_processing;
  s.isBackgroundLayer = pm->activeLayerIsBackground();
  s.layerBelowIsPixel = pm->activeLayerBelowIsPixel();
  s.activeLayerHasTransparency = pm->activeLayerHasTransparency();
  s.activeLayerId = pm->activeLayerId();
  // Id 0 stands for no layer, both for the active layer and for the answer about the one below.
  s.hasLayerBelow = s.activeLayerId != 0 && pm->layerBelow(s.activeLayerId) != 0;
  s.hasClipboardImage = pm->hasClipboardImage();
  s.hasLastFilter = !pm->lastFilterId().empty();
  // Index 0 is a real alpha channel; a negative index means none is active.
  s.isAlphaChannelActive = pm->activeAlphaChannelIndex() >= 0;
  s.isChannelTarget = pm->activePaintTarget() != 0;
  const std::int64_t rows = pm->rows(), cols = pm->cols();
  if (rows >= 1 && cols >= 1) {
    // Counts grayscale documents with exactly these pixel dimensions. This manager is not
    // excluded, so if it is registered and grayscale it counts itself: two gray 800 by 600
    // documents and one RGB document of that size give 2.
    for (const std::shared_ptr<NorvDocManager>& m : registered_documents()) {
      const PhotoModel* other = m->photo_model.get();
      if (other && other->hasDocument() && other->mode() == NorvPhotoMode::grayscale && other->rows() == rows &&
          other->cols() == cols)
        ++s.sameSizeGrayDocumentCount;
    }
  }
  s.isPhoto = true;
  return s;
}

// An unknown id and an entry that is not wired are both simply disabled; the snapshot is taken
// only for the rest.
bool NorvDocManager::isPhotoCommandEnabled(std::string_view id) const {
  const NorvMenuEntry* entry = NorvPhotoMenus::entry(id);
  if (!entry || entry->tag != NorvMenuTag::wired) return false;
  return entry->isEnabled(doc_state());
}

// No value means the item has no photo entry at all, which differs from a photo item that is found
// but disabled. Title and check mark are filled in whether or not the item ends up enabled.
std::optional<NorvMenuValidation> NorvDocManager::validate_photo_item(const NorvCommand& item) const {
  const NorvMenuEntry* entry = NorvPhotoMenus::lookup(item);
  if (!entry) return std::nullopt;
  const NorvDocState state = doc_state();
  NorvMenuValidation v;
  const std::string& id = entry->id;
  const PhotoModel* pm = has_photo_document() ? photo_model.get() : nullptr;
  // Asked lazily, because only the two mask titles need the layer's details. It yields nothing
  // without a photo document.
  auto layer_info = [&]() -> std::optional<NorvPhotoLayerInfo> {
    return pm ? pm->layerInfo(state.activeLayerId) : std::nullopt;
  };
  if (id == "layer-background-toggle") {
    // Only a pixel layer that is not already the background offers the conversion to a background;
    // every other case, including no photo document, shows the reverse title.
    v.title = state.isPhoto && !state.isBackgroundLayer && state.layerKind == NorvPhotoLayerKind::pixel
                  ? "Background From Layer"
                  : "Layer From Background\xE2\x80\xA6";
  } else if (id == "layer-clipping-mask") {
    v.title = state.activeLayerClipped ? "Release Clipping Mask" : "Create Clipping Mask";
  } else if (id == "mask-toggle") {
    const auto info = layer_info();
    // With no layer info the title falls back to the one shown for an enabled mask.
    v.title = !info || info->maskEnabled ? "Disable" : "Enable";
  } else if (id == "vmask-toggle") {
    const auto info = layer_info();
    v.title = !info || info->vectorMaskEnabled ? "Disable" : "Enable";
  } else if (id == "quick-mask") {
    v.checked = pm && pm->quickMaskActive();
  } else if (id == "hide-edges") {
    v.title = pm && pm->selectionHidden() ? "Show Edges" : "Hide Edges";
    v.checked = false;
  }
  v.enabled = entry->tag == NorvMenuTag::wired && entry->isEnabled(state);
  return v;
}

// ---------------------------------------------------------------------------
// The photo model
// ---------------------------------------------------------------------------

const std::shared_ptr<PhotoModel>& NorvDocManager::ensure_photo_model() {
  // Creates the model on first use and returns the same one afterwards. The result is never null,
  // because a factory that is absent or returns nothing is replaced by the placeholder model.
  if (photo_model) return photo_model;
  std::shared_ptr<PhotoModel> model = make_photo_model ? make_photo_model() : nullptr;
  if (!model) model = std::make_shared<NoPhotoDocumentModel>();
  // The manager owns the model, so a strong capture here would form a cycle that keeps both alive.
  // The manager must already be held by a shared_ptr, or the weak pointer is empty and changes go
  // unnoticed.
  model->documentDidChange = [weak = weak_from_this()] {
    if (auto m = weak.lock()) m->photo_document_changed();
  };
  photo_model = std::move(model);
  // A snapshot remembered earlier in this event was built without this model.
  clear_doc_state_memo();
  return photo_model;
}

void NorvDocManager::photo_document_changed() {
  // Must come first: update_photo_status below reads doc_state and would otherwise show the
  // dimensions from before the change.
  clear_doc_state_memo();
  if (!photo_model) return;
  if (photo_model->hasDocument()) {
    if (auto doc = xdoc.lock()) {
      // The document's dirty mark follows the model in both directions, so a change that leaves
      // the model clean also removes the mark.
      if (photo_model->isDirty())
        doc->mark_dirty();
      else
        doc->mark_clean();
    }
  }
  undo_stack_changed(photo_model->undoCursor());
  update_photo_status();
  task([](NorvDocManager& m) { m.sync_window_titles(); });
  refresh_undo_titles();
}

void NorvDocManager::bind_photo_model_to_view(canvas::NorvSkiaView& view) {
  if (!has_photo_document()) return;
  photo_model->bindToSkiaView(view);
  svg_bottom_panel_sui_vm.svg_canvas_size.set(
      {static_cast<double>(photo_model->cols()), static_cast<double>(photo_model->rows())});
  update_photo_status();
  task([](NorvDocManager& m) {
    m.sync_window_titles();
    m.refresh_undo_titles();
  });
  svg_tool_sui_vm.svg_is_photo.set(true);
  select_tool(std::string(norv_tool_raw_value(engine::norv_tool::tool_marquee_rect)));
  const NorvRememberedPhotoColors& remembered = rememberedPhotoColors();
  // A valid colour already in the panel is kept. Otherwise the remembered colour is used, and
  // black for the fill or white for the stroke when none is remembered.
  if (!isValidHexColor(svg_info_panel_sui_vm.fillHex.get()))
    svg_info_panel_sui_vm.fillHex.set(remembered.foreground.value_or("#000000"));
  if (!isValidHexColor(svg_info_panel_sui_vm.strokeHex.get()))
    svg_info_panel_sui_vm.strokeHex.set(remembered.background.value_or("#ffffff"));
}

namespace {

double round_half_away(double x) { return std::round(x); }

}  // namespace

void NorvDocManager::fit_window_to_photo(canvas::NorvSkiaView& view) {
  // Needs a photo with positive dimensions and a host that can report the window's placement;
  // otherwise the window and the zoom stay as they are.
  if (!has_photo_document() || photo_model->cols() <= 0 || photo_model->rows() <= 0 || !ui_host) return;
  const std::optional<NorvWindowPlacement> placement = ui_host->window_placement();
  if (!placement) return;
  const NorvScreenRect& v = placement->visible;
  // The space left for the canvas once the window's own insets and the ruler strip are taken off.
  // A visible width of 1440 with no insets and a margin of 16 leaves 1424.
  double a = v.width - placement->inset_left - placement->inset_right;
  double b = v.height - placement->inset_top - placement->inset_bottom;
  // The rulers' strip needs room unless the canvas's rulers are hidden.
  const double margin = canvas() && !rulers.visible.get() ? 0 : 16;
  a -= margin;
  b -= margin;
  // Insets larger than the visible area would give a zero or negative size, so at least one unit
  // remains.
  a = std::max(a, 1.0);
  b = std::max(b, 1.0);
  const double cols = static_cast<double>(photo_model->cols()), rows = static_cast<double>(photo_model->rows());
  const double w = std::min(std::max(cols, round_half_away(a)), a);
  const double h = std::min(std::max(rows, round_half_away(b)), b);
  NorvScreenRect f;
  // Adds back what was subtracted above, turning the canvas size into a window frame size.
  f.width = w + margin + placement->inset_left + placement->inset_right;
  f.height = h + margin + placement->inset_top + placement->inset_bottom;
  f.x = round_half_away(v.midX() - f.width * 0.5);
  f.y = round_half_away(v.midY() - f.height * 0.5);
  // The far edges are corrected first and the near edges last, so a frame larger than the visible
  // area starts at its x and y origin and overflows on the far side.
  if (f.maxX() > v.maxX()) f.x = v.maxX() - f.width;
  if (f.maxY() > v.maxY()) f.y = v.maxY() - f.height;
  if (f.x < v.x) f.x = v.x;
  if (f.y < v.y) f.y = v.y;
  ui_host->set_window_frame(f);
  view.setZoom(1.0, {0, 0});
}

void NorvDocManager::photo_undo() {
  if (!has_photo_document()) return;
  // Read before the step is undone, since afterwards the label would describe a different step.
  // The log line is written only if the undo took place.
  const std::string label = photo_model->undoLabel();
  if (photo_model->undo()) engine::norv_debug_log("undo", label.empty() ? "(unlabelled)" : label);
}

void NorvDocManager::photo_redo() {
  if (!has_photo_document()) return;
  const std::string label = photo_model->redoLabel();
  if (photo_model->redo()) engine::norv_debug_log("redo", label.empty() ? "(unlabelled)" : label);
}

// ---------------------------------------------------------------------------
// New photo documents
// ---------------------------------------------------------------------------

namespace {

// Fixed notation with one decimal, independent of the locale: 72 becomes "72.0".
std::string decimal_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

}  // namespace

void NorvDocManager::start_new_photo_document() {
  // Never replaces an existing photo document, so a repeated call does nothing.
  if (has_photo_document()) return;
  std::optional<NorvNewDocModel>& pending = pendingNewDocument();
  if (pending && pending->isPhoto) {
    // Copied and cleared before creation, so one set of pending settings makes one document, even
    // when creation fails.
    NorvNewDocModel settings = *pending;
    pending.reset();
    create_photo_document(settings);
    return;
  }
  auto doc = xdoc.lock();
  // Vector content, already in the document or waiting to be loaded, rules out a pixel document.
  // Pending settings are left in place on this path.
  if ((doc && !doc->svg_string().empty()) || pendingVectorSVG()) return;
  NorvNewDocModel settings;
  // Pending settings that are not for a photo contribute only their name and are then used up.
  settings.name = pending ? pending->name : std::string();
  pending.reset();
  const std::shared_ptr<kb::Defaults> defaults = kb::Defaults::standard();
  settings.colorMode =
      defaults->stringValue("NorvNewDocColorMode").value_or("") == "cmyk" ? NorvColorMode::cmyk : NorvColorMode::rgb;
  settings.width = 612;
  settings.height = 792;
  settings.isPhoto = true;
  const std::int64_t w = defaults->intOr("NorvNewPhotoWidth", 0), h = defaults->intOr("NorvNewPhotoHeight", 0);
  const double ppi = defaults->doubleOr("NorvNewPhotoResolution", 0);
  // Each value falls back on its own when missing, zero or negative: a stored width of 1200 with
  // no stored height gives 1200 by 600.
  settings.pxWidth = w > 0 ? w : 800;
  settings.pxHeight = h > 0 ? h : 600;
  settings.resolutionPPI = ppi > 0 ? ppi : 72;
  settings.photoMode = static_cast<NorvPhotoMode>(defaults->intOr("NorvNewPhotoMode", 3));
  settings.contents = defaults->intOr("NorvNewPhotoContents", 0);
  ALog().xwarning(
      "photo new document: no raster settings were pending \xE2\x80\x94 creating the pixel document from the last "
      "New Document settings (" +
      std::to_string(settings.pxWidth) + "\xC3\x97" + std::to_string(settings.pxHeight) + " @ " +
      decimal_text(settings.resolutionPPI) + " ppi)");
  create_photo_document(settings);
}

void NorvDocManager::create_photo_document(const NorvNewDocModel& settings) {
  const std::shared_ptr<PhotoModel> model = ensure_photo_model();
  // The stroke colour serves as the background colour of the new document; unparsable text such as
  // "mixed" gives white.
  const std::uint32_t background = parseHexColorOrWhite(svg_info_panel_sui_vm.strokeHex.get());
  std::optional<std::string> error;
  if (!model->newDocument(settings.pxWidth, settings.pxHeight, settings.resolutionPPI, settings.photoMode,
                          settings.contents, background, &error)) {
    ALog().xerror("photo new document failed: " + error.value_or("?"));
    present_error("New Document: " + error.value_or("could not create the raster document"));
    std::optional<std::string> fallbackError;
    // After reporting the error, a white 800 by 600 RGB document at 72 ppi is tried, so the window
    // still gets a document. It keeps the requested name. If this fails as well, the document's
    // name and type are left untouched.
    if (!model->newDocument(800, 600, 72, NorvPhotoMode::rgbColor, 0, 0xFFFFFF, &fallbackError)) {
      ALog().xerror("photo new document fallback failed: " + fallbackError.value_or("?"));
      return;
    }
  }
  if (auto doc = xdoc.lock()) {
    if (!settings.name.empty()) doc->setDisplayName(settings.name);
    // A document that already has a file keeps its type; only one without a file is given TIFF.
    if (!doc->fileURL()) doc->setFileType("public.tiff");
  }
  ALog().xdebug("photo new document: " + model->summary());
}

// ---------------------------------------------------------------------------
// Status texts
// ---------------------------------------------------------------------------

void NorvDocManager::update_photo_status() {
  // Stays empty without a photo document, which clears the status from the bar.
  std::optional<NorvPhotoStatus> status;
  if (has_photo_document())
    status = NorvPhotoStatus{photo_size_text(photo_model->flatBytes()) + "/" + photo_size_text(photo_model->layeredBytes()),
                             NorvDocState::dimensionsText(doc_state())};
  if (svg_bottom_panel_sui_vm.svg_photo_status.get() != status) svg_bottom_panel_sui_vm.svg_photo_status.set(status);
}

}  // namespace docmanager
