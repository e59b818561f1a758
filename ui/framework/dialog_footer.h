#pragma once
// The dialogs' bottom row without a toolkit: Preview, Cancel (Reset while
// Alt is held) and OK; OK's action first has every number field of the key
// window write its typed value ("NorvStdDialogWillConfirm", posted
// synchronously), and is the window's confirm action while OK is enabled.
// Also the layout arithmetic for content shown at a scale, and the text of
// a signed integer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/framework/palette_geometry.h"
#include "util/notification_center.h"

namespace ui {

class NorvAdjustDialogFooterModel {
 public:
  std::function<void()> onOK;
  std::function<void()> onCancelOrReset;
  std::string okTitle = "OK";
  bool okDisabled = false;
  bool optionHeld = false;
  // Present: the row starts with a "Preview" checkbox.
  bool hasPreview = false;
  kb::NotificationCenter* center = &kb::NotificationCenter::defaultCenter();

  std::string cancelTitle() const { return optionHeld ? "Reset" : "Cancel"; }
  // What OK runs: the notification, then onOK. Nothing while disabled.
  void confirmAction() const;
  // What the dialog window's Return runs; none while OK is disabled.
  std::function<void()> confirmHookAction() const;
  void cancelOrReset() const {
    if (onCancelOrReset) onCancelOrReset();
  }
  // The footer never gets narrower than its row at its ideal width: the
  // children's ideal widths, the 16-point flexible space and 10-point gaps.
  static double naturalWidth(const std::vector<double>& childIdealWidths);
};

// Room for content shown at `scale`: the child's size for `nominal`, at
// least `nominal`, times the scale; the child is given the unscaled size
// and centred.
struct NorvScaledFitLayout {
  double scale = 1;
  PSize nominal;
  // childSize: the child's answer for the proposal `nominal`; none without
  // a child.
  PSize sizeThatFits(std::optional<PSize> childSize) const;
  // The child's frame in bounds b (none without a child).
  std::optional<PRect> place(const PRect& b, std::optional<PSize> childSize) const;
};

// The decimal text of n, "+" before it when `signedText` and n is above 0.
std::string signedIntegerText(std::int64_t n, bool signedText);

}  // namespace ui
