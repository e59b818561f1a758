#pragma once
// The text measurer the master model hands to the text engine: the advance
// width of a text in an area-text font, in user units. Area layout, anchor
// keeping and re-layout after attribute edits all measure through it, so one
// process-wide text engine serves them all.
#include <functional>
#include <string>

#include "scene/text/text_editor.h"  // svgscene::AreaFont

namespace vectormodel {

using NorvAreaMeasure = std::function<double(const std::string& text, const svgscene::AreaFont& font)>;

// A measurer over the process-wide text engine (created on the first call and
// kept to the end of the process). It answers 0 for an empty text and, when
// the engine has no font manager or no shaper, for every text.
NorvAreaMeasure norv_area_measure();

// Makes norv_area_measure hand out `measure` instead of the engine's measurer
// until it is called again; an empty function goes back to the engine. Tests
// install measurers with known widths this way. Main thread only.
void norv_set_area_measure_override(NorvAreaMeasure measure);

}  // namespace vectormodel
