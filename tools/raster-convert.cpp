// raster-convert IN OUT [--max-pixels N]
//
// Reads IN through the raster engine's format dispatch (by extension, else
// every reader by trial) or, for PNG and JPEG, through the image codecs into
// an RGB (with alpha when the image has any) or grey document, and writes OUT
// by its extension with the dispatch's writers (.tif/.tiff big-endian and
// uncompressed, .gif, .tga at 32 bits per RGB pixel, .eps, .pict, .iff,
// .pxr, .px01, .mac, .scan, .ct, .raw) or as .png. A CMYK, HSL or HSB image
// is converted to RGB for PNG and for the formats that cannot hold it as it
// is; GIF writes an RGB image through the conversion to indexed colour.
//
// A file whose header claims more pixels than the cap (2^28, the export
// pixel cap; --max-pixels N raises or lowers it) is refused before anything
// is allocated for it, with the claimed size in the message.
//
// Bad input, a document the output format cannot hold, or a failed write:
// exit 1 with one line on standard error, and OUT is not written (an existing
// OUT keeps its content: files are replaced atomically).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "raster/colour/mode_conversion.h"
#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/dispatch.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "util/file_io.h"

static_assert(TESSEL_DEFAULT_MAX_READ_PIXELS == gfx::kDefaultMaxImagePixels,
              "the readers and the codecs refuse files above one cap");

namespace {

struct DocFree {
  void operator()(TesselImageDocument* d) const { tessel_image_document_free(d); }
};
using Doc = std::unique_ptr<TesselImageDocument, DocFree>;

int usage() {
  std::fprintf(stderr, "usage: raster-convert IN OUT [--max-pixels N]\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "raster-convert: %s\n", message.c_str());
  return 1;
}

bool has_ext(const std::string& path, const char* ext) { return tessel_path_has_extension(path.c_str(), ext) != 0; }

std::string code_text(int rc) {
  switch (rc) {
    case TESSEL_ERROR_INVALID_ARGUMENT: return "it is not a valid image for this reader";
    case TESSEL_ERROR_ALLOCATION_FAILED: return "out of memory";
    case TESSEL_ERROR_UNSUPPORTED_FORMAT: return "it is not an image in a format this tool reads";
    case TESSEL_ERROR_IO: return "the file is damaged or cannot be read";
    default: return "error " + std::to_string(rc);
  }
}

// A failed write in the system's words ("No space left on device"): the
// writers leave errno as the failing call set it.
std::string write_failure_text(int rc, int saved_errno) {
  if (rc == TESSEL_ERROR_IO && saved_errno != 0) return std::strerror(saved_errno);
  if (rc == TESSEL_ERROR_IO) return "the file could not be written";
  return code_text(rc);
}

// ---- PNG and JPEG through the codecs

// Whether a PNG or JPEG file stores grey samples only.
bool file_is_grey(std::span<const uint8_t> b, gfx::ImageFormat format) {
  if (format == gfx::ImageFormat::kPNG) return b.size() > 25 && (b[25] == 0 || b[25] == 4);
  if (format != gfx::ImageFormat::kJPEG) return false;
  for (size_t i = 2; i + 9 < b.size();) {
    if (b[i] != 0xFF) return false;
    const uint8_t marker = b[i + 1];
    const size_t len = static_cast<size_t>(b[i + 2] << 8 | b[i + 3]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return b[i + 9] == 1;  // components of the frame
    i += 2 + len;
  }
  return false;
}

int read_codec_image(const std::string& path, Doc* out, std::string* error) {
  TesselByteBuffer file{nullptr, 0};
  int rc = tessel_read_file_bytes(path.c_str(), &file);
  if (rc != TESSEL_OK) {
    *error = rc == TESSEL_ERROR_UNSUPPORTED_FORMAT ? "no such file, or it is empty" : code_text(rc);
    return rc;
  }
  const std::span<const uint8_t> bytes(file.data, file.size);
  const gfx::ImageFormat format = gfx::SniffImageFormat(bytes);
  const bool grey_file = file_is_grey(bytes, format);
  gfx::DecodeOptions options;
  options.max_pixels = tessel_max_read_pixels();
  auto decoded = gfx::DecodeImage(bytes, options);
  tessel_free_bytes(file.data);
  if (!decoded.ok()) {
    *error = "cannot decode the image: " + decoded.error().message;
    return TESSEL_ERROR_IO;
  }
  const gfx::Image& img = **decoded;
  const bool opaque = img.isOpaque();
  const bool grey = grey_file && opaque;
  const int channels = grey ? 1 : opaque ? 3 : 4;
  TesselImageDocument* d = nullptr;
  rc = tessel_image_document_create(img.height(), img.width(), 8, channels, grey ? TESSEL_MODE_MONOCHROME : TESSEL_MODE_RGB,
                                    &d);
  if (rc != TESSEL_OK) {
    *error = "the image is too large for a raster document";
    return rc;
  }
  out->reset(d);
  const std::string rgba = img.toRGBA();
  for (int r = 0; r < img.height(); ++r) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(rgba.data()) + static_cast<size_t>(r) * img.width() * 4;
    for (int ch = 0; ch < channels; ++ch) {
      TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[ch]);
      uint8_t* dst = p.data + static_cast<int64_t>(r) * p.stride;
      const int from = ch == 3 ? 3 : ch;
      for (int c = 0; c < img.width(); ++c) dst[c] = src[c * 4 + from];
    }
  }
  return TESSEL_OK;
}

// ---- reading

int read_input(const std::string& path, Doc* out, std::string* error) {
  if (has_ext(path, ".png") || has_ext(path, ".jpg") || has_ext(path, ".jpeg")) return read_codec_image(path, out, error);
  if (has_ext(path, ".raw")) {
    *error = "raw files carry no description of their size and layout; they cannot be read without one";
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  }
  // The engine's dispatch: by extension, else every reader by trial; then
  // what the codecs recognise.
  TesselImageDocument* d = nullptr;
  const int rc = tessel_read_document_from_file(path.c_str(), nullptr, &d);
  if (rc == TESSEL_ERROR_UNSUPPORTED_FORMAT) {
    TesselByteBuffer head{nullptr, 0};
    if (tessel_read_file_bytes(path.c_str(), &head) == TESSEL_OK) {
      const auto format = gfx::SniffImageFormat(std::span<const uint8_t>(head.data, head.size));
      tessel_free_bytes(head.data);
      if (format == gfx::ImageFormat::kPNG || format == gfx::ImageFormat::kJPEG)
        return read_codec_image(path, out, error);
    }
  }
  out->reset(d);
  if (rc != TESSEL_OK) {
    const std::string refusal = tessel_read_refusal();
    *error = refusal.empty() ? code_text(rc) : refusal + " (--max-pixels N raises it)";
  }
  return rc;
}

// ---- writing

// The document as 8-bit R, G, B, A quadruples.
std::vector<uint8_t> to_rgba(const TesselImageDocument* d) {
  std::vector<uint8_t> rgba(static_cast<size_t>(d->rows) * d->cols * 4, 255);
  TesselPlane p[4] = {};
  for (int i = 0; i < d->channels && i < 4; ++i) p[i] = tessel_vmarray_plane8(d->channel_arrays[i]);
  for (int r = 0; r < d->rows; ++r) {
    uint8_t* dst = rgba.data() + static_cast<size_t>(r) * d->cols * 4;
    const uint8_t* row[4] = {};
    for (int i = 0; i < d->channels && i < 4; ++i) row[i] = p[i].data + static_cast<int64_t>(r) * p[i].stride;
    for (int c = 0; c < d->cols; ++c) {
      uint8_t* px = dst + c * 4;
      if (d->mode == TESSEL_MODE_RGB) {
        px[0] = row[0][c];
        px[1] = row[1][c];
        px[2] = row[2][c];
        if (d->channels >= 4) px[3] = row[3][c];
      } else if (d->mode == TESSEL_MODE_INDEXED) {
        for (int k = 0; k < 3; ++k) px[k] = d->color_table[k][row[0][c]];
      } else if (d->mode == TESSEL_MODE_HALFTONE) {
        const bool black = tessel_halftone_bit_is_set(d->channel_arrays[0], r, c) != 0;
        px[0] = px[1] = px[2] = black ? 0 : 255;
      } else {
        px[0] = px[1] = px[2] = row[0][c];
      }
    }
  }
  return rgba;
}

bool needs_rgb(const TesselImageDocument* d) {
  return d->mode == TESSEL_MODE_CMYK || d->mode == TESSEL_MODE_HSL || d->mode == TESSEL_MODE_HSB;
}

// Writes `target` (the file `path` names once links are followed); messages
// name `path`, as the user gave it.
int write_output(const std::string& path, const std::string& target, TesselImageDocument* d) {
  if (has_ext(path, ".png")) {
    if (needs_rgb(d)) {
      const int rc = tessel_image_document_convert_to_rgb(d);
      if (rc != TESSEL_OK) return fail("cannot convert the image to RGB: " + code_text(rc));
    }
    const std::vector<uint8_t> rgba = to_rgba(d);
    auto png = gfx::EncodePngRGBA(d->cols, d->rows, rgba.data(), static_cast<size_t>(d->cols) * 4);
    if (!png.ok()) return fail("cannot encode PNG: " + png.error().message);
    errno = 0;
    const int rc =
        tessel_write_file_bytes(target.c_str(), reinterpret_cast<const uint8_t*>(png->data()), png->size());
    if (rc != TESSEL_OK) return fail("cannot write " + path + ": " + write_failure_text(rc, errno));
    return 0;
  }
  if (tessel_file_kind_for_write_path(path.c_str()) < 0)
    return fail("unknown output format (use .tif, .gif, .tga, .eps, .pict, .iff, .pxr, .px01, .mac, .scan, .ct, .raw or .png): " + path);
  errno = 0;
  int rc = tessel_write_document_to_file(target.c_str(), d, -1);
  if (rc == TESSEL_ERROR_UNSUPPORTED_FORMAT && needs_rgb(d)) {
    // A format that holds no CMYK (or HSL, HSB) may still hold its RGB.
    rc = tessel_image_document_convert_to_rgb(d);
    if (rc != TESSEL_OK) return fail("cannot convert the image to RGB: " + code_text(rc));
    errno = 0;
    rc = tessel_write_document_to_file(target.c_str(), d, -1);
  }
  if (rc == TESSEL_ERROR_UNSUPPORTED_FORMAT)
    return fail("the image cannot be written in the format of " + path + " (its mode, size or depth)");
  if (rc != TESSEL_OK) return fail("cannot write " + path + ": " + write_failure_text(rc, errno));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--max-pixels") {
      files.emplace_back(arg);
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string_view n = argv[++i];
    uint64_t cap = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), cap);
    if (ec != std::errc() || end != n.data() + n.size() || cap == 0)
      return fail("--max-pixels takes a positive whole number, not " + std::string(n));
    tessel_set_max_read_pixels(cap);
  }
  if (files.size() != 2) return usage();
  const std::string& in = files[0];
  const std::string& out = files[1];
  tessel_clear_read_refusal();
  Doc doc;
  std::string error;
  if (read_input(in, &doc, &error) != TESSEL_OK) return fail("cannot read " + in + ": " + error);
  // The destination as every writer checks it: through a link, never over a
  // file we may not write.
  auto dest = kb::check_write_destination(out);
  if (!dest) return fail(dest.error().message);
  return write_output(out, dest->path.string(), doc.get());
}
