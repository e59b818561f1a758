#pragma once
// TIFF encoding of unpremultiplied 8-bit RGBA pixels: one image, LZW,
// unassociated alpha, resolution in pixels per inch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace svgexport {

// Fails with "bad raster" (no pixels, a size of 0 or below, rows shorter than
// 4 x width bytes), "dest create" or "finalize".
bool encode_tiff(const std::uint8_t* rgba, int width, int height, std::size_t row_bytes, std::string& out,
                 std::string* error = nullptr, double dpi = 72);

// The same encoding written to a file (all or nothing).
bool write_tiff_file(const std::filesystem::path& path, const std::uint8_t* rgba, int width, int height,
                     std::size_t row_bytes, std::string* error = nullptr, double dpi = 72);

}  // namespace svgexport
