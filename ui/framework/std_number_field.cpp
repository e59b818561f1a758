/*
 * Formats and parses numbers, and keeps a field's text in step with a value held by the dialog.
 * Every public event passes through run, which counts nesting and settles only when the outermost
 * step ends. Steps and callbacks merely mark the text or the value as changed; settle then applies
 * text to value and, while the field is not focused, value to text.
 */
#include "ui/framework/std_number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ui {

std::string formatNumber(double x, std::int64_t decimals, bool signedText) {
  // With at most 17 decimals the longest double, 309 digits before the point plus a sign, fits the
  // 400-byte buffer.
  const int n = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, 17));
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, n);
  std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
  if (signedText && x > 0) s.insert(s.begin(), '+');
  return s;
}

namespace {

// Removes one of the trimmed characters from the front or back; false when
// none is there.
bool trimOne(std::string& s, bool front) {
  // The two-byte entries are the UTF-8 no-break space and degree sign, matched whole so that a
  // character is never split.
  static const std::string_view kTrim[] = {" ", "\t", "\xC2\xA0", "%", "\xC2\xB0"};
  for (std::string_view t : kTrim) {
    if (s.size() < t.size()) continue;
    if (front && s.compare(0, t.size(), t) == 0) {
      s.erase(0, t.size());
      return true;
    }
    if (!front && s.compare(s.size() - t.size(), t.size(), t) == 0) {
      s.erase(s.size() - t.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<double> parseNumberEntry(std::string_view in, double lower, double upper) {
  std::string s;
  s.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in.substr(i, 3) == "\xE2\x88\x92") {
      s += '-';
      // Together with the loop's own increment this skips all three bytes of U+2212.
      i += 2;
    } else {
      s += in[i];
    }
  }
  while (trimOne(s, true)) {
  }
  while (trimOne(s, false)) {
  }
  // from_chars accepts a leading minus but not a plus.
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  const char* b = s.data();
  const char* e = b + s.size();
  auto res = std::from_chars(b, e, v, std::chars_format::general);
  // The whole text must be a number: "12abc" gives none rather than 12.
  if (res.ptr != e) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // Past the double range: huge values stand at the bound, tiny ones at 0.
    const bool negative = s.front() == '-';
    const std::size_t ex = s.find_first_of("eE");
    const bool tiny = ex != std::string::npos && ex + 1 < s.size() && s[ex + 1] == '-';
    v = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  // A typed "nan" does parse, and the clamp below would turn it into lower.
  if (std::isnan(v)) return std::nullopt;
  return std::min(upper, std::max(lower, v));
}

double NorvStdNumberFieldModel::clamp(double v) const { return std::min(upper, std::max(lower, v)); }

void NorvStdNumberFieldModel::run(const std::function<void()>& step) {
  ++depth_;
  step();
  --depth_;
  if (depth_ == 0) settle();
}

void NorvStdNumberFieldModel::settle() {
  // Keeps the depth above zero, so a callback that re-enters run only sets marks for this loop
  // instead of settling again inside it.
  ++depth_;
  // A text and its value answer each other a few times at most; the bound
  // keeps a dialog that rewrites the value on every write from looping.
  for (int i = 0; i < 16 && (text_dirty_ || value_dirty_); ++i) {
    if (text_dirty_) {
      text_dirty_ = false;
      applyTyped(text_);
    }
    if (value_dirty_) {
      value_dirty_ = false;
      // Unfocused, with an upper bound of 100, the text "250" writes 100 and is rewritten as
      // "100", which then equals the value and ends the loop. Focused, the text stays "250".
      if (!focused_) setText(formatValue(value()));
    }
  }
  text_dirty_ = value_dirty_ = false;
  --depth_;
}

std::string NorvStdNumberFieldModel::currentEntryText() const {
  if (liveFieldEditorText)
    if (std::optional<std::string> live = liveFieldEditorText()) return *live;
  return text_;
}

void NorvStdNumberFieldModel::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  text_dirty_ = true;
  if (onTextRewritten) onTextRewritten();
}

void NorvStdNumberFieldModel::write(double v) {
  if (set) set(v);
  value_dirty_ = true;
  if (onCommit) onCommit();
}

void NorvStdNumberFieldModel::shown() {
  value_dirty_ = true;
  run([] {});
}

void NorvStdNumberFieldModel::textEdited(std::string t) {
  run([&] {
    if (t == text_) return;
    text_ = std::move(t);
    text_dirty_ = true;
  });
}

void NorvStdNumberFieldModel::valueChanged() {
  value_dirty_ = true;
  run([] {});
}

void NorvStdNumberFieldModel::externalEditChanged() {
  run([this] { setText(formatValue(value())); });
}

void NorvStdNumberFieldModel::commit(double x) {
  // With no decimals, committing 2.6 shows "3" and writes 2.6; settle then reads "3" back and
  // writes 3.
  const double c = clamp(x);
  // Always rewritten, and always read back: a value with digits the field
  // does not show ends at the precision it shows.
  setText(formatValue(c));
  text_dirty_ = true;
  if (c == value()) return;
  write(c);
}

void NorvStdNumberFieldModel::submit() {
  if (std::optional<double> v = parseEntry(currentEntryText()))
    commit(*v);
  else
    commit(value());
}

void NorvStdNumberFieldModel::applyTyped(const std::string& t) {
  std::optional<double> v = parseEntry(t);
  // A half-typed entry such as "-" leaves the value alone.
  if (!v || *v == value()) return;
  write(*v);
}

void NorvStdNumberFieldModel::commitBeforeConfirm() {
  if (inKeyWindow && !inKeyWindow()) return;
  // The setter is called directly below, since write would mark the value and let settle reformat
  // an unfocused field.
  std::optional<double> v = parseEntry(currentEntryText());
  if (!v || *v == value()) return;
  // The text stays as typed.
  if (set) set(*v);
  if (onCommit) onCommit();
}

void NorvStdNumberFieldModel::focusChanged(bool f) {
  run([&] {
    if (f) {
      focused_ = true;
      entry_value_ = value();
      editing_ = true;
      setText(formatValue(value()));
      return;
    }
    focused_ = false;
    // Focus lost through Escape must not submit the typed text.
    if (reverting_) {
      reverting_ = false;
      editing_ = false;
      return;
    }
    editing_ = false;
    submit();
  });
}

void NorvStdNumberFieldModel::revert() {
  const double x = editing_ ? entry_value_ : value();
  // Set before resignFocus, which may report the focus loss at once; that clears editing_, so x is
  // chosen earlier.
  reverting_ = true;
  focused_ = false;
  if (resignFocus) resignFocus();
  commit(x);
}

void NorvStdNumberFieldModel::nudge(int direction, bool shift, bool option) {
  // Steps from what is typed now, even if not yet applied.
  const double base = parseEntry(currentEntryText()).value_or(value());
  const double unit = decimals > 0 ? 0.1 : 1;
  double factor = shift ? 10 : 1;
  // With two decimals an arrow moves 0.1, with Shift 1, with Option 0.01, and with both 0.1.
  if (option) factor /= 10;
  commit(base + unit * factor * direction);
}

kb::Subscription NorvStdNumberFieldModel::observeWillConfirm(kb::NotificationCenter& c) {
  // The observer captures this, so the subscription must not outlive the field.
  return c.addObserver(kb::kNorvStdDialogWillConfirm, [this] { willConfirm(); });
}

}  // namespace ui
