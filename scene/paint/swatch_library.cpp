/*
 * Keeps swatch records and deleted colours in two root attributes, and makes random ids. Reading
 * goes from read_swatch_attr, which yields JSON text, to parsers that scan for quotes and brackets
 * without building a JSON tree; each swatch object becomes a record that carries its source text.
 * Writing back goes through set_root_attr, shared by the two setters, which take plain JSON and
 * encode it themselves. The result of write_swatch_library is already encoded, so passing it to a
 * setter would encode it twice.
 */
#include "scene/paint/swatch_library.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

#include "scene/core/text_chars.h"
#include "scene/core/transaction.h"
#include "scene/paint/json_text.h"
#include "scene/paint/paint_defs.h"
#include "scene/core/text_codecs.h"
#include "util/concat.h"

namespace svgscene {
namespace {

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The end (one past) of the string whose opening quote is at `open`; the
// text end when it is never closed.
std::size_t skip_string(std::string_view t, std::size_t open) {
  std::size_t i = open + 1;
  while (i < t.size()) {
    if (t[i] == '\\') {
      // A backslash and the character after it are passed as a pair, so an escaped quote does not
      // end the string. A trailing backslash puts i past the text, and the function then returns
      // t.size().
      i += 2;
      continue;
    }
    if (t[i] == '"') return i + 1;
    ++i;
  }
  return t.size();
}

// The end (one past) of the object whose "{" is at `open`; the text end when
// it is never closed.
std::size_t skip_object(std::string_view t, std::size_t open) {
  int depth = 0;
  std::size_t i = open;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      // Strings are jumped over whole, so a bracket inside a name such as "a}b" does not change
      // the depth.
      i = skip_string(t, i);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      --depth;
      if (depth == 0) return i + 1;
    }
    ++i;
  }
  return t.size();
}

struct KeyHit {
  bool found = false;
  std::size_t value_pos = 0;  // first character after the colon and blanks
};

// Finds the first top-level key of the object followed by a colon.
KeyHit find_top_level_key(std::string_view obj, std::string_view key) {
  // The comparison is on raw text including both quotes, so "hex" does not match "hexa", and a key
  // spelled with escapes is not recognised.
  const std::string quoted = kb::concat("\"", key, "\"");
  int depth = 0;
  std::size_t i = 0;
  while (i < obj.size()) {
    const char c = obj[i];
    if (c == '"') {
      const std::size_t end = skip_string(obj, i);
      if (depth == 1 && obj.substr(i, quoted.size()) == quoted) {
        std::size_t j = i + quoted.size();
        while (j < obj.size() && is_ascii_space(obj[j])) ++j;
        // The colon tells a key from a value: in {"name":"hex","hex":"#F00"} the first "hex" is
        // followed by a comma and is passed over.
        if (j < obj.size() && obj[j] == ':') {
          ++j;
          while (j < obj.size() && is_ascii_space(obj[j])) ++j;
          return {true, j};
        }
      }
      i = end;
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    ++i;
  }
  return {};
}

// Sets one attribute on the root element in a transaction of its own and reports whether that left
// anything pending. Without a root it returns false before a transaction is opened.
bool set_root_attr(Scene& scene, std::string_view qname, std::string_view value, std::string label,
                   bool undoable) {
  Node* root = document_element(scene.root());
  if (!root) return false;
  const std::uint64_t nid = root->nid;
  Transaction tx(scene, std::move(label));
  tx.setAttr(nid, qname, value);
  const bool changed = !tx.pending().empty();
  if (undoable)
    tx.commit();
  else
    tx.commitWithoutUndo();
  return changed;
}

}  // namespace

std::string base64_decode_lenient(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = b64_value(c);
    if (v < 0) continue;
    // acc holds the bits not yet written and bits counts them. "TWE=" gives 6 bits, then 12
    // (writes "M", keeps 4), then 10 (writes "a", keeps 2); the "=" is skipped and the last 2 bits
    // are dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

std::string read_swatch_attr(const Scene& scene, std::string_view local) {
  const Node* root = document_element(scene.root());
  if (!root) return {};
  const auto& v = get_attr(*root, local);
  if (v.empty()) return {};
  // "[" is not in the Base64 alphabet, so the first character is enough to tell plain JSON from
  // encoded text.
  if (v.front() == '[') return v;
  return base64_decode_lenient(v);
}

std::string json_string_field(std::string_view obj, std::string_view key) {
  const KeyHit hit = find_top_level_key(obj, key);
  if (!hit.found || hit.value_pos >= obj.size() || obj[hit.value_pos] != '"') return {};
  std::string out;
  read_json_string_body(obj, hit.value_pos + 1, out);
  return out;
}

std::vector<SwatchRecord> parse_swatch_library(std::string_view t) {
  std::vector<SwatchRecord> out;
  std::size_t i = t.find('[');
  if (i == std::string_view::npos) return out;
  ++i;
  while (i < t.size()) {
    const char c = t[i];
    if (c == ']') break;
    if (c == '{') {
      const std::size_t end = skip_object(t, i);
      const std::string_view obj = t.substr(i, end - i);
      SwatchRecord r;
      r.id = json_string_field(obj, "id");
      r.hex = json_string_field(obj, "hex");
      r.name = json_string_field(obj, "name");
      // Only the presence of the key counts; its value is not looked at.
      r.gradient = find_top_level_key(obj, "gradient").found;
      r.raw = std::string(obj);
      out.push_back(std::move(r));
      i = end;
      continue;
    }
    ++i;
  }
  return out;
}

std::vector<SwatchRecord> read_swatch_library(const Scene& scene) {
  const std::string text = read_swatch_attr(scene, "swatches");
  if (text.empty()) return {};
  return parse_swatch_library(text);
}

std::string swatch_json_escape(std::string_view s) { return json_escape(s); }

std::string write_swatch_library(const std::vector<SwatchRecord>& records) {
  std::string json = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) json += ',';
    const SwatchRecord& r = records[i];
    // The source text wins over the fields: a new id, name or hex on a record that was read is
    // written only if raw is cleared or changed too.
    if (!r.raw.empty()) {
      json += r.raw;
      continue;
    }
    json += "{\"id\":\"" + swatch_json_escape(r.id) + "\",\"name\":\"" + swatch_json_escape(r.name) +
            "\",\"hex\":\"" + swatch_json_escape(r.hex) + "\"}";
  }
  json += ']';
  return base64_encode(json);
}

std::set<std::string> parse_swatch_tombs(std::string_view t) {
  std::set<std::string> out;
  std::size_t i = t.find('[');
  if (i == std::string_view::npos) return out;
  ++i;
  while (i < t.size()) {
    const char c = t[i];
    if (c == ']') break;
    if (c == '"') {
      std::string s;
      // Reading the whole string here keeps a "]" inside it from ending the list.
      i = read_json_string_body(t, i + 1, s);
      // Upper-casing before the insert folds #ff0000 and #FF0000 into one entry; empty strings are
      // dropped.
      if (!s.empty()) out.insert(ascii_upper(std::move(s)));
      continue;
    }
    ++i;
  }
  return out;
}

std::set<std::string> read_swatch_tombs(const Scene& scene) {
  return parse_swatch_tombs(read_swatch_attr(scene, "swatch-tombs"));
}

std::string swatch_get_library(const Scene& scene) {
  std::string t = read_swatch_attr(scene, "swatches");
  return t.empty() ? "[]" : t;
}

std::string swatch_get_tombs(const Scene& scene) {
  std::string t = read_swatch_attr(scene, "swatch-tombs");
  return t.empty() ? "[]" : t;
}

bool swatch_set_library(Scene& scene, std::string_view json, bool undoable) {
  return set_root_attr(scene, "se:swatches", base64_encode(json), "Set Swatches", undoable);
}

bool swatch_set_tombs(Scene& scene, std::string_view json) {
  return set_root_attr(scene, "se:swatch-tombs", base64_encode(json), "Set Swatch Tombs", true);
}

std::string random_uuid() {
  // One generator per process. It is seeded with as many words from the
  // system random device as its state holds: a single 32-bit seed would allow
  // only 2^32 id sequences, and two documents edited in different sessions
  // could then receive the same ids.
  static std::mt19937_64 gen = [] {
    std::random_device dev("/dev/urandom");
    std::array<std::uint32_t, std::mt19937_64::state_size * 2> words{};
    for (auto& w : words) w = dev();
    std::seed_seq seq(words.begin(), words.end());
    return std::mt19937_64(seq);
  }();
  std::array<unsigned char, 16> b{};
  const std::uint64_t v0 = gen();
  const std::uint64_t v1 = gen();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<unsigned char>((v0 >> (8 * i)) & 0xFF);
    b[8 + i] = static_cast<unsigned char>((v1 >> (8 * i)) & 0xFF);
  }
  // The high half of byte 6 becomes the version digit 4: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits of byte 8 become 10, the variant the UUID standard asks for, so its first
  // digit is 8, 9, A or B: 0xFF turns into 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  char buf[4];
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(b[i]));
    out += buf;
  }
  return out;
}

}  // namespace svgscene
