/*
 * Turns SVG text into the bytes of a one-page PDF. The text is normalised if asked, prepare fills
 * a Prepared with the page size, the page is drawn on a document canvas, and the finished bytes go
 * through the CMYK pass when that is wanted. The outputs other than the error text are written
 * only after the document has closed, so a failed call leaves them as they were.
 */
#include "canvas/export/pdf_export.h"

#include "canvas/export/export_geometry.h"
#include "canvas/export/normalize.h"
#include "canvas/export/pdf_cmyk.h"
#include "gfx/pdf_document.h"
#include "scene/render/scene_renderer.h"
#include "util/cancel_token.h"

namespace svgexport {

bool render_pdf(std::string_view svg, const std::string& base_dir, bool cmyk, bool normalize_text, std::string& out,
                double* page_width, double* page_height, std::int32_t* replaced, std::string* error) {
  // The swatches are read from the text as the caller gave it.
  const std::string_view original = svg;
  const std::string text = normalize_text ? normalize(svg).text : std::string(svg);
  Prepared prep;
  if (!prepare(text, prep, error)) return false;

  gfx::PdfMetadata meta;
  meta.creator = std::string(kPdfCreator);
  meta.raster_dpi = 300;
  std::unique_ptr<gfx::PdfDocument> doc = gfx::PdfDocument::Make(meta);
  gfx::Canvas* canvas = doc ? doc->beginPage(prep.page_width, prep.page_height) : nullptr;
  if (!canvas) {
    if (error) *error = "the PDF document could not be started";
    return false;
  }
  // A cancelled drawing is part of a page: nothing is made of it.
  if (!draw_prepared(canvas, prep, base_dir, /*vector_output=*/true)) {
    if (error) *error = kb::kCancelledReason;
    return false;
  }
  // The page is ended and the document closed before bytes() is read, because the CMYK pass needs
  // the cross-reference table and trailer, which stand at the end of a PDF.
  doc->endPage();
  if (!doc->close()) {
    if (error) *error = "the PDF document could not be finished";
    return false;
  }
  std::int32_t count = 0;
  out = cmyk ? pdf_to_cmyk(doc->bytes(), original, &count) : doc->bytes();
  if (page_width) *page_width = prep.page_width;
  if (page_height) *page_height = prep.page_height;
  if (replaced) *replaced = count;
  return true;
}

}  // namespace svgexport
