#pragma once
// Colour-lookup side files: .cube and .3dl texts read into one lookup record,
// a three-dimensional lattice of output colours.
//
// A lookup file is outside input. The readers accept at most 128 lattice
// points per axis (2 097 152 entries), reserve room only after checking that,
// stop at the first surplus entry, and reject every line that is not what its
// place in the file calls for with a message naming the fault.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {
struct ColorLookup3D;
}

namespace photodoc {

struct ColorLookup {
  std::int32_t size = 0;  // N, lattice points per axis
  std::array<float, 3> domain_min{0, 0, 0};
  std::array<float, 3> domain_max{1, 1, 1};
  std::string title;
  // N³ output triples (red, green, blue); the triple of lattice point
  // (r, g, b) starts at 3 × (r + g·N + b·N²): red varies fastest.
  std::vector<float> data;

  static constexpr std::int32_t kMinSize = 2;
  static constexpr std::int32_t kMaxSize = 128;

  // 2 ≤ N ≤ 128, exactly 3·N³ floats, and a non-empty domain on each axis.
  bool valid() const;
  void reset();
};

// Reads white-space separated numbers into `out` (emptied first). False when
// something that is not white space cannot be read as a finite number (a
// word, letters right after a number), or when there is no number at all.
bool parse_numbers(std::string_view text, std::vector<double>& out);

// The readers. A null `bytes` is an empty file. On failure the message goes
// to `error` (when given) and the record holds whatever was read so far.
bool parse_cube_lut(const char* bytes, std::size_t length, ColorLookup& record, std::string* error);
bool parse_3dl_lut(const char* bytes, std::size_t length, ColorLookup& record, std::string* error);
// .3dl when `extension` is exactly "3dl" (callers pass it lower-cased),
// otherwise .cube.
bool load_color_lookup(const char* bytes, std::size_t length, std::string_view extension, ColorLookup& record,
                       std::string* error);

// Little-endian bytes of the parameter blocks: appends a float or a 16-bit
// word least significant first, and reads them back.
void put_float_le(std::vector<std::uint8_t>& out, float value);
void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t value);
std::uint16_t get_u16_le(const std::uint8_t* bytes);
float get_float_le(const std::uint8_t* bytes);

// The lookup parameter block of a Color Lookup layer ("CLUT", version 1):
// magic, version, N, the domain, the title (cut to 255 bytes) and the
// lattice, all little-endian. Empty when the record is not valid.
std::vector<std::uint8_t> encode_color_lookup(const ColorLookup& record);
// True when the block is whole and the record read from it valid.
bool decode_color_lookup(const std::uint8_t* bytes, std::size_t length, ColorLookup& record);

// The record as a lookup the drawing layer applies to pixels; null when the
// record is not valid.
std::shared_ptr<const gfx::ColorLookup3D> lut_color_filter(const ColorLookup& record);

}  // namespace photodoc
