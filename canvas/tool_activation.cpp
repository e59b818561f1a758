// Tool activation and the temporary tool holds: what a tool change resets,
// and the tools that held modifier keys lend the user while they are down.
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

namespace {

// Switches the active tool and lends another one while modifier keys are held. A change of keys
// goes through norvReconcileTempHold, which turns the keys into an owner number, 0 meaning no
// hold, and then engages, hands over or restores. Those three end in setActiveTool, which clears
// what the old tool left behind. During a hold tempPrevTool_ keeps the tool to return to.
// tempSwitching_ is raised around the hold's own switches, so that setActiveTool can tell them
// from a tool chosen outright, which ends the hold.
bool is_arrow_tool(const std::string& t) { return t == "select" || t == "directselect"; }
bool is_xform_tool(const std::string& t) { return tools::tool_is_xform(t); }
bool is_shape_tool(const std::string& t) {
  return t == "rect" || t == "ellipse" || t == "roundedrect" || t == "polygon" || t == "star" || t == "line";
}

}  // namespace

// During a hold over directselect this still answers true while Command is up and the left button
// is not down. With Option and Control held, for example, the active tool is zoom, yet the answer
// is true; with Command it is false, because Command over directselect lends select.
bool NorvSkiaView::toolIsDirectSelect() const {
  if (activeTool_ == "directselect") return true;
  if (tempOwner_ != 0 && !leftMouseDown_ && tempPrevTool_ && *tempPrevTool_ == "directselect") {
    const ModifierFlags now = platform_ ? platform_->currentModifierFlags() : 0;
    return !has_mod(now, kModCommand);
  }
  return false;
}

void NorvSkiaView::fullRedraw() {
  cacheDirtyFull_ = true;
  setNeedsRender();
}

void NorvSkiaView::setActiveTool(const std::optional<std::string>& tool) {
  const std::string next = tool && !tool->empty() ? *tool : std::string("select");
  if (next == activeTool_) return;
  const std::string old = activeTool_;
  // A tool chosen outright during a hold replaces the home tool as well. The owner is cleared this
  // early so that an arrow chosen that way is remembered in lastArrowTool_ further down.
  if (tempOwner_ != 0 && !tempSwitching_) {
    tempOwner_ = 0;
    tempPrevTool_.reset();
    tempRestorePending_ = false;
  }
  // (Raster gestures are cancelled here once photo documents are on the
  // canvas.)
  if (pen_.active && next != "path") penFinalizeClosed(false, false);
  if (textEdit_) exitTextEdit();
  stopSprayEmitTimer();
  if (threadLoadFrom_ != 0 || threadLoadDrag_) exitThreadLoadMode();
  activeTool_ = next;
  // A preview never outlives the tool that showed it.
  if (rollbackPreview()) fullRedraw();
  // Only a tool chosen outright forgets the placed pivot; coming back from a hold to a transform
  // tool keeps it.
  if (is_xform_tool(next) && !tempSwitching_) xform_.pivotPlaced = false;
  cancelXformPointsPreview();
  xform_.pivotGrab = xform_.placing = xform_.moved = xform_.active = false;
  // An arrow that is merely lent is not remembered, as the owner is nonzero then.
  if (tempOwner_ == 0 && is_arrow_tool(next)) lastArrowTool_ = next;
  if (shape_.creating || shape_.lineArmed) {
    shape_.abandonCreation();
    endLiveInfo();
    fullRedraw();
  }
  if (zoomMarquee_) {
    zoomMarquee_ = false;
    fullRedraw();
  }
  if (next != "zoom") scrubActive_ = false;
  if (grad_.active && next != "gradienttool") cancelGradient();
  if (tpBrkActive_) cancelTextPathHandle();
  if (next == "gradienttool" || old == "gradienttool") fullRedraw();
  if (next != "scissor") {
    clearScissorHover();
    clearScissorLock();
  }
  if (next == "scissor" || old == "scissor") fullRedraw();
  // The eraser and the spray share this hover state, so it survives a change between the two.
  if (next != "eraser" && next != "spray" && stroke_.eraserHoverValid) {
    stroke_.eraserHoverValid = false;
    fullRedraw();
  }
  if (next != "measure" && (shape_.measureActive || shape_.measureHasLine)) {
    shape_.measureActive = shape_.measureHasLine = false;
    fullRedraw();
  }
  if (pathEdit_) {
    // Path editing goes on under the tools that work on anchors, and under a transform tool while
    // it has points to act on.
    const bool keep = next == "directselect" || next == "path" || next == "addanchor" || next == "delanchor" ||
                      next == "convertanchor" || (is_xform_tool(next) && xformPointsAvailable());
    if (!keep)
      exitPathEdit();
    else if (is_xform_tool(next) || is_arrow_tool(old))
      setNeedsRender();
  }
  if (is_shape_tool(next) || is_shape_tool(old)) fullRedraw();
  if (!selection_.empty() && ((next == "directselect") != (old == "directselect"))) setNeedsRender();
  norvApplyCursorNow();
}

// ---------------------------------------------------------------------------
// Temporary holds
// ---------------------------------------------------------------------------

std::string NorvSkiaView::norvLastArrowTool() const { return lastArrowTool_ ? *lastArrowTool_ : "select"; }

std::string NorvSkiaView::norvGuestArrowForOrig(const std::string& orig) const {
  if (orig == "path" || orig == "addanchor" || orig == "delanchor" || orig == "convertanchor") return "directselect";
  return norvLastArrowTool();
}

// Owner 1 swaps the two arrows, 2 and 3 lend an arrow over some other tool, and 4 lends zoom.
std::string NorvSkiaView::norvTempToolForOwner(int owner, const std::string& orig) const {
  switch (owner) {
    case 1:
      return orig == "select" ? "directselect" : "select";
    case 2:
    case 3:
      return norvGuestArrowForOrig(orig);
    case 4:
      return "zoom";
    default:
      return orig;
  }
}

// Option with Control or Command is tested first, so Option and Command give 4 rather than 1 or 2;
// Option alone gives 0. The caller must pass the home tool: Command over rect gives 2, but judged
// by the select tool it may lend it would give 1.
int NorvSkiaView::norvDesiredHoldOwnerForFlags(ModifierFlags flags, const std::string& orig) {
  const bool opt = has_mod(flags, kModOption), ctrl = has_mod(flags, kModControl), cmd = has_mod(flags, kModCommand);
  if (opt && (ctrl || cmd)) return 4;
  if (cmd) return is_arrow_tool(orig) ? 1 : 2;
  if (ctrl) return is_arrow_tool(orig) ? 0 : 3;
  return 0;
}

void NorvSkiaView::norvTempHoldEngage(int owner) {
  const std::string home = activeTool_.empty() ? "select" : activeTool_;
  // Switching away from the path tool would finalize the path being drawn, so no hold starts.
  if (pen_.active && home == "path") return;
  tempPrevTool_ = home;
  tempOwner_ = owner;
  tempSwitching_ = true;
  setActiveTool(norvTempToolForOwner(owner, home));
  tempSwitching_ = false;
}

// The home tool stays as it was and the new loan is worked out from it. Command over rect lends an
// arrow, adding Option turns that into zoom, and releasing both still leads back to rect.
void NorvSkiaView::norvTempHoldHandover(int owner) {
  if (tempOwner_ == 0 || !tempPrevTool_) {
    norvTempHoldEngage(owner);
    return;
  }
  tempOwner_ = owner;
  tempSwitching_ = true;
  setActiveTool(norvTempToolForOwner(owner, *tempPrevTool_));
  tempSwitching_ = false;
}

// The hold's fields are cleared before the switch, so setActiveTool already sees the home tool as
// the real one.
void NorvSkiaView::norvTempHoldRestore() {
  tempRestorePending_ = false;
  if (tempOwner_ != 0 && tempPrevTool_) {
    const std::string home = *tempPrevTool_;
    tempPrevTool_.reset();
    tempOwner_ = 0;
    tempSwitching_ = true;
    setActiveTool(home);
    tempSwitching_ = false;
    return;
  }
  tempOwner_ = 0;
  tempPrevTool_.reset();
}

void NorvSkiaView::norvReconcileTempHold(ModifierFlags flags) {
  if (!sceneMode_ || !scene_ || textEdit_) {
    if (tempOwner_ != 0) norvTempHoldRestore();
    return;
  }
  const std::string home = tempOwner_ != 0 && tempPrevTool_ ? *tempPrevTool_ : activeTool_;
  const int desired = norvDesiredHoldOwnerForFlags(flags, home);
  // A switch would cancel the gesture under way, so with the button down the tool stays, and the
  // loss of the keys is only noted.
  if (leftMouseDown_) {
    if (tempOwner_ != 0 && desired == 0) tempRestorePending_ = true;
    return;
  }
  if (desired == tempOwner_) return;
  if (tempOwner_ == 0)
    norvTempHoldEngage(desired);
  else if (desired != 0)
    norvTempHoldHandover(desired);
  else
    norvTempHoldRestore();
}

// The hold is settled first, so that the cursor is chosen for the resulting tool.
void NorvSkiaView::flagsChanged(ModifierFlags flags) {
  norvReconcileTempHold(flags);
  norvApplyCursorNow();
  if (sceneMode_ && scene_ && !selection_.empty()) setNeedsRender();
}

// The release of the keys may go to another responder, so the hold ends here, or is marked to end
// if the button is down.
bool NorvSkiaView::resignFirstResponder() {
  clearScissorHover();
  if (tempOwner_ != 0) {
    if (leftMouseDown_)
      tempRestorePending_ = true;
    else
      norvTempHoldRestore();
  }
  return true;
}

}  // namespace canvas
