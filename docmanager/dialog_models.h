#pragma once
// The models of the document's dialogs and the forms that show them. Each
// form is built over a model the command's closures hold; the form's edits
// are written into the model as they happen, so an OK task reads the model's
// values at the moment it runs.
//
// Form keys (the view's object names are "norv.dialog." + key):
//   Move            horizontal, vertical, distance, angle, preview; buttons cancel, copy, ok
//   Transform       uniform, sx, sy, angle, axis, scaleStrokes, preview; buttons cancel, copy, ok
//   Transform Each  scaleH, scaleV, moveH, moveV, angle, random, preview; buttons cancel, copy, ok
//   Shape           w, h, rx, r, r2, sides, points (as the kind has them); buttons cancel, ok
//   Adjust Colors   hue, saturation, brightness, preview; buttons cancel, ok
//   Drop Shadow     dx, dy, blur, opacity, color; buttons cancel, remove, ok
//   Image Effects   grayscale, sepia, invert, brightness, contrast, saturation, blur; buttons cancel, remove, ok
//   Add Arrowheads  start, end; buttons cancel, ok
//   Guide           value; buttons cancel, ok
//   Document Setup  size, orientation, units, width, height, colorMode, pageToSelection, pageMargin,
//                   showGrid, snapToGrid, gridSize, snapStep, subdivX, subdivY, gridOriginMargin;
//                   buttons cancel, preview, ok
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docmanager/floating_dialog.h"
#include "docmanager/length_format.h"
#include <nlohmann/json_fwd.hpp>

namespace docmanager {

// ---------------------------------------------------------------------------
// Move
// ---------------------------------------------------------------------------

struct NorvMoveModel {
  double horizontal = 0, vertical = 0, distance = 0, angle = 0;
  // distance and angle from the offsets: the angle is atan2(-vertical,
  // horizontal) in degrees (an offset downwards has a negative angle).
  void syncFromOffsets();
  // The offsets from distance and angle.
  void syncFromPolar();
};

// ---------------------------------------------------------------------------
// Transform (scale, rotate, reflect, shear) and Transform Each
// ---------------------------------------------------------------------------

// What the Transform dialog hands its preview and commit: "kind", "sx",
// "sy" (left out while scaling uniformly), "angle", "axis".
struct NorvTransformSpec {
  std::string kind = "scale";
  double sx = 100, sy = 100, angle = 0;
  std::string axis = "vertical";
};
// Reads a specification dictionary: missing or ill-typed entries take
// their defaults ("scale", 100, sy = sx, 0, "vertical").
NorvTransformSpec read_transform_spec(const nlohmann::ordered_json& spec);

struct NorvTransformEachModel {
  double scaleH = 100, scaleV = 100, moveH = 0, moveV = 0, angle = 0;
  bool random = false, preview = false;
};

// ---------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------

struct NorvImageEffectsModel {
  bool grayscale = false, sepia = false, invert = false;
  double brightness = 0, contrast = 0, saturation = 0;  // percent
  double blur = 0;
};

struct NorvDropShadowModel {
  double dx = 3, dy = 3, blur = 3, opacity = 50;
  std::string colorHex = "#000000";
};

// ---------------------------------------------------------------------------
// Document Setup
// ---------------------------------------------------------------------------

enum class NorvOrientation { portrait, landscape };

struct NorvArtboardPreset {
  const char* name;
  double width, height;  // points, portrait
};
// "Letter", "Legal", "Tabloid", "A3", "A4", "A5", "B5"; the last row of the
// size choice is "Custom".
const std::vector<NorvArtboardPreset>& norv_artboard_presets();

struct NorvDocumentSetupModel {
  int size = -1;  // index into the presets; -1 custom
  NorvSetupUnits units = NorvSetupUnits::points;
  double width = 612, height = 792;
  bool usePageSetup = false;
  NorvOrientation orientation = NorvOrientation::portrait;
  int colorMode = 0;  // NorvColorMode: 0 cmyk, 1 rgb
  double pageMargin = 36;
  bool showGrid = false, snapToGrid = false;
  double gridSize = 10, snapStep = 10;
  std::int32_t subdivX = 1, subdivY = 1;
  bool gridOriginMargin = false;
  bool hasSelection = false;
  bool pageToSelection = false;
  std::optional<std::string> readFromPrinter;

  // Loads a page size: width and height when both are positive, the preset
  // that matches (either way round) else custom, landscape when the height
  // is the smaller; the units from the preferences.
  void load(double canvasWidth, double canvasHeight);
  // The grid and margin values as the user defaults hold them.
  void load_grid_defaults();
  // Writes the grid and margin values to the user defaults, clamped.
  void store_grid_defaults() const;
};

// The grid values a Document Setup dialog found when it opened.
struct NorvGridSnapshot {
  bool showGrid = false, snapToGrid = false;
  double pageMargin = 36, gridStep = 10, snapStep = 10;
  std::int32_t subdivX = 1, subdivY = 1;
  bool originMargin = false;
  static NorvGridSnapshot read();
  void write() const;
};

// The page size in the engine's answer "width,height": exactly two numbers,
// both above 0; none otherwise.
std::optional<std::pair<double, double>> page_size_from_text(const std::string& text);

}  // namespace docmanager
