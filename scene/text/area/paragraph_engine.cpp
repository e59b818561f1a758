/*
 * Lays out area text paragraph by paragraph with the shaping engine and offers the result as a
 * replacement layout engine. layout_paragraphs cuts the text at line feeds, has a ShapedParagraph
 * break each piece into lines, converts their UTF-16 positions back to bytes and stacks baselines
 * until the frame is full. paragraph_engine_layout turns that into a reflow, and
 * paragraph_range_rects into selection or caret rectangles. A result whose ok flag is false means
 * declining, so callers must check it first. The shaping engine is created once per process and
 * shared by the paragraphs.
 */
#include "scene/text/area/paragraph_engine.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include "scene/core/style_values.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_engine.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// The paragraph module: one paragraph shaped with one text style, broken
// greedily at the line-break opportunities of the Unicode rules. Widths are
// always measured on a whole line prefix, so shaping and kerning across the
// line are respected.

struct ParagraphTextStyle {
  TextFont font;
  bool justify = false;
  double lineHeight = 0;  // > 0: every line this tall (the height override)
};

// Keeps the text twice: UTF-16 for the break iterators and UTF-8 for measuring, joined by the
// index map. Indexes taken or returned by its public methods are UTF-16 units. layout() has to
// succeed before lines() or rects_for_range() has anything to report. The engine is held by
// reference and must outlive the paragraph.
class ShapedParagraph {
 public:
  ShapedParagraph(TextEngine& engine, ParagraphTextStyle style, std::string utf8, std::vector<std::uint64_t> map,
                  std::u16string utf16)
      : engine_(engine), style_(std::move(style)), text_(std::move(utf8)), map_(std::move(map)), u16_(std::move(utf16)) {
    // The string measured does not matter here; the call is made for the font's ascent and
    // descent. The ascent is negated so that both members are distances from the baseline.
    const MeasuredText m = engine_.measure(" ", style_.font);
    ascent_ = -m.ascent;
    descent_ = m.descent;
    if (style_.lineHeight > 0 && ascent_ + descent_ > 0) {
      // Stretches both parts by one factor so that they add up to the wanted height and the
      // baseline keeps its relative place: 15 and 5 with a height of 30 become 22.5 and 7.5.
      const double k = style_.lineHeight / (ascent_ + descent_);
      ascent_ *= k;
      descent_ *= k;
    }
  }

  // Width of UTF-16 units [a, b).
  double width(std::size_t a, std::size_t b) const {
    if (b <= a) return 0;
    const std::uint64_t s = byte_at(a), e = byte_at(b);
    // The two units of a surrogate pair map to the same byte, so a range covering just the first
    // of them measures 0.
    return e > s ? engine_.measure(std::string_view(text_).substr(s, e - s), style_.font).advance : 0;
  }

  bool layout(double layout_width) {
    // Allows a repeated call with another width; the lines of the previous one are dropped.
    lines_.clear();
    UErrorCode status = U_ZERO_ERROR;
    // The iterators refer to the characters of u16_ without owning them, so that string must not
    // change while they live. The deleter closes them on each return path.
    std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> lb(
        ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(u16_.data()), static_cast<int32_t>(u16_.size()), &status),
        ubrk_close);
    std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> gb(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(u16_.data()), static_cast<int32_t>(u16_.size()),
                  &status),
        ubrk_close);
    if (U_FAILURE(status) || !lb || !gb) return false;

    struct Opportunity {
      std::size_t at;
      bool hard;
    };
    std::vector<Opportunity> opps;
    // Starting with the boundary after 0 leaves out the one at the text's start, which would give
    // an empty line.
    for (int32_t b = ubrk_following(lb.get(), 0); b != UBRK_DONE; b = ubrk_next(lb.get())) {
      const int32_t rule = ubrk_getRuleStatus(lb.get());
      opps.push_back({static_cast<std::size_t>(b), rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT});
    }
    const std::size_t n = u16_.size();
    std::size_t start = 0;
    // The index carries over from line to line. An opportunity that did not fit is not stepped
    // over, so it is tried again for the following line.
    std::size_t i = 0;
    while (start < n) {
      std::size_t fit = 0;  // the last opportunity that fits
      while (i < opps.size()) {
        const std::size_t b = opps[i].at;
        if (b <= start) {
          ++i;
          continue;
        }
        // Trailing white space is left out of the comparison, so blanks may hang over the edge
        // without forcing an earlier break.
        if (fit != 0 && width(start, visible_end(start, b)) > layout_width) break;
        if (fit == 0 && width(start, visible_end(start, b)) > layout_width) {
          // One unbreakable piece wider than the line: cut it at the last
          // grapheme boundary that fits, at least one grapheme.
          std::size_t cut = static_cast<std::size_t>(ubrk_following(gb.get(), static_cast<int32_t>(start)));
          for (int32_t g = ubrk_next(gb.get()); g != UBRK_DONE && static_cast<std::size_t>(g) < b; g = ubrk_next(gb.get())) {
            if (width(start, static_cast<std::size_t>(g)) > layout_width) break;
            cut = static_cast<std::size_t>(g);
          }
          fit = std::min(cut, b);
          break;
        }
        fit = b;
        ++i;
        if (opps[i - 1].hard && b < n) break;  // a mandatory break ends the line
      }
      // No opportunity was left, so the remaining text forms the line; without this the outer loop
      // would never advance.
      if (fit == 0) fit = n;
      push_line(start, fit);
      start = fit;
    }
    // An empty paragraph still gets one line of zero width, which gives it a height and a place
    // for the caret.
    if (lines_.empty()) push_line(0, 0);
    return true;
  }

  const std::vector<ParagraphLineMetrics>& lines() const { return lines_; }

  // Boxes of UTF-16 units [a, b) on the lines they touch (paragraph
  // coordinates): full line height, tight to the glyph advances.
  std::vector<ParagraphBox> rects_for_range(std::size_t a, std::size_t b) const {
    std::vector<ParagraphBox> out;
    std::size_t line_start = 0;
    for (const ParagraphLineMetrics& l : lines_) {
      const std::size_t s = std::max(a, line_start);
      const std::size_t e = std::min(b, l.endIndex);
      if (s < e) {
        out.push_back({l.left + width(line_start, s), l.baseline - l.ascent, l.left + width(line_start, e),
                       l.baseline + l.descent});
      }
      line_start = l.endIndex;
    }
    return out;
  }

 private:
  // The index is clamped to the map's last entry, which holds the text's byte length, so the unit
  // position after the last character maps to the end of the text.
  std::uint64_t byte_at(std::size_t u) const { return map_.empty() ? 0 : map_[std::min(u, map_.size() - 1)]; }

  // Steps back one unit at a time, which is enough because the Unicode white space characters lie
  // outside the surrogate range. A line of blanks shrinks to its start.
  std::size_t visible_end(std::size_t start, std::size_t end) const {
    while (end > start && u_isUWhiteSpace(u16_[end - 1])) --end;
    return end;
  }

  void push_line(std::size_t start, std::size_t end) {
    ParagraphLineMetrics m;
    m.endIndex = end;
    m.endExcludingWhitespaces = visible_end(start, end);
    m.ascent = ascent_;
    m.descent = descent_;
    m.left = 0;
    m.width = width(start, m.endExcludingWhitespaces);
    // Each line begins where the previous one's descent ends. With ascent 15 and descent 5 the
    // baselines are 15, 35, 55.
    m.baseline = (lines_.empty() ? 0 : lines_.back().baseline + lines_.back().descent) + ascent_;
    lines_.push_back(m);
  }

  TextEngine& engine_;
  ParagraphTextStyle style_;
  std::string text_;
  std::vector<std::uint64_t> map_;
  std::u16string u16_;
  double ascent_ = 0;
  double descent_ = 0;
  std::vector<ParagraphLineMetrics> lines_;
};

namespace {

// ---------------------------------------------------------------------------
// Process-wide fonts and Unicode support

TextEngine* font_collection() {
  static std::once_flag once;
  static std::unique_ptr<TextEngine> engine;
  std::call_once(once, [] {
    gfx::FontManagerPtr mgr = gfx::FontManager::RefDefault();
    if (!mgr) return;
    auto e = std::make_unique<TextEngine>(std::move(mgr));
    if (e->has_shaper()) engine = std::move(e);
  });
  return engine.get();
}

bool unicode_support() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    // Opening an iterator without text is a probe: it fails when the line-break data cannot be
    // loaded.
    UBreakIterator* it = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    ok = U_SUCCESS(status) && it;
    if (it) ubrk_close(it);
  });
  return ok;
}

std::string_view trim_chars(std::string_view s, std::string_view set) {
  while (!s.empty() && set.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && set.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// The index map and UTF-16 text of a paragraph's bytes: a sequence that
// would run past the end, that lacks a continuation byte, or a stray byte
// counts one unit (shown as U+FFFD).
void utf16_of(std::string_view s, std::vector<std::uint64_t>& map, std::u16string& u16) {
  for (std::size_t p = 0; p < s.size();) {
    const auto c = static_cast<unsigned char>(s[p]);
    std::size_t len = 1;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    // A sequence cut off by the end of the text is reduced to its lead byte, so the loops below
    // cannot read past the view.
    if (p + len > s.size()) len = 1;
    // A lead byte without its continuation bytes stands alone, as the
    // layout's own code-point rule and the shaper read it.
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[p + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    char32_t cp = 0xFFFD;
    if (len == 1) {
      cp = c < 0x80 ? c : 0xFFFD;
    } else {
      // The mask strips the length marker from the lead byte, and each further byte adds six bits:
      // E2 82 AC gives 2, then 0x82, then 0x20AC.
      cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[p + k]) & 0x3F);
      // Surrogate values and numbers beyond the Unicode range are not characters and would break
      // the UTF-16 text.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    }
    map.push_back(p);
    // A four-byte sequence takes two units, even when its value is replaced, so that map and text
    // stay parallel. For "a", an emoji and "b" the map is 0, 1, 1, 5, 6.
    if (len == 4) {
      map.push_back(p);
      if (cp >= 0x10000) {
        // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
        // DE00.
        const char32_t v = cp - 0x10000;
        u16.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        u16.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
      } else {
        u16.push_back(u'\uFFFD');
        u16.push_back(u'\uFFFD');
      }
    } else {
      u16.push_back(static_cast<char16_t>(cp));
    }
    p += len;
  }
  // The closing entry makes the map one longer than the UTF-16 text, so an end index can be looked
  // up like a start.
  map.push_back(s.size());
}

std::uint64_t map_at(const std::vector<std::uint64_t>& map, std::size_t i) {
  if (map.empty()) return 0;
  return map[std::min(i, map.size() - 1)];
}

}  // namespace

// ---------------------------------------------------------------------------
// Text style

bool is_justified_align(std::string_view align) {
  return align == "jl" || align == "jc" || align == "jr" || align == "ja";
}

// Splits at commas and strips blanks and quotes from each name; empty pieces disappear. The result
// holds at least one name, since "Sans" stands in for an empty list.
std::vector<std::string> paragraph_font_families(std::string_view family) {
  if (family.empty()) family = "Sans";
  std::vector<std::string> out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t comma = family.find(',', p);
    const std::string_view piece =
        trim_chars(family.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p), "\t\n\r \"'");
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    p = comma + 1;
  }
  if (out.empty()) out.emplace_back("Sans");
  return out;
}

// Examples: "650" gives 650, "1200" is capped to 1000, and "normal", "0" or a number too large for
// an int give 400. Parsing stops at the first non-digit, so "600x" reads as 600.
int paragraph_font_weight(std::string_view weight) {
  int w = 400;
  if (weight.empty()) {
    w = 400;
  } else if (weight == "700" || weight == "bold" || weight == "bolder") {
    w = 700;
  } else {
    int v = 0;
    const auto r = std::from_chars(weight.data(), weight.data() + weight.size(), v);
    w = r.ec == std::errc() && v >= 1 ? v : 400;
  }
  return std::clamp(w, 0, 1000);
}

namespace {

ParagraphTextStyle text_style_of(const AreaAttrs& a) {
  ParagraphTextStyle st;
  TextFont& f = st.font;
  std::string list;
  // Rebuilds the list from the cleaned names, so quotes and stray blanks do not reach the engine.
  for (const std::string& fam : paragraph_font_families(a.font_family)) {
    if (!list.empty()) list += ",";
    list += fam;
  }
  f.familyList = list;
  f.size = a.font_size;
  f.cssWeight = paragraph_font_weight(a.font_weight);
  f.slant = a.font_style == "italic" ? 1 : a.font_style == "oblique" ? 2 : 0;
  int width_class = 5;
  double pct = 100;
  if (!a.font_stretch.empty()) {
    // Both values are set again on failure, so the defaults hold whatever the parser may have
    // written before giving up.
    if (!parse_font_stretch(a.font_stretch, width_class, pct)) {
      width_class = 5;
      pct = 100;
    }
  }
  f.width = std::clamp(width_class, 1, 9);
  f.stretchPct = pct;
  const AreaFont font = area_font_of(a);
  // Spacing is resolved to pixels here with the same helpers the rest of area text uses, so
  // "0.1em" at size 20 arrives as 2.
  f.letterSpacing = area_letter_spacing_px(font);
  f.wordSpacing = area_word_spacing_px(font);
  f.kern = a.kerning;
  // The four letters are packed into the OpenType tag "wdth", first letter in the highest byte. A
  // stretch of 100 adds no axis, and the explicit variation settings follow after it.
  if (pct != 100) f.axes.push_back({('w' << 24) | ('d' << 16) | ('t' << 8) | 'h', static_cast<float>(pct)});
  for (const FontVarAxis& axis : parse_font_variation_settings(a.font_variation_settings)) f.axes.push_back(axis);
  // Automatic leading leaves the height at 0, which keeps the font's own ascent and descent.
  if (!a.leading_auto && a.leading > 0 && a.font_size > 0) st.lineHeight = a.leading;
  return st;
}

}  // namespace

TextFont paragraph_text_font(const AreaAttrs& attrs) { return text_style_of(attrs).font; }

// ---------------------------------------------------------------------------
// Layout

bool paragraph_engine_available() { return font_collection() != nullptr && unicode_support(); }

void install_paragraph_engine() { set_area_layout_engine(paragraph_engine_layout); }

void uninstall_paragraph_engine() { set_area_layout_engine(nullptr); }

std::string install_area_text_engines() {
  // The line layout is installed in either case; only the replacement engine depends on fonts and
  // Unicode data being available.
  install_area_text_layout();
  if (paragraph_engine_available()) {
    install_paragraph_engine();
    return "[NORV-1314] Area-text Paragraph engine (skparagraph) available; used only by boxes carrying "
           "data-norv-para-engine=\"skia\".";
  }
  return "[NORV-1314] skparagraph unavailable (no font collection / SkUnicode) \xE2\x80\x94 the Skia Paragraph tool's boxes "
         "will fall back to the standard area layout.";
}

ParagraphLayout layout_paragraphs(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                                  const AreaStyleHooks* hooks) {
  ParagraphLayout out;
  // The early returns leave ok at its default, by which callers see that this layout declines.
  // Text with usable style hooks is declined because a paragraph here is shaped with a single
  // style.
  if (!attrs.para_engine_skia) return out;
  if (hooks && hooks->rangeWidth && hooks->rangeFontSize) return out;
  TextEngine* engine = font_collection();
  // The negated comparison also turns away a font size that is not a number.
  if (!engine || !unicode_support() || !(attrs.font_size > 0)) return out;

  out.x0 = frame.x + attrs.inset_left;
  // Insets larger than the frame would give a negative size; 1 is the floor for width and height.
  out.width = std::max(frame.width - attrs.inset_left - attrs.inset_right, 1.0);
  out.y0 = frame.y + attrs.inset_top;
  out.height = std::max(frame.height - attrs.inset_top - attrs.inset_bottom, 1.0);
  const ParagraphTextStyle base = text_style_of(attrs);

  // Paragraphs, cut at every line feed.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // The line feed belongs to neither neighbour: "a", two line feeds and "b" give the ranges 0–1,
  // 2–2 and 3–4. Empty text gives one empty range, and a closing line feed an empty last
  // paragraph.
  for (std::size_t p = 0;;) {
    const std::size_t lf = text.find('\n', p);
    ranges.emplace_back(p, lf == std::string::npos ? text.size() : lf);
    if (lf == std::string::npos) break;
    p = lf + 1;
  }
  for (std::size_t j = 0; j < ranges.size(); ++j) {
    ParagraphBlock b;
    b.style = area_paragraph_style(attrs, j);
    // A paragraph is broken with one width for its lines, which cannot express a different first
    // line. One such paragraph makes the whole text decline, so the two layouts never mix inside a
    // frame.
    if (b.style.indent_first != 0) return ParagraphLayout{};
    b.start = ranges[j].first;
    b.end = ranges[j].second;
    b.layoutWidth = std::max(out.width - b.style.indent_left - b.style.indent_right, 1.0);
    const std::string_view bytes = std::string_view(text).substr(b.start, b.end - b.start);
    std::u16string u16;
    utf16_of(bytes, b.indexMap, u16);
    ParagraphTextStyle st = base;
    st.justify = is_justified_align(b.style.align);
    // The index map is copied into the paragraph because the block needs its own to turn unit
    // positions into bytes below.
    b.paragraph = std::make_shared<ShapedParagraph>(*engine, st, std::string(bytes), b.indexMap, std::move(u16));
    if (!b.paragraph->layout(b.layoutWidth)) return ParagraphLayout{};
    b.lineMetrics = b.paragraph->lines();
    out.paragraphs.push_back(std::move(b));
  }

  // Lines.
  std::vector<ParagraphLine> lines;
  for (std::size_t j = 0; j < out.paragraphs.size(); ++j) {
    const ParagraphBlock& b = out.paragraphs[j];
    if (b.lineMetrics.empty()) {
      lines.push_back({j, 0, true, false, b.start, b.end, b.end, 0, 0, 0});
      continue;
    }
    const std::size_t n = b.lineMetrics.size();
    std::uint64_t line_start = b.start;
    for (std::size_t k = 0; k < n; ++k) {
      const ParagraphLineMetrics& m = b.lineMetrics[k];
      // A paragraph with a single line owns its bytes up to the end. Otherwise the end comes from
      // the index map, relative to the paragraph's start.
      std::uint64_t end = n == 1 ? b.end : b.start + map_at(b.indexMap, m.endIndex);
      std::uint64_t visible = b.start + map_at(b.indexMap, m.endExcludingWhitespaces);
      // The clamps keep start ≤ visible end ≤ end ≤ paragraph end, on which the substring and
      // range code relies.
      end = std::min(b.end, std::max(line_start, end));
      visible = std::min(end, std::max(line_start, visible));
      // A line that holds no bytes among several would give two lines the same start, so the
      // layout declines instead.
      if (n > 1 && end <= line_start) return ParagraphLayout{};
      lines.push_back({j, k, k == 0, false, line_start, end, visible, 0, 0, 0});
      line_start = end;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ParagraphLine& l = lines[i];
    l.last = i + 1 == lines.size() || lines[i + 1].paragraph != l.paragraph;
    l.fontSize = attrs.font_size;
    if (attrs.leading_auto) {
      const ParagraphBlock& b = out.paragraphs[l.paragraph];
      double h = 0;
      if (l.line < b.lineMetrics.size()) h = b.lineMetrics[l.line].ascent + b.lineMetrics[l.line].descent;
      // With automatic leading the line's own ascent and descent count. If they add up to nothing,
      // 1.2 times the size is used, rounded to hundredths: 13.33 gives 15.996 and so 16.
      l.lineHeight = h > 0 ? h : std::round(attrs.font_size * 1.2 * 100) / 100;
    } else {
      l.lineHeight = attrs.leading;
    }
  }

  out.ascent = 0.8 * attrs.font_size;
  out.consumed = text.size();
  out.ok = true;
  if (lines.empty()) return out;
  // The test compares baselines with the frame's bottom, so descenders may hang below it. The 0.01
  // absorbs rounding when a baseline falls exactly on the edge.
  const double limit = out.y0 + out.height + 0.01;
  double baseline = out.y0 + out.ascent;
  // Not even the first line fits: nothing is consumed, and the empty line list later becomes a
  // placeholder.
  if (baseline > limit) {
    out.overflow = true;
    out.consumed = lines.front().start;
    return out;
  }
  lines[0].baseline = baseline;
  out.lines.push_back(lines[0]);
  // Example: y0 = 0, height 30, size 10 and line height 12 give baselines 8 and 20; the third
  // would be 32, so it overflows and consumed becomes its start.
  for (std::size_t j = 1; j < lines.size(); ++j) {
    baseline += lines[j].lineHeight;
    if (lines[j].first) {
      // The two spacings add up instead of the larger one winning. The loop starts at the second
      // line, so the space before the very first paragraph is not applied.
      baseline += out.paragraphs[lines[j - 1].paragraph].style.space_after +
                  out.paragraphs[lines[j].paragraph].style.space_before;
    }
    if (baseline > limit) {
      out.overflow = true;
      out.consumed = lines[j].start;
      break;
    }
    lines[j].baseline = baseline;
    out.lines.push_back(lines[j]);
  }
  return out;
}

// Gives the anchor point and stretch width of one line. For x0 = 10, width 200 and a left indent
// of 20, the edges are 30 and 210 and a centred line is anchored at 120.
ParagraphLinePlacement paragraph_line_placement(const ParagraphLayout& layout, const ParagraphLine& line) {
  ParagraphLinePlacement p;
  if (line.paragraph >= layout.paragraphs.size()) return p;
  const ParagraphBlock& b = layout.paragraphs[line.paragraph];
  const double left = layout.x0 + b.style.indent_left;
  const double right = layout.x0 + layout.width - b.style.indent_right;
  p.x = p.left = left;
  const std::string& al = b.style.align;
  if (is_justified_align(al)) {
    // A paragraph's last line is not stretched; it is centred for "jc", set to the right edge for
    // "jr" and starts at the left edge for the other two.
    if (!line.last) {
      p.justifyWidth = b.layoutWidth;
    } else if (al == "jc") {
      p.anchor = "middle";
      p.x = (left + right) / 2;
    } else if (al == "jr") {
      p.anchor = "end";
      p.x = right;
    }
  } else if (al == "c") {
    p.anchor = "middle";
    p.x = (left + right) / 2;
  } else if (al == "r") {
    p.anchor = "end";
    p.x = right;
  }
  return p;
}

bool paragraph_engine_layout(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                             const AreaMeasureFn&, const AreaStyleHooks* hooks, AreaReflow* out) {
  if (!out) return false;
  const ParagraphLayout layout = layout_paragraphs(text, frame, attrs, hooks);
  // Declining leaves *out untouched.
  if (!layout.ok) return false;
  AreaReflow r;
  for (const ParagraphLine& l : layout.lines) {
    const ParagraphLinePlacement p = paragraph_line_placement(layout, l);
    // A paragraph's last line keeps its trailing blanks, while others end at the visible text.
    // Anchored lines drop them in either case, because the blanks would count in the width and
    // shift the text off its anchor.
    std::uint64_t text_end = l.last ? l.end : l.visibleEnd;
    if (!p.anchor.empty() && text_end >= l.visibleEnd) text_end = l.visibleEnd;
    AreaLine line;
    line.x = p.x;
    line.y = l.baseline - attrs.baseline;
    line.anchor = p.anchor;
    const std::size_t a = std::min<std::size_t>(l.start, text.size());
    const std::size_t e = std::min<std::size_t>(std::max(l.start, text_end), text.size());
    line.text = text.substr(a, e - a);
    line.start = l.start;
    // The end includes bytes that the line's text leaves out, so the following line's start still
    // joins up within a paragraph.
    line.end = l.end;
    line.fontSize = l.fontSize;
    line.lineHeight = l.lineHeight;
    line.justifyWidth = p.justifyWidth;
    r.lines.push_back(std::move(line));
  }
  // A reflow always carries at least one line: the placeholder has no text but keeps the position
  // and size where the first line would stand.
  if (r.lines.empty()) {
    const AreaParagraphStyle s0 = area_paragraph_style(attrs, 0);
    AreaLine ph;
    ph.x = layout.x0 + s0.indent_left + s0.indent_first;
    ph.y = layout.y0 + layout.ascent - attrs.baseline;
    ph.fontSize = attrs.font_size;
    ph.lineHeight = attrs.leading;
    r.lines.push_back(ph);
    r.placeholder = true;
  }
  r.consumed = layout.consumed;
  r.overflow = layout.overflow;
  *out = std::move(r);
  return true;
}

bool paragraph_range_rects(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs, std::uint64_t from,
                           std::uint64_t to, std::vector<ParagraphRect>* out) {
  // Requires from ≤ to ≤ text size. A false result, here or from a declined layout, leaves *out as
  // it was; lines beyond the frame give no rectangles.
  if (to < from || !out || to > text.size()) return false;
  const ParagraphLayout layout = layout_paragraphs(text, frame, attrs, nullptr);
  if (!layout.ok) return false;
  out->clear();
  for (const ParagraphLine& l : layout.lines) {
    // A range takes the lines it overlaps as a half-open interval. A caret, where from equals to,
    // accepts both ends of a line, so that it is also found at the end of a paragraph and in an
    // empty one.
    const bool takes_part = from != to ? (l.start < to && from < l.end) : (l.start <= from && from <= l.end);
    if (!takes_part || l.paragraph >= layout.paragraphs.size()) continue;
    const ParagraphBlock& b = layout.paragraphs[l.paragraph];
    if (!b.paragraph || l.line >= b.lineMetrics.size()) continue;
    const ParagraphLineMetrics& m = b.lineMetrics[l.line];
    const double left = paragraph_line_placement(layout, l).left;
    // The paragraph stacks its lines by font metrics, the frame by leading and paragraph spacing.
    // This difference moves the paragraph's boxes to the line's place in the frame.
    const double dy = l.baseline - m.baseline;
    auto unit_of = [&](std::uint64_t byte) {
      // The first map entry at or after the byte is taken, which for a doubled entry is the first
      // unit of the pair: in 0, 1, 1, 5, 6 byte 1 gives unit 1 and byte 5 gives unit 3.
      return static_cast<std::size_t>(std::lower_bound(b.indexMap.begin(), b.indexMap.end(), byte) - b.indexMap.begin());
    };
    const std::size_t u0 = unit_of(std::max(from, l.start) - b.start);
    const std::size_t u1 = unit_of(std::min(to, l.end) - b.start);
    if (from == to) {
      // The caret takes the left edge of the unit that follows it. At the paragraph's end there is
      // none, and it goes behind the line's visible width instead.
      const auto boxes = b.paragraph->rects_for_range(u0, u0 + 1);
      if (boxes.empty()) {
        out->push_back({left + m.left + m.width, l.baseline - m.ascent, 0, m.ascent + m.descent});
      } else {
        out->push_back({left + boxes[0].left, dy + boxes[0].top, 0, boxes[0].bottom - boxes[0].top});
      }
      break;
    }
    for (const ParagraphBox& box : b.paragraph->rects_for_range(u0, u1)) {
      out->push_back({left + box.left, dy + box.top, box.right - box.left, box.bottom - box.top});
    }
  }
  return true;
}

}  // namespace svgscene
