#include "scene/path/edit_path.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "scene/path/coord_format.h"
#include "scene/path/number_format.h"

namespace svgscene {

namespace {

// ---------------------------------------------------------------------------
// Number scanner
//
// Reads the longest prefix that C's strtod accepts in the "C" locale, without
// depending on the process locale: leading white space (vertical tab
// included, as isspace has it), sign, decimal or hexadecimal mantissa with an
// optional exponent, "inf"/"infinity" and "nan"/"nan(chars)" in any case.
// Overflow gives ±infinity and underflow ±0, as strtod does.

bool c_isspace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view s, std::size_t pos, std::string_view word) {
  if (s.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[pos + i]) != word[i]) return false;
  return true;
}

// Whether a mantissa/exponent that from_chars found out of range lies above
// the double range (true) or below it (false). `mantissa` is the mantissa
// text without sign or prefix, `exp` its exponent, `digit_weight` 1 for
// decimal digits (exponent in powers of ten) and 4 for hex digits (exponent in
// powers of two).
bool range_is_overflow(std::string_view mantissa, long long exp, int digit_weight) {
  long long int_digits = 0;
  long long first_nonzero = -1;
  long long index = 0;
  bool after_point = false;
  for (char c : mantissa) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++int_digits;
    if (first_nonzero < 0 && c != '0') first_nonzero = index;
    ++index;
  }
  if (first_nonzero < 0) return false;
  // Position of the leading non-zero digit relative to the units place.
  const long long lead = (int_digits - first_nonzero - 1) * digit_weight;
  return lead + exp >= 0;
}

// Reads an exponent: [+-]?digits, saturating. Returns the bytes used (0 when
// there is no digit, in which case the exponent letter is not part of the
// number).
std::size_t scan_exponent(std::string_view s, std::size_t pos, long long& exp) {
  std::size_t i = pos;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || !is_digit(s[i])) return 0;
  long long v = 0;
  while (i < s.size() && is_digit(s[i])) {
    if (v < 1000000000LL) v = v * 10 + (s[i] - '0');
    ++i;
  }
  exp = neg ? -v : v;
  return i - pos;
}

// Returns the end of the number read at or after `pos` (after white space),
// or `pos` itself when nothing can be read.
std::size_t scan_c_strtod(std::string_view s, std::size_t pos, double& value) {
  std::size_t i = pos;
  while (i < s.size() && c_isspace(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const double sign = neg ? -1.0 : 1.0;

  if (starts_with_nocase(s, i, "inf")) {
    i += 3;
    if (starts_with_nocase(s, i, "inity")) i += 5;
    value = sign * std::numeric_limits<double>::infinity();
    return i;
  }
  if (starts_with_nocase(s, i, "nan")) {
    i += 3;
    if (i < s.size() && s[i] == '(') {
      std::size_t j = i + 1;
      while (j < s.size() && (is_digit(s[j]) || (lower(s[j]) >= 'a' && lower(s[j]) <= 'z') ||
                              s[j] == '_'))
        ++j;
      if (j < s.size() && s[j] == ')') i = j + 1;
    }
    value = std::numeric_limits<double>::quiet_NaN();
    return i;
  }

  // Hexadecimal: "0x" followed by at least one hex digit (before or after the
  // point). Without one, only the "0" is a number.
  if (i + 1 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
    std::size_t j = i + 2;
    std::size_t mant_start = j;
    bool any = false;
    while (j < s.size() && is_hex_digit(s[j])) ++j, any = true;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && is_hex_digit(s[j])) ++j, any = true;
    }
    if (any) {
      const std::size_t mant_end = j;
      long long exp = 0;
      if (j < s.size() && lower(s[j]) == 'p') {
        const std::size_t used = scan_exponent(s, j + 1, exp);
        if (used) j += 1 + used;
      }
      double v = 0;
      const auto res = std::from_chars(s.data() + mant_start, s.data() + j, v, std::chars_format::hex);
      if (res.ec == std::errc::result_out_of_range) {
        v = range_is_overflow(s.substr(mant_start, mant_end - mant_start), exp, 4)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
      } else if (res.ec != std::errc()) {
        return pos;
      }
      value = sign * v;
      return j;
    }
    // fall through: "0x" without digits reads as 0
  }

  const std::size_t mant_start = i;
  std::size_t j = i;
  bool any = false;
  while (j < s.size() && is_digit(s[j])) ++j, any = true;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && is_digit(s[j])) ++j, any = true;
  }
  if (!any) return pos;
  const std::size_t mant_end = j;
  long long exp = 0;
  if (j < s.size() && lower(s[j]) == 'e') {
    const std::size_t used = scan_exponent(s, j + 1, exp);
    if (used) j += 1 + used;
  }
  double v = 0;
  const auto res = std::from_chars(s.data() + mant_start, s.data() + j, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    v = range_is_overflow(s.substr(mant_start, mant_end - mant_start), exp, 1)
            ? std::numeric_limits<double>::infinity()
            : 0.0;
  } else if (res.ec != std::errc()) {
    return pos;
  }
  value = sign * v;
  return j;
}

// Most path numbers are short decimals without an exponent: [+-]?digits
// [.digits], 15 digits at most. Those are read in one pass here; anything
// else (white space first, an exponent, more digits, hexadecimal, inf, nan)
// returns false and is left to scan_c_strtod.
//
// With at most 15 digits the digits as a whole number and the power of ten
// are both exact doubles, so one division rounds correctly: the value
// from_chars would read, without its general machinery.
//
// `plain` is set to the number's text when rounding it to five decimals and
// writing it back gives that same text (no leading or trailing zero that
// the writer would drop, at most six whole digits and five decimals, not
// "-0"; a leading "+" is left out), and cleared otherwise: saving copies
// such a number instead of converting it twice.
// Reads the run of ASCII digits at p, appending their value to `acc`
// (acc * 10^n + the digits, wrapping past 19 digits); returns the end of
// the run. Eight bytes at a time while eight can be read, so a number costs
// no branch per digit.
inline __attribute__((always_inline)) const char* read_digit_run(const char* p, const char* end, std::uint64_t& acc) {
  static constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // A byte is a digit when its high nibble is 3 before and after adding
      // 6. A carry out of a byte above '9' can only disturb later bytes,
      // which lie past the first non-digit.
      const std::uint64_t other = ((w & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
                                  (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
      const int n = other == 0 ? 8 : std::countr_zero(other) / 8;
      if (n == 0) return p;
      // The n digits moved to the top of the word, behind zero digits, and
      // combined pairwise: 8 digits in three multiplications.
      std::uint64_t v = (w - 0x3030303030303030ull) << (8 * (8 - n));
      v = v * 10 + (v >> 8);
      v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
           (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
          32;
      acc = acc * kPow10[n] + v;
      p += n;
      if (n < 8) return p;
    }
  }
  while (p != end && is_digit(*p)) acc = acc * 10 + static_cast<std::uint64_t>(*p++ - '0');
  return p;
}

bool scan_short_decimal(std::string_view s, std::size_t& pos, double& value, std::string_view& plain) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* const begin = s.data() + pos;
  const char* const end = s.data() + s.size();
  const char* p = begin;
  bool neg = false;
  if (p != end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  const char* const digits_begin = p;
  std::uint64_t whole = 0;
  p = read_digit_run(p, end, whole);
  const char* const point = p;
  const std::size_t int_digits = static_cast<std::size_t>(point - digits_begin);
  std::size_t decimals = 0;
  if (p != end && *p == '.') {
    p = read_digit_run(p + 1, end, whole);
    decimals = static_cast<std::size_t>(p - point - 1);
  }
  const std::size_t digits = int_digits + decimals;
  // No digit, too many for the shortcut, an exponent, or "0x" (hexadecimal).
  if (digits == 0 || digits > 15) return false;
  if (p != end && (*p == 'e' || *p == 'E')) return false;
  if (int_digits == 1 && decimals == 0 && p == point && *digits_begin == '0' && p != end && (*p == 'x' || *p == 'X'))
    return false;
  const double v = static_cast<double>(whole) / kPowersOfTen[decimals];
  value = neg ? -v : v;
  const bool has_point = p != point;
  const bool is_plain = int_digits >= 1 && int_digits <= 6 && (int_digits == 1 || *digits_begin != '0') &&
                        (!has_point || (decimals >= 1 && decimals <= 5 && p[-1] != '0')) && !(neg && whole == 0);
  plain = is_plain ? std::string_view(begin + (*begin == '+' ? 1 : 0), p) : std::string_view();
  pos = static_cast<std::size_t>(p - s.data());
  return true;
}

// ---------------------------------------------------------------------------
// Tokeniser

bool is_separator(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',';
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void skip_separators(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_separator(s[pos])) ++pos;
}

bool read_token_number(std::string_view s, std::size_t& pos, double& v, std::string_view& plain) {
  skip_separators(s, pos);
  if (scan_short_decimal(s, pos, v, plain)) return true;
  plain = {};
  const std::size_t end = scan_c_strtod(s, pos, v);
  if (end == pos) return false;
  pos = end;
  return true;
}

// An arc flag is the one character "0" or "1". Anything else ("-1", "2",
// "nan") is an error in the data: reading stops there, as drawing does, so
// an edit never turns the undrawn rest into an arc.
bool read_flag(std::string_view s, std::size_t& pos, double& v, std::string_view& plain) {
  skip_separators(s, pos);
  if (pos < s.size() && (s[pos] == '0' || s[pos] == '1')) {
    v = s[pos] == '1' ? 1.0 : 0.0;
    plain = s.substr(pos, 1);
    ++pos;
    return true;
  }
  return false;
}

// Numbers in one group of a command (any case); -1 for a letter that is not a
// command, 7 for the arc group.
int group_size(char cmd) {
  switch (upper(cmd)) {
    case 'C': return 6;
    case 'H':
    case 'V': return 1;
    case 'L':
    case 'M':
    case 'T': return 2;
    case 'Q':
    case 'S': return 4;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

// Current point and subpath start while walking tokens.
struct Cursor {
  Point cur;
  Point start;
  bool has_start = false;
};

Point seg_point(const EditSeg& seg, std::size_t k) {
  const double x = k < seg.coords.size() ? seg.coords[k] : 0.0;
  const double y = k + 1 < seg.coords.size() ? seg.coords[k + 1] : 0.0;
  return {x, y};
}

double seg_num(const EditSeg& seg, std::size_t k) { return k < seg.coords.size() ? seg.coords[k] : 0.0; }

void append_point(std::string& out, Point p) { append_point_5(out, p.x, p.y); }

char flag_char(double v) { return (v != 0 || std::isnan(v)) ? '1' : '0'; }

void append_flag(std::string& out, double v) { out += flag_char(v); }

// The tokens of tokenize_path_d, one call fn(cmd, coords, plain, count)
// each, as they are read: saving a large drawing runs through every `d` and
// keeps no list of its own. plain[k] is coords[k]'s text when
// scan_short_decimal found it plain, else empty.
template <class Fn>
void for_each_path_token(std::string_view d, Fn&& fn) {
  if (const auto nul = d.find('\0'); nul != std::string_view::npos) d = d.substr(0, nul);
  std::size_t pos = 0;
  char cur = 0;
  for (;;) {
    skip_separators(d, pos);
    if (pos >= d.size()) break;
    const char c = d[pos];
    if (is_ascii_letter(c)) {
      const int size = group_size(c);
      if (size == 0) {  // Z: a token at once, and no command afterwards
        fn(c, nullptr, nullptr, 0);
        cur = 0;
        ++pos;
      } else if (size > 0) {
        cur = c;
        ++pos;
      } else {  // not a command: skip it and the byte after it
        cur = 0;
        pos += 2;
      }
      continue;
    }
    if (!cur) {
      ++pos;
      continue;
    }
    double coords[7];
    std::string_view plain[7];
    const int size = group_size(cur);
    for (int k = 0; k < size; ++k) {
      const bool is_flag = size == 7 && (k == 3 || k == 4);
      coords[k] = 0;
      if (!(is_flag ? read_flag(d, pos, coords[k], plain[k]) : read_token_number(d, pos, coords[k], plain[k])))
        return;
    }
    fn(cur, coords, plain, size);
    if (cur == 'M') cur = 'L';
    else if (cur == 'm') cur = 'l';
  }
}

}  // namespace

// ---------------------------------------------------------------------------

int edit_seg_arity(char cmd) {
  switch (cmd) {
    case 'M':
    case 'L':
    case 'T': return 2;
    case 'Q':
    case 'S': return 4;
    case 'C': return 6;
    case 'A': return 7;
    case 'Z': return 0;
    default: return -1;
  }
}

Point edit_seg_end(const EditSeg& seg) {
  const std::size_t n = seg.coords.size();
  if (n < 2) return {0, 0};
  return {seg.coords[n - 2], seg.coords[n - 1]};
}

Point edit_seg_start(const EditSegList& segs, std::size_t i) {
  if (i == 0 || i > segs.size()) return {0, 0};
  return edit_seg_end(segs[i - 1]);
}

EditSegList tokenize_path_d(std::string_view d) {
  EditSegList out;
  for_each_path_token(d, [&](char cmd, const double* coords, const std::string_view*, int n) {
    out.push_back({cmd, std::vector<double>(coords, coords + n)});
  });
  return out;
}

EditSegList parse_path_segs(std::string_view d) {
  const EditSegList tokens = tokenize_path_d(d);
  EditSegList out;
  out.reserve(tokens.size());
  Cursor st;
  for (const EditSeg& tok : tokens) {
    const bool rel = tok.cmd >= 'a' && tok.cmd <= 'z';
    const char cmd = upper(tok.cmd);
    const double ox = rel ? st.cur.x : 0.0;
    const double oy = rel ? st.cur.y : 0.0;
    EditSeg seg;
    switch (cmd) {
      case 'M':
      case 'L':
      case 'T': {
        const Point p{seg_num(tok, 0) + ox, seg_num(tok, 1) + oy};
        seg = {cmd, {p.x, p.y}};
        st.cur = p;
        if (cmd == 'M') {
          st.start = p;
          st.has_start = true;
        }
        break;
      }
      case 'H':
        st.cur.x = seg_num(tok, 0) + ox;
        seg = {'L', {st.cur.x, st.cur.y}};
        break;
      case 'V':
        st.cur.y = seg_num(tok, 0) + oy;
        seg = {'L', {st.cur.x, st.cur.y}};
        break;
      case 'Q':
      case 'S':
        seg = {cmd, {seg_num(tok, 0) + ox, seg_num(tok, 1) + oy, seg_num(tok, 2) + ox, seg_num(tok, 3) + oy}};
        st.cur = {seg.coords[2], seg.coords[3]};
        break;
      case 'C':
        seg = {cmd,
               {seg_num(tok, 0) + ox, seg_num(tok, 1) + oy, seg_num(tok, 2) + ox, seg_num(tok, 3) + oy,
                seg_num(tok, 4) + ox, seg_num(tok, 5) + oy}};
        st.cur = {seg.coords[4], seg.coords[5]};
        break;
      case 'A':
        seg = {cmd,
               {seg_num(tok, 0), seg_num(tok, 1), seg_num(tok, 2), seg_num(tok, 3), seg_num(tok, 4),
                seg_num(tok, 5) + ox, seg_num(tok, 6) + oy}};
        st.cur = {seg.coords[5], seg.coords[6]};
        break;
      case 'Z':
        seg = {'Z', {}};
        if (st.has_start) st.cur = st.start;
        break;
      default:
        continue;  // the tokeniser never gives another letter
    }
    out.push_back(std::move(seg));
  }
  return out;
}

std::string write_path_segs(const EditSegList& segs) {
  std::string out;
  out.reserve(segs.size() * 16);
  for (const EditSeg& s : segs) {
    switch (s.cmd) {
      case 'M':
      case 'L':
      case 'T':
        out += s.cmd;
        append_point(out, seg_point(s, 0));
        break;
      case 'Q':
      case 'S':
        out += s.cmd;
        append_point(out, seg_point(s, 0));
        out += ' ';
        append_point(out, seg_point(s, 2));
        break;
      case 'C':
        out += 'C';
        append_point(out, seg_point(s, 0));
        out += ' ';
        append_point(out, seg_point(s, 2));
        out += ' ';
        append_point(out, seg_point(s, 4));
        break;
      case 'A':
        out += 'A';
        append_point(out, seg_point(s, 0));
        out += ' ';
        out += format_number(seg_num(s, 2));
        out += ' ';
        append_flag(out, seg_num(s, 3));
        out += ' ';
        append_flag(out, seg_num(s, 4));
        out += ' ';
        append_point(out, seg_point(s, 5));
        break;
      case 'Z':
        out += 'z';
        break;
      default:
        break;
    }
  }
  return out;
}

std::string normalize_path_d(std::string_view d) {
  const EditSegList segs = parse_path_segs(d);
  if (segs.empty()) return {};
  return write_path_segs(segs);
}

namespace {

// The text append_compact_path_d builds at the end of a string, written
// through a pointer: room for a whole token is made once before it, so its
// bytes go in without a check each. A token writes at most seven
// coordinates of kShortCoordText bytes and a few letters and separators;
// longer number texts (rare) make room for themselves.
class CompactText {
 public:
  // Room for `expected` bytes and an eighth more (H and V grow by two
  // bytes each) at the end of `buf`.
  CompactText(std::string& buf, std::size_t expected) : buf_(buf), start_(buf.size()) {
    buf_.resize(start_ + expected + expected / 8 + kRoom);
    w_ = buf_.data() + start_;
  }

  void make_room(std::size_t n = kRoom) {
    const std::size_t used = static_cast<std::size_t>(w_ - buf_.data());
    if (buf_.size() - used >= n) return;
    // Twice what this text took so far: the string's own growth keeps the
    // moves of a long text linear, and earlier texts in `buf` add nothing.
    buf_.resize(used + n + (used - start_));
    w_ = buf_.data() + used;
  }
  void put(char c) { *w_++ = c; }
  // A plain number's text, copied sixteen bytes at once where `src_end`
  // allows reading that far (the room holds the excess).
  void put_plain(std::string_view t, const char* src_end) {
    if (src_end - t.data() >= 16) std::memcpy(w_, t.data(), 16);
    else std::memcpy(w_, t.data(), t.size());
    w_ += t.size();
  }
  void put_text(std::string_view t) {
    make_room(t.size() + kRoom);
    std::memcpy(w_, t.data(), t.size());
    w_ += t.size();
  }
  void put_coord(double c) {
    if (char* end = write_coord_5_short(w_, c)) {
      w_ = end;
      return;
    }
    std::string text;
    append_coord_5(text, c);
    put_text(text);
  }
  // Cuts the string after what was written; returns whether anything was.
  bool finish() {
    buf_.resize(static_cast<std::size_t>(w_ - buf_.data()));
    return buf_.size() > start_;
  }

 private:
  static constexpr std::size_t kRoom = 256;
  std::string& buf_;
  std::size_t start_;
  char* w_;
};

}  // namespace

std::string compact_path_d(std::string_view d) {
  std::string out;
  append_compact_path_d(d, out);
  return out;
}

bool append_compact_path_d(std::string_view d, std::string& text) {
  CompactText out(text, d.size());
  const char* const d_end = d.data() + d.size();
  Cursor st;
  for_each_path_token(d, [&](char tok_cmd, const double* coords, const std::string_view* plain, int count) {
    out.make_room();
    const bool rel = tok_cmd >= 'a' && tok_cmd <= 'z';
    const char cmd = upper(tok_cmd);
    auto num = [&](int k) { return k < count ? coords[k] : 0.0; };
    // Number k written as an offset: a plain text as it stands, else
    // rounded and formatted.
    auto put_number = [&](int k, double offset) {
      if (k < count && !plain[k].empty()) out.put_plain(plain[k], d_end);
      else out.put_coord(offset);
    };
    // Offset of the point at number k (and k + 1) from the current point.
    // Subtracting a zero coordinate leaves the number as it is, so an
    // absolute move from the origin keeps its texts too.
    auto put_offset = [&](int k) {
      const Point p{num(k), num(k + 1)};
      if (rel || st.cur.x == 0) put_number(k, p.x);
      else out.put_coord(p.x - st.cur.x);
      out.put(',');
      if (rel || st.cur.y == 0) put_number(k + 1, p.y);
      else out.put_coord(p.y - st.cur.y);
    };
    // Moves the current point to the end given by numbers k, k + 1.
    auto advance = [&](int k) {
      const Point p{num(k), num(k + 1)};
      st.cur = rel ? Point{st.cur.x + p.x, st.cur.y + p.y} : p;
    };
    switch (cmd) {
      case 'M':
      case 'L':
      case 'T':
        out.put(static_cast<char>(cmd - 'A' + 'a'));
        put_offset(0);
        advance(0);
        if (cmd == 'M') {
          st.start = st.cur;
          st.has_start = true;
        }
        break;
      case 'H': {
        const double v = num(0);
        out.put('l');
        if (rel || st.cur.x == 0) put_number(0, v);
        else out.put_coord(v - st.cur.x);
        out.put(',');
        out.put('0');
        st.cur.x = rel ? st.cur.x + v : v;
        break;
      }
      case 'V': {
        const double v = num(0);
        out.put('l');
        out.put('0');
        out.put(',');
        if (rel || st.cur.y == 0) put_number(0, v);
        else out.put_coord(v - st.cur.y);
        st.cur.y = rel ? st.cur.y + v : v;
        break;
      }
      case 'C':
        out.put('c');
        put_offset(0);
        out.put(' ');
        put_offset(2);
        out.put(' ');
        put_offset(4);
        advance(4);
        break;
      case 'S':
      case 'Q':
        out.put(static_cast<char>(cmd - 'A' + 'a'));
        put_offset(0);
        out.put(' ');
        put_offset(2);
        advance(2);
        break;
      case 'A':
        out.put('a');
        put_number(0, num(0));
        out.put(',');
        put_number(1, num(1));
        out.put(' ');
        out.put_text(format_number(num(2)));
        out.put(' ');
        out.put(flag_char(num(3)));
        out.put(' ');
        out.put(flag_char(num(4)));
        out.put(' ');
        put_offset(5);
        advance(5);
        break;
      case 'Z':
        out.put('z');
        if (st.has_start) st.cur = st.start;
        break;
      default:
        break;
    }
  });
  return out.finish();
}

std::size_t scan_c_double(std::string_view s, std::size_t pos, double& value) {
  return scan_c_strtod(s, pos, value);
}

}  // namespace svgscene
