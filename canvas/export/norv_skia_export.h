#pragma once
// NorvSkiaExport: the rendered-export facade. SVG text in, file bytes out,
// none on any failure (the reason is dropped; the svgexport functions give
// it). PNG and TIFF run the normaliser first; the resolution is in dots per
// inch, 72 being one pixel per user unit. `base_dir` is the folder relative
// image references resolve against (the document's folder); with none they
// do not resolve.
#include <optional>
#include <string>
#include <string_view>

class NorvSkiaExport {
 public:
  NorvSkiaExport() = delete;

  static std::optional<std::string> pngDataForSVG(std::optional<std::string_view> svg, double dpi,
                                                  const std::string& base_dir = {});
  static std::optional<std::string> tiffDataForSVG(std::optional<std::string_view> svg, double dpi,
                                                   const std::string& base_dir = {});
  static std::optional<std::string> pdfDataForSVG(std::optional<std::string_view> svg, bool cmyk,
                                                  const std::string& base_dir = {});
};
