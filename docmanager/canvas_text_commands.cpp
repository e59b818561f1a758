#include "docmanager/canvas_text_commands.h"

#include "canvas/norv_skia_view.h"

namespace docmanager {

namespace {

// The canvas's area-text fit, wrap and thread commands are still being
// written; until they are public on the view, this port answers that none
// of them applies and does nothing, exactly as a canvas without a vector
// scene would.
class NativeCanvasTextCommands final : public NorvCanvasTextCommands {
 public:
  explicit NativeCanvasTextCommands(std::weak_ptr<canvas::NorvSkiaView> view) : view_(std::move(view)) {}
  bool canFitAreaTextToContent() const override { return false; }
  bool fitAreaTextToContent() override { return false; }
  bool canFitHeadline() const override { return false; }
  bool fitHeadline() override { return false; }
  Caps textWrapCaps() const override { return {}; }
  void textWrapMake() override {}
  void textWrapRelease() override {}
  Caps textThreadCaps() const override { return {}; }
  void textThreadCreate() override {}
  void textThreadRelease() override {}
  void textThreadRemove() override {}

 private:
  std::weak_ptr<canvas::NorvSkiaView> view_;
};

}  // namespace

std::shared_ptr<NorvCanvasTextCommands> native_canvas_text_commands(std::weak_ptr<canvas::NorvSkiaView> view) {
  if (view.expired()) return nullptr;
  return std::make_shared<NativeCanvasTextCommands>(std::move(view));
}

bool caps_flag(const NorvCanvasTextCommands::Caps& caps, const char* key) {
  auto it = caps.find(key);
  return it != caps.end() && it->second != 0;
}

}  // namespace docmanager
