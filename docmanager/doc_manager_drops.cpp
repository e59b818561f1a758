// Files dropped on the canvas: SVG files are imported, images placed.
#include <cmath>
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

}  // namespace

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
  r.width = (*image)->width() * 0.32;
  r.height = (*image)->height() * 0.32;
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
