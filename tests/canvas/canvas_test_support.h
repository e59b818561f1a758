#pragma once
#include <gtest/gtest.h>

#include <map>
#include <optional>
// Shared pieces of the canvas tests: a window stand-in, a view on a manual
// queue and fake clock, and access to the gesture fields that the tool code
// sets in the program.
#include <memory>
#include <string>
#include <vector>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "scene/core/node.h"
#include "util/concat.h"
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
  static std::uint64_t& isolationGroup(NorvSkiaView& v) { return v.isolationGroup_; }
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
  static const std::vector<gfx::PicturePtr>& moveSelPics(const NorvSkiaView& v) { return v.moveSelPics_; }
  static const std::vector<gfx::PicturePtr>& moveRestPics(const NorvSkiaView& v) { return v.moveRestPics_; }
  static bool holdLiveArmed(const NorvSkiaView& v) { return v.holdLiveArmed_; }
  static bool pendingMove(const NorvSkiaView& v) { return v.pendingMove_; }
  static bool& penActive(NorvSkiaView& v) { return v.pen_.active; }
  static tools::PenToolState& pen(NorvSkiaView& v) { return v.pen_; }
  static tools::StrokeCaptureState& strokes(NorvSkiaView& v) { return v.stroke_; }
  static bool& smartGuides(NorvSkiaView& v) { return v.smartGuides_; }
  static bool& snapPoint(NorvSkiaView& v) { return v.snapPoint_; }
  static std::vector<std::pair<std::uint64_t, std::string>>& origTransforms(NorvSkiaView& v) {
    return v.origTransforms_;
  }
  // Drops the document picture as an unknown change does: the next frame is
  // drawn whole.
  static void dropDocPicture(NorvSkiaView& v) { v.releaseDocPicture(); }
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

// A window that also answers the input-side questions: held modifiers, the
// pointer, the clipboard; and records cursors, menus and sent actions.
class ScriptWindow final : public CanvasPlatform, public ClipboardPort {
 public:
  explicit ScriptWindow(double scale = 1) : scale_(scale) {}
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return true; }
  double windowBackingScale() const override { return scale_; }
  void layerContentsChanged() override { ++presented; }
  ModifierFlags currentModifierFlags() const override { return modifiers; }
  std::optional<svgscene::Point> currentMouseLocation() const override { return mouse; }
  void setCursor(const CursorRef& c) override { cursor = c; }
  void popUpContextMenu(const MenuModel& m, svgscene::Point p) override {
    menus.push_back(m);
    menuAt = p;
  }
  bool sendAction(std::string_view action, std::string_view argument, std::string_view title) override {
    actions.push_back(kb::concat(action, argument.empty() ? "" : " ", argument, title.empty() ? "" : " [", title,
                                 title.empty() ? "" : "]"));
    return true;
  }
  const ClipboardPort* clipboard() const override { return this; }
  std::optional<std::string> text(std::string_view mime) const override {
    auto it = clip.find(std::string(mime));
    if (it == clip.end()) return std::nullopt;
    return it->second;
  }
  bool hasType(std::string_view mime) const override { return clip.count(std::string(mime)) != 0; }
  void setClipboardText(const std::string& text) override {
    clip.clear();
    clip["text/plain"] = text;
  }

  ModifierFlags modifiers = 0;
  std::optional<svgscene::Point> mouse;
  CursorRef cursor;
  std::vector<MenuModel> menus;
  svgscene::Point menuAt{};
  std::vector<std::string> actions;
  std::map<std::string, std::string> clip;
  int presented = 0;

 private:
  double scale_;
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

// The pixels of the frame the view presented last, row by row (empty when
// none was presented).
std::vector<std::uint32_t> presented_pixels(NorvSkiaView& v);

// A one-click mouse event at a world point, through the view's camera, in
// view points of a window with this backing scale.
MouseEvent mouse_at_world(NorvSkiaView& view, svgscene::Point world, double backingScale);

// Presents the cached frame and compares it with canvas/<name>@<scale>x.png.
::testing::AssertionResult frame_matches_golden(ViewRig& rig, const std::string& name, double backingScale);

}  // namespace test
}  // namespace canvas
