// Image references of image elements: base64 data URIs and linked files.
#include "scene/render/image_loading.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "gfx/codec.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Maps a byte to its 6-bit value, with 255 marking bytes outside the alphabet. It is filled once,
// even with several threads calling, and only read afterwards.
const std::array<std::uint8_t, 256>& base64_table() {
  static std::once_flag once;
  static std::array<std::uint8_t, 256> table;
  std::call_once(once, [] {
    table.fill(255);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  });
  return table;
}

// Only `text` is lowered, so the prefix must be passed in lower case or it can never match.
bool starts_with_lower(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  return ascii_lower(text.substr(0, lower_prefix.size())) == lower_prefix;
}

}  // namespace

// Collects 6 bits per character and emits a byte whenever 8 are available. For "TW" the values 19
// and 22 form 1238; shifted right by 4 that is 77, the letter M, with 4 bits carried over.
std::string decode_base64_lenient(std::string_view text) {
  const auto& table = base64_table();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    if (ch == '=') break;
    // The cast keeps bytes above 127 from becoming negative indexes.
    const std::uint8_t v = table[static_cast<unsigned char>(ch)];
    if (v == 255) continue;  // white space and stray characters
    // Old bits may shift out at the top harmlessly: at most 12 low bits are still pending at this
    // point.
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits that do not fill a byte are dropped, so a single character decodes to nothing.
  return out;
}

// Packs three bytes into 24 bits and writes them as four characters, so "Man" becomes "TWFu".
std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                            (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                            std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One remaining byte gives two characters and "==", two give three characters and "=". "M"
  // becomes "TQ==".
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string resolve_image_path(std::string_view href, std::string_view base_folder) {
  std::string ref = trim_whitespace(href);
  if (ref.empty() || starts_with_lower(ref, "data:")) return {};
  if (starts_with_lower(ref, "file://")) ref.erase(0, 7);  // used as is, no percent-decoding
  if (ref.empty()) return {};
  if (ref.front() == '/') return ref;
  std::string base = trim_whitespace(base_folder);
  if (starts_with_lower(base, "file://")) base.erase(0, 7);
  // Without a document folder a relative reference has nothing to resolve
  // against; reading it from the working directory would make the drawing
  // depend on where the program was started.
  if (base.empty()) return {};
  // Avoids a double slash. A base of "/" becomes empty, and the join below still gives "/a.png".
  if (base.back() == '/') base.pop_back();
  return base + "/" + ref;
}

// Data URIs are unpacked in memory, and anything else goes through resolve_image_path to a file.
// Success always carries at least one byte; an empty result is reported as an error on both
// routes.
kb::Result<std::string> load_image_bytes(std::string_view href, std::string_view base_folder) {
  const std::string ref = trim_whitespace(href);
  if (ref.empty()) return kb::make_error("empty image reference");
  if (starts_with_lower(ref, "data:")) {
    const std::size_t comma = ref.find(',');
    if (comma == std::string::npos) return kb::make_error("data URI without a comma");
    // The text between "data:" and the first comma, such as "image/png;base64". Later commas
    // belong to the payload.
    const std::string header = ascii_lower(std::string_view(ref).substr(5, comma - 5));
    std::string bytes;
    if (header.find("base64") == std::string::npos) {
      // Plain data: percent-escapes decoded, the rest as written.
      const std::string_view payload = std::string_view(ref).substr(comma + 1);
      for (std::size_t i = 0; i < payload.size(); ++i) {
        // An escape needs two hex digits after the '%'. "%41" becomes "A", while "%zz" or a "%4"
        // at the end is copied as written.
        if (payload[i] == '%' && i + 2 < payload.size() && xdigit_value(payload[i + 1]) >= 0 &&
            xdigit_value(payload[i + 2]) >= 0) {
          bytes.push_back(static_cast<char>(xdigit_value(payload[i + 1]) * 16 + xdigit_value(payload[i + 2])));
          i += 2;
        } else {
          bytes.push_back(payload[i]);
        }
      }
    } else {
      bytes = decode_base64_lenient(std::string_view(ref).substr(comma + 1));
    }
    if (bytes.empty()) return kb::make_error("data URI holds no data");
    return bytes;
  }
  const std::string path = resolve_image_path(ref, base_folder);
  if (path.empty()) return kb::make_error("relative image reference without a document folder: " + ref);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Directories, pipes and devices are rejected before fopen, which could block on a pipe. The
  // error_code overloads report failures without throwing.
  if (ec || !std::filesystem::is_regular_file(status)) return kb::make_error("image file not found: " + path);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return kb::make_error("image file not readable: " + path);
  // Checked before the buffer is allocated, since the buffer takes the full file size.
  if (size > kMaxLinkedImageBytes) return kb::make_error("image file too large: " + path);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return kb::make_error("image file not readable: " + path);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // The file may have shrunk since its size was read, so only the bytes that arrived are kept. A
  // short read is not an error unless nothing was read.
  bytes.resize(got);
  if (bytes.empty()) return kb::make_error("image file is empty: " + path);
  return bytes;
}

// Passes on the loading error or adds the decoder's message.
kb::Result<gfx::ImagePtr> load_image_checked(std::string_view href, std::string_view base_folder) {
  register_image_codecs();
  auto bytes = load_image_bytes(href, base_folder);
  if (!bytes) return bytes.error();
  auto image = gfx::DecodeImage(std::string_view(bytes.value()));
  if (!image) return kb::make_error("image not decoded: " + image.error().message);
  // A decoder success without a picture is also an error, so callers need not test a successful
  // result for null.
  if (!image.value()) return kb::make_error("image not decoded");
  return image.value();
}

// The gfx codecs are plain functions with no registry to fill; the once-only
// call is kept so callers can warm the decoders up front.
void register_image_codecs() {
  static std::once_flag once;
  std::call_once(once, [] { (void)base64_table(); });
}

// Drops the reason for a failure: every error becomes a null picture.
gfx::ImagePtr load_image(const std::string& href, const std::string& base_url) {
  auto image = load_image_checked(href, base_url);
  return image ? image.value() : nullptr;
}

}  // namespace svgscene
