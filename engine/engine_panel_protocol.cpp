// The engine's panel face: the palettes' operations on the selection. Most
// only schedule one of the engine's operations as a main-queue job that holds
// the engine weakly (a closed document's engine is not kept alive by its
// waiting jobs); the panel undo gesture is updated at once, in call order, so
// a burst of calls within one event never interleaves with the jobs.
#include <utility>

#include "engine/editor_conformance_impl.h"
#include "engine/norv_skia_engine.h"
#include "util/main_queue.h"

namespace engine {

namespace {

class NorvSkiaEnginePanel final : public SVGInfoPanelVMProtocol {
 public:
  explicit NorvSkiaEnginePanel(std::weak_ptr<NorvSkiaEngine> engine) : engine_(std::move(engine)) {}

  void begin_undo(const std::string& attr) override {
    auto e = engine_.lock();
    if (!e) return;
    // A second begin replaces the gesture and drops what it held.
    e->panel_undo_gesture = PanelUndoGesture{attr, std::nullopt};
  }

  void end_undo() override {
    auto e = engine_.lock();
    if (!e) return;
    std::optional<PanelUndoGesture> g = std::move(e->panel_undo_gesture);
    e->panel_undo_gesture.reset();
    if (!g || !g->pending) return;
    schedule([held = *g->pending](NorvSkiaEngine& en) { en.applyHeldPanelValue(held); });
  }

  void change_attribute(const std::string& name, double value, bool final) override {
    auto e = engine_.lock();
    if (!e) return;
    if (final) {
      // The final value closes the gesture: what it held is not applied.
      e->panel_undo_gesture.reset();
      schedule([name, value](NorvSkiaEngine& en) { en.js_change_attribute_a(name, value, true); });
      return;
    }
    if (e->panel_undo_gesture) {
      e->panel_undo_gesture->pending = PanelUndoGesture::Attribute{name, value};
      return;
    }
    // A value that is not final, outside a gesture, is only for a web
    // mirror; a native document has none, so the job changes nothing.
    schedule([](NorvSkiaEngine&) {});
  }

  void change_angle(std::int64_t angle) override {
    auto e = engine_.lock();
    if (!e) return;
    if (e->panel_undo_gesture) {
      e->panel_undo_gesture->pending = PanelUndoGesture::Angle{angle};
      return;
    }
    schedule([angle](NorvSkiaEngine& en) { en.js_change_angle_a(angle); });
  }

  void change_blur(double std_dev) override {
    auto e = engine_.lock();
    if (!e) return;
    if (e->panel_undo_gesture) {
      e->panel_undo_gesture->pending = PanelUndoGesture::Blur{std_dev};
      return;
    }
    schedule([std_dev](NorvSkiaEngine& en) { en.js_change_blur_a(std_dev); });
  }

  void align_element(const std::string& code) override {
    schedule([code](NorvSkiaEngine& e) { e.js_align_element_a(code); });
  }
  void distribute(const std::string& type) override {
    schedule([type](NorvSkiaEngine& e) { e.js_distribute_a(type); });
  }
  void change_stroke_style(const std::string& dash) override {
    schedule([dash](NorvSkiaEngine& e) { e.js_change_stroke_style_a(dash); });
  }
  void set_text_anchor(const std::string& anchor) override {
    schedule([anchor](NorvSkiaEngine& e) { e.js_set_text_anchor_a(anchor); });
  }
  void set_stroke_attr(const std::string& name, const std::string& value) override {
    schedule([name, value](NorvSkiaEngine& e) { e.js_set_stroke_attr_a(name, value); });
  }
  void set_stroke_align(const std::string& mode) override {
    schedule([mode](NorvSkiaEngine& e) { e.js_set_stroke_align_a(mode); });
  }
  void set_marker(const std::string& position, const std::string& type) override {
    schedule([position, type](NorvSkiaEngine& e) { e.js_set_marker_a(position, type); });
  }
  void set_marker_scale(double percent) override {
    schedule([percent](NorvSkiaEngine& e) { e.js_set_marker_scale_a(percent); });
  }
  void set_blend_mode(const std::string& mode) override {
    schedule([mode](NorvSkiaEngine& e) { e.js_set_blend_mode_a(mode); });
  }
  void set_nonscaling_stroke(bool on) override {
    schedule([on](NorvSkiaEngine& e) { e.js_set_nonscaling_stroke_a(on); });
  }
  // The process-wide scale option only: no commit, no refresh.
  void set_scale_strokes(bool on) override {
    schedule([on](NorvSkiaEngine& e) { e.native_model->masterSetScaleStrokes(on); });
  }
  void show_color_picker(const std::string& color, bool is_stroke) override {
    schedule([color, is_stroke](NorvSkiaEngine& e) { e.openColorPicker(color, is_stroke); });
  }
  void switch_paint() override {
    schedule([](NorvSkiaEngine& e) { e.js_switch_paint_a(); });
  }
  void set_paint(const std::string& target, const std::string& value) override {
    schedule([target, value](NorvSkiaEngine& e) { e.js_set_paint_a(target, value); });
  }
  void set_segtype(bool curve) override {
    if (auto dm = manager()) dm->pathEditSetSegType(curve ? 6 : 4);
  }
  void set_font_family(const std::string& family) override {
    schedule([family](NorvSkiaEngine& e) { e.js_set_font_family_a(family); });
  }
  void set_font_size(std::int64_t size) override {
    schedule([size](NorvSkiaEngine& e) { e.js_set_font_size_a(size); });
  }
  // The text-edit result is not needed here.
  void nudge_font_size(double delta) override {
    schedule([delta](NorvSkiaEngine& e) { e.js_nudge_font_size_a(delta); });
  }
  void set_font_bold_italic(bool bold, bool italic) override {
    schedule([bold, italic](NorvSkiaEngine& e) { e.js_set_font_bold_italic_a(bold, italic); });
  }
  void node_clone() override {
    if (auto dm = manager()) dm->pathEditCloneSelectedNodes();
  }
  void node_delete() override {
    if (auto dm = manager()) dm->pathEditDeleteSelectedNodes();
  }
  void open_close_path() override {
    if (auto dm = manager()) dm->pathEditOpenCloseSubpath();
  }
  void round_selected_corners() override { conformance::logNotBuilt("x_round_selected_corners"); }

 private:
  // One main-queue job per call, in call order; it ends at once when the
  // engine has gone meanwhile.
  void schedule(std::function<void(NorvSkiaEngine&)> job) {
    auto queue = kb::MainQueue::current();
    if (!queue) return;
    queue->post([engine = engine_, job = std::move(job)] {
      if (auto e = engine.lock()) job(*e);
    });
  }
  std::shared_ptr<NorvDocManagerProtocol> manager() const {
    auto e = engine_.lock();
    return e ? e->gui_delegatex() : nullptr;
  }

  std::weak_ptr<NorvSkiaEngine> engine_;
};

}  // namespace

std::shared_ptr<SVGInfoPanelVMProtocol> NorvSkiaEngine::panelProtocol() {
  if (!panel_protocol_) panel_protocol_ = std::make_shared<NorvSkiaEnginePanel>(weak_from_this());
  return panel_protocol_;
}

}  // namespace engine
