#pragma once
// The font request of the text engine and the description of a variation
// axis of an installed typeface.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/style_values.h"

namespace svgscene {

struct TextFont {
  std::string familyList = "Sans";  // CSS family list as written
  double size = 24;
  int cssWeight = 400;  // 1..1000
  int slant = 0;        // 0 upright, 1 italic, 2 oblique
  double letterSpacing = 0;
  double wordSpacing = 0;
  bool kern = true;
  int width = 5;  // CSS width class 1..9
  double stretchPct = 100;
  std::vector<FontVarAxis> axes;
  double hScale = 1;
  double vScale = 1;
};

struct FontAxisInfo {
  std::uint32_t tag = 0;
  double minimum = 0;
  double def = 0;
  double maximum = 0;
  bool hidden = false;
};

}  // namespace svgscene
