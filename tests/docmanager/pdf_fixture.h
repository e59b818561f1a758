#pragma once
// Small PDFs made in the test: pages of given sizes drawn by cairo's PDF
// surface, optionally turned with qpdf.
#include <cairo-pdf.h>
#include <cairo.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>
#include <vector>

namespace pdftest {

struct FixturePage {
  double width = 612, height = 792;
  bool paint = true;  // an RGB rectangle; false: no colour operator at all
};

inline std::string make_pdf(const std::vector<FixturePage>& pages) {
  std::string out;
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, pages.empty() ? 612 : pages[0].width, pages.empty() ? 792 : pages[0].height);
  cairo_t* cr = cairo_create(s);
  for (const FixturePage& p : pages) {
    cairo_pdf_surface_set_size(s, p.width, p.height);
    if (p.paint) {
      cairo_set_source_rgb(cr, 0.9, 0.2, 0.1);
      cairo_rectangle(cr, 10, 10, p.width / 2, p.height / 3);
      cairo_fill(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return out;
}

// The same PDF with page `index` turned by `degrees` (its /Rotate entry).
inline std::string rotate_page(const std::string& pdf_bytes, int index, int degrees) {
  QPDF pdf;
  pdf.processMemoryFile("fixture", pdf_bytes.data(), pdf_bytes.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
  pages.at(static_cast<std::size_t>(index)).getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  std::shared_ptr<Buffer> buf(w.getBuffer());
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

}  // namespace pdftest
