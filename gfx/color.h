#pragma once
// Colour words of the drawing layer: 32-bit unpremultiplied ARGB, alpha in
// the top byte (the same layout as a Skia SkColor), and the premultiplied
// pixel word of ARGB32 buffers.

#include <cstdint>

namespace gfx {

using Color = uint32_t;  // unpremultiplied 0xAARRGGBB

inline constexpr Color kColorTransparent = 0x00000000;
inline constexpr Color kColorBlack = 0xFF000000;
inline constexpr Color kColorWhite = 0xFFFFFFFF;

inline constexpr Color ColorSetARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
inline constexpr unsigned ColorGetA(Color c) { return (c >> 24) & 0xFF; }
inline constexpr unsigned ColorGetR(Color c) { return (c >> 16) & 0xFF; }
inline constexpr unsigned ColorGetG(Color c) { return (c >> 8) & 0xFF; }
inline constexpr unsigned ColorGetB(Color c) { return c & 0xFF; }
inline constexpr Color ColorSetA(Color c, unsigned a) { return (c & 0x00FFFFFFu) | ((a & 0xFFu) << 24); }

// Premultiplied pixel word (native-endian uint32 0xAARRGGBB with colour
// channels already multiplied by alpha): the layout of cairo's ARGB32 and
// QImage::Format_ARGB32_Premultiplied.
using PMColor = uint32_t;

// x*a/255 rounded, exact for 8-bit values.
inline constexpr unsigned MulDiv255(unsigned x, unsigned a) {
  unsigned t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

inline constexpr PMColor PremultiplyColor(Color c) {
  const unsigned a = ColorGetA(c);
  return (a << 24) | (MulDiv255(ColorGetR(c), a) << 16) | (MulDiv255(ColorGetG(c), a) << 8) |
         MulDiv255(ColorGetB(c), a);
}

inline constexpr Color UnpremultiplyColor(PMColor p) {
  const unsigned a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto un = [a](unsigned v) {
    unsigned r = (v * 255 + a / 2) / a;
    return r > 255 ? 255u : r;
  };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

}  // namespace gfx
