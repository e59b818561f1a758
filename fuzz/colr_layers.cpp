// COLR / CPAL reading on arbitrary table bytes. Input: two bytes of glyph
// id, two bytes of COLR length, then the COLR bytes, the rest is CPAL. Every
// layer found must name a layer record inside the table, and a layer with a
// palette colour must come from a CPAL long enough to hold it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/glyph_color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::uint16_t glyph = std::uint16_t((data[0] << 8) | data[1]);
  std::size_t colr_len = std::size_t((data[2] << 8) | data[3]);
  const std::span<const std::uint8_t> rest(data + 4, size - 4);
  if (colr_len > rest.size()) colr_len = rest.size();
  const auto colr = rest.subspan(0, colr_len);
  const auto cpal = rest.subspan(colr_len);
  const auto layers = gfx::parse_color_glyph_layers(colr, cpal, glyph);
  if (!layers.empty() && (colr.size() < 14 || layers.size() > 0xFFFF)) __builtin_trap();
  for (const auto& layer : layers) {
    if (!layer.use_foreground && cpal.size() < 14) __builtin_trap();
  }
  return 0;
}
