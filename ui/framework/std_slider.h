#pragma once
// The dialog sliders without a toolkit: NorvStdSlider applies a dragged
// value when the pointer rests for a quarter of a second and again on
// release; NorvStdIntSlider is the same over an integer; NorvStdSliderRow
// keeps a number field and a slider over one integer in step.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/framework/norv_slider.h"
#include "ui/framework/std_number_field.h"
#include "util/main_queue.h"

namespace ui {

inline constexpr std::chrono::milliseconds kSliderRestCommit{250};

class NorvStdSliderModel {
 public:
  NorvStdSliderModel(std::function<double()> get, std::function<void(double)> set, double lower, double upper,
                     double step, std::shared_ptr<kb::MainQueue> queue = {});
  ~NorvStdSliderModel();
  NorvStdSliderModel(const NorvStdSliderModel&) = delete;
  NorvStdSliderModel& operator=(const NorvStdSliderModel&) = delete;

  std::function<void()> onChange;
  double width = 200;
  NorvSliderModel& slider() { return slider_; }

  // Cancels a pending rest commit; writes x clamped unless it equals the
  // value, then calls onChange.
  void commitValue(double x);
  void schedulePauseCommit(double x);
  bool pausePending() const { return pause_.has_value(); }

 private:
  std::function<double()> get_;
  std::function<void(double)> set_;
  double lower_, upper_;
  std::shared_ptr<kb::MainQueue> queue_;
  std::optional<kb::PostToken> pause_;
  NorvSliderModel slider_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Rounds halves away from zero and writes only a changed integer.
void writeRoundedInt(double x, std::int64_t& value);

class NorvStdIntSliderModel {
 public:
  NorvStdIntSliderModel(std::function<std::int64_t()> get, std::function<void(std::int64_t)> set, std::int64_t lower,
                        std::int64_t upper, std::shared_ptr<kb::MainQueue> queue = {});
  NorvStdSliderModel& inner() { return inner_; }
  NorvSliderModel& slider() { return inner_.slider(); }

 private:
  NorvStdSliderModel inner_;
};

class NorvStdSliderRowModel {
 public:
  NorvStdSliderRowModel(std::string title, std::function<std::int64_t()> get, std::function<void(std::int64_t)> set,
                        std::int64_t lower, std::int64_t upper, bool signedText,
                        std::shared_ptr<kb::MainQueue> queue = {});
  std::function<void()> onChange;
  const std::string& title() const { return title_; }
  NorvStdNumberFieldModel& field() { return field_; }
  NorvStdIntSliderModel& slider() { return slider_; }
  std::int64_t sliderEdit() const { return slider_edit_; }

 private:
  std::string title_;
  std::function<std::int64_t()> get_;
  std::function<void(std::int64_t)> set_;
  NorvStdNumberFieldModel field_;
  NorvStdIntSliderModel slider_;
  std::int64_t slider_edit_ = 0;
};

}  // namespace ui
