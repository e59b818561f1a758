#pragma once
// NorvGPURulerContainerView: a canvas view with a ruler along its top, one
// down its left side and the corner square where they meet, without a
// toolkit. It keeps the rulers in step with the canvas camera and turns
// drags out of the rulers into guides: from the top ruler a horizontal
// guide, from the left one a vertical guide; a click on a ruler asks for
// the guide dialog; a drag from the corner moves the rulers' zero point and
// a double click there resets it. It edits nothing itself: it reports
// through callbacks its owner sets. The widget that hosts it places the
// parts where frames() says and passes presses in container points (origin
// top left).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "canvas/norv_skia_view.h"
#include "canvas/ruler_view.h"

struct NorvContainerRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(svgscene::Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  friend bool operator==(const NorvContainerRect&, const NorvContainerRect&) = default;
};

class NorvGPURulerContainerView {
 public:
  static constexpr double kRulerThickness = 16;
  static constexpr double kDragSlop = 3;  // a press must move more than this to be a drag

  explicit NorvGPURulerContainerView(std::shared_ptr<canvas::NorvSkiaView> view,
                                     std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvGPURulerContainerView();
  NorvGPURulerContainerView(const NorvGPURulerContainerView&) = delete;
  NorvGPURulerContainerView& operator=(const NorvGPURulerContainerView&) = delete;

  canvas::NorvSkiaView& skiaView() { return *skiaView_; }
  const std::shared_ptr<canvas::NorvSkiaView>& skiaViewPtr() const { return skiaView_; }
  canvas::NorvSkiaRulerView& hRuler() { return hRuler_; }
  canvas::NorvSkiaRulerView& vRuler() { return vRuler_; }
  canvas::NorvSkiaRulerView& corner() { return corner_; }
  canvas::NorvSkiaGhostView& ghost() { return ghost_; }

  // A guide was dropped on the canvas: "h" with the document y, "v" with
  // the document x.
  std::function<void(const std::string& kind, double position)> onGuideCreateContent;
  // A ruler was clicked: "guide:new-h" or "guide:new-v" with a suggested
  // position (the canvas centre, rounded, at least 0).
  std::function<void(const std::string& request, double position)> onGuideDialog;
  std::function<void(double x, double y)> onRulerOriginSet;
  // The canvas camera changed (after the rulers followed it).
  std::function<void()> onCameraChanged;
  // The parts moved or were shown or hidden: the host places them again.
  std::function<void()> onLayoutChanged;

  // --- frame, visibility, zero point ---
  void setFrameSize(double width, double height);
  double width() const { return w_; }
  double height() const { return h_; }
  bool rulersVisible() const { return rulersVisible_; }
  void setRulersVisible(bool visible);
  svgscene::Point rulerOrigin() const { return rulerOrigin_; }
  void setRulerOrigin(svgscene::Point origin);

  struct Frames {
    NorvContainerRect corner, hRuler, vRuler, canvas, ghost;
  };
  const Frames& frames() const { return frames_; }
  // The canvas part of the container, where guides may be dropped.
  NorvContainerRect guideArea() const;
  // Whether the crosshair cursor shows over the corner.
  bool cornerCursor() const { return rulersVisible_ && frames_.corner.w > 0; }

  void layoutRulers();
  void updateRulers();

  // --- pointer, in container points ---
  // False when the press is not the container's (it goes to the canvas).
  bool mouseDown(svgscene::Point p, int clickCount);
  void mouseDragged(svgscene::Point p);
  void mouseUp(svgscene::Point p);
  // Escape during a drag: true when the key was taken.
  bool escapePressed();

  const std::optional<std::string>& dragKind() const { return dragKind_; }
  bool draggedOut() const { return draggedOut_; }
  bool dragCancelled() const { return dragCancelled_; }

 private:
  void clearDrag();
  // A container point in document units (through the canvas's view space).
  svgscene::Point documentPoint(svgscene::Point p) const;

  std::shared_ptr<canvas::NorvSkiaView> skiaView_;
  canvas::NorvSkiaRulerView hRuler_, vRuler_, corner_;
  canvas::NorvSkiaGhostView ghost_;
  std::shared_ptr<NorvGPURulerContainerView*> self_;
  double w_ = 900, h_ = 640;
  bool rulersVisible_ = true;
  svgscene::Point rulerOrigin_{0, 0};
  Frames frames_;
  std::optional<std::string> dragKind_;
  svgscene::Point dragStart_{0, 0};
  bool draggedOut_ = false;
  bool dragCancelled_ = false;
};
