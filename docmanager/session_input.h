#pragma once
// Replays recorded input (JSON objects, as session-replay reads them) on a
// document's canvas and manager the way the window delivers it: mouse events
// in view points to the canvas; keys to the canvas's chords first, then the
// Edit menu's key equivalents (Ctrl+X, C, V, A), then the canvas's key
// handling; typed text, tool choices, named commands and clock waits.
//
// SessionWindow is the window around the canvas: it knows the pointer and
// the held modifiers, offers the general pasteboard as the canvas's
// clipboard, and takes the menu actions the canvas sends.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "canvas/norv_skia_view.h"

namespace docmanager {

class NorvDocManager;

class SessionWindow final : public canvas::CanvasPlatform, public canvas::ClipboardPort {
 public:
  bool hasWindow() const override { return true; }
  bool windowVisible() const override { return true; }
  double windowBackingScale() const override { return 1; }
  void layerContentsChanged() override {}
  canvas::ModifierFlags currentModifierFlags() const override { return modifiers; }
  std::optional<svgscene::Point> currentMouseLocation() const override { return mouse; }
  bool sendAction(std::string_view action, std::string_view argument, std::string_view title) override;
  const canvas::ClipboardPort* clipboard() const override { return this; }
  std::optional<std::string> text(std::string_view mime) const override;
  bool hasType(std::string_view mime) const override { return text(mime).has_value(); }

  canvas::ModifierFlags modifiers = 0;
  std::optional<svgscene::Point> mouse;
  // Menu actions the canvas sent that nothing here takes (for tests).
  std::vector<std::string> unhandledActions;
  NorvDocManager* manager = nullptr;
};

class SessionInput {
 public:
  SessionInput(NorvDocManager& manager, canvas::NorvSkiaView& view, SessionWindow& window)
      : manager_(manager), view_(view), window_(window) {
    window_.manager = &manager;
  }
  // Empty, or why the event could not be replayed.
  std::string replay(const nlohmann::ordered_json& event);

 private:
  std::string mouse(const std::string& phase, double x, double y, canvas::ModifierFlags mods);
  std::string key(const std::string& name, canvas::ModifierFlags mods);
  std::string text(const std::string& characters);

  NorvDocManager& manager_;
  canvas::NorvSkiaView& view_;
  SessionWindow& window_;
  bool buttonDown_ = false;
};

// The canvas's modifier flags for a "mods" list (ctrl = Command, alt =
// Option, meta = Control); an error text for an unknown entry.
std::string parse_key_mods(const nlohmann::ordered_json& mods, canvas::ModifierFlags& out);

}  // namespace docmanager
