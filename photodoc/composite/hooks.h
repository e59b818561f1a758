#pragma once
// The two process-wide hooks through which the compositor reaches code
// outside the photo document core. The photo model installs both once at
// start-up, before any drawing; the compositor reads them on its drawing
// thread. Installing an empty function object removes a hook; installing
// again replaces it.
#include <cstdint>
#include <functional>
#include <vector>

#include "photodoc/composite/color_filter.h"
#include "photodoc/layers.h"
#include "photodoc/planes.h"

namespace photodoc {

// Rasterises a smart-object layer at `dpi` (page `page` of a multi-page
// source) within the document rectangle `clip`. On success `out` holds
// premultiplied RGBA8 rows of `out_rect`'s width, top to bottom, and
// `out_rect` the document rectangle they cover (possibly empty).
using SmartObjectRasterizer = std::function<bool(const SmartObjectLayer& layer, double dpi, std::int32_t page,
                                                 const IRect& clip, std::vector<std::uint8_t>& out,
                                                 IRect& out_rect)>;

// The colour filter that applies an adjustment layer's adjustment, or null
// when its parameters cannot be used. Must not change the layer.
using AdjustmentFilterBuilder = std::function<ColorFilterPtr(const AdjustmentLayer& layer)>;

void set_smart_object_rasterizer(SmartObjectRasterizer fn);
bool has_smart_object_rasterizer();
void set_adjustment_filter_builder(AdjustmentFilterBuilder fn);
bool has_adjustment_filter_builder();

// The installed hooks (empty function objects when none is installed).
SmartObjectRasterizer smart_object_rasterizer();
AdjustmentFilterBuilder adjustment_filter_builder();

}  // namespace photodoc
