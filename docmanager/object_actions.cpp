// The Object, Edit, Select, Type and View commands of a vector document
// that act on the selected objects: arrangement and grouping, structure
// (join, compound paths, blends, crop marks, masks), the pathfinder and its
// operand record, paths (outline stroke, offset, smooth, reorient), reset
// bounding box, expand, rasterize and the appearance effects, selection by
// criterion, visibility and locking, paste in place, and the Type menu's fit,
// wrap and thread commands.
//
// Each action returns at once. What changes the drawing runs later as one
// engine step (engine_step): a task that holds the manager weakly, takes the
// engine and awaits one operation, which commits its own undo step. The
// canvas-side commands (join and smooth of selected anchors, reorient, select
// by criterion, fit, wrap, threads) message the main canvas at once.
#include <algorithm>
#include <memory>

#include "canvas/norv_skia_view.h"
#include "docmanager/command_table.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/object_dialogs.h"
#include "util/defaults.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace docmanager {

namespace {

// Refusal texts, shown through the window when the operation answers that
// it did nothing.
constexpr const char* kBlendMakeRefusal = "Blend: select at least two shapes or paths to blend between.";
// These texts go through kb_localized in present_refusal, so rewording one also changes what is
// looked up there.
constexpr const char* kBlendReleaseRefusal = "Release Blend: select a blend to release.";
constexpr const char* kCropMarksMakeRefusal = "Crop Marks: select the artwork the marks should frame.";
constexpr const char* kCropMarksReleaseRefusal = "Release Crop Marks: this document has no crop marks.";
constexpr const char* kOutlineStrokeRefusal =
    "Outline Stroke: only straight-segment strokes (lines, polylines, polygons, un-rounded rectangles) are supported "
    "in this version.";
// The hex escapes are the UTF-8 bytes of the menu arrow, and in other texts of the dash and the
// ellipsis. A hex escape takes in every hex digit after it, so the space before a word such as
// "Drop" also ends the escape.
constexpr const char* kExpandAppearanceRefusal =
    "Expand Appearance: the selection has no expandable appearance. Apply Filter \xE2\x96\xB8 Stylize \xE2\x96\xB8 "
    "Drop "
    "Shadow first.";
constexpr const char* kExpandRefusal =
    "Expand: nothing to expand \xE2\x80\x94 select a shape, path, or a group of them.";
constexpr const char* kFlattenRefusal =
    "Flatten Transparency: nothing in the selection could be flattened. Gradients, patterns and placed images keep "
    "their transparency \xE2\x80\x94 use Object \xE2\x96\xB8 Rasterize\xE2\x80\xA6 for those.";
constexpr const char* kMeshRefusal =
    "Create Gradient Mesh: the selection could not be meshed \xE2\x80\x94 select a filled shape or closed path.";
constexpr const char* kMosaicRefusal =
    "Object Mosaic: the selected image could not be read \xE2\x80\x94 its pixels could not be decoded, or it is fully "
    "transparent.";
constexpr const char* kBlendOptionsRefusal = "Blend Options: the selected blend could not be rebuilt.";

using Engine = engine::NorvSkiaEngine;
using Step = NorvDocManager::EngineStep;

// An operation that answers nothing: it has finished when it returns.
template <class Op>
Step plain_step(Op op) {
  // op is copied into the step because the step runs after the caller has returned. If op throws,
  // done is not reached and the follow-up is skipped.
  return [op](Engine& e, std::function<void()> done) {
    op(e);
    done();
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

void NorvDocManager::engine_step(EngineStep step, std::function<void(NorvDocManager&)> after) {
  // Runs step on the engine and then after on the manager, provided step calls done. With an
  // engine master other than skia neither of them runs, so no refusal appears either.
  task([step = std::move(step), after = std::move(after)](NorvDocManager& m) {
    if (m.engine_master != NorvRenderMaster::skia) return;
    // Held for the operation: the manager may go meanwhile.
    std::shared_ptr<Engine> e = m.current_skia_engine();
    // done owns copies of what it needs and holds the manager weakly, so it may be called late:
    // once the manager is gone it does nothing.
    auto done = [weak = m.weak_from_this(), after] {
      if (!after) return;
      if (auto mm = weak.lock()) after(*mm);
    };
    try {
      // An exception thrown before done is called also skips after, so a failed operation shows no
      // refusal and leaves the availability flags as they were.
      step(*e, done);
    } catch (...) {
      // An operation started from a menu ends silently when it throws.
    }
  });
}

void NorvDocManager::sync_color_mode_from_master() {
  // The colour mode is an undoable edit of the document: undoing or redoing
  // it must not leave the titles and Document Setup showing the other one
  // (Document Setup would then think a change back is no change at all).
  if (!engine_ || !engine_->native_model->hasMaster()) return;
  // A document with no stored mode keeps the mode the manager already has. Any stored value other
  // than "cmyk" is read as rgb.
  const std::optional<std::string> stored = engine_->native_model->masterColorMode();
  if (!stored) return;
  const NorvColorMode mode = *stored == "cmyk" ? NorvColorMode::cmyk : NorvColorMode::rgb;
  // The titles are rebuilt only on a real change, so this can be called after every undo or redo
  // at little cost.
  if (mode == document_color_mode) return;
  document_color_mode = mode;
  sync_window_titles();
}

void NorvDocManager::present_refusal(const std::string& text) { present_error(kb_localized(text, {}, {}, {}, {})); }

// A canvas_text_source that has been set takes precedence over the commands built on the main
// view. Callers test the result for null before using it.
std::shared_ptr<NorvCanvasTextCommands> NorvDocManager::canvas_text_commands() const {
  if (canvas_text_source) return canvas_text_source();
  return native_canvas_text_commands(main_skia_view);
}

// The engine is stored before the items, so the links model already refers to the current engine
// when its list changes.
void NorvDocManager::wire_links_vm(const std::vector<engine::NorvLinkItem>& items) {
  svg_links_vm.js = engine_;
  svg_links_vm.links.set(items);
}

// ---------------------------------------------------------------------------
// Pathfinder
// ---------------------------------------------------------------------------

void NorvDocManager::run_pathfinder(const std::string& op, std::function<void()> completion) {
  // The operation name is captured by value, since the caller's string may be gone when the queue
  // reaches the step.
  run_pathfinder_task([op](Engine& e, std::function<void()> done) { e.js_pathfinder_a(op, std::move(done)); },
                      std::move(completion));
}

void NorvDocManager::run_pathfinder_ex(const std::string& op, std::function<void()> completion) {
  run_pathfinder_task([op](Engine& e, std::function<void()> done) { e.js_pathfinder_ex_a(op, std::move(done)); },
                      std::move(completion));
}

// Posts to the queue directly and not through engine_step, because completion has to run even when
// there is no engine, the operation throws or the manager has gone. Through engine_step each of
// these would drop the follow-up.
void NorvDocManager::run_pathfinder_task(EngineStep step, std::function<void()> completion) {
  queue_->post([weak = weak_from_this(), step = std::move(step), completion = std::move(completion)] {
    if (auto m = weak.lock(); m && m->has_engine()) {
      std::shared_ptr<Engine> e = m->current_skia_engine();
      // The strong reference is given up before the operation, so a long pathfinder run does not
      // keep the manager alive. The engine stays alive through e.
      m.reset();
      try {
        // The done callback is empty: the refresh and the completion below follow when step
        // returns or throws.
        step(*e, [] {});
      } catch (...) {
        // Nothing shows it; the record is refreshed all the same.
      }
    }
    // Whatever the operation did, the operand counts are read again and the
    // palette's completion runs.
    if (auto m = weak.lock()) m->refresh_pathfinder_operands();
    // Completion runs with or without a manager, so it cannot count on one. It is not chained to
    // the operand query either and must not assume that the new counts are stored.
    if (completion) completion();
  });
}

// Asks for the operand record and stores the answer. The port is picked when this is called, not
// when the task runs.
void NorvDocManager::refresh_pathfinder_operands() {
  std::shared_ptr<NorvEngineQueries> port = engine_queries();
  task([port](NorvDocManager& m) {
    // Without a port the record is stored as empty, so counts from an earlier selection do not
    // linger.
    if (!port) return m.store_capability(NorvCapQuery::pathfinder_operands, std::nullopt);
    // The answer may come after the manager has gone, hence the weak reference in the callback.
    port->ask(NorvCapQuery::pathfinder_operands, [weak = m.weak_from_this()](std::optional<nlohmann::json> a) {
      if (auto mm = weak.lock()) mm->store_capability(NorvCapQuery::pathfinder_operands, a);
    });
  });
}

// ---------------------------------------------------------------------------
// Selection by criterion
// ---------------------------------------------------------------------------

void NorvDocManager::x_select_advanced(const std::optional<std::string>& sent) {
  if (!sent) return;
  const bool again = *sent == "again";
  // "again" stands for the last criterion that ran. If none has run yet the string is empty and
  // the command ends on the next line.
  const std::string criterion = again ? last_select_kind.value_or(std::string()) : *sent;
  if (criterion.empty()) return;
  auto c = canvas();
  // A negative answer means the criterion did not run, while 0 means it ran and matched nothing.
  // So -1 logs a warning and leaves the repeat state alone, and 0 goes on to enable the repeat.
  const bool ran = c && c->selectByCriterion(criterion) >= 0;
  if (!ran) {
    ALog().xwarning("Select \xE2\x96\xB8 " + criterion + ": no reference element \xE2\x80\x94 criterion not run");
    return;
  }
  // A criterion that selected nothing still ran: it can be repeated.
  select_again_available = true;
  // Recorded only after a successful run, so a criterion that could not run never replaces the one
  // "again" repeats.
  if (!again) last_select_kind = criterion;
}

// Unlike x_select_advanced this leaves the repeat state untouched: "again" still repeats the last
// advanced criterion. The canvas's answer is ignored.
void NorvDocManager::x_select_same(const std::optional<std::string>& criterion) {
  if (!criterion) return;
  if (auto c = canvas()) c->selectByCriterion(*criterion);
}

// ---------------------------------------------------------------------------
// Type: fit, wrap, threads
// ---------------------------------------------------------------------------

void NorvDocManager::x_fit_rect_to_text() {
  auto port = canvas_text_commands();
  if (port) port->fitAreaTextToContent();
  // Asked after the fit, because fitting can change whether another fit is possible. Without a
  // port the flag becomes false.
  fit_rect_to_text_available = port && port->canFitAreaTextToContent();
}

void NorvDocManager::x_type_fit_headline() {
  auto port = canvas_text_commands();
  if (port) port->fitHeadline();
  // Read after the command for the same reason as in x_fit_rect_to_text.
  fit_headline_available = port && port->canFitHeadline();
}

void NorvDocManager::x_type_wrap_make() {
  if (auto port = canvas_text_commands()) port->textWrapMake();
  refresh_text_wrap_caps();
}

void NorvDocManager::x_type_wrap_release() {
  if (auto port = canvas_text_commands()) port->textWrapRelease();
  refresh_text_wrap_caps();
}

// The wrap and thread commands share one pattern: message the canvas, then read all flags of the
// family again, since creating a thread may also change whether one can be released or removed.
void NorvDocManager::x_text_thread_create() {
  if (auto port = canvas_text_commands()) port->textThreadCreate();
  refresh_text_thread_caps();
}

void NorvDocManager::x_text_thread_release() {
  if (auto port = canvas_text_commands()) port->textThreadRelease();
  refresh_text_thread_caps();
}

void NorvDocManager::x_text_thread_remove() {
  if (auto port = canvas_text_commands()) port->textThreadRemove();
  refresh_text_thread_caps();
}

void NorvDocManager::refresh_text_wrap_caps() {
  auto port = canvas_text_commands();
  // Without a port the flags keep their last values, whereas the two fit commands clear theirs.
  if (!port) return;
  const NorvCanvasTextCommands::Caps caps = port->textWrapCaps();
  text_wrap_make_available = caps_flag(caps, "make");
  text_wrap_release_available = caps_flag(caps, "release");
}

void NorvDocManager::refresh_text_thread_caps() {
  auto port = canvas_text_commands();
  if (!port) return;
  const NorvCanvasTextCommands::Caps caps = port->textThreadCaps();
  text_thread_create_available = caps_flag(caps, "create");
  text_thread_release_available = caps_flag(caps, "release");
  text_thread_remove_available = caps_flag(caps, "remove");
}

// ---------------------------------------------------------------------------
// Object structure
// ---------------------------------------------------------------------------

void NorvDocManager::x_object_join() {
  // Two anchors selected in the path being edited are joined by the canvas.
  if (auto c = canvas(); c && c->pathEditJoinSelectedAnchors()) return;
  // Reached when there is no canvas or the canvas joined nothing. The engine then joins the
  // selected objects as a queued step, so one command never does both.
  engine_step(plain_step([](Engine& e) { e.js_path_join_a(); }));
}

void NorvDocManager::x_blend_make() {
  // The step count is read now, so a change of the setting before the queued step runs does not
  // affect this blend.
  const std::int64_t steps = stored_blend_steps();
  // The step and its follow-up both outlive this method, so they share the result through a heap
  // cell. It starts at 0, which makes an operation that gives no answer count as a refusal. The
  // other actions with a result use the same pattern.
  auto made = std::make_shared<std::int64_t>(0);
  engine_step(
      [steps, made](Engine& e, std::function<void()> done) {
        // The callback only borrows the cell and done follows at once, so the engine has to answer
        // before the call returns.
        e.js_blend_make_a(steps, [&](std::int64_t n) { *made = n; });
        done();
      },
      [made](NorvDocManager& m) {
        if (*made <= 0) m.present_refusal(kBlendMakeRefusal);
      });
}

void NorvDocManager::x_blend_release() {
  auto released = std::make_shared<std::int64_t>(0);
  engine_step(
      [released](Engine& e, std::function<void()> done) {
        e.js_blend_release_a([&](std::int64_t n) { *released = n; });
        done();
      },
      [released](NorvDocManager& m) {
        if (*released <= 0) m.present_refusal(kBlendReleaseRefusal);
      });
}

std::int64_t NorvDocManager::blend_options_initial_steps() const {
  // A selected blend offers its own step count, otherwise the stored one is used. With a release
  // available and 12 selected steps this gives 12; with 0 selected steps it gives the stored
  // count.
  if (blend_release_available && blend_selected_steps > 0) return blend_selected_steps;
  return stored_blend_steps();
}

void NorvDocManager::x_crop_marks_make() {
  auto made = std::make_shared<bool>(false);
  engine_step(
      [made](Engine& e, std::function<void()> done) {
        e.js_crop_marks_make_a([&](bool ok) { *made = ok; });
        done();
      },
      [made](NorvDocManager& m) {
        if (!*made) m.present_refusal(kCropMarksMakeRefusal);
        // Read again after success and refusal alike, since making marks can change whether they
        // can be made or released.
        m.refresh_crop_marks_caps();
      });
}

void NorvDocManager::x_crop_marks_release() {
  auto released = std::make_shared<bool>(false);
  engine_step(
      [released](Engine& e, std::function<void()> done) {
        e.js_crop_marks_release_a([&](bool ok) { *released = ok; });
        done();
      },
      [released](NorvDocManager& m) {
        if (!*released) m.present_refusal(kCropMarksReleaseRefusal);
        m.refresh_crop_marks_caps();
      });
}

void NorvDocManager::x_outline_stroke() {
  // Starting at false means that an unanswered operation is reported as unsupported.
  auto outlined = std::make_shared<bool>(false);
  engine_step(
      [outlined](Engine& e, std::function<void()> done) {
        e.js_outline_stroke_a([&](bool ok) { *outlined = ok; });
        done();
      },
      [outlined](NorvDocManager& m) {
        if (!*outlined) m.present_refusal(kOutlineStrokeRefusal);
      });
}

void NorvDocManager::x_smooth_path() {
  // Selected anchors of the path being edited are smoothed by the canvas.
  if (auto c = canvas(); c && c->smoothSelectedAnchors()) return;
  // The engine smooths the selected objects only when the canvas did not take the command for
  // selected anchors.
  engine_step(plain_step([](Engine& e) { e.js_smooth_path_a(); }));
}

void NorvDocManager::x_expand_appearance() {
  auto produced = std::make_shared<std::int64_t>(0);
  engine_step(
      [produced](Engine& e, std::function<void()> done) {
        e.js_expand_appearance_a([&](std::int64_t n) { *produced = n; });
        done();
      },
      [produced](NorvDocManager& m) {
        if (*produced == 0) m.present_refusal(kExpandAppearanceRefusal);
        // The engine may have been dropped between the step and this follow-up.
        if (!m.engine_) return;
        // Expanding changes what can still be expanded, so the flag is asked for again. The
        // callback borrows m and so has to be answered within this call.
        m.engine_->js_can_expand_appearance_a([&m](bool ok) { m.expand_appearance_available = ok; });
      });
}

void NorvDocManager::x_reorient_path() {
  // Handled by the canvas alone: without one the command does nothing, and no engine step stands
  // in.
  if (auto c = canvas()) c->pathEditReorientSubpath();
}

// ---------------------------------------------------------------------------
// What the dialogs apply
// ---------------------------------------------------------------------------

void NorvDocManager::apply_rasterize(double ppi, bool whiteBackground) {
  // The sense is the reverse of the other actions: the optional holds the reason for a refusal,
  // and empty means success.
  auto refusal = std::make_shared<std::optional<std::string>>();
  engine_step(
      [ppi, whiteBackground, refusal](Engine& e, std::function<void()> done) {
        e.js_rasterize_selection_a(ppi, whiteBackground, [&](std::optional<std::string> r) { *refusal = r; });
        done();
      },
      [refusal](NorvDocManager& m) {
        // The text comes from the engine and is shown as it is, without the localization step of
        // present_refusal. The first star reaches the optional, the second its string.
        if (*refusal) m.present_error(**refusal);
      });
}

void NorvDocManager::apply_expand(bool outlineStroke) {
  auto produced = std::make_shared<std::int64_t>(0);
  engine_step(
      [outlineStroke, produced](Engine& e, std::function<void()> done) {
        e.js_expand_selection_a(outlineStroke, [&](std::int64_t n) { *produced = n; });
        done();
      },
      [produced](NorvDocManager& m) {
        // Zero pieces produced is the refusal. The same holds for expanding the appearance and for
        // rebuilding a blend.
        if (*produced == 0) m.present_refusal(kExpandRefusal);
      });
}

void NorvDocManager::apply_offset_path(double points, const std::string& join) {
  // The step reports no result, so an offset that changes nothing ends without a message. join is
  // copied to outlive the caller's string.
  engine_step(plain_step([points, join](Engine& e) { e.js_offset_path_a(points, join); }));
}

void NorvDocManager::apply_average(const std::string& axis) {
  // Acts on points selected in the canvas's path editing, so there is no engine fallback as there
  // is for join.
  if (auto c = canvas()) c->pathEditAverageSelectedPoints(axis);
}

void NorvDocManager::apply_blend_options(std::int64_t steps, bool appliesToSelection) {
  // The range is 1 to 256: a request for 0 becomes 1, and 1000 becomes 256. The clamped count is
  // both stored and applied.
  const std::int64_t n = std::clamp<std::int64_t>(steps, 1, 256);
  if (kb::Status st = kb::Defaults::standard()->setInt("norv_blend_steps", n); !st)
    ALog().xwarning("Blend Options: the step count could not be remembered: " + st.error().message);
  // The count has been stored by now. Without a selection to apply it to, that is all this does,
  // and a failed save does not stop the rebuild either.
  if (!appliesToSelection) return;
  auto rebuilt = std::make_shared<std::int64_t>(0);
  engine_step(
      [n, rebuilt](Engine& e, std::function<void()> done) {
        e.js_blend_set_steps_a(n, [&](std::int64_t r) { *rebuilt = r; });
        done();
      },
      [rebuilt](NorvDocManager& m) {
        if (*rebuilt == 0) m.present_refusal(kBlendOptionsRefusal);
      });
}

void NorvDocManager::apply_flatten_transparency(const std::string& background) {
  auto flattened = std::make_shared<bool>(false);
  engine_step(
      [background, flattened](Engine& e, std::function<void()> done) {
        e.js_flatten_transparency_a(background, [&](bool ok) { *flattened = ok; });
        done();
      },
      [flattened](NorvDocManager& m) {
        if (!*flattened) m.present_refusal(kFlattenRefusal);
        if (!m.engine_) return;
        // Flattened artwork may have nothing left to flatten, so the flag is asked for again,
        // after a refusal too.
        m.engine_->js_can_flatten_transparency_a([&m](bool ok) { m.flatten_transparency_available = ok; });
      });
}

void NorvDocManager::apply_create_gradient_mesh(std::int64_t rows, std::int64_t cols, int appearance,
                                                double highlight) {
  // The cast is not checked, so appearance has to be a value of the dialog's enumeration.
  const auto look = static_cast<NorvCreateGradientMeshDialogModel::Appearance>(appearance);
  // The colours are worked out now, from the seed as it stands, so the queued step is not affected
  // if the seed changes before it runs.
  const nlohmann::ordered_json colors =
      mesh_color_grid(mesh_seed_hex(create_gradient_mesh_seed), rows, cols, look, highlight);
  auto made = std::make_shared<bool>(false);
  engine_step(
      [rows, cols, colors, made](Engine& e, std::function<void()> done) {
        e.js_create_gradient_mesh_a("fill", rows, cols, colors, [&](bool ok) { *made = ok; });
        done();
      },
      [made](NorvDocManager& m) {
        if (!*made) m.present_refusal(kMeshRefusal);
        if (!m.engine_) return;
        // The mesh may have replaced the fill that the seed came from, so the seed is read again
        // for the next mesh.
        m.engine_->js_mesh_seed_fill_a([&m](std::string seed) { m.create_gradient_mesh_seed = std::move(seed); });
      });
}

void NorvDocManager::run_object_mosaic(std::int64_t tilesWide, std::int64_t tilesHigh, double spacingX, double spacingY,
                                       bool grayscale, bool deleteRaster) {
  auto made = std::make_shared<bool>(false);
  // Everything is captured by value because the step runs after this method returns. The result
  // cell is a shared pointer, so its copies still refer to one value.
  engine_step(
      [=](Engine& e, std::function<void()> done) {
        e.js_object_mosaic_a(tilesWide, tilesHigh, spacingX, spacingY, grayscale, deleteRaster,
                             [&](bool ok) { *made = ok; });
        // The image is gone from the Links palette.
        if (*made && deleteRaster) e.js_list_images_a();
        done();
      },
      [made](NorvDocManager& m) {
        if (!*made) m.present_refusal(kMosaicRefusal);
        if (!m.engine_) return;
        // The optional is stored as it comes, so an empty answer clears the old size, for instance
        // when the image was deleted with the mosaic.
        m.engine_->js_mosaic_target_a(
            [&m](std::optional<std::pair<double, double>> size) { m.object_mosaic_size = size; });
      });
}

// ---------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------

namespace {

// Builds a row for an operation without a result. The row keeps op and copies it into a new step
// on each use, so op must not hold references to short-lived data.
template <class Op>
NorvCommandRow step_row(std::string action, Op op) {
  return {std::move(action), [op](NorvDocManager& m, const NorvCommand&) { m.engine_step(plain_step(op)); }, {}};
}

// Suits methods that take no arguments, so the command's represented value is not passed on.
NorvCommandRow manager_row(std::string action, void (NorvDocManager::*fn)()) {
  return {std::move(action), [fn](NorvDocManager& m, const NorvCommand&) { (m.*fn)(); }, {}};
}

// Hide, show, lock and unlock change what the Layers palette lists.
template <class Op>
NorvCommandRow layers_row(std::string action, Op op) {
  return {std::move(action),
          [op](NorvDocManager& m, const NorvCommand&) {
            // The palette refresh is the follow-up and not part of the step, so it sees the new
            // state and is skipped if the operation throws. It uses mm because m is only borrowed
            // while the command is handled.
            m.engine_step(plain_step(op), [](NorvDocManager& mm) { mm.svg_layers_vm.scheduleRefresh(); });
          },
          {}};
}

}  // namespace

// Fills the table with three kinds of rows. step_row is for engine operations with nothing to
// report, manager_row for methods that show refusals, refresh flags or try the canvas first, and
// layers_row for changes the Layers palette must follow. Rows that need the command's represented
// value are written out.
void add_object_structure_commands(NorvCommandTable& t) {
  // Arrange and group.
  t.add(step_row("x_bring_to_front", [](Engine& e) { e.js_move_to_front_a(); }));
  t.add(step_row("x_bring_forward", [](Engine& e) { e.js_move_up_a(); }));
  t.add(step_row("x_send_backward", [](Engine& e) { e.js_move_down_a(); }));
  t.add(step_row("x_send_to_back", [](Engine& e) { e.js_move_to_back_a(); }));
  t.add(step_row("x_group", [](Engine& e) { e.js_group_a(); }));
  t.add(step_row("x_ungroup", [](Engine& e) { e.js_ungroup_a(); }));
  // Structure.
  t.add(manager_row("x_object_join", &NorvDocManager::x_object_join));
  t.add(step_row("x_compound_make", [](Engine& e) { e.js_compound_make_a(); }));
  t.add(step_row("x_compound_release", [](Engine& e) { e.js_compound_release_a(); }));
  t.add(manager_row("x_blend_make", &NorvDocManager::x_blend_make));
  t.add(manager_row("x_blend_release", &NorvDocManager::x_blend_release));
  t.add(manager_row("x_crop_marks_make", &NorvDocManager::x_crop_marks_make));
  t.add(manager_row("x_crop_marks_release", &NorvDocManager::x_crop_marks_release));
  t.add(step_row("x_mask_make", [](Engine& e) { e.js_clip_make_a(); }));
  t.add(step_row("x_mask_release", [](Engine& e) { e.js_clip_release_a(); }));
  t.add(step_row("x_convert_to_path", [](Engine& e) { e.js_convert_to_path_a(); }));
  t.add(manager_row("x_reorient_path", &NorvDocManager::x_reorient_path));
  t.add(step_row("x_reset_bounding_box", [](Engine& e) { e.js_reset_bounding_box_a(); }));
  t.add(manager_row("x_expand_appearance", &NorvDocManager::x_expand_appearance));
  // Paths.
  t.add(manager_row("x_outline_stroke", &NorvDocManager::x_outline_stroke));
  t.add(manager_row("x_smooth_path", &NorvDocManager::x_smooth_path));
  // Pathfinder: the item's operation name.
  t.add({"x_pathfinder",
         [](NorvDocManager& m, const NorvCommand& c) {
           // A command without an operation name is ignored, so no step is queued and the operand
           // record is not refreshed.
           if (c.represented) m.run_pathfinder(*c.represented);
         },
         {}});
  t.add({"x_pathfinder_ex",
         [](NorvDocManager& m, const NorvCommand& c) {
           if (c.represented) m.run_pathfinder_ex(*c.represented);
         },
         {}});
  // Selection, visibility, paste in place.
  t.add({"x_select_advanced", [](NorvDocManager& m, const NorvCommand& c) { m.x_select_advanced(c.represented); }, {}});
  // The optional is passed on unopened, as the method itself handles a missing criterion.
  t.add({"x_select_same", [](NorvDocManager& m, const NorvCommand& c) { m.x_select_same(c.represented); }, {}});
  t.add({"x_deselect_all",
         [](NorvDocManager& m, const NorvCommand&) {
           // Deselecting goes straight to the canvas, so it takes effect at once and not as a
           // queued engine step.
           if (auto c = m.canvas()) c->deselectAllSelection();
         },
         {}});
  t.add(layers_row("x_hide_selection", [](Engine& e) { e.js_hide_selection_a(); }));
  t.add(layers_row("x_show_all", [](Engine& e) { e.js_show_all_a(); }));
  t.add(layers_row("x_lock_selection", [](Engine& e) { e.js_lock_selection_a(); }));
  t.add(layers_row("x_unlock_all", [](Engine& e) { e.js_unlock_all_a(); }));
  t.add(step_row("x_paste_in_front", [](Engine& e) { e.js_paste_in_place_a("front"); }));
  // Both paste rows use one engine operation and differ only in the side they name.
  t.add(step_row("x_paste_in_back", [](Engine& e) { e.js_paste_in_place_a("back"); }));
  // Type.
  t.add(manager_row("x_fit_rect_to_text", &NorvDocManager::x_fit_rect_to_text));
  t.add(manager_row("x_type_fit_headline", &NorvDocManager::x_type_fit_headline));
  t.add(manager_row("x_type_wrap_make", &NorvDocManager::x_type_wrap_make));
  t.add(manager_row("x_type_wrap_release", &NorvDocManager::x_type_wrap_release));
  t.add(manager_row("x_text_thread_create", &NorvDocManager::x_text_thread_create));
  t.add(manager_row("x_text_thread_release", &NorvDocManager::x_text_thread_release));
  t.add(manager_row("x_text_thread_remove", &NorvDocManager::x_text_thread_remove));
}

}  // namespace docmanager
