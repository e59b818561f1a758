// What a placed file is, its size and title, its SVG text and its decoded
// pixels, with the two process-wide caches (decoded images, converted pages).
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gfx/codec.h"
#include "photodoc/decode.h"
#include "photodoc/smart_object/pdf_to_svg.h"
#include "photodoc/smart_object/smart_object.h"

namespace photodoc::smart_object {
namespace {

// The type checks look no further than this many bytes, so a PDF header or an "<svg" tag that
// starts later in the file is not recognised.
constexpr std::size_t kSniffLimit = 4096;
constexpr std::size_t kMaxDecodedImages = 4;
constexpr std::size_t kMaxConvertedPages = 8;
// Base64 text of an SVG sits between these two markers inside a PDF or AI source;
// extract_embedded_svg starts decoding right after the last letter of the begin marker.
constexpr std::string_view kBeginMarker = "%NORVANE-SOURCE-SVG-BEGIN";
constexpr std::string_view kEndMarker = "%NORVANE-SOURCE-SVG-END";

std::string_view as_text(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

void fail_with(std::string* err, std::string_view name, std::string_view text) {
  if (err) *err = std::string(name) + std::string(text);
}

std::string layer_name(const SmartObjectLayer& layer, const char* fallback) {
  return layer.source_name.empty() ? std::string(fallback) : layer.source_name;
}

// Returns the lower-cased suffix with its dot, so "Art/Logo.PDF" gives ".pdf". A dot before the
// last slash belongs to a folder, so "v1.2/logo" gives an empty string.
std::string extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && dot < slash) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool is_pdf_kind(Kind k) { return k == pdf || k == ai; }

// Content-keyed caches: an entry holds the bytes it was made from, so a hash
// that two different sources share cannot hand one the other's result.
struct DecodedSlot {
  std::vector<std::uint8_t> bytes;
  DecodedImage image;
};
struct PageSlot {
  std::uint64_t key = 0;
  std::int32_t page = 0;
  std::vector<std::uint8_t> bytes;
  std::string svg;
};

// Each list has its own mutex, and no function here holds both at once. Code that reads or changes
// a list must hold the mutex declared just above it.
struct Caches {
  std::mutex image_mutex;
  std::list<DecodedSlot> images;  // most recent first
  std::mutex page_mutex;
  // Same order as the images: a hit moves to the front, and entries drop off the back once there
  // are more than kMaxConvertedPages.
  std::list<PageSlot> pages;
};

Caches& caches() {
  static Caches c;
  return c;
}

bool same_bytes(const std::vector<std::uint8_t>& a, Bytes b) {
  // The empty test comes before memcmp because an empty span or vector may hold a null pointer.
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

}  // namespace

const char* kind_name(Kind kind) {
  switch (kind) {
    case pdf: return "PDF";
    case ai: return "AI";
    case tiff: return "TIFF";
    default: return "SVG";
  }
}

const char* kind_extension(Kind kind) {
  switch (kind) {
    case pdf: return ".pdf";
    case ai: return ".ai";
    case tiff: return ".tif";
    default: return ".svg";
  }
}

bool looks_like_pdf(Bytes source) {
  if (source.size() < 5) return false;
  const std::string_view head = as_text(source.first(std::min(source.size(), kSniffLimit)));
  // The header may sit anywhere in the window, so a PDF with other bytes in front of "%PDF-" still
  // counts.
  return head.find("%PDF-") != std::string_view::npos;
}

bool looks_like_tiff(Bytes s) {
  if (s.size() < 4) return false;
  // The first two bytes give the byte order, and so where the version number's zero byte falls:
  // "MM" is big-endian (0, 42) and "II" little-endian (42, 0). Version 43 is BigTIFF.
  if (s[0] == 'M' && s[1] == 'M' && s[2] == 0 && (s[3] == 42 || s[3] == 43)) return true;
  return s[0] == 'I' && s[1] == 'I' && (s[2] == 42 || s[2] == 43) && s[3] == 0;
}

bool looks_like_svg(Bytes source) {
  if (looks_like_pdf(source)) return false;
  const std::size_t limit = std::min(source.size(), kSniffLimit);
  std::size_t i = 0;
  // Steps over a UTF-8 byte order mark, since the first character after it and any white space has
  // to be '<'.
  if (source.size() >= 3 && source[0] == 0xEF && source[1] == 0xBB && source[2] == 0xBF) i = 3;
  while (i < limit && (source[i] == ' ' || source[i] == '\t' || source[i] == '\n' || source[i] == '\v' ||
                       source[i] == '\f' || source[i] == '\r'))
    ++i;
  if (i >= limit || source[i] != '<' || source.size() < 4) return false;
  const std::string_view head = as_text(source.first(limit));
  return head.find("<svg", i) != std::string_view::npos;
}

// The bytes outrank the name: TIFF data called "x.pdf" is still tiff. The name only separates ai
// from pdf, which share the PDF header, and serves as a fallback when no check matches. The final
// svg is a default rather than a finding, which is why probe tests looks_like_svg again.
Kind sniff_kind(Bytes source, std::string_view name) {
  const std::string ext = extension_of(name);
  if (looks_like_pdf(source)) return ext == ".ai" ? ai : pdf;
  if (looks_like_tiff(source)) return tiff;
  if (looks_like_svg(source)) return svg;
  if (ext == ".ai") return ai;
  if (ext == ".pdf") return pdf;
  if (ext == ".tif" || ext == ".tiff") return tiff;
  return svg;
}

// 64-bit FNV-1a. Equal hashes do not prove equal sources, so the cache lookups also compare the
// bytes.
std::uint64_t source_hash(Bytes source) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : source) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// Leaves out untouched unless it returns true. White space in the payload is skipped and '=' ends
// it; any other character outside the base64 alphabet rejects the whole payload.
bool extract_embedded_svg(Bytes source, std::string& out) {
  const std::string_view text = as_text(source);
  const std::size_t begin = text.find(kBeginMarker);
  if (begin == std::string_view::npos) return false;
  const std::size_t from = begin + kBeginMarker.size();
  const std::size_t end = text.find(kEndMarker, begin + 1);
  if (end == std::string_view::npos || end < from) return false;
  std::string decoded;
  std::uint32_t acc = 0;
  int have = 0;
  for (std::size_t i = from; i < end; ++i) {
    const char c = text[i];
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    else if (c == '=') break;
    else return false;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    // Four 6-bit values make three bytes: "PHN2" gives 15, 7, 13 and 54, which unpack to "<sv".
    if (++have == 4) {
      decoded += static_cast<char>((acc >> 16) & 0xFF);
      decoded += static_cast<char>((acc >> 8) & 0xFF);
      decoded += static_cast<char>(acc & 0xFF);
      acc = 0;
      have = 0;
    }
  }
  // A short last group holds 12 or 18 bits, and the shifts drop the 4 or 2 padding bits at the
  // bottom. "Zw==" gives 25 and 48, so acc is 1648 and 1648 >> 4 is 103, the letter g. One
  // left-over character is too little for a byte and is ignored.
  if (have == 2) {
    decoded += static_cast<char>((acc >> 4) & 0xFF);
  } else if (have == 3) {
    decoded += static_cast<char>((acc >> 10) & 0xFF);
    decoded += static_cast<char>((acc >> 2) & 0xFF);
  }
  if (decoded.empty()) return false;
  out = std::move(decoded);
  return true;
}

// Cuts from the last "<g" before the id up to and including the first "</g>" after it, so the
// guides group must not contain groups of its own. When the id or either tag is not found, the
// text comes back unchanged.
std::string strip_guides_layer(std::string_view svg_text) {
  const std::size_t id = svg_text.find("id=\"norv_guides_layer\"");
  if (id == std::string_view::npos) return std::string(svg_text);
  // With id at 0, id - 1 would wrap round to npos and rfind would search the whole text instead of
  // the part before the id.
  const std::size_t g = id == 0 ? std::string_view::npos : svg_text.rfind("<g", id - 1);
  if (g == std::string_view::npos) return std::string(svg_text);
  const std::size_t close = svg_text.find("</g>", id);
  if (close == std::string_view::npos) return std::string(svg_text);
  std::string out(svg_text.substr(0, g));
  out += svg_text.substr(close + 4);
  return out;
}

// Returns true for any document qpdf can read, even one without pages or with an unusable
// MediaBox; probe tests those fields itself. After a false return, out may be partly filled.
bool open_pdf(Bytes source, PdfInfo& out) {
  out = PdfInfo{};
  if (source.empty()) return false;
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so source has to outlive doc. It does, as
    // doc is gone when the function returns.
    doc.processMemoryFile("smart object", reinterpret_cast<const char*>(source.data()), source.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    out.page_count = static_cast<std::int32_t>(std::min<std::size_t>(pages.size(), 2147483647));
    if (!pages.empty()) {
      out.has_page1 = true;
      // getAttribute also finds a MediaBox that the page inherits from a parent node of the page
      // tree.
      QPDFObjectHandle box = pages[0].getAttribute("/MediaBox", false);
      if (box.isArray() && box.getArrayNItems() == 4) {
        double v[4] = {0, 0, 0, 0};
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
          QPDFObjectHandle n = box.getArrayItem(i);
          if (n.isNumber()) v[i] = n.getNumericValue();
          else ok = false;
        }
        if (ok) {
          // A box may name its corners in either order: [612 792 0 0] still measures 612 by 792.
          out.media_width = std::fabs(v[2] - v[0]);
          out.media_height = std::fabs(v[3] - v[1]);
        }
      }
    }
    QPDFObjectHandle info = doc.getTrailer().getKey("/Info");
    if (info.isDictionary()) {
      QPDFObjectHandle title = info.getKey("/Title");
      if (title.isString()) out.title = trim_whitespace(title.getUTF8Value());
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string pdf_title(const PdfInfo& pdf_info) { return pdf_info.title; }

// The lock is held for the lookup and for the insertion but not during the decode, so a slow image
// does not block other threads. On failure out keeps its old value and nothing is cached, so the
// next call tries again.
bool decode_image(Bytes source, std::string_view name, DecodedImage& out, std::string* err) {
  const std::uint64_t key = source_hash(source);
  Caches& c = caches();
  {
    std::lock_guard lock(c.image_mutex);
    for (auto it = c.images.begin(); it != c.images.end(); ++it) {
      if (it->image.key == key && same_bytes(it->bytes, source)) {
        out = it->image;
        c.images.splice(c.images.begin(), c.images, it);
        return true;
      }
    }
  }
  const std::string prefix = std::string(name) + ": ";
  if (source.empty()) return fail_with(err, prefix, "empty file"), false;
  if (gfx::SniffImageFormat(source) == gfx::ImageFormat::kUnknown)
    return fail_with(err, prefix, "not a readable image"), false;
  auto native = gfx::DecodeNative(source);
  if (!native) return fail_with(err, prefix, "the image could not be decoded"), false;
  const gfx::NativeImage& img = native.value();
  DecodedImage d;
  d.key = key;
  // A zero, negative, NaN or infinite resolution becomes 72, which makes one pixel one point in
  // probe.
  d.dpi_x = img.dpi_x > 0 && std::isfinite(img.dpi_x) ? img.dpi_x : 72;
  d.dpi_y = img.dpi_y > 0 && std::isfinite(img.dpi_y) ? img.dpi_y : 72;
  // Checked before the RGBA buffer is made, so its size stays bounded.
  if (img.width <= 0 || img.height <= 0 || img.width > 30720 || img.height > 32767)
    return fail_with(err, prefix, "the image size is out of range"), false;
  std::vector<std::uint8_t> rgba;
  if (!render_native_rgba8(img, rgba)) return fail_with(err, prefix, "could not allocate the decode buffer"), false;
  d.image = gfx::Image::MakeFromRGBA(img.width, img.height, rgba.data(), static_cast<std::size_t>(img.width) * 4, true);
  if (!d.image) return fail_with(err, prefix, "could not wrap the decoded pixels"), false;
  d.pixel_width = img.width;
  d.pixel_height = img.height;
  out = d;
  std::lock_guard lock(c.image_mutex);
  // Another thread may have decoded and stored the same source while the lock was free; dropping
  // its entry first keeps one slot per source.
  c.images.remove_if([&](const DecodedSlot& s) { return s.image.key == key && same_bytes(s.bytes, source); });
  c.images.push_front(DecodedSlot{std::vector<std::uint8_t>(source.begin(), source.end()), d});
  while (c.images.size() > kMaxDecodedImages) c.images.pop_back();
  return true;
}

// Matches on the hash alone, as the caller has no bytes to compare. If two sources share a key
// both entries go, and the cost is one more decode.
void forget_decoded_image(std::uint64_t key) {
  Caches& c = caches();
  std::lock_guard lock(c.image_mutex);
  c.images.remove_if([&](const DecodedSlot& s) { return s.image.key == key; });
}

void clear_decoded_images() {
  Caches& c = caches();
  std::lock_guard lock(c.image_mutex);
  c.images.clear();
}

std::size_t decoded_image_count() {
  Caches& c = caches();
  std::lock_guard lock(c.image_mutex);
  return c.images.size();
}

void clear_converted_pages() {
  Caches& c = caches();
  std::lock_guard lock(c.page_mutex);
  c.pages.clear();
}

std::size_t converted_page_count() {
  Caches& c = caches();
  std::lock_guard lock(c.page_mutex);
  return c.pages.size();
}

bool probe(Bytes source, std::string_view name, SourceInfo& out, std::string* err) {
  out = SourceInfo{};
  if (source.empty()) return fail_with(err, name, ": empty file"), false;
  // Tested before sniff_kind, which would call such a file ai or pdf by its extension and end in
  // the vaguer "not a readable PDF".
  if (!looks_like_pdf(source) && source.size() >= 2 && source[0] == '%' && source[1] == '!') {
    fail_with(err, name,
              ": PostScript-only Illustrator/EPS file (no PDF inside) — not placeable; the app converts it with "
              "Document.postscript_to_pdf first");
    return false;
  }
  out.kind = sniff_kind(source, name);
  if (out.kind == tiff) {
    DecodedImage d;
    // Measuring a TIFF decodes it completely, and the result stays in the image cache, so a later
    // decode_image with the same bytes can be a cache hit.
    if (!decode_image(source, name, d, err)) return false;
    const double dx = d.dpi_x > 0 ? d.dpi_x : 72, dy = d.dpi_y > 0 ? d.dpi_y : 72;
    // Pixels to points: 600 pixels at 300 dpi give 600 * 72 / 300 = 144 pt.
    out.width_pt = d.pixel_width * 72.0 / dx;
    out.height_pt = d.pixel_height * 72.0 / dy;
    if (!(out.width_pt > 0 && out.height_pt > 0)) return fail_with(err, name, ": degenerate image size"), false;
    out.page_count = 1;
    out.pixel_width = d.pixel_width;
    out.pixel_height = d.pixel_height;
    out.dpi_x = d.dpi_x;
    out.dpi_y = d.dpi_y;
    return true;
  }
  if (is_pdf_kind(out.kind)) {
    std::string embedded;
    if (extract_embedded_svg(source, embedded)) {
      SvgGeometry geom;
      // The guides are removed before measuring, so the size belongs to the same text that
      // svg_source_for returns. No error is passed on, because a failed parse falls through to the
      // PDF's own first page.
      if (parse_svg_geometry(strip_guides_layer(embedded), geom, nullptr)) {
        out.has_embedded_svg = true;
        out.width_pt = geom.size_pt[0];
        out.height_pt = geom.size_pt[1];
        // The embedded drawing counts as one page however many the PDF has.
        out.page_count = 1;
        out.title = geom.title;
        PdfInfo info;
        if (out.title.empty() && open_pdf(source, info)) out.title = pdf_title(info);
        return true;
      }
    }
    PdfInfo info;
    if (!open_pdf(source, info)) return fail_with(err, name, ": not a readable PDF"), false;
    if (info.page_count == 0) return fail_with(err, name, ": PDF has 0 pages"), false;
    if (!info.has_page1) return fail_with(err, name, ": page 1 not found"), false;
    out.page_count = info.page_count;
    out.width_pt = info.media_width;
    out.height_pt = info.media_height;
    out.title = pdf_title(info);
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // sizes.
    if (!(out.width_pt > 0 && out.height_pt > 0)) return fail_with(err, name, ": empty MediaBox"), false;
    return true;
  }
  if (looks_like_svg(source)) {
    SvgGeometry geom;
    if (!parse_svg_geometry(as_text(source), geom, err)) return false;
    out.width_pt = geom.size_pt[0];
    out.height_pt = geom.size_pt[1];
    out.page_count = 1;
    out.title = geom.title;
    return true;
  }
  fail_with(err, name, ": not an SVG, PDF or PDF-based Illustrator file");
  return false;
}

bool probe_layer(const SmartObjectLayer& layer, SourceInfo& out, std::string* err) {
  const std::string name = layer_name(layer, "Smart Object");
  if (!probe(Bytes(layer.source), name, out, err)) return false;
  // The bytes of pdf and ai sources look alike and the name may lack an extension, so the kind
  // stored in the layer wins, but only between those two. A source found to be SVG or TIFF keeps
  // the detected kind.
  if (is_pdf_kind(out.kind) && is_pdf_kind(layer.source_kind)) out.kind = layer.source_kind;
  return true;
}

// Tries the cheapest source first: SVG bytes as they are, then the embedded SVG without guides,
// then a cached page, and last a fresh conversion. info is filled as soon as the probe succeeds,
// so it is valid even when a TIFF is then refused.
bool svg_source_for(const SmartObjectLayer& layer, std::int32_t page_index, std::string& out, SourceInfo* info,
                    std::string* err) {
  out.clear();
  SourceInfo local;
  if (!probe_layer(layer, local, err)) return false;
  if (info) *info = local;
  const Bytes source(layer.source);
  if (local.kind == svg) {
    out.assign(as_text(source));
    return true;
  }
  if (local.kind == tiff) {
    fail_with(err, layer_name(layer, "Smart Object"), ": a TIFF smart object has no vector source");
    return false;
  }
  if (local.has_embedded_svg) {
    std::string embedded;
    if (extract_embedded_svg(source, embedded)) {
      out = strip_guides_layer(embedded);
      return true;
    }
  }
  const std::uint64_t key = source_hash(source);
  // Page indexes out of range move to the nearest page: 7 in a three-page file becomes 2, and -1
  // becomes 0. The inner max keeps the upper bound from falling below zero, which clamp does not
  // allow.
  const std::int32_t p = std::clamp(page_index, 0, std::max(0, local.page_count - 1));
  Caches& c = caches();
  {
    std::lock_guard lock(c.page_mutex);
    for (auto it = c.pages.begin(); it != c.pages.end(); ++it) {
      if (it->key == key && it->page == p && same_bytes(it->bytes, source)) {
        out = it->svg;
        c.pages.splice(c.pages.begin(), c.pages, it);
        return true;
      }
    }
  }
  // The converter counts pages from 1, while the cache and page_index count from 0.
  PdfToSvgResult r = pdf_page_to_svg(source.data(), source.size(), p + 1);
  if (r.ok && !r.svg.empty()) {
    // Has to copy before r.svg is moved into the cache slot below.
    out = r.svg;
    std::lock_guard lock(c.page_mutex);
    c.pages.remove_if([&](const PageSlot& s) { return s.key == key && s.page == p && same_bytes(s.bytes, source); });
    c.pages.push_front(PageSlot{key, p, std::vector<std::uint8_t>(source.begin(), source.end()), std::move(r.svg)});
    while (c.pages.size() > kMaxConvertedPages) c.pages.pop_back();
    return true;
  }
  fail_with(err, layer_name(layer, "PDF"),
            ": " + (r.message.empty() ? std::string("PDF → SVG conversion failed") : r.message));
  return false;
}

// Layer 7 with the name "art/Logo v2.final.ai" and kind ai gives "7-Logo v2.final.ai". The id
// keeps layers with equal names apart, and the extension follows source_kind rather than the name.
std::string temp_file_name(const SmartObjectLayer& layer) {
  std::string base = layer.source_name;
  const std::size_t slash = base.rfind('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const std::size_t dot = base.rfind('.');
  // A dot in first place is part of the name, so ".logo" is kept instead of being cut to nothing.
  if (dot != std::string::npos && dot != 0) base.erase(dot);
  for (char& ch : base) {
    const unsigned char u = static_cast<unsigned char>(ch);
    // Bytes from 128 up pass unchanged, which keeps UTF-8 names whole.
    if (ch == '\\' || ch == '/' || ch == ':' || u == 127 || u < 32) ch = '_';
  }
  base = trim_whitespace(base);
  if (base.empty()) base = "Smart Object";
  return std::to_string(layer.id) + "-" + base + kind_extension(layer.source_kind);
}

}  // namespace photodoc::smart_object
