#pragma once
// What the live font preview asks of an editor engine: prepare a preview on
// the text selection, show a family on it without an undo step, and end the
// preview either applying a family for good or restoring the document's
// own fonts.
#include <optional>
#include <string>

namespace engine {

class NorvFontPreviewPort {
 public:
  virtual ~NorvFontPreviewPort() = default;
  // False while the engine cannot take calls yet.
  virtual bool engine_ready() const = 0;
  virtual void js_font_preview_begin_now() = 0;
  virtual void js_font_preview_apply_now(const std::string& family) = 0;
  // With a family: ends the preview and applies the family (one undo step);
  // with none or an empty one: ends the preview, restoring the fonts.
  virtual void js_font_preview_end_now(const std::optional<std::string>& family) = 0;
};

}  // namespace engine
