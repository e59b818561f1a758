// The canvas's callbacks and the engine's hooks, connected once per canvas.
// Every callback and hook holds the manager weakly and does nothing (or
// answers false, zero or nothing) once it is gone; edits run as engine tasks
// on the main queue.
#include "canvas/norv_skia_view.h"
#include "docmanager/web_mirror_sync.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/bring_in.h"
#include "engine/labels.h"
#include "engine/pasteboard.h"
#include "util/defaults.h"
#include "util/klogger.h"

namespace docmanager {

// Connects a canvas view to its document in both directions. Gestures arrive through the view's
// callbacks and become queued engine edits or direct manager calls, while engine hooks look up the
// main canvas and forward repaints, path-edit queries and text styling to it. Two local helpers
// carry the callbacks: et for edits that run later, with for work that finishes before the
// callback returns. The manager methods below carry on from there with camera state, editor
// actions, pasting and undo. The manager must already be owned by a shared_ptr when binding runs;
// otherwise its weak pointer is empty and the callbacks do nothing.
void NorvDocManager::bind_canvas_callbacks(canvas::NorvSkiaView& view) {
  std::weak_ptr<NorvDocManager> weak = weak_from_this();
  // The window's bottom bar and tool models act through their document.
  svg_bottom_panel_sui_vm.delegate = weak;
  svg_tool_sui_vm.delegate = weak;
  canvas::HostCallbacks& cb = view.callbacks;
  // An engine task for a callback: runs later, with the manager alive.
  auto et = [weak](std::function<void(engine::NorvSkiaEngine&)> fn) {
    // The strong pointer lasts only for this call. The body runs after the callback has returned,
    // so lambdas given to et must capture their arguments by value; a captured reference would
    // dangle by then.
    if (auto m = weak.lock()) m->engine_task(std::move(fn));
  };
  // A synchronous body with the manager.
  auto with = [weak](const std::function<void(NorvDocManager&)>& fn) {
    // Here fn ends before with returns, so bodies may capture the callback's arguments by
    // reference. The locked pointer keeps the manager alive until fn is done, even if the body
    // drops another owner.
    if (auto m = weak.lock()) fn(*m);
  };

  // 1: the canvas committed a gesture on the master scene.
  cb.onMasterCommit = [et] { et([](engine::NorvSkiaEngine& e) { e.commitAndSync("commit"); }); };

  // 2, 3: engine hooks forwarding to the main canvas, and the brush widths.
  if (engine_master == NorvRenderMaster::skia) {
    // The hooks go on the engine that is current at this moment, and only when the document is
    // rendered by skia. With another render master none of them is set here, nor is
    // path_edit_probe.
    const auto& e = current_skia_engine();
    // Looks the canvas up afresh on every call instead of capturing the view, so a hook reaches
    // whichever canvas the manager has at that time. The returned shared_ptr keeps that view alive
    // while the hook uses it.
    auto view_of = [weak]() -> std::shared_ptr<canvas::NorvSkiaView> {
      auto m = weak.lock();
      return m ? m->canvas() : nullptr;
    };
    e->onTransformPreviewRepaint = [view_of] {
      if (auto v = view_of()) v->refreshAfterExternalPreview();
    };
    e->onXformPivotChanged = [](double, double) {};  // the canvas has no pivot placement yet
    e->onPreviewRepaintNow = [view_of] {
      if (auto v = view_of()) v->refreshAfterExternalPreviewNow();
    };
    e->onBrushWidthChanged = [view_of](bool isSpray, double width) {
      // One hook serves both brushes: isSpray true sets the spray width, false the eraser width.
      if (auto v = view_of()) isSpray ? v->setSprayBrushWidth(width) : v->setEraserBrushWidth(width);
    };
    e->onApplySelectionNids = [view_of](const engine::Keys& ids) {
      if (auto v = view_of()) v->applySelectionNids(ids);
    };
    e->onSetNativeRulers = [](bool) {};
    e->pathEditSelectedCount = [view_of] {
      auto v = view_of();
      return v ? v->pathEditSelectedCount() : std::int64_t{0};
    };
    e->pathEditMovePoints = [view_of](double dx, double dy) {
      auto v = view_of();
      return v && v->pathEditMoveSelectedPointsDx(dx, dy);
    };
    e->pathEditAnchorInfo = [view_of] {
      auto v = view_of();
      // A missing canvas reads as zero selected anchors, so callers have to look at the count
      // before they use x and y.
      if (!v) return std::tuple<std::int64_t, double, double>{0, 0, 0};
      const auto info = v->pathEditSelectedAnchorInfo();
      return std::tuple<std::int64_t, double, double>{info.count, info.x, info.y};
    };
    e->pathEditSetAnchorXY = [view_of](double x, double y) {
      auto v = view_of();
      return v && v->pathEditSetSelectedAnchorX(x, y);
    };
    // What the menus ask of path edit.
    path_edit_probe = [view_of]() -> NorvPathEditState {
      auto v = view_of();
      // Outside path edit the menus get a default-constructed state, the same answer as for a
      // missing canvas, and the canvas is not asked for counts or segments.
      if (!v || !v->pathEditActive()) return {};
      return {true, v->pathEditSelectedCount(), v->pathEditReorientTargetSeg()};
    };
    // The text being edited on the canvas: what the type commands, the font
    // menu and its live preview act on while a session runs. A style or its
    // preview first ends the typing burst, so that an edit of the whole
    // element that follows (nothing selected in the text) is a step of its
    // own, never one inside the open typing transaction.
    e->textEditCharStyle = [view_of](const engine::StringMap& style) {
      auto v = view_of();
      // False tells the engine that no text session took the style. The check comes before the
      // seal, so a canvas without a session is left untouched.
      if (!v || !v->textEditOn()) return false;
      v->teSealBurstBeforeAttrEdit();
      return v->textEditApplyCharStyle(style);
    };
    e->textEditTargetNid = [view_of]() -> std::optional<std::string> {
      auto v = view_of();
      return v ? v->textEditTargetNid() : std::nullopt;
    };
    e->textEditCharReport = [view_of] {
      auto v = view_of();
      return v ? v->textEditCharStyleReport() : engine::StringMap{};
    };
    e->textEditCharPreview = [view_of](const engine::StringMap& style) {
      auto v = view_of();
      // Follows the same order as applying a style: check the session, seal the typing burst, then
      // preview. The burst is therefore already closed when the final style arrives.
      if (!v || !v->textEditOn()) return false;
      v->teSealBurstBeforeAttrEdit();
      return v->textEditPreviewCharStyle(style);
    };
    e->textEditCharPreviewClear = [view_of] {
      if (auto v = view_of()) v->textEditClearCharStylePreview();
    };
    e->textEditSampleText = [view_of]() -> std::optional<std::string> {
      auto v = view_of();
      return v ? v->textEditSampleText() : std::nullopt;
    };
    e->textEditParaStyle = [view_of](const engine::StringMap& style) {
      auto v = view_of();
      return v && v->textEditApplyParaStyle(style);
    };
    e->textEditParaReport = [view_of] {
      auto v = view_of();
      return v ? v->textEditParaStyleReport() : engine::StringMap{};
    };
    e->textEditChangeCase = [view_of](const std::string& mode) {
      auto v = view_of();
      return v && v->textEditChangeCase(mode);
    };
    e->areaTextSetBoxSize = [view_of](std::optional<double> w, std::optional<double> h) {
      // Without a width or a height there is nothing to ask the canvas.
      nlohmann::ordered_json options = nlohmann::ordered_json::object();
      // Only the sides that were given are written, so a call with w = 200 and no h sends
      // {"width": 200} and says nothing about the height.
      if (w) options["width"] = *w;
      if (h) options["height"] = *h;
      auto v = view_of();
      // True only when at least one side was given, a canvas exists and that canvas accepted the
      // options.
      return !options.empty() && v && v->setAreaTypeOptions(options);
    };
  }

  // 4-8: selection, undo routing, nudges, editor actions.
  cb.onNativeSelectionChanged = [et, with](const canvas::NidList& ids) {
    // Every canvas on the document shows the one selection (the second
    // canvas window follows the document window's, and back).
    with([&](NorvDocManager& m) {
      // Both canvases are set at once, before the callback returns, and the one that reported the
      // change is set too. The panel fetch below is an engine task and may come later, so the
      // canvases can show the new selection before the panel does.
      if (auto c = m.canvas()) c->setSelectionByNids(ids);
      if (m.gpu_window) m.gpu_window->skiaView().setSelectionByNids(ids);
    });
    et([ids](engine::NorvSkiaEngine& e) { e.fetchSelectedPanel(ids); });
  };
  // Undo and redo go through with, not et: route_undo_redo must first choose between photo and
  // document history and close open typing, and it does so before the callback returns.
  cb.onDocumentUndo = [with] { with([](NorvDocManager& m) { m.route_undo_redo(true); }); };
  cb.onDocumentRedo = [with] { with([](NorvDocManager& m) { m.route_undo_redo(false); }); };
  cb.onNudge = [et](double dx, double dy, bool large) {
    et([dx, dy, large](engine::NorvSkiaEngine& e) { e.js_nudge_selected_a(dx, dy, large); });
  };
  cb.onEditorAction = [with](const std::string& action) {
    with([&](NorvDocManager& m) { m.handle_editor_action(action); });
  };
  // 10-20: tools, duplicates, gestures, text edits.
  cb.onSelectTool = [with](const std::string& tool) { with([&](NorvDocManager& m) { m.select_tool(tool); }); };
  cb.onDuplicateMove = [et](double dx, double dy) {
    et([dx, dy](engine::NorvSkiaEngine& e) { e.js_duplicate_move_a(dx, dy); });
  };
  cb.onTextMetricNudge = [et](const std::string& metric, double delta) {
    et([metric, delta](engine::NorvSkiaEngine& e) { e.js_text_metric_nudge_a(metric, false, delta); });
  };
  cb.onRecordGestureMove = [et](double dx, double dy, bool copy) {
    // Only records the move, so that it can be repeated; nothing is moved or committed here. A
    // copying drag by (10, 5) is stored as kind "duplicate_move" with dx 10 and dy 5, a plain one
    // as "move".
    et([dx, dy, copy](engine::NorvSkiaEngine& e) {
      engine::NorvLastTransform t;
      t.kind = copy ? "duplicate_move" : "move";
      t.axis = "vertical";
      t.dx = dx;
      t.dy = dy;
      e.last_transform = t;
    });
  };
  cb.onRecordGestureTransform = [et](const std::string& kind, double sx, double sy, double angle,
                                     const std::string& axis, bool copy, double px, double py, double fx, double fy) {
    et([=](engine::NorvSkiaEngine& e) {
      // Starts from a fresh record, so no offsets or pivot from an earlier gesture survive in
      // fields that are not set below.
      engine::NorvLastTransform t;
      t.kind = kind;
      t.sx = sx;
      t.sy = sy;
      t.angle = angle;
      t.axis = axis;
      t.copy = copy;
      t.hasPivot = true;
      t.px = px;
      t.py = py;
      t.pfx = fx;
      t.pfy = fy;
      // The ids are read when the task runs, not when the gesture ended, so they name the
      // selection as the model holds it at that point.
      t.pivotNids = e.native_model->masterSelectionNids();
      e.last_transform = t;
    });
  };
  cb.onRotate = [et](double angle) {
    et([angle](engine::NorvSkiaEngine& e) {
      // The task may run when the master scene is gone. Without a successful recovery there is no
      // scene to read the selection from, and the rotation is dropped.
      if (!e.recoverMasterIfMissing()) return;
      const engine::Keys sel = e.native_model->masterSelectionNids();
      if (sel.empty()) return;
      // A pure rotation: both scale factors are 1 and only the angle carries a value. The result
      // lists the ids the commit touched.
      engine::Keys ids = e.native_model->masterTransformCommit(sel, std::string("rotate"), 1, 1, angle, std::string(),
                                                               -1, false, std::string("Rotate"));
      // When the commit touched nothing, the mirror is not synced and last_transform keeps the
      // previous gesture, so a rotation without effect never becomes the one to repeat.
      if (ids.empty()) return;
      e.syncWebMirrorAfterCommit(ids);
      engine::NorvLastTransform t;
      t.kind = "rotate";
      t.sx = t.sy = 1;
      t.angle = angle;
      e.last_transform = t;
    });
  };
  cb.onCycleElement = [et](bool forward) { et([forward](engine::NorvSkiaEngine& e) { e.js_cycle_element_a(forward); }); };
  cb.onTextEditStyle = [et](const std::string& nid, const std::string& style) {
    et([nid, style](engine::NorvSkiaEngine& e) { e.js_text_edit_style_a(nid, style); });
  };
  cb.onTextEditMetric = [et](const std::string& nid, const std::string& metric, double delta) {
    et([nid, metric, delta](engine::NorvSkiaEngine& e) { e.js_text_edit_metric_a(nid, metric, delta); });
  };
  cb.onTextEditParaAlign = [et](const std::string& nid, const std::string& code) {
    et([nid, code](engine::NorvSkiaEngine& e) { e.js_text_edit_para_align_a(nid, code); });
  };
  cb.onTextEditResetTracking = [et](const std::string& nid) {
    et([nid](engine::NorvSkiaEngine& e) { e.js_text_edit_reset_tracking_a(nid); });
  };
  // 21-30: drawing-tool results.
  cb.onNativeCreateShape = [et](const std::string& kind, double x, double y, double w, double h) {
    et([=](engine::NorvSkiaEngine& e) { e.js_create_shape_a(kind, x, y, w, h); });
  };
  cb.onNativeCreateLine = [et](double x1, double y1, double x2, double y2) {
    et([=](engine::NorvSkiaEngine& e) { e.js_create_line_a(x1, y1, x2, y2); });
  };
  cb.onNativeCreatePolygon = [et](double cx, double cy, double r, double rot) {
    // Polygons and stars share one engine call; the first argument is false for a polygon and true
    // for a star.
    et([=](engine::NorvSkiaEngine& e) { e.js_create_polygon_a(false, cx, cy, r, rot); });
  };
  cb.onNativeCreateStar = [et](double cx, double cy, double r, double rot) {
    et([=](engine::NorvSkiaEngine& e) { e.js_create_polygon_a(true, cx, cy, r, rot); });
  };
  cb.onNativeShapeDialog = [with](const std::string& kind, double x, double y) {
    with([&](NorvDocManager& m) { m.open_shape_dialog(kind, x, y); });
  };
  cb.onNativeEyedropperBackground = [et] {
    et([](engine::NorvSkiaEngine& e) { e.js_eyedropper_apply_background_a(); });
  };
  cb.onNativePencilStroke = [et](const canvas::PointList& pts, const std::vector<double>& times, double zoom) {
    et([=](engine::NorvSkiaEngine& e) { e.js_pencil_stroke_a(pts, times, zoom); });
  };
  cb.onNativeTextPencilStroke = [et](const std::string& d, const std::string& text,
                                     const std::vector<std::string>& runTexts, const std::vector<double>& runScales,
                                     const std::vector<std::string>& runFills, const std::string& family, double size,
                                     double spacing, const std::string& fill) {
    et([=](engine::NorvSkiaEngine& e) {
      if (!e.recoverMasterIfMissing()) return;
      // An empty fill string means no fill was given and is passed as nullopt, so the model can
      // tell it from a colour.
      auto key = e.native_model->masterTextPencilStroke(d, text, runTexts, runScales, runFills, family, size, spacing,
                                                        fill.empty() ? std::nullopt : std::optional<std::string>(fill),
                                                        std::nullopt);
      // The scene is committed only when the model returned a non-empty key. Otherwise a warning
      // is logged with at most 40 characters of the path and 24 of the text, which keeps long
      // strokes from flooding the log.
      if (key && !key->empty())
        e.commitAndSync("commit");
      else
        ALog().xwarning("gpuTextPencilStroke: nothing committed (d=" + d.substr(0, 40) + ", run=" +
                        text.substr(0, 24) + ")");
    });
  };
  cb.onNativeCreatePath = [et](const std::string& d, bool select) {
    et([=](engine::NorvSkiaEngine& e) { e.js_create_path_a(d, select); });
  };
  cb.onNativeMeasure = [](double, double, double, double, double, double, double, double) {};
  // 31-36: photo history and readouts.
  cb.onPhotoHistoryValidate = [](bool) { return false; };
  cb.onPhotoHistoryLabel = [](bool) { return std::string(); };
  cb.onPhotoEditAction = [](const std::string&) { return false; };
  cb.onPhotoEditValidate = [](const std::string&) { return false; };
  cb.onPhotoCursor = [with](bool inside, double x, double y) {
    with([&](NorvDocManager& m) {
      // floor, not a bare cast, because a cast rounds toward zero: x = -0.5 would become pixel 0,
      // while floor gives -1. Positions 3.2 and 3.9 both give 3, so moves within one pixel produce
      // equal cursor values.
      NorvPhotoCursor c{inside, static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y))};
      m.svg_info_panel_sui_vm.photo_cursor.setIfChanged(c);
    });
  };
  cb.onLiveMetrics = [with](bool active, double x, double y, double w, double h, double angle, bool hasAngle) {
    with([&](NorvDocManager& m) {
      SVGInfoPanelVM& vm = m.svg_info_panel_sui_vm;
      if (active) {
        // Each active report moves the token on before it stores its metrics. The end of a gesture
        // does not blank the readout here; it takes the path below, which only schedules the
        // clearing.
        ++vm.live_metrics_clear_token;
        // Without hasAngle the angle is stored as nullopt, so the readout can tell "no angle" from
        // an angle of 0.
        NorvLiveGestureMetrics metrics{x, y, w, h, hasAngle ? std::optional<double>(angle) : std::nullopt};
        vm.live_metrics.setIfChanged(metrics);
        return;
      }
      vm.schedule_live_metrics_clear();
    });
  };
  // 37-41: spray, eraser, eyedropper, guides.
  cb.onNativeSprayStroke = [et](const canvas::PointList& pts) {
    et([pts](engine::NorvSkiaEngine& e) { e.js_spray_stroke_a(pts); });
  };
  cb.onNativeEraseStroke = [et](const canvas::PointList& pts) {
    et([pts](engine::NorvSkiaEngine& e) { e.js_erase_stroke_a(pts); });
  };
  cb.onNativeEyedropper = [et](const std::string& source) {
    et([source](engine::NorvSkiaEngine& e) { e.js_eyedropper_apply_a(source); });
  };
  cb.onNativeGuideMove = [et](const std::string& id, double coord) {
    et([id, coord](engine::NorvSkiaEngine& e) { e.js_set_guide_position_a(id, coord); });
  };
  cb.onNativeGuideDialog = [with](const std::string& orientation, const std::string& id, double coord) {
    with([&](NorvDocManager& m) { m.open_guide_dialog(guide_dialog_key(orientation, id), coord, 0); });
  };
  // 43-45: drops (files and swatches are taken by later work).
  cb.onDropFiles = [with](const std::vector<std::string>& urls, double x, double y) {
    // x and y are view coordinates; handle_dropped_files converts them to content coordinates when
    // there is a canvas. Several images are then staggered by 12 units each, the third landing at
    // +24, +24.
    with([&](NorvDocManager& m) { m.handle_dropped_files(urls, x, y); });
  };
  // The Swatches palette is not built yet: no text names a swatch.
  cb.onSwatchDragProbe = [](const std::string&) { return false; };
  cb.onDropSwatch = [](const std::string&, const std::string&) {};
  // 46: camera changes, after the callback the canvas already had.
  auto previous = cb.onCameraChanged;
  // The earlier callback is copied and runs first, even when the manager is gone. Binding the same
  // view twice would wrap this wrapper, and one camera change would then queue on_camera_changed
  // twice.
  cb.onCameraChanged = [previous, weak] {
    if (previous) previous();
    if (auto m = weak.lock()) m->task([](NorvDocManager& self) { self.on_camera_changed(); });
  };
  // 47-50: text editing state and the select-tool request.
  cb.onNativeTextEditBegin = [with](const std::string&, std::int64_t) {
    with([](NorvDocManager& m) {
      // This state is one shared object, not one per document, so a session in one window is
      // visible to whatever reads it in another.
      NorvTextEditState::shared().is_text_editing.set(true);
      if (m.has_engine()) m.current_skia_engine()->refreshSelectionState("text");
    });
  };
  cb.onNativeTextEditEnd = [with](const std::string&) {
    with([](NorvDocManager& m) {
      NorvTextEditState& s = NorvTextEditState::shared();
      s.is_text_editing.set(false);
      s.text_has_selection.set(false);
      s.text_length.set(0);
      // The tick rises even when the other values repeat, so an observer of it sees an event that
      // leaves length and range unchanged. It is set last, after the values it announces.
      s.text_sel_tick.set(s.text_sel_tick.get() + 1);
      // Undoes the switch to "text" made when editing began: the selection state goes back to the
      // paint family of the tool that is current now.
      if (m.has_engine()) m.current_skia_engine()->refreshSelectionState(engine::paintFamilyForTool(m.current_tool));
    });
  };
  cb.onNativeTextEditSelChanged = [weak](bool hasRange, std::int64_t length, std::int64_t, std::int64_t) {
    if (auto m = weak.lock())
      m->task([hasRange, length](NorvDocManager&) {
        NorvTextEditState& s = NorvTextEditState::shared();
        s.text_has_selection.set(hasRange);
        s.text_length.set(length);
        s.text_sel_tick.set(s.text_sel_tick.get() + 1);
      });
  };
  cb.onNativeRequestSelectTool = [with] { with([](NorvDocManager& m) { m.select_tool("select"); }); };
  // Gives the new canvas the stored widths at once. apply_current_tool reads them again whenever
  // the spray or eraser is chosen.
  view.setSprayBrushWidth(engine::stored_brush_width("NorvSpraySize"));
  view.setEraserBrushWidth(engine::stored_brush_width("NorvEraserSize"));
}

// Pulls the zoom from the canvas after the camera moved, the opposite direction to set_zoom, which
// pushes it. It never sets the camera itself, so it cannot start another camera change through
// that route.
void NorvDocManager::on_camera_changed() {
  auto c = canvas();
  if (!c) return;
  current_zoom = static_cast<float>(c->zoomPercent());
  svg_bottom_panel_sui_vm.svg_zoom.set(current_zoom);
  refresh_workarea_scroll();
  sync_window_titles();
}

// Handles the action words the canvas sends. The two toggles run immediately, paste is a manager
// task because its content may come from outside the engine, and the rest share one engine task. A
// word matched nowhere still queues that task, which then does nothing.
void NorvDocManager::handle_editor_action(const std::string& action) {
  if (action == "toggle:outline") return x_toggle_outline();
  if (action == "toggle:rulers") return x_view_rulers();
  // These actions are accepted and end here without effect. The rfind at position 0 is a prefix
  // test, so anything after "editoriginal:" matches.
  if (action == "open:gradient" || action.rfind("editoriginal:", 0) == 0 || action == "areatypeoptions") return;
  if (action == "paste") return task([](NorvDocManager& m) { m.paste_from_clipboard(); });
  engine_task([action](engine::NorvSkiaEngine& e) {
    if (action == "delete")
      e.js_delete_selected_a();
    else if (action == "duplicate")
      e.js_duplicate_selected_a();
    else if (action == "copy")
      e.js_copy_a();
    else if (action == "cut")
      e.js_cut_a();
    else if (action == "paint:switch")
      e.js_switch_paint_a();
    else if (action == "paint:default")
      e.js_paint_default_a();
    else if (action == "paint:none")
      e.js_set_paint_none_a();
  });
}

void NorvDocManager::paste_from_clipboard() {
  if (engine_master != NorvRenderMaster::skia) return;
  std::shared_ptr<engine::NorvSkiaEngine> e = current_skia_engine();
  // A pasteboard set on the engine takes precedence over the general one.
  const auto& pb = e->pasteboard ? e->pasteboard : engine::Pasteboard::general();
  // Content that does not read as SVG is handed to paste_outside_content, and the SVG path below
  // is skipped.
  if (!engine::readSVGFromPasteboard(*pb)) return paste_outside_content(*this);
  // Stays empty when there is no canvas or its bounds have no area, since the centre of such a
  // view says nothing about where the user is looking. Otherwise the view's centre, in content
  // coordinates, is the paste position.
  std::optional<svgscene::Point> center;
  if (auto c = canvas(); c && c->boundsWidth() > 0 && c->boundsHeight() > 0)
    center = c->contentPointFromViewPoint(c->viewCentrePoint());
  e->js_paste_svg_at_a(center);
}

void NorvDocManager::route_undo_redo(bool undo) {
  // A photo document keeps its own history.
  if (has_photo_document()) {
    if (undo)
      photo_undo();
    else
      photo_redo();
    return;
  }
  // Typing still open on the canvas becomes its own step first: the
  // history then holds it, and undo takes it back instead of running under
  // an open transaction.
  if (std::shared_ptr<canvas::NorvSkiaView> v = canvas(); v && v->textEditOn()) v->teSealBurstBeforeAttrEdit();
  // Taken after the seal, and held as a shared_ptr so the engine outlives the call. Undo and redo
  // run directly here, not as a queued task, so the step just sealed is the newest one when undo
  // runs.
  std::shared_ptr<engine::NorvSkiaEngine> e = current_skia_engine();
  if (undo)
    e->js_menu_undo_now();
  else
    e->js_menu_redo_now();
}

}  // namespace docmanager
