/*
 * Builds SVG text by appending to one string, with numbers and shapes drawn from a small
 * pseudo-random generator. Each public function starts its own generator from the same fixed seed
 * and passes it by reference to the helpers, so one stream of draws decides the whole drawing.
 * Adding, dropping or reordering a single draw therefore changes what comes after it, and with it
 * the input that the benchmarks measure. The helpers write attributes, elements or path data,
 * while the public functions write the header, the nesting and the closing tags. Object numbers
 * come from the caller, which must not repeat them if ids are to be unique.
 */
#include "bench/drawing_generator.h"

#include <charconv>
#include <cstdint>

namespace bench {

namespace {

// A xorshift generator. The state must never be zero, because shifts and xors would keep it at
// zero for good.
struct Rng {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  // Both ends are included and hi must not be below lo: range(1, 4) adds a remainder of 0 to 3 to
  // 1. Negative bounds work too, since only the width of the range, 101 for -50 to 50, is used as
  // the modulus.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1)); }
};

void put(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A coordinate with up to one decimal.
void coord(std::string& out, Rng& r, int lo, int hi) {
  put(out, r.range(lo, hi));
  // The decimal goes on after the whole part, so a value can pass either bound by up to 0.9: lo =
  // -50 can give -50.9 and hi = 50 can give 50.9.
  if (r.next() % 2 == 0) {
    out += '.';
    put(out, r.range(1, 9));
  }
}

void color(std::string& out, Rng& r) {
  static const char hex[] = "0123456789abcdef";
  out += '#';
  for (int i = 0; i < 6; ++i) out += hex[r.next() % 16];
}

void attr(std::string& out, const char* name, Rng& r, int lo, int hi) {
  out += ' ';
  out += name;
  out += "=\"";
  coord(out, r, lo, hi);
  out += '"';
}

void id_attr(std::string& out, const char* prefix, std::size_t n) {
  out += " id=\"";
  out += prefix;
  put(out, static_cast<long long>(n));
  out += '"';
}

void paint(std::string& out, Rng& r) {
  out += " fill=\"";
  color(out, r);
  out += "\" stroke=\"";
  color(out, r);
  out += "\" stroke-width=\"";
  put(out, r.range(1, 4));
  out += '"';
}

// Writes one of eight kinds of element, about equally often, on a line of its own. The number n
// becomes part of the id, and in a text part of the label as well. The kinds use different numbers
// of draws, so the choice made here shifts all later objects.
void object(std::string& out, Rng& r, std::size_t n, const char* indent) {
  out += indent;
  switch (r.next() % 8) {
    case 0:
      out += "<rect";
      id_attr(out, "rect", n);
      attr(out, "x", r, 0, 1900);
      attr(out, "y", r, 0, 1900);
      attr(out, "width", r, 1, 200);
      attr(out, "height", r, 1, 200);
      paint(out, r);
      out += "/>";
      break;
    case 1:
      out += "<circle";
      id_attr(out, "circle", n);
      attr(out, "cx", r, 0, 2000);
      attr(out, "cy", r, 0, 2000);
      attr(out, "r", r, 1, 100);
      paint(out, r);
      out += "/>";
      break;
    case 2:
      out += "<ellipse";
      id_attr(out, "ellipse", n);
      attr(out, "cx", r, 0, 2000);
      attr(out, "cy", r, 0, 2000);
      attr(out, "rx", r, 1, 100);
      attr(out, "ry", r, 1, 100);
      out += " style=\"fill:";
      color(out, r);
      out += ";opacity:0.8\"/>";
      break;
    case 3:
      out += "<line";
      id_attr(out, "line", n);
      attr(out, "x1", r, 0, 2000);
      attr(out, "y1", r, 0, 2000);
      attr(out, "x2", r, 0, 2000);
      attr(out, "y2", r, 0, 2000);
      out += " stroke=\"";
      color(out, r);
      out += "\"/>";
      break;
    case 4:
      out += "<polyline";
      id_attr(out, "polyline", n);
      out += " points=\"";
      for (int i = 0; i < 4; ++i) {
        if (i) out += ' ';
        coord(out, r, 0, 2000);
        out += ',';
        coord(out, r, 0, 2000);
      }
      out += "\" fill=\"none\" stroke=\"";
      color(out, r);
      out += "\"/>";
      break;
    case 5:
      out += "<path";
      id_attr(out, "path", n);
      // The start point is absolute and the rest relative, so the three pairs after c, one cubic
      // curve, stay near it.
      out += " d=\"M";
      coord(out, r, 0, 2000);
      out += ',';
      coord(out, r, 0, 2000);
      out += " c";
      for (int i = 0; i < 3; ++i) {
        out += ' ';
        coord(out, r, -50, 50);
        out += ',';
        coord(out, r, -50, 50);
      }
      out += " l";
      coord(out, r, -80, 80);
      out += ',';
      coord(out, r, -80, 80);
      out += "z\"";
      paint(out, r);
      out += "/>";
      break;
    case 6:
      out += "<text";
      id_attr(out, "text", n);
      attr(out, "x", r, 0, 2000);
      attr(out, "y", r, 0, 2000);
      out += " font-size=\"12\">Label ";
      put(out, static_cast<long long>(n));
      out += "</text>";
      break;
    default:
      out += "<g";
      id_attr(out, "group", n);
      out += " transform=\"translate(";
      put(out, r.range(0, 500));
      out += ',';
      put(out, r.range(0, 500));
      out += ")\"><rect width=\"10\" height=\"10\"/><circle r=\"4\"/></g>";
      break;
  }
  out += '\n';
}

const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n";

}  // namespace

std::string flat_drawing(std::size_t objects, Placement placement) {
  Rng r;
  std::string out;
  out.reserve(objects * 110 + 256);
  out += kHead;
  const char* indent = " ";
  if (placement == Placement::in_layer) {
    out += " <g id=\"layer1\"><title>Layer 1</title>\n";
    indent = "  ";
  }
  for (std::size_t i = 0; i < objects; ++i) object(out, r, i + 1, indent);
  if (placement == Placement::in_layer) out += " </g>\n";
  out += "</svg>\n";
  return out;
}

std::string deep_drawing(std::size_t depth, std::size_t per_level) {
  Rng r;
  std::string out = kHead;
  std::size_t n = 0;
  // The groups stay open here, so each level lies inside the one before, and the loop below closes
  // them all at once. n runs on across levels: depth 3 with 2 objects each uses the numbers 1 to
  // 6.
  for (std::size_t d = 0; d < depth; ++d) {
    out += "<g";
    id_attr(out, "level", d);
    out += " transform=\"translate(1,1)\">";
    for (std::size_t k = 0; k < per_level; ++k) object(out, r, ++n, "");
  }
  for (std::size_t d = 0; d < depth; ++d) out += "</g>";
  out += "\n</svg>\n";
  return out;
}

std::string wide_drawing(std::size_t objects) {
  Rng r;
  std::string out = kHead;
  out += "<g id=\"wide\">";
  for (std::size_t i = 0; i < objects; ++i) {
    out += "<rect";
    attr(out, "x", r, 0, 1900);
    attr(out, "y", r, 0, 1900);
    out += " width=\"4\" height=\"4\"/>";
  }
  out += "</g>\n</svg>\n";
  return out;
}

namespace {

void path_data(std::string& out, Rng& r, int segments) {
  out += "M";
  coord(out, r, 0, 2000);
  out += ',';
  coord(out, r, 0, 2000);
  for (int i = 0; i < segments; ++i) {
    switch (r.next() % 4) {
      case 0:
        out += " c";
        for (int k = 0; k < 3; ++k) {
          coord(out, r, -50, 50);
          out += ',';
          coord(out, r, -50, 50);
          if (k < 2) out += ' ';
        }
        break;
      case 1:
        out += " l";
        coord(out, r, -80, 80);
        out += ',';
        coord(out, r, -80, 80);
        break;
      case 2:
        out += " q";
        for (int k = 0; k < 4; ++k) {
          if (k) out += ' ';
          coord(out, r, -40, 40);
        }
        break;
      default:
        out += " h";
        coord(out, r, -60, 60);
        break;
    }
  }
  out += " z";
}

}  // namespace

std::string mixed_drawing(std::size_t bytes) {
  Rng r;
  std::string s;
  // The size is checked only between groups, so the text ends somewhat past the target; the extra
  // 64 KiB is headroom for that last group.
  s.reserve(bytes + (1 << 16));
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  s += "<!-- Generated drawing for the benchmarks -->\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "xmlns:se=\"http://svg-edit.googlecode.com\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n";
  s += " <defs>\n";
  for (int i = 0; i < 200; ++i) {
    s += "  <linearGradient id=\"lg";
    put(s, i);
    s += "\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n";
    for (int k = 0; k < 3; ++k) {
      s += "   <stop offset=\"";
      put(s, k * 50);
      s += "%\" stop-color=\"";
      color(s, r);
      s += "\" stop-opacity=\"0.8\"/>\n";
    }
    s += "  </linearGradient>\n";
  }
  s += "  <filter id=\"blur\"><feGaussianBlur stdDeviation=\"2\"/></filter>\n </defs>\n";
  std::size_t layer = 0;
  std::size_t id = 0;
  // Both loops test the size, and the closing tags are written after either one stops, so the
  // output stays well formed. A target smaller than the header and gradients gives a drawing with
  // no layers.
  while (s.size() < bytes) {
    s += " <g class=\"layer\">\n  <se:title>Layer ";
    put(s, static_cast<long long>(++layer));
    s += "</se:title>\n";
    for (int grp = 0; grp < 20 && s.size() < bytes; ++grp) {
      s += "  <!-- group -->\n  <g";
      id_attr(s, "g", ++id);
      s += " transform=\"translate(";
      put(s, r.range(0, 500));
      s += ',';
      put(s, r.range(0, 500));
      s += ")\">\n";
      for (int e = 0; e < 30; ++e) {
        // About half of the elements are long paths, a sixth are texts (a third of the other half)
        // and the remaining third are everyday objects.
        if (r.next() % 2 == 0) {
          s += "   <path";
          id_attr(s, "p", ++id);
          s += " d=\"";
          path_data(s, r, r.range(5, 120));
          s += "\" fill=\"url(#lg";
          // Must stay within the 200 gradients written above, lg0 to lg199, or the fill would
          // point at nothing.
          put(s, r.range(0, 199));
          s += ")\" stroke=\"";
          color(s, r);
          s += "\"/>\n";
        } else if (r.next() % 3 == 0) {
          s += "   <text";
          attr(s, "x", r, 0, 2000);
          attr(s, "y", r, 0, 2000);
          s += " font-family=\"'Helvetica Neue', sans-serif\" font-size=\"14\">Fish &amp; Chips &lt;";
          // Texts get no id here; the label shows the number last given out.
          put(s, static_cast<long long>(id));
          s += "&gt; <tspan font-weight=\"bold\">caf\xc3\xa9</tspan></text>\n";
        } else {
          object(s, r, ++id, "   ");
        }
      }
      s += "  </g>\n";
    }
    s += " </g>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace bench
