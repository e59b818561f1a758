// What the document does with the canvas's creation requests that need more
// than the engine: the shape size dialog opened by a click with a shape
// tool, and files dropped on the canvas.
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

const char* shape_dialog_title(const std::string& kind) {
  if (kind == "ellipse") return "Ellipse";
  if (kind == "rect") return "Rectangle";
  if (kind == "roundedrect") return "Rounded Rectangle";
  if (kind == "polygon") return "Polygon";
  if (kind == "star") return "Star";
  return "Shape";
}

double option_or_zero(const ShapeOptions& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? 0 : it->second;
}

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape size dialog
// ---------------------------------------------------------------------------

void NorvDocManager::open_shape_dialog(const std::string& kind, double x, double y) {
  if (!ui_host) return;
  std::weak_ptr<NorvDocManager> weak = weak_from_this();
  ui_host->present_shape_dialog(
      kind, shape_dialog_title(kind),
      [weak, kind, x, y](const ShapeOptions& options) {
        if (auto m = weak.lock())
          m->task([kind, options, x, y](NorvDocManager& self) { self.create_shape_at_point(kind, options, x, y); });
      },
      [] {});
}

void NorvDocManager::create_shape_at_point(const std::string& kind, const ShapeOptions& options, double x, double y) {
  if (engine_master != NorvRenderMaster::skia) return;
  const std::shared_ptr<engine::NorvSkiaEngine>& e = current_skia_engine();
  if (!e) return;
  const double up = -svgscene::kPi / 2;  // the first vertex straight above the centre
  auto parametric = [&](const std::string& k) {
    auto id = e->createParametricShape(k, options, x, y, up);
    if (id && !id->empty()) e->commitAndSync("commit");
  };
  if (kind == "rect" && option_or_zero(options, "rx") > 0)
    parametric("roundedrect");
  else if (kind == "rect" || kind == "ellipse")
    e->js_create_shape_a(kind, x, y, option_or_zero(options, "w"), option_or_zero(options, "h"));
  else
    parametric(kind);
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

std::optional<PlacedImageRecord> image_file_record(const std::string& path) {
  auto bytes = kb::read_file(path);
  if (!bytes) return std::nullopt;
  // Decoding checks the claimed size against the pixel cap before it
  // allocates anything.
  auto image = gfx::DecodeImage(std::string_view(*bytes));
  if (!image || !*image || (*image)->width() <= 0 || (*image)->height() <= 0) return std::nullopt;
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
  std::optional<PlacedImageRecord> record = image_file_record(path);
  if (!record) return;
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
