#pragma once
// Decoding image data to straight (not premultiplied) 8-bit RGBA for tracing
// and sampling: the first frame of PNG, JPEG, WebP, GIF, BMP or TIFF data,
// from bytes, a file or an image element's href.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace svgscene {

struct DecodedImage {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;  // 4 bytes per pixel, rows top to bottom, R G B A, straight alpha
  std::string error;
};

// The whole file, read in 64 KiB chunks; empty when it cannot be opened (and
// also for a file that is not a regular file, so a device or a folder is
// never read).
std::string read_file_bytes(const std::string& path);

// Decodes the first frame. Errors: "empty data", "CGImageSourceCreateWithData
// failed" (no decoder accepts the data; the decoder's own reason follows
// after ": "), "zero-size image".
DecodedImage decode_image_bytes(const void* bytes, std::size_t length);
DecodedImage decode_image_file(const std::string& path);

// An href: a base64 data URI, or a file path ("file://" prefix allowed).
// Relative paths resolve against `base_folder`, the folder of the document
// that holds the reference; with no folder a relative reference is refused
// rather than read from wherever the process happens to run.
// Errors: "malformed data URI", "base64 decode failed", "non-base64 data URI
// unsupported", "cannot read <path>", and those of decode_image_bytes.
DecodedImage decode_image_source(std::string_view href, std::string_view base_folder = {});

// Straight alpha from premultiplied R, G, B, A quadruples, in place: alpha 0
// clears the colour, alpha 255 keeps it, anything else scales each channel
// by 255 / alpha, rounding halves away from zero, capped at 255.
void unpremultiply_rgba(std::string& rgba);

}  // namespace svgscene
