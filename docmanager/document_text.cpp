/*
 * Turns a file's bytes into UTF-8 text and back, remembering the encoding so that a save can keep
 * it. decode_document_bytes tries the strictest evidence first and ends with Latin-1, which
 * accepts any byte, so decoding always gives a text. For a save, save_encoding picks the encoding
 * from the text's present declaration and how the file was opened, and encode_document_text then
 * writes it. Decoding refuses a conversion at its first bad sequence, while encoding works around
 * single characters.
 */
#include "docmanager/document_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/string_ext.h"

namespace docmanager {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_utf8_name(std::string_view name) {
  const std::string n = lower_ascii(name);
  return n == "utf-8" || n == "utf8";
}

// Encodings whose ASCII range is not one byte per character cannot be named
// by a declaration that we could read as ASCII.
bool ascii_incompatible(std::string_view name) {
  // Prefixes cover the variants: "UTF-16LE" and "UCS-2" both match.
  const std::string n = lower_ascii(name);
  return n.rfind("utf-16", 0) == 0 || n.rfind("utf-32", 0) == 0 || n.rfind("ucs", 0) == 0 ||
         n.rfind("utf16", 0) == 0 || n.rfind("utf32", 0) == 0 || n.rfind("utf-7", 0) == 0;
}

struct Iconv {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  // A copy would close the same descriptor twice.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts all of `in`; none on any invalid or incomplete sequence.
std::optional<std::string> convert_strict(std::string_view in, const std::string& from, const std::string& to) {
  Iconv cv(to.c_str(), from.c_str());
  if (!cv.ok()) return std::nullopt;
  std::string out;
  // Only a first guess, 216 bytes for 100 of input; the loop doubles it when iconv reports E2BIG.
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  std::size_t used = 0;
  for (;;) {
    // Taken anew on each round, since a resize may move the buffer. iconv advances src itself, so
    // after growing the conversion goes on where it stopped.
    char* dst = out.data() + used;
    std::size_t dst_left = out.size() - used;
    const std::size_t r = iconv(cv.cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (r != static_cast<std::size_t>(-1)) {
      // Flush any shift state.
      dst = out.data() + used;
      dst_left = out.size() - used;
      if (iconv(cv.cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) return std::nullopt;
      used = out.size() - dst_left;
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    return std::nullopt;
  }
  out.resize(used);
  return out;
}

// The length of the UTF-8 sequence at `s[i]` and its code point; length 1 and
// none for a byte that starts no valid sequence.
std::pair<std::size_t, std::optional<char32_t>> utf8_at(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {1, std::nullopt};
  if (len == 1) return {1, c};
  // The mask strips the length bits from the first byte, and each later byte adds six bits. For C3
  // 97, C3 & 1F is 3, and 3 * 64 + 17 hex (23) gives 215, the multiplication sign.
  char32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    // Length 1 makes the caller go on at the very next byte, which may itself start a valid
    // sequence.
    if ((d & 0xC0) != 0x80) return {1, std::nullopt};
    cp = (cp << 6) | (d & 0x3F);
  }
  return {len, cp};
}

}  // namespace

std::optional<std::string> declared_encoding(std::string_view text) {
  if (text.substr(0, 5) != "<?xml") return std::nullopt;
  const std::size_t end = text.find("?>");
  // Without a closing "?>" only the first 200 bytes are searched, so "encoding" further down in
  // the drawing is not taken for the declaration.
  std::string_view decl = text.substr(0, end == std::string_view::npos ? std::min<std::size_t>(text.size(), 200) : end);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || decl[i] != '=') return std::nullopt;
  ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::nullopt;
  // The name must end with the same kind of quote it began with.
  const char q = decl[i++];
  const std::size_t close = decl.find(q, i);
  if (close == std::string_view::npos) return std::nullopt;
  // The name is later handed to iconv_open, where a slash can introduce conversion options; the
  // check below lets no slash through.
  std::string name(decl.substr(i, close - i));
  // Encoding names are letters, digits, ".", "_" and "-" only.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
      }))
    return std::nullopt;
  return name;
}

DecodedText decode_document_bytes(std::string_view bytes) {
  DecodedText out;
  auto starts = [&](std::string_view p) { return bytes.substr(0, p.size()) == p; };
  if (starts("\xEF\xBB\xBF")) {
    out.encoding = {"UTF-8", true};
    std::string_view rest = bytes.substr(3);
    if (kb::is_valid_utf8(rest)) {
      out.utf8 = std::string(rest);
      return out;
    }
    // Bytes after the mark that are not UTF-8 make the whole file Latin-1, mark included. bom is
    // false because the three mark bytes are now characters of the text, and a save would
    // otherwise write them twice.
    out.encoding = {"ISO-8859-1", false};
    out.utf8 = kb::latin1_to_utf8(bytes);
    return out;
  }
  for (const auto& [mark, name] : {std::pair<std::string_view, const char*>{"\xFF\xFE", "UTF-16LE"},
                                   std::pair<std::string_view, const char*>{"\xFE\xFF", "UTF-16BE"}}) {
    if (!starts(mark)) continue;
    // If the strict conversion fails, the mark is disregarded and the later tests decide.
    if (auto text = convert_strict(bytes.substr(2), name, "UTF-8")) {
      out.utf8 = std::move(*text);
      out.encoding = {name, true};
      return out;
    }
  }
  // A declared UTF-8 is left to the validity test below. A declared UTF-16 is disregarded, since
  // the declaration could be read as ASCII and so cannot be true. An unknown name or a failed
  // conversion also falls through.
  if (auto name = declared_encoding(bytes); name && !is_utf8_name(*name) && !ascii_incompatible(*name)) {
    if (auto text = convert_strict(bytes, *name, "UTF-8")) {
      out.utf8 = std::move(*text);
      out.encoding = {*name, false};
      return out;
    }
  }
  if (kb::is_valid_utf8(bytes)) {
    out.utf8 = std::string(bytes);
    return out;
  }
  out.encoding = {"ISO-8859-1", false};
  out.utf8 = kb::latin1_to_utf8(bytes);
  return out;
}

TextEncoding save_encoding(std::string_view utf8, const TextEncoding& opened) {
  const std::optional<std::string> declared = declared_encoding(utf8);
  const bool opened_utf16 = ascii_incompatible(opened.name);
  // A UTF-16 file stays UTF-16 while its text declares that or nothing. If the declaration now
  // names, say, windows-1252, the declaration is followed.
  if (opened_utf16 && (!declared || ascii_incompatible(*declared))) return opened;
  const bool utf8_bom = opened.bom && is_utf8_name(opened.name);
  // A declaration of UTF-16 in a file that was not opened as such gives UTF-8. The mark returns
  // only if the file had one as UTF-8.
  if (!declared || is_utf8_name(*declared) || ascii_incompatible(*declared)) return {"UTF-8", utf8_bom};
  // Opened only to learn whether iconv knows the name; an unknown one falls back to UTF-8, where
  // encode_document_text would fail the save.
  Iconv probe(declared->c_str(), "UTF-8");
  if (!probe.ok()) return {"UTF-8", utf8_bom};
  return {*declared, false};
}

kb::Result<std::string> encode_document_text(std::string_view utf8, const TextEncoding& encoding) {
  std::string out;
  if (is_utf8_name(encoding.name)) {
    if (encoding.bom) out = "\xEF\xBB\xBF";
    out.append(utf8);
    return out;
  }
  Iconv cv(encoding.name.c_str(), "UTF-8");
  if (!cv.ok()) return kb::make_error("The text encoding \xE2\x80\x9C" + encoding.name + "\xE2\x80\x9D is not available.");
  if (encoding.bom) {
    // The names with a fixed byte order make iconv write no mark, so it is added here.
    if (encoding.name == "UTF-16LE") out = "\xFF\xFE";
    if (encoding.name == "UTF-16BE") out = "\xFE\xFF";
  }
  std::string buf(1 << 16, '\0');
  // Valid runs convert in one go; a character the encoding cannot hold
  // becomes a character reference, written in ASCII (every encoding that
  // can refuse a character here is ASCII-compatible), and a byte that is
  // not UTF-8 at all (kept loss-free by the reader) is written as it is.
  std::size_t i = 0;
  // Each round converts the valid run from i to j, then copies the one stray byte at j, if there
  // is one, and goes on after it.
  while (i < utf8.size()) {
    std::size_t j = i;
    while (j < utf8.size()) {
      auto [len, cp] = utf8_at(utf8, j);
      if (!cp) break;
      j += len;
    }
    char* src = const_cast<char*>(utf8.data() + i);
    std::size_t left = j - i;
    while (left > 0) {
      char* dst = buf.data();
      std::size_t room = buf.size();
      const std::size_t r = iconv(cv.cd, &src, &left, &dst, &room);
      // Appended before the result is tested, because a call that stops early has still converted
      // the characters before that point.
      out.append(buf.data(), buf.size() - room);
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (errno != EILSEQ) return kb::make_error("The text could not be written as " + encoding.name + ".");
      auto [len, cp] = utf8_at(std::string_view(src, left), 0);
      // iconv leaves src at the refused character. A euro sign written to ISO-8859-1 becomes
      // "&#8364;", and the run continues behind it.
      out += "&#" + std::to_string(static_cast<std::uint32_t>(cp.value_or(0xFFFD))) + ";";
      src += len;
      left -= len;
    }
    if (j < utf8.size()) out.push_back(utf8[j]);
    i = j + 1;
  }
  char* dst = buf.data();
  std::size_t room = buf.size();
  // Encodings with shift states, such as ISO-2022-JP, need a closing sequence to return to their
  // initial state.
  iconv(cv.cd, nullptr, nullptr, &dst, &room);
  out.append(buf.data(), buf.size() - room);
  return out;
}

}  // namespace docmanager
