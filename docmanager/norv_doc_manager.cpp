/*
 * Creates a document's engine on first request, queues work for it, answers selection questions,
 * and passes titles, errors and status messages to the host or the panels. Work given to
 * engine_task goes through task onto the manager's queue; by the time it runs the manager may be
 * gone or the render master changed, so both are checked then. The library stores, text-editing
 * state and fallback palette registry are shared between documents, while each manager holds its
 * own engine. A shared_ptr must own the manager before work is queued, since queued work keeps
 * only a weak reference.
 */
#include "docmanager/norv_doc_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/library_stores.h"
#include "engine/error_report.h"
#include "scripting/library/norv_skia_scripting.h"
#include "engine/lm_settings.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace docmanager {

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

NorvTextEditState& NorvTextEditState::shared() {
  static NorvTextEditState* state = new NorvTextEditState;
  return *state;
}

namespace {
PaletteRegistry*& installedPaletteRegistry() {
  static PaletteRegistry* installed = nullptr;
  return installed;
}
}  // namespace

PaletteRegistry& PaletteRegistry::shared() {
  static NullPaletteRegistry* registry = new NullPaletteRegistry;
  if (PaletteRegistry* r = installedPaletteRegistry()) return *r;
  return *registry;
}

// Stores the bare pointer without taking ownership, so the registry must outlive its use here;
// null brings back the fallback registry.
void PaletteRegistry::setShared(PaletteRegistry* registry) { installedPaletteRegistry() = registry; }

std::optional<NorvNewDocModel>& pendingNewDocument() {
  static std::optional<NorvNewDocModel> pending;
  return pending;
}

std::string emptyDocumentSVG(std::int64_t width, std::int64_t height) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"" +
         w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\">\n <g class=\"layer\">\n  <title>Layer 1</title>\n </g>\n</svg>\n";
}

// ---------------------------------------------------------------------------
// Creation, engine, tasks
// ---------------------------------------------------------------------------

NorvDocManager::NorvDocManager(std::shared_ptr<kb::MainQueue> queue)
    : queue_(queue ? std::move(queue) : kb::MainQueue::current()) {
  svg_info_panel_sui_vm.queue = queue_;
}

NorvDocManager::~NorvDocManager() {
  sync_selection_color_task.cancel();
  refresh_undo_titles_task.cancel();
  boot_settle_task.cancel();
  reveal_timeout_.cancel();
  // A dialog left open by a closing document goes with it; its on-close
  // work finds the manager gone and does nothing.
  close_dialogs();
}

const std::shared_ptr<engine::NorvSkiaEngine>& NorvDocManager::current_skia_engine() {
  if (!engine_) {
    engine_ = std::make_shared<engine::NorvSkiaEngine>();
    svg_info_panel_sui_vm.svg_info_delegatex = engine_->panelProtocol();
    // The library palettes' stores are shared by every document.
    engine_->brushes_store = NorvBrushesStore::shared();
    engine_->hatch_store = NorvHatchStore::shared();
    engine_->symbols_store = NorvSymbolsStore::shared();
    static const auto scripts = std::make_shared<scripting::NorvSkiaScripting>();
    engine_->script_host = scripts;
    // The colour palettes' fill-or-stroke switch reaches the engine.
    std::weak_ptr<engine::NorvSkiaEngine> weak = engine_;
    // The weak reference keeps this callback from prolonging the engine's life; once the engine is
    // gone, a switch of paint does nothing.
    svg_info_panel_sui_vm.onActivePaintChanged = [weak](const std::string& raw) {
      if (auto e = weak.lock()) e->gpu_active_paint_target = raw;
    };
    // The numeric fields size about the reference point that the active
    // document's panels show (the top-left corner without one).
    engine_->referenceAnchorIndex = [self = weak_from_this()]() -> std::int64_t {
      // The manager owns the engine, so a strong capture would make a cycle and neither would be
      // freed. With the manager gone the shared registry is asked instead.
      auto m = self.lock();
      NorvDocManager* active = m ? m->palette_registry().activeDoc() : PaletteRegistry::shared().activeDoc();
      // Keeps the index within 0 to 8, so 12 becomes 8 and -1 becomes 0.
      return active ? std::clamp<std::int64_t>(active->svg_info_panel_sui_vm.reference_anchor_index, 0, 8) : 0;
    };
  }
  return engine_;
}

void NorvDocManager::pathEditSetSegType(int type) {
  if (auto c = canvas()) c->pathEditSetSegType(type);
}

void NorvDocManager::pathEditCloneSelectedNodes() {
  if (auto c = canvas()) c->pathEditCloneSelectedNodes();
}

void NorvDocManager::pathEditDeleteSelectedNodes() {
  if (auto c = canvas()) c->pathEditDeleteSelectedNodes();
}

void NorvDocManager::pathEditOpenCloseSubpath() {
  if (auto c = canvas()) c->pathEditOpenCloseSubpath();
}

void NorvDocManager::task(std::function<void(NorvDocManager&)> fn) {
  // Runs later, on the queue, and not at all if the manager has been destroyed by then. While fn
  // runs, self keeps the manager alive.
  queue_->post([weak = weak_from_this(), fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(*self);
  });
}

void NorvDocManager::engine_task(std::function<void(engine::NorvSkiaEngine&)> fn) {
  task([fn = std::move(fn)](NorvDocManager& m) {
    // Checked when the task runs, not when it is posted, so a change of master in between drops
    // the edit.
    if (m.engine_master != NorvRenderMaster::skia) return;
    // Typing still open on the canvas becomes its own step before any edit
    // of the engine's: the two never share, or interleave in, one history.
    if (std::shared_ptr<canvas::NorvSkiaView> v = m.canvas(); v && v->textEditOn()) v->teSealBurstBeforeAttrEdit();
    // Hold the engine for the operation: the manager may go meanwhile.
    std::shared_ptr<engine::NorvSkiaEngine> e = m.current_skia_engine();
    fn(*e);
  });
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool NorvDocManager::panel_has_selection() const {
  const auto& p = svg_info_panel_sui_vm.svg_panel.get();
  return p && p->has_selection;
}

bool NorvDocManager::has_selection() {
  if (panel_has_selection()) return true;
  return engine_ && engine_->native_model->hasMaster() && !engine_->native_model->masterSelectionNids().empty();
}

std::int64_t NorvDocManager::selected_object_count() {
  if (engine_ && engine_->native_model->hasMaster()) {
    // The engine's own selection wins when it has one; the panel report is only the fallback.
    const auto sel = engine_->native_model->masterSelectionNids();
    if (!sel.empty()) return static_cast<std::int64_t>(sel.size());
  }
  const auto& p = svg_info_panel_sui_vm.svg_panel.get();
  if (!p || !p->has_selection) return 0;
  const std::int64_t n = std::max<std::int64_t>(p->multiselected, static_cast<std::int64_t>(p->svgMultiElements.size()));
  // The report has a selection here, so the least answer is 1 even if both counts are 0. With
  // multiselected 3 and two listed elements the answer is 3.
  return n < 2 ? 1 : n;
}

std::string NorvDocManager::document_base_name() const {
  auto doc = xdoc.lock();
  if (!doc || !doc->fileURL()) return "Untitled";
  return doc->fileURL()->stem().string();
}

void NorvDocManager::release_controller() {
  ALog().xdebug("release_controller");
  PaletteRegistry& reg = palettes ? *palettes : PaletteRegistry::shared();
  if (reg.activeDoc() == this) reg.setActiveDoc(nullptr);
  // Tested after the step above, so closing the active document resets the menu titles, while
  // closing a background one leaves the active document's titles alone.
  if (reg.activeDoc() == nullptr && ui_host) ui_host->set_edit_menu_titles("Undo", "Redo");
}

// ---------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------

std::string NorvDocManager::window_title(const std::string& name, std::int64_t zoom, bool storedZoom) const {
  const long long z = storedZoom ? std::llround(current_zoom) : zoom;
  const std::string colour = document_color_mode == NorvColorMode::rgb ? "RGB" : "CMYK";
  const LmSettings& prefs = LmPrefUIObj::shared().settings;
  std::string view = "Preview";
  // The first match wins: wireframe hides both preview settings, and pixel preview hides the LUT
  // one.
  if (is_wireframe)
    view = "Outline";
  else if (prefs.pixel_preview)
    view = "Pixel Preview";
  else if (prefs.lut_preview.value_or(false))
    view = "LUT Preview";
  auto c = canvas();
  const std::string backend = !c || c->renderBackendName().rfind("GPU", 0) == 0 ? "GPU" : "CPU";
  return name + " @ " + std::to_string(z) + "% (" + colour + "/" + view + ") \xE2\x80\x94 " + backend;
}

// True means the document is gone and there is nothing left to title; false means it still exists,
// whether or not a host was there to update.
bool NorvDocManager::sync_window_titles() {
  if (xdoc.expired()) return true;
  if (ui_host) ui_host->synchronize_window_titles();
  return false;
}

void NorvDocManager::present_error(const std::string& message) {
  if (ui_host) ui_host->present_error(message);
}

void NorvDocManager::present_status(const std::string& message) {
  // A timer left from an earlier message would clear this one too soon.
  status_message_clear_.cancel();
  svg_bottom_panel_sui_vm.svg_status_message.set(message);
  std::weak_ptr<NorvDocManager> weak = weak_from_this();
  status_message_clear_ = queue_->postDelayed(kStatusMessageTime, [weak] {
    if (auto self = weak.lock()) self->svg_bottom_panel_sui_vm.svg_status_message.set(std::nullopt);
  });
}

void NorvDocManager::set_canvas_size(double width, double height) {
  svg_bottom_panel_sui_vm.svg_canvas_size.set({width, height});
}

// The script is not run. A short name is cut from it and reported as a dead path, together with
// the current tool.
void NorvDocManager::run_js(const std::string& script) {
  std::string s = kb_trim(script);
  // Cuts at the first bracket or line break, whichever comes first: "setMode('x')" gives
  // "setMode". With neither, both searches return npos and substr keeps the whole text.
  std::string shortName = s.substr(0, std::min(s.find('('), s.find('\n')));
  shortName = kb_trim(shortName);
  // A script that begins with a bracket leaves no name, so its first 40 characters stand in.
  if (shortName.empty())
    shortName = s.substr(0, 40);
  else if (shortName.size() > 80)
    shortName = shortName.substr(0, 80);
  engine::reportDeadPath("rawjs:" + shortName, std::nullopt, current_tool);
}

void NorvDocManager::mark_document_edited() {
  if (auto doc = xdoc.lock()) doc->mark_dirty();
}

}  // namespace docmanager
