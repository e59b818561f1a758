#pragma once
// Rendered export to raster images: SVG text in, PNG or TIFF bytes out.
// Every call parses the text into a fresh document, draws it with the scene
// renderer into its own surface and encodes it; nothing outlives the call,
// so calls may run on any thread at once.
#include <memory>
#include <string>
#include <string_view>

#include "canvas/export/export_geometry.h"
#include "gfx/surface.h"

namespace svgexport {

struct RasterResult {
  std::unique_ptr<gfx::Surface> surface;  // null on failure
  int width = 0;
  int height = 0;
  double scale = 0;  // pixels per user unit
};

// Draws the page. `base_dir` is the folder relative image references resolve
// against; with an empty one they do not resolve. Fails with "no <svg>
// root", an export-size message, "SkSurfaces::Raster failed", or "cancelled"
// when the thread's operation was cancelled while the page was being drawn.
RasterResult render_to_surface(std::string_view svg, const std::string& base_dir, const ExportOptions& options,
                               std::string* error = nullptr);

// PNG: 8-bit RGBA with transparency.
bool render_png(std::string_view svg, const std::string& base_dir, const ExportOptions& options, std::string& out,
                int* width = nullptr, int* height = nullptr, std::string* error = nullptr);
// TIFF: RGBA with unassociated alpha, LZW, resolution in pixels per inch.
bool render_tiff(std::string_view svg, const std::string& base_dir, const ExportOptions& options, std::string& out,
                 int* width = nullptr, int* height = nullptr, std::string* error = nullptr);

}  // namespace svgexport
