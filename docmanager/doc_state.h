#pragma once
// The photo document's state as the menus see it: one value record taken in
// one pass over the photo model, which every enable condition of the photo
// commands reads (docmanager/gates.h). A window without a photo document
// gets the shared empty record.
//
// The document manager keeps the record for the rest of the input event it
// was built in (NorvDocManager::doc_state), so a menu that validates dozens
// of rows while it opens builds it once. Input events are told apart by a
// serial that the application's event filter advances (NorvInputEvent).
#include <cstdint>
#include <optional>
#include <string>

namespace docmanager {

// Colour modes of photo documents. The raw values are stored (defaults,
// files); a value outside 0...6 can occur and matches no named mode.
enum class NorvPhotoMode : std::int64_t {
  bitmap = 0,
  grayscale = 1,
  indexedColor = 2,
  rgbColor = 3,
  cmykColor = 4,
  labColor = 5,
  multichannel = 6,
};

// The kind of the active layer.
enum class NorvPhotoLayerKind : std::int64_t {
  none = 0,
  pixel = 1,
  group = 2,
  smartObject = 3,
  adjustment = 4,
};

struct NorvDocState {
  NorvPhotoMode mode = NorvPhotoMode::rgbColor;
  std::int64_t rows = 0;  // height in pixels
  std::int64_t cols = 0;  // width in pixels
  double dpi = 72.0;
  bool hasSelection = false;
  bool isWholeImageSelection = false;
  bool isRectSelection = false;  // a plain rectangle, no partial mask
  NorvPhotoLayerKind layerKind = NorvPhotoLayerKind::none;
  std::int64_t layerCount = 0;
  std::int64_t visibleLayerCount = 0;
  // Colour channels of the mode (Multichannel: the planes of the active
  // pixel layer, else of the background layer, else 0).
  std::int64_t channelCount = 0;
  std::int64_t alphaChannelCount = 0;
  bool hasLayerMask = false;
  bool hasPaths = false;
  bool hasVectorMask = false;
  bool vectorMaskEnabled = true;
  bool hasWorkPath = false;
  bool canUndo = false;
  bool canRedo = false;
  bool isProcessing = false;  // the manager's photo_is_processing
  bool isPhoto = false;       // true in every record built from a photo document
  bool isBackgroundLayer = false;
  bool layerBelowIsPixel = false;
  bool activeLayerHasTransparency = false;
  bool hasLayerBelow = false;
  bool activeLayerClipped = false;
  std::uint64_t activeLayerId = 0;  // 0: no active layer
  bool hasClipboardImage = false;
  bool hasLastFilter = false;
  bool isAlphaChannelActive = false;  // an alpha channel or the quick mask
  // Painting goes to a mask, the quick mask or an alpha channel.
  bool isChannelTarget = false;
  // Open Grayscale photo documents of exactly this size (this one included).
  std::int64_t sameSizeGrayDocumentCount = 0;
  std::int64_t bitDepth = 8;

  friend bool operator==(const NorvDocState&, const NorvDocState&) = default;

  // The record of a window without a photo document, made once.
  static const NorvDocState& empty();

  // "800 px × 600 px (72 ppi)", one decimal for a resolution that is not
  // whole ("72.5 ppi"); empty for a record that is not a photo's.
  static std::string dimensionsText(const NorvDocState& state);
};

// The gate evaluators read the record through this name; the record is the
// one provider there is.
using NorvDocStateProviding = NorvDocState;

// The input event being handled, as a serial: the application's event filter
// begins a new one for every input event it sees and ends it when timers and
// queued tasks run. A snapshot kept for one serial is never reused for
// another. Main thread only.
class NorvInputEvent {
 public:
  // The serial of the input event being handled; none between input events
  // (a timer, a queued task) and before the first.
  static std::optional<std::uint64_t> current();
  // A new input event is being handled: its serial (never 0, never reused).
  static std::uint64_t begin();
  // No input event is being handled now.
  static void end();
};

}  // namespace docmanager
