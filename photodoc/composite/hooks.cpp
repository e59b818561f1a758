#include "photodoc/composite/hooks.h"

#include <mutex>

namespace photodoc {

namespace {
// The hooks are set at start-up and read while drawing; a mutex keeps a late
// replacement from tearing a copy in flight.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
SmartObjectRasterizer& rasterizer_slot() {
  static SmartObjectRasterizer fn;
  return fn;
}
AdjustmentFilterBuilder& builder_slot() {
  static AdjustmentFilterBuilder fn;
  return fn;
}
}  // namespace

void set_smart_object_rasterizer(SmartObjectRasterizer fn) {
  std::lock_guard lock(hook_mutex());
  rasterizer_slot() = std::move(fn);
}

bool has_smart_object_rasterizer() {
  std::lock_guard lock(hook_mutex());
  return static_cast<bool>(rasterizer_slot());
}

void set_adjustment_filter_builder(AdjustmentFilterBuilder fn) {
  std::lock_guard lock(hook_mutex());
  builder_slot() = std::move(fn);
}

bool has_adjustment_filter_builder() {
  std::lock_guard lock(hook_mutex());
  return static_cast<bool>(builder_slot());
}

SmartObjectRasterizer smart_object_rasterizer() {
  std::lock_guard lock(hook_mutex());
  return rasterizer_slot();
}

AdjustmentFilterBuilder adjustment_filter_builder() {
  std::lock_guard lock(hook_mutex());
  return builder_slot();
}

}  // namespace photodoc
