#pragma once
// What the Type menu's fit, wrap and thread commands ask of the main canvas:
// the canvas does the text work and its own undo step, and answers which of
// the commands apply to its current selection. The document manager reaches
// it through this port only (tests give a fake); a canvas that is gone is no
// port at all.
#include <map>
#include <memory>
#include <string>

namespace canvas {
class NorvSkiaView;
}

namespace docmanager {

class NorvCanvasTextCommands {
 public:
  // Capability answers: a key mapped to a number read as a Boolean.
  using Caps = std::map<std::string, int>;
  virtual ~NorvCanvasTextCommands() = default;

  virtual bool canFitAreaTextToContent() const = 0;
  virtual bool fitAreaTextToContent() = 0;
  virtual bool canFitHeadline() const = 0;
  virtual bool fitHeadline() = 0;
  // "make", "release".
  virtual Caps textWrapCaps() const = 0;
  virtual void textWrapMake() = 0;
  virtual void textWrapRelease() = 0;
  // "create", "release", "remove".
  virtual Caps textThreadCaps() const = 0;
  virtual void textThreadCreate() = 0;
  virtual void textThreadRelease() = 0;
  virtual void textThreadRemove() = 0;
};

// The port over a canvas view, held weakly.
std::shared_ptr<NorvCanvasTextCommands> native_canvas_text_commands(std::weak_ptr<canvas::NorvSkiaView> view);

// True when the key is present and not 0.
bool caps_flag(const NorvCanvasTextCommands::Caps& caps, const char* key);

}  // namespace docmanager
