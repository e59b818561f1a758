// Which cursor the canvas shows: the first rule that applies to the pointer,
// the modifiers and the tool wins.
#include "canvas/cursor_factories.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

using svgscene::Point;

namespace {

// Shorthand for a plain system cursor; the factory caches it, so repeated calls give the same
// object.
CursorRef sys(SystemCursor s) { return cursors::system(s); }
// Looks the image up below images/ai-cursors/ with its hot spot. The fallback is a system cursor,
// so a missing image still gives the pointer a fitting shape.
CursorRef img(std::string_view name, double hx, double hy, SystemCursor fallback) {
  return cursors::named(name, sys(fallback), hx, hy);
}

}  // namespace

// Only chooses; norvApplyCursorAtView sets the result. Each rule returns at once, so moving a
// block changes which cursor wins. The hit tests take view points, world points or both, which is
// why the world point is worked out up front.
CursorRef NorvSkiaView::desiredCursorAtView(Point view, ModifierFlags flags) {
  const bool shift = has_mod(flags, kModShift), opt = has_mod(flags, kModOption), cmd = has_mod(flags, kModCommand);
  const Point world = worldFromView(view);
  // 1. Thread loading.
  if (threadLoadFrom_ != 0) return img("ai_cursor_text_horizontal_in_rect.png", 7, 11, SystemCursor::crosshair);
  // 3. A duplicating move.
  if (dragMoved_ && moveDuplicating_) return cursors::duplicate();
  // 4.-8. Pivots, grips and brackets.
  if (!opt && scene_ && toolIsXform() && xformPivotHitAtWorld(world)) return sys(SystemCursor::crosshair);
  // The snap arrow needs all three modifiers up; with one held, the later rules decide. The pivot
  // rule above needs a transform tool and this one excludes them, so the two cannot compete.
  if (scene_ && !toolIsXform() && !shift && !opt && !cmd && selCageGripsVisible() && selCenterGripHitAtView(view))
    return cursors::snapToArrow();
  if (scene_ && !shift && !opt && !cmd && pathEdit_ && peMoveGripHitAtView(view)) return cursors::snapToArrow();
  // A bracket under a resize grip of the cage: the press resizes, so the
  // pointer says so.
  if (scene_ && !shift && !opt && textPathBracketHitAtView(view) >= 0 &&
      !(selCageGripsVisible() && gripHitAtView(view, nullptr) == 1))
    return img("ai_cursor_text_horizontal_on_path.png", 7, 11, SystemCursor::iBeam);
  // Creation tools and direct selection skip the cage grips and go straight to their own cursor.
  // Modifiers are not tested here, so a grip keeps its cursor while shift or option is down.
  if (scene_ && !selection_.empty() && !toolIsCreation() && !toolIsDirectSelect()) {
    std::string dir;
    // The hit test also fills dir. A result of 1 with dir "nw", for example, gives the north-west
    // south-east resize cursor; a result other than 1 or 2 falls through to the tool.
    const int grip = gripHitAtView(view, &dir);
    // Uses bundle() because this image lies directly below images/, while named() would put
    // images/ai-cursors/ in front.
    if (grip == 2) return cursors::bundle("images/rotate.png", sys(SystemCursor::crosshair), 12, 12);
    if (grip == 1) return cursors::handleResize(dir);
  }
  // 9. The tool.
  const std::string& t = activeTool_;
  // Shift is tested before option, so holding both shows the shift cursor. With option alone, the
  // duplicate cursor appears only where a press would grab something.
  if (t == "select" || t == "multiselect") {
    if (shift) return img("ai_cursor_select_shift.png", 1, 1, SystemCursor::arrow);
    if (!opt) return img("ai_cursor_select.png", 1, 1, SystemCursor::arrow);
    if (selectPressWouldGrabAtWorld(world)) return cursors::duplicate();
    return img("ai_cursor_select_option.png", 1, 1, SystemCursor::arrow);
  }
  if (t == "directselect") {
    if (shift) return img("ai_cursor_direct_select_shift.png", 1, 1, SystemCursor::arrow);
    if (!opt) return img("ai_cursor_direct_select.png", 1, 1, SystemCursor::arrow);
    // Option over a path-edit grip or a convertible anchor announces an anchor edit. Both tests
    // count only while pathEdit_ is set.
    if (pathEdit_ && (peGripHitAtView(view) || penConvertTargetAtView(view, world)))
      return img("ai_cursor_edit_anchor.png", 1, 1, SystemCursor::crosshair);
    return img("ai_cursor_direct_select_option.png", 1, 1, SystemCursor::arrow);
  }
  if (t == "path") {
    if (!opt)
      return penWouldCloseAtView(view) ? img("ai_cursor_pen_close.png", 7, 0, SystemCursor::crosshair)
                                       : img("ai_cursor_path.png", 7, 0, SystemCursor::crosshair);
    // Here a convertible anchor counts even without pathEdit_, but not while the pen is active. A
    // path-edit grip counts in either case.
    if ((pathEdit_ && peGripHitAtView(view)) || (!pen_.active && penConvertTargetAtView(view, world)))
      return img("ai_cursor_edit_anchor.png", 1, 1, SystemCursor::crosshair);
    return img("ai_cursor_path.png", 7, 0, SystemCursor::crosshair);
  }
  // Option swaps the two anchor tools' images: adding shows the delete pen, and deleting shows the
  // add pen below.
  if (t == "addanchor")
    return img(opt ? "ai_cursor_pen_delete.png" : "ai_cursor_pen_add.png", 7, 0, SystemCursor::crosshair);
  if (t == "delanchor")
    return img(opt ? "ai_cursor_pen_add.png" : "ai_cursor_pen_delete.png", 7, 0, SystemCursor::crosshair);
  if (t == "convertanchor") return img("ai_cursor_edit_anchor.png", 1, 1, SystemCursor::crosshair);
  // The two pencil images have different hot spots, 13 and 14 down, so each image needs its own
  // pair.
  if (t == "fhpath")
    return opt ? img("ai_cursor_pencil_erase.png", 0, 13, SystemCursor::crosshair)
               : img("ai_cursor_pencil.png", 0, 14, SystemCursor::crosshair);
  if (t == "line") return img("ai_cursor_line.png", 6, 6, SystemCursor::crosshair);
  if (t == "rect") return img(opt ? "ai_cursor_rect_option.png" : "ai_cursor_rect.png", 6, 6, SystemCursor::crosshair);
  if (t == "roundedrect") return img("ai_cursor_rounded_rect.png", 6, 6, SystemCursor::crosshair);
  if (t == "ellipse")
    return img(opt ? "ai_cursor_ellipse_option.png" : "ai_cursor_ellipse.png", 6, 6, SystemCursor::crosshair);
  if (t == "polygon") return img("ai_cursor_polygon.png", 6, 6, SystemCursor::crosshair);
  if (t == "star") return img("ai_cursor_star.png", 6, 6, SystemCursor::crosshair);
  if (t == "text") {
    // Shift is tested first, so it also wins when option is held.
    if (shift) return img("ai_cursor_text_shift_in_path.png", 7, 11, SystemCursor::iBeam);
    return img(opt ? "ai_cursor_text_option.png" : "ai_cursor_text.png", 7, 11, SystemCursor::iBeam);
  }
  if (t == "textpath" || t == "textpencil")
    return img("ai_cursor_text_horizontal_on_path.png", 7, 11, SystemCursor::iBeam);
  if (t == "textparagraph" || t == "textparagraphskia")
    return img("ai_cursor_text_horizontal_in_rect.png", 7, 11, SystemCursor::iBeam);
  if (t == "eyedropper")
    return img(opt ? "ai_cursor_eyedropper_full.png" : "ai_cursor_eyedropper.png", 0, 15, SystemCursor::crosshair);
  if (t == "measure") return img("ai_cursor_measure.png", 6, 6, SystemCursor::crosshair);
  if (t == "zoom") return img(opt ? "ai_cursor_zoom_out.png" : "ai_cursor_zoom_in.png", 6, 6, SystemCursor::crosshair);
  if (t == "xrotate") return img("ai_cursor_rotate.png", 6, 6, SystemCursor::crosshair);
  if (t == "xscale") return img("ai_cursor_scale.png", 6, 6, SystemCursor::crosshair);
  if (t == "xreflect") return img("ai_cursor_reflect.png", 6, 6, SystemCursor::crosshair);
  if (t == "xshear") return img("ai_cursor_shear.png", 6, 6, SystemCursor::crosshair);
  if (t == "xhand") return img("ai_cursor_hand.png", 8, 9, SystemCursor::openHand);
  if (t == "gradienttool") return sys(SystemCursor::crosshair);
  if (t == "spray" || t == "eraser") {
    // A size of zero or less gives the crosshair here. A small positive one such as 0.4 goes to
    // brushRing, which answers the same crosshair for diameters below 1.
    const double d = brushRingCursorPointsForTool(t);
    return d > 0 ? cursors::brushRing(sys(SystemCursor::crosshair), d) : sys(SystemCursor::crosshair);
  }
  // Reached by a tool name that none of the tests above matches.
  return img("ai_cursor_select.png", 1, 1, SystemCursor::arrow);
}

// During a pan drag, and with the scissor tool, the current cursor is left untouched. While space
// panning is on but nothing is dragged, the open hand replaces whatever the rules would choose.
void NorvSkiaView::norvApplyCursorAtView(Point view, ModifierFlags flags) {
  if (spacePanDragging_ || middlePanning_ || activeTool_ == "scissor") return;
  CursorRef c = spacePanning_ ? cursors::system(SystemCursor::openHand) : desiredCursorAtView(view, flags);
  // Compares cursor objects, not their contents. This works because the factories cache: brush
  // diameters 20.2 and 20.4 both give the ring for 20, so the platform is not called again.
  if (c == currentCursor_) return;
  // Stored before the platform check, so the choice is remembered even without a platform.
  currentCursor_ = std::move(c);
  if (platform_) platform_->setCursor(currentCursor_);
}

// Chooses the cursor again from the platform's present pointer position and modifiers, for callers
// that have no pointer event at hand.
void NorvSkiaView::norvApplyCursorNow() {
  if (!platform_ || !platform_->hasWindow()) return;
  const std::optional<Point> p = platform_->currentMouseLocation();
  // A pointer outside the view keeps its cursor; points exactly on the edges still count as
  // inside.
  if (!p || p->x < 0 || p->y < 0 || p->x > boundsW_ || p->y > boundsH_) return;
  norvApplyCursorAtView(*p, platform_->currentModifierFlags());
}

}  // namespace canvas
