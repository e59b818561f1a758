#pragma once
// The dialogs' number field, without a toolkit. The field edits a value the
// dialog owns (through `get`/`set`): every keystroke that parses is applied
// at once, Return, focus loss and the dialog's OK (the notification
// "NorvStdDialogWillConfirm") write the typed value, Escape goes back to the
// value the field had when it gained focus, the arrow keys step it. The
// text is read leniently: "−12" (U+2212), "+3", "45°", "12 %".
//
// A change of the text and a change of the value are answered after the
// step that made them, never inside it: the field settles them (text →
// value, value → text while not focused) at the end of each entry point, so
// the value always holds what the text shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/notification_center.h"

namespace ui {

// The text of a value: fixed-point with `decimals` digits (negative: 0),
// period separator whatever the locale, "+" before a value above 0 when
// `signedText`.
std::string formatNumber(double x, std::int64_t decimals, bool signedText);
// The value of a typed text, clamped into [lower, upper]; none when it does
// not parse.
std::optional<double> parseNumberEntry(std::string_view s, double lower, double upper);

class NorvStdNumberFieldModel {
 public:
  std::function<double()> get;
  std::function<void(double)> set;
  double lower = 0, upper = 100;
  std::int64_t decimals = 0;
  bool signedText = false;
  std::function<void()> onCommit;
  // The text being typed right now, when the platform holds it apart from
  // the field's text.
  std::function<std::optional<std::string>()> liveFieldEditorText;
  // Whether the field's window is the key window.
  std::function<bool()> inKeyWindow;
  // The platform takes the keyboard away from the field (Escape).
  std::function<void()> resignFocus;
  // The view shows `text` again after the model rewrote it.
  std::function<void()> onTextRewritten;

  const std::string& text() const { return text_; }
  bool editing() const { return editing_; }
  bool focused() const { return focused_; }
  double entryValue() const { return entry_value_; }

  std::string formatValue(double x) const { return formatNumber(x, decimals, signedText); }
  std::optional<double> parseEntry(std::string_view s) const { return parseNumberEntry(s, lower, upper); }

  // Events from the view and the dialog.
  void shown();
  void textEdited(std::string t);
  void valueChanged();
  void externalEditChanged();
  void returnPressed() { run([this] { submit(); }); }
  void focusChanged(bool f);
  void escapePressed() { run([this] { revert(); }); }
  void arrowPressed(int direction, bool shift, bool option) { run([&] { nudge(direction, shift, option); }); }
  // The dialog-will-confirm notification.
  void willConfirm() { run([this] { commitBeforeConfirm(); }); }
  // Observes the notification for as long as the subscription lives.
  kb::Subscription observeWillConfirm(kb::NotificationCenter& c);

 private:
  void run(const std::function<void()>& step);
  void settle();
  std::string currentEntryText() const;
  void setText(std::string t);
  void write(double v);
  void commit(double x);
  void submit();
  void applyTyped(const std::string& t);
  void commitBeforeConfirm();
  void revert();
  void nudge(int direction, bool shift, bool option);
  double value() const { return get ? get() : 0; }
  double clamp(double v) const;

  std::string text_;
  double entry_value_ = 0;
  bool editing_ = false, reverting_ = false, focused_ = false;
  bool text_dirty_ = false, value_dirty_ = false;
  int depth_ = 0;
};

}  // namespace ui
