/*
 * Turns slider movement into writes through the owner's callbacks, and pairs an integer slider
 * with a number field. A preview restarts a single delayed commit, while a direct commit cancels
 * it and writes at once. The integer slider wraps the floating-point one and rounds, and the row
 * lets its slider and field share one getter and setter.
 */
#include "ui/framework/std_slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

NorvStdSliderModel::NorvStdSliderModel(std::function<double()> get, std::function<void(double)> set, double lower,
                                       double upper, double step, std::shared_ptr<kb::MainQueue> queue)
    : get_(std::move(get)),
      set_(std::move(set)),
      lower_(lower),
      upper_(upper),
      queue_(queue ? std::move(queue) : kb::MainQueue::current()) {
  slider_.lower = lower;
  slider_.upper = upper;
  slider_.step = step;
  // The slider sees the value clamped, or lower when there is no getter.
  slider_.get = [this] { return std::min(upper_, std::max(lower_, get_ ? get_() : lower_)); };
  slider_.set = [this](double x) { commitValue(x); };
  slider_.onPreview = [this](double x) { schedulePauseCommit(x); };
}

NorvStdSliderModel::~NorvStdSliderModel() {
  *alive_ = false;
  if (pause_) pause_->cancel();
}

void NorvStdSliderModel::commitValue(double x) {
  // Cancelled even if nothing gets written, so an older resting value cannot land after this one.
  if (pause_) pause_->cancel();
  pause_.reset();
  const double c = std::min(upper_, std::max(lower_, x));
  // Compares with the raw value: a stored 120 in a range of 0 to 100 is still written as 100.
  if (get_ && c == get_()) return;
  if (set_) set_(c);
  if (onChange) onChange();
}

void NorvStdSliderModel::schedulePauseCommit(double x) {
  if (pause_) pause_->cancel();
  pause_ = queue_->postDelayed(kSliderRestCommit, [this, alive = std::weak_ptr<bool>(alive_), x] {
    auto a = alive.lock();
    // The weak flag lets a post that outlives the model return before it touches any member.
    if (!a || !*a) return;
    pause_.reset();
    commitValue(x);
  });
}

void writeRoundedInt(double x, std::int64_t& value) {
  const double r = std::round(x);
  // The limits lie just inside the 64-bit range, so the cast below is defined; NaN, infinities and
  // larger values leave the integer as it was.
  if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) return;
  const auto n = static_cast<std::int64_t>(r);
  if (n != value) value = n;
}

NorvStdIntSliderModel::NorvStdIntSliderModel(std::function<std::int64_t()> get, std::function<void(std::int64_t)> set,
                                             std::int64_t lower, std::int64_t upper,
                                             std::shared_ptr<kb::MainQueue> queue)
    : inner_([get] { return static_cast<double>(get()); },
             [get, set](double x) {
               std::int64_t v = get();
               writeRoundedInt(x, v);
               // From 4, a drag to 4.4 rounds back to 4 and the setter is not called.
               if (v != get()) set(v);
             },
             static_cast<double>(lower), static_cast<double>(upper), 1, std::move(queue)) {}

NorvStdSliderRowModel::NorvStdSliderRowModel(std::string title, std::function<std::int64_t()> get,
                                             std::function<void(std::int64_t)> set, std::int64_t lower,
                                             std::int64_t upper, bool signedText,
                                             std::shared_ptr<kb::MainQueue> queue)
    : title_(std::move(title)),
      get_(std::move(get)),
      set_(std::move(set)),
      slider_([this] { return get_(); },
              [this](std::int64_t v) {
                if (v == get_()) return;
                set_(v);
                ++slider_edit_;
                // A slider move rewrites the field's text, focused or not.
                field_.externalEditChanged();
              },
              lower, upper, std::move(queue)) {
  field_.get = [this] { return static_cast<double>(get_()); };
  field_.set = [this](double x) {
    std::int64_t v = get_();
    // Typing 7.6 stores 8, while the focused text stays as typed.
    writeRoundedInt(x, v);
    if (v != get_()) set_(v);
  };
  field_.lower = static_cast<double>(lower);
  field_.upper = static_cast<double>(upper);
  field_.decimals = 0;
  field_.signedText = signedText;
  field_.onCommit = [this] {
    if (onChange) onChange();
  };
  // Takes over the inner slider's onChange. The row's own onChange is looked up at each call, so
  // it may be assigned after construction.
  slider_.inner().onChange = [this] {
    if (onChange) onChange();
  };
}

}  // namespace ui
