#pragma once
// Pixel storage of a photo document: rectangles, document modes, 8-bit planes
// over raster-engine arrays (so that engine kernels work on a layer's pixels
// in place) and their exact 16-bit twins.
//
// A 16-bit document keeps its samples in the twins; the 8-bit planes are then
// proxies: the high byte of each sample, and a twin from a proxy is sample
// × 257.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TesselVMArray;

namespace photodoc {

// Rows top .. bottom-1, columns left .. right-1.
struct IRect {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;

  bool empty() const { return top >= bottom || left >= right; }
  std::int32_t height() const { return bottom - top; }
  std::int32_t width() const { return right - left; }
  bool operator==(const IRect&) const = default;
};

// The common part; all zeros when the two do not overlap.
IRect intersect(const IRect& a, const IRect& b);
// Smallest rectangle holding both; an empty one contributes nothing.
IRect unite(const IRect& a, const IRect& b);
bool contains(const IRect& outer, const IRect& inner);
IRect offset(const IRect& r, std::int32_t dy, std::int32_t dx);

// Writes the message only when a string is given.
void set_error(std::string_view message, std::string* error);
std::string trim_whitespace(std::string_view s);

enum class Mode : std::uint8_t { Bitmap = 0, Grayscale = 1, Indexed = 2, RGB = 3, CMYK = 4, Lab = 5, Multichannel = 6 };

// "Bitmap" .. "Multichannel"; "?" above 6.
const char* mode_name(Mode m);
// Fixed colour-plane count of a mode; 0 for Multichannel and unknown values.
int colour_plane_count(Mode m);

inline constexpr std::int32_t kTileSize = 256;
inline constexpr std::int32_t kMaxPlaneCols = 30720;

// One plane of 8-bit samples: an owning handle of one engine array. Rows lie a
// stride apart; sample (r, c) is at r × stride + c.
class Plane8 {
 public:
  Plane8() = default;
  explicit Plane8(TesselVMArray* array) : arr_(array) {}
  ~Plane8();
  Plane8(Plane8&& other) noexcept : arr_(other.arr_) { other.arr_ = nullptr; }
  Plane8& operator=(Plane8&& other) noexcept;
  Plane8(const Plane8&) = delete;
  Plane8& operator=(const Plane8&) = delete;

  TesselVMArray* array() const { return arr_; }
  bool has_data() const;
  std::int32_t rows() const;
  std::int32_t cols() const;
  std::int32_t stride() const;
  std::int32_t interleave() const;
  std::uint8_t* data() const;
  std::uint8_t* row(std::int32_t r) const { return data() + static_cast<std::int64_t>(r) * stride(); }
  // rows × stride for a plane with data, else 0.
  std::uint64_t byte_size() const;

  void fill(std::uint8_t value);
  void fill_rect(const IRect& r, std::uint8_t value);
  Plane8 clone() const;
  IRect tile_rect(std::int32_t tile_col, std::int32_t tile_row) const;
  std::vector<std::uint8_t> read_tile(std::int32_t tile_col, std::int32_t tile_row) const;
  // The same bytes into out, replacing what it held; a buffer with room
  // enough is filled in place (no allocation, no zero fill).
  void read_tile(std::int32_t tile_col, std::int32_t tile_row, std::vector<std::uint8_t>& out) const;
  TesselVMArray* release();
  void reset(TesselVMArray* array = nullptr);

 private:
  TesselVMArray* arr_ = nullptr;
};

Plane8 make_plane8(std::int32_t rows, std::int32_t cols, std::uint8_t fill, std::int32_t interleave = 1);
void copy_plane_rect(Plane8& dst, const Plane8& src, const IRect& src_rect, std::int32_t dst_top,
                     std::int32_t dst_left);

// The 16-bit twin: rows × cols native-order samples with no gap between rows.
class DeepPlane {
 public:
  std::uint16_t* samples = nullptr;
  std::int32_t rows = 0;
  std::int32_t cols = 0;

  DeepPlane() = default;
  ~DeepPlane() { reset(); }
  DeepPlane(DeepPlane&& other) noexcept;
  DeepPlane& operator=(DeepPlane&& other) noexcept;
  DeepPlane(const DeepPlane&) = delete;
  DeepPlane& operator=(const DeepPlane&) = delete;

  bool has_data() const { return samples != nullptr; }
  std::uint16_t* row(std::int32_t r) const { return samples + static_cast<std::int64_t>(r) * cols; }
  void fill(std::uint16_t value);
  void fill_rect(const IRect& r, std::uint16_t value);
  DeepPlane clone() const;
  IRect tile_rect(std::int32_t tile_col, std::int32_t tile_row) const;
  std::vector<std::uint8_t> read_tile(std::int32_t tile_col, std::int32_t tile_row) const;
  void reset();
};

DeepPlane make_deep_plane(std::int32_t rows, std::int32_t cols, std::uint16_t fill);
void copy_deep_rect(DeepPlane& dst, const DeepPlane& src, const IRect& src_rect, std::int32_t dst_top,
                    std::int32_t dst_left);

// 8 → 16 is × 257; 16 → 8 keeps the high byte (truncating).
inline std::uint16_t widen_sample(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257u); }
inline std::uint8_t narrow_sample(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
void widen_row(const std::uint8_t* src, std::uint16_t* dst, std::int32_t count);
void narrow_row(const std::uint16_t* src, std::uint8_t* dst, std::int32_t count);

}  // namespace photodoc
