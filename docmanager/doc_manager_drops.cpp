// Files dropped on the canvas: SVG files are imported, images placed.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <filesystem>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "gfx/codec.h"
#include "gfx/image.h"
#include "util/base64.h"
#include "util/file_io.h"
#include "util/file_url.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace docmanager {

namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

std::uint32_t drop_be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

std::optional<double> image_file_resolution(std::string_view b) {
  static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  if (b.substr(0, kPng.size()) == kPng) {
    // The chunks before the pixels: pHYs in pixels per metre (unit 1).
    for (std::size_t at = kPng.size(); at + 12 <= b.size();) {
      const std::uint32_t length = drop_be32(b, at);
      const std::string_view type = b.substr(at + 4, 4);
      if (type == "IDAT" || type == "IEND" || length > b.size() - at - 12) break;
      if (type == "pHYs" && length == 9 && static_cast<unsigned char>(b[at + 16]) == 1) {
        const double per_metre = drop_be32(b, at + 8);
        if (!(per_metre > 0)) break;
        // Whole metres hold no whole number of inches: 72 per inch is
        // stored as 2835 per metre, which is 72.009; such values are taken
        // as the whole number they stand for.
        const double per_inch = per_metre * 0.0254;
        const double whole = std::round(per_inch);
        return std::fabs(per_inch - whole) < 0.05 ? whole : per_inch;
      }
      at += 12 + length;
    }
    return std::nullopt;
  }
  if (b.size() >= 18 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF && static_cast<unsigned char>(b[3]) == 0xE0 &&
      b.substr(6, 5) == std::string_view("JFIF\0", 5)) {
    // The JFIF header: units 1 dots per inch, 2 dots per centimetre.
    const int units = static_cast<unsigned char>(b[13]);
    const double x = (static_cast<unsigned char>(b[14]) << 8) | static_cast<unsigned char>(b[15]);
    if (x > 0 && units == 1) return x;
    if (x > 0 && units == 2) return x * 2.54;
  }
  return std::nullopt;
}

std::string image_too_large_message(const std::string& reason) {
  return "The image is too large to bring in: " + reason + ".";
}

// ---------------------------------------------------------------------------
// Dropped files
// ---------------------------------------------------------------------------

void NorvDocManager::handle_dropped_files(const std::vector<std::string>& urls, double x, double y) {
  svgscene::Point at{x, y};
  if (auto c = canvas()) at = c->contentPointFromViewPoint(at);
  int k = 0;
  for (const std::string& url : urls) {
    if (lower_extension(kb_file_url_path(url)) == "svg") {
      import_svg_file(url);
      continue;
    }
    place_image_file(url, svgscene::Point{at.x + 12 * k, at.y + 12 * k});
    ++k;
  }
}

std::optional<PlacedImageRecord> image_file_record(const std::string& path, std::string* tooLarge) {
  auto bytes = kb::read_file(path);
  if (!bytes) return std::nullopt;
  // Decoding checks the claimed size against the pixel cap (the export's
  // cap too) before it allocates anything.
  auto image = gfx::DecodeImage(std::string_view(*bytes));
  if (!image) {
    if (tooLarge && image.error().message.find("exceeds") != std::string::npos) *tooLarge = image.error().message;
    return std::nullopt;
  }
  if (!*image || (*image)->width() <= 0 || (*image)->height() <= 0) return std::nullopt;
  PlacedImageRecord r;
  const std::string ext = lower_extension(path);
  const char* prefix = ext == "png"                     ? "data:image/png;base64,"
                       : ext == "gif"                   ? "data:image/gif;base64,"
                       : ext == "jpg" || ext == "jpeg" ? "data:image/jpeg;base64,"
                                                        : nullptr;
  if (prefix) {
    r.dataUri = prefix + kb::base64_encode(*bytes);
  } else {
    auto png = gfx::EncodePng(**image);
    if (!png) return std::nullopt;
    r.dataUri = "data:image/png;base64," + kb::base64_encode(*png);
  }
  // One point per pixel at 72 pixels per inch: the image keeps the size its
  // resolution gives it (a file that says none counts as 72).
  const double dpi = image_file_resolution(*bytes).value_or(72);
  const double scale = dpi >= 1 && dpi <= 100000 ? 72 / dpi : 1;
  r.width = (*image)->width() * scale;
  r.height = (*image)->height() * scale;
  return r;
}

void NorvDocManager::place_image_file(const std::string& url, std::optional<svgscene::Point> at) {
  const std::string path = kb_file_url_path(url);
  std::string tooLarge;
  std::optional<PlacedImageRecord> record = image_file_record(path, &tooLarge);
  if (!record) {
    // An image past the pixel cap is refused aloud; other unreadable files
    // place nothing, silently.
    if (!tooLarge.empty()) present_error(image_too_large_message(tooLarge));
    return;
  }
  std::string name = std::filesystem::path(path).filename().string();
  engine_task([record = std::move(*record), path, name = std::move(name), at](engine::NorvSkiaEngine& e) {
    e.js_place_image_a(record.dataUri, record.width, record.height, path, name, record.dataUri, false,
                       at ? at->x : 0, at ? at->y : 0, !at.has_value());
  });
}

void NorvDocManager::import_svg_file(const std::string& url) {
  const std::string path = kb_file_url_path(url);
  auto bytes = kb::read_file(path);
  std::string text;
  if (bytes) text = kb::is_valid_utf8(*bytes) ? *bytes : kb::latin1_to_utf8(*bytes);
  if (!bytes || text.find("<svg") == std::string::npos) {
    present_error("Could not read this SVG file.");
    return;
  }
  engine_task([text = std::move(text)](engine::NorvSkiaEngine& e) { e.js_import_svg_a(text); });
}

}  // namespace docmanager
