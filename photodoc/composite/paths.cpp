/*
 * Reads vector paths in two separate stages. The first scans markup for path start tags and
 * collects their attributes as text, without building a document tree or checking nesting. The
 * second runs a small lexer over one path data string and issues move, line, curve, arc and close
 * calls on a path object. The scanner skips over what it does not recognise, while the path data
 * parser rejects the whole string at the first error.
 */
#include "photodoc/composite/paths.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace photodoc {

namespace {

// Decodes in a single pass and does not look again at its own output, so "&amp;lt;" gives "&lt;"
// and not "<". An ampersand that starts none of the listed entities is copied as it stands,
// numeric references included.
std::string decode_entities(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '&') {
      static const struct {
        const char* name;
        char c;
      } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (const auto& e : entities) {
        const std::string_view n(e.name);
        if (v.substr(i, n.size()) == n) {
          out += e.c;
          // The loop's own increment steps over the last character of the entity.
          i += n.size() - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += v[i];
  }
  return out;
}

// The cast matters because isalnum is undefined for negative char values, which UTF-8 bytes can
// be.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

}  // namespace

// Attributes may come in any order, and a repeated one overwrites the earlier value. Those that
// are absent stay empty strings.
std::vector<DocPath> parse_paths_markup(std::string_view m) {
  std::vector<DocPath> out;
  std::size_t i = 0;
  while ((i = m.find("<path", i)) != std::string_view::npos) {
    i += 5;
    if (i < m.size() && is_name_char(m[i])) continue;  // <pathology>
    DocPath p;
    // Attributes up to the end of the start tag.
    while (i < m.size() && m[i] != '>') {
      while (i < m.size() && std::isspace(static_cast<unsigned char>(m[i]))) ++i;
      if (i >= m.size() || m[i] == '>' || m[i] == '/') {
        // Stepping over the slash keeps the loop moving on self-closing tags; the outer condition
        // then sees the closing bracket.
        if (i < m.size() && m[i] == '/') ++i;
        continue;
      }
      const std::size_t ns = i;
      while (i < m.size() && is_name_char(m[i])) ++i;
      if (i == ns) {
        ++i;  // stray character
        continue;
      }
      const std::string_view name = m.substr(ns, i - ns);
      while (i < m.size() && std::isspace(static_cast<unsigned char>(m[i]))) ++i;
      // An attribute without a value is dropped, and scanning resumes at the next character.
      if (i >= m.size() || m[i] != '=') continue;
      ++i;
      while (i < m.size() && std::isspace(static_cast<unsigned char>(m[i]))) ++i;
      if (i >= m.size() || (m[i] != '"' && m[i] != '\'')) continue;
      const char q = m[i++];
      const std::size_t end = m.find(q, i);
      // The path being read is dropped, but those already completed are returned.
      if (end == std::string_view::npos) return out;  // unterminated: stop
      // The closing quote is searched for in the raw text and entities are decoded afterwards, so
      // an encoded quote cannot end the value early. A ">" inside quotes does not end the tag
      // either.
      const std::string value = decode_entities(m.substr(i, end - i));
      i = end + 1;
      if (name == "id") p.id = value;
      else if (name == "data-lv-name") p.name = value;
      else if (name == "data-lv-kind") p.kind = value;
      else if (name == "d") p.d = value;
    }
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

// A cursor over the path data. The parser also moves i directly when it takes a command letter.
struct PathLexer {
  std::string_view s;
  std::size_t i = 0;
  void skip() {
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ',')) ++i;
  }
  // Reads the longest number at the cursor, so separators are optional where the text is
  // unambiguous: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and .5. Returns false at the end of
  // the text, on a non-number and on values that are out of range or not finite.
  bool number(double& v) {
    skip();
    if (i >= s.size()) return false;
    const char* b = s.data() + i;
    const char* e = s.data() + s.size();
    // from_chars does not accept a leading plus sign, which SVG allows.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    i = static_cast<std::size_t>(r.ptr - s.data());
    return true;
  }
  // Takes exactly one character, because arc flags may be packed together: in "0110" the flags are
  // 0 and 1, and the next number is 10.
  bool flag(bool& f) {
    skip();
    if (i >= s.size() || (s[i] != '0' && s[i] != '1')) return false;
    f = s[i++] == '1';
    return true;
  }
  // Tells whether the current command repeats with another set of arguments, as in "L 1 2 3 4".
  bool more_numbers() {
    skip();
    return i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' || s[i] == '.');
  }
};

}  // namespace

// Coordinates are tracked in double as absolute positions, and relative commands are converted
// before they reach the path.
bool parse_path_data(std::string_view text, gfx::Path& path) {
  path.reset();
  if (text.empty()) return false;
  PathLexer lx{text};
  double cx = 0, cy = 0, sx = 0, sy = 0, lcx = 0, lcy = 0;  // current, subpath start, last control
  char prev = 0;
  auto fail = [&] {
    path.reset();
    return false;
  };
  for (;;) {
    lx.skip();
    if (lx.i >= text.size()) break;
    const char cmd = text[lx.i++];
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    if (up == 'Z') {
      path.close();
      // Closing returns the current point to the start of the subpath, which is where a following
      // relative command counts from.
      cx = sx, cy = sy;
      prev = 'Z';
      continue;
    }
    bool first = true;
    // The body runs at least once, so a command letter without its arguments fails.
    do {
      double a[7];
      auto read = [&](int n) {
        for (int k = 0; k < n; ++k) {
          if (!lx.number(a[k])) return false;
        }
        return true;
      };
      // Taken anew for each argument set, since repeated relative sets count from the end of the
      // previous one: "l 1 0 1 0" from the origin ends at (2, 0).
      const double ox = rel ? cx : 0, oy = rel ? cy : 0;
      switch (up) {
        case 'M':
          if (!read(2)) return fail();
          cx = ox + a[0], cy = oy + a[1];
          if (first) {
            path.moveTo(cx, cy);
            sx = cx, sy = cy;
          } else {
            // Further coordinate pairs after a move are lines, and they leave the subpath start at
            // the first pair.
            path.lineTo(cx, cy);
          }
          break;
        case 'L':
          if (!read(2)) return fail();
          cx = ox + a[0], cy = oy + a[1];
          path.lineTo(cx, cy);
          break;
        case 'H':
          if (!read(1)) return fail();
          cx = ox + a[0];
          path.lineTo(cx, cy);
          break;
        case 'V':
          if (!read(1)) return fail();
          cy = (rel ? cy : 0) + a[0];
          path.lineTo(cx, cy);
          break;
        case 'C':
          if (!read(6)) return fail();
          path.cubicTo({ox + a[0], oy + a[1]}, {ox + a[2], oy + a[3]}, {ox + a[4], oy + a[5]});
          lcx = ox + a[2], lcy = oy + a[3];
          cx = ox + a[4], cy = oy + a[5];
          break;
        case 'S': {
          if (!read(4)) return fail();
          const bool smooth = prev == 'C' || prev == 'S';
          // Mirrors the last control point about the current point, but only after another cubic.
          // With the point at (10, 0) and the last control at (8, 3), the new control is (12, -3).
          // Otherwise the current point itself is used.
          const double x1 = smooth ? 2 * cx - lcx : cx, y1 = smooth ? 2 * cy - lcy : cy;
          path.cubicTo({x1, y1}, {ox + a[0], oy + a[1]}, {ox + a[2], oy + a[3]});
          lcx = ox + a[0], lcy = oy + a[1];
          cx = ox + a[2], cy = oy + a[3];
          break;
        }
        case 'Q':
          if (!read(4)) return fail();
          path.quadTo({ox + a[0], oy + a[1]}, {ox + a[2], oy + a[3]});
          lcx = ox + a[0], lcy = oy + a[1];
          cx = ox + a[2], cy = oy + a[3];
          break;
        case 'T': {
          if (!read(2)) return fail();
          const bool smooth = prev == 'Q' || prev == 'T';
          // The mirrored point is stored as the new last control, so a chain of T commands keeps
          // reflecting. This must happen before cx and cy move to the end point.
          lcx = smooth ? 2 * cx - lcx : cx, lcy = smooth ? 2 * cy - lcy : cy;
          path.quadTo({lcx, lcy}, {ox + a[0], oy + a[1]});
          cx = ox + a[0], cy = oy + a[1];
          break;
        }
        case 'A': {
          bool large = false, sweep = false;
          if (!lx.number(a[0]) || !lx.number(a[1]) || !lx.number(a[2]) || !lx.flag(large) || !lx.flag(sweep) ||
              !lx.number(a[5]) || !lx.number(a[6])) {
            return fail();
          }
          // Only the end point is relative; the radii, the rotation and the flags are taken as
          // written.
          cx = ox + a[5], cy = oy + a[6];
          path.arcTo(a[0], a[1], a[2], large, sweep, cx, cy);
          break;
        }
        default:
          return fail();
      }
      // Recorded for each argument set, so a repeated S or T already sees its own kind as the
      // previous command.
      prev = up == 'M' && !first ? 'L' : up;
      first = false;
    } while (lx.more_numbers());
  }
  if (path.isEmpty()) return fail();
  return true;
}

}  // namespace photodoc
