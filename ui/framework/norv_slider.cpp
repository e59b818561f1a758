/*
 * Maps pointer positions to values and back for a horizontal slider, leaving 5 points free at each
 * end of the track. The first dragChanged opens the edit; it and later ones keep a draft, which
 * displayed prefers over the bound value. dragEnded writes and commits that draft before dropping
 * it, then reports the edit as over.
 */
#include "ui/framework/norv_slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

double NorvSliderModel::clamp(double v) const { return std::min(upper, std::max(lower, v)); }

double NorvSliderModel::displayed() const {
  if (draft_) return *draft_;
  return clamp(get ? get() : lower);
}

double NorvSliderModel::thumbX(double width) const {
  const double w = std::max(width, 1.0);
  const double span = upper - lower;
  const double f = span > 0 ? (clamp(displayed()) - lower) / span : 0;
  return 5 + (w - 10) * f;
}

double NorvSliderModel::valueAt(double x, double width) const {
  const double w = std::max(width, 1.0);
  const double len = std::max(w - 10, 1.0);
  const double t = std::clamp(x - 5, 0.0, len) / len;
  double v = lower + t * (upper - lower);
  // Steps count from lower, not from 0. With a range of 1 to 8 and step 4, 7.5 rounds to 9, and
  // the clamp below brings it back to 8.
  if (step && *step > 0) v = lower + *step * std::round((v - lower) / *step);
  return clamp(v);
}

void NorvSliderModel::dragChanged(double x, double width) {
  if (!enabled) return;
  if (!dragging_) {
    dragging_ = true;
    if (onEditingChanged) onEditingChanged(true);
  }
  const double v = valueAt(x, width);
  if (!draft_ || *draft_ != v) {
    draft_ = v;
    if (updatesBindingDuringDrag && get && set && get() != v) set(v);
    if (onPreview) onPreview(v);
  }
}

void NorvSliderModel::dragEnded() {
  if (!enabled || !dragging_) return;
  dragging_ = false;
  if (draft_) {
    const double d = *draft_;
    if (set) set(d);
    if (onCommit) onCommit(d);
    draft_.reset();
  }
  if (onEditingChanged) onEditingChanged(false);
}

}  // namespace ui
