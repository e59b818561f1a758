/*
 * Wraps a cairo PDF surface whose stream callback appends every chunk to a string held by the
 * document. A page is open exactly while canvas_ is set: beginPage sizes the surface and creates
 * the canvas, and endPage emits the page. After close() has finished the surface, beginPage
 * returns null.
 */
#include "gfx/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

namespace gfx {
namespace {

cairo_status_t pdf_append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::Make(const PdfMetadata& metadata) {
  // The surface keeps the address of bytes_ for its callback, so the document has to stay at one
  // heap address.
  std::unique_ptr<PdfDocument> doc(new PdfDocument());
  // The first page's size is set again by beginPage.
  doc->surface_ = cairo_pdf_surface_create_for_stream(pdf_append_bytes, &doc->bytes_, 1, 1);
  if (cairo_surface_status(doc->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (!metadata.creator.empty())
    cairo_pdf_surface_set_metadata(doc->surface_, CAIRO_PDF_METADATA_CREATOR, metadata.creator.c_str());
  if (!metadata.title.empty())
    cairo_pdf_surface_set_metadata(doc->surface_, CAIRO_PDF_METADATA_TITLE, metadata.title.c_str());
  if (!metadata.creation_date) cairo_pdf_surface_set_metadata(doc->surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
  if (metadata.raster_dpi > 0)
    cairo_surface_set_fallback_resolution(doc->surface_, metadata.raster_dpi, metadata.raster_dpi);
  return doc;
}

PdfDocument::~PdfDocument() {
  canvas_.reset();
  // Destroying an unfinished surface finishes it, which can still append to bytes_, so this runs
  // before the members are destroyed.
  if (surface_) cairo_surface_destroy(surface_);
}

Canvas* PdfDocument::beginPage(double width, double height) {
  if (closed_ || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return nullptr;
  if (canvas_) endPage();
  cairo_pdf_surface_set_size(surface_, width, height);
  cairo_t* cr = cairo_create(surface_);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  canvas_ = std::make_unique<Canvas>(cr);
  cairo_destroy(cr);  // the canvas holds its own reference
  return canvas_.get();
}

void PdfDocument::endPage() {
  if (!canvas_) return;
  canvas_.reset();
  cairo_surface_show_page(surface_);
  ++pages_;
}

bool PdfDocument::close() {
  if (closed_) return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  endPage();
  closed_ = true;
  // Finishing writes the rest of the file through the callback, so the status is read only after
  // this.
  cairo_surface_finish(surface_);
  return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && pages_ > 0;
}

}  // namespace gfx
