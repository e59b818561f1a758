/*
 * Adapts a canvas view, held weakly, to the port of text commands. Each override goes through one
 * helper, which locks the view for a single call and hands back a neutral fallback when the view
 * is gone. Capability answers arrive as JSON and are flattened to a map of 0 and 1, which
 * caps_flag then reads.
 */
#include "docmanager/canvas_text_commands.h"

#include "canvas/norv_skia_view.h"

namespace docmanager {

namespace {

// The canvas's answers as key to number; a key whose value is not a number
// reads as 0.
NorvCanvasTextCommands::Caps caps_of(const nlohmann::ordered_json& j) {
  NorvCanvasTextCommands::Caps out;
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    // Booleans and numbers both collapse to 0 or 1, so 2.5 is stored as 1; a string or null is
    // stored as 0, with its key still present.
    out[it.key()] = v.is_boolean() ? (v.get<bool>() ? 1 : 0) : v.is_number() ? (v.get<double>() != 0 ? 1 : 0) : 0;
  }
  return out;
}

// Every call asks the view when it still exists; a view gone answers as a
// canvas without a vector scene does.
class NativeCanvasTextCommands final : public NorvCanvasTextCommands {
 public:
  explicit NativeCanvasTextCommands(std::weak_ptr<canvas::NorvSkiaView> view) : view_(std::move(view)) {}
  bool canFitAreaTextToContent() const override {
    return ask(false, [](auto& v) { return v.canFitAreaTextToContent(); });
  }
  bool fitAreaTextToContent() override {
    return ask(false, [](auto& v) { return v.fitAreaTextToContent(); });
  }
  bool canFitHeadline() const override {
    return ask(false, [](auto& v) { return v.canFitHeadline(); });
  }
  bool fitHeadline() override {
    return ask(false, [](auto& v) { return v.fitHeadline(); });
  }
  Caps textWrapCaps() const override {
    return ask(Caps{}, [](auto& v) { return caps_of(v.textWrapCaps()); });
  }
  void textWrapMake() override {
    // The answer is dropped; the false only makes ask's T a bool, so the view's result must
    // convert to bool.
    ask(false, [](auto& v) { return v.textWrapMake(); });
  }
  void textWrapRelease() override {
    ask(false, [](auto& v) { return v.textWrapRelease(); });
  }
  Caps textThreadCaps() const override {
    return ask(Caps{}, [](auto& v) { return caps_of(v.textThreadCaps()); });
  }
  void textThreadCreate() override {
    ask(false, [](auto& v) { return v.textThreadCreate(); });
  }
  void textThreadRelease() override {
    ask(false, [](auto& v) { return v.textThreadRelease(); });
  }
  void textThreadRemove() override {
    ask(false, [](auto& v) { return v.textThreadRemove(); });
  }

 private:
  template <class T, class Fn>
  T ask(T fallback, Fn fn) const {
    // The locked pointer keeps the view alive until fn returns, even if its last other owner lets
    // go meanwhile.
    auto v = view_.lock();
    return v ? static_cast<T>(fn(*v)) : fallback;
  }
  std::weak_ptr<canvas::NorvSkiaView> view_;
};

}  // namespace

std::shared_ptr<NorvCanvasTextCommands> native_canvas_text_commands(std::weak_ptr<canvas::NorvSkiaView> view) {
  // Callers must test for null. A view that dies later leaves a port whose calls return their
  // fallbacks.
  if (view.expired()) return nullptr;
  return std::make_shared<NativeCanvasTextCommands>(std::move(view));
}

bool caps_flag(const NorvCanvasTextCommands::Caps& caps, const char* key) {
  auto it = caps.find(key);
  return it != caps.end() && it->second != 0;
}

}  // namespace docmanager
