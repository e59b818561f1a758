/*
 * Runs a dialog's OK action and works out the sizes for its bottom row and for scaled content.
 */
#include "ui/framework/dialog_footer.h"

#include <algorithm>

namespace ui {

void NorvAdjustDialogFooterModel::confirmAction() const {
  if (okDisabled) return;
  // Synchronous: every field has written its typed value before onOK.
  if (center) center->post(kb::kNorvStdDialogWillConfirm);
  if (onOK) onOK();
}

std::function<void()> NorvAdjustDialogFooterModel::confirmHookAction() const {
  if (okDisabled) return {};
  // The hook holds a copy, so it can outlive this model but must be fetched again after okDisabled
  // or onOK changes.
  NorvAdjustDialogFooterModel copy = *this;
  return [copy] { copy.confirmAction(); };
}

double NorvAdjustDialogFooterModel::naturalWidth(const std::vector<double>& w) {
  double sum = 16;  // the flexible space's minimum
  for (double x : w) sum += x;
  // Widths 80, 70 and 60 give 16 + 210 + 30 = 256.
  return sum + 10.0 * static_cast<double>(w.size());  // a gap beside each child and the space
}

PSize NorvScaledFitLayout::sizeThatFits(std::optional<PSize> s) const {
  if (!s) return {0, 0};
  return {scale * std::max(nominal.w, s->w), scale * std::max(nominal.h, s->h)};
}

std::optional<PRect> NorvScaledFitLayout::place(const PRect& b, std::optional<PSize> s) const {
  if (!s) return std::nullopt;
  // Not scaled: nominal 300 by 200 and a 320 by 180 child give a 320 by 200 frame.
  const double w = std::max(nominal.w, s->w), h = std::max(nominal.h, s->h);
  return PRect{b.midX() - w / 2, b.midY() - h / 2, w, h};
}

std::string signedIntegerText(std::int64_t n, bool signedText) {
  std::string s = std::to_string(n);
  if (signedText && n > 0) s.insert(s.begin(), '+');
  return s;
}

}  // namespace ui
