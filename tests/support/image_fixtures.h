#pragma once
// Small image files made in code for the decode tests: PNG (8/16-bit,
// palette, iCCP), JPEG (RGB or CMYK with a hand-written Exif orientation)
// and TIFF (grey, RGB, CMYK, palette, orientation tag).
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct PngSpec {
  int width = 1, height = 1;
  int bit_depth = 8;
  int color_type = 2;                 // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::vector<std::uint16_t> samples;  // interleaved, one entry per sample (or per index)
  std::vector<std::uint8_t> palette;   // RGB triples for colour type 3
  std::vector<std::uint8_t> icc;       // written as iCCP when not empty
  bool header_only = false;            // IHDR and IEND, no pixel data
};
std::vector<std::uint8_t> make_png(const PngSpec& spec);

struct JpegSpec {
  int width = 8, height = 8;
  bool cmyk = false;                  // four samples per pixel (stored as written, Adobe marker)
  std::vector<std::uint8_t> samples;  // interleaved
  int exif_orientation = 0;           // 0: no Exif segment
};
std::vector<std::uint8_t> make_jpeg(const JpegSpec& spec);

struct TiffSpec {
  int width = 1, height = 1;
  int bits = 8;
  int photometric = 2;  // 1 grey, 2 RGB, 3 palette, 5 separated (CMYK)
  int samples_per_pixel = 3;
  int extra_alpha = 0;  // 0 none, 1 associated, 2 unassociated
  std::vector<std::uint16_t> samples;
  std::vector<std::uint16_t> colormap;  // 3 × 2^bits entries for palette images
  int orientation = 1;
  double dpi = 0;
};
std::vector<std::uint8_t> make_tiff(const TiffSpec& spec);

}  // namespace fixtures
