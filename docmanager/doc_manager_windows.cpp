// The second canvas window of a document, and putting a reverted file back
// on the canvases.
#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/web_mirror_sync.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/lm_settings.h"
#include "util/klogger.h"

namespace docmanager {

namespace {

void store_gpu_window_open(bool open) {
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  prefs.settings.gpu_window_open = open;
  prefs.save_pref();
}

}  // namespace

void NorvDocManager::open_gpu_window(bool remember) {
  if (!gpu_window) {
    std::shared_ptr<GpuCanvasWindow> w = ui_host ? ui_host->make_gpu_window(*this) : nullptr;
    if (!w) return;
    // Closing forgets the window; the preference notes it even when the
    // document has gone meanwhile.
    w->onWindowClosed = [weak = weak_from_this()] {
      if (auto m = weak.lock()) {
        // The window is closing from inside its own handler: let it go on a
        // later turn.
        std::shared_ptr<GpuCanvasWindow> closing = std::move(m->gpu_window);
        m->queue_->post([closing] {});
      }
      store_gpu_window_open(false);
    };
    gpu_window = std::move(w);
    // The same document on the second canvas, with its preferences.
    canvas::NorvSkiaView& view = gpu_window->skiaView();
    // The document's handlers for every edit; the camera stays the
    // window's own (it retitles that window).
    auto camera = view.callbacks.onCameraChanged;
    bind_canvas_callbacks(view);
    view.callbacks.onCameraChanged = std::move(camera);
    // Edits the mirror mode would write back to a web page.
    install_gpu_write_back(*this, view.callbacks);
    attach_gpu_window(weak_from_this());
    view.fitPage();
  }
  gpu_window->showBesideDocument();
  gpu_window->skiaView().setActiveTool(current_tool);
  gpu_window->setRulersVisible(LmPrefUIObj::shared().settings.view_rulers);
  sync_ruler_origin();
  if (remember) store_gpu_window_open(true);
  // The second canvas takes the document's preferences as it shows.
  apply_snap_preferences();
  apply_lock_guides_preference();
  apply_gpu_artboard_preference();
  apply_view_preferences();
}

// ---------------------------------------------------------------------------
// Revert
// ---------------------------------------------------------------------------

void NorvDocManager::rebind_after_raster_revert() {
  // Photo documents are not opened by this program yet: every revert is a
  // vector one.
  opened_from_file = false;
  reboot_vector_after_revert();
}

void NorvDocManager::reboot_vector_after_revert() {
  opened_from_file = false;
  if (engine_master != NorvRenderMaster::skia || !engine_) return;
  if (auto c = canvas()) c->applySelectionNids({});
  auto doc = xdoc.lock();
  reload_master_from_svg(doc ? doc->svg_string() : std::string());
}

void NorvDocManager::reload_master_from_svg(const std::string& svg) {
  // The canvases let go of the scene that the seeding replaces.
  if (auto c = canvas()) c->releaseMasterScene();
  if (gpu_window) gpu_window->skiaView().releaseMasterScene();
  seed_master(svg, false, false);
  rebind_canvases_to_master();
  if (gpu_window && engine_) {
    canvas::NorvSkiaView& view = gpu_window->skiaView();
    view.setMasterModel(engine_->native_model);
    view.bindMasterScene();
  }
  undo_stack_changed(0);
  engine_->fetchSelectedPanel({});
  sync_window_titles();
  svg_layers_vm.scheduleRefresh();
  apply_rulers_preference();
  apply_view_preferences();
  apply_snap_preferences();
  if (auto doc = xdoc.lock()) doc->updateChangeCount(ChangeKind::cleared);
}

}  // namespace docmanager
