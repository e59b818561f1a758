// Booting a vector document: the synchronous half wires the engine and the
// canvas and seeds the master model; the asynchronous half binds the canvas
// to the master scene, fits the page, publishes the first state and starts
// the boot dirty window's settle timer.
#include <chrono>

#include "canvas/debug_logs.h"
#include "canvas/export/cmyk_swatches.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/debug_log.h"
#include "engine/lm_settings.h"
#include "engine/payload.h"
#include "gfx/font_manager.h"
#include "util/defaults.h"

namespace docmanager {

namespace {

constexpr auto kRevealTimeout = std::chrono::milliseconds(2000);

double monotonic_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The preference's paint text as the panels show it: trimmed of spaces and
// tabs; "none" in any case is "none"; anything else gets a leading "#".
std::optional<std::string> normalized_pref_paint(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  const std::size_t b = v->find_first_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  const std::size_t e = v->find_last_not_of(" \t");
  return engine::normalizeColorText(v->substr(b, e - b + 1));
}

}  // namespace

void NorvDocManager::defer_window_reveal() {
  pending_open_reveal = true;
  reveal_timeout_ = queue_->postDelayed(kRevealTimeout, [weak = weak_from_this()] {
    if (auto m = weak.lock()) m->reveal_pending_window();
  });
}

void NorvDocManager::reveal_pending_window() {
  if (!pending_open_reveal) return;
  pending_open_reveal = false;
  reveal_timeout_.cancel();
  if (ui_host) ui_host->reveal_window();
}

void NorvDocManager::boot_native_document(const std::shared_ptr<canvas::NorvSkiaView>& view) {
  const double t0 = monotonic_ms();
  main_skia_view = view;
  register_open_document();
  if (engine_master == NorvRenderMaster::skia) {
    const auto& e = current_skia_engine();
    e->gui_delegatex_store = std::static_pointer_cast<NorvDocManagerProtocol>(shared_from_this());
  }
  editor_ready = true;
  const bool fromFile = opened_from_file;
  opened_from_file = false;
  PaletteRegistry& reg = palettes ? *palettes : PaletteRegistry::shared();
  if (fromFile) reg.beginOpenPanelHide();
  if (view) bind_canvas_callbacks(*view);
  // The window is the active document's once it is main, or when no other
  // document is active.
  if (!ui_host || ui_host->window_is_main() || reg.activeDoc() == nullptr) {
    reg.setActiveDoc(this);
    sync_window_titles();
  }
  install_document_hooks();
  std::weak_ptr<canvas::NorvSkiaView> weakView = view;
  task([weakView, fromFile](NorvDocManager& m) { m.boot_native_document_async(weakView, fromFile); });
  canvas::NorvPhotoPerfLog("open: boot_native_document (sync part) %.1f ms", monotonic_ms() - t0);
}

void NorvDocManager::install_document_hooks() {
  if (engine_master != NorvRenderMaster::skia) return;
  const auto& e = current_skia_engine();
  std::weak_ptr<NorvDocManager> weak = weak_from_this();
  e->lastKnownDocumentSVG = [weak]() -> std::optional<std::string> {
    auto m = weak.lock();
    if (!m) return std::nullopt;
    auto doc = m->xdoc.lock();
    if (doc && !doc->svg_string().empty()) return doc->svg_string();
    return m->native_boot_svg;
  };
  e->onMasterReloaded = [weak] {
    if (auto m = weak.lock()) m->rebind_canvases_to_master();
  };
  auto doc = xdoc.lock();
  seed_master(doc ? doc->svg_string() : std::string(), false, true);
}

void NorvDocManager::seed_master(const std::string& svg, bool force_color_mode, bool skip_if_seeded) {
  const auto& e = current_skia_engine();
  const bool empty = svg.empty();
  if (skip_if_seeded && empty && e->native_model->hasMaster()) {
    engine::norv_debug_log("doc", "skipped empty re-boot \xE2\x80\x94 master already seeded (Norv-1549)");
    return;
  }
  std::string text;
  if (empty) {
    std::int64_t w = 612, h = 792;
    if (auto& pending = pendingNewDocument(); pending) {
      document_color_mode = pending->colorMode;
      w = static_cast<std::int64_t>(pending->width);
      h = static_cast<std::int64_t>(pending->height);
      pending.reset();
    }
    text = emptyDocumentSVG(w, h);
  } else {
    document_color_mode = svgexport::svg_prefers_cmyk(svg) ? NorvColorMode::cmyk : NorvColorMode::rgb;
    text = svg;
  }
  e->bootMaster(text);
  if (auto [w, h] = e->documentPageSize(); w > 0 && h > 0) set_canvas_size(w, h);
  sync_ruler_origin();
  apply_rulers_preference();
  if (empty || force_color_mode)
    e->native_model->masterSetColorMode(std::string(document_color_mode == NorvColorMode::rgb ? "rgb" : "cmyk"));
  auto doc = xdoc.lock();
  if (doc && !doc->svg_string().empty())
    native_boot_svg.reset();
  else
    native_boot_svg = text;
}

void NorvDocManager::rebind_canvases_to_master() {
  if (engine_master != NorvRenderMaster::skia || !engine_) return;
  if (auto c = canvas()) {
    c->setMasterModel(engine_->native_model);
    c->bindMasterScene();
  }
}

void NorvDocManager::boot_native_document_async(const std::weak_ptr<canvas::NorvSkiaView>& weakView,
                                                bool openedFromFile) {
  if (engine_master != NorvRenderMaster::skia || !engine_) {
    start_boot_window_settle();
    reveal_pending_window();
    return;
  }
  const std::shared_ptr<engine::NorvSkiaEngine> e = engine_;
  auto doc = xdoc.lock();
  if (auto view = weakView.lock()) {
    std::optional<std::string> dir;
    if (doc && doc->fileURL()) dir = doc->fileURL()->parent_path().string();
    view->setDocumentBaseDir(dir);
    view->setMasterModel(e->native_model);
    view->bindMasterScene();
    view->setActiveTool(current_tool);
    view->setWireframe(is_wireframe);
    view->fitPage();
  }
  // The view preferences, snapping and the guide lock as stored: a document
  // opened while guides are locked starts with them locked, as the View
  // menu's mark says.
  apply_view_preferences();
  apply_snap_preferences();
  apply_lock_guides_preference();
  sync_window_titles();
  undo_stack_changed(0);
  e->fetchSelectedPanel({});
  load_font_collection();
  svg_layers_vm.scheduleRefresh();
  // The preferences push exists only for the web editor and would report a
  // dead path at every boot of a native document, so it is not sent.
  auto defaults = kb::Defaults::standard();
  e->native_model->masterSetTransformPatternTiles(defaults && defaults->boolOr("norv_transform_pattern_tiles", false));
  editor_data_loaded = true;
  const LmSettings& prefs = LmPrefUIObj::shared().settings;
  if (auto f = normalized_pref_paint(prefs.paint_fill_shape)) svg_info_panel_sui_vm.fillHex.set(*f);
  if (auto s = normalized_pref_paint(prefs.paint_stroke_shape)) svg_info_panel_sui_vm.strokeHex.set(*s);
  e->applySavedCurrentPaint();
  PaletteRegistry& reg = palettes ? *palettes : PaletteRegistry::shared();
  reg.setActiveDoc(this);
  if (openedFromFile)
    reg.endOpenPanelHide();
  else
    reg.restoreLayout();
  start_boot_window_settle();
  reveal_pending_window();
}

void NorvDocManager::load_font_collection() {
  NorvFontCollectionLoad load;
  if (installed_font_families) {
    load.families = installed_font_families();
  } else if (gfx::FontManagerPtr fm = gfx::FontManager::RefDefault()) {
    load.families = fm->familyNames();
  }
  if (font_axes_background) load.background = font_axes_background;
  load.main = queue_;
  std::weak_ptr<NorvDocManager> weak = weak_from_this();
  load.alive = [weak] { return !weak.expired(); };
  // The manager is checked on the main thread right before each later
  // publication, and only the main thread lets it go.
  load.publish = [this](SVGFontCollection c) { svg_info_panel_sui_vm.svg_font_collection.set(std::move(c)); };
  norv_load_font_collection(std::move(load));
}

}  // namespace docmanager
