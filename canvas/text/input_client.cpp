// The input-method client of text editing: committed text, the composition
// (marked text) held by the view until the input method commits it, the
// ranges the input method asks about (UTF-16 units of the edited text) and
// the editing commands it sends.
#include <algorithm>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_units.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_engine.h"
#include "util/string_ext.h"

namespace canvas {

namespace {

// The grapheme at or after a UTF-16 offset of the content.
std::uint64_t grapheme_at_utf16(const svgscene::TextEditor& ed, std::int64_t units) {
  // An offset inside a grapheme moves on to the next boundary: with boundaries 0, 1, 3, offset 2
  // gives index 2. Offsets beyond the last boundary give the end of the text.
  const std::vector<std::uint64_t> b = ed.utf16Boundaries();
  for (std::size_t i = 0; i < b.size(); ++i)
    if (static_cast<std::int64_t>(b[i]) >= units) return i;
  return ed.graphemeCount();
}

}  // namespace

// A running composition is not included, since it stays in te_.marked until it is committed.
std::string NorvSkiaView::teCommittedString() const {
  if (!te_.editor) return {};
  return te_.editor->content_;
}

// Clears only what the view holds. The editor's content needs no undoing because the composition
// was never put into it.
void NorvSkiaView::teDiscardMarkedViewState() {
  te_.hasMarked = false;
  te_.marked.clear();
  te_.markedSelLoc = te_.markedSelLen = 0;
}

void NorvSkiaView::insertText(const std::string& text, TextRange replacement) {
  if (!te_.editor) return;
  // What this edit changes may be drawn alone; the count is forgotten
  // once it has been handled, whatever it did.
  const EditFromScope editScope(*this);
  // The incoming text takes the place of the composition, so the composition is dropped before
  // anything is inserted.
  teDiscardMarkedViewState();
  const std::string filtered = drop_control_bytes(text, true);
  // An input method that rewrites text before the caret names what it
  // replaces; taking that range out first keeps it from appearing twice.
  if (replacement.location != kNotFound && replacement.location >= 0 && replacement.length > 0) {
    const std::uint64_t a = grapheme_at_utf16(*te_.editor, replacement.location);
    const std::uint64_t b = grapheme_at_utf16(*te_.editor, replacement.location + replacement.length);
    // The range is only selected when there is text to insert, because the insertion replaces the
    // selection. With nothing to insert it has to be deleted here. A range that covers no grapheme
    // is ignored.
    if (b > a) {
      te_.editor->setSelection(a, b);
      if (filtered.empty()) te_.editor->deleteSelection();
    }
  }
  if (filtered.empty()) {
    if (te_.editor->session_ && !isSkiaMaster()) te_.editor->commitSession();
    // With an empty text, a named range counts as a content edit; without one only the composition
    // has gone, and a redraw is enough.
    if (replacement.location != kNotFound && replacement.length > 0)
      afterTextContentEdit();
    else
      renderNow();
    return;
  }
  te_.editor->insertText(filtered);
  // Only outside master mode is the editor's session committed here; the other editing calls in
  // this class follow the same rule.
  if (!isSkiaMaster()) te_.editor->commitSession();
  afterTextContentEdit();
}

// Starts or updates a composition. The new text goes into te_.marked and replaces the previous
// composition whole, while a named replacement range is removed from the real content at once.
void NorvSkiaView::setMarkedText(const std::string& text, TextRange selected, TextRange replacement) {
  if (!te_.editor) return;
  if (replacement.location != kNotFound && replacement.location >= 0 && replacement.length > 0) {
    const std::uint64_t a = grapheme_at_utf16(*te_.editor, replacement.location);
    const std::uint64_t b = grapheme_at_utf16(*te_.editor, replacement.location + replacement.length);
    if (b > a) {
      te_.editor->setSelection(a, b);
      te_.editor->deleteSelection();
      if (!isSkiaMaster()) te_.editor->commitSession();
      te_.typed = true;
      if (!isSkiaMaster()) textEditWriteBack();
      // The content has just become shorter, and the branch for empty text below does no more than
      // redraw, so the metrics are rebuilt here.
      rebuildTextMetrics();
    }
  }
  // An empty composition means the input method has withdrawn it; nothing is inserted.
  if (text.empty()) {
    teDiscardMarkedViewState();
    renderNow();
    return;
  }
  te_.marked = text;
  te_.hasMarked = true;
  // With no selection given, the caret goes to the end of the composition: a text of 2 units gives
  // 2. Negative offsets and lengths become 0.
  te_.markedSelLoc = selected.location == kNotFound ? static_cast<std::uint64_t>(utf16_length(text))
                                                    : static_cast<std::uint64_t>(std::max<std::int64_t>(0, selected.location));
  te_.markedSelLen = static_cast<std::uint64_t>(std::max<std::int64_t>(0, selected.length));
  afterTextContentEdit();
}

// Turns the composition into real content, as when it must not outlive what comes next. The text
// is copied out before the state is cleared, and the state is cleared before the insertion, so the
// follow-up work no longer sees a composition.
void NorvSkiaView::commitPendingMarkedText() {
  if (hasMarkedText()) {
    const std::string text = drop_control_bytes(te_.marked, false);
    teDiscardMarkedViewState();
    if (!text.empty() && te_.editor) {
      te_.editor->insertText(text);
      if (!isSkiaMaster()) te_.editor->commitSession();
      afterTextContentEdit();
    }
  }
  // Runs in every case, so leftover marked state is cleared even when there was no composition to
  // insert.
  teDiscardMarkedViewState();
}

// Reported as if the composition were already inserted at the caret: caret at 5 and 3 marked units
// give location 5, length 3.
NorvSkiaView::TextRange NorvSkiaView::markedRange() const {
  if (!hasMarkedText()) return {kNotFound, 0};
  return {caretJSIndex(), utf16_length(te_.marked)};
}

// During a composition the input method's own selection is relative to the marked text, so the
// caret's offset is added: caret at 5 and marked offset 2 give 7. Otherwise the caret's grapheme
// indices are ordered and converted to UTF-16.
NorvSkiaView::TextRange NorvSkiaView::selectedRange() const {
  if (!te_.editor) return {kNotFound, 0};
  if (hasMarkedText())
    return {caretJSIndex() + static_cast<std::int64_t>(te_.markedSelLoc), static_cast<std::int64_t>(te_.markedSelLen)};
  const std::uint64_t lo = std::min(te_.editor->caret_.anchor, te_.editor->caret_.focus);
  const std::uint64_t hi = std::max(te_.editor->caret_.anchor, te_.editor->caret_.focus);
  const std::int64_t a = utf16IndexForGrapheme(lo), b = utf16IndexForGrapheme(hi);
  return {a, b - a};
}

std::optional<std::string> NorvSkiaView::attributedSubstringForProposedRange(TextRange range,
                                                                             TextRange* actual) const {
  if (!te_.editor) return std::nullopt;
  const std::string& s = te_.editor->content_;
  const std::int64_t n = utf16_length(s);
  // A start outside the content gives no string and reports an empty range at the end. A start
  // exactly at the end is accepted and gives an empty string.
  if (range.location < 0 || range.location > n) {
    if (actual) *actual = {n, 0};
    return std::nullopt;
  }
  // The length is cut to what remains: in 10 units, location 8 with length 5 gives 2. Comparing
  // against the remainder avoids adding two large numbers from the caller.
  const std::int64_t len = std::min(std::max<std::int64_t>(range.length, 0), n - range.location);
  if (actual) *actual = {range.location, len};
  const std::size_t b0 = utf8_bytes_of_utf16_prefix(s, range.location);
  const std::size_t b1 = utf8_bytes_of_utf16_prefix(s, range.location + len);
  return s.substr(b0, b1 - b0);
}

// Indices up to the caret all give the caret's own x. Past it, the width of that much of the
// composition is added, capped at its whole length, so an index beyond the end gives its right
// edge.
double NorvSkiaView::teLocalXForCharIndex(std::int64_t index) {
  double x = teFocusCaretLocalX();
  const std::int64_t c = caretJSIndex();
  if (hasMarkedText() && index > c) {
    const std::int64_t units = std::min(index - c, utf16_length(te_.marked));
    const std::size_t bytes = utf8_bytes_of_utf16_prefix(te_.marked, units);
    if (svgscene::TextEngine* engine = textMeasureEngine())
      x += engine->measure(std::string_view(te_.marked).substr(0, bytes), te_.font).advance;
  }
  return x;
}

// Gives the input method a place to put its window: a strip one unit wide at the start of the
// range, as high as the caret's line. The length of the range has no effect on the rectangle.
svgscene::Rect NorvSkiaView::firstRectForCharacterRange(TextRange range, TextRange* actual) {
  if (actual) *actual = range;
  if (!te_.editor || !scene_) return {};
  const double x = teLocalXForCharIndex(range.location);
  double top = 0, height = 0;
  if (te_.area) {
    if (auto c = svgscene::areaCaret(*te_.editor)) {
      top = c->top;
      height = c->height;
    }
  } else if (const svgscene::TextMetrics* m = teFocusLineMetrics()) {
    top = m->top;
    height = m->height;
  }
  const svgscene::Mat3 M = svgscene::mat_mul(cameraMatrix(), te_.abs);
  // The mapped points are in device pixels, so they are divided by the backing scale; a scale of 0
  // or less is taken as 1 to avoid dividing by it.
  const double s = backingScale() > 0 ? backingScale() : 1;
  const svgscene::Point p0 = svgscene::map_point(M, {x, top}), p1 = svgscene::map_point(M, {x, top + height});
  svgscene::Rect r;
  r.xmin = p0.x / s;
  // The two ends are sorted because a flipped or rotated text can put its local top below its
  // bottom.
  r.ymin = std::min(p0.y, p1.y) / s;
  r.xmax = r.xmin + 1;
  r.ymax = std::max(p0.y, p1.y) / s;
  return r;
}

// Commands that change text fall through to the shared commit and refresh at the end. Caret moves,
// cancelling and unknown commands return before that, so they never count as edits.
void NorvSkiaView::doCommandBySelector(const std::string& command) {
  if (!te_.editor) return;
  svgscene::TextEditor& ed = *te_.editor;
  // All three line-ending commands insert the same line feed.
  if (command == "insertNewline:" || command == "insertLineBreak:" || command == "insertParagraphSeparator:") {
    ed.insertText("\n");
  } else if (command == "deleteBackward:") {
    ed.deleteBackward();
  } else if (command == "deleteForward:") {
    ed.deleteForward();
  } else if (command == "moveLeft:" || command == "moveRight:") {
    ed.moveCaret(command == "moveLeft:" ? 0 : 1, 0);
    afterTextCaretMove();
    return;
  } else if (command == "cancelOperation:") {
    // While a composition is running, cancelling does not end the edit.
    if (!hasMarkedText()) commitTextEditAndSwitchToSelect();
    return;
  } else {
    return;
  }
  if (!isSkiaMaster()) ed.commitSession();
  afterTextContentEdit();
}

}  // namespace canvas
