/*
 * Brings outside artwork into a document: PDF pages, placed images, clipboard content, SVG links
 * and traced images. The menu commands ask the user for a file or read the pasteboard, then hand
 * the result to tasks on the document manager or its engine. Callbacks that may arrive late hold
 * the manager weakly and do nothing once it is gone. Clipboard and trace input is first reduced to
 * forms the engine calls take, which are SVG text or a PNG, mostly carried as a data URI. Both
 * trace commands share one settings form, whose values are read only when its Trace button is
 * pressed.
 */
#include "docmanager/bring_in.h"

#include <cairo.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "docmanager/command_table.h"
#include "docmanager/floating_dialog.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/pdf_page_picker.h"
#include "gfx/codec.h"
#include "gfx/image.h"
#include "scene/core/number_text.h"
#include "util/base64.h"
#include "util/file_io.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace docmanager {

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Gives the extension without its dot, so "a/B.SVG" becomes "svg". A path without an extension
// gives an empty string.
std::string lower_ext(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return lower(ext);
}

std::string trimmed(const std::string& s) {
  const char* blank = " \t\r\n\f\v";
  const std::size_t a = s.find_first_not_of(blank);
  // An all-blank string ends here; past this point a non-blank character exists, so
  // find_last_not_of cannot return npos.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(blank) - a + 1);
}

// UTF-8 as it is, else the bytes read as Latin-1.
std::string text_of(const std::string& bytes) {
  return kb::is_valid_utf8(bytes) ? bytes : kb::latin1_to_utf8(bytes);
}

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The current engine's own pasteboard comes first; the general one serves when there is no engine
// or it has none.
std::shared_ptr<engine::Pasteboard> pasteboard_of(NorvDocManager& m) {
  if (auto e = m.current_skia_engine(); e && e->pasteboard) return e->pasteboard;
  return engine::Pasteboard::general();
}

}  // namespace

// ---------------------------------------------------------------------------
// Import PDF
// ---------------------------------------------------------------------------

PdfOpener& pdf_opener() {
  // Handed out by reference, so assigning another opener changes what every later PDF import and
  // paste in this code uses.
  static PdfOpener opener = [](std::string bytes) { return pdfpages::open_pdf(std::move(bytes)); };
  return opener;
}

std::string page_choice_text(std::int64_t pages) {
  return "This PDF has " + std::to_string(pages) + " pages. Choose the page to open.";
}

namespace {

// `page` counts from one. The work runs as a manager task, and the shared bytes keep the PDF data
// alive until then without another copy.
void convert_pdf_page(NorvDocManager& m, std::shared_ptr<const std::string> bytes, int page) {
  m.task([bytes = std::move(bytes), page](NorvDocManager& self) {
    std::unique_ptr<pdfpages::PdfDocument> pdf = pdf_opener()(*bytes);
    std::optional<std::string> svg;
    // page_svg counts from zero, hence the final minus one: page 9 of a 3-page file is clamped to
    // 3 and read as index 2. The page_count test also keeps the clamp's upper bound from falling
    // below its lower one.
    if (pdf && pdf->page_count() > 0) svg = pdf->page_svg(std::clamp(page, 1, pdf->page_count()) - 1);
    // The raster form is tried only when the PDF opened but gave no vector page.
    if (!svg && pdf) {
      svg = pdfpages::raster_document(*pdf, page);
      if (svg)
        ALog().xwarning(
            "Import PDF: vector reconstruction unavailable for this page — imported as a rasterized image "
            "instead (fallback, Norv-1136)");
    }
    if (!svg) return self.present_error("Could not read this PDF page.");
    if (self.ui_host) self.ui_host->open_svg_as_new_document(*svg);
  });
}

}  // namespace

void import_pdf_file(NorvDocManager& m, const std::string& path) {
  auto read = kb::read_file(path);
  if (!read) return m.present_error("Cannot read the PDF");
  auto bytes = std::make_shared<const std::string>(std::move(*read));
  std::unique_ptr<pdfpages::PdfDocument> pdf = pdf_opener()(*bytes);
  // A PDF that did not open also goes this way, so that convert_pdf_page reports the error in one
  // place. A single page needs no choice.
  if (!pdf || pdf->page_count() < 2 || !m.ui_host) return convert_pdf_page(m, bytes, 1);
  const std::int64_t pages = pdf->page_count();
  // The parsed document is dropped before the picker opens; the conversion parses the shared bytes
  // again.
  pdf.reset();
  auto picker = std::make_shared<PagePickerModel>(pages);
  picker->load_thumbnails(*bytes, m.queue() ? m.queue() : kb::MainQueue::current());
  std::weak_ptr<NorvDocManager> weak = m.weak_from_this();
  m.ui_host->choose_pdf_page(picker, "Import PDF", page_choice_text(pages),
                             [weak, bytes](std::optional<std::int64_t> index) {
                               auto self = weak.lock();
                               // No index means that no page was chosen. The picker counts from
                               // zero and convert_pdf_page from one, so index 0 becomes page 1.
                               if (!self || !index) return;
                               convert_pdf_page(*self, bytes, static_cast<int>(*index) + 1);
                             });
}

void x_import_pdf(NorvDocManager& m) {
  if (!m.ui_host) return;
  std::weak_ptr<NorvDocManager> weak = m.weak_from_this();
  m.ui_host->choose_file("Choose a PDF to import", {"pdf"}, [weak](std::optional<std::string> path) {
    // After the panel has closed: the page choice is a window of its own.
    if (auto self = weak.lock(); self && path)
      self->task([path = *path](NorvDocManager& me) { import_pdf_file(me, path); });
  });
}

// ---------------------------------------------------------------------------
// Clipboard artwork
// ---------------------------------------------------------------------------

std::optional<std::string> find_svg_text(const engine::Pasteboard& pb) {
  // Plain text that contains "<svg" wins over the SVG pasteboard type. Both are tested for the
  // tag, so an ordinary text copy does not hide SVG data stored beside it.
  if (auto s = pb.stringForType(engine::plainTextPasteboardType); s && contains(*s, "<svg")) return s;
  if (auto d = pb.stringForType(engine::svgImagePasteboardType); d && !d->empty()) {
    std::string text = text_of(*d);
    if (contains(text, "<svg")) return text;
  }
  return std::nullopt;
}

namespace {

// Compares the first four of the eight signature bytes. The size test guarantees at least one byte
// beyond the signature, where png_facts starts reading.
bool png_signature(const std::string& b) {
  return b.size() > 8 && static_cast<unsigned char>(b[0]) == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

// What png_facts learns from the chunk headers. The defaults also describe input that is not a
// PNG: a bitDepth of 0 means that no IHDR was read.
struct PngFacts {
  int bitDepth = 0;
  bool iccp = false, srgb = false;
  std::string iccProfile;  // inflated iCCP profile
};

// Reads four bytes, highest first: 00 00 01 02 gives 258. The casts to unsigned char stop bytes
// above 127 from being sign-extended. The caller must make sure that at + 4 lies within the
// string.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The IHDR bit depth and the colour chunks before the image data.
PngFacts png_facts(const std::string& b) {
  PngFacts f;
  std::size_t at = 8;
  // Twelve bytes are the smallest chunk: length, type and checksum at four bytes each, with no
  // data.
  while (at + 12 <= b.size()) {
    const std::size_t len = be32(b, at);
    const std::string type = b.substr(at + 4, 4);
    // Subtracting from the size avoids an overflow that adding a huge len could cause, and the
    // loop condition keeps the subtraction from going below zero. In a 100-byte string with at =
    // 33, len may be at most 55.
    if (len > b.size() - at - 12) break;
    const std::size_t data = at + 8;
    // In IHDR the depth follows the width and height, four bytes each, hence offset 8.
    if (type == "IHDR" && len >= 13) f.bitDepth = static_cast<unsigned char>(b[data + 8]);
    if (type == "sRGB") f.srgb = true;
    if (type == "iCCP") {
      f.iccp = true;
      // The chunk holds a name, a NUL, one compression method byte and then the zlib stream. With
      // data = 50, len = 20 and a three-letter name, nul is 53 and the stream is the 15 bytes from
      // 55. The search can run past the chunk, so the next test rejects a NUL found too late.
      const std::size_t nul = b.find('\0', data);
      if (nul != std::string::npos && nul + 2 <= data + len) {
        const std::string packed = b.substr(nul + 2, data + len - nul - 2);
        // Profiles are small; 4 MiB is far more than any real one.
        std::string out(std::size_t{4} << 20, '\0');
        // uncompress reads the buffer's capacity from outLen and writes the real length back. A
        // profile that does not fit or is damaged leaves iccProfile empty while iccp stays true,
        // and to_srgb then leaves the pixels alone.
        uLongf outLen = static_cast<uLongf>(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())) == Z_OK)
          f.iccProfile = out.substr(0, outLen);
      }
    }
    if (type == "IDAT" || type == "IEND") break;
    at += len + 12;
  }
  return f;
}

// Un-premultiplied RGBA converted from the embedded profile to sRGB; the
// pixels unchanged when the profile cannot be used for RGB data.
void to_srgb(std::string& rgba, const std::string& profile) {
  if (profile.empty()) return;
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!in) return;
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = nullptr;
  // The buffer is RGBA, so a profile for another colour space, such as grey or CMYK, gets no
  // transform and the pixels stay as they are.
  if (cmsGetColorSpace(in) == cmsSigRgbData)
    t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  if (t) {
    // Converts in place. Little CMS counts pixels, not bytes, hence the division by four.
    cmsDoTransform(t, rgba.data(), rgba.data(), static_cast<cmsUInt32Number>(rgba.size() / 4));
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(out);
  cmsCloseProfile(in);
}

}  // namespace

// Gives PNG bytes ready to be placed, or nothing. An 8-bit PNG that needs no colour conversion
// keeps its own bytes; other images that decode are written anew as PNG.
std::optional<std::string> normalise_image(const std::string& bytes) {
  auto image = gfx::DecodeImage(std::string_view(bytes));
  if (!image || !*image || (*image)->width() <= 0 || (*image)->height() <= 0) {
    // A PNG that the decoder refuses is still passed on, so that paste_clipboard_artwork meets the
    // same decode error and can tell the user when the image is too large. Other formats end here.
    if (png_signature(bytes)) return bytes;
    return std::nullopt;
  }
  PngFacts facts;
  if (png_signature(bytes)) {
    facts = png_facts(bytes);
    // An 8-bit PNG in sRGB (tagged so, or untagged) is placed as it is.
    if (facts.bitDepth == 8 && (facts.srgb || !facts.iccp)) return bytes;
  }
  std::string rgba = (*image)->toRGBA();
  // Only a PNG with an embedded profile gets here with iccp set. One that also has an sRGB chunk
  // arrives only when its depth is not 8, for example 16.
  if (facts.iccp) to_srgb(rgba, facts.iccProfile);
  const int w = (*image)->width(), h = (*image)->height();
  auto png = gfx::EncodePngRGBA(w, h, reinterpret_cast<const std::uint8_t*>(rgba.data()),
                                static_cast<std::size_t>(w) * 4);
  if (png && !png->empty()) return *png;
  // If encoding fails, a source that was already a PNG is still usable as it came.
  if (png_signature(bytes)) return bytes;
  return std::nullopt;
}

// Tries the richest form first: SVG, then PDF, then PNG, then TIFF. A PNG entry that cannot be
// normalised does not end the search, so a TIFF beside it still gets its chance. The result has
// kind none when nothing fits.
ClipboardArtwork find_artwork(const engine::Pasteboard& pb, bool imagesAllowed) {
  if (auto svg = find_svg_text(pb)) return {ArtworkKind::svg, std::move(*svg)};
  if (auto pdf = pb.stringForType(kPdfPasteboardType); pdf && !pdf->empty()) return {ArtworkKind::pdf, *pdf};
  if (imagesAllowed)
    for (const char* type : {kPngPasteboardType, kTiffPasteboardType})
      if (auto data = pb.stringForType(type); data && !data->empty())
        if (auto png = normalise_image(*data)) return {ArtworkKind::bitmap, std::move(*png)};
  return {};
}

// Accepts the clipboard text only when all of it is one http or https link whose path ends in
// ".svg". The checks are made on pieces of the text, but the whole trimmed link is returned, query
// and fragment included.
std::optional<std::string> svg_link_from_pasteboard(const engine::Pasteboard& pb) {
  auto s = pb.stringForType(engine::plainTextPasteboardType);
  if (!s) return std::nullopt;
  const std::string text = trimmed(*s);
  // Blanks or quotes inside the text mean that it is prose or markup around a link, not a bare
  // link.
  if (text.empty() || text.find_first_of(" \t\r\n\"<>\\^`{|}") != std::string::npos) return std::nullopt;
  const std::size_t colon = text.find("://");
  if (colon == std::string::npos) return std::nullopt;
  const std::string scheme = lower(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string rest = text.substr(colon + 3);
  const std::size_t hostEnd = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, hostEnd);
  // User details and port are cut away only to check that a host remains: "u@h:80" leaves "h", and
  // ":80" leaves nothing and is refused.
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const std::string host = authority.substr(0, authority.find(':'));
  if (host.empty()) return std::nullopt;
  std::string path = hostEnd == std::string::npos ? std::string() : rest.substr(hostEnd);
  // The query and fragment must go before the suffix test: "/a.SVG?v=2" becomes "/a.SVG" and
  // passes once lowered.
  path = path.substr(0, path.find_first_of("?#"));
  const std::string lp = lower(path);
  // The length test comes first because size() - 4 would wrap round for a shorter path.
  if (lp.size() < 4 || lp.compare(lp.size() - 4, 4, ".svg") != 0) return std::nullopt;
  return text;
}

void place_image_centred(NorvDocManager& m, const std::string& dataUri, double width, double height) {
  m.engine_task([dataUri, width, height](engine::NorvSkiaEngine& e) {
    // The engine's own placement centres on the page, writes the wrapper and
    // commits one "Place Image" step; no link attributes for pasted images.
    e.js_place_image_a(dataUri, width, height, std::nullopt, std::nullopt, std::nullopt, false, 0, 0, true);
  });
}

void paste_clipboard_artwork(NorvDocManager& m, const ClipboardArtwork& art) {
  switch (art.kind) {
    case ArtworkKind::pdf: {
      std::unique_ptr<pdfpages::PdfDocument> pdf = pdf_opener()(art.payload);
      // Only the first page of a clipboard PDF is pasted, as an image at the size that the raster
      // reports.
      std::optional<pdfpages::PageRaster> r = pdf ? pdfpages::page_raster(*pdf, 1) : std::nullopt;
      if (!r) {
        ALog().xwarning("paste: PDF clipboard could not be rasterized (GPU engine has no PDF importer)");
        return;
      }
      ALog().xdebug("paste: PDF clipboard rasterized to sRGB " + std::to_string(static_cast<long long>(r->width)) +
                    "x" + std::to_string(static_cast<long long>(r->height)) + "pt (no native PDF importer)");
      place_image_centred(m, r->dataUri, r->width, r->height);
      return;
    }
    case ArtworkKind::svg:
      m.engine_task([text = art.payload](engine::NorvSkiaEngine& e) { e.js_import_svg_a(text); });
      return;
    case ArtworkKind::bitmap: {
      // Decoded again only for its width and height; the data URI carries the payload bytes
      // unchanged.
      auto image = gfx::DecodeImage(std::string_view(art.payload));
      if (!image || !*image) {
        // Only the decoder's "exceeds" errors are shown to the user; other failures end without a
        // message.
        if (!image && contains(image.error().message, "exceeds"))
          m.present_error(image_too_large_message(image.error().message));
        return;
      }
      place_image_centred(m, "data:image/png;base64," + kb::base64_encode(art.payload), (*image)->width(),
                          (*image)->height());
      return;
    }
    case ArtworkKind::none:
      return;
  }
}

void x_paste_illustrator(NorvDocManager& m) {
  ClipboardArtwork art = find_artwork(*pasteboard_of(m), true);
  // Nothing to paste is no error: a note in the status area says so.
  if (art.kind == ArtworkKind::none) return m.present_status(std::string(kNoClipboardArtwork));
  paste_clipboard_artwork(m, art);
}

// Unlike x_paste_illustrator, this goes on to look for an SVG link when there is no artwork, and
// gives no status note when that is missing too.
void paste_outside_content(NorvDocManager& m) {
  const std::shared_ptr<engine::Pasteboard> pb = pasteboard_of(m);
  ClipboardArtwork art = find_artwork(*pb, true);
  if (art.kind != ArtworkKind::none) return paste_clipboard_artwork(m, art);
  if (auto url = svg_link_from_pasteboard(*pb)) download_and_import_svg_link(m, *url);
}

// ---------------------------------------------------------------------------
// SVG link download
// ---------------------------------------------------------------------------

std::shared_ptr<Http>& Http::shared() {
  // Made on first use and kept for later calls. While it is null, each call tries again. The
  // reference lets a caller put another client in its place.
  static std::shared_ptr<Http> http;
  if (!http) http = make_curl_http();
  return http;
}

namespace {

void link_failed(NorvDocManager& m) {
  if (m.ui_host)
    m.ui_host->present_alert("Could not load SVG from URL.",
                             "The pasted link could not be downloaded, or it does not point to an SVG file.");
}

// Runs on the main queue. The checks go from transfer to status to content, and each failure shows
// the same alert; the log tells most of them apart.
void finish_link_download(NorvDocManager& m, const std::string& url, const HttpResponse& r) {
  if (r.transferFailed) {
    ALog().xwarning("paste SVG URL: download failed — " + r.error);
    return link_failed(m);
  }
  if (r.status < 200 || r.status > 299) {
    ALog().xwarning("paste SVG URL: HTTP " + std::to_string(r.status) + " for " + url);
    return link_failed(m);
  }
  const std::string text = text_of(r.body);
  if (text.empty()) return link_failed(m);
  const std::string mime = lower(r.mimeType);
  const std::string t = trimmed(text);
  // The MIME type alone is enough. Without it the text must open with "<svg", "<?xml" or "<!--"
  // and contain "<svg", so an HTML page that starts with a doctype and has an inline drawing is
  // refused.
  const bool svg = contains(mime, "image/svg+xml") ||
                   ((t.rfind("<svg", 0) == 0 || t.rfind("<?xml", 0) == 0 || t.rfind("<!--", 0) == 0) &&
                    contains(t, "<svg"));
  if (!svg) {
    ALog().xwarning("paste SVG URL: content is not SVG (mime=" + mime + ") for " + url);
    return link_failed(m);
  }
  // The engine is looked up now and not when the download began, so the drawing goes to whichever
  // engine the manager holds at this moment.
  if (auto e = m.current_skia_engine()) e->js_import_svg_a(text);
}

}  // namespace

// The returned token lets the caller cancel the download. It is returned even when no request
// could be started.
kb::CancelToken download_and_import_svg_link(NorvDocManager& m, const std::string& url) {
  kb::CancelToken cancel;
  std::shared_ptr<kb::MainQueue> main = m.queue() ? m.queue() : kb::MainQueue::current();
  std::shared_ptr<Http> http = Http::shared();
  if (!http || !main) return cancel;
  std::weak_ptr<NorvDocManager> weak = m.weak_from_this();
  http->get(url, cancel, [weak, main, url, cancel](HttpResponse r) {
    // The response is posted to the main queue before the manager is touched, because locking it
    // and changing the document belong there. The cancel test runs after that hop, so it also
    // catches a cancel made while the response waited in the queue.
    main->post([weak, url, cancel, r = std::move(r)] {
      auto self = weak.lock();
      // A cancelled download ends quietly: the user asked for it.
      if (!self || cancel.cancelled()) return;
      finish_link_download(*self, url, r);
    });
  });
  return cancel;
}

// ---------------------------------------------------------------------------
// Place
// ---------------------------------------------------------------------------

namespace {

const std::vector<std::string> kImageTypes = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff"};

void choose_image(NorvDocManager& m, const std::string& message, bool includeSvg,
                  std::function<void(NorvDocManager&, const std::string&)> then) {
  // This return must stay before beginOpenPanelHide, or that call would have no matching end.
  if (!m.ui_host) return;
  std::vector<std::string> types = kImageTypes;
  if (includeSvg) types.push_back("svg");
  m.palette_registry().beginOpenPanelHide();
  std::weak_ptr<NorvDocManager> weak = m.weak_from_this();
  m.ui_host->choose_file(message, types, [weak, then = std::move(then)](std::optional<std::string> path) {
    auto self = weak.lock();
    if (!self) return;
    // Ends the hide before looking at the path, so that a dismissed panel restores the palettes
    // too.
    self->palette_registry().endOpenPanelHide();
    // Queued as a task, so `then` starts after this callback and may open a dialog of its own.
    if (path) self->task([then, path = *path](NorvDocManager& me) { then(me, path); });
  });
}

}  // namespace

// Chooses by extension, whatever its case: SVG files are imported as drawings, and the rest are
// placed as images.
void place_chosen_file(NorvDocManager& m, const std::string& path) {
  if (lower_ext(path) == "svg") return m.import_svg_file(kb_file_url_string(path));
  m.place_image_file(kb_file_url_string(path), std::nullopt);
}

void x_place_image(NorvDocManager& m) {
  choose_image(m, "Choose an image or SVG to place on the canvas", true, place_chosen_file);
}

void x_place_linked_image(NorvDocManager& m) {
  choose_image(m, "Choose an image to link (keeps a reference to the file)", false,
               [](NorvDocManager& self, const std::string& path) {
                 self.place_image_file(kb_file_url_string(path), std::nullopt);
               });
}

// ---------------------------------------------------------------------------
// Trace Image
// ---------------------------------------------------------------------------

std::pair<std::int64_t, std::int64_t> trace_source_size(std::int64_t width, std::int64_t height) {
  // Limits the longer side to 4096 and keeps the proportions: 8192 x 3000 gives a factor of 0.5
  // and 4096 x 1500. Rounding down can bring a very thin image to zero, as 10000 x 1 does, and
  // trace_source refuses that.
  const std::int64_t longer = std::max(width, height);
  if (longer <= 4096) return {width, height};
  const double k = 4096.0 / static_cast<double>(longer);
  return {static_cast<std::int64_t>(std::floor(static_cast<double>(width) * k)),
          static_cast<std::int64_t>(std::floor(static_cast<double>(height) * k))};
}

// Gives the image as a PNG data URI, scaled down when needed. `tooLarge` may be null and is
// written only when the decoder reports an "exceeds" error, so the caller can tell that case from
// other failures.
std::optional<std::string> trace_source(const std::string& bytes, std::string* tooLarge) {
  auto image = gfx::DecodeImage(std::string_view(bytes));
  if (!image) {
    if (tooLarge && contains(image.error().message, "exceeds")) *tooLarge = image.error().message;
    return std::nullopt;
  }
  if (!*image) return std::nullopt;
  const auto [w, h] = trace_source_size((*image)->width(), (*image)->height());
  if (w <= 0 || h <= 0) return std::nullopt;
  gfx::ImagePtr drawn = *image;
  if (w != (*image)->width() || h != (*image)->height()) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return std::nullopt;
    }
    cairo_t* cr = cairo_create(s);
    // Each axis is scaled from the rounded size so that the image fills the surface exactly. For
    // 5000 x 3333 the target is 4096 x 2730, which makes the factors 0.8192 and about 0.8191.
    cairo_scale(cr, static_cast<double>(w) / (*image)->width(), static_cast<double>(h) / (*image)->height());
    // Cairo fixes a source pattern to the transformation in force when it is set, so the scale has
    // to come first. The filter belongs to that pattern and so can only be set after it.
    cairo_set_source_surface(cr, (*image)->cairoSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    // The context lets go of its hold on the surface before the image takes it over. The surface
    // is not destroyed here, as its reference passes to AdoptCairoSurface.
    cairo_destroy(cr);
    drawn = gfx::Image::AdoptCairoSurface(s);
    if (!drawn) return std::nullopt;
  }
  auto png = gfx::EncodePng(*drawn);
  if (!png || png->empty()) return std::nullopt;
  return "data:image/png;base64," + kb::base64_encode(*png);
}

namespace {

// The trace settings dialog (NorvImageTraceView) with its defaults: the
// settings are the trace parameters themselves.
std::shared_ptr<NorvDialogForm> trace_form(const std::string& description) {
  // trace_settings reads these fields back by their keys and choices by position, so a changed key
  // or a reordered choice must be changed there too.
  auto form = std::make_shared<NorvDialogForm>();
  form->view = "NorvImageTraceView";
  NorvFormField& about = form->add({});
  about.key = "description";
  about.kind = NorvFormField::Kind::label;
  about.text = description;
  form->choice("mode", "Mode:", {"Color", "Grayscale", "Black and White"}, 0);
  form->integer("colors", "Colors:", 16).minimum = 2;
  form->field("colors")->maximum = 64;
  form->integer("pathomit", "Ignore paths under:", 8).minimum = 0;
  form->integer("blur", "Blur:", 0).minimum = 0;
  form->number("ltres", "Line threshold:", 1);
  form->number("qtres", "Curve threshold:", 1);
  // The native tracer by default: the script tracer needs a library the
  // program does not ship yet.
  form->choice("engine", "Engine:", {"Standard", "High Quality"}, 1);
  form->integer("colorPrecision", "Colour precision:", 6);
  form->integer("filterSpeckle", "Filter speckle:", 4);
  form->integer("cornerThreshold", "Corner threshold:", 60);
  form->button("cancel", "Cancel", NorvFormButton::Role::reject);
  form->button("trace", "Trace", NorvFormButton::Role::accept);
  return form;
}

}  // namespace

// Reads the form's present values into the settings that both trace paths pass on.
TraceSettings trace_settings(const NorvDialogForm& f) {
  static const char* modes[] = {"color", "gray", "bw"};
  // The cast drops any fraction, so 6.9 becomes 6.
  const auto i = [&](const char* k) { return static_cast<std::int64_t>(f.value(k)); };
  TraceSettings t;
  // The table follows the order of the Mode choices. The clamp keeps the index inside it even if
  // the form reports something like -1.
  t.mode = modes[std::clamp(f.chosen("mode"), 0, 2)];
  t.colors = i("colors");
  t.pathomit = i("pathomit");
  t.blur = i("blur");
  t.ltres = f.value("ltres");
  t.qtres = f.value("qtres");
  // Position 1 is "High Quality", the choice that trace_form preselects.
  t.engine = f.chosen("engine") == 1 ? "hq" : "standard";
  t.colorPrecision = i("colorPrecision");
  t.filterSpeckle = i("filterSpeckle");
  t.cornerThreshold = i("cornerThreshold");
  return t;
}

namespace {

void start_trace(NorvDocManager& m, const std::string& source, const TraceSettings& t) {
  // Captures copies, because the dialog that held the source and settings may be gone when the
  // task runs.
  m.engine_task([=](engine::NorvSkiaEngine& e) {
    if (!e.native_model->hasMaster() && !e.recoverMasterIfMissing()) return;
    const auto [pw, ph] = e.documentPageSize();
    // The last argument is the page centre: a 600 x 800 page gives the point 300, 400.
    const engine::Keys ids = e.native_model->masterTraceImage(source, t.mode, t.colors, t.pathomit, t.blur, t.ltres,
                                                              t.qtres, t.engine, t.colorPrecision, t.filterSpeckle,
                                                              t.cornerThreshold, svgscene::Point{pw / 2, ph / 2});
    // With no new paths there is nothing to commit, and the selection stays as it was.
    if (ids.empty()) return;
    e.commitAndSync("commit");
    if (e.onApplySelectionNids) e.onApplySelectionNids(ids);
  });
}

// The trace dialog's buttons: Trace hands the settings on; Cancel closes
// the dialog (Trace's action closes it too).
void on_trace_buttons(NorvDialogForm& form, NorvDocManager::WeakManagerCell cell,
                      std::function<void(const TraceSettings&)> trace) {
  // The handler gets the form as an argument and does not capture it. A shared pointer to the form
  // kept inside its own handler would keep it alive for ever.
  form.on_button = [cell = std::move(cell), trace = std::move(trace)](NorvDialogForm& f, const std::string& button) {
    if (button == "trace")
      trace(trace_settings(f));
    else if (button == "cancel")
      NorvDocManager::close_aux_dialog(cell);
  };
}

}  // namespace

void open_trace_dialog(NorvDocManager& m, const std::string& path) {
  auto bytes = kb::read_file(path);
  if (!bytes) return;
  std::string tooLarge;
  // The image is decoded and scaled before any dialog appears, so an image that is too large is
  // reported at once and not after the settings are filled in.
  std::optional<std::string> source = trace_source(*bytes, &tooLarge);
  if (!source) {
    if (!tooLarge.empty()) m.present_error(image_too_large_message(tooLarge));
    return;
  }
  std::shared_ptr<NorvDialogForm> form =
      trace_form("Traces the chosen image into editable vector paths and adds them to the current document.");
  NorvDocManager::WeakManagerCell cell = m.weak_cell();
  // The closure owns the prepared source, so the file is not read again when Trace is pressed. The
  // trace is queued first and the dialog is closed after that.
  on_trace_buttons(*form, cell, [cell, source = std::move(*source)](const TraceSettings& t) {
    if (auto self = cell->lock()) start_trace(*self, source, t);
    NorvDocManager::close_aux_dialog(cell);
  });
  m.present_aux_dialog(form, "Trace Image", {});
}

// ---------------------------------------------------------------------------
// Convert to Vector: the selected image traced in place
// ---------------------------------------------------------------------------

void x_convert_to_vector(NorvDocManager& m) {
  // Nothing is read from the selection here. trace_selected_image looks it up when its engine task
  // runs, so the image traced is the one selected at that time.
  std::shared_ptr<NorvDialogForm> form = trace_form("Traces the selected image and replaces it with editable vector paths.");
  NorvDocManager::WeakManagerCell cell = m.weak_cell();
  on_trace_buttons(*form, cell, [cell](const TraceSettings& t) { trace_selected_image(cell, t); });
  // Any open auxiliary dialog (this one or another) only comes forward.
  m.present_aux_dialog(form, "Convert to Vector", {});
}

void trace_selected_image(const NorvDocManager::WeakManagerCell& cell, const TraceSettings& t) {
  std::shared_ptr<NorvDocManager> m = cell ? cell->lock() : nullptr;
  if (!m) return;
  // The trace waits for the next turn; the dialog closes before it runs.
  m->engine_task([t](engine::NorvSkiaEngine& e) {
    // Recovery is tried once and its outcome checked by asking for the master again; without one
    // the trace is dropped.
    if (!e.native_model->hasMaster()) e.recoverMasterIfMissing();
    if (!e.native_model->hasMaster()) return;
    const engine::Keys selection = e.native_model->masterSelectionNids();
    if (selection.empty()) return;
    const engine::Keys ids =
        e.native_model->masterTraceSelectedImage(selection, t.mode, t.colors, t.pathomit, t.blur, t.ltres, t.qtres,
                                                 t.engine, t.colorPrecision, t.filterSpeckle, t.cornerThreshold);
    // No ids means that nothing was replaced, so neither the mirror nor the image list needs
    // refreshing.
    if (ids.empty()) return;
    e.syncWebMirrorAfterCommit(ids);
    e.js_list_images_a();
  });
  NorvDocManager::close_aux_dialog(cell);
}

// Offers no SVG, since the tracer works from pixels. The chosen path goes to open_trace_dialog as
// a queued task.
void x_trace_image(NorvDocManager& m) {
  choose_image(m, "Choose an image to trace into vector paths", false, open_trace_dialog);
}

// ---------------------------------------------------------------------------
// Menu rows
// ---------------------------------------------------------------------------

void add_bring_in_commands(NorvCommandTable& t) {
  // "x_place" and "x_place_image" are two names for the same action, so a change to x_place_image
  // affects both rows.
  t.add({"x_place", [](NorvDocManager& m, const NorvCommand&) { x_place_image(m); }, {}});
  t.add({"x_place_image", [](NorvDocManager& m, const NorvCommand&) { x_place_image(m); }, {}});
  t.add({"x_place_linked_image", [](NorvDocManager& m, const NorvCommand&) { x_place_linked_image(m); }, {}});
  t.add({"x_import_pdf", [](NorvDocManager& m, const NorvCommand&) { x_import_pdf(m); }, {}});
  t.add({"x_trace_image", [](NorvDocManager& m, const NorvCommand&) { x_trace_image(m); }, {}});
  t.add({"x_convert_to_vector", [](NorvDocManager& m, const NorvCommand&) { x_convert_to_vector(m); }, {}});
  t.add({"x_paste_illustrator", [](NorvDocManager& m, const NorvCommand&) { x_paste_illustrator(m); }, {}});
}

}  // namespace docmanager
