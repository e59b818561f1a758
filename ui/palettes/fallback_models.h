#pragma once
// The models palettes read while no document is active: one of each, made on
// first use and kept for the process, so a palette always has a model to
// show (disabled) between documents.
#include "docmanager/view_models.h"

namespace ui {

// A photo document's tool state with the rectangular marquee as current tool.
docmanager::SVGToolVM& fallbackToolModel();
// The info model as it starts.
docmanager::SVGInfoPanelVM& fallbackInfoModel();
// The Layers palette's model as it starts.
docmanager::NorvLayersVM& fallbackLayersModel();
// The measure tool's model with nothing measured (the Info palette without
// a document).
docmanager::NorvMeasureVM& fallbackMeasureModel();

}  // namespace ui
