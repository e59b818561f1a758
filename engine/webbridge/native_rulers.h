#pragma once
// Rulers laid over a canvas that a page draws: the page reports where its
// canvas and work area are and its zoom; the overlay places a top ruler, a
// left ruler and a corner from that and lets the user drag guides out of
// them. Toolkit-free: the window's view only draws these frames and forwards
// pointer and key events. Without a usable geometry everything is hidden and
// every event passes through to the page.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "util/published.h"

namespace engine {

struct NorvRulerGeom {
  double cx = 0, cy = 0, cw = 0, ch = 0;
  double wx = 0, wy = 0, ww = 0, wh = 0;
  double contentX = 0, contentY = 0;
  double zoom = 0;
  bool operator==(const NorvRulerGeom&) const = default;

  // From the page's "norv_ruler_geom" message: all eleven keys present and
  // numbers, else none.
  static std::optional<NorvRulerGeom> fromDict(const nlohmann::json& dict);
};

struct NorvOverlayRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const NorvOverlayRect&) const = default;
};

class NorvNativeRulersVM {
 public:
  kb::Published<bool> enabled{false};
  kb::Published<std::optional<NorvRulerGeom>> geom{std::nullopt};
  std::function<void(const std::string& kind, double x, double y)> onGuideCreateViewport;
  std::function<void(const std::string& request, double position)> onGuideDialog;
};

// The overlay's state and behaviour (its view draws and forwards).
class NorvNativeRulersContainerView {
 public:
  static constexpr double kRulerThickness = 16;
  static constexpr int kEscapeKeyCode = 53;

  std::weak_ptr<NorvNativeRulersVM> vm;

  // A usable geometry (zoom, ww and wh above 0) shows the rulers; any other
  // hides them.
  void applyGeometry(const std::optional<NorvRulerGeom>& g);
  const std::optional<NorvRulerGeom>& currentGeom() const { return current_; }
  bool shown() const { return current_.has_value(); }
  NorvOverlayRect hRuler() const;
  NorvOverlayRect vRuler() const;
  NorvOverlayRect corner() const;
  NorvOverlayRect guideArea() const;
  // Ruler-local position of document zero, top and left.
  double hRulerBase() const;
  double vRulerBase() const;

  // True when the overlay takes an event at this point (inside a ruler).
  bool hitTest(double x, double y) const;

  // Pointer events in overlay coordinates; press answers whether the
  // overlay took it (false: it goes to the page).
  bool mouseDown(double x, double y);
  void mouseDragged(double x, double y);
  void mouseUp(double x, double y);
  // A key-down while a drag runs; true when swallowed (Escape).
  bool keyDown(int keyCode);

  // While dragging inside the guide area: the guide preview (a line across
  // the guide area), else none.
  std::optional<NorvOverlayRect> ghost() const { return ghost_; }
  // "h" or "v" while a drag runs.
  std::optional<std::string> dragKind() const {
    return dragKind_ ? std::optional<std::string>(std::string(1, *dragKind_)) : std::nullopt;
  }

 private:
  std::optional<NorvRulerGeom> current_;
  std::optional<char> dragKind_;
  double dragStartX_ = 0, dragStartY_ = 0;
  bool draggedOut_ = false;
  bool dragCancelled_ = false;
  std::optional<NorvOverlayRect> ghost_;
};

}  // namespace engine
