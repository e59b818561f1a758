/*
 * Turns .cube and .3dl text into one lookup record, packs that record into a binary block and
 * back, and hands it to the drawing layer. Both text readers share a line walker and a number
 * parser, and end with the same layout in the record: red varies fastest, whatever order the file
 * used. The validity test guards the way out: encoding, decoding and the drawing filter depend on
 * it. The readers reset the record and then fill it in place, so callers go by the returned bool,
 * not by the record's contents.
 */
#include "photodoc/color_lookup.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

#include "gfx/color_lookup_3d.h"

namespace photodoc {

namespace {

// Compares plain chars, so bytes above 127 are simply not white space, with no locale and no cast
// to unsigned as std::isspace would need.
bool lut_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool lut_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Calls fn(line) for every non-empty line, trimmed of spaces and tabs; lines
// end at every carriage return and every line feed. Stops when fn says so.
template <class Fn>
bool for_each_lut_line(std::string_view text, Fn fn) {
  std::size_t i = 0;
  // `<=` lets the walk run once at the very end, where the line is empty and skipped; i then
  // becomes size + 1 and the loop ends. A CR LF pair yields an empty line between its two bytes,
  // which is skipped the same way.
  while (i <= text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) e = text.size();
    std::string_view line = text.substr(i, e - i);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && !fn(line)) return false;
    i = e + 1;
  }
  return true;
}

// Returns false in every case, so a reader can report and leave in one return statement. A null
// `error` drops the message.
bool lut_fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

constexpr const char* kEmpty = "The LUT file is empty.";

}  // namespace

bool ColorLookup::valid() const {
  // The range test comes before the cast: a negative size would turn into a huge unsigned count.
  // For N = 2 the lattice must hold 3 × 8 = 24 floats.
  if (size < kMinSize || size > kMaxSize) return false;
  const std::size_t n = static_cast<std::size_t>(size);
  if (data.size() != 3 * n * n * n) return false;
  // Written as a negated `>` so that a NaN bound, which a decoded block can carry, fails too.
  for (std::size_t a = 0; a < 3; ++a)
    if (!(domain_max[a] > domain_min[a])) return false;
  return true;
}

void ColorLookup::reset() { *this = ColorLookup{}; }

bool parse_numbers(std::string_view text, std::vector<double>& out) {
  out.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (lut_is_space(*p)) {
      ++p;
      continue;
    }
    // A sign of plus is read as the C reader reads it; from_chars takes
    // only a minus.
    const char* at = p;
    // Only a plus followed by something other than a sign is skipped: "+5" reads as 5, while "+-5"
    // keeps its plus, which from_chars refuses.
    if (*at == '+' && at + 1 < end && *(at + 1) != '-' && *(at + 1) != '+') ++at;
    double v = 0;
    auto [next, ec] = std::from_chars(at, end, v);
    // from_chars accepts "inf" and "nan", hence the finite test; a value too large for a double,
    // such as 1e999, comes back as an error code.
    if (ec != std::errc() || next == at || !std::isfinite(v)) return false;
    out.push_back(v);
    p = next;
  }
  return !out.empty();
}

bool parse_cube_lut(const char* bytes, std::size_t length, ColorLookup& rec, std::string* error) {
  if (!bytes) return lut_fail(error, kEmpty);
  rec.reset();
  std::size_t expected = 0;  // entries N³; 0: no size yet
  bool have_size = false;
  std::vector<double> nums;
  const char* fault = nullptr;
  // The callback returns true to go on. `return fault = "...", false` uses the comma operator: it
  // records the message and stops the walk, and the test after the walk turns `fault` into the
  // error.
  for_each_lut_line(std::string_view(bytes, length), [&](std::string_view line) {
    if (line.front() == '#') return true;
    if (lut_is_letter(line.front()) || line.front() == '_') {
      std::size_t k = 0;
      while (k < line.size() && !lut_is_space(line[k])) ++k;
      const std::string_view key = line.substr(0, k);
      while (k < line.size() && lut_is_space(line[k])) ++k;
      const std::string_view value = line.substr(k);
      if (key == "TITLE") {
        std::string_view t = value;
        // Needs two characters, or a lone quote would count as both the opening and the closing
        // one.
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        rec.title = std::string(t);
      } else if (key == "LUT_3D_SIZE") {
        if (!parse_numbers(value, nums) || nums.size() != 1) return fault = "Invalid LUT_3D_SIZE line in the .cube file.", false;
        // The fraction is cut before the range test, so 33.0 gives 33 and 1.9 gives 1, which is
        // refused.
        const double n = std::trunc(nums[0]);
        if (!(n >= ColorLookup::kMinSize && n <= ColorLookup::kMaxSize))
          return fault = "LUT_3D_SIZE out of range (2\xE2\x80\xA6" "128 lattice points are supported).", false;
        rec.size = static_cast<std::int32_t>(n);
        expected = static_cast<std::size_t>(rec.size) * static_cast<std::size_t>(rec.size) * static_cast<std::size_t>(rec.size);
        have_size = true;
        // At most 3 × 128³ = 6 291 456 floats, because the range was checked above.
        rec.data.reserve(3 * expected);
      } else if (key == "LUT_1D_SIZE") {
        return fault = "This .cube file holds a 1D LUT; Color Lookup needs a 3D LUT (LUT_3D_SIZE).", false;
      } else if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
        if (!parse_numbers(value, nums) || nums.size() != 3) return fault = "Invalid DOMAIN line in the .cube file.", false;
        auto& d = key == "DOMAIN_MIN" ? rec.domain_min : rec.domain_max;
        for (std::size_t a = 0; a < 3; ++a) d[a] = static_cast<float>(nums[a]);
      } else if (key == "LUT_3D_INPUT_RANGE" || key == "LUT_1D_INPUT_RANGE") {
        if (!parse_numbers(value, nums) || nums.size() != 2)
          return fault = "Invalid LUT_3D_INPUT_RANGE line in the .cube file.", false;
        // One pair serves all three axes. It writes the same fields as the DOMAIN lines, so
        // whichever comes later in the file wins.
        rec.domain_min.fill(static_cast<float>(nums[0]));
        rec.domain_max.fill(static_cast<float>(nums[1]));
      }
      return true;  // other keywords are not ours
    }
    if (!parse_numbers(line, nums) || nums.size() != 3)
      return fault = "Malformed data line in the .cube file (expected three numbers).", false;
    if (!have_size) return fault = "The .cube file has data before its LUT_3D_SIZE line.", false;
    // Values are added three at a time, so size / 3 is the number of whole entries so far.
    if (rec.data.size() / 3 >= expected)
      return fault = "The .cube file has more data lines than LUT_3D_SIZE\xC2\xB3.", false;
    for (double v : nums) rec.data.push_back(static_cast<float>(v));
    return true;
  });
  if (fault) return lut_fail(error, fault);
  if (!have_size) return lut_fail(error, "The .cube file has no LUT_3D_SIZE line.");
  if (rec.data.size() / 3 < expected) return lut_fail(error, "The .cube file ends before all LUT_3D_SIZE\xC2\xB3 entries.");
  // Checked only after the walk, since DOMAIN_MIN and DOMAIN_MAX arrive on separate lines and in
  // either order.
  for (std::size_t a = 0; a < 3; ++a)
    if (!(rec.domain_max[a] > rec.domain_min[a]))
      return lut_fail(error, "The .cube file's domain is empty (DOMAIN_MAX must exceed DOMAIN_MIN).");
  return true;
}

bool parse_3dl_lut(const char* bytes, std::size_t length, ColorLookup& rec, std::string* error) {
  if (!bytes) return lut_fail(error, kEmpty);
  rec.reset();
  constexpr const char* kCount = "The .3dl file does not hold mesh\xC2\xB3 entries.";
  std::size_t n = 0, expected = 0;
  std::vector<double> nums;
  std::vector<float> file;  // triples in file order: blue fastest
  const char* fault = nullptr;
  for_each_lut_line(std::string_view(bytes, length), [&](std::string_view line) {
    if (line.front() == '#' || lut_is_letter(line.front()) || line.substr(0, 6) == "3DMESH") return true;
    if (!parse_numbers(line, nums)) return true;  // not a line of numbers: not ours
    // n == 0 means the mesh line is still awaited: the first line of numbers is taken as the mesh,
    // and its count of values becomes N. Later lines of numbers are entries.
    if (n == 0) {
      if (nums.size() < ColorLookup::kMinSize || nums.size() > ColorLookup::kMaxSize)
        return fault = "Invalid input-mesh line in the .3dl file.", false;
      for (std::size_t i = 1; i < nums.size(); ++i)
        if (!(nums[i] > nums[i - 1])) return fault = "The .3dl input mesh is not ascending.", false;
      n = nums.size();
      expected = n * n * n;
      file.reserve(3 * expected);
      return true;
    }
    if (nums.size() != 3) return fault = "Malformed data line in the .3dl file (expected three numbers).", false;
    // A surplus entry already decides the count: stop reading there.
    if (file.size() / 3 >= expected) return fault = kCount, false;
    for (double v : nums) file.push_back(static_cast<float>(v));
    return true;
  });
  if (fault) return lut_fail(error, fault);
  if (n == 0) return lut_fail(error, "The .3dl file has no input-mesh line.");
  // A surplus already ended the walk, so this catches files that stop short.
  if (file.size() / 3 != expected) return lut_fail(error, kCount);
  float m = 0;
  for (float v : file) m = std::max(m, v);
  // The largest entry picks the smallest full scale that holds it: a maximum of 1000 selects 1023,
  // and 1000 becomes about 0.978.
  const float divisor = m <= 255 ? 255.f : m <= 1023 ? 1023.f : m <= 4095 ? 4095.f : m <= 16383 ? 16383.f : 65535.f;
  rec.data.assign(3 * expected, 0.f);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t g = 0; g < n; ++g)
      for (std::size_t b = 0; b < n; ++b) {
        // Swaps the roles of red and blue in the index. With n = 2, the entry for r = 1, g = 0, b
        // = 0 is the fifth in the file (float 12) and the second in the record (float 3).
        const std::size_t from = 3 * (r * n * n + g * n + b), to = 3 * (r + g * n + b * n * n);
        for (std::size_t c = 0; c < 3; ++c) rec.data[to + c] = file[from + c] / divisor;
      }
  // Set last, so a reader that failed earlier leaves size 0, which valid() refuses.
  rec.size = static_cast<std::int32_t>(n);
  return true;
}

bool load_color_lookup(const char* bytes, std::size_t length, std::string_view extension, ColorLookup& record,
                       std::string* error) {
  if (extension == "3dl") return parse_3dl_lut(bytes, length, record, error);
  return parse_cube_lut(bytes, length, record, error);
}

std::shared_ptr<const gfx::ColorLookup3D> lut_color_filter(const ColorLookup& record) {
  // Past this test, size and data length are known to agree at 3·N³ floats.
  if (!record.valid()) return nullptr;
  auto lut = std::make_shared<gfx::ColorLookup3D>();
  lut->size = record.size;
  lut->domain_min = record.domain_min;
  lut->domain_max = record.domain_max;
  lut->data = record.data;
  return lut;
}

}  // namespace photodoc

namespace photodoc {

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
std::uint16_t get_u16_le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
float get_float_le(const std::uint8_t* p) {
  // Each byte is widened to 32 unsigned bits before its shift; the top byte shifted as an int
  // could reach the sign bit. The caller must provide 4 readable bytes, at any alignment.
  const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                             (std::uint32_t{p[3]} << 24);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void put_float_le(std::vector<std::uint8_t>& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // Shifting the bit pattern gives the same bytes on any host: 1.0f is 0x3F800000 and goes out as
  // 00 00 80 3F.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

std::vector<std::uint8_t> encode_color_lookup(const ColorLookup& record) {
  std::vector<std::uint8_t> out;
  if (!record.valid()) return out;
  const std::size_t title = std::min<std::size_t>(record.title.size(), 255);
  // The fixed header is 36 bytes: magic at 0, version at 4, N at 6, domain minimum at 8, maximum
  // at 20, title length at 32, two zero bytes at 34. With N = 2 and a 3-byte title the block is 36
  // + 3 + 96 = 135 bytes. The decoder uses these same offsets, so both must change together.
  out.reserve(36 + title + 4 * record.data.size());
  out.insert(out.end(), {'C', 'L', 'U', 'T'});
  put_u16_le(out, 1);
  put_u16_le(out, static_cast<std::uint16_t>(record.size));
  for (float f : record.domain_min) put_float_le(out, f);
  for (float f : record.domain_max) put_float_le(out, f);
  put_u16_le(out, static_cast<std::uint16_t>(title));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), record.title.begin(), record.title.begin() + static_cast<std::ptrdiff_t>(title));
  for (float f : record.data) put_float_le(out, f);
  return out;
}

bool decode_color_lookup(const std::uint8_t* bytes, std::size_t length, ColorLookup& record) {
  // The length test comes first, because the header reads reach up to offset 33.
  if (!bytes || length <= 35 || std::memcmp(bytes, "CLUT", 4) != 0 || get_u16_le(bytes + 4) != 1) return false;
  const std::uint32_t n = get_u16_le(bytes + 6);
  // Same limits as kMinSize and kMaxSize; checking them here bounds the resize further down.
  if (n < 2 || n > 128) return false;
  const std::size_t title = get_u16_le(bytes + 32);
  const std::size_t floats = 3ull * n * n * n;
  // Bytes beyond the lattice are accepted and ignored. Until this test passes the record is
  // untouched.
  if (length < 36 + title + 4 * floats) return false;
  record.reset();
  record.size = static_cast<std::int32_t>(n);
  for (int i = 0; i < 3; ++i) {
    record.domain_min[static_cast<std::size_t>(i)] = get_float_le(bytes + 8 + 4 * i);
    record.domain_max[static_cast<std::size_t>(i)] = get_float_le(bytes + 20 + 4 * i);
  }
  record.title.assign(reinterpret_cast<const char*>(bytes) + 36, title);
  record.data.resize(floats);
  const std::uint8_t* p = bytes + 36 + title;
  for (std::size_t i = 0; i < floats; ++i) record.data[i] = get_float_le(p + 4 * i);
  // The sizes agree by now, so this decides on the domain, whose floats came unchecked from the
  // block.
  return record.valid();
}

}  // namespace photodoc
