#pragma once
// Shared pieces of the canvas tests: a window stand-in, a view on a manual
// queue and fake clock, and access to the gesture fields that the tool code
// sets in the program.
#include <memory>
#include <string>

#include "canvas/norv_skia_view.h"
#include "scene/core/node.h"
#include "util/manual_queue.h"

namespace canvas {
namespace detail {

struct ViewAccess {
  static bool& dragMoved(NorvSkiaView& v) { return v.dragMoved_; }
  static bool& holdLiveArmed(NorvSkiaView& v) { return v.holdLiveArmed_; }
  static bool& moveDuplicating(NorvSkiaView& v) { return v.moveDuplicating_; }
  static svgscene::Point& ghostDelta(NorvSkiaView& v) { return v.ghostDelta_; }
  static bool& marquee(NorvSkiaView& v) { return v.marquee_; }
  static svgscene::Point& marqStart(NorvSkiaView& v) { return v.marqStart_; }
  static svgscene::Point& marqCur(NorvSkiaView& v) { return v.marqCur_; }
  static bool& guideOverride(NorvSkiaView& v) { return v.guideOverride_; }
  static std::string& guideId(NorvSkiaView& v) { return v.guideId_; }
  static std::string& guideKind(NorvSkiaView& v) { return v.guideKind_; }
  static double& guideCoord(NorvSkiaView& v) { return v.guideCoord_; }
  static std::string& activeTool(NorvSkiaView& v) { return v.activeTool_; }
  static std::vector<std::uint64_t>& selection(NorvSkiaView& v) { return v.selection_; }
  static void setSelection(NorvSkiaView& v, std::vector<std::uint64_t> ids) {
    v.selection_ = ids;
    if (v.scene_) v.scene_->selection_ = std::move(ids);
  }
  static void setPage(NorvSkiaView& v, double x, double y, double w, double h) {
    v.wx_ = x;
    v.wy_ = y;
    v.ww_ = w;
    v.wh_ = h;
  }
  static bool pan_is_zero(const NorvSkiaView& v) { return v.pan_.x == 0 && v.pan_.y == 0; }
};

}  // namespace detail

namespace test {

// A window with a visibility switch and a backing scale.
class FakeWindow final : public CanvasPlatform {
 public:
  explicit FakeWindow(double scale = 2, bool visible = true) : scale_(scale), visible_(visible) {}
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return visible_; }
  double windowBackingScale() const override { return scale_; }
  void layerContentsChanged() override { ++presented; }
  void setVisible(bool v) { visible_ = v; }
  int presented = 0;

 private:
  double scale_;
  bool visible_;
};

struct ViewRig {
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::unique_ptr<NorvSkiaView> view;
  explicit ViewRig(double w = 800, double h = 600) {
    view = std::make_unique<NorvSkiaView>(w, h, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
  }
  NorvSkiaView& operator*() { return *view; }
  NorvSkiaView* operator->() { return view.get(); }
  // Loads SVG text as a local scene and draws what that asked for.
  void load(const std::string& svg) {
    view->setSceneMode(true);
    view->loadSVGString(svg);
    queue->runPending();
  }
};

// The node whose "id" attribute is `id`, 0 when none.
std::uint64_t nid_of(const svgscene::Node& root, const std::string& id);

}  // namespace test
}  // namespace canvas
