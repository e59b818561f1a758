#include "scene/text/positioned_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>

#include "gfx/glyph_color.h"
#include "gfx/glyph_outline.h"
#include "gfx/shaper.h"
#include "gfx/text_blob.h"
#include "scene/text/span_layout.h"
#include "scene/text/text_engine.h"

namespace svgscene {

namespace {

// ---------------------------------------------------------------------------
// Shaping one chunk
// ---------------------------------------------------------------------------

// Font runs of a chunk whose styled runs each have their own font: one
// fallback-aware iterator per styled run, offset into the chunk's text.
class PtStyledFontRuns final : public gfx::Shaper::FontRunIterator {
 public:
  struct Piece {
    std::size_t begin = 0;
    std::unique_ptr<gfx::Shaper::FontRunIterator> runs;
  };
  explicit PtStyledFontRuns(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  void consume() override {
    if (!started_) {
      started_ = true;
      pieces_[0].runs->consume();
      return;
    }
    if (pieces_[index_].runs->atEnd() && index_ + 1 < pieces_.size()) {
      ++index_;
      pieces_[index_].runs->consume();
      return;
    }
    pieces_[index_].runs->consume();
  }
  std::size_t endOfCurrentRun() const override {
    return pieces_[index_].begin + pieces_[index_].runs->endOfCurrentRun();
  }
  bool atEnd() const override {
    return started_ && index_ + 1 == pieces_.size() && pieces_[index_].runs->atEnd();
  }
  const gfx::Font& currentFont() const override { return pieces_[index_].runs->currentFont(); }

 private:
  std::vector<Piece> pieces_;
  std::size_t index_ = 0;
  bool started_ = false;
};

// Collects shaped runs in visual order with pen positions (offsets apart).
class PtCollectHandler final : public gfx::Shaper::RunHandler {
 public:
  struct Run {
    gfx::Font font;
    std::uint8_t level = 0;
    double start = 0;
    double advance = 0;
    std::vector<std::uint16_t> glyphs;
    std::vector<gfx::Point> pens;
    std::vector<gfx::Point> offsets;
    std::vector<std::uint32_t> clusters;
  };

  void beginLine() override {}
  void runInfo(const RunInfo&) override {}
  void commitRunInfo() override {}
  Buffer runBuffer(const RunInfo& info) override {
    Run& r = runs_.emplace_back();
    r.font = info.fFont;
    r.level = info.fBidiLevel;
    r.start = pen_.x;
    r.advance = info.fAdvance.x;
    return SizedBuffer(info.glyphCount, pen_, r.glyphs, r.pens, &r.offsets, &r.clusters);
  }
  void commitRunBuffer(const RunInfo& info) override { pen_ += info.fAdvance; }
  void commitLine() override {}

  std::vector<Run>& runs() { return runs_; }

 private:
  std::vector<Run> runs_;
  gfx::Point pen_;
};

// ---------------------------------------------------------------------------
// Units: one per typographic character (grapheme) of a chunk
// ---------------------------------------------------------------------------

struct UnitGlyph {
  gfx::Font font;
  std::uint16_t glyph = 0;
  double dx = 0;  // from the unit's left edge
  double dy = 0;
};

struct Unit {
  std::size_t cp = 0;  // first code point
  std::size_t run = 0;
  std::vector<UnitGlyph> glyphs;
  double left = std::numeric_limits<double>::infinity();  // on the shaped line
  double line_x = 0;
  double adv = 0;
  bool middle = false;  // no glyph of its own (the tail of a ligature)
  double hadv = 0;      // the shaped horizontal advance
  double spacing = 0;   // letter and word spacing included in adv
  bool upright = false;  // drawn upright in a vertical column
  double upright_top = 0;  // upright: from the top of its cell down to its baseline
  std::size_t chunk = 0;
  double x = 0, y = 0;  // left edge on the baseline, user units
  double hscale = 1;
  double rotate = 0;
  bool hidden = false;
  bool on_path = false;
  gfx::Matrix frame;  // maps the unit's cell (origin at its left baseline) to user space
};

struct Chunk {
  std::size_t first_unit = 0;
  std::size_t end_unit = 0;
  double anchor_x = 0;
  int anchor = 0;
  int path = -1;
  std::optional<gfx::Matrix> scale;  // hScale / vScale of the chunk's first run
  bool after_path = false;           // continues from the end of a text path's glyphs
  gfx::Point start;                  // its start as laid out before that
};

bool pt_is_space_at(const std::string& text, std::size_t byte) {
  if (byte >= text.size()) return false;
  if (text[byte] == ' ') return true;
  return byte + 1 < text.size() && static_cast<unsigned char>(text[byte]) == 0xC2 &&
         static_cast<unsigned char>(text[byte + 1]) == 0xA0;
}

}  // namespace

double text_baseline_offset(TextBaseline b, const gfx::Font& font, const gfx::FontMetrics* known) {
  if (b == TextBaseline::alphabetic) return 0;
  // The font's own baseline table first, where it names the baseline.
  if (const gfx::Typeface* face = font.getTypeface().get();
      face && (b == TextBaseline::hanging || b == TextBaseline::mathematical || b == TextBaseline::ideographic ||
               b == TextBaseline::central)) {
    using Tag = gfx::Typeface::BaselineTag;
    const double scale = double(font.getSize()) / std::max(face->unitsPerEm(), 1);
    std::optional<double> v;
    if (b == TextBaseline::hanging) v = face->baselineFromTable(Tag::hanging);
    if (b == TextBaseline::mathematical) v = face->baselineFromTable(Tag::math);
    if (b == TextBaseline::ideographic) v = face->baselineFromTable(Tag::ideographic_bottom);
    if (b == TextBaseline::central) {
      // Halfway up the ideographic em box.
      const std::optional<double> lo = face->baselineFromTable(Tag::ideographic_bottom);
      const std::optional<double> hi = face->baselineFromTable(Tag::ideographic_top);
      if (lo && hi) v = (*lo + *hi) / 2;
    }
    if (v && std::isfinite(*v)) return *v * scale;
  }
  const gfx::FontMetrics m = known ? *known : font.getMetrics();
  const double ascent = m.ascent;    // negative
  const double descent = m.descent;  // positive
  switch (b) {
    case TextBaseline::middle: {
      const double xh = m.xHeight > 0 ? m.xHeight : -ascent * 0.5;
      return xh * 0.5;
    }
    case TextBaseline::central:
      return -(ascent + descent) * 0.5;
    case TextBaseline::hanging:
      return -ascent * 0.8;
    case TextBaseline::mathematical:
      return -ascent * 0.5;
    case TextBaseline::text_before_edge:
      return -ascent;
    case TextBaseline::text_after_edge:
    case TextBaseline::ideographic:
      return -descent;
    default:
      return 0;
  }
}

namespace {

// The code point whose UTF-8 sequence starts at `byte`.
char32_t pt_code_point(const std::string& text, std::size_t byte) {
  if (byte >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[byte]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
  for (std::size_t i = byte + 1; extra > 0 && i < text.size(); ++i, --extra)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

// Characters that stand upright in a vertical column: the CJK scripts,
// Hangul, kana, their punctuation and full-width forms.
bool pt_upright(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// Kerning between the last character in one face and the first in another
// face of the same family and size (a bold word inside regular text): the
// left face's pair adjustment, as shaping both characters in it gives it.
// Shaping runs face by face and would leave such a pair unkerned.
double pt_cross_face_kern(TextEngine& engine, const gfx::Font& left, const gfx::Font& right, std::string_view a,
                          std::string_view b) {
  if (!left.getTypeface() || !right.getTypeface() || left.getTypeface() == right.getTypeface() ||
      left.getSize() != right.getSize() || left.getTypeface()->familyName() != right.getTypeface()->familyName())
    return 0;
  std::string pair(a);
  pair.append(b);
  PtCollectHandler h;
  engine.shape_run(pair.data(), pair.size(), left, &h, true);
  if (h.runs().size() != 1 || h.runs()[0].glyphs.size() != 2) return 0;
  const PtCollectHandler::Run& r = h.runs()[0];
  const double k = (r.pens[1].x - r.pens[0].x) - left.glyphAdvance(r.glyphs[0]);
  return std::isfinite(k) ? k : 0;
}

const PathRange* pt_path_of(const PositionedText& t, std::size_t byte, int* index) {
  for (std::size_t i = 0; i < t.paths.size(); ++i) {
    if (byte >= t.paths[i].begin && byte < t.paths[i].end) {
      if (index) *index = int(i);
      return &t.paths[i];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

PositionedLayout layout_positioned_text(TextEngine& engine, const PositionedText& t) {
  PositionedLayout out;
  out.decorations.resize(t.decorations.size());
  const std::string& text = t.text;
  if (text.empty() || t.runs.empty() || !engine.font_manager() || !engine.has_shaper()) return out;

  // Code points and graphemes.
  std::vector<std::size_t> cp_byte;
  std::vector<std::size_t> byte_cp(text.size() + 1, 0);
  for (std::size_t b = 0; b < text.size(); ++b) {
    if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) cp_byte.push_back(b);
    byte_cp[b] = cp_byte.empty() ? 0 : cp_byte.size() - 1;
  }
  byte_cp[text.size()] = cp_byte.size();
  const std::size_t ncp = cp_byte.size();
  std::vector<bool> grapheme_start(ncp, false);
  if (auto starts = gfx::grapheme_starts_utf8(text)) {
    grapheme_start[0] = true;
    for (std::size_t b : *starts)
      if (b < text.size()) grapheme_start[byte_cp[b]] = true;
  } else {
    grapheme_start.assign(ncp, true);
  }
  auto placement = [&](std::size_t cp) -> CharPlacement {
    return cp < t.chars.size() ? t.chars[cp] : CharPlacement{};
  };
  std::vector<std::size_t> run_of_byte(text.size(), 0);
  for (std::size_t r = 0; r < t.runs.size(); ++r)
    for (std::size_t b = t.runs[r].begin; b < t.runs[r].end && b < text.size(); ++b) run_of_byte[b] = r;

  // Chunk boundaries: the first character, every grapheme with an absolute
  // position, and the edges of text paths.
  std::vector<std::size_t> chunk_cps;
  int prev_path = -2;
  for (std::size_t i = 0; i < ncp; ++i) {
    if (!grapheme_start[i]) continue;
    int path_index = -1;
    pt_path_of(t, cp_byte[i], &path_index);
    const CharPlacement p = placement(i);
    if (i == 0 || !std::isnan(p.x) || !std::isnan(p.y) || path_index != prev_path) chunk_cps.push_back(i);
    prev_path = path_index;
  }

  std::vector<Unit> units;
  std::vector<Chunk> chunks;
  double pen_x = 0, pen_y = 0;
  const std::uint8_t base_level = t.rtl && !t.vertical ? 1 : 0;
  const bool vertical = t.vertical;

  for (std::size_t c = 0; c < chunk_cps.size(); ++c) {
    const std::size_t cp0 = chunk_cps[c];
    const std::size_t cp1 = c + 1 < chunk_cps.size() ? chunk_cps[c + 1] : ncp;
    const std::size_t b0 = cp_byte[cp0];
    const std::size_t b1 = cp1 < ncp ? cp_byte[cp1] : text.size();
    Chunk chunk;
    chunk.first_unit = units.size();
    const PathRange* path = pt_path_of(t, b0, &chunk.path);
    chunk.anchor = path ? path->anchor : t.runs[run_of_byte[b0]].anchor;

    // Units of the chunk, one per grapheme.
    std::vector<std::size_t> unit_of_cp(cp1 - cp0, 0);
    for (std::size_t i = cp0; i < cp1; ++i) {
      if (grapheme_start[i]) {
        Unit u;
        u.cp = i;
        u.run = run_of_byte[cp_byte[i]];
        u.chunk = chunks.size();
        units.push_back(std::move(u));
      }
      unit_of_cp[i - cp0] = units.size() - 1;
    }

    // Shape the chunk: styled font runs, paragraph direction, kerning.
    const char* utf8 = text.data() + b0;
    const std::size_t bytes = b1 - b0;
    std::vector<PtStyledFontRuns::Piece> pieces;
    std::vector<gfx::Shaper::Feature> features;
    bool ok = true;
    // Runs in one font shape as one piece, so kerning, ligatures and joining
    // cross the edges of the elements that hold them.
    struct Piece {
      std::size_t begin, end;
      const TextFont* font;
    };
    std::vector<Piece> merged;
    for (std::size_t r = 0; r < t.runs.size(); ++r) {
      const std::size_t rb = std::max(t.runs[r].begin, b0), re = std::min(t.runs[r].end, b1);
      if (rb >= re) continue;
      const TextSpan& span = t.runs[r].span;
      if (!span.font.kern) features.push_back({gfx::FourByteTag('k', 'e', 'r', 'n'), 0, rb - b0, re - b0});
      if (t.runs[r].small_caps_feature)
        features.push_back({gfx::FourByteTag('s', 'm', 'c', 'p'), 1, rb - b0, re - b0});
      // In a column the font's vertical alternates (turned brackets,
      // punctuation in the upper right corner) replace the line forms.
      if (vertical && !path && t.runs[r].orientation != 2)
        features.push_back({gfx::FourByteTag('v', 'e', 'r', 't'), 1, rb - b0, re - b0});
      if (span.letterSpacing != 0) {
        features.push_back({gfx::FourByteTag('l', 'i', 'g', 'a'), 0, rb - b0, re - b0});
        features.push_back({gfx::FourByteTag('c', 'l', 'i', 'g'), 0, rb - b0, re - b0});
      }
      if (!merged.empty() && merged.back().end == rb && merged.back().font->size == span.font.size &&
          merged.back().font->kern == span.font.kern &&
          typeface_cache_key(*merged.back().font) == typeface_cache_key(span.font)) {
        merged.back().end = re;
        continue;
      }
      merged.push_back({rb, re, &span.font});
    }
    for (const Piece& m : merged) {
      const gfx::Font font = engine.make_font(*m.font);
      auto sub = gfx::Shaper::MakeFontMgrRunIterator(text.data() + m.begin, m.end - m.begin, font,
                                                     engine.font_manager());
      if (!sub) {
        ok = false;
        break;
      }
      pieces.push_back({m.begin - b0, std::move(sub)});
    }
    PtCollectHandler handler;
    // The common case, one font left to right with no ligature switches,
    // goes through the engine's shaping cache.
    const bool plain = ok && merged.size() == 1 && base_level == 0 && !t.bidi_override &&
                       std::all_of(features.begin(), features.end(), [](const gfx::Shaper::Feature& f) {
                         return f.tag == gfx::FourByteTag('k', 'e', 'r', 'n');
                       });
    if (plain) {
      engine.shape_run(utf8, bytes, engine.make_font(*merged.front().font), &handler, merged.front().font->kern);
    } else if (ok && !pieces.empty()) {
      PtStyledFontRuns font_runs(std::move(pieces));
      engine.shape_styled(utf8, bytes, font_runs, base_level, features, &handler, t.bidi_override);
    }

    // Glyphs to units, in visual order.
    std::vector<std::size_t> visual;
    for (const PtCollectHandler::Run& r : handler.runs()) {
      for (std::size_t g = 0; g < r.glyphs.size(); ++g) {
        const std::size_t byte = std::min<std::size_t>(r.clusters[g], bytes);
        const std::size_t cp = std::min(byte_cp[b0 + byte], cp1 - 1);
        Unit& u = units[unit_of_cp[cp - cp0]];
        const double next = g + 1 < r.glyphs.size() ? r.pens[g + 1].x : r.start + r.advance;
        if (u.glyphs.empty()) visual.push_back(unit_of_cp[cp - cp0]);
        u.left = std::min(u.left, r.pens[g].x);
        u.adv += next - r.pens[g].x;
        u.glyphs.push_back({r.font, r.glyphs[g], r.pens[g].x + r.offsets[g].x, r.offsets[g].y});
      }
    }
    // Letter and word spacing follow each typographic character. In a
    // column, upright characters advance by one em.
    double e = 0, width = 0;
    std::optional<std::size_t> prev;
    for (std::size_t ui : visual) {
      Unit& u = units[ui];
      // Kerning across a change of face, left to right on a line.
      if (prev && !vertical && !path && base_level == 0 && !t.bidi_override && !u.glyphs.empty() &&
          !units[*prev].glyphs.empty() && t.runs[u.run].span.font.kern && t.runs[units[*prev].run].span.font.kern) {
        Unit& p = units[*prev];
        auto grapheme = [&](const Unit& w) {
          const std::size_t end = w.cp + 1 < ncp ? cp_byte[w.cp + 1] : text.size();
          return std::string_view(text).substr(cp_byte[w.cp], end - cp_byte[w.cp]);
        };
        const double k =
            pt_cross_face_kern(engine, p.glyphs.back().font, u.glyphs.front().font, grapheme(p), grapheme(u));
        if (k != 0) {
          p.adv += k;
          e += k;
        }
      }
      prev = ui;
      for (UnitGlyph& g : u.glyphs) g.dx -= u.left;
      u.hadv = u.adv;
      if (vertical) {
        const PositionedRun& run = t.runs[u.run];
        const bool cjk = pt_upright(pt_code_point(text, cp_byte[u.cp]));
        u.upright = !path && (run.orientation == 1 || (run.orientation == 0 && cjk));
        if (u.upright) {
          // The ideographic em box: one em tall, its top 0.88 em above the
          // baseline. A character turned upright from a font without
          // vertical metrics takes the font's ascent and descent instead.
          // Centred on the column by the glyphs' own advances: kerning
          // between neighbours on a line means nothing in a column.
          double own = 0;
          for (const UnitGlyph& g : u.glyphs) own += g.font.glyphAdvance(g.glyph);
          if (own > 0) u.hadv = own;
          const double size = run.span.font.size;
          u.adv = size;
          u.upright_top = 0.88 * size;
          const gfx::Font font = u.glyphs.empty() ? gfx::Font() : u.glyphs.front().font;
          if (!cjk && font.getTypeface() && !font.getTypeface()->hasVerticalMetrics()) {
            const gfx::FontMetrics m = font.getMetrics();
            if (m.descent - m.ascent > 0) {
              u.adv = double(m.descent) - m.ascent;
              u.upright_top = -double(m.ascent);
            }
          }
        }
        u.left = width - e;  // columns stack the advances as they now are
      }
      u.line_x = u.left + e;
      const TextSpan& span = t.runs[u.run].span;
      double extra = span.letterSpacing;
      if (span.wordSpacing != 0 && pt_is_space_at(text, cp_byte[u.cp])) extra += span.wordSpacing;
      u.adv += extra;
      u.spacing = extra;
      e += extra;
      width = std::max(width, u.line_x + u.adv);
    }
    if (t.rtl && !vertical)
      for (std::size_t ui = chunk.first_unit; ui < units.size(); ++ui) units[ui].line_x -= width;

    // Positions: the chunk's start, then relative shifts in logical order.
    const CharPlacement first = placement(cp0);
    double x0, y0;
    const bool path_start = path && b0 == path->begin;
    if (path) {
      // Along a path x is a distance along it; absolute y does not apply.
      x0 = !std::isnan(first.x) ? first.x : path_start ? path->start_offset : pen_x;
      y0 = path_start ? 0 : pen_y;
    } else if (vertical) {
      // Columns run down: the line coordinate is y, the offset across is x.
      x0 = std::isnan(first.y) ? pen_x : first.y;
      y0 = std::isnan(first.x) ? pen_y : first.x;
    } else {
      x0 = std::isnan(first.x) ? pen_x : first.x;
      y0 = std::isnan(first.y) ? pen_y : first.y;
      // Text after a text path continues where the path's last glyph ends.
      if (!chunks.empty() && chunks.back().path >= 0 && std::isnan(first.x) && std::isnan(first.y))
        chunk.after_path = true;
    }
    double sx = 0, sy = 0;
    double last_line_x = 0;
    for (std::size_t ui = chunk.first_unit; ui < units.size(); ++ui) {
      Unit& u = units[ui];
      const CharPlacement p = placement(u.cp);
      sx += vertical ? p.dy : p.dx;
      sy += vertical ? p.dx : p.dy;
      if (u.glyphs.empty()) {
        u.middle = true;
        u.line_x = last_line_x;
        u.adv = 0;
      }
      last_line_x = u.line_x;
      u.x = x0 + u.line_x + sx;
      u.y = y0 + sy;
      u.rotate = std::isnan(p.rotate) ? 0 : p.rotate;
      u.on_path = path != nullptr;
    }
    chunk.anchor_x = x0 + (vertical ? first.dy : first.dx);
    chunk.start = gfx::Point(x0, y0);
    chunk.end_unit = units.size();
    if (chunk.end_unit > chunk.first_unit) {
      const Unit& last = units[chunk.end_unit - 1];
      pen_x = t.rtl ? last.x : last.x + last.adv;
      pen_y = last.y;
    }
    // Tavelle's horizontal and vertical text scale stretch a chunk about its
    // anchor point.
    {
      const TextFont& f = t.runs[run_of_byte[b0]].span.font;
      const double hs = std::isfinite(f.hScale) && f.hScale > 0 ? f.hScale : 1.0;
      const double vs = std::isfinite(f.vScale) && f.vScale > 0 ? f.vScale : 1.0;
      if ((hs != 1 || vs != 1) && !path && !vertical)
        chunk.scale = gfx::Matrix::ScaleAbout(hs, vs, gfx::Point(chunk.anchor_x, y0));
    }
    chunks.push_back(chunk);
  }

  // textLength, innermost first.
  std::vector<LengthAdjust> lengths = t.lengths;
  std::stable_sort(lengths.begin(), lengths.end(),
                   [](const LengthAdjust& a, const LengthAdjust& b) { return a.depth > b.depth; });
  for (const LengthAdjust& la : lengths) {
    if (!(la.length >= 0) || !std::isfinite(la.length)) continue;
    double a = std::numeric_limits<double>::infinity(), b = -a;
    std::vector<std::size_t> in;
    for (std::size_t ui = 0; ui < units.size(); ++ui) {
      const std::size_t byte = cp_byte[units[ui].cp];
      if (byte < la.begin || byte >= la.end || units[ui].middle) continue;
      in.push_back(ui);
      a = std::min(a, units[ui].x);
      b = std::max(b, units[ui].x + units[ui].adv);
    }
    // A length over several chunks has no single advance to adjust.
    if (in.empty() || !(b > a) || units[in.front()].chunk != units[in.back()].chunk) continue;
    const double delta = la.length - (b - a);
    if (la.glyphs) {
      const double s = la.length / (b - a);
      for (std::size_t ui : in) {
        units[ui].x = a + (units[ui].x - a) * s;
        units[ui].adv *= s;
        units[ui].hscale *= s;
      }
    } else if (in.size() > 1) {
      // The extra space goes between the characters as they stand on the line.
      std::vector<std::size_t> order = in;
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t p, std::size_t q) { return units[p].x < units[q].x; });
      const double step = delta / double(in.size() - 1);
      for (std::size_t k = 0; k < order.size(); ++k) units[order[k]].x += step * double(k);
    }
    // Later characters move with the adjusted ones until an absolute x.
    for (std::size_t ui = in.back() + 1; ui < units.size(); ++ui) {
      if (cp_byte[units[ui].cp] < la.end) continue;
      const Unit& u = units[ui];
      if (chunks[u.chunk].first_unit == ui && !std::isnan(placement(u.cp).x)) break;
      units[ui].x += delta;
    }
  }

  // Anchoring, per chunk.
  for (const Chunk& ch : chunks) {
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (std::size_t ui = ch.first_unit; ui < ch.end_unit; ++ui) {
      if (units[ui].middle) continue;
      // The spacing after the chunk's last character is no part of its extent.
      const double adv = units[ui].adv - (ui + 1 == ch.end_unit ? units[ui].spacing : 0.0);
      a = std::min(a, units[ui].x);
      b = std::max(b, units[ui].x + adv);
    }
    if (!std::isfinite(a)) continue;
    double shift = 0;
    const bool start_is_left = (ch.anchor == 0) != t.rtl;
    if (ch.anchor == 1)
      shift = ch.anchor_x - (a + b) / 2;
    else if (start_is_left)
      shift = ch.anchor_x - a;
    else
      shift = ch.anchor_x - b;
    // A start-anchored chunk keeps its first character where it was put.
    if (ch.anchor == 0 && !t.rtl) shift = 0;
    for (std::size_t ui = ch.first_unit; ui < ch.end_unit; ++ui) units[ui].x += shift;
  }

  // Frames: straight text, or glyphs laid along their path.
  for (const Chunk& ch : chunks) {
    const PathRange* path = ch.path >= 0 ? &t.paths[std::size_t(ch.path)] : nullptr;
    for (std::size_t ui = ch.first_unit; ui < ch.end_unit; ++ui) {
      Unit& u = units[ui];
      if (!path && vertical) {
        // Sideways characters turn a quarter clockwise about the column's
        // central baseline; upright ones hang centred from their line position.
        const gfx::Font font = u.glyphs.empty() ? gfx::Font() : u.glyphs.front().font;
        const gfx::FontMetrics m = font.getMetrics();
        u.frame = gfx::Matrix::Translate(u.y, u.x);
        if (u.upright)
          u.frame.preTranslate(-u.hadv / 2, u.upright_top);
        else
          u.frame.preConcat(gfx::Matrix::RotateDeg(90))
              .preTranslate(0, t.legacy_vertical ? text_baseline_offset(TextBaseline::middle, font)
                                                 : -(double(m.ascent) + m.descent) / 2);
        continue;
      }
      if (!path) {
        u.frame = gfx::Matrix::Translate(u.x, u.y);
        if (ch.scale) u.frame = gfx::Matrix::Concat(*ch.scale, u.frame);
        continue;
      }
      const double mid = u.x + u.adv / 2;
      const double length = path->geom.total_length;
      const double arc = path->flip ? length - mid : mid;
      const TextPathPoint pt = text_path_point_at(path->geom, arc);
      if (u.middle || !pt.ok || mid < 0 || mid > length) {
        u.hidden = true;
        continue;
      }
      const double angle = pt.angle + (path->flip ? std::numbers::pi : 0.0);
      u.frame = gfx::Matrix::Translate(pt.x, pt.y)
                    .preConcat(gfx::Matrix::RotateRad(angle))
                    .preConcat(gfx::Matrix::Translate(-u.adv / 2, u.y));
    }
  }

  // Straight text after a text path starts at the end of the path's last
  // placed glyph; the chunks that continue from it move along.
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    if (!chunks[c].after_path) continue;
    const Chunk& prev = chunks[c - 1];
    std::optional<gfx::Point> end;
    for (std::size_t ui = prev.end_unit; ui-- > prev.first_unit;) {
      if (units[ui].hidden || units[ui].middle) continue;
      end = units[ui].frame.mapXY(units[ui].adv, -units[ui].y);
      break;
    }
    if (!end) continue;
    const double dx = end->x - chunks[c].start.x, dy = end->y - chunks[c].start.y;
    for (std::size_t k = c; k < chunks.size(); ++k) {
      if (k > c && (chunks[k].path >= 0 || !std::isnan(placement(units[chunks[k].first_unit].cp).x) ||
                    !std::isnan(placement(units[chunks[k].first_unit].cp).y)))
        break;
      for (std::size_t ui = chunks[k].first_unit; ui < chunks[k].end_unit; ++ui) {
        units[ui].x += dx;
        units[ui].y += dy;
        units[ui].frame.postTranslate(dx, dy);
      }
    }
  }

  // Glyphs and the box. Neighbouring units mostly share one font: its
  // metrics are read once for them (nothing here changes a face).
  const gfx::Typeface* metrics_face = nullptr;
  float metrics_size = 0;
  gfx::FontMetrics metrics;
  auto metrics_of = [&](const gfx::Font& f) -> const gfx::FontMetrics& {
    if (!metrics_face || f.getTypeface().get() != metrics_face || f.getSize() != metrics_size) {
      metrics = f.getMetrics();
      metrics_face = f.getTypeface().get();
      metrics_size = f.getSize();
    }
    return metrics;
  };
  for (const Unit& u : units) {
    if (u.hidden || u.middle) continue;
    const PositionedRun& run = t.runs[u.run];
    const gfx::Font run_font = u.glyphs.empty() ? gfx::Font() : u.glyphs.front().font;
    const gfx::FontMetrics& m = metrics_of(run_font);
    const double base =
        (vertical && !u.on_path ? 0.0 : text_baseline_offset(run.baseline, run_font, &m)) - run.shift;
    gfx::Matrix cell = u.frame;
    if (u.rotate != 0) cell.preConcat(gfx::Matrix::RotateDeg(u.rotate));
    if (u.hscale != 1) cell.preConcat(gfx::Matrix::Scale(u.hscale, 1));
    for (const UnitGlyph& g : u.glyphs) {
      PlacedGlyph pg;
      pg.run = u.run;
      pg.font = g.font;
      pg.glyph = g.glyph;
      pg.matrix = gfx::Matrix::Concat(cell, gfx::Matrix::Translate(g.dx, g.dy + base));
      out.glyphs.push_back(std::move(pg));
    }
    const gfx::Rect cellbox = gfx::Rect::MakeLTRB(0, base + m.ascent, u.adv / std::max(u.hscale, 1e-9),
                                                  base + m.descent);
    const gfx::Rect r = cell.mapRect(cellbox.makeSorted());
    out.box.add_xy(r.left, r.top);
    out.box.add_xy(r.right, r.bottom);
  }

  // Decorations: each line centred on its position in the declaring
  // element's font (underline offset, strike-out offset, ascent), one
  // rectangle over each stretch of characters that follow one another on
  // one straight baseline.
  for (std::size_t d = 0; d < t.decorations.size(); ++d) {
    const DecorationRange& dr = t.decorations[d];
    if (dr.bits == 0) continue;
    const gfx::Font font = engine.make_font(dr.paint.font);
    const DecorationMetrics m = decoration_metrics(font, dr.paint.font.size);
    for (int bit : {1, 2, 4}) {
      if (!(dr.bits & bit)) continue;
      const double centre = bit == 1 ? m.underline_position : bit == 4 ? m.strikeout_position : m.ascent;
      const float th = bit == 4 ? m.strikeout_thickness : m.underline_thickness;
      const double h = th > 0 ? double(th) : 1.0;
      gfx::Path& dst = bit == 4 ? out.decorations[d].through : out.decorations[d].under;
      // The stretch being gathered: from x0 to x1 in the frame `frame`.
      std::optional<gfx::Matrix> frame;
      double x0 = 0, x1 = 0, top = 0;
      auto flush = [&] {
        if (!frame) return;
        gfx::Path p;
        p.addRect(gfx::Rect::MakeLTRB(x0, top, x1, top + h).makeSorted());
        p.transform(*frame);
        dst.addPath(p);
        frame.reset();
      };
      for (const Unit& u : units) {
        const std::size_t byte = cp_byte[u.cp];
        if (byte < dr.begin || byte >= dr.end || u.hidden || u.middle || u.adv == 0) continue;
        const double base = text_baseline_offset(t.runs[u.run].baseline, font) - dr.shift;
        const double utop = base + centre - h / 2;
        // A rotated character turns its piece of the line with it.
        gfx::Matrix uframe = u.frame;
        if (u.rotate != 0) uframe.preConcat(gfx::Matrix::RotateDeg(u.rotate));
        // A translated frame continues the stretch when it lines up with it.
        if (frame && uframe.isTranslate() && frame->isTranslate() && std::fabs(uframe.ty - frame->ty) < 1e-9 &&
            std::fabs(utop - top) < 1e-9 && std::fabs(uframe.tx - (frame->tx + x1)) < 1e-6) {
          x1 += u.adv;
          continue;
        }
        flush();
        frame = uframe;
        x0 = 0;
        x1 = u.adv;
        top = utop;
      }
      flush();
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

namespace {

// How far filled glyph edges are pushed out on raster targets, in device
// pixels: anti-aliasing alone draws thin stems a shade light, and text reads
// slightly heavier this way at every size, as on screens that darken stems.
constexpr double kPtStemDarkening = 0.1;

}  // namespace

int draw_positioned_text(gfx::Canvas& canvas, const PositionedText& t, const PositionedLayout& layout,
                         const std::function<bool(std::size_t)>* include) {
  auto paint_decoration = [&](bool through) {
    for (std::size_t d = 0; d < t.decorations.size() && d < layout.decorations.size(); ++d) {
      if (include && !(*include)(t.decorations[d].begin)) continue;
      const gfx::Path& p = through ? layout.decorations[d].through : layout.decorations[d].under;
      if (p.isEmpty()) continue;
      const TextSpan& s = t.decorations[d].paint;
      if (s.hasStroke && s.strokeFirst) canvas.drawPath(p, s.stroke);
      if (s.hasFill) canvas.drawPath(p, s.fill);
      if (s.hasStroke && !s.strokeFirst) canvas.drawPath(p, s.stroke);
    }
  };
  paint_decoration(false);

  int drawn = 0;
  std::size_t i = 0;
  gfx::Path glyph;
  // Glyphs wholly outside the clip leave no ink: a long text redrawn in a
  // small area (a partial redraw, a tile) skips building their outlines.
  // Stroked glyphs reach past their outline by the stroke; they are all kept.
  const gfx::Matrix total = canvas.getTotalMatrix();
  gfx::Rect reach = canvas.getDeviceClipBounds();
  const bool cull = !reach.isEmpty() && std::isfinite(reach.width()) && std::isfinite(reach.height()) &&
                    reach.width() < 1e7 && reach.height() < 1e7;
  reach.outset(2, 2);  // anti-aliasing and stem darkening
  while (i < layout.glyphs.size()) {
    const std::size_t run = layout.glyphs[i].run;
    std::size_t j = i;
    while (j < layout.glyphs.size() && layout.glyphs[j].run == run) ++j;
    if (include && !(*include)(t.runs[run].begin)) {
      i = j;
      continue;
    }
    const TextSpan& span = t.runs[run].span;
    gfx::Path outline;
    // The darkened fill tells outer contours from holes by the outline's
    // orientation: glyphs that run the other way (faces drawn the other way
    // round, mirrored placements) join it reversed. Strokes keep the glyphs
    // as drawn, so dashes start where the font starts them.
    gfx::Path fill_outline;
    bool mixed = false;
    std::vector<std::size_t> colour;
    for (std::size_t k = i; k < j; ++k) {
      const PlacedGlyph& g = layout.glyphs[k];
      gfx::Rect bounds;
      if (cull && !span.hasStroke && gfx::glyph_path_bounds(g.font, g.glyph, &bounds) &&
          !gfx::Matrix::Concat(total, g.matrix).mapRect(bounds).intersects(reach)) {
        ++drawn;
        continue;
      }
      if (gfx::glyph_path(g.font, g.glyph, &glyph) && !glyph.isEmpty()) {
        const double det = g.matrix.sx * g.matrix.sy - g.matrix.kx * g.matrix.ky;
        if (span.hasFill && gfx::outline_area(glyph) * det < 0) {
          if (!mixed) fill_outline = outline;
          mixed = true;
          fill_outline.reverseAddPath(glyph.makeTransform(g.matrix));
        } else if (mixed) {
          fill_outline.addPath(glyph, g.matrix);
        }
        outline.addPath(glyph, g.matrix);
        ++drawn;
      } else if (g.font.getTypeface() && gfx::has_color_layers(*g.font.getTypeface())) {
        colour.push_back(k);
      }
    }
    if (span.hasStroke && span.strokeFirst && !outline.isEmpty()) canvas.drawPath(outline, span.stroke);
    if (span.hasFill && !outline.isEmpty())
      gfx::draw_glyph_outline(canvas, mixed ? fill_outline : outline, span.fill, kPtStemDarkening);
    for (std::size_t k : colour) {
      const PlacedGlyph& g = layout.glyphs[k];
      gfx::TextBlobBuilder builder;
      const gfx::TextBlobBuilder::RunBuffer rb = builder.allocRunPos(g.font, 1);
      rb.glyphs[0] = g.glyph;
      rb.points[0] = gfx::Point(0, 0);
      if (gfx::TextBlobPtr blob = builder.make()) {
        const int save = canvas.save();
        canvas.concat(g.matrix);
        gfx::Paint p = span.hasFill ? span.fill : gfx::Paint(gfx::kColorBlack);
        gfx::draw_text_blob(canvas, *blob, 0, 0, p);
        canvas.restoreToCount(save);
        ++drawn;
      }
    }
    if (span.hasStroke && !span.strokeFirst && !outline.isEmpty()) canvas.drawPath(outline, span.stroke);
    i = j;
  }
  paint_decoration(true);
  return drawn;
}

}  // namespace svgscene
