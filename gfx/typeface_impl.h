#pragma once
// Inside of gfx::Typeface, shared by the typeface, font and shaper sources
// only. Nothing outside gfx/ includes this header.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gfx/typeface.h"

namespace gfx {

struct Typeface::Impl {
  std::string path;
  int index = 0;  // as given, named instance in the upper 16 bits
  std::uint32_t id = 0;
  std::string family;
  FontStyle style;
  int upem = 1000;

  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  // Immutable shaping font at kUnitsScale positions per font unit, with the
  // variation coordinates applied.
  hb_font_t* hb_font = nullptr;

  // FreeType face for variation queries; FreeType faces are not thread-safe.
  mutable std::mutex ft_mutex;
  FT_Face ft_face = nullptr;

  std::vector<VariationAxis> axes;
  std::vector<VariationCoordinate> coords;  // one per axis when variable

  // Horizontal baselines of the BASE table, read on first use (font units
  // above the roman baseline, one per Typeface::BaselineTag).
  mutable std::once_flag baselines_once;
  mutable std::array<std::optional<double>, 5> baselines;

  ~Impl();

  // Size-to-HarfBuzz-position factor: positions come back in font units
  // times this.
  static constexpr int kUnitsScale = 64;
  double to_pixels(float size) const { return double(size) / (double(upem) * kUnitsScale); }
};

}  // namespace gfx
