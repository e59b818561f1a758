/*
 * Opens PDF files and turns single pages into SVG, either as vector drawing or as a PNG image
 * inside an SVG document. Poppler renders through cairo, while qpdf parses the same bytes
 * separately for page rotation and colour operators, which is why the open document keeps the
 * file's bytes. raster_document builds on page_raster, which takes its scale from
 * page_raster_scale; convert_pdf_page_to_svg goes straight to page_svg. The free functions count
 * pages from 1 and the document's methods from 0, with clamp_page standing between them in most
 * paths.
 */
#include "pdfpages/pdf_pages.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gfx/codec.h"
#include "scene/core/vocabulary.h"
#include "util/base64.h"

namespace pdfpages {
namespace {

// Page rasters stay within these.
constexpr double kRasterPixelBudget = 40'000'000;
constexpr double kRasterMaxSide = 8192;
// 300 pixels per inch over 72 points per inch, about 4.17 pixels per point.
constexpr double kRasterMaxScale = 300.0 / 72.0;

// Owns one GObject reference and drops it at the end of the scope, so the early returns in the
// page methods leak nothing. Copying is off because two owners would release the same reference
// twice.
template <typename T>
struct GObjectRef {
  T* p = nullptr;
  explicit GObjectRef(T* v) : p(v) {}
  ~GObjectRef() {
    if (p) g_object_unref(p);
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
};

// Each page's /Rotate entry (inherited from the page tree), 0 when unreadable.
std::vector<int> page_rotations(const std::string& bytes) {
  std::vector<int> out;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so bytes has to outlive pdf.
    pdf.processMemoryFile("pdf", bytes.data(), bytes.size());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle r = page.getAttribute("/Rotate", false);
      // Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
      int v = r.isInteger() ? static_cast<int>(r.getIntValue() % 360) : 0;
      if (v < 0) v += 360;
      out.push_back(v);
    }
  } catch (...) {
    // A failure part way drops the angles already read, so the whole file reports 0 instead of a
    // mix.
    out.clear();
  }
  return out;
}

class PopplerPdf final : public PdfDocument {
 public:
  PopplerPdf(PopplerDocument* doc, std::string file) : bytes(std::move(file)), doc_(doc) {
    // Reads the member, because the parameter file has been moved from by now.
    rotations_ = page_rotations(bytes);
  }
  ~PopplerPdf() override { g_object_unref(doc_); }

  int page_count() const override { return poppler_document_get_n_pages(doc_); }

  std::optional<PdfPageSize> page_size(int index) const override {
    if (index < 0 || index >= page_count()) return std::nullopt;
    GObjectRef<PopplerPage> page(poppler_document_get_page(doc_, index));
    if (!page.p) return std::nullopt;
    return size_of(page.p, index);
  }

  gfx::ImagePtr render_page(int index, double scale) const override {
    // Written as !(scale > 0) so that NaN is refused as well.
    if (index < 0 || index >= page_count() || !(scale > 0) || !std::isfinite(scale)) return nullptr;
    GObjectRef<PopplerPage> page(poppler_document_get_page(doc_, index));
    if (!page.p) return nullptr;
    const std::optional<PdfPageSize> size = size_of(page.p, index);
    if (!size) return nullptr;
    const double pw = std::round(size->width * scale), ph = std::round(size->height * scale);
    if (!(pw >= 1 && ph >= 1) || !gfx::CheckRasterSize(static_cast<int64_t>(pw), static_cast<int64_t>(ph)).empty())
      return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Scales by the rounded pixel size, not by scale, so the page fills the raster exactly: 595.3
    // points at 2 give 1191 pixels and a factor of 1191 / 595.3.
    cairo_scale(cr, pw / size->width, ph / size->height);
    poppler_page_render(page.p, cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    // Pending drawing must reach the pixels before they are read directly. The surface is then
    // handed to the image, so this path does not destroy it.
    cairo_surface_flush(surface);
    return gfx::Image::AdoptCairoSurface(surface);
  }

  std::optional<std::string> page_svg(int index) const override {
    if (index < 0 || index >= page_count()) return std::nullopt;
    GObjectRef<PopplerPage> page(poppler_document_get_page(doc_, index));
    if (!page.p) return std::nullopt;
    const std::optional<PdfPageSize> size = size_of(page.p, index);
    if (!size) return std::nullopt;
    std::string out;
    // cairo hands over the SVG text in pieces, which are appended to out; out must therefore stay
    // alive until the surface is finished.
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
          static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
          return CAIRO_STATUS_SUCCESS;
        },
        &out, size->width, size->height);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    // The size above is in points, so the document has to state points as its unit.
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PT);
    cairo_t* cr = cairo_create(surface);
    poppler_page_render_for_printing(page.p, cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing writes out what is left of the SVG. Before this call out may be incomplete, and a
    // write failure would not yet show in the surface status.
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok || out.find("<svg") == std::string::npos) return std::nullopt;
    return out;
  }

  int color_vote(int index) const override;

  std::string bytes;  // the file, for the content-stream reader

 private:
  std::optional<PdfPageSize> size_of(PopplerPage* page, int index) const {
    double w = 0, h = 0;
    // The crop box (poppler falls back to the media box), sides swapped for
    // a quarter turn.
    poppler_page_get_size(page, &w, &h);
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    // The list is empty when qpdf could not read a file that poppler opened; the angle is then 0.
    const int rotation = index < static_cast<int>(rotations_.size()) ? rotations_[static_cast<std::size_t>(index)] : 0;
    return PdfPageSize{w, h, rotation};
  }

  // The reference received from open_pdf, released in the destructor.
  PopplerDocument* doc_;
  std::vector<int> rotations_;
};

// Reads a content stream's colour operators: k/K set CMYK, rg/RG set RGB,
// cs/CS name the colour space that sc/scn use.
class ColourOperators final : public QPDFObjectHandle::ParserCallbacks {
 public:
  // Operands come before their operator, so last_ holds the nearest one: in "/DeviceCMYK cs" it is
  // the name when cs arrives. It is cleared after each operator so that an old name is not taken
  // for a later cs.
  void handleObject(QPDFObjectHandle obj) override {
    if (!obj.isOperator()) {
      last_ = obj;
      return;
    }
    const std::string op = obj.getOperatorValue();
    if (op == "k" || op == "K") cmyk = true;
    if (op == "rg" || op == "RG") rgb = true;
    if ((op == "cs" || op == "CS") && last_.isName()) {
      const std::string space = last_.getName();
      if (space == "/DeviceCMYK") cmyk = true;
      if (space == "/DeviceRGB") rgb = true;
    }
    last_ = QPDFObjectHandle();
  }
  void handleEOF() override {}
  bool cmyk = false, rgb = false;

 private:
  QPDFObjectHandle last_;
};

// Gives 0 for CMYK, 1 for RGB and 2 for neither, a bad index or an unreadable file. CMYK wins on a
// page that uses both. The file is parsed anew on each call.
int vote_of(const std::string& bytes, int index) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("pdf", bytes.data(), bytes.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (index < 0 || index >= static_cast<int>(pages.size())) return 2;
    ColourOperators ops;
    pages[static_cast<std::size_t>(index)].parseContents(&ops);
    if (ops.cmyk) return 0;
    if (ops.rgb) return 1;
    return 2;
  } catch (...) {
    return 2;
  }
}

int PopplerPdf::color_vote(int index) const { return vote_of(bytes, index); }

// With 4 pages, 0 becomes 1 and 9 becomes 4. An empty document still gives 1, so callers rule that
// out first.
int clamp_page(const PdfDocument& pdf, int page) { return std::max(1, std::min(pdf.page_count(), page)); }

}  // namespace

std::unique_ptr<PdfDocument> open_pdf(std::string bytes) {
  if (bytes.empty()) return nullptr;
  // g_bytes_new copies the data, so bytes can be moved into the document afterwards.
  GBytes* gbytes = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* doc = poppler_document_new_from_bytes(gbytes, nullptr, &error);
  g_bytes_unref(gbytes);
  if (error) g_error_free(error);
  if (!doc) return nullptr;
  return std::make_unique<PopplerPdf>(doc, std::move(bytes));
}

// Expects positive sizes. A page of 595 by 842 points is held by the 300 per inch limit at about
// 4.17; one of 14400 by 14400 gets about 0.44 from the pixel budget, some 6325 pixels a side.
double page_raster_scale(double width, double height) {
  const double budget = std::sqrt(kRasterPixelBudget / (width * height));
  const double s = std::min({budget, kRasterMaxSide / std::max(width, height), kRasterMaxScale});
  // At least 1 pixel per point, unless that would break the pixel budget:
  // a huge page gets fewer than 72 pixels per inch rather than a raster of
  // any size.
  return std::min(std::max(s, 1.0), budget);
}

std::optional<PageRaster> page_raster(const PdfDocument& pdf, int page) {
  if (pdf.page_count() < 1) return std::nullopt;
  const int index = clamp_page(pdf, page) - 1;
  const std::optional<PdfPageSize> size = pdf.page_size(index);
  if (!size) return std::nullopt;
  const double s = page_raster_scale(size->width, size->height);
  if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
  gfx::ImagePtr image = pdf.render_page(index, s);
  if (!image) return std::nullopt;
  auto png = gfx::EncodePng(*image);
  if (!png || png->empty()) return std::nullopt;
  PageRaster r;
  r.dataUri = "data:image/png;base64," + kb::base64_encode(*png);
  // width and height stay in points, the size the page is shown at; the pixel sizes describe the
  // PNG alone.
  r.width = size->width;
  r.height = size->height;
  r.pixelWidth = image->width();
  r.pixelHeight = image->height();
  return r;
}

// Rounds to two decimals and drops them for whole numbers: 595.276 gives "595.28", 612.001 gives
// "612". The 1e9 bound keeps the integer cast in range.
std::string rasterNumberText(double v) {
  const double r = std::round(v * 100) / 100;
  char buf[64];
  if (r == std::floor(r) && std::fabs(r) < 1e9)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(r));
  else
    std::snprintf(buf, sizeof buf, "%.2f", r);
  return buf;
}

std::optional<std::string> raster_document(const PdfDocument& pdf, int page) {
  const std::optional<PageRaster> raster = page_raster(pdf, page);
  if (!raster) return std::nullopt;
  // Only a clear RGB vote gives "rgb"; a page without a recognised colour operator is marked
  // "cmyk".
  const std::string mode = pdf.color_vote(clamp_page(pdf, page) - 1) == 1 ? "rgb" : "cmyk";
  const std::string w = rasterNumberText(raster->width), h = rasterNumberText(raster->height);
  std::string out;
  out.reserve(raster->dataUri.size() + 512);
  out += "<svg width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" data-norv-color-mode=\"" + mode +
         "\" xmlns=\"" + std::string(svgscene::kSvgNamespace) + "\" xmlns:se=\"" +
         std::string(svgscene::kEditorNamespace) + "\" xmlns:xlink=\"" + std::string(svgscene::kXlinkNamespace) +
         "\">\n";
  out += " <g class=\"layer\">\n";
  out += "  <se:title>Layer 1</se:title>\n";
  // The image is stretched over the whole view box in points, whatever its pixel count.
  out += "  <image x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" xlink:href=\"" + raster->dataUri + "\"/>\n";
  out += " </g>\n</svg>\n";
  return out;
}

std::optional<std::string> convert_pdf_page_to_svg(const std::string& bytes, int page) {
  std::unique_ptr<PdfDocument> pdf = open_pdf(bytes);
  if (!pdf || pdf->page_count() < 1) return std::nullopt;
  return pdf->page_svg(clamp_page(*pdf, page) - 1);
}

// Numbers below 1 mean the first page, but one past the last is not clamped and gives 2.
int pdfColorVote(const std::string& bytes, int page) { return vote_of(bytes, std::max(1, page) - 1); }

}  // namespace pdfpages
