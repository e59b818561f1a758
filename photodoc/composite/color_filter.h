#pragma once
// A colour filter of the photo compositor: a shared, immutable function
// object that maps premultiplied RGBA8 pixels (bytes R, G, B, A) in place.
// Adjustment layers, lookup previews and blend-if all hand the compositor
// one of these; the compositor runs it over rows of its tile buffers, from
// any number of threads at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace photodoc {

class ColorFilter {
 public:
  using RowFn = std::function<void(std::uint8_t* rgba, std::size_t count)>;
  explicit ColorFilter(RowFn fn) : fn_(std::move(fn)) {}
  void filter_row(std::uint8_t* rgba, std::size_t count) const {
    if (fn_ && count) fn_(rgba, count);
  }

 private:
  RowFn fn_;
};

using ColorFilterPtr = std::shared_ptr<const ColorFilter>;

inline ColorFilterPtr make_color_filter(ColorFilter::RowFn fn) {
  return fn ? std::make_shared<const ColorFilter>(std::move(fn)) : nullptr;
}

}  // namespace photodoc
