#pragma once
// The document manager's port to a photo document's model: the questions
// the menu snapshot, the status bar and the photo commands ask, and the few
// operations the manager runs on it. Every answer of the base class is the
// one a model without a document gives; the application's model answers
// "no photo document" until photo documents exist, and tests give fakes that
// override what they need.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docmanager/doc_state.h"

namespace canvas {
class NorvSkiaView;
}

namespace docmanager {

// Facts about one layer that the menus read.
struct NorvPhotoLayerInfo {
  bool hasVectorMask = false;
  bool vectorMaskEnabled = true;
  bool clipToBelow = false;
  bool maskEnabled = true;
};

struct NorvPhotoPathInfo {
  std::string name;
  bool isWorkPath = false;
};

// The initial contents of a new document, the photo model's raw value,
// passed through unchanged.
using NorvPhotoContents = std::int64_t;

class PhotoModel {
 public:
  virtual ~PhotoModel() = default;

  virtual bool hasDocument() const { return false; }
  // 3 (RGB Color) without a document.
  virtual NorvPhotoMode mode() const { return NorvPhotoMode::rgbColor; }
  virtual std::int64_t bitDepth() const { return 8; }
  virtual std::int64_t rows() const { return 0; }
  virtual std::int64_t cols() const { return 0; }
  virtual double dpi() const { return 72.0; }
  virtual bool hasSelection() const { return false; }
  virtual bool isWholeImageSelection() const { return false; }
  virtual bool isRectSelection() const { return false; }
  virtual NorvPhotoLayerKind activeLayerKind() const { return NorvPhotoLayerKind::none; }
  virtual std::int64_t layerCount() const { return 0; }
  virtual std::int64_t visibleLayerCount() const { return 0; }
  virtual std::int64_t channelCount() const { return 0; }
  virtual std::int64_t alphaChannelCount() const { return 0; }
  virtual bool activeLayerHasMask() const { return false; }
  virtual std::vector<NorvPhotoPathInfo> paths() const { return {}; }
  virtual std::optional<NorvPhotoLayerInfo> layerInfo(std::uint64_t /*layerId*/) const { return std::nullopt; }
  virtual bool canUndo() const { return false; }
  virtual bool canRedo() const { return false; }
  virtual bool activeLayerIsBackground() const { return false; }
  virtual bool activeLayerBelowIsPixel() const { return false; }
  virtual bool activeLayerHasTransparency() const { return false; }
  virtual std::uint64_t activeLayerId() const { return 0; }
  // The layer below the given one; 0 when none.
  virtual std::uint64_t layerBelow(std::uint64_t /*layerId*/) const { return 0; }
  // The pasteboard holds an image, or the model's own clip holds pixels.
  virtual bool hasClipboardImage() const { return false; }
  virtual std::string lastFilterId() const { return {}; }
  // The quick mask's channel while it is on, else the active alpha
  // channel; -1 when none.
  virtual std::int64_t activeAlphaChannelIndex() const { return -1; }
  // 0 the layer's pixels, 1 the layer mask, 2 the quick mask or an alpha
  // channel.
  virtual std::int64_t activePaintTarget() const { return 0; }
  virtual bool selectionHidden() const { return false; }
  virtual bool quickMaskActive() const { return false; }
  virtual bool maskTargeted() const { return false; }

  virtual bool isDirty() const { return false; }
  virtual std::int64_t undoCursor() const { return 0; }
  virtual std::string undoLabel() const { return {}; }
  virtual std::string redoLabel() const { return {}; }
  // Whether a step was taken.
  virtual bool undo() { return false; }
  virtual bool redo() { return false; }

  // Makes the canvas display and edit this document.
  virtual void bindToSkiaView(canvas::NorvSkiaView& /*view*/) {}
  // A new document; false with a message (or none) when refused.
  virtual bool newDocument(std::int64_t width, std::int64_t height, double dpi, NorvPhotoMode mode,
                           NorvPhotoContents contents, std::uint32_t backgroundRGB, std::optional<std::string>* error);
  virtual std::string summary() const { return {}; }
  virtual std::int64_t flatBytes() const { return 0; }
  virtual std::int64_t layeredBytes() const { return 0; }

  // Called on the main thread after every change of the document.
  std::function<void()> documentDidChange;
};

// The model of a build without photo documents: never holds one and
// refuses to make one.
class NoPhotoDocumentModel final : public PhotoModel {
 public:
  static constexpr const char* kMessage = "photo documents are not available in this version of Tavelle";
  bool newDocument(std::int64_t width, std::int64_t height, double dpi, NorvPhotoMode mode, NorvPhotoContents contents,
                   std::uint32_t backgroundRGB, std::optional<std::string>* error) override;
};

// Colour texts of the photo commands ("#ff8000"); blanks and tabs around
// them are ignored.
// A number sign and exactly six hexadecimal digits.
bool isValidHexColor(std::string_view text);
// 0xRRGGBB from six hexadecimal digits, with or without the number sign;
// white (black) for anything else.
std::uint32_t parseHexColorOrWhite(std::string_view text);
std::uint32_t parseHexColorOrBlack(std::string_view text);

// A byte count as the status bar shows it: "512.0K", "3.4M", "1.25G".
std::string photo_size_text(std::int64_t bytes);

}  // namespace docmanager
