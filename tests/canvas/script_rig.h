#pragma once
// A canvas bound to a master model, driven by event scripts: presses,
// drags and releases given in world coordinates (turned into view points
// through the camera), on a manual queue with a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "scene/core/scene.h"
#include "tests/canvas/canvas_test_support.h"
#include "vectormodel/norv_skia_model.h"

namespace canvas::test {

class ScriptRig {
 public:
  explicit ScriptRig(double scale = 1, double w = 800, double h = 600) : win(scale), rig(w, h) {}
  ~ScriptRig() { rig->setPlatform(nullptr); }

  // Loads `body` inside an svg root of the view box and binds it.
  void load(const std::string& body, const std::string& viewBox = "0 0 400 300") {
    model = std::make_shared<vectormodel::NorvSkiaModel>();
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"" +
        viewBox + "\">" + body + "</svg>";
    ASSERT_TRUE(model->loadMasterSVG(svg));
    rig->setPlatform(&win);
    rig->viewDidChangeBackingProperties();
    rig->setSceneMode(true);
    rig->setMasterModel(model);
    rig->bindMasterScene();
    rig->callbacks.onDocumentUndo = [this] { model->undo(); };
    rig->callbacks.onDocumentRedo = [this] { model->redo(); };
    // One device pixel per unit at scale 1, so view points map back exactly.
    rig->zoomActualSize();
    rig.queue->runPending();
  }

  NorvSkiaView& view() { return *rig; }
  svgscene::Scene& scene() { return *model->masterSceneOpaquePtr(); }
  std::uint64_t id(const std::string& name) { return nid_of(scene().root(), name); }
  std::string attr(const std::string& name, const std::string& a) {
    const svgscene::Node* n = svgscene::find_node(scene().root(), id(name));
    return n ? svgscene::get_attr(*n, a).str() : std::string("<missing>");
  }
  const std::vector<std::uint64_t>& sel() { return rig->selection(); }
  std::size_t depth() { return static_cast<std::size_t>(scene().history().index()); }

  // The view point over a world point.
  svgscene::Point viewOf(svgscene::Point world) {
    const svgscene::Point d = svgscene::map_point(rig->cameraMatrix(), world);
    const double s = rig->backingScale();
    return {d.x / s, d.y / s};
  }
  MouseEvent at(svgscene::Point world, ModifierFlags mods = 0, int clicks = 1) {
    MouseEvent e;
    e.location = viewOf(world);
    e.modifiers = mods;
    e.clickCount = clicks;
    return e;
  }
  void press(svgscene::Point w, ModifierFlags mods = 0, int clicks = 1) {
    win.mouse = viewOf(w);
    rig->mouseDown(at(w, mods, clicks));
  }
  void dragTo(svgscene::Point w, ModifierFlags mods = 0) {
    win.mouse = viewOf(w);
    rig->mouseDragged(at(w, mods));
  }
  void release(svgscene::Point w, ModifierFlags mods = 0) {
    win.mouse = viewOf(w);
    rig->mouseUp(at(w, mods));
    rig.queue->runPending();
  }
  // A press, one drag to the end point in `steps` steps, and the release.
  void drag(svgscene::Point from, svgscene::Point to, ModifierFlags mods = 0, int steps = 4) {
    press(from, mods);
    for (int i = 1; i <= steps; ++i)
      dragTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, mods);
    release(to, mods);
  }
  void click(svgscene::Point w, ModifierFlags mods = 0) {
    press(w, mods);
    release(w, mods);
  }
  void wait(double seconds) {
    rig.queue->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
  }

  // The model outlives the view (the view leaves the scene's observers
  // when it goes).
  std::shared_ptr<vectormodel::NorvSkiaModel> model;
  ScriptWindow win;
  ViewRig rig;
};

}  // namespace canvas::test
