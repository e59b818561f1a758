#pragma once
// One page of a PDF as SVG: the page's content stream is scanned and its
// path construction and painting, device grey / RGB / CMYK colours, line
// width and the transformation and graphics-state stack become SVG path
// elements in PDF points with y growing downwards. Text, images, shadings,
// external objects, extended graphics states and pattern or separation
// colours are counted by kind, not converted; clipping paths are counted,
// not applied. A pure function of its input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace photodoc::smart_object {

struct PdfToSvgResult {
  bool ok = false;  // the page was scanned (also when the scan stopped early)
  std::string svg;
  std::array<double, 4> media_box{};  // x, y, width, height in points
  std::int32_t paths = 0;
  std::int32_t fills = 0;
  std::int32_t strokes = 0;
  std::int32_t clips = 0;
  std::vector<std::string> skipped_kinds;  // in order of first occurrence
  std::vector<std::int32_t> skipped_counts;
  std::string message;  // empty, the failure, or the partial-content note
};

struct PdfScanState;

// `page` is 1-based and clamped to the document's pages.
PdfToSvgResult pdf_page_to_svg(const std::uint8_t* bytes, std::size_t length, std::int32_t page);
PdfToSvgResult pdf_file_page_to_svg(const std::string& path, std::int32_t page);

// "0" for zero, else %.4f without trailing zeros (and without "-0").
std::string format_pdf_number(double v);
// "#rrggbb" of channels in 0..1, rounded half away from zero and clamped.
std::string rgb_color_text(double r, double g, double b);
void count_skipped(PdfToSvgResult& result, std::string_view kind);

}  // namespace photodoc::smart_object
