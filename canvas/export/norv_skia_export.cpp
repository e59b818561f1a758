/*
 * Turns SVG text into PNG, TIFF or PDF bytes by forwarding to the svgexport renderers, and folds
 * their success flag and output buffer into one optional.
 */
#include "canvas/export/norv_skia_export.h"

#include "canvas/export/pdf_export.h"
#include "canvas/export/raster_export.h"

namespace {

svgexport::ExportOptions facade_options(double dpi) {
  svgexport::ExportOptions o;
  o.dpi = dpi;
  o.normalize = true;
  return o;
}

// An empty buffer counts as failure even when the renderer reports success, so a caller that gets
// a value has at least one byte.
std::optional<std::string> facade_bytes(bool ok, std::string bytes) {
  if (!ok || bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> NorvSkiaExport::pngDataForSVG(std::optional<std::string_view> svg, double dpi,
                                                         const std::string& base_dir) {
  std::string out;
  // A missing svg becomes an empty view and takes the same path as empty text, leaving the outcome
  // to the renderer.
  const bool ok = svgexport::render_png(svg.value_or(std::string_view()), base_dir, facade_options(dpi), out);
  return facade_bytes(ok, std::move(out));
}

std::optional<std::string> NorvSkiaExport::tiffDataForSVG(std::optional<std::string_view> svg, double dpi,
                                                          const std::string& base_dir) {
  std::string out;
  const bool ok = svgexport::render_tiff(svg.value_or(std::string_view()), base_dir, facade_options(dpi), out);
  return facade_bytes(ok, std::move(out));
}

std::optional<std::string> NorvSkiaExport::pdfDataForSVG(std::optional<std::string_view> svg, bool cmyk,
                                                         const std::string& base_dir) {
  std::string out;
  const bool ok = svgexport::render_pdf(svg.value_or(std::string_view()), base_dir, cmyk, true, out);
  return facade_bytes(ok, std::move(out));
}
