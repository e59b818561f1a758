// The lenient JSON readers of the swatch library and the JSON string writer
// of the paint reports, on arbitrary bytes. The readers never fail and stay
// inside the text; what the writer emits is well-formed UTF-8 without a raw
// control byte, and reads back as what was written (invalid bytes as U+FFFD,
// and \t \n \r as their letters under the lenient reading rule).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/paint/json_text.h"
#include "scene/paint/swatch_library.h"

namespace {

bool is_plain_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = svgscene::valid_utf8_sequence_length(s, i);
    if (n == 0 || static_cast<unsigned char>(s[i]) < 0x20) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svgscene;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const SwatchRecord& r : parse_swatch_library(text)) {
    if (r.raw.empty() || r.raw.front() != '{' || r.raw.size() > text.size()) __builtin_trap();
    (void)json_string_field(r.raw, "hex");
  }
  (void)parse_swatch_tombs(text);
  std::string read;
  if (read_json_string_body(text, 0, read) > text.size()) __builtin_trap();

  const std::string escaped = json_escape(text);
  if (!is_plain_utf8(escaped)) __builtin_trap();
  const std::string body = escaped + "\"";
  std::string back;
  if (read_json_string_body(body, 0, back) != body.size()) __builtin_trap();
  if (is_plain_utf8(text) && back != text) __builtin_trap();
  return 0;
}
