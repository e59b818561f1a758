// What the document does with the canvas's creation requests that need more
// than the engine: the shape size dialog opened by a click with a shape
// tool, and files dropped on the canvas.
#include <cmath>
#include <filesystem>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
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
    // Placing images needs the place commands, which are not built yet:
    // the drop is logged where the image would go.
    ALog().xwarning("dropped file not placed (placing images is not available yet): " + kb_file_url_path(url) +
                    " at " + std::to_string(at.x + 12 * k) + "," + std::to_string(at.y + 12 * k));
    ++k;
  }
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
