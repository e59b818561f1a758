// Keys while editing text, word and paragraph selection, the selected text,
// the font-preview sample and the plain-text clipboard.
#include <unicode/uchar.h>

#include <algorithm>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_units.h"
#include "util/string_ext.h"

namespace canvas {

namespace {

// Move kinds of the editor: 0 left, 1 right, 2 line start, 3 line end;
// flag bit 0 extends, bit 1 moves by word.
constexpr unsigned kExtend = 1, kByWord = 2;

// Only A to Z are changed. Bytes of longer UTF-8 sequences lie outside that range, so they pass
// through intact.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The code point starting at byte i; -1 for malformed UTF-8.
std::int32_t code_point_at(const std::string& s, std::size_t i) {
  if (i >= s.size()) return -1;
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return b;
  // The lead byte gives the sequence length. A stray continuation byte gives 0 and is reported as
  // malformed, as is a sequence that runs past the end.
  std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return -1;
  // The shift leaves just the payload bits of the lead byte. For E2 82 AC the length is 3, the
  // mask is 0x0F, and the value grows 0x2, 0x82, 0x20AC.
  std::int32_t cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

// −1 line break, 0 past the end, 1 word, 2 white space, 3 other.
int char_class(const std::string& s, std::size_t byte) {
  if (byte >= s.size()) return 0;
  const std::int32_t cp = code_point_at(s, byte);
  // Line breaks get a class of their own, so a run of words or spaces never crosses a line.
  if (cp == '\n' || cp == '\r') return -1;
  if (cp < 0) return 3;
  if (cp < 0x80) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_') return 1;
    if (cp == '\t' || cp == 0x0B || cp == 0x0C || cp == ' ') return 2;
    return 3;
  }
  if (u_isUWhiteSpace(cp)) return 2;
  // Combining marks count as word characters, so a letter followed by a separate accent does not
  // split the word.
  if (u_isalnum(cp) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0) return 1;
  return 3;
}

}  // namespace

// Tells whether the edit session wants this key. The chords accepted here need a matching branch
// in handleTextEditKeyDown, so the two must be changed together.
bool NorvSkiaView::textEditTakesShortcut(const KeyEvent& ev) const {
  if (!textEdit_ || !te_.editor) return false;
  const bool shift = has_mod(ev.modifiers, kModShift), ctrl = has_mod(ev.modifiers, kModControl),
             opt = has_mod(ev.modifiers, kModOption), cmd = has_mod(ev.modifiers, kModCommand);
  const std::string lower = lower_ascii(ev.charactersIgnoringModifiers);
  // This letter is turned down whatever the modifiers, even before the rule that accepts plain
  // keys.
  if (lower == "z") return false;
  // Without Command or Control every remaining key belongs to the text, including those with Shift
  // or Option.
  if (!cmd && !ctrl) return true;
  if (ctrl) return false;
  const int k = ev.keyCode;
  // The shifted forms of comma and period are listed as well, because charactersIgnoringModifiers
  // may still reflect Shift.
  if (lower == "," || lower == "<" || lower == "." || lower == ">") return true;
  if (!opt && !shift && (lower == "a" || lower == "c" || lower == "x" || lower == "v" || lower == "b" || lower == "i"))
    return true;
  if (shift && !opt && (lower == "l" || lower == "c" || lower == "r" || lower == "j" || lower == "f")) return true;
  if (opt && !shift && lower == "q") return true;
  return k == keys::kKeyLeft || k == keys::kKeyRight || k == keys::kKeyUp || k == keys::kKeyDown ||
         k == keys::kKeyReturn || k == keys::kKeyEnter;
}

// Checks the type shortcuts first, then the special keys, then the Command letters, and last plain
// typing. True means the key is used up, even if it changed nothing; false leaves it to the
// caller.
bool NorvSkiaView::handleTextEditKeyDown(const KeyEvent& ev) {
  if (!te_.editor) return false;
  // What this edit changes may be drawn alone; the count is forgotten
  // once it has been handled, whatever it did.
  const EditFromScope editScope(*this);
  // The input method owns the keys while it composes.
  if (hasMarkedText()) return true;
  svgscene::TextEditor& ed = *te_.editor;
  const bool shift = has_mod(ev.modifiers, kModShift), ctrl = has_mod(ev.modifiers, kModControl),
             opt = has_mod(ev.modifiers, kModOption), cmd = has_mod(ev.modifiers, kModCommand);
  const std::string ch = ev.charactersIgnoringModifiers;
  const std::string lower = lower_ascii(ch);
  // The attribute shortcuts name the text by this id in their callbacks, so without it no callback
  // is made.
  const std::optional<std::string> nid = teNodeNidString();
  const int k = ev.keyCode;
  // The range test relies on the four arrow codes lying together between kKeyLeft and kKeyUp.
  const bool arrow = k >= keys::kKeyLeft && k <= keys::kKeyUp;
  // Type shortcuts: size, leading and tracking.
  if (!ctrl && nid) {
    if (cmd && (ch == "," || ch == "<" || ch == "." || ch == ">")) {
      const double sign = (ch == "," || ch == "<") ? -1 : 1;
      // Option outranks Shift: Command with a period gives +3, with Shift +1, with Option +5; the
      // comma gives the same steps negative.
      const double step = opt ? 5 : shift ? 1 : 3;
      // The seal call comes before each attribute callback in this method; keep that order when
      // adding another.
      teSealBurstBeforeAttrEdit();
      if (callbacks.onTextEditMetric) callbacks.onTextEditMetric(*nid, "size", step * sign);
      return true;
    }
    // This comes before the caret keys, so Option with an arrow changes spacing and not the caret.
    // With Shift added, or when the text has no id, the key goes on to the caret moves below.
    if (opt && !shift && arrow) {
      const bool vertical = k == keys::kKeyUp || k == keys::kKeyDown;
      const double base = cmd ? 5 : 1;
      // Down and Up give a leading change of 2 and -2, Left and Right a tracking change of -20 and
      // 20; adding Command makes all of them five times larger.
      const double value = k == keys::kKeyDown ? base * 2 : k == keys::kKeyUp ? base * -2
                           : k == keys::kKeyLeft ? base * -20 : base * 20;
      teSealBurstBeforeAttrEdit();
      if (callbacks.onTextEditMetric) callbacks.onTextEditMetric(*nid, vertical ? "leading" : "tracking", value);
      return true;
    }
  }
  if (cmd && opt && !shift && !ctrl && lower == "q") {
    if (nid) {
      teSealBurstBeforeAttrEdit();
      if (callbacks.onTextEditResetTracking) callbacks.onTextEditResetTracking(*nid);
    }
    // The chord is used up even when no callback could be made, so it cannot end up as typed text.
    return true;
  }
  if (cmd && shift && !opt && !ctrl) {
    // Pairs of the letter pressed and the alignment code passed on; J and F have codes that differ
    // from their letters.
    static const std::pair<const char*, const char*> kAlign[] = {
        {"l", "l"}, {"c", "c"}, {"r", "r"}, {"j", "jl"}, {"f", "ja"}};
    for (const auto& [key, code] : kAlign)
      if (lower == key) {
        if (nid) {
          teSealBurstBeforeAttrEdit();
          if (callbacks.onTextEditParaAlign) callbacks.onTextEditParaAlign(*nid, code);
        }
        return true;
      }
  }
  // Shift extends the selection and Option moves by word; both are handed to the horizontal moves
  // and to Home and End.
  const unsigned moveFlags = (shift ? kExtend : 0) | (opt ? kByWord : 0);
  switch (k) {
    case keys::kKeyReturn:
    case keys::kKeyEnter:
      // Return makes a new line, except with Command or Control or in type on a path, where it
      // ends the edit.
      if (!cmd && !ctrl && !te_.textPath) {
        teInsertContent("\n");
      } else {
        commitTextEditAndSwitchToSelect();
      }
      return true;
    case keys::kKeyEscape:
      commitTextEditAndSwitchToSelect();
      return true;
    case keys::kKeyLeft:
      // Command turns a step into a jump to the start of the line; the Right key does the same
      // towards the end.
      ed.moveCaret(cmd ? 2 : 0, moveFlags);
      afterTextCaretMove();
      return true;
    case keys::kKeyRight:
      ed.moveCaret(cmd ? 3 : 1, moveFlags);
      afterTextCaretMove();
      return true;
    case keys::kKeyHome:
      ed.moveCaret(2, moveFlags);
      afterTextCaretMove();
      return true;
    case keys::kKeyEnd:
      ed.moveCaret(3, moveFlags);
      afterTextCaretMove();
      return true;
    case keys::kKeyDown:
    case keys::kKeyUp: {
      const bool down = k == keys::kKeyDown;
      // Vertical moves depend on the kind of text: area text asks its own layout and several lines
      // use the line table. A single line has nowhere to go, so Down jumps to its end and Up to
      // its start. Only Shift is passed on, not the word flag.
      if (te_.area)
        ed.moveCaretVerticalArea(down, shift ? kExtend : 0);
      else if (te_.multi && !te_.ml.lines.empty())
        ed.moveCaretVertical(down, shift ? kExtend : 0, te_.ml);
      else
        ed.moveCaret(down ? 3 : 2, shift ? kExtend : 0);
      afterTextCaretMove();
      return true;
    }
    case keys::kKeyForwardDelete:
      ed.deleteForward();
      if (!isSkiaMaster()) ed.commitSession();
      afterTextContentEdit();
      return true;
    case keys::kKeyDelete:
      ed.deleteBackward();
      if (!isSkiaMaster()) ed.commitSession();
      afterTextContentEdit();
      return true;
    default:
      break;
  }
  if (cmd && !opt && !shift) {
    if (lower == "a") {
      ed.selectAll();
      afterTextCaretMove();
      return true;
    }
    if (lower == "c" || lower == "x") {
      // The result is not looked at, so the key is used up even when nothing was selected. Paste
      // below works the same way.
      teClipboardCopyCut(lower == "x");
      return true;
    }
    if (lower == "v") {
      teClipboardPaste();
      return true;
    }
    if (lower == "b" || lower == "i") {
      if (nid) {
        teSealBurstBeforeAttrEdit();
        if (callbacks.onTextEditStyle) callbacks.onTextEditStyle(*nid, lower == "b" ? "bold" : "italic");
      }
      return true;
    }
    // Other Command chords are left to the caller.
    return false;
  }
  if (cmd || ctrl) return false;
  // Plain typing (the toolkit delivers composed text through the input
  // method client instead).
  if (!ev.characters.empty()) {
    const unsigned char first = static_cast<unsigned char>(ev.characters[0]);
    // Looks at the first byte only: control characters and delete are not inserted, while the lead
    // bytes of longer UTF-8 characters are above 127 and pass. The key still counts as handled
    // either way.
    if (first >= 32 && first != 127) {
      const std::string text = drop_control_bytes(ev.characters, false);
      if (!text.empty()) teInsertContent(text);
    }
  }
  return true;
}

// Common path for typed characters, new lines and pasted text. The insertion replaces a selection
// if there is one, and afterTextContentEdit must follow so that the view catches up with the new
// content.
void NorvSkiaView::teInsertContent(const std::string& bytes) {
  if (!te_.editor) return;
  te_.editor->insertText(bytes);
  if (!isSkiaMaster()) te_.editor->commitSession();
  afterTextContentEdit();
}

void NorvSkiaView::teSelectAll() {
  if (!te_.editor) return;
  te_.editor->selectAll();
  afterTextCaretMove();
}

// Without a selection it returns before the commit and the refresh, so no empty edit is recorded.
void NorvSkiaView::teDeleteSelection() {
  if (!te_.editor || !teHasSelection()) return;
  te_.editor->deleteSelection();
  if (!isSkiaMaster()) te_.editor->commitSession();
  afterTextContentEdit();
}

bool NorvSkiaView::teHasSelection() const {
  return te_.editor && te_.editor->caret_.anchor != te_.editor->caret_.focus;
}

// ---------------------------------------------------------------------------
// Word and paragraph selection

bool NorvSkiaView::teGraphemeUnderLocal(svgscene::Point local, std::uint64_t caret, std::uint64_t* out) {
  if (!out || !te_.editor || te_.editor->graphemeCount() == 0) return false;
  std::uint64_t idx = caret;
  if (te_.textPath && te_.tpCaret.size() >= 2 && idx < te_.tpCaret.size()) {
    // Type on a path has no single direction to compare along, so the squared distances to the
    // neighbouring caret stops decide. A stop outside the table is infinitely far, and a tie goes
    // to the following grapheme.
    auto d2 = [&](std::int64_t i) {
      if (i < 0 || i >= static_cast<std::int64_t>(te_.tpCaret.size())) return std::numeric_limits<double>::infinity();
      const double dx = te_.tpCaret[i].baseX - local.x, dy = te_.tpCaret[i].baseY - local.y;
      return dx * dx + dy * dy;
    };
    const double prev = d2(static_cast<std::int64_t>(idx) - 1), next = d2(static_cast<std::int64_t>(idx) + 1);
    if (std::isinf(prev) && std::isinf(next)) return false;
    if (prev < next) --idx;
  } else {
    double x = 0;
    if (!teCaretLocalX(&x, idx)) return false;
    if (local.x < x) {
      // A point left of the first grapheme lies on none.
      if (idx == 0) return false;
      --idx;
    }
  }
  // The last caret position has no grapheme after it, so a point beyond the end is refused.
  if (idx >= te_.editor->graphemeCount()) return false;
  *out = idx;
  return true;
}

// Selects the run of word characters or of white space around the position. The grapheme under the
// point picks the kind of run, with the neighbours as a fallback. Other characters are selected
// one at a time.
void NorvSkiaView::selectWordAtGrapheme(std::uint64_t grapheme, svgscene::Point local) {
  if (!te_.editor) return;
  svgscene::TextEditor& ed = *te_.editor;
  const std::string& s = ed.content_;
  std::vector<std::size_t> gb = te_.graphemeBytes;
  // The stored byte table is used only if it fits the current content in count, start and end.
  // Otherwise boundaries are made again from the code points, so that no stale offset is read.
  if (gb.size() != ed.graphemeCount() + 1 || gb.empty() || gb.front() != 0 || gb.back() != s.size())
    gb = utf8_code_point_bounds(s);
  const std::uint64_t n = gb.size() - 1;
  const std::uint64_t p = std::min<std::uint64_t>(grapheme, n);
  // Positions outside the text have class 0, which matches no run and so stops the search at both
  // ends.
  auto cls = [&](std::int64_t i) { return i < 0 || i >= static_cast<std::int64_t>(n) ? 0 : char_class(s, gb[i]); };
  const int before = cls(static_cast<std::int64_t>(p) - 1), after = cls(static_cast<std::int64_t>(p));
  // The caret query may move an area text's caret; keep the one we start from.
  std::uint64_t under = 0;
  int run = 0;
  if (teGraphemeUnderLocal(local, p, &under)) {
    const int c = cls(static_cast<std::int64_t>(under));
    if (c == 1 || c == 2) run = c;
  }
  if (run == 0) {
    // When the point gave no answer, a word on either side is preferred to white space on either
    // side.
    if (before == 1 || after == 1)
      run = 1;
    else if (before == 2 || after == 2)
      run = 2;
  }
  if (run == 0) {
    // No word or space is near: the character after the position is taken, else the one before. At
    // a line break or in empty text only the caret is placed.
    if (after == 3)
      ed.setSelection(p, p + 1);
    else if (before == 3)
      ed.setSelection(p - 1, p);
    else
      ed.setCaret(p);
    te_.caretVisible = true;
    renderNow();
    return;
  }
  // The run grows both ways from the position. In "one two" with position 5, a goes back to 4 and
  // b on to 7, which selects "two".
  std::int64_t a = static_cast<std::int64_t>(p), b = static_cast<std::int64_t>(p);
  while (a > 0 && cls(a - 1) == run) --a;
  while (b < static_cast<std::int64_t>(n) && cls(b) == run) ++b;
  if (b > a) {
    ed.setSelection(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    te_.caretVisible = true;
  } else {
    ed.setCaret(p);
  }
  renderNow();
}

// Grows from the position to the nearest line feed on each side and leaves the line feeds out. In
// "ab\ncd" position 4 selects 3 to 5. On an empty line both ends stay equal, which leaves just a
// caret.
void NorvSkiaView::selectParagraphAtGrapheme(std::uint64_t grapheme) {
  if (!te_.editor) return;
  svgscene::TextEditor& ed = *te_.editor;
  const std::string& s = ed.content_;
  const std::uint64_t n = ed.graphemeCount();
  auto isNL = [&](std::uint64_t i) {
    // An index beyond the table is taken as the end of the text, which is never a line feed.
    const std::size_t b = i < te_.graphemeBytes.size() ? te_.graphemeBytes[i] : s.size();
    return b < s.size() && s[b] == '\n';
  };
  const std::uint64_t p = std::min(grapheme, n);
  std::uint64_t a = p, b = p;
  while (a > 0 && !isNL(a - 1)) --a;
  while (b < n && !isNL(b)) ++b;
  ed.setSelection(a, b);
  te_.caretVisible = true;
  renderNow();
}

// ---------------------------------------------------------------------------
// Selected text, sample text, clipboard

std::optional<std::string> NorvSkiaView::teSelectedString() const {
  if (!textEdit_ || !te_.editor || !teHasSelection()) return std::nullopt;
  const std::string& s = te_.editor->content_;
  const std::uint64_t lo = std::min(te_.editor->caret_.anchor, te_.editor->caret_.focus);
  const std::uint64_t hi = std::max(te_.editor->caret_.anchor, te_.editor->caret_.focus);
  auto at = [&](std::uint64_t g) {
    // Offsets are held within the content, so a table that no longer fits cannot make substr start
    // past the end.
    return std::min(g < te_.graphemeBytes.size() ? te_.graphemeBytes[g] : s.size(), s.size());
  };
  const std::size_t b0 = at(lo), b1 = at(hi);
  if (b1 <= b0) return std::nullopt;
  std::string out = s.substr(b0, b1 - b0);
  if (!kb::is_valid_utf8(out)) return std::nullopt;
  return out;
}

// Gives at most 512 bytes: the start of the selection if it yields a usable piece, else the start
// of the whole content.
std::optional<std::string> NorvSkiaView::textEditSampleText() const {
  if (!textEdit_ || !te_.editor || te_.editor->content_.empty()) return std::nullopt;
  constexpr std::size_t kLimit = 512;
  if (std::optional<std::string> sel = teSelectedString()) {
    const std::size_t cut = utf8_cut(*sel, kLimit);
    std::string out = sel->substr(0, cut);
    if (cut > 0 && kb::is_valid_utf8(out)) return out;
  }
  const std::string& s = te_.editor->content_;
  const std::size_t cut = utf8_cut(s, kLimit);
  if (cut == 0) return std::nullopt;
  return s.substr(0, cut);
}

// Without a selection it returns false and leaves the clipboard as it was. The selected text is
// copied out before a cut deletes it.
bool NorvSkiaView::teClipboardCopyCut(bool cut) {
  const std::optional<std::string> sel = teSelectedString();
  if (!sel || sel->empty()) return false;
  if (platform_) platform_->setClipboardText(*sel);
  if (cut) teDeleteSelection();
  return true;
}

bool NorvSkiaView::teClipboardPaste() {
  if (!textEdit_ || !te_.editor) return false;
  const ClipboardPort* clip = platform_ ? platform_->clipboard() : nullptr;
  if (!clip) return false;
  // When the clipboard also holds drawing elements, its plain text is not inserted into the edited
  // text.
  if (auto svg = clip->text(kMimeSvgElements); svg && !svg->empty()) return false;
  const std::optional<std::string> text = clip->text(kMimeText);
  if (!text || text->empty()) return false;
  const std::string filtered = filter_pasted_text(*text);
  // Checked after filtering, because an insertion of nothing would still go through the replace
  // and refresh steps and could remove the selection.
  if (filtered.empty()) return false;
  teInsertContent(filtered);
  return true;
}

}  // namespace canvas
