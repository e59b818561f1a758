#pragma once
// Ordinary image files (PNG, JPEG, TIFF, WebP, GIF, BMP) become photo
// documents with one pixel layer: 16 bits per channel for deep grey and RGB
// sources, 8-bit RGB, Grayscale, CMYK or Indexed documents otherwise, with
// the file's resolution, ICC profile and orientation.
//
// Every entry point returns the new document or null, with the reason in
// *error when an error string is given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/codec.h"
#include "photodoc/document.h"

namespace photodoc {

inline constexpr std::int32_t kMaxDecodeCols = 30720;
inline constexpr std::int32_t kMaxDecodeRows = 32767;

std::unique_ptr<PhotoDocument> decode_image_file(std::string_view path, std::string* error);
// Open-data and camera-raw opens: the profile is kept only when the file
// names one.
std::unique_ptr<PhotoDocument> decode_image_data(const std::uint8_t* bytes, std::size_t length,
                                                 std::string_view type_hint, std::string* error);
// Paste: the image's profile is kept whether or not it is named.
std::unique_ptr<PhotoDocument> decode_pasted_image(const std::uint8_t* bytes, std::size_t length,
                                                   std::string_view type_hint, std::string* error);
// The type hint is accepted for the callers' sake; the content decides.
std::unique_ptr<PhotoDocument> decode_image_bytes(const std::uint8_t* bytes, std::size_t length,
                                                  std::string_view type_hint, std::string* error,
                                                  bool require_profile_name);
// The decoder proper over an image decoded as stored (null: no source).
std::unique_ptr<PhotoDocument> decode_image_source(const gfx::NativeImage* source, std::string* error,
                                                   bool require_profile_name);
// 8-bit decode through an RGBA rendering. With `keep_colour_space` the
// samples stay in the image's own colour space (and *colour_space_used is
// set); otherwise they are rendered as device RGB.
std::unique_ptr<PhotoDocument> decode_rgba8(const gfx::NativeImage& image, bool grey, std::string* error,
                                            bool keep_colour_space, bool* colour_space_used, double dpi);
// A one-layer document: "Background" when opaque, else "Layer 0" keeping
// the transparency plane. `colour_table` is 768 bytes or null (grey ramp).
std::unique_ptr<PhotoDocument> document_from_planes(Mode mode, std::int32_t rows, std::int32_t cols,
                                                    std::vector<Plane8> planes, std::optional<Plane8> transparency,
                                                    const std::uint8_t* colour_table, double dpi);
// A turned or mirrored copy for Exif/TIFF orientation 2..8; empty when the
// source is empty or memory runs out.
Plane8 orient_plane(const Plane8& plane, int orientation);
DeepPlane orient_deep_plane(const DeepPlane& twin, int orientation);
std::vector<std::uint8_t> copy_icc_profile(const gfx::NativeImage& image);
// Whether image 0 names its profile: here, whether it embeds one.
bool image_has_profile_name(const gfx::NativeImage& image);

// The image drawn into premultiplied 8-bit R, G, B, A rows (grey spread to
// three channels, CMYK through the plain ink formula, palettes looked up);
// false when memory runs out.
bool render_native_rgba8(const gfx::NativeImage& image, std::vector<std::uint8_t>& out);

// The un-premultiplication of the decodes, exposed for their tests.
inline std::uint16_t unpremultiply16(std::uint32_t c, std::uint32_t a) {
  if (a == 0 || a == 65535) return static_cast<std::uint16_t>(c);
  const std::uint64_t v = (static_cast<std::uint64_t>(c) * 65535u + a / 2) / a;
  return static_cast<std::uint16_t>(v > 65535 ? 65535 : v);
}
inline std::uint8_t unpremultiply8(std::uint32_t c, std::uint32_t a) {
  if (a == 0 || a == 255) return static_cast<std::uint8_t>(c);
  const std::uint32_t v = (c * 255u + a / 2) / a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

}  // namespace photodoc
