#pragma once
// PdfDocument: a vector PDF written page by page into memory (the SkPDF
// document model over cairo's PDF surface). Draw each page through the
// canvas that beginPage returns; close() finishes the file.
#include <memory>
#include <string>

#include "gfx/canvas.h"

namespace gfx {

struct PdfMetadata {
  std::string creator;  // the document information's Creator entry; empty: none
  std::string title;
  // Without a creation date the same drawing gives the same bytes.
  bool creation_date = false;
  // Resolution at which drawing the PDF cannot express is rasterised.
  double raster_dpi = 72;
};

class PdfDocument {
 public:
  // Null when the writer cannot be created.
  static std::unique_ptr<PdfDocument> Make(const PdfMetadata& metadata);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Starts a page of width x height points (y down from the top left, as on
  // every canvas). The canvas is valid until endPage. Null after close() or
  // for a size that is not positive and finite.
  Canvas* beginPage(double width, double height);
  void endPage();
  // Ends any open page and finishes the file. False when the writer
  // reported an error (the bytes are then not a usable file).
  bool close();
  // The bytes written so far; the whole file after a successful close().
  const std::string& bytes() const { return bytes_; }

 private:
  PdfDocument() = default;
  cairo_surface_t* surface_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  std::string bytes_;
  int pages_ = 0;
  bool closed_ = false;
};

}  // namespace gfx
