/*
 * Wires a second canvas window to its document in one pass: canvas state first, then the window's
 * outgoing callbacks, then the ruler watches. The callbacks hold the document weakly, so they go
 * quiet once it is gone.
 */
#include "app/window/gpu_window_binding.h"

#include "canvas/norv_skia_view.h"

std::vector<kb::Subscription> norv_bind_gpu_window(NorvGPUWindowController& c, docmanager::NorvDocManager& m,
                                                   std::optional<std::string> document_dir) {
  canvas::NorvSkiaView& view = c.skiaView();
  view.setDocumentBaseDir(document_dir);
  c.documentBaseDir = std::move(document_dir);
  // The document's handlers for every edit; the camera stays this window's
  // own (it retitles this window, not the document's).
  auto camera = view.callbacks.onCameraChanged;
  // The saved camera handler is the ruler container's: it moves the rulers, then lets the
  // controller retitle. Without the save and restore, a handler installed by this call would cut
  // that chain.
  m.bind_canvas_callbacks(view);
  view.callbacks.onCameraChanged = std::move(camera);
  if (m.engine_master == docmanager::NorvRenderMaster::skia) {
    c.masterModel = m.current_skia_engine()->native_model;
    view.setMasterModel(c.masterModel);
    view.bindMasterScene();
  }
  view.setActiveTool(m.current_tool);

  std::weak_ptr<docmanager::NorvDocManager> weak = m.weak_from_this();
  c.titleComposer = [weak](const std::string& name, std::optional<std::int64_t> zoom) {
    auto mm = weak.lock();
    if (!mm) return name;
    // Without a zoom the composer receives 0 and true, the flag marking the number as absent.
    return mm->window_title(name, zoom.value_or(0), !zoom.has_value());
  };
  c.onGuideCreateContent = [weak](const std::string& kind, double position) {
    if (auto mm = weak.lock()) mm->create_guide(kind, position);
  };
  c.onRulerOriginSet = [weak](double x, double y) {
    if (auto mm = weak.lock()) mm->set_ruler_origin(x, y);
  };
  NorvGPURulerContainerView& box = c.rulerContainer();
  std::vector<kb::Subscription> watches;
  // Both watches hold the container by reference, so they must be dropped before it is destroyed.
  watches.push_back(m.rulers.visible.subscribe([&box](const bool& v) { box.setRulersVisible(v); }));
  watches.push_back(
      m.rulers.origin.subscribe([&box](const std::pair<double, double>& o) { box.setRulerOrigin({o.first, o.second}); }));
  return watches;
}
