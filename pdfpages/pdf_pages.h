#pragma once
// PDF pages brought into a vector document: how many there are, their size,
// a page drawn into pixels, a page rebuilt as SVG, and whether a page paints
// in CMYK or RGB. The document is reached through the PdfDocument port;
// open_pdf gives the poppler implementation.
//
// Page numbers here are 0-based indices unless a name says "page" and a
// comment says 1-based.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gfx/image.h"

namespace pdfpages {

// A page's size in points after its rotation (90 and 270 swap the sides).
struct PdfPageSize {
  double width = 0, height = 0;
  int rotation = 0;  // 0, 90, 180 or 270
};

class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  virtual int page_count() const = 0;
  // None for an index out of range or a page whose box is not positive.
  virtual std::optional<PdfPageSize> page_size(int index) const = 0;
  // The page drawn upright at `scale` pixels per point onto a transparent
  // raster of round(width x scale) by round(height x scale) pixels. Null
  // when the page cannot be drawn or the raster is past the pixel cap.
  virtual gfx::ImagePtr render_page(int index, double scale) const = 0;
  // The page drawn on an SVG surface of its size; none when it cannot be.
  virtual std::optional<std::string> page_svg(int index) const = 0;
  // 0 when the page's content sets a CMYK colour, 1 when it sets RGB colours
  // only, 2 when it sets neither (also for an unreadable page).
  virtual int color_vote(int index) const = 0;
};

// The document in these bytes, none when poppler cannot read them.
std::unique_ptr<PdfDocument> open_pdf(std::string bytes);

// Pixels per point of a page raster: 300/72 at most, 8192 pixels on the
// longer side at most, about 40 000 000 pixels in all at most, and 1 pixel
// per point at least unless the pixel budget needs less.
double page_raster_scale(double width, double height);

// A page as PNG data URI, with the page's size in points after rotation.
struct PageRaster {
  std::string dataUri;
  double width = 0, height = 0;
  int pixelWidth = 0, pixelHeight = 0;
};
// Page `page` (1-based, clamped into the document) drawn at
// page_raster_scale; none when it cannot be drawn or encoded.
std::optional<PageRaster> page_raster(const PdfDocument& pdf, int page);

// Two decimals; whole values below 10^9 as integers.
std::string rasterNumberText(double v);

// The one-layer SVG document that shows page `page` (1-based) as an image,
// in the document's colour mode ("rgb" only when the page votes RGB).
std::optional<std::string> raster_document(const PdfDocument& pdf, int page);

// Page `page` (1-based) of the PDF bytes rebuilt as SVG text (the page drawn
// on a cairo SVG surface); none when the bytes or the page cannot be read.
std::optional<std::string> convert_pdf_page_to_svg(const std::string& bytes, int page);
// The colour vote of page `page` (1-based) of the bytes; 2 when unreadable.
int pdfColorVote(const std::string& bytes, int page);

}  // namespace pdfpages
