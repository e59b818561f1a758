// NorvDocManager::showColorPicker and the window's four handlers.
#include "docmanager/color_window.h"

#include "docmanager/norv_doc_manager.h"
#include "engine/norv_skia_engine.h"
#include "engine/payload.h"
#include "scene/core/text_chars.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {

namespace {

// Shared by every handler of one window: the opener hears the outcome once,
// whichever of OK, Cancel and the close notification comes first.
struct FinishOnce {
  bool done = false;
  ColorFinish finish;
  void run(bool committed) {
    if (done) return;
    done = true;
    if (finish) finish(committed);
  }
};

// Ends a live preview: the flag is cleared before any final apply, and the
// model's preview rolled back.
void clear_preview(const std::shared_ptr<engine::NorvSkiaEngine>& e) {
  if (!e || !e->paintPreviewActive) return;
  e->paintPreviewActive = false;
  if (e->native_model) e->native_model->masterClearColorPreview();
  if (e->onTransformPreviewRepaint) e->onTransformPreviewRepaint();
}

}  // namespace

KBColorRGBA parse_hex_color(std::string_view text) {
  text = svgscene::trim_ascii_space(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  KBColorRGBA black{0, 0, 0, 1};
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return black;
  for (char c : text)
    if (svgscene::hex_digit_value(c) < 0) return black;
  auto channel = [&](int i) {
    if (text.size() == 3) return svgscene::hex_digit_value(text[static_cast<std::size_t>(i)]) * 17 / 255.0;
    return (svgscene::hex_digit_value(text[static_cast<std::size_t>(2 * i)]) * 16 + svgscene::hex_digit_value(text[static_cast<std::size_t>(2 * i + 1)])) /
           255.0;
  };
  return {channel(0), channel(1), channel(2), 1};
}

std::string color_to_hex(const KBColorRGBA& colour) {
  std::string out = "#";
  if (const std::optional<std::string> digits = engine::colorHexDigits(colour.red, colour.green, colour.blue)) {
    out.append(*digits);
  } else {
    out.append("000000");
  }
  return out;
}

void NorvDocManager::showColorPicker(const std::optional<std::string>& seedHex, const std::string& title,
                                     const std::optional<std::string>& pinTarget, ColorFinish onFinish,
                                     ColorApply onApply) {
  (void)pinTarget;  // pinned CMYK values wait for the document swatches
  // One window per document: the open one is closed first, so its opener
  // hears "not committed" and its preview ends before the new one shows.
  if (color_window) {
    std::shared_ptr<ColorPanel> old = std::move(color_window);  // leaves the field empty
    old->close();
  }
  if (!color_panel_host) return;
  auto once = std::make_shared<FinishOnce>();
  once->finish = std::move(onFinish);
  auto apply = std::make_shared<ColorApply>(std::move(onApply));
  // The handlers keep the engine as it was when the window opened, and the
  // manager only weakly.
  std::shared_ptr<engine::NorvSkiaEngine> e = has_engine() ? current_skia_engine() : nullptr;
  std::weak_ptr<NorvDocManager> weak = weak_from_this();

  std::string seed = seedHex.value_or("#000000");
  if (seed.empty() || seed == "none") seed = "#000000";
  const std::string seed_text = color_to_hex(parse_hex_color(seed));

  auto close_window = [weak] {
    if (std::shared_ptr<NorvDocManager> m = weak.lock()) {
      if (std::shared_ptr<ColorPanel> w = std::move(m->color_window)) w->close();
    }
  };

  ColorPanelCallbacks cb;
  cb.on_change = [e, apply](const std::string& hex) {
    if (e) e->paintPreviewActive = true;
    if (*apply) (*apply)(parse_hex_color(hex));
  };
  cb.on_ok = [e, apply, once, close_window](const std::string& hex, const std::optional<std::array<double, 4>>&) {
    clear_preview(e);
    if (*apply) (*apply)(parse_hex_color(hex));
    once->run(true);
    close_window();
  };
  cb.on_cancel = [e, once, close_window] {
    clear_preview(e);
    once->run(false);
    close_window();
  };
  cb.on_will_close = [e, once, weak] {
    clear_preview(e);
    once->run(false);
    // The keyboard goes back to the document once the window is gone.
    if (std::shared_ptr<NorvDocManager> m = weak.lock()) {
      m->task([](NorvDocManager& doc) { doc.focus_canvas(); });
    }
  };
  color_window = color_panel_host->present(title, seed_text, std::move(cb));
}

}  // namespace docmanager
