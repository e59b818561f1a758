/*
 * Draws one cell of a pattern tile as a short list of elements. A word is looked up in a sorted
 * table to get a kind, pattern_tile_elements turns kind, size and colours into elements, and
 * markup_elements_text joins them into text. pattern_tile_markup runs that whole path with
 * stricter checks, while callers that need the cell size too take the TileMarkup directly. Nothing
 * is kept between calls.
 */
#include "scene/paint/pattern_tiles.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "scene/paint/paint_defs.h"

namespace svgscene {

namespace {

// Derived lengths are rounded half up to four decimals before they are
// written, so that sums of them (the corner pieces of the diagonals) agree
// with the rounded values they continue.
double R(double v) { return std::floor(v * 10000.0 + 0.5) / 10000.0; }

std::string F(double v) { return format_fixed4(v); }

// Leaves self_closing set and text empty, so the tile elements are written as empty-element tags.
MarkupElement element(std::string tag, std::vector<std::pair<std::string, std::string>> attrs) {
  MarkupElement e;
  e.tag = std::move(tag);
  e.attrs = std::move(attrs);
  return e;
}

MarkupElement filled_rect(double x, double y, double w, double h, const std::string& fill) {
  return element("rect", {{"x", F(x)}, {"y", F(y)}, {"width", F(w)}, {"height", F(h)}, {"fill", fill}});
}

struct WordKind {
  std::string_view word;
  TileKind kind;
};
// Must stay in byte order of the words, because the lookup is a binary search and a misplaced row
// could be missed. A prefix sorts before the longer word, hence "stripes" ahead of "stripes-d".
constexpr std::array<WordKind, 8> kWords = {{
    {"", TileKind::dots},
    {"checker", TileKind::checker},
    {"crosshatch", TileKind::crosshatch},
    {"dots", TileKind::dots},
    {"grid", TileKind::grid},
    {"stripes", TileKind::stripes},
    {"stripes-d", TileKind::stripes_d},
    {"stripes-h", TileKind::stripes_h},
}};

}  // namespace

std::optional<TileKind> tile_kind_from_word(std::string_view word) {
  if (word == "stripes-v") return TileKind::stripes;
  const auto it = std::lower_bound(kWords.begin(), kWords.end(), word,
                                   [](const WordKind& w, std::string_view key) { return w.word < key; });
  // The search gives the first word not less than the key, so equality still has to be tested:
  // "dot" lands on "dots" and is refused here.
  if (it != kWords.end() && it->word == word) return it->kind;
  return std::nullopt;
}

TileKind tile_kind_for_pattern(std::string_view word) {
  if (word == "image") return TileKind::image;
  return tile_kind_from_word(word).value_or(TileKind::dots);
}

TileMarkup pattern_tile_elements(const TileSpec& spec) {
  TileMarkup out;
  if (spec.kind == TileKind::image) {
    if (spec.href.empty()) {
      out.error = "image tile needs href";
      return out;
    }
    if (!(spec.image_width > 0) || !(spec.image_height > 0)) {
      out.error = "image tile needs width/height > 0";
      return out;
    }
    // The reference is written under both names because SVG 1.1 readers look for xlink:href and
    // SVG 2 uses plain href. The cell is exactly the image's size; spec.size and the colours play
    // no part.
    out.elements.push_back(element("image", {{"x", "0"},
                                             {"y", "0"},
                                             {"width", F(spec.image_width)},
                                             {"height", F(spec.image_height)},
                                             {"xlink:href", spec.href},
                                             {"href", spec.href}}));
    out.width = spec.image_width;
    out.height = spec.image_height;
    out.ok = true;
    return out;
  }

  const double s = spec.size >= 1 ? spec.size : 1.0;  // NaN takes the floor too
  const std::string ink = spec.color.empty() ? "#000000" : spec.color;
  // Goes in first because later elements paint over earlier ones, so the ink lies on top of the
  // background.
  if (!spec.background.empty() && spec.background != "none")
    out.elements.push_back(filled_rect(0, 0, s, s, spec.background));
  const double h = R(s * 0.5);
  const double q = R(s * 0.25);

  auto line_motif = [&](const std::string& d, double t) {
    out.elements.push_back(
        element("path", {{"d", d}, {"fill", "none"}, {"stroke", ink}, {"stroke-width", F(t)}}));
  };
  // A sixth of the side but at least 1, so sides up to 6 all get a stroke of 1 and a side of 12
  // gets 2.
  const double t = R(std::max(s / 6.0, 1.0));
  const double w = R(s);
  const double A = q, B = -q, E = R(w - q), Fv = R(w + q);
  // For a side of 12 the main line runs from 0,12 to 12,0, and the short pieces from -3,3 to 3,-3
  // and from 9,15 to 15,9. Those two continue the lines of neighbouring cells across the corners;
  // without them the stroke would show notches where cells meet, as a pattern cell clips its
  // content by default.
  const std::string diagonal = "M0 " + F(w) + " L" + F(w) + " 0 M" + F(B) + " " + F(A) + " L" + F(A) + " " + F(B) +
                               " M" + F(E) + " " + F(Fv) + " L" + F(Fv) + " " + F(E);

  switch (spec.kind) {
    case TileKind::stripes:
      out.elements.push_back(filled_rect(0, 0, h, s, ink));
      break;
    case TileKind::stripes_h:
      out.elements.push_back(filled_rect(0, 0, s, h, ink));
      break;
    case TileKind::checker:
      // Two squares on the falling diagonal; the other two quarters stay background or empty.
      out.elements.push_back(filled_rect(0, 0, h, h, ink));
      out.elements.push_back(filled_rect(h, h, h, h, ink));
      break;
    case TileKind::grid: {
      const double g = R(t * 0.5);  // half the stroke: the lines lie inside the cell
      line_motif("M0 " + F(g) + " H" + F(w) + " M" + F(g) + " 0 V" + F(w), t);
      break;
    }
    case TileKind::stripes_d:
      line_motif(diagonal, t);
      break;
    case TileKind::crosshatch:
      // Adds the mirrored diagonal with its own corner pieces: for a side of 12, 0,0 to 12,12,
      // then 9,-3 to 15,3 and -3,9 to 3,15.
      line_motif(diagonal + " M0 0 L" + F(w) + " " + F(w) + " M" + F(E) + " " + F(B) + " L" + F(Fv) + " " + F(A) +
                     " M" + F(B) + " " + F(E) + " L" + F(A) + " " + F(Fv),
                 t);
      break;
    default:  // dots, and any value outside the table
      // The radius is a quarter of the side, so a cell of 12 has a dot 6 across centred at 6,6.
      out.elements.push_back(element("circle", {{"cx", F(h)}, {"cy", F(h)}, {"r", F(q)}, {"fill", ink}}));
      break;
  }
  out.width = s;
  out.height = s;
  out.ok = true;
  return out;
}

std::string markup_elements_text(const std::vector<MarkupElement>& elements) {
  std::string out;
  for (const MarkupElement& e : elements) {
    out += '<';
    out += e.tag;
    for (const auto& [name, value] : e.attrs) {
      out += ' ';
      out += name;
      out += "=\"";
      append_markup_escaped(out, value);
      out += '"';
    }
    // An element with text, or with the flag cleared, gets a separate closing tag even if nothing
    // stands between the two.
    if (e.self_closing && e.text.empty()) {
      out += "/>";
    } else {
      out += '>';
      append_markup_escaped(out, e.text);
      out += "</" + e.tag + ">";
    }
  }
  return out;
}

std::optional<std::string> pattern_tile_markup(std::optional<std::string_view> word,
                                               std::optional<std::string_view> color,
                                               std::optional<std::string_view> background, double size) {
  // Stricter than the generator, which would raise a zero or negative size to 1. A size such as
  // 0.5 passes here and is then drawn at 1.
  if (!std::isfinite(size) || !(size > 0)) return std::nullopt;
  // The word "image" is not in the table, so the image branch of the generator is not reached from
  // here.
  const std::optional<TileKind> kind = tile_kind_from_word(word.value_or("dots"));
  if (!kind) return std::nullopt;
  TileSpec spec;
  spec.kind = *kind;
  spec.size = size;
  spec.color = std::string(color.value_or("#000000"));
  spec.background = std::string(background.value_or(""));
  const TileMarkup tile = pattern_tile_elements(spec);
  if (!tile.ok) return std::nullopt;
  std::string text = markup_elements_text(tile.elements);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace svgscene
