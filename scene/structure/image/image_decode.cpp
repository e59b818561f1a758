// Image data to straight RGBA through the gfx codecs.
#include "scene/structure/image/image_decode.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gfx/codec.h"
#include "scene/render/image_loading.h"

namespace svgscene {

namespace {

// Tracing and sampling hold the picture twice (premultiplied and straight),
// so they accept fewer pixels than the drawing code: 64 megapixels.
constexpr std::uint64_t kMaxDecodePixels = std::uint64_t{1} << 26;

// The default ok = false stays, with a zero size and no pixels.
DecodedImage decode_failure(std::string text) {
  DecodedImage out;
  out.error = std::move(text);
  return out;
}

}  // namespace

std::string read_file_bytes(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
    if (got == 0) break;
    out.append(chunk, got);
    // Checked after each chunk, so the buffer passes the limit by at most one chunk. An oversized
    // file then looks like an unreadable one to the caller: empty.
    if (out.size() > kMaxLinkedImageBytes) {  // not an image we would decode
      out.clear();
      break;
    }
  }
  std::fclose(f);
  return out;
}

void unpremultiply_rgba(std::string& rgba) {
  auto* p = reinterpret_cast<unsigned char*>(rgba.data());
  // Whole quadruples only; one to three trailing bytes would be left alone.
  const std::size_t n = rgba.size() / 4;
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    // Handled apart because the formula below divides by alpha.
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    // Integer arithmetic in doubled units: v 64 with alpha 128 gives (64 * 510 + 128) / 256 = 128,
    // which is 127.5 rounded up. A channel larger than its alpha would pass 255 and is capped.
    for (int c = 0; c < 3; ++c) {
      // round(v * 255 / a), halves away from zero (all values are positive).
      const unsigned v = (p[c] * 255u * 2u + a) / (2u * a);
      p[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
  }
}

DecodedImage decode_image_bytes(const void* bytes, std::size_t length) {
  if (!bytes || length == 0) return decode_failure("empty data");
  gfx::DecodeOptions options;
  options.max_pixels = kMaxDecodePixels;
  auto image = gfx::DecodeImage(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), length),
                                options);
  // Covers both an error result and a success that holds no image; only the first has a reason to
  // append.
  if (!image || !image.value()) {
    std::string why = image ? std::string() : image.error().message;
    return decode_failure(why.empty() ? "CGImageSourceCreateWithData failed"
                                      : "CGImageSourceCreateWithData failed: " + why);
  }
  const gfx::Image& img = *image.value();
  // Must precede the casts to unsigned, which would turn a negative size into a huge one.
  if (img.width() <= 0 || img.height() <= 0) return decode_failure("zero-size image");

  DecodedImage out;
  out.width = static_cast<std::uint32_t>(img.width());
  out.height = static_cast<std::uint32_t>(img.height());
  // The codecs hand back premultiplied words, the layout a drawing bitmap
  // has; they are spread into R, G, B, A bytes and then made straight.
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  auto* dst = reinterpret_cast<unsigned char*>(out.rgba.data());
  for (int y = 0; y < img.height(); ++y) {
    const std::uint32_t* row = img.row(y);
    for (int x = 0; x < img.width(); ++x) {
      // The word holds alpha in its top byte, then red, green and blue: 0x80402010 is written as
      // 40 20 10 80. Shifting makes this independent of the machine's byte order.
      const std::uint32_t p = row[x];
      *dst++ = static_cast<unsigned char>(p >> 16);
      *dst++ = static_cast<unsigned char>(p >> 8);
      *dst++ = static_cast<unsigned char>(p);
      *dst++ = static_cast<unsigned char>(p >> 24);
    }
  }
  unpremultiply_rgba(out.rgba);
  out.ok = true;
  return out;
}

DecodedImage decode_image_file(const std::string& path) {
  const std::string bytes = read_file_bytes(path);
  // An empty file is reported the same way as one that cannot be read.
  if (bytes.empty()) return decode_failure("cannot read " + path);
  return decode_image_bytes(bytes.data(), bytes.size());
}

DecodedImage decode_image_source(std::string_view href, std::string_view base_folder) {
  // The prefix is matched in lower case only; other spellings are treated as paths.
  if (href.substr(0, 5) == "data:") {
    const std::size_t comma = href.find(',');
    if (comma == std::string_view::npos) return decode_failure("malformed data URI");
    // For "data:image/png;base64,AAAA" this is "image/png;base64", and the payload starts after
    // the first comma.
    const std::string_view media = href.substr(5, comma - 5);
    if (media.find("base64") == std::string_view::npos) return decode_failure("non-base64 data URI unsupported");
    const std::string bytes = decode_base64_lenient(href.substr(comma + 1));
    if (bytes.empty()) return decode_failure("base64 decode failed");
    return decode_image_bytes(bytes.data(), bytes.size());
  }
  const std::string path = resolve_image_path(href, base_folder);
  // An empty path means the reference was not resolved, so no file is opened; the hint about the
  // folder is added only when there was a reference.
  if (path.empty()) {
    return decode_failure("cannot read " + std::string(href) +
                          (href.empty() ? std::string() : " (a relative reference needs the document's folder)"));
  }
  return decode_image_file(path);
}

}  // namespace svgscene
