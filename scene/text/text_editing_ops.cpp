// Caret placement, hit testing, caret geometry, caret moves and the typing
// and deleting operations of the in-place text editor.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/text/area/area_frames.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_editor.h"

namespace svgscene {

namespace {

// The caret position nearest to x among a line's caret x list: a click in
// the left half of a character lands before it, in the right half after it.
std::size_t nearest_boundary(const std::vector<double>& p, double x) {
  // A list of n positions encloses n - 1 characters, so with fewer than two there is nothing to
  // choose between.
  const std::size_t n = p.size();
  if (n < 2) return 0;
  std::size_t a = n - 2;
  if (x <= p[0]) {
    a = 0;
  } else if (x >= p[n - 1]) {
    a = n - 2;
  } else {
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (p[i] <= x && x < p[i + 1]) {
        a = i;
        break;
      }
    }
  }
  // With positions 0, 10, 30 and x = 21, the interval starts at index 1 and its midpoint is 20, so
  // the result is 2. An x exactly on the midpoint stays on the left.
  return x > p[a] + (p[a + 1] - p[a]) * 0.5 ? a + 1 : a;
}

// The line whose band holds y, else the nearest one (earlier wins ties).
std::size_t line_at_y(const MultiLineMetrics& ml, std::size_t line_count, double y) {
  // Measured lines beyond the editor's own line count are ignored. At least one line is considered
  // even when the editor has no line starts.
  const std::size_t n = std::min(ml.lines.size(), std::max<std::size_t>(line_count, 1));
  for (std::size_t k = 0; k < n; ++k) {
    const TextMetrics& m = ml.lines[k];
    // The band excludes its bottom edge, so a y on the border of two touching lines belongs to the
    // lower one.
    if (m.top <= y && y < m.top + m.height) return k;
  }
  std::size_t best = 0;
  double best_d = 0;
  // Reached when y is above, below or between the bands. Distance is taken to the nearer edge:
  // with bands 0 to 10 and 14 to 24, y = 11 is 1 from the first and 3 from the second, so the
  // first wins.
  for (std::size_t k = 0; k < n; ++k) {
    const TextMetrics& m = ml.lines[k];
    double d = 0;
    if (y < m.top) d = m.top - y;
    else if (y >= m.top + m.height) d = y - (m.top + m.height);
    if (k == 0 || d < best_d) {
      best = k;
      best_d = d;
    }
  }
  return best;
}

// An index past the end gives the last position, so a caret beyond what was measured sits at the
// line's end. An empty list gives 0.
double caret_x_at(const std::vector<double>& xs, std::size_t j) {
  if (j < xs.size()) return xs[j];
  return xs.empty() ? 0 : xs.back();
}

// Counts whole UTF-8 sequences, not bytes. The loop ends only because each step is at least one
// byte long.
std::size_t unit_count(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t p = 0; p < s.size(); p += utf8_sequence_length(s, p)) ++count;
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placing

void TextEditor::setCaret(std::uint64_t index) {
  // The session is closed before the caret jumps, so typing at the new place does not join the
  // edit made at the old one. The goal x is dropped because it belongs to a series of vertical
  // moves.
  commitSession();
  goalXValid_ = false;
  const std::uint64_t i = std::min<std::uint64_t>(index, graphemeCount());
  caret_.anchor = caret_.focus = i;
}

// The ends are clamped separately and keep their order. The anchor may lie after the focus, which
// is why users of the range take the minimum and maximum first.
void TextEditor::setSelection(std::uint64_t anchor, std::uint64_t focus) {
  commitSession();
  goalXValid_ = false;
  caret_.anchor = std::min<std::uint64_t>(anchor, graphemeCount());
  caret_.focus = std::min<std::uint64_t>(focus, graphemeCount());
}

void TextEditor::selectAll() {
  commitSession();
  goalXValid_ = false;
  caret_.anchor = 0;
  // The focus goes to the end, so a following extending move adjusts the end of the selection and
  // leaves its start.
  caret_.focus = graphemeCount();
}

// ---------------------------------------------------------------------------
// Hit tests and geometry

std::uint64_t TextEditor::hitCaret(const TextMetrics& metrics, double x) const {
  // A single line holds the whole text, so an index into its caret list is already a caret
  // position.
  return nearest_boundary(metrics.caretX, x);
}

std::uint64_t TextEditor::hitCaretMultiLine(const MultiLineMetrics& ml, double x, double y) const {
  if (ml.lines.empty()) return 0;
  const std::size_t k = line_at_y(ml, lineStarts_.size(), y);
  const std::size_t j = nearest_boundary(ml.lines[k].caretX, x);
  if (lineStarts_.empty()) return 0;
  // The metrics and the line starts are separate lists, so the line index is clamped before it is
  // used on the second one.
  const std::size_t kk = std::min(k, lineStarts_.size() - 1);
  const auto [start, len] = lineRange(kk);
  // Limiting j to the line's length keeps the caret off the next line: start 6, length 4 and j = 7
  // give 10.
  return start + std::min(j, len);
}

CaretBox TextEditor::caretBox(const TextMetrics& metrics) const {
  return CaretBox{caret_x_at(metrics.caretX, caret_.focus), metrics.top, metrics.height};
}

CaretBox TextEditor::caretBoxMultiLine(const MultiLineMetrics& ml) const {
  if (ml.lines.empty()) return CaretBox{};
  // Both the caret and its line are clamped, so metrics with fewer lines than the text put the
  // caret on the last measured line.
  const std::size_t k = std::min(lineOfGrapheme(std::min<std::uint64_t>(caret_.focus, graphemeCount())),
                                 ml.lines.size() - 1);
  const std::size_t start = lineStarts_.empty() ? 0 : lineStarts_[std::min(k, lineStarts_.size() - 1)];
  const std::size_t j = caret_.focus > start ? caret_.focus - start : 0;
  const TextMetrics& m = ml.lines[k];
  return CaretBox{caret_x_at(m.caretX, j), m.top, m.height};
}

std::optional<SelectionBox> TextEditor::selectionBox(const TextMetrics& metrics) const {
  if (caret_.anchor == caret_.focus) return std::nullopt;
  const std::uint64_t lo = std::min(caret_.anchor, caret_.focus);
  const std::uint64_t hi = std::max(caret_.anchor, caret_.focus);
  // Both ends need an entry in the caret list; metrics too short for the selection give no box
  // instead of a truncated one.
  if (hi >= metrics.caretX.size()) return std::nullopt;
  return SelectionBox{metrics.caretX[lo], metrics.top, metrics.caretX[hi] - metrics.caretX[lo], metrics.height};
}

std::vector<SelectionBox> TextEditor::selectionBoxesMultiLine(const MultiLineMetrics& ml) const {
  std::vector<SelectionBox> out;
  if (caret_.anchor == caret_.focus || ml.lines.empty() || lineStarts_.empty()) return out;
  const std::uint64_t n = graphemeCount();
  const std::uint64_t lo = std::min(caret_.anchor, caret_.focus);
  const std::uint64_t hi = std::max(caret_.anchor, caret_.focus);
  const std::size_t k_lo = lineOfGrapheme(std::min(lo, n));
  const std::size_t k_hi = lineOfGrapheme(std::min(hi, n));
  // One box per touched line, stopping at the last measured line.
  for (std::size_t k = k_lo; k <= k_hi && k < ml.lines.size(); ++k) {
    const auto [s, len] = lineRange(k);
    const std::uint64_t e = s + len;
    const std::uint64_t a = std::max<std::uint64_t>(lo, s);
    const std::uint64_t b = std::min<std::uint64_t>(hi, e);
    const TextMetrics& m = ml.lines[k];
    // Equal ends are kept, so an empty line inside the selection still yields a box, of width 0.
    if (b < a || m.caretX.empty()) continue;
    const std::size_t last = m.caretX.size() - 1;
    // Positions become line-relative here. With lines covering 0 to 3 and 4 to 6 and a selection
    // from 2 to 5, the first box spans entries 2 to 3 and the second entries 0 to 1.
    const double x0 = m.caretX[std::min<std::uint64_t>(a - s, last)];
    const double x1 = m.caretX[std::min<std::uint64_t>(b - s, last)];
    out.push_back(SelectionBox{x0, m.top, x1 - x0, m.height});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Caret moves

CharClass TextEditor::charClassAt(std::size_t byte) const {
  // The end of the text counts as blank, so callers may ask about a position after the last
  // character.
  if (byte >= content_.size()) return CharClass::Blank;
  const auto c = static_cast<unsigned char>(content_[byte]);
  // Every non-ASCII character (a lead byte or a stray byte from 0x80 up)
  // is a word character.
  if (c >= 0x80) return CharClass::Word;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return CharClass::Word;
  // The range from tab to carriage return includes line feed, so word moves pass over line breaks
  // as they do over spaces.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return CharClass::Blank;
  return CharClass::Punctuation;
}

// Directions are 0 back, 1 forward, 2 line start and 3 line end. Flag bit 1 extends the selection
// and bit 2 moves by word. Any other direction leaves the focus in place, but still collapses the
// selection onto it unless extending.
void TextEditor::moveCaret(int direction, unsigned flags) {
  commitSession();
  goalXValid_ = false;
  const std::uint64_t n = graphemeCount();
  const bool extend = (flags & 1u) != 0;
  const bool by_word = (flags & 2u) != 0;
  const std::uint64_t f = std::min(caret_.focus, n);
  const std::uint64_t lo = std::min(caret_.anchor, caret_.focus);
  const std::uint64_t hi = std::max(caret_.anchor, caret_.focus);
  const auto cls = [&](std::uint64_t i) { return charClassAt(byteOffset(i)); };
  std::uint64_t target = caret_.focus;
  switch (direction) {
    case 0:
      // A plain move with a selection only collapses it to the edge on that side, even when moving
      // by word.
      if (!extend && caret_.anchor != caret_.focus) {
        caret_.anchor = caret_.focus = lo;
        return;
      }
      if (!by_word) {
        target = f > 0 ? f - 1 : 0;
      } else {
        // Blanks before the caret are skipped first, then one run of a single class. In "foo  bar"
        // from 5, the blanks lead to 3 and the word to 0.
        std::uint64_t i = f;
        while (i > 0 && cls(i - 1) == CharClass::Blank) --i;
        if (i > 0) {
          const CharClass c = cls(i - 1);
          --i;
          while (i > 0 && cls(i - 1) == c) --i;
        }
        target = i;
      }
      break;
    case 1:
      if (!extend && caret_.anchor != caret_.focus) {
        caret_.anchor = caret_.focus = hi;
        return;
      }
      if (!by_word) {
        target = f < n ? f + 1 : f;
      } else {
        std::uint64_t i = f;
        if (i < n) {
          // Forward works the other way round: the run under the caret first, then the blanks
          // after it. In "foo, bar" a move from 0 stops at 3, before the comma, and the next one
          // at 5.
          const CharClass c = cls(i);
          while (i < n && cls(i) == c) ++i;
          while (i < n && cls(i) == CharClass::Blank) ++i;
        }
        target = i;
      }
      break;
    case 2:
      target = lineStarts_.empty() ? 0 : lineRange(lineOfGrapheme(f)).first;
      break;
    case 3:
      if (lineStarts_.empty()) {
        target = 0;
      } else {
        const auto [s, len] = lineRange(lineOfGrapheme(f));
        target = s + len;
      }
      break;
    default:
      break;
  }
  caret_.focus = target;
  // When extending, the anchor stays behind and only the focus moves.
  if (!extend) caret_.anchor = target;
}

void TextEditor::moveCaretVertical(bool down, unsigned flags, const MultiLineMetrics& ml) {
  commitSession();
  const std::uint64_t n = graphemeCount();
  const std::size_t k = lineOfGrapheme(std::min(caret_.focus, n));
  const auto [s, len] = lineRange(k);
  if (!goalXValid_) {
    const std::uint64_t j = caret_.focus > s ? caret_.focus - s : 0;
    goalX_ = k < ml.lines.size() ? caret_x_at(ml.lines[k].caretX, j) : 0;
    goalXValid_ = true;
  }
  const std::size_t lines = std::max<std::size_t>(lineStarts_.size(), 1);
  std::uint64_t caret = 0;
  // Past the last line the caret goes to that line's end, and above the first to 0. The goal x
  // stays valid, so moving back restores the column.
  if (down && k + 1 >= lines) {
    caret = s + len;
  } else if (!down && k == 0) {
    caret = 0;
  } else {
    const std::size_t t = down ? k + 1 : k - 1;
    // A target line without metrics gives its start.
    const std::size_t j = t < ml.lines.size() ? nearest_boundary(ml.lines[t].caretX, goalX_) : 0;
    const auto [ts, tlen] = lineRange(t);
    caret = ts + std::min(j, tlen);
  }
  caret_.focus = caret;
  if ((flags & 1u) == 0) caret_.anchor = caret;
}

// ---------------------------------------------------------------------------
// Typing and deleting

void TextEditor::insertText(std::string_view text) {
  if (!editable_ || text.empty()) return;
  // The session is opened before the content changes, and the early return above keeps an empty
  // insertion from opening one.
  ensureSession();
  goalXValid_ = false;
  if (caret_.anchor != caret_.focus) {
    const std::uint64_t lo = std::min(caret_.anchor, caret_.focus);
    const std::uint64_t hi = std::max(caret_.anchor, caret_.focus);
    // Both byte offsets are read before the erase, while they still describe the old content. The
    // styles are then spliced over the same range, in characters instead of bytes.
    const std::size_t from = byteOffset(lo);
    content_.erase(from, byteOffset(hi) - from);
    spliceCharStyles(lo, hi - lo, 0);
    caret_.anchor = caret_.focus = lo;
    // The insertion below looks up a byte offset in the shortened content, so the offsets must be
    // rebuilt first. Replacing 1 to 4 of "hello" with "ip" goes through "ho" to "hipo", with the
    // caret at 3.
    rebuildGraphemeOffsets();
  }
  const std::uint64_t at = caret_.focus;
  content_.insert(byteOffset(at), text);
  // Caret and style positions count characters, so the byte length of the inserted text would be
  // wrong for non-ASCII input.
  const std::size_t added = unit_count(text);
  spliceCharStyles(at, 0, added);
  rebuildGraphemeOffsets();
  caret_.anchor = caret_.focus = at + added;
  writeBack();
}

void TextEditor::deleteSelection() {
  // With nothing selected this returns before a session is opened.
  if (!editable_ || caret_.anchor == caret_.focus) return;
  ensureSession();
  goalXValid_ = false;
  const std::uint64_t lo = std::min(caret_.anchor, caret_.focus);
  const std::uint64_t hi = std::max(caret_.anchor, caret_.focus);
  const std::size_t from = byteOffset(lo);
  content_.erase(from, byteOffset(hi) - from);
  spliceCharStyles(lo, hi - lo, 0);
  rebuildGraphemeOffsets();
  caret_.anchor = caret_.focus = lo;
  writeBack();
}

void TextEditor::deleteBackward() {
  if (!editable_) return;
  if (caret_.anchor != caret_.focus) {
    deleteSelection();
    return;
  }
  const std::uint64_t f = std::min<std::uint64_t>(caret_.focus, graphemeCount());
  // At the start of the text there is nothing to delete, and returning here avoids opening a
  // session for no change.
  if (f == 0) return;
  ensureSession();
  goalXValid_ = false;
  // One character may span several bytes, so the erased length is the difference of two offsets.
  const std::size_t from = byteOffset(f - 1);
  content_.erase(from, byteOffset(f) - from);
  spliceCharStyles(f - 1, 1, 0);
  rebuildGraphemeOffsets();
  caret_.anchor = caret_.focus = f - 1;
  writeBack();
}

void TextEditor::deleteForward() {
  if (!editable_) return;
  if (caret_.anchor != caret_.focus) {
    deleteSelection();
    return;
  }
  const std::uint64_t f = caret_.focus;
  if (f >= graphemeCount()) return;
  ensureSession();
  goalXValid_ = false;
  const std::size_t from = byteOffset(f);
  content_.erase(from, byteOffset(f + 1) - from);
  spliceCharStyles(f, 1, 0);
  rebuildGraphemeOffsets();
  // The following text moves up to the caret, so its position does not change.
  caret_.anchor = caret_.focus = f;
  writeBack();
}

// ---------------------------------------------------------------------------
// Writing under the caller's transaction

bool TextEditor::writeBackWith(Transaction& tx) {
  // The caller's transaction is about to take the session's slot, so an open session rules this
  // out. A false result leaves the transaction untouched.
  if (session_ || !editable_) return false;
  if (area_ ? !areaMeasure_ : !multiline_) return false;
  // Lending the transaction to session_ lets writeBack run as it does after typing. It is moved
  // back before the reset, so the caller keeps ownership and no session stays open.
  session_.emplace(std::move(tx));
  writeBack();
  tx = std::move(*session_);
  session_.reset();
  return true;
}

bool TextEditor::clearCharStyleKeys(const std::vector<std::string>& keys, Transaction& tx) {
  if (session_ || !editable_ || keys.empty() || charStyles_.empty() || charStylePreview_) return false;
  if (area_ && !areaMeasure_) return false;
  bool removed = false;
  for (CharStyle& style : charStyles_) {
    // The erase stands before the "or", so it runs for every key; the other order would stop
    // erasing after the first hit.
    for (const std::string& key : keys) removed = style.erase(key) > 0 || removed;
  }
  // If no style held any of the keys, the transaction is not touched.
  if (!removed) return false;
  normalizeCharStyles();
  session_.emplace(std::move(tx));
  writeBack();
  tx = std::move(*session_);
  session_.reset();
  goalXValid_ = false;
  return true;
}

}  // namespace svgscene

// ---------------------------------------------------------------------------
// Area text

namespace svgscene {

namespace {

// Start and end are byte offsets into the content, unlike caret positions, which count characters.
struct AreaLineSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double left = 0;
  double width = 0;
};

// A laid-out line's byte range and its left edge after anchoring.
AreaLineSpan area_line_span(const TextEditor& ed, const AreaLine& line, const AreaFont& font) {
  AreaLineSpan s;
  s.start = line.start;
  s.end = line.start + line.text.size();
  s.width = areaRangeWidth(ed, s.start, s.end, font);
  s.left = line.x;
  // The line's x is its anchor point, so the left edge depends on the width: x 100 and width 40
  // give 80 for middle and 60 for end.
  if (line.anchor == "middle") s.left -= s.width * 0.5;
  else if (line.anchor == "end") s.left -= s.width;
  return s;
}

// The caret position on one laid-out line nearest to x.
std::uint64_t hit_area_line(const TextEditor& ed, const AreaLine& line, const AreaFont& font, double x) {
  const AreaLineSpan s = area_line_span(ed, line, font);
  const double lx = x - s.left;
  // Clicks outside the line go to its nearer end. The loop below therefore runs only for a point
  // strictly inside, and an empty line never gets that far.
  if (lx <= 0) return ed.graphemeAtByte(s.start);
  if (lx >= s.width) return ed.graphemeAtByte(s.end);
  double prev = 0;
  for (std::uint64_t i = ed.graphemeAtByte(s.start) + 1;; ++i) {
    const std::uint64_t g = ed.byteOffset(i);
    // Each width is measured from the line's start, so it is directly comparable with lx. The
    // offset is capped at the line's end so that text of the next line is not measured.
    const double wi = areaRangeWidth(ed, s.start, std::min(g, s.end), font);
    // prev and wi are the edges of character i - 1. With edges at 0, 10 and 30 on a first line, lx
    // = 18 fails against 5, passes against 20 and returns 1.
    if (lx < (prev + wi) * 0.5) return i - 1;
    // This is the loop's only other exit; it stops at the end of the line or of the text.
    if (g >= s.end || i >= ed.graphemeCount()) return i;
    prev = wi;
  }
}

AreaFont area_font(const TextEditor& ed) { return area_font_of(area_layout_attrs(ed, ed.elementId_)); }

// Area operations also need the edited element to be present in the scene, since font and layout
// are derived from it.
bool area_ready(const TextEditor& ed) {
  return ed.area_ && ed.areaMeasure_ && ed.scene_ && find_node(ed.scene_->root(), ed.elementId_);
}

}  // namespace

std::uint64_t TextEditor::hitCaretArea(double x, double y) const {
  // Outside area mode, or without a measure, the caret's present position is returned, so a click
  // moves nothing.
  if (!area_ || !areaMeasure_) return caret_.focus;
  if (!area_ready(*this)) return 0;
  const std::optional<AreaReflow> reflow = area_layout_of(*this);
  if (!reflow || reflow->lines.empty()) return 0;
  const AreaLine* best = nullptr;
  double best_d = 1e300;
  for (const AreaLine& line : reflow->lines) {
    // Lines are chosen by vertical distance to their y alone; on a tie the earlier one wins.
    const double d = std::abs(line.y - y);
    if (d < best_d) {
      best_d = d;
      best = &line;
    }
  }
  return best ? hit_area_line(*this, *best, area_font(*this), x) : 0;
}

std::vector<SelectionBox> TextEditor::selectionBoxesArea() const {
  std::vector<SelectionBox> out;
  if (caret_.anchor == caret_.focus || !area_ready(*this)) return out;
  const std::optional<AreaReflow> reflow = area_layout_of(*this);
  if (!reflow) return out;
  const AreaFont font = area_font(*this);
  // Laid-out lines are byte ranges, so the selection is converted to bytes before the two are
  // intersected.
  const std::uint64_t sb = byteOffset(std::min(caret_.anchor, caret_.focus));
  const std::uint64_t se = byteOffset(std::max(caret_.anchor, caret_.focus));
  for (const AreaLine& line : reflow->lines) {
    const AreaLineSpan s = area_line_span(*this, line, font);
    const std::uint64_t a = std::max(s.start, sb);
    const std::uint64_t b = std::min(se, s.end);
    // Unlike the multi-line version, a line that shares no bytes with the selection gets no box at
    // all.
    if (b <= a) continue;
    const double h = areaRangeFontSize(*this, s.start, s.end, font);
    const double wa = areaRangeWidth(*this, s.start, a, font);
    const double wb = areaRangeWidth(*this, s.start, b, font);
    // The box starts 0.8 of the font size above the line's y and is one font size high: y 100 and
    // size 20 give 84 to 104.
    out.push_back(SelectionBox{s.left + wa, line.y - 0.8 * h, wb - wa, h});
  }
  return out;
}

void TextEditor::moveCaretVerticalArea(bool down, unsigned flags) {
  // Checked before the commit, so a call that cannot move the caret also leaves an open session
  // alone.
  if (!area_ready(*this)) return;
  commitSession();
  const std::optional<AreaReflow> reflow = area_layout_of(*this);
  if (!reflow || reflow->lines.empty()) return;
  const std::vector<AreaLine>& lines = reflow->lines;
  const std::uint64_t at = byteOffset(caret_.focus);
  std::size_t l = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The last line starting at or before the caret wins, so a caret at a wrap point counts as
    // being on the lower line.
    if (lines[i].start <= at) l = i;
  }
  if (!goalXValid_) {
    const std::optional<CaretBox> c = areaCaret(*this);
    goalX_ = c ? c->x : 0;
    goalXValid_ = true;
  }
  std::uint64_t caret = 0;
  if (down && l + 1 < lines.size()) {
    caret = hit_area_line(*this, lines[l + 1], area_font(*this), goalX_);
  } else if (down) {
    // Running off either end goes to the end or start of the text and drops the goal x, so the
    // next vertical move takes a new one from there. moveCaretVertical keeps it instead.
    caret = graphemeCount();
    goalXValid_ = false;
  } else if (l > 0) {
    caret = hit_area_line(*this, lines[l - 1], area_font(*this), goalX_);
  } else {
    caret = 0;
    goalXValid_ = false;
  }
  caret_.focus = caret;
  if ((flags & 1u) == 0) caret_.anchor = caret;
}

bool TextEditor::reflowAreaWith(Transaction& tx) {
  // The caller's transaction is used directly, so an open session must be finished first.
  if (session_ || !editable_ || !area_ || !areaMeasure_) return false;
  // Resizing the frame to its present rectangle lays the text out again without changing its size.
  const AreaRect r = area_frame_rect(*this, elementId_);
  return resizeAreaInPreview(*this, tx, r.x, r.y, r.width, r.height);
}

}  // namespace svgscene
