#pragma once
// Area-text partners for the nudge of the master model (edit_ops.cpp).
#include "scene/core/scene.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// Appends to `nids` the area-text partner (frame of a text, text of a frame)
// of each entry that is not in the list yet; the entries already there stay
// as they are, repeats included.
void norv_append_area_partners(const svgscene::Scene& scene, NodeIds& nids);

}  // namespace vectormodel
