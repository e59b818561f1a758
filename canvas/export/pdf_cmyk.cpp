/*
 * Recolours a finished PDF by rewriting its content streams against a swatch map and rebuilding
 * the file around them. scan_objects splits the bytes into numbered spans, the page and form
 * dictionaries tell which streams draw and with which resources, each such stream is decoded,
 * rewritten and encoded again, and the objects are written out under a new xref table. Spans and
 * dictionary views point into the caller's bytes, which must stay alive throughout. A file whose
 * layout the scan does not accept comes back byte for byte, and a stream that cannot be decoded
 * keeps its old bytes.
 */
#include "canvas/export/pdf_cmyk.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/export/content_rewrite.h"
#include "canvas/export/pdf_syntax.h"

namespace svgexport {
namespace {

// --- small matchers for the layout patterns (ASCII classes) ---------------

bool pdf_word_char(char c) {
  // Stands in for the regex "\w" in the word-boundary tests, which keep a search for object 7 from
  // matching inside "17 0 obj".
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::size_t skip_regex_space(std::string_view t, std::size_t p) {
  while (p < t.size() && is_regex_space(t[p])) ++p;
  return p;
}

// At least one "\s" from p: the position after them, or npos.
std::size_t need_regex_space(std::string_view t, std::size_t p) {
  const std::size_t q = skip_regex_space(t, p);
  return q > p ? q : std::string_view::npos;
}

std::size_t skip_digits(std::string_view t, std::size_t p) {
  while (p < t.size() && is_ascii_digit(t[p])) ++p;
  return p;
}

template <class Int>
bool read_int(std::string_view digits, Int& out) {
  // The whole view has to be consumed, so an empty run or a number too large for Int gives false
  // instead of a wrapped or partial value.
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

// "\s+0\s+R" at p: the position after "R", or npos.
std::size_t match_gen_ref(std::string_view t, std::size_t p) {
  p = need_regex_space(t, p);
  if (p == std::string_view::npos || p >= t.size() || t[p] != '0') return std::string_view::npos;
  p = need_regex_space(t, p + 1);
  if (p == std::string_view::npos || p >= t.size() || t[p] != 'R') return std::string_view::npos;
  return p + 1;
}

// Every "(\d+)\s+0\s+R" in the text, leftmost first, without overlaps.
std::vector<std::int32_t> all_references(std::string_view t) {
  std::vector<std::int32_t> out;
  std::size_t p = 0;
  while (p < t.size()) {
    if (!is_ascii_digit(t[p])) {
      ++p;
      continue;
    }
    const std::size_t d = skip_digits(t, p);
    const std::size_t end = match_gen_ref(t, d);
    std::int32_t n = 0;
    if (end != std::string_view::npos && read_int(t.substr(p, d - p), n)) {
      out.push_back(n);
      p = end;
    } else {
      ++p;  // a later start inside the run cannot match either, but is cheap
    }
  }
  return out;
}

// The first "(\d+)\s+0\s+obj\b" at or after `from`: the offset of its digits.
std::size_t find_object_header(std::string_view t, std::size_t from) {
  // Looks for the rare word "obj" and walks backwards over space, "0", space and digits. In "12 0
  // obj" the match is at offset 5, the walk passes the "0" at 3 and stops at 0, the start of "12".
  // An "endobj" drops out at once because no whitespace precedes its "obj".
  for (std::size_t o = t.find("obj", from); o != std::string_view::npos; o = t.find("obj", o + 1)) {
    if (o + 3 < t.size() && pdf_word_char(t[o + 3])) continue;
    std::size_t j = o;
    const std::size_t s1 = j;
    while (j > from && is_regex_space(t[j - 1])) --j;
    if (j == s1 || j == from || t[j - 1] != '0') continue;
    --j;
    const std::size_t s2 = j;
    while (j > from && is_regex_space(t[j - 1])) --j;
    if (j == s2) continue;
    const std::size_t digits_end = j;
    while (j > from && is_ascii_digit(t[j - 1])) --j;
    if (j == digits_end) continue;
    return j;
  }
  return std::string_view::npos;
}

// "/Length\s+(\d+)\s+0\s+R" in a dictionary: the referenced object number.
std::optional<std::int32_t> indirect_length_ref(std::string_view dict) {
  // A key such as "/Length1" fails the whitespace test and the search moves on. A direct "/Length
  // 340" also moves on, since no "0 R" follows the digits.
  for (std::size_t at = dict.find("/Length"); at != std::string_view::npos; at = dict.find("/Length", at + 1)) {
    const std::size_t d0 = need_regex_space(dict, at + 7);
    if (d0 == std::string_view::npos) continue;
    const std::size_t d1 = skip_digits(dict, d0);
    if (d1 == d0 || match_gen_ref(dict, d1) == std::string_view::npos) continue;
    std::int32_t n = 0;
    if (read_int(dict.substr(d0, d1 - d0), n)) return n;
  }
  return std::nullopt;
}

// "/Length\s+(\d+)": the direct length.
std::int64_t direct_length(std::string_view dict) {
  // This would read "/Length 12 0 R" as 12, the object number, so callers must try
  // indirect_length_ref first. A missing or overflowing length gives -1.
  for (std::size_t at = dict.find("/Length"); at != std::string_view::npos; at = dict.find("/Length", at + 1)) {
    const std::size_t d0 = need_regex_space(dict, at + 7);
    if (d0 == std::string_view::npos) continue;
    const std::size_t d1 = skip_digits(dict, d0);
    if (d1 == d0) continue;
    std::int64_t n = 0;
    return read_int(dict.substr(d0, d1 - d0), n) ? n : -1;
  }
  return -1;
}

// The range of the first "/Length\s+\d+(\s+0\s+R)?".
bool length_entry_range(std::string_view dict, std::size_t& start, std::size_t& end) {
  for (std::size_t at = dict.find("/Length"); at != std::string_view::npos; at = dict.find("/Length", at + 1)) {
    const std::size_t d0 = need_regex_space(dict, at + 7);
    if (d0 == std::string_view::npos) continue;
    const std::size_t d1 = skip_digits(dict, d0);
    if (d1 == d0) continue;
    start = at;
    // The range takes in the whole reference when there is one: for "/Length 12 0 R" it is 0 to
    // 14. Stopping after the digits would leave a stray "0 R" behind the new length.
    const std::size_t ref_end = match_gen_ref(dict, d1);
    end = ref_end == std::string_view::npos ? d1 : ref_end;
    return true;
  }
  return false;
}

std::size_t skip_pdf_space(std::string_view t, std::size_t p) {
  while (p < t.size() && is_pdf_space(t[p])) ++p;
  return p;
}

// After the ">>" that closes the "<<" at p (nesting counted), or npos.
std::size_t matching_dict_end(std::string_view t, std::size_t p) {
  // Brackets are consumed in pairs, so ">>>>" closes two levels, while the single brackets of a
  // hex string such as "<41>" leave the depth alone.
  int depth = 0;
  while (p + 1 < t.size()) {
    if (t[p] == '<' && t[p + 1] == '<') {
      ++depth;
      p += 2;
    } else if (t[p] == '>' && t[p + 1] == '>') {
      p += 2;
      if (--depth == 0) return p;
    } else {
      ++p;
    }
  }
  return std::string_view::npos;
}

// --- the object scan ------------------------------------------------------

struct ScannedPdf {
  // Objects are stored by value and refer to the text by offset. by_number is filled at the very
  // end of scan_objects, so object() finds nothing until a scan has succeeded.
  std::vector<PdfObjectSpan> objects;    // file order
  std::vector<std::size_t> by_number;    // object number -> index in objects (1-based numbers)
  std::string_view text;

  // For an object that is not a dictionary this is its whole body up to "endobj", which lets
  // resolve_value return arrays, names and numbers too. The view may begin with whitespace, as
  // dict_start lies directly after "obj".
  std::string_view dict_text(const PdfObjectSpan& o) const {
    return text.substr(o.dict_start, o.dict_end - o.dict_start);
  }
  const PdfObjectSpan* object(std::int64_t number) const {
    // Slot 0 of by_number is a filler, so number 0 and anything past the last object must be
    // turned away here before the lookup.
    if (number < 1 || static_cast<std::size_t>(number) >= by_number.size()) return nullptr;
    return &objects[by_number[static_cast<std::size_t>(number)]];
  }
};

// Every "\bN\s+0\s+obj\s*(\d+)\s*endobj" of the file, the first per N: the
// values indirect stream lengths point at. One pass over the file, so a
// file with many streams is not searched once per stream.
std::unordered_map<std::int32_t, std::int64_t> index_integer_objects(std::string_view t) {
  std::unordered_map<std::int32_t, std::int64_t> out;
  for (std::size_t o = t.find("obj"); o != std::string_view::npos; o = t.find("obj", o + 1)) {
    std::size_t j = o;
    const std::size_t s1 = j;
    while (j > 0 && is_regex_space(t[j - 1])) --j;
    if (j == s1 || j == 0 || t[j - 1] != '0') continue;
    --j;
    const std::size_t s2 = j;
    while (j > 0 && is_regex_space(t[j - 1])) --j;
    if (j == s2) continue;
    const std::size_t digits_end = j;
    while (j > 0 && is_ascii_digit(t[j - 1])) --j;
    if (j == digits_end || (j > 0 && pdf_word_char(t[j - 1]))) continue;
    if (t[j] == '0' && digits_end - j > 1) continue;  // "\b7" does not match "007"
    std::int32_t n = 0;
    // The first object with a given number wins; later ones are ignored.
    if (!read_int(t.substr(j, digits_end - j), n) || out.count(n)) continue;
    const std::size_t v0 = skip_regex_space(t, o + 3);
    const std::size_t v1 = skip_digits(t, v0);
    if (v1 == v0 || t.substr(skip_regex_space(t, v1), 6) != "endobj") continue;
    std::int64_t v = 0;
    // An overflowing value is stored as -1, which scan_objects treats like a missing length and
    // refuses the file.
    out.emplace(n, read_int(t.substr(v0, v1 - v0), v) ? v : -1);
  }
  return out;
}

// Walks the file object by object from the first header and returns false at the first thing it
// does not expect. The strictness matters because the caller rebuilds the file from these spans:
// bytes the walk misjudged would be lost or given a wrong offset.
bool scan_objects(std::string_view t, ScannedPdf& out) {
  out.text = t;
  std::size_t p = find_object_header(t, 0);
  if (p == std::string_view::npos) return false;
  std::optional<std::unordered_map<std::int32_t, std::int64_t>> integers;  // built on first need
  while (true) {
    PdfObjectSpan o;
    o.obj_start = p;
    const std::size_t d1 = skip_digits(t, p);
    if (d1 == p || !read_int(t.substr(p, d1 - p), o.number)) return false;
    p = skip_pdf_space(t, d1);
    if (p >= t.size() || t[p] != '0') return false;
    p = skip_pdf_space(t, p + 1);
    if (t.substr(p, 3) != "obj") return false;
    p += 3;
    o.dict_start = p;
    p = skip_pdf_space(t, p);
    bool has_stream = false;
    if (t.substr(p, 2) == "<<") {
      const std::size_t end = matching_dict_end(t, p);
      if (end == std::string_view::npos) return false;
      o.dict_end = end;
      p = skip_pdf_space(t, end);
      if (t.substr(p, 6) == "stream") {
        has_stream = true;
        p += 6;
        // The line end after "stream" may be CR LF, LF or a lone CR; it is not part of the data
        // that /Length counts.
        if (p < t.size() && t[p] == '\r') ++p;
        if (p < t.size() && t[p] == '\n') ++p;
        o.stream_start = static_cast<std::int64_t>(p);
        const std::string_view dict = t.substr(o.dict_start, o.dict_end - o.dict_start);
        std::int64_t length = -1;
        // The length, not a search for "endstream", decides where the data ends, because
        // compressed bytes may contain that word by chance. The indirect form is tried first since
        // direct_length would mistake the object number for a length.
        if (const std::optional<std::int32_t> ref = indirect_length_ref(dict)) {
          if (!integers) integers = index_integer_objects(t);
          const auto it = integers->find(*ref);
          length = it == integers->end() ? -1 : it->second;
        } else {
          length = direct_length(dict);
        }
        // Comparing with the bytes left, rather than adding length to p first, keeps a huge length
        // from overflowing the position.
        if (length < 0 || static_cast<std::uint64_t>(length) > t.size() - p) return false;
        o.stream_length = length;
        p = skip_pdf_space(t, p + static_cast<std::size_t>(length));
        if (t.substr(p, 9) != "endstream") return false;
        p = skip_pdf_space(t, p + 9);
      }
    } else {
      const std::size_t end = t.find("endobj", p);
      if (end == std::string_view::npos) return false;
      o.dict_end = end;
      p = end;
    }
    p = skip_pdf_space(t, p);
    // A stream object may go without "endobj", since "endstream" has already marked its end; any
    // other object must have it.
    if (t.size() - p >= 6) {
      if (t.substr(p, 6) == "endobj") p += 6;
      else if (!has_stream) return false;
    } else if (!has_stream) {
      return false;
    }
    o.obj_end = p;
    out.objects.push_back(o);
    p = skip_pdf_space(t, p);
    // The first "xref" or "trailer", or the end of the text, ends the walk. Anything else has to
    // be the number of the next object.
    if (p >= t.size() || t.substr(p, 4) == "xref" || t.substr(p, 7) == "trailer") break;
    if (!is_ascii_digit(t[p])) return false;
  }
  if (out.objects.empty()) return false;
  std::vector<std::int32_t> numbers;
  numbers.reserve(out.objects.size());
  for (const PdfObjectSpan& o : out.objects) numbers.push_back(o.number);
  // After sorting, the numbers must be exactly 1 to n. With 1, 2, 2 the third entry is 2 where 3
  // is expected, and with 1, 3 the second is wrong, so duplicates and gaps are both refused. This
  // is what allows by_number to be a plain vector and the new xref table to be one unbroken
  // section.
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != static_cast<std::int32_t>(i + 1)) return false;
  out.by_number.assign(out.objects.size() + 1, 0);
  for (std::size_t i = 0; i < out.objects.size(); ++i)
    out.by_number[static_cast<std::size_t>(out.objects[i].number)] = i;
  return true;
}

// --- colour-space resources ----------------------------------------------

// A value, with a reference followed to the object it names (its body).
std::string_view resolve_value(const ScannedPdf& pdf, std::string_view value) {
  // The hop limit stops references that point at each other in a circle. A dangling reference or
  // an exhausted limit gives an empty view, which family_of_space ends up classing as kOther.
  for (int hops = 0; hops < 8; ++hops) {
    const std::optional<std::int32_t> ref = pdf_reference(value);
    if (!ref) return value;
    const PdfObjectSpan* o = pdf.object(*ref);
    if (!o) return {};
    value = pdf.dict_text(*o);
  }
  return {};
}

// A value that is not an array and an array with an unreadable item both give an empty list, so
// callers need a single check.
std::vector<std::string_view> pdf_array_items(std::string_view value) {
  std::vector<std::string_view> out;
  std::size_t p = skip_pdf_space(value, 0);
  if (p >= value.size() || value[p] != '[') return out;
  ++p;
  while (true) {
    p = skip_pdf_space(value, p);
    if (p >= value.size() || value[p] == ']') break;
    const std::size_t end = pdf_skip_value(value, p);
    if (end == std::string_view::npos) return {};
    out.push_back(value.substr(p, end - p));
    p = end;
  }
  return out;
}

std::string_view trim_pdf(std::string_view v) {
  while (!v.empty() && is_pdf_space(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_pdf_space(v.back())) v.remove_suffix(1);
  return v;
}

// Reduces a colour space to the family the content rewriter needs. Device names are matched
// directly; arrays are judged by their first item. For "[/ICCBased 9 0 R]" the /N entry of object
// 9 decides: 3 gives RGB, 1 gives gray, and 4 falls through to kOther.
ColorSpaceFamily family_of_space(const ScannedPdf& pdf, std::string_view value) {
  value = trim_pdf(resolve_value(pdf, value));
  if (value == "/DeviceRGB" || value == "/RGB") return ColorSpaceFamily::kRGB;
  if (value == "/DeviceGray" || value == "/G") return ColorSpaceFamily::kGray;
  const std::vector<std::string_view> items = pdf_array_items(value);
  if (items.empty()) return ColorSpaceFamily::kOther;
  const std::string_view kind = trim_pdf(items[0]);
  if (kind == "/CalRGB") return ColorSpaceFamily::kRGB;
  if (kind == "/CalGray") return ColorSpaceFamily::kGray;
  if (kind == "/ICCBased" && items.size() >= 2) {
    const std::optional<std::int32_t> ref = pdf_reference(items[1]);
    const PdfObjectSpan* o = ref ? pdf.object(*ref) : nullptr;
    if (!o) return ColorSpaceFamily::kOther;
    const std::optional<std::string_view> n = pdf_dict_get(pdf.dict_text(*o), "/N");
    if (!n) return ColorSpaceFamily::kOther;
    const std::string_view nv = trim_pdf(resolve_value(pdf, *n));
    if (nv == "3") return ColorSpaceFamily::kRGB;
    if (nv == "1") return ColorSpaceFamily::kGray;
  }
  return ColorSpaceFamily::kOther;
}

// The colour spaces of the resources that apply to a page or form
// dictionary (a page inherits them from its parents).
ColorSpaceResources color_space_resources(const ScannedPdf& pdf, std::string_view owner_dict) {
  ColorSpaceResources out;
  std::string_view dict = owner_dict;
  // Climbs the /Parent chain until a dictionary has /Resources. The level limit ends the climb
  // when the chain loops.
  for (int level = 0; level < 32; ++level) {
    if (const std::optional<std::string_view> res = pdf_dict_get(dict, "/Resources")) {
      const std::string_view resources = resolve_value(pdf, *res);
      if (const std::optional<std::string_view> cs = pdf_dict_get(resources, "/ColorSpace"))
        for (const auto& [name, value] : pdf_dict_entries(resolve_value(pdf, *cs)))
          out.emplace(std::string(name), family_of_space(pdf, value));
      // The nearest /Resources replaces inherited ones as a whole, so the climb stops here even
      // when it holds no /ColorSpace.
      return out;
    }
    const std::optional<std::string_view> parent = pdf_dict_get(dict, "/Parent");
    const std::optional<std::int32_t> ref = parent ? pdf_reference(*parent) : std::nullopt;
    const PdfObjectSpan* o = ref ? pdf.object(*ref) : nullptr;
    if (!o) break;
    dict = pdf.dict_text(*o);
  }
  return out;
}

// Returns whether the stream can be decoded here, and sets flate to whether it needs inflating. No
// /Filter gives true with flate false; "/Filter /FlateDecode" gives true with flate true;
// "[/ASCII85Decode /FlateDecode]" gives false. The names are searched for anywhere in the
// dictionary text.
bool filter_is_flate_only(std::string_view dict, bool& flate) {
  flate = false;
  if (dict.find("/Filter") == std::string_view::npos) return true;
  if (dict.find("/FlateDecode") == std::string_view::npos) return false;
  // A chain of filters is not decoded: only the Flate step would be undone.
  for (std::string_view other : {"/ASCIIHexDecode", "/ASCII85Decode", "/LZWDecode", "/RunLengthDecode",
                                 "/CCITTFaxDecode", "/JBIG2Decode", "/DCTDecode", "/JPXDecode", "/Crypt"})
    if (dict.find(other) != std::string_view::npos) return false;
  flate = true;
  return true;
}

// Pads with leading zeros up to width and never cuts a longer number: 1234 with width 10 becomes
// "0000001234".
void append_decimal(std::string& out, std::uint64_t v, int width = 0) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int len = static_cast<int>(r.ptr - buf);
  for (int i = len; i < width; ++i) out += '0';
  out.append(buf, r.ptr);
}

}  // namespace

// Finds one object by searching the text afresh, unlike index_integer_objects, which collects them
// all in one pass. For number 7, "17 0 obj" fails the word test and "70 0 obj" the whitespace
// test. The result is -1 when no object of that number holds a bare integer, or when the integer
// overflows.
std::int64_t resolve_indirect_length(std::string_view pdf, std::int32_t number) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, number);
  const std::string_view needle(buf, static_cast<std::size_t>(r.ptr - buf));
  for (std::size_t at = pdf.find(needle); at != std::string_view::npos; at = pdf.find(needle, at + 1)) {
    if (at > 0 && pdf_word_char(pdf[at - 1])) continue;
    std::size_t p = need_regex_space(pdf, at + needle.size());
    if (p == std::string_view::npos || p >= pdf.size() || pdf[p] != '0') continue;
    p = need_regex_space(pdf, p + 1);
    if (p == std::string_view::npos || pdf.substr(p, 3) != "obj") continue;
    p = skip_regex_space(pdf, p + 3);
    const std::size_t d1 = skip_digits(pdf, p);
    if (d1 == p) continue;
    if (pdf.substr(skip_regex_space(pdf, d1), 6) != "endobj") continue;
    std::int64_t v = 0;
    return read_int(pdf.substr(p, d1 - p), v) ? v : -1;
  }
  return -1;
}

bool extract_trailer(std::string_view pdf, std::string& out) {
  // Takes the last "trailer" in the file. On failure out is left as it was.
  const std::size_t at = pdf.rfind("trailer");
  if (at == std::string_view::npos) return false;
  std::size_t p = at + 7;
  while (p < pdf.size() && (pdf[p] == '\n' || pdf[p] == '\t' || pdf[p] == '\r' || pdf[p] == ' ')) ++p;
  if (pdf.substr(p, 2) != "<<") return false;
  const std::size_t end = matching_dict_end(pdf, p);
  if (end == std::string_view::npos) return false;
  out = std::string(pdf.substr(p, end - p));
  return true;
}

std::string pdf_to_cmyk(std::string_view pdf, std::string_view svg, std::int32_t* count) {
  return pdf_to_cmyk_with_swatches(pdf, read_cmyk_swatches(svg), count);
}

std::string pdf_to_cmyk_with_swatches(std::string_view pdf, const CmykSwatchMap& swatches, std::int32_t* count) {
  // Zeroed before the first check, so each early return reports no replacements.
  if (count) *count = 0;
  const auto unchanged = [&] { return std::string(pdf); };
  if (swatches.empty()) return unchanged();
  if (pdf.size() < 17 || !pdf.starts_with("%PDF-")) return unchanged();
  // Object streams and xref streams hold objects or offsets in compressed form, where scan_objects
  // cannot see them, and encrypted streams cannot be inflated as they stand. Such files are
  // refused whole.
  for (std::string_view banned : {"/ObjStm", "/Encrypt", "/Type /XRef", "/Type/XRef"})
    if (pdf.find(banned) != std::string_view::npos) return unchanged();
  if (pdf.find("trailer") == std::string_view::npos) return unchanged();

  ScannedPdf scanned;
  if (!scan_objects(pdf, scanned)) return unchanged();

  // Content streams, each with the dictionary whose resources it draws with.
  std::map<std::int32_t, std::string_view> owners;
  for (const PdfObjectSpan& o : scanned.objects) {
    const std::string_view dict = scanned.dict_text(o);
    // Maps each content stream to its page: "/Contents [5 0 R 6 0 R]" gives both 5 and 6 this
    // dictionary. emplace keeps the first owner, so a stream shared by two pages is rewritten
    // once, with the colour spaces of the page met first.
    for (std::size_t at = dict.find("/Contents"); at != std::string_view::npos; at = dict.find("/Contents", at + 1)) {
      const std::size_t p = skip_regex_space(dict, at + 9);
      if (p < dict.size() && dict[p] == '[') {
        const std::size_t close = dict.find(']', p);
        if (close == std::string_view::npos) continue;
        for (std::int32_t n : all_references(dict.substr(p + 1, close - p - 1))) owners.emplace(n, dict);
      } else if (p > at + 9) {
        const std::size_t d1 = skip_digits(dict, p);
        std::int32_t n = 0;
        if (d1 > p && match_gen_ref(dict, d1) != std::string_view::npos && read_int(dict.substr(p, d1 - p), n))
          owners.emplace(n, dict);
      }
    }
    // A form carries its own resources, so it is entered as its own owner.
    if (dict.find("/Subtype") != std::string_view::npos && dict.find("/Form") != std::string_view::npos)
      owners.emplace(o.number, dict);
  }

  std::map<std::int32_t, std::string> rewritten;
  std::int32_t total = 0;
  for (const PdfObjectSpan& o : scanned.objects) {
    const auto owner = owners.find(o.number);
    if (owner == owners.end() || o.stream_start < 0) continue;
    const std::string_view dict = scanned.dict_text(o);
    bool flate = false;
    // /DecodeParms can call for a predictor step after inflating, which is not undone here, so
    // such streams are left alone.
    if (!filter_is_flate_only(dict, flate) || dict.find("/DecodeParms") != std::string_view::npos) continue;
    const std::string_view data =
        pdf.substr(static_cast<std::size_t>(o.stream_start), static_cast<std::size_t>(o.stream_length));
    std::string decoded;
    if (flate) {
      if (!zlib_inflate(data, decoded)) continue;
    } else {
      decoded = std::string(data);
    }
    std::string changed;
    std::int32_t n = 0;
    // A stream with no replacement is not encoded again; its object is later copied from the input
    // unchanged.
    if (!rewrite_content_stream(decoded, swatches, changed, n, color_space_resources(scanned, owner->second)) ||
        n <= 0)
      continue;
    std::string encoded;
    if (flate) {
      if (!zlib_deflate(changed, encoded)) continue;
    } else {
      encoded = std::move(changed);
    }
    std::size_t ls = 0, le = 0;
    if (!length_entry_range(dict, ls, le)) continue;
    std::string text;
    text.reserve(dict.size() + encoded.size() + 64);
    append_decimal(text, static_cast<std::uint64_t>(o.number));
    text += " 0 obj\n";
    // The dictionary is kept except for its length, which becomes a direct number even where it
    // was a reference. With 340 encoded bytes, "/Length 12 0 R" turns into "/Length 340". Object
    // 12 stays in the file, so the numbering keeps no gap.
    text.append(dict.substr(0, ls));
    text += "/Length ";
    append_decimal(text, encoded.size());
    text.append(dict.substr(le));
    text += "\nstream\n";
    text += encoded;
    // The newline before "endstream" is not counted in /Length, which covers the encoded bytes
    // alone.
    text += "\nendstream\nendobj";
    rewritten.emplace(o.number, std::move(text));
    total += n;
  }
  if (total == 0) return unchanged();

  std::string trailer;
  // The old trailer dictionary can be reused because objects keep their numbers and their count,
  // so /Root and /Size still hold.
  if (!extract_trailer(pdf, trailer)) return unchanged();
  std::string out;
  out.reserve(pdf.size() + 1024);
  // Keeps the version header and any comment bytes that stand before the first object.
  out.append(pdf.substr(0, scanned.objects.front().obj_start));
  std::vector<std::size_t> offsets(scanned.objects.size() + 1, 0);
  for (const PdfObjectSpan& o : scanned.objects) {
    // Objects are written in file order but their offsets are filed by number, since the xref
    // table is ordered by number. The offset has to be taken before the object is appended.
    offsets[static_cast<std::size_t>(o.number)] = out.size();
    if (const auto it = rewritten.find(o.number); it != rewritten.end())
      out += it->second;
    else
      out.append(pdf.substr(o.obj_start, o.obj_end - o.obj_start));
    out += '\n';
  }
  // Taken before the keyword is written, because startxref must give the offset of "xref" itself.
  const std::size_t xref = out.size();
  out += "xref\n0 ";
  // The count includes entry 0, the head of the free list, so three objects give "0 4".
  append_decimal(out, scanned.objects.size() + 1);
  out += "\n0000000000 65535 f \n";
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    // Every entry must be exactly 20 bytes, because readers jump to entry n by multiplication: ten
    // offset digits, a space, five generation digits, a space, "n", then a space and a line feed.
    append_decimal(out, offsets[n], 10);
    out += " 00000 n \n";
  }
  out += "trailer\n";
  out += trailer;
  out += "\nstartxref\n";
  append_decimal(out, xref);
  out += "\n%%EOF\n";
  // Set once the whole file is built, so a nonzero count means the returned bytes differ from the
  // input.
  if (count) *count = total;
  return out;
}

}  // namespace svgexport
