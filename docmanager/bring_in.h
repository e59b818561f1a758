#pragma once
// Bringing outside content into a vector document: Import PDF (a page as a
// new document), pasting artwork of other applications and SVG links, the
// place commands and Trace Image. The routines run on the main thread and
// start their edits as tasks that hold the document manager weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pasteboard.h"
#include "pdfpages/pdf_pages.h"
#include "util/cancel_token.h"

namespace docmanager {

class NorvDocManager;
class NorvDialogForm;
class NorvCommandTable;

// ---------------------------------------------------------------------------
// Import PDF
// ---------------------------------------------------------------------------

// How a PDF's bytes become a document: poppler unless a test sets another.
using PdfOpener = std::function<std::unique_ptr<pdfpages::PdfDocument>(std::string bytes)>;
PdfOpener& pdf_opener();

// File > Import PDF...: a PDF chosen in an open panel.
void x_import_pdf(NorvDocManager& m);
// One page of the file (chosen in the page picker when it has several)
// opened as a new untitled document; the document `m` stays as it is.
void import_pdf_file(NorvDocManager& m, const std::string& path);
// "This PDF has N pages. Choose the page to open."
std::string page_choice_text(std::int64_t pages);

// ---------------------------------------------------------------------------
// Clipboard artwork
// ---------------------------------------------------------------------------

// Pasteboard types of outside artwork (MIME names on this platform).
inline constexpr const char* kPdfPasteboardType = "application/pdf";
inline constexpr const char* kPngPasteboardType = "image/png";
inline constexpr const char* kTiffPasteboardType = "image/tiff";

enum class ArtworkKind : std::uint8_t { pdf = 0, svg = 1, bitmap = 2, none = 255 };
struct ClipboardArtwork {
  ArtworkKind kind = ArtworkKind::none;
  std::string payload;  // SVG text, PDF bytes or PNG bytes
};

// SVG text on the pasteboard: plain text holding "<svg", else the SVG image
// type's text (UTF-8, else Latin-1) holding it.
std::optional<std::string> find_svg_text(const engine::Pasteboard& pb);
// SVG text, else PDF data, else (when allowed) a PNG or TIFF image
// normalised to PNG.
ClipboardArtwork find_artwork(const engine::Pasteboard& pb, bool imagesAllowed);
// The image as 8-bit sRGB PNG bytes: an 8-bit sRGB PNG stays byte for byte,
// anything else decodable is converted; none when it does not decode.
std::optional<std::string> normalise_image(const std::string& bytes);
// An http(s) link to a .svg file in the pasteboard's plain text.
std::optional<std::string> svg_link_from_pasteboard(const engine::Pasteboard& pb);

// Places the artwork: SVG imported, PDF page 1 rasterised and centred,
// bitmaps centred at their pixel size.
void paste_clipboard_artwork(NorvDocManager& m, const ClipboardArtwork& art);
// Edit > Paste Artwork; an empty clipboard gives kNoClipboardArtwork in the
// status area.
void x_paste_illustrator(NorvDocManager& m);
inline constexpr std::string_view kNoClipboardArtwork = "There is no artwork on the clipboard.";
// The end of Edit > Paste when the pasteboard holds none of the program's
// own elements: outside artwork, else an SVG link.
void paste_outside_content(NorvDocManager& m);
// An image element of w x h (100 where not positive) centred on the page,
// one step "Place Image".
void place_image_centred(NorvDocManager& m, const std::string& dataUri, double width, double height);

// ---------------------------------------------------------------------------
// SVG link download
// ---------------------------------------------------------------------------

struct HttpResponse {
  bool transferFailed = false;  // no HTTP answer (or cut short): `error` says why
  std::string error;
  long status = 0;
  std::string mimeType;
  std::string body;
};

// GET requests off the main thread. `done` is called once, on any thread.
class Http {
 public:
  virtual ~Http() = default;
  virtual void get(const std::string& url, kb::CancelToken cancel, std::function<void(HttpResponse)> done) = 0;
  // The process's client (libcurl unless a test sets another).
  static std::shared_ptr<Http>& shared();
};

// libcurl on a worker thread: 15 s in all, redirects only to http and
// https, the body capped at 32 MiB, cancellable.
std::shared_ptr<Http> make_curl_http();
inline constexpr std::size_t kMaxLinkBody = std::size_t{32} << 20;

// Downloads the link and imports it when it is SVG; every failure ends in
// the one alert. Answers the token that cancels the download.
kb::CancelToken download_and_import_svg_link(NorvDocManager& m, const std::string& url);

// ---------------------------------------------------------------------------
// Place and Trace
// ---------------------------------------------------------------------------

void x_place_image(NorvDocManager& m);
void x_place_linked_image(NorvDocManager& m);
// A chosen file: SVG (any letter case) imported, any other file placed.
void place_chosen_file(NorvDocManager& m, const std::string& path);

// The size a trace source is drawn at: the longer side at most 4096.
std::pair<std::int64_t, std::int64_t> trace_source_size(std::int64_t width, std::int64_t height);
// The file as the PNG data URI the tracer reads; none when it is not an
// image (a message for an image past the pixel cap goes to `tooLarge`).
std::optional<std::string> trace_source(const std::string& bytes, std::string* tooLarge = nullptr);
void x_trace_image(NorvDocManager& m);
void open_trace_dialog(NorvDocManager& m, const std::string& path);

// The trace settings dialog's values as the tracer takes them.
struct TraceSettings {
  std::string mode = "color";
  std::int64_t colors = 16, pathomit = 8, blur = 0;
  double ltres = 1, qtres = 1;
  std::string engine = "hq";
  std::int64_t colorPrecision = 6, filterSpeckle = 4, cornerThreshold = 60;
};
TraceSettings trace_settings(const NorvDialogForm& form);
// Object > Image Trace... (Convert to Vector): the trace dialog for the
// selected image, as the document's auxiliary dialog.
void x_convert_to_vector(NorvDocManager& m);
// The dialog's Trace: the selected image replaced by its traced paths on
// the next turn (one commit with the new ids, then the image list), and the
// dialog closed now. Nothing without a selection or a result.
void trace_selected_image(const std::shared_ptr<const std::weak_ptr<NorvDocManager>>& cell, const TraceSettings& t);

// The rows of File and Edit commands above.
void add_bring_in_commands(NorvCommandTable& t);

}  // namespace docmanager
