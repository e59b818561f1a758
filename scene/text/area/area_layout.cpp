/*
 * Breaks text into lines and places their baselines inside a frame. An installed engine may take
 * the whole job; otherwise the text is split at line feeds into paragraphs and goes one of two
 * ways. Without obstacles, lines are first planned at a fixed width and then stacked; with
 * obstacles, each line must find its place before its width is known, so planning and placing
 * happen together. Both ways yield planned lines, which are aligned vertically and converted to
 * output. Positions are byte offsets into the text, and the consumed count tells a thread where
 * its next frame resumes.
 */
#include "scene/text/area/area_layout.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "util/concat.h"

namespace svgscene {

namespace {

// ---------------------------------------------------------------------------
// Engine slot

AreaLayoutEngine& engine_slot() {
  // One engine is shared by the whole process; the local static is built on the first call, so it
  // is ready whichever function asks first.
  static AreaLayoutEngine slot;
  return slot;
}

// ---------------------------------------------------------------------------
// Bytes

double auto_line_height(double size) { return std::round(size * 1.2 * 100) / 100; }

// Line feed (10) is missing on purpose of the split: paragraphs are cut there before words are
// looked for. Bytes of 128 and above are never white, so a UTF-8 no-break space holds its word
// together.
bool is_area_white(unsigned char c) { return c == 9 || c == 11 || c == 12 || c == 13 || c == 32; }

// Lenient code point step: a lead byte takes as many continuation bytes as
// follow it (up to its length) before `limit`; any other byte stands alone.
std::size_t next_code_point(const std::string& s, std::size_t p, std::size_t limit) {
  if (p >= limit) return limit;
  const auto c = static_cast<unsigned char>(s[p]);
  // The lead byte only sets the longest possible step. C3 A9 is passed as one unit, but C3
  // followed by a plain "a" advances a single byte.
  std::size_t len = 1;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
  }
  std::size_t q = p + 1;
  while (q < limit && q < p + len && (static_cast<unsigned char>(s[q]) & 0xC0) == 0x80) ++q;
  return q;
}

// A half-open byte range of the text, holding no white bytes.
struct Word {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Returns nothing for a range that is empty or all blanks; callers treat that as an empty
// paragraph, which still takes a line.
std::vector<Word> words_of(const std::string& s, std::size_t start, std::size_t end) {
  std::vector<Word> out;
  std::size_t p = start;
  while (p < end) {
    while (p < end && is_area_white(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= end) break;
    const std::size_t ws = p;
    while (p < end && !is_area_white(static_cast<unsigned char>(s[p]))) ++p;
    out.push_back({ws, p});
  }
  return out;
}

struct Paragraph {
  std::size_t start = 0;
  std::size_t end = 0;
  AreaParagraphStyle style;
};

// Yields one entry more than there are line feeds, so the result is never empty. "a\n\nb" gives
// the ranges 0-1, 2-2 and 3-4; a trailing line feed adds an empty paragraph at the end. The
// position in the list selects the paragraph's style overrides.
std::vector<Paragraph> paragraphs_of(const std::string& text, const AreaAttrs& attrs) {
  std::vector<Paragraph> out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', p);
    const std::size_t end = lf == std::string::npos ? text.size() : lf;
    out.push_back({p, end, area_paragraph_style(attrs, out.size())});
    if (lf == std::string::npos) break;
    p = lf + 1;
  }
  return out;
}

// The range from start to end includes the blanks after the last word, so that the lines of a
// paragraph join up without gaps. contentEnd stops after the last word and is what gets shown when
// blanks at the end must not count.
struct PlannedLine {
  std::size_t para = 0;
  bool first = false;
  bool last = false;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t contentEnd = 0;
  double baseline = 0;
  double fontSize = 0;
  double lineHeight = 0;
  double left = 0;
  double right = 0;
  bool hyphenated = false;
};

// The frame without its insets. The width and height are kept at 1 or more by the caller, and
// bottom carries a small tolerance.
struct Box {
  double x0 = 0, y0 = 0, cw = 1, ch = 1, bottom = 0;
};

// ---------------------------------------------------------------------------
// Standard path: plan lines paragraph by paragraph at the frame's width.

class StandardPlanner {
 public:
  // Text and hyphenation context are held by reference and must outlive the planner.
  StandardPlanner(const std::string& text, const AreaHyphenContext& hy, double cw)
      : text_(text), hy_(hy), cw_(cw) {}

  // Moves the collected lines out, so a planner serves for one call.
  std::vector<PlannedLine> plan(const std::vector<Paragraph>& paras) {
    for (std::size_t pi = 0; pi < paras.size(); ++pi) plan_paragraph(pi, paras[pi]);
    return std::move(lines_);
  }

 private:
  double width(std::size_t a, std::size_t b) const { return area_range_width(hy_.measure, a, b); }

  // Closes the current line and opens the next exactly where it ended, which keeps the lines
  // contiguous. From here on the paragraph's first-line indent no longer applies.
  void emit(std::size_t end, std::size_t content_end, bool hyphenated) {
    PlannedLine l;
    l.para = para_;
    l.first = first_;
    l.start = line_start_;
    l.end = end;
    l.contentEnd = content_end;
    l.hyphenated = hyphenated;
    lines_.push_back(l);
    line_start_ = end;
    first_ = false;
  }

  // Cuts a word too wide for any line into pieces of whole code points; every
  // piece but the last becomes a line, the last stays on the current line.
  void char_break(std::size_t ws, std::size_t we, double indent) {
    // A negative indent does not widen the limit, and the limit never falls below 1.
    const double limit = std::max(w_ - std::max(indent, 0.0), 1.0);
    // After a hyphen break the line already starts inside the word, so cutting has to continue
    // from there and not from the start of the word.
    std::size_t piece = std::max(line_start_, ws);
    for (;;) {
      // Each piece takes one code point without measuring it. This guarantees progress even when a
      // single character is wider than the limit.
      std::size_t e = next_code_point(text_, piece, we);
      while (e < we) {
        const std::size_t n = next_code_point(text_, e, we);
        if (width(piece, n) <= limit) {
          e = n;
        } else {
          break;
        }
      }
      if (e >= we) break;
      emit(e, e, false);
      piece = e;
    }
    content_end_ = we;
    // The last piece counts as a word on the open line, so the next word may still join it.
    count_ = 1;
  }

  // Fills lines greedily, one word at a time. With 10 units per byte and a width of 60, "aaa bbb
  // cc" takes "aaa" (30), finds "aaa bbb" too wide (70) and ends the line at 4 with content up to
  // 3. "bbb cc" then measures exactly 60 and stays together.
  void plan_paragraph(std::size_t pi, const Paragraph& p) {
    para_ = pi;
    first_ = true;
    line_start_ = p.start;
    content_end_ = p.start;
    count_ = 0;
    const std::vector<Word> words = words_of(text_, p.start, p.end);
    if (words.empty()) {
      // A paragraph without words still gets a line, so blank lines keep their height.
      emit(p.end, p.end, false);
      return;
    }
    const AreaParagraphStyle& s = p.style;
    w_ = std::max(cw_ - s.indent_left - s.indent_right, 1.0);
    for (const Word& word : words) {
      // Looked up again for each word, because ending a line clears the first-line flag.
      const double indent = first_ ? s.indent_first : 0;
      // Measures from the start of the line rather than adding up words, so the blanks in between
      // are included.
      const double w = width(line_start_, word.end);
      if (count_ == 0) {
        if (w <= w_ - indent) {
          content_end_ = word.end;
          count_ = 1;
        } else {
          char_break(word.start, word.end, indent);
        }
        continue;
      }
      if (w <= w_ - indent) {
        content_end_ = word.end;
        ++count_;
        continue;
      }
      std::uint64_t h = 0;
      if (s.hyphenate) h = area_hyphenate(hy_, line_start_, word.start, word.end, w_ - indent);
      // A result of 0 means no hyphen fits, and the line then breaks before the word.
      if (h <= line_start_) h = 0;  // a break must move forward
      if (h != 0) {
        emit(h, h, true);
      } else {
        // The next line starts at the word itself; the blanks before it stay in this line's range
        // but outside its content.
        emit(word.start, content_end_, false);
      }
      // After a hyphen break this measures only the rest of the word. No indent is deducted, since
      // this can no longer be the paragraph's first line.
      if (width(line_start_, word.end) <= w_) {
        content_end_ = word.end;
        count_ = 1;
      } else {
        content_end_ = line_start_;
        char_break(word.start, word.end, 0);
      }
    }
    // The open line takes the paragraph's trailing blanks into its range, so the whole paragraph
    // is covered.
    emit(p.end, content_end_, false);
  }

  const std::string& text_;
  const AreaHyphenContext& hy_;
  double cw_;
  // Width of the current paragraph after its left and right indents; the first-line indent is
  // deducted separately.
  double w_ = 1;
  std::vector<PlannedLine> lines_;
  std::size_t para_ = 0;
  bool first_ = true;
  std::size_t line_start_ = 0;
  std::size_t content_end_ = 0;
  // Words on the open line. Only zero or not zero matters: a word that does not fit on an empty
  // line must be cut, not moved down.
  std::size_t count_ = 0;
};

void mark_last_lines(std::vector<PlannedLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].last = i + 1 == lines.size() || lines[i + 1].para != lines[i].para;
  }
}

// Places planned lines top-down; drops the lines that pass the bottom.
// Returns the ascent used for the first line.
double place_standard(std::vector<PlannedLine>& lines, const std::vector<Paragraph>& paras, const Box& box,
                      double font_size, const AreaMeasureContext& mc, AreaReflow& out) {
  // Has to run before any line is dropped. A line just above the cut then stays unmarked when its
  // paragraph continues in the next frame, and is not aligned like a paragraph's end.
  mark_last_lines(lines);
  const AreaFont& font = mc.font;
  for (PlannedLine& l : lines) {
    double f = font_size;
    if (mc.hooks) {
      // Hook positions count from the hooks' own offset, so the line's range is shifted first. A
      // size that is zero, negative or NaN falls back to the base size.
      f = mc.hooks->rangeFontSize(l.start + mc.hooks->offset, l.end + mc.hooks->offset, font);
      if (!(f > 0)) f = font_size;
    }
    const AreaParagraphStyle& s = paras[l.para].style;
    l.fontSize = f;
    l.lineHeight = s.leading_auto ? auto_line_height(f) : s.leading;
    l.left = box.x0 + s.indent_left + (l.first ? s.indent_first : 0);
    l.right = box.x0 + box.cw - s.indent_right;
  }
  const double ascent = 0.8 * (lines.empty() ? font_size : lines.front().fontSize);
  if (lines.empty()) return ascent;
  double baseline = box.y0 + ascent;
  // Not even the first line fits, so nothing is consumed and all of the text is left over.
  if (baseline > box.bottom) {
    out.overflow = true;
    out.consumed = lines.front().start;
    lines.clear();
    return ascent;
  }
  lines.front().baseline = baseline;
  for (std::size_t j = 1; j < lines.size(); ++j) {
    // With font size 10, line height 12 and a box 30 high starting at 0, the baselines are 8, 20
    // and 32. The third passes the bottom at 30.01 and is dropped together with all that follow.
    baseline += lines[j].lineHeight;
    if (lines[j].first) {
      // Both spacings are added, not the larger one taken. The space before the very first
      // paragraph is not used.
      baseline += paras[lines[j - 1].para].style.space_after + paras[lines[j].para].style.space_before;
    }
    if (baseline > box.bottom) {
      out.overflow = true;
      // The first dropped line marks where the leftover text starts.
      out.consumed = lines[j].start;
      lines.resize(j);
      break;
    }
    lines[j].baseline = baseline;
  }
  return ascent;
}

// ---------------------------------------------------------------------------
// Obstacle path: each line looks for the widest free segment of its band.

struct Segment {
  double a = 0, b = 0;
};

// Starts with the full span and cuts each obstacle out of what remains. A span of 0 to 100 with an
// obstacle from 40 to 60 leaves 0-40 and 60-100, in left-to-right order.
std::vector<Segment> free_segments(double a, double b, const std::vector<AreaObstacle>& obstacles, double band_top,
                                   double band_bottom) {
  std::vector<Segment> segs;
  if (b > a) segs.push_back({a, b});
  for (const AreaObstacle& o : obstacles) {
    if (!(o.width > 0) || !(o.height > 0)) continue;
    // The comparisons are strict, so an obstacle that merely touches the edge of the band does not
    // block it.
    if (!(o.y < band_bottom && o.y + o.height > band_top)) continue;
    const double ox0 = o.x;
    const double ox1 = o.x + o.width;
    std::vector<Segment> next;
    next.reserve(segs.size() + 1);
    for (const Segment& s : segs) {
      if (ox1 <= s.a || ox0 >= s.b) {
        next.push_back(s);
        continue;
      }
      if (ox0 > s.a) next.push_back({s.a, ox0});
      if (ox1 < s.b) next.push_back({ox1, s.b});
    }
    segs = std::move(next);
  }
  return segs;
}

// How many further steps of `lh` the band starting at `top` (lh high) can
// move down and still meet exactly the obstacles it meets now, counted
// conservatively (one step short), and never past `room` below the
// baseline. 0 when the next step may already differ.
double identical_bands_ahead(double top, double lh, const std::vector<AreaObstacle>& obstacles, double room) {
  // For a band at 0 with line height 1, an obstacle from 0 to 100 and room 500, k starts at 500,
  // drops to 100 where the band leaves the obstacle, and ends at 98 after the margin. The caller
  // then adds its regular step.
  double k = std::floor(room / lh);  // steps that stay above the bottom
  for (const AreaObstacle& o : obstacles) {
    if (!(o.width > 0) || !(o.height > 0)) continue;
    const double bottom = top + lh;
    // An obstacle entirely above the band keeps this value and sets no limit, since the band only
    // moves down.
    double change = INFINITY;
    if (o.y < bottom && o.y + o.height > top) {
      change = std::ceil((o.y + o.height - top) / lh);  // the band leaves it
    } else if (o.y >= bottom) {
      change = std::floor((o.y - bottom) / lh) + 1;  // the band reaches it
    }
    k = std::min(k, change);
  }
  k -= 2;  // division may be off by one either way
  return std::isfinite(k) && k > 0 ? k : 0;
}

// Plans and places in one pass, because the width of a line depends on which obstacles its
// baseline meets. All lines use the base font size here. Returns the ascent; on overflow the lines
// placed so far are kept and consumed points at the line that found no room.
double place_obstacles(const std::string& text, const std::vector<Paragraph>& paras, const Box& box,
                       double font_size, const std::vector<AreaObstacle>& obstacles, const AreaHyphenContext& hy,
                       std::vector<PlannedLine>& lines, AreaReflow& out) {
  const double F = font_size;
  const double A = 0.8 * F;
  // Gaps narrower than the font size, or than 1, are passed over rather than filled with single
  // characters.
  const double min_segment = std::max(F, 1.0);
  const double auto_lh = auto_line_height(F);
  auto width = [&](std::size_t a, std::size_t b) { return area_range_width(hy.measure, a, b); };

  for (std::size_t pi = 0; pi < paras.size(); ++pi) {
    const Paragraph& p = paras[pi];
    const AreaParagraphStyle& s = p.style;
    const double lh = s.leading_auto ? auto_lh : s.leading;
    const std::vector<Word> words = words_of(text, p.start, p.end);
    std::size_t wi = 0;
    bool first = true;
    std::size_t line_start = p.start;
    for (;;) {
      double Y = 0;
      if (lines.empty()) {
        Y = box.y0 + A;
      } else {
        Y = lines.back().baseline + lh;
        if (first) Y += paras[lines.back().para].style.space_after + s.space_before;
      }
      // Find room. The baseline only moves down by the line height, so a line
      // height of 0 or less (or one too small to move a large baseline) can
      // never reach free space: that is an overflow at this line.
      Segment seg;
      for (;;) {
        // The negated form also ends the search when the baseline has become NaN.
        if (!(Y <= box.bottom)) {
          out.overflow = true;
          out.consumed = line_start;
          return A;
        }
        // The band reaches from the ascent above the baseline down by one line height: font size
        // 10, line height 12 and baseline 20 test 12 to 24.
        const auto segs = free_segments(box.x0 + s.indent_left, box.x0 + box.cw - s.indent_right, obstacles,
                                        Y - A, Y - A + lh);
        const Segment* best = nullptr;
        for (const Segment& sg : segs) {
          // Only a wider segment replaces the current one, so among equal widths the leftmost
          // wins.
          if (!best || sg.b - sg.a > best->b - best->a) best = &sg;
        }
        if (best && best->b - best->a >= min_segment) {
          seg = *best;
          break;
        }
        if (!(Y + lh > Y)) {
          out.overflow = true;
          out.consumed = line_start;
          return A;
        }
        // Bands that meet the same obstacles give the same segments: skip
        // straight past them, so a tiny line height in a tall frame cannot
        // keep the search going for billions of steps.
        const double skip = identical_bands_ahead(Y - A, lh, obstacles, box.bottom - Y);
        if (skip > 0) Y += skip * lh;
        Y += lh;
      }

      PlannedLine l;
      l.para = pi;
      l.first = first;
      l.start = line_start;
      l.left = seg.a + (first ? s.indent_first : 0);
      l.right = seg.b;
      // The width left for text once the first-line indent is taken off, at least 1 so that a
      // large indent cannot make it negative.
      const double V = std::max(seg.b - l.left, 1.0);
      if (words.empty()) {
        l.end = l.contentEnd = p.end;
        l.last = true;
      } else {
        bool has_words = false;
        std::size_t content_end = line_start;
        bool ended = false;
        // The word index lives outside the line loop. A word that is hyphenated or cut stays
        // current, and the next line measures the rest of it from its own start.
        while (wi < words.size()) {
          const Word& w = words[wi];
          const double ww = width(line_start, w.end);
          if (has_words && ww > V) {
            std::uint64_t h = 0;
            if (s.hyphenate) h = area_hyphenate(hy, line_start, w.start, w.end, V);
            // A hyphen position only counts if it moves forward; otherwise the line ends before
            // this word and the word opens the next line.
            if (h > line_start) {
              l.end = l.contentEnd = h;
              l.hyphenated = true;
            } else {
              l.end = w.start;
              l.contentEnd = content_end;
            }
            ended = true;
            break;
          }
          if (!has_words && ww > V) {
            // Takes at least one code point unmeasured, so each line advances however narrow the
            // segment is.
            std::size_t e = next_code_point(text, std::max(line_start, w.start), w.end);
            while (e < w.end) {
              const std::size_t n = next_code_point(text, e, w.end);
              if (width(line_start, n) <= V) {
                e = n;
              } else {
                break;
              }
            }
            // When the word is a single code point, the end is reached although it is too wide. It
            // then falls through and is taken whole, which keeps the loop from stalling on it.
            if (e < w.end) {
              l.end = l.contentEnd = e;
              ended = true;
              break;
            }
          }
          content_end = w.end;
          has_words = true;
          ++wi;
          if (wi == words.size()) {
            // The paragraph's last line also takes the trailing blanks into its range.
            l.end = p.end;
            l.contentEnd = content_end;
            l.last = true;
            ended = true;
            break;
          }
        }
        if (!ended) {  // not reached: the last word always ends the paragraph
          l.end = p.end;
          l.contentEnd = content_end;
          l.last = true;
        }
      }
      l.baseline = Y;
      l.fontSize = F;
      l.lineHeight = lh;
      lines.push_back(l);
      // The following line continues exactly at this end, as in the standard path.
      line_start = l.end;
      first = false;
      if (l.last) break;
    }
  }
  return A;
}

// ---------------------------------------------------------------------------
// Output

void apply_valign(std::vector<PlannedLine>& lines, const AreaAttrs& attrs, const Box& box, double ascent) {
  if (lines.empty() || attrs.valign == "top") return;
  // The spare height below the text block. With a box 100 high from 0, ascent 8, last baseline 32
  // and leading 12, the block ends at 36 and 64 is left. Centering moves each line by 32;
  // justifying three lines moves them by 0, 32 and 64.
  const double Z = box.y0 + box.ch - (lines.back().baseline - ascent + attrs.leading);
  // Text that fills or exceeds the box stays where it is, so alignment never pushes lines upward.
  if (!(Z > 0)) return;
  const std::size_t n = lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (attrs.valign == "center") {
      lines[i].baseline += Z / 2;
    } else if (attrs.valign == "bottom") {
      lines[i].baseline += Z;
    } else if (attrs.valign == "justify" && n >= 2) {
      lines[i].baseline += Z * double(i) / double(n - 1);
    }
  }
}

// Turns the alignment into an anchor and the x it refers to. "jc" and "jr" affect only a
// paragraph's last line; its other lines start at the left edge. Justified lines are not stretched
// here, as justifyWidth stays 0.
AreaLine output_line(const std::string& text, const PlannedLine& l, const AreaParagraphStyle& s,
                     const AreaAttrs& attrs) {
  AreaLine out;
  std::size_t text_end = l.contentEnd;
  const std::string& al = s.align;
  if (al == "c" || (al == "jc" && l.last)) {
    out.anchor = "middle";
    out.x = (l.left + l.right) / 2;
  } else if (al == "r" || (al == "jr" && l.last)) {
    out.anchor = "end";
    out.x = l.right;
  } else {
    out.x = l.left;
    // A last line that starts at the left keeps its trailing blanks in the text. Centered and
    // right-aligned lines leave them out, because they would shift the visible words.
    if (l.last) text_end = l.end;
  }
  const std::size_t a = std::min<std::size_t>(l.start, text.size());
  // The clamping keeps the substring within the text and its length from going below zero.
  const std::size_t b = std::min<std::size_t>(std::max(text_end, l.start), text.size());
  out.text = text.substr(a, b - a);
  // The hyphen exists only in the output text; start and end still count source bytes, so the next
  // line resumes correctly.
  if (l.hyphenated) out.text += '-';
  // y grows downward, so a positive baseline value raises the line.
  out.y = l.baseline - attrs.baseline;
  out.start = l.start;
  out.end = l.end;
  out.fontSize = l.fontSize;
  out.lineHeight = l.lineHeight;
  out.justifyWidth = 0;
  out.hyphenated = l.hyphenated;
  return out;
}

std::string number_text(double v) {
  return shortest_text(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public helpers

void set_area_layout_engine(AreaLayoutEngine engine) { engine_slot() = std::move(engine); }

bool area_layout_engine_installed() { return static_cast<bool>(engine_slot()); }

AreaFont area_font_of(const AreaAttrs& a) {
  AreaFont f;
  f.family = a.font_family;
  f.size = a.font_size;
  f.weight = a.font_weight;
  f.style = a.font_style;
  f.letter_spacing = a.letter_spacing;
  f.word_spacing = a.word_spacing;
  f.variation_settings = a.font_variation_settings;
  f.stretch = a.font_stretch;
  f.hscale = a.hscale;
  f.kerning = a.kerning;
  return f;
}

// Starts from the frame-wide values and replaces only those that the paragraph's own entry sets.
// Paragraphs beyond the end of the list keep the frame-wide values.
AreaParagraphStyle area_paragraph_style(const AreaAttrs& attrs, std::size_t index) {
  AreaParagraphStyle s;
  s.align = attrs.align;
  s.indent_left = attrs.indent_left;
  s.indent_right = attrs.indent_right;
  s.indent_first = attrs.indent_first;
  s.space_before = attrs.space_before;
  s.space_after = attrs.space_after;
  s.hyphenate = attrs.hyphenate;
  s.leading = attrs.leading;
  s.leading_auto = attrs.leading_auto;
  if (index >= attrs.para_styles.size()) return s;
  const ParaStyle& p = attrs.para_styles[index];
  if (p.alignment) s.align = *p.alignment;
  if (p.indent_left) s.indent_left = *p.indent_left;
  if (p.indent_right) s.indent_right = *p.indent_right;
  if (p.first_indent) s.indent_first = *p.first_indent;
  if (p.space_before) s.space_before = *p.space_before;
  if (p.space_after) s.space_after = *p.space_after;
  if (p.hyphenate) s.hyphenate = *p.hyphenate;
  // Automatic leading wins over a number given in the same entry. An entry that only turns it off,
  // without giving a number, leaves the inherited leading in force.
  if (p.auto_leading && *p.auto_leading) {
    s.leading_auto = true;
  } else if (p.leading) {
    s.leading = *p.leading;
    s.leading_auto = false;
  }
  return s;
}

// Reduces each wrap path to its bounding box, so text flows around the rectangle and not the
// outline. Paths with an empty box are left out, and an offset that is negative or not finite
// counts as 0.
std::vector<AreaObstacle> area_obstacles_of(const AreaAttrs& attrs) {
  std::vector<AreaObstacle> out;
  for (const AreaWrapShape& w : attrs.wrap_shapes) {
    const Rect r = path_bbox(parse_path_data(w.path_data));
    if (r.empty()) continue;
    const double o = std::isfinite(w.offset) && w.offset > 0 ? w.offset : 0;
    out.push_back({r.xmin - o, r.ymin - o, r.xmax - r.xmin + 2 * o, r.ymax - r.ymin + 2 * o});
  }
  return out;
}

AreaWrapShape area_wrap_shape_of(const AreaObstacle& o) {
  AreaWrapShape w;
  w.path_data = kb::concat("M", number_text(o.x), " ", number_text(o.y), "H", number_text(o.x + o.width), "V",
                           number_text(o.y + o.height), "H", number_text(o.x), "Z");
  // The obstacle's rectangle already includes any offset, so a second one would grow it again when
  // it is read back.
  w.offset = 0;
  return w;
}

// Usable hooks take precedence over the plain measurer, which sees only the cut-out substring.
// With neither available the width is 0, so every word appears to fit.
double area_range_width(const AreaMeasureContext& ctx, std::uint64_t start, std::uint64_t end) {
  if (start >= end) return 0;
  if (ctx.hooks && ctx.hooks->usable()) {
    return ctx.hooks->rangeWidth(start + ctx.hooks->offset, end + ctx.hooks->offset, ctx.font);
  }
  if (!ctx.text || !ctx.measure || !*ctx.measure) return 0;
  const std::size_t n = ctx.text->size();
  const std::size_t a = std::min<std::size_t>(start, n);
  const std::size_t b = std::min<std::size_t>(end, n);
  if (a >= b) return 0;
  return (*ctx.measure)(ctx.text->substr(a, b - a), ctx.font);
}

// Finds the last place in the word where the line up to it, plus a hyphen, still fits; 0 means
// none. For "hello" at 10 units per letter, hyphen 10 and 45 available, breaking after "he" needs
// 30 and after "hel" 40, so the result is the offset after "hel".
std::uint64_t area_hyphenate(const AreaHyphenContext& ctx, std::uint64_t lineStart, std::uint64_t wordStart,
                             std::uint64_t wordEnd, double available) {
  if (wordEnd <= wordStart || !ctx.measure.text) return 0;
  if (!(ctx.hyphenWidth >= 0)) return 0;  // negative or not a number
  const std::string& s = *ctx.measure.text;
  const std::size_t we = std::min<std::size_t>(wordEnd, s.size());
  std::vector<std::size_t> starts;
  for (std::size_t p = wordStart; p < we;) {
    starts.push_back(p);
    p = next_code_point(s, p, we);
  }
  const std::size_t n = starts.size();
  // Words of fewer than five code points are not broken.
  if (n < 5) return 0;
  auto letter_like = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(s[starts[i]]);
    return c >= 128 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  std::uint64_t best = 0;
  // Leaves at least two code points on either side of the break.
  for (std::size_t j = 2; j + 2 <= n; ++j) {
    // Both neighbours of the break must be ASCII letters or non-ASCII characters, so digits and
    // ASCII punctuation are never split off with a hyphen.
    if (!letter_like(j - 1) || !letter_like(j)) continue;
    const std::size_t b = starts[j];
    // Stops at the first break that is too wide, relying on later ones being no narrower.
    if (area_range_width(ctx.measure, lineStart, b) + ctx.hyphenWidth > available) break;
    best = b;
  }
  return best;
}

AreaReflow layout_area_text(const std::string& text, const AreaFrame& frame, const AreaAttrs& attrs,
                            const AreaMeasureFn& measure, const AreaStyleHooks* hooks) {
  if (attrs.para_engine_skia && engine_slot()) {
    AreaReflow r;
    // An engine that returns false declines the job; its result is discarded and the built-in
    // layout below runs.
    if (engine_slot()(text, frame, attrs, measure, hooks, &r)) return r;
  }

  AreaMeasureContext mc;
  mc.text = &text;
  mc.font = area_font_of(attrs);
  mc.measure = &measure;
  mc.hooks = hooks && hooks->usable() ? hooks : nullptr;
  AreaHyphenContext hy{mc, measure ? measure("-", mc.font) : 0.0};

  const double F = attrs.font_size;
  Box box;
  box.x0 = frame.x + attrs.inset_left;
  box.y0 = frame.y + attrs.inset_top;
  box.cw = std::max(frame.width - attrs.inset_left - attrs.inset_right, 1.0);
  box.ch = std::max(frame.height - attrs.inset_top - attrs.inset_bottom, 1.0);
  // The small tolerance keeps a baseline that rounding has put just past the bottom edge.
  box.bottom = box.y0 + box.ch + 0.01;

  const std::vector<Paragraph> paras = paragraphs_of(text, attrs);
  AreaReflow out;
  // Assumes that everything fits; the placing functions lower this only when they report an
  // overflow.
  out.consumed = text.size();

  std::vector<PlannedLine> lines;
  double ascent = 0.8 * F;
  const std::vector<AreaObstacle> obstacles = area_obstacles_of(attrs);
  if (obstacles.empty()) {
    StandardPlanner planner(text, hy, box.cw);
    lines = planner.plan(paras);
    ascent = place_standard(lines, paras, box, F, mc, out);
  } else {
    ascent = place_obstacles(text, paras, box, F, obstacles, hy, lines, out);
  }

  apply_valign(lines, attrs, box, ascent);
  for (const PlannedLine& l : lines) out.lines.push_back(output_line(text, l, paras[l.para].style, attrs));

  // Without any placed line the caller would have no position or line height to work with, so one
  // empty line is added at the first line's place. The overflow flag and consumed count are left
  // as they are.
  if (out.lines.empty()) {
    const AreaParagraphStyle s0 = area_paragraph_style(attrs, 0);
    AreaLine p;
    p.x = box.x0 + s0.indent_left + s0.indent_first;
    p.y = box.y0 + ascent - attrs.baseline;
    p.start = p.end = 0;
    p.fontSize = F;
    p.lineHeight = attrs.leading;
    out.lines.push_back(p);
    out.placeholder = true;
  }
  return out;
}

AreaThreadLayout layout_area_thread(const std::string& text, const std::vector<AreaFrame>& frames,
                                    const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                    const AreaStyleHooks* hooks) {
  AreaThreadLayout out;
  // Frames without matching attributes, or the reverse, are ignored.
  const std::size_t n = std::min(frames.size(), attrs.size());
  if (n == 0) return out;
  std::string rest = text;
  for (std::size_t i = 0; i < n; ++i) {
    // The hooks go to the first frame only, because later frames lay out a tail whose byte
    // positions start again at 0.
    AreaReflow r = layout_area_text(rest, frames[i], attrs[i], measure, i == 0 ? hooks : nullptr);
    AreaFrameLayout f;
    f.text = rest;
    f.lines = std::move(r.lines);
    f.consumed = r.consumed;
    f.overflow = r.overflow;
    f.placeholder = r.placeholder;
    out.frames.push_back(std::move(f));
    // Only the unplaced tail moves on. A frame that could hold nothing consumes 0 and passes its
    // whole text to the next one.
    rest = rest.substr(std::min<std::size_t>(r.consumed, rest.size()));
  }
  // The thread overflows only if its last frame does and text is really left over. At least one
  // frame exists here, so back() is valid.
  out.overflow = out.frames.back().overflow && !rest.empty();
  return out;
}

}  // namespace svgscene
