#pragma once
// The state the view's tools, path editing and text editing keep between
// events. Their folders own the types; the view holds them in one allocation
// (NorvSkiaView::toolStates_) and names each field by a reference member, so
// the view's header needs only their declarations.
#include "canvas/pathedit/pe_state.h"
#include "canvas/text/te_state.h"
#include "canvas/tools/drops.h"
#include "canvas/tools/ghost.h"
#include "canvas/tools/gradient_tool.h"
#include "canvas/tools/pen_tool.h"
#include "canvas/tools/pivot_tools.h"
#include "canvas/tools/scale_handles.h"
#include "canvas/tools/scissors.h"
#include "canvas/tools/shape_tools.h"
#include "canvas/tools/stroke_capture.h"
#include "canvas/tools/tool_common.h"
#include "canvas/tools/tool_geometry.h"
#include "scene/text/text_pencil.h"

namespace canvas {

struct NorvViewToolStates {
  tools::ScratchPreview previewTx;
  tools::GhostOutlineCache ghostCache;
  tools::ResizeState resize;
  tools::RotateState rotate;
  tools::PivotState xform;
  tools::GradientState grad;
  tools::ScissorState scissor;
  pathedit::PathEditState pe;
  textedit::TextEditState te;
  textedit::TextPathDrag tpBrk;
  textedit::TextPencilSettings tpen;
  textedit::TextPencilState tpenState;
  tools::ShapeToolState shape;
  tools::StrokeCaptureState stroke;
  tools::PenToolState pen;
  tools::DropState drop;
};

}  // namespace canvas
