#pragma once
// Replays one recorded input event (a JSON object, as session-replay reads
// them) on a document's manager and canvas, the way the window would deliver
// it: mouse events in view pixels to the canvas; keys to the canvas's chords
// first, then the Edit menu's equivalents (Ctrl+X, C, V, A), then the
// canvas's key handling; typed text, tool choices, named commands and clock
// waits. The answer is empty, or the reason the event could not be replayed.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace canvas {
class NorvSkiaView;
}

namespace docmanager {

class NorvDocManager;

struct KeyMods {
  bool ctrl = false, shift = false, alt = false, meta = false;
};

class SessionInput {
 public:
  SessionInput(NorvDocManager& manager, canvas::NorvSkiaView& view) : manager_(manager), view_(view) {}
  std::string replay(const nlohmann::ordered_json& event);

 private:
  std::string mouse(const std::string& phase, double x, double y, const KeyMods& mods);
  std::string key(const std::string& name, const KeyMods& mods);
  std::string text(const std::string& characters);

  NorvDocManager& manager_;
  canvas::NorvSkiaView& view_;
};

// The modifiers of a "mods" list; an error text for an unknown entry.
std::string parse_key_mods(const nlohmann::ordered_json& mods, KeyMods& out);

}  // namespace docmanager
