/*
 * Decides from a file's name and bytes whether it becomes a vector document, goes to the photo
 * port or is refused with a message. The tests run in a fixed order: historical extension, camera
 * raw extension, raster signature, PDF or PostScript, and last SVG text. Vector content is
 * returned as text in the outcome, whereas for photos the port does the opening and the outcome
 * carries just the kind. The extension tests need a path and are skipped without one.
 */
#include "app/document/read_dispatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "docmanager/document_text.h"
#include "util/base64.h"
#include "util/camera_raw_names.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace norvdoc {
namespace {

constexpr std::size_t kPdfSniffBytes = 4096;
constexpr std::string_view kSourceBegin = "%NORVANE-SOURCE-SVG-BEGIN";
constexpr std::string_view kSourceEnd = "%NORVANE-SOURCE-SVG-END";

// The size test comes first because substr throws when the offset lies past the end; a short input
// is simply no match.
bool starts(std::string_view b, std::string_view p, std::size_t at = 0) {
  return b.size() >= at + p.size() && b.substr(at, p.size()) == p;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool in_table(std::string_view v, const std::string_view* begin, const std::string_view* end) {
  return std::find(begin, end, v) != end;
}

kb::Error read_error(std::string message) { return kb::make_error(std::move(message)); }

}  // namespace

RasterFormat raster_signature(std::string_view b) {
  if (b.size() < 4) return RasterFormat::none;
  if (starts(b, "8BPS")) return RasterFormat::psd;
  if (starts(b, "BM")) return RasterFormat::bmp;
  if (starts(b, "GIF8")) return RasterFormat::gif;
  // The explicit length 4 is needed because these signatures contain a zero byte: built from a
  // plain literal, the second view would end after "MM" and match far too much.
  if (starts(b, std::string_view("II\x2A\x00", 4)) || starts(b, std::string_view("MM\x00\x2A", 4)))
    return RasterFormat::tiff;
  if (starts(b, "\x89PNG")) return RasterFormat::png;
  if (starts(b, "\xFF\xD8\xFF")) return RasterFormat::jpeg;
  if (starts(b, "\xFF\x0A")) return RasterFormat::jpeg_xl;
  if (starts(b, "v/1\x01")) return RasterFormat::openexr;
  if (b.size() >= 12 && starts(b, "RIFF") && starts(b, "WEBP", 8)) return RasterFormat::webp;
  // The first four bytes hold the box size, so the tag is looked for at offset 4. The brand after
  // it is not examined, so other ISO media files, such as MP4, also get this value.
  if (b.size() >= 12 && starts(b, "ftyp", 4)) return RasterFormat::iso_media;
  if (b.size() >= 8 && starts(b, std::string_view("\x00\x00\x00\x0CJXL ", 8))) return RasterFormat::jpeg_xl;
  return RasterFormat::none;
}

std::string_view raster_format_name(RasterFormat f) {
  switch (f) {
    case RasterFormat::psd: return "PSD";
    case RasterFormat::bmp: return "BMP";
    case RasterFormat::gif: return "GIF";
    case RasterFormat::tiff: return "TIFF";
    case RasterFormat::png: return "PNG";
    case RasterFormat::jpeg: return "JPEG";
    case RasterFormat::jpeg_xl: return "JPEG XL";
    case RasterFormat::openexr: return "OpenEXR";
    case RasterFormat::webp: return "WebP";
    case RasterFormat::iso_media: return "HEIF/AVIF";
    case RasterFormat::none: break;
  }
  return "";
}

bool looks_like_pdf(std::string_view b) {
  if (starts(b, "%PDF")) return true;
  if (b.size() < 5) return false;
  // The whole marker must fit in the window: at offset 4091 it ends exactly at byte 4096 and is
  // found, at 4092 it is not.
  return b.substr(0, std::min(b.size(), kPdfSniffBytes)).find("%PDF-") != std::string_view::npos;
}

bool looks_like_postscript(std::string_view b) { return starts(b, "%!"); }

std::optional<std::string> read_embedded_source_svg(std::string_view bytes) {
  const std::size_t begin = bytes.find(kSourceBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t body = begin + kSourceBegin.size();
  const std::size_t end = bytes.find(kSourceEnd, body);
  if (end == std::string_view::npos) return std::nullopt;
  std::string b64;
  b64.reserve(end - body);
  // The payload sits in PostScript or PDF comment lines, so a line such as "% QUJD" contributes
  // "QUJD". None of the skipped characters belongs to the Base64 alphabet, so no data is lost.
  for (char c : bytes.substr(body, end - body)) {
    if (c == '%' || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    b64 += c;
  }
  auto decoded = kb::base64_decode(b64);
  if (!decoded || decoded->empty() || !kb::is_valid_utf8(*decoded)) return std::nullopt;
  return decoded;
}

bool is_historical_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 16> kExt{"pct", "pict", "tga", "targa", "iff", "ilbm", "lbm", "mac",
                                                         "pntg", "macpaint", "pxr", "px01", "pixelpaint", "ct", "sct",
                                                         "scan"};
  return in_table(ext, kExt.data(), kExt.data() + kExt.size());
}

bool is_camera_raw_extension(std::string_view ext) { return kb::is_camera_raw_extension(ext); }

// The arguments are ignored and the same message is returned each time. read_document_bytes puts
// its own prefix before it for signature-matched images and camera raw; for historical files the
// message is dropped and reading goes on.
kb::Status NoPhotoModelPort::openImageData(std::string_view, const std::string&) {
  return kb::make_error(std::string(kMessage));
}
kb::Status NoPhotoModelPort::openHistoricalAtPath(const std::string&) { return kb::make_error(std::string(kMessage)); }
kb::Status NoPhotoModelPort::openCameraRawData(std::string_view, const std::string&) {
  return kb::make_error(std::string(kMessage));
}

kb::Result<ReadOutcome> read_document_bytes(std::string_view bytes, const std::string& path,
                                            const std::string& type_name, PhotoReadPort& photo) {
  const std::string name = path.empty() ? type_name : std::filesystem::path(path).filename().string();
  const std::string ext = path.empty() ? std::string() : lower(std::filesystem::path(path).extension().string());
  // Drops the dot, since the extension tables hold bare names: "Scan.TGA" gives ".tga", then
  // "tga". The empty case is kept apart because substr(1) on an empty string throws.
  const std::string bare_ext = ext.empty() ? ext : ext.substr(1);
  ReadOutcome photo_done{ReadKind::photo, {}};

  // A failure here is not final: the bytes still go through the tests below, so an SVG text file
  // that happens to end in ".mac" can open as a vector document.
  if (!path.empty() && is_historical_extension(bare_ext)) {
    if (photo.openHistoricalAtPath(path)) return photo_done;
    ALog().generic_log("read(): Tessel historical reader failed for " + name + " — falling back", klog_level::warning);
  }
  // Must come before the signature test, because many camera raw formats are built on TIFF and
  // would otherwise be opened as ordinary images. Unlike the historical reader, a failure here
  // ends the reading.
  if (!path.empty() && is_camera_raw_extension(bare_ext)) {
    kb::Status st = photo.openCameraRawData(bytes, path);
    if (st) return photo_done;
    return read_error("Could not open this camera raw file: " +
                      (st.error().message.empty() ? std::string("the system's raw decoder could not render it")
                                                  : st.error().message));
  }
  if (raster_signature(bytes) != RasterFormat::none) {
    kb::Status st = photo.openImageData(bytes, name);
    if (st) return photo_done;
    return read_error("Could not open this image: " +
                      (st.error().message.empty() ? std::string("decode failed") : st.error().message));
  }

  const bool pdf = looks_like_pdf(bytes);
  // PDF wins when both match: a file starting with "%!" that has "%PDF-" in its first 4096 bytes
  // is handled as PDF, and so is not refused as PostScript.
  const bool postscript = !pdf && looks_like_postscript(bytes);
  if (pdf || postscript) {
    // Our own PDF, AI and EPS files carry the drawing they were made from.
    if (auto source = read_embedded_source_svg(bytes)) return ReadOutcome{ReadKind::vector_svg, std::move(*source), true};
    // Without an embedded source the two part ways: PostScript is refused, while PDF bytes go to
    // the photo port as an image.
    if (postscript) return read_error(std::string(kPostScriptConversion));
    kb::Status st = photo.openImageData(bytes, name);
    if (st) return photo_done;
    return read_error("Could not open the rasterized page: " +
                      (st.error().message.empty() ? std::string("decode failed") : st.error().message));
  }

  // SVG text in whatever encoding the document reader understands (mark,
  // declaration, UTF-8, else Latin-1), so a file saved by an older tool in
  // ISO-8859-1 opens as well.
  docmanager::DecodedText text = docmanager::decode_document_bytes(bytes);
  // A plain search for the tag at any position, so an XML declaration or comments may precede it.
  // It is case-sensitive and does not check that the markup is well formed; that is left to
  // whoever takes the text.
  if (text.utf8.find("<svg") == std::string::npos) return read_error(std::string(kNeitherImageNorPage));
  return ReadOutcome{ReadKind::vector_svg, std::move(text.utf8)};
}

}  // namespace norvdoc
