#pragma once
// The state and the OK answers of the Object menu's small dialogs, without
// a toolkit: the views bind these fields and call result(); the commands
// apply what result() hands back. Each starts at the values a fresh dialog
// shows, so result() of an untouched model is what OK gives at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace docmanager {

// Rasterize: the resolution in pixels per inch and the background.
struct NorvRasterizeDialogModel {
  enum class Resolution { screen, medium, high, other };
  Resolution resolution = Resolution::high;
  double customPPI = 300;
  bool whiteBackground = false;

  // 72, 150, 300 or the custom value; one that is not finite or below 1
  // gives 300, one above 2400 gives 2400.
  double effectivePPI() const;
};

// Expand: whether strokes become filled outlines too.
struct NorvExpandDialogModel {
  bool outlineStroke = true;
};

// Flatten Transparency: the colour text of the background.
struct NorvFlattenTransparencyDialogModel {
  enum class Background { white, black, custom };
  Background background = Background::white;
  std::string customHex = "#FFFFFF";

  // "#FFFFFF", "#000000" or the custom text exactly as typed.
  std::string colorText() const;
};

// Create Gradient Mesh: grid size, shading and highlight.
struct NorvCreateGradientMeshDialogModel {
  enum class Appearance { flat, toCenter, toEdge };
  std::int64_t rows = 4, cols = 4;
  Appearance appearance = Appearance::toCenter;
  double highlightPercent = 100;
  struct Result {
    std::int64_t rows, cols;
    Appearance appearance;
    double highlight;  // 0..1
  };
  Result result() const;
};

// Object Mosaic: tiles, spacing, grey output, delete the image.
struct NorvObjectMosaicDialogModel {
  double currentWidth = 0, currentHeight = 0;  // only shown
  std::int64_t tilesWide = 20, tilesHigh = 20;
  double spacingX = 0, spacingY = 0;
  bool grayscale = false;
  bool deleteRaster = true;
  struct Result {
    std::int64_t tilesWide, tilesHigh;
    double spacingX, spacingY;
    bool grayscale, deleteRaster;
  };
  Result result() const;
};

// Blend Options: the step count, 1..256.
struct NorvBlendOptionsDialogModel {
  bool appliesToSelection = false;
  std::int64_t steps = 8;
  std::int64_t result() const;
};

// Average: the axis code the canvas takes ("y" horizontal, "x" vertical,
// "both").
struct NorvAverageAxisDialogModel {
  enum class Axis { horizontal, vertical, both };
  Axis axis = Axis::both;
  std::string code() const;
};

// Offset Path: the offset typed in the preferred unit, and the join.
struct NorvOffsetPathDialogModel {
  double offset = 10;          // in `unit`
  std::string join = "miter";  // "miter", "round", "bevel"
  std::string unit = "pt";     // the preferences' unit abbreviation
  // The offset in points.
  double offsetPoints() const;
};

// Points per unit of an abbreviation ("pc" 12, "in" 72, "mm" 72/25.4, "cm"
// 72/2.54, anything else 1).
double points_per_unit(std::string_view abbreviation);

// The stored blend steps (`norv_blend_steps`): 8 when absent or not above
// 0, at most 256.
std::int64_t stored_blend_steps();

// "#RRGGBB" of a seed colour text; "#000000" when it does not read.
std::string mesh_seed_hex(std::string_view seed);
// The (rows + 1) x (cols + 1) corner colours of a new mesh lifted towards
// white by the highlight, as [[{"color", "opacity"}...]...].
nlohmann::ordered_json mesh_color_grid(std::string_view seed, std::int64_t rows, std::int64_t cols,
                                       NorvCreateGradientMeshDialogModel::Appearance appearance, double highlight);

}  // namespace docmanager
