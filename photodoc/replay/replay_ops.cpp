// The table of photo-replay operations. One row per call; a row reads its
// arguments, runs the call (a history step where the call edits), and
// answers with a JSON result or an error text. Add new rows at the end of
// the table in ops().
#include <nlohmann/json.hpp>

#include "photodoc/color_lookup.h"
#include "photodoc/doc_view.h"
#include "photodoc/hsl_curves.h"
#include "photodoc/history/document_changes.h"
#include "photodoc/history/layer_changes.h"
#include "photodoc/history/pixel_tx.h"
#include "photodoc/replay/photo_replay.h"
#include "raster/colour/adjustments.h"
#include "raster/colour/hue_saturation.h"
#include "raster/colour/levels.h"
#include "raster/colour/lut_command.h"
#include "raster/paint/stroke.h"
#include "raster/paint/tool_state.h"

namespace photodoc::replay {

namespace {

using nlohmann::json;

// Guards the positional reads that follow, because indexing a const JSON array past its end is
// undefined and not an error. Extra arguments pass, so a caller with optional ones asks just for
// the required count.
bool need(const json& args, std::size_t n, std::string& error) {
  if (args.size() >= n) return true;
  error = "expected " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
  return false;
}

IRect rect_arg(const json& a) {
  // Thrown, not returned, so a rectangle of the wrong shape ends the operation from any depth.
  // run_line catches it together with the library's own type errors and answers "bad arguments";
  // this text does not reach the output line.
  if (!a.is_array() || a.size() != 4) throw json::type_error::create(302, "rect must be [top, left, bottom, right]", nullptr);
  return {a[0].get<std::int32_t>(), a[1].get<std::int32_t>(), a[2].get<std::int32_t>(), a[3].get<std::int32_t>()};
}

// The same order as rect_arg reads, so a result can be passed back as an argument.
json rect_json(const IRect& r) { return json::array({r.top, r.left, r.bottom, r.right}); }

// Records one already-built change as its own step.
bool record_step(Context& ctx, const std::string& label, RasterChangePtr change, bool apply, std::string& error) {
  // The step is opened here and closed by the commit below, so a caller must not hold one of its
  // own. On refusal the change is dropped without being applied and the document stays as it was.
  PixelTx tx = ctx.history.begin(ctx.doc, label);
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  if (apply) {
    tx.apply_and_push(std::move(change));
  } else {
    tx.push(change);
  }
  tx.commit();
  return true;
}

// ---------------------------------------------------------------------------
// Layer tree and properties
// ---------------------------------------------------------------------------

bool op_insert(Context& ctx, const json& args, json& result, std::string& error) {
  // [parent id, index, kind ("pixel" or "group"), name]
  if (!need(args, 2, error)) return false;
  // Parent 0 stands for the top level of the tree, which is why the group check further down lets
  // it through.
  const auto parent = args[0].get<std::uint64_t>();
  const auto index = args[1].get<std::int32_t>();
  const std::string kind = args.size() > 2 ? args[2].get<std::string>() : "pixel";
  LayerPtr layer;
  if (kind == "group") {
    layer = std::make_unique<GroupLayer>();
  } else if (kind == "pixel") {
    auto p = std::make_unique<PixelLayer>();
    // Multichannel has no fixed count and gives 0, so at least one plane is made; an RGB document
    // gets 3.
    const int n = std::max(1, colour_plane_count(ctx.doc.mode));
    if (!p->reset_planes(ctx.doc.canvas(), n, true, 0, 0)) {
      error = "out of memory";
      return false;
    }
    // A layer in a 16-bit document needs its exact twins as well; they are derived from the 8-bit
    // planes just set up.
    if (ctx.doc.depth == 16) p->derive_deep_from_proxy();
    layer = std::move(p);
  } else {
    error = "unknown layer kind '" + kind + "'";
    return false;
  }
  // Checked before a step is opened, so a wrong parent leaves no trace in the history.
  if (parent != 0 && !as_group(ctx.doc.layers.find(parent))) {
    error = "parent is not a group";
    return false;
  }
  // The default name is numbered one above the last id given out: with last_id 4 it is "Layer 5".
  layer->name = args.size() > 3 ? args[3].get<std::string>() : "Layer " + std::to_string(ctx.doc.layers.last_id + 1);
  auto change = std::make_unique<LayerInsertChange>(std::move(layer), parent, index);
  // Ownership moves into the step but the new id is wanted afterwards, so a plain pointer is kept.
  // It may be read only after record_step succeeds: a refused step destroys the change, and after
  // a commit it is the history that keeps it alive.
  LayerInsertChange* raw = change.get();
  if (!record_step(ctx, "New Layer", std::move(change), true, error)) return false;
  result = raw->layer_id();
  return true;
}

bool op_remove(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  // LayerRemoveChange is built from the document while the layer is still in the tree, so an
  // unknown id has to be turned away first.
  if (!ctx.doc.layers.find(id)) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  if (!record_step(ctx, "Delete Layer", std::make_unique<LayerRemoveChange>(ctx.doc, id), true, error)) return false;
  result = true;
  return true;
}

bool op_move(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, new parent id, index]
  if (!need(args, 3, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  const auto parent = args[1].get<std::uint64_t>();
  const auto index = args[2].get<std::int32_t>();
  // Try the move on the tree first: a refused move records nothing.
  const LayerStack::Location at = ctx.doc.layers.locate(id);
  if (!at.list) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  // The old place is noted before the trial move changes the tree; a top-level layer has no parent
  // node and is noted as 0.
  const std::uint64_t old_parent = at.parent ? at.parent->id : 0;
  const int old_index = at.index;
  if (!ctx.doc.layers.move(id, parent, index)) {
    error = "move refused";
    return false;
  }
  // The trial is taken back so that LayerReorderChange is built from the tree as it stood before,
  // and applying the recorded step then makes the move.
  ctx.doc.layers.move(id, old_parent, old_index);
  if (!record_step(ctx, "Move Layer", std::make_unique<LayerReorderChange>(ctx.doc, id, parent, index), true, error)) {
    return false;
  }
  // Read back from the tree after the move, so the answer is the place the layer got and not the
  // index asked for.
  result = ctx.doc.layers.index_of(id);
  return true;
}

bool op_set_props(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, {"name", "visible", "locked", "clipToBelow", "opacity", "blend"}]
  if (!need(args, 2, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  Layer* l = ctx.doc.layers.find(id);
  if (!l) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  const json& p = args[1];
  // The edits go to a copy, and the layer changes only when the recorded step is applied. A field
  // of the wrong type throws on the way and leaves the layer untouched.
  const LayerProps before = capture_layer_props(*l);
  LayerProps after = before;
  // Each key is tested before it is read, since reading a missing key of const JSON is undefined;
  // absent fields keep their old value. When the second argument is not an object, contains finds
  // nothing and the call ends as "nothing changes".
  if (p.contains("name")) after.name = p["name"].get<std::string>();
  if (p.contains("visible")) after.visible = p["visible"].get<bool>();
  if (p.contains("locked")) after.locked = p["locked"].get<bool>();
  if (p.contains("clipToBelow")) after.clipToBelow = p["clipToBelow"].get<bool>();
  // Clamped before the narrowing cast, which would wrap: 300 becomes 255 and not 44.
  if (p.contains("opacity")) after.opacity = static_cast<std::uint8_t>(std::clamp(p["opacity"].get<int>(), 0, 255));
  // Blend values run from 0, so the highest one allowed is the count less one.
  if (p.contains("blend")) after.blend = static_cast<std::uint8_t>(std::clamp(p["blend"].get<int>(), 0, kBlendKeyCount - 1));
  if (after == before) {
    result = false;  // nothing changes, nothing recorded
    return true;
  }
  if (!record_step(ctx, "Layer Properties", std::make_unique<LayerPropsChange>(id, before, after), true, error)) {
    return false;
  }
  result = true;
  return true;
}

bool op_set_active(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  // Id 0 names no layer and needs no lookup. Unlike the property calls, selecting the layer that
  // is active already still records a step.
  if (id != 0 && !ctx.doc.layers.find(id)) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  if (!record_step(ctx, "Select Layer", std::make_unique<ActiveLayerChange>(ctx.doc.active, id), true, error)) {
    return false;
  }
  result = id;
  return true;
}

bool op_grow_to_cover(Context& ctx, const json& args, json& result, std::string& error) {
  // [[top, left, bottom, right]] on the active layer
  if (!need(args, 1, error)) return false;
  const IRect r = rect_arg(args[0]);
  PixelLayer* p = ctx.doc.active_pixel_layer();
  if (!p) {
    error = "no active pixel layer";
    return false;
  }
  // With nothing to grow, the present bounds are the answer and no step appears in the history.
  if (r.empty() || (!p->bounds.empty() && contains(p->bounds, r))) {
    result = rect_json(p->bounds);
    return true;
  }
  PixelTx tx = ctx.history.begin(ctx.doc, "Grow Layer");
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  // The old state has to be taken before grow_to_cover changes the layer, and the new one after it
  // but before the push. In any other order undo or redo would bring back the wrong bounds.
  auto change = LayerBoundsChange::capture_before(*p);
  if (change->copy_failed() || !PixelLayer::grow_to_cover(*p, r, ctx.doc.mode)) {
    error = "the layer cannot grow to cover the rectangle";
    return false;  // the transaction rolls back on its way out
  }
  change->capture_after(*p);
  RasterChangePtr rc = std::move(change);
  tx.push(rc);
  tx.commit();
  result = rect_json(p->bounds);
  return true;
}

bool op_convert_depth(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  // The history is handed on to convert_depth_step, so no transaction is opened here; its failure
  // text comes back through error.
  if (!convert_depth_step(ctx.doc, ctx.history, args[0].get<int>(), &error)) return false;
  result = ctx.doc.depth;
  return true;
}

bool op_validate(Context& ctx, const json&, json& result, std::string& error) {
  if (!ctx.doc.validate(&error)) return false;
  result = true;
  return true;
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

bool op_select_rect(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  // On a 100 × 100 canvas [-10, 20, 50, 300] becomes [0, 20, 50, 100]. A rectangle wholly outside
  // comes out as zeros, and the call then acts as a deselect.
  const IRect r = intersect(rect_arg(args[0]), ctx.doc.canvas());
  // Taken before rect and mask are written, or undo would return to the new selection. If the step
  // is refused it is simply dropped.
  auto change = SelectionChange::capture_before(ctx.doc);
  PixelTx tx = ctx.history.begin(ctx.doc, r.empty() ? "Deselect" : "Select");
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  ctx.doc.selection.rect = r;
  // A mask left over from an earlier selection would not belong to the new rectangle.
  ctx.doc.selection.mask.reset();
  RasterChangePtr rc = std::move(change);
  tx.push(rc);
  tx.commit();
  result = rect_json(ctx.doc.selection.rect);
  return true;
}

bool op_deselect(Context& ctx, const json&, json& result, std::string& error) {
  if (ctx.doc.selection.rect.empty() && !ctx.doc.selection.mask) {
    result = false;
    return true;
  }
  // An empty rectangle takes the same path as a selection and gets the label "Deselect". The early
  // return above keeps such a step out of the history when nothing is selected.
  return op_select_rect(ctx, json::array({json::array({0, 0, 0, 0})}), result, error);
}

// ---------------------------------------------------------------------------
// History
// ---------------------------------------------------------------------------

bool op_undo(Context& ctx, const json&, json& result, std::string&) {
  // The history's own answer is passed on as the result, so the operation itself does not fail
  // when no step can be undone.
  result = ctx.history.undo(ctx.doc);
  return true;
}

bool op_redo(Context& ctx, const json&, json& result, std::string&) {
  result = ctx.history.redo(ctx.doc);
  return true;
}

bool op_jump_to(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  result = ctx.history.jump_to(ctx.doc, args[0].get<std::uint64_t>());
  return true;
}

bool op_mark_clean(Context& ctx, const json&, json& result, std::string&) {
  ctx.history.mark_clean();
  // Answers with the history position at which the document now counts as clean.
  result = ctx.history.cursor();
  return true;
}

bool op_is_dirty(Context& ctx, const json&, json& result, std::string&) {
  result = ctx.history.is_dirty();
  return true;
}

// ---------------------------------------------------------------------------
// Engine functions
// ---------------------------------------------------------------------------

// [channel, band, band, band, band]; a band is [black, gray, white, low,
// high, gamma] (master, red, green, blue); missing bands are the default.
bool levels_table(const json& args, std::int32_t& channel, TesselRGBLookUpTable& table, std::string& error) {
  if (!need(args, 1, error)) return false;
  channel = args[0].get<std::int32_t>();
  TesselLevelsBandValue bands[4];
  // Each band starts from the default and is replaced only when an argument exists. [channel,
  // band] has size 2, so i = 0 passes (1 < 2) and i = 1 does not (2 < 2): red, green and blue keep
  // the default. Arguments after the fifth are ignored.
  for (int i = 0; i < 4; ++i) {
    tessel_levels_band_default(&bands[i]);
    if (static_cast<std::size_t>(i + 1) < args.size()) {
      const json& b = args[static_cast<std::size_t>(i + 1)];
      if (!b.is_array() || b.size() != 6) {
        error = "a band is [black, gray, white, low, high, gamma]";
        return false;
      }
      bands[i] = {b[0].get<std::int32_t>(), b[1].get<std::int32_t>(), b[2].get<std::int32_t>(),
                  b[3].get<std::int32_t>(), b[4].get<std::int32_t>(), b[5].get<std::int32_t>()};
    }
  }
  // Only the shape of the bands is checked above; their values are left to the engine. A refusal
  // comes before a step is opened, so nothing needs to be rolled back.
  if (tessel_levels_make_rgb_lut(bands, 4, &table) != TESSEL_OK) {
    error = "tessel_levels_make_rgb_lut refused the bands";
    return false;
  }
  return true;
}

// The whole planes; the engine refuses while a selection restricts the edit.
bool op_levels(Context& ctx, const json& args, json& result, std::string& error) {
  std::int32_t channel = -1;
  TesselRGBLookUpTable table;
  if (!levels_table(args, channel, table, error)) return false;
  // The lambda holds channel and table by reference, which works because run_engine_edit calls the
  // kernel before it returns.
  return run_engine_edit(
      ctx, "Levels", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) { return tessel_image_document_apply_levels_lut_whole_image(d, channel, &table); },
      result, error);
}

// Follows the selection.
bool op_levels_command(Context& ctx, const json& args, json& result, std::string& error) {
  std::int32_t channel = -1;
  TesselRGBLookUpTable table;
  if (!levels_table(args, channel, table, error)) return false;
  return run_engine_edit(
      ctx, "Levels", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        // Starts as null so that the free below is not given an unset pointer when the engine
        // fails without handing a command back. The free runs on success and on failure alike, and
        // the saved code decides what happens to the step.
        TesselLevelsCommand* command = nullptr;
        const TesselError code = tessel_image_document_perform_levels_lut_command(d, channel, &table, &command);
        tessel_levels_command_free(command);
        return code;
      },
      result, error);
}

bool op_invert(Context& ctx, const json& args, json& result, std::string& error) {
  // Without an argument the channel is -1, the same value op_threshold passes for its master
  // curve.
  const std::int32_t channel = args.empty() ? -1 : args[0].get<std::int32_t>();
  return run_engine_edit(
      ctx, "Invert", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        TesselLevelsCommand* command = nullptr;
        const TesselError code = tessel_image_document_perform_invert_command(d, channel, &command);
        // The history keeps the undo state; the engine's own command is not needed.
        tessel_levels_command_free(command);
        return code;
      },
      result, error);
}

// Runs a lookup-table command and frees the engine's own command (the
// history keeps the undo state).
template <class Perform>
TesselError run_levels_command(Perform perform) {
  TesselLevelsCommand* command = nullptr;
  const TesselError code = perform(&command);
  tessel_levels_command_free(command);
  return code;
}

// [channel, master, red, green, blue]: 256-entry curves, the missing ones the identity.
bool op_curves(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  const std::int32_t channel = args[0].get<std::int32_t>();
  TesselArbitraryMaps maps;
  tessel_arbitrary_maps_identity(&maps);
  // These pointers lead into maps, so copying a curve through them fills the struct handed to the
  // engine. Argument i goes to curves[i - 1]: args[3] lands in green.
  std::uint8_t* curves[4] = {maps.master, maps.red, maps.green, maps.blue};
  for (std::size_t i = 1; i < args.size() && i <= 4; ++i) {
    const std::vector<std::uint8_t> curve = args[i].get<std::vector<std::uint8_t>>();
    // The copy below writes as many bytes as the curve has, so a longer curve would run past the
    // end of its table and a shorter one would leave a mix with the identity.
    if (curve.size() != 256) {
      error = "a curve has 256 entries";
      return false;
    }
    std::copy(curve.begin(), curve.end(), curves[i - 1]);
  }
  return run_engine_edit(
      ctx, "Curves", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        return run_levels_command([&](TesselLevelsCommand** command) {
          return tessel_image_document_perform_arbitrary_map_command(d, channel, &maps, command);
        });
      },
      result, error);
}

// [level]: values at or above the level become white, the others black
// (a master curve of two steps, so it acts on the luminance of a colour).
bool op_threshold(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 1, error)) return false;
  const std::int32_t level = args[0].get<std::int32_t>();
  // Outside this range the picture would lose all content: level 0 would turn every entry white
  // and level 256 every entry black.
  if (level < 1 || level > 255) {
    error = "the level is 1...255";
    return false;
  }
  TesselArbitraryMaps maps;
  tessel_arbitrary_maps_identity(&maps);
  // With level 128, entries 0..127 become 0 and 128..255 become 255. The red, green and blue
  // curves stay the identity.
  for (int i = 0; i < 256; ++i) maps.master[i] = i >= level ? 255 : 0;
  return run_engine_edit(
      ctx, "Threshold", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        return run_levels_command([&](TesselLevelsCommand** command) {
          return tessel_image_document_perform_arbitrary_map_command(d, -1, &maps, command);
        });
      },
      result, error);
}

// [channel, levels]
bool op_posterize(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 2, error)) return false;
  // The number of levels is not checked here. A code other than TESSEL_OK makes run_engine_edit
  // cancel the step and put that code into the error text.
  const std::int32_t channel = args[0].get<std::int32_t>(), levels = args[1].get<std::int32_t>();
  return run_engine_edit(
      ctx, "Posterize", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        TesselPosterizeCommand* cell = nullptr;
        const TesselError code = tessel_image_document_perform_posterize_command(d, channel, levels, &cell);
        tessel_posterize_command_free(cell);
        return code;
      },
      result, error);
}

// [channel, entire image (0 or 1)]
bool op_equalize(Context& ctx, const json& args, json& result, std::string& error) {
  // Both arguments are optional, so need is not called: an empty list means channel -1 with entire
  // 0.
  const std::int32_t channel = args.empty() ? -1 : args[0].get<std::int32_t>();
  const int entire = args.size() > 1 ? args[1].get<int>() : 0;
  return run_engine_edit(
      ctx, "Equalize", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        return run_levels_command([&](TesselLevelsCommand** command) {
          return tessel_image_document_perform_equalize_command(d, channel, entire, command);
        });
      },
      result, error);
}

// [channel, hue, saturation, range, colorize]
bool op_hue_saturation(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 4, error)) return false;
  const std::int32_t channel = args[0].get<std::int32_t>();
  // Colorize is an optional fifth argument. Comparing with 0 before the cast makes it exactly 0 or
  // 1; a plain cast would turn 256 into 0.
  const TesselHueSaturationParams params{args[1].get<std::int32_t>(), args[2].get<std::int32_t>(),
                                         args[3].get<std::int32_t>(),
                                         static_cast<std::uint8_t>(args.size() > 4 && args[4].get<int>() != 0)};
  return run_engine_edit(
      ctx, "Hue/Saturation", TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        TesselHueSaturationCommand* command = nullptr;
        const TesselError code = tessel_image_document_perform_hue_saturation_command(d, channel, params, &command);
        tessel_hue_saturation_command_free(command);
        return code;
      },
      result, error);
}

// The history label of a painting tool.
std::string paint_label(std::int32_t tool_code) {
  // The three stamp codes share one label. A code not listed is labelled "Brush" but still goes to
  // the engine unchanged, so the label does not tell whether the code is accepted.
  switch (tool_code) {
    case TESSEL_TOOL_ERASER: return "Eraser";
    case TESSEL_TOOL_PENCIL: return "Pencil";
    case TESSEL_TOOL_BLUR: return "Blur";
    case TESSEL_TOOL_SHARPEN: return "Sharpen";
    case TESSEL_TOOL_SMUDGE: return "Smudge";
    case TESSEL_TOOL_AIRBRUSH: return "Airbrush";
    case TESSEL_TOOL_STAMP_CLONE:
    case TESSEL_TOOL_STAMP_REVERT:
    case TESSEL_TOOL_STAMP_SOURCE: return "Rubber Stamp";
    default: return "Brush";
  }
}

// [tip, tool code, mode, spacing, fade, rate, [[row, column], ...], colour,
// background]: one stroke through the points with a built-in tip, kept
// inside the selection; the background defaults to the colour.
bool op_paint_stroke(Context& ctx, const json& args, json& result, std::string& error) {
  if (!need(args, 8, error)) return false;
  const std::int32_t tip = args[0].get<std::int32_t>(), tool = args[1].get<std::int32_t>();
  const std::int32_t mode = args[2].get<std::int32_t>(), spacing = args[3].get<std::int32_t>();
  const std::int32_t fade = args[4].get<std::int32_t>(), rate = args[5].get<std::int32_t>();
  // The shapes of points and colours are checked before run_engine_edit opens a step. At least one
  // point is needed, and a single one is enough.
  if (!args[6].is_array() || args[6].empty()) {
    error = "points must be a list of [row, column]";
    return false;
  }
  std::vector<TesselPoint> points;
  for (const json& p : args[6]) {
    if (!p.is_array() || p.size() != 2) {
      error = "points must be a list of [row, column]";
      return false;
    }
    // Row first, then column, in line with rectangles that give top before left.
    points.push_back(tessel_point_make(p[0].get<std::int32_t>(), p[1].get<std::int32_t>()));
  }
  const std::vector<std::uint8_t> colour = args[7].get<std::vector<std::uint8_t>>();
  const std::vector<std::uint8_t> background =
      args.size() > 8 ? args[8].get<std::vector<std::uint8_t>>() : colour;
  // A background left out is a copy of the colour and so passes the length test by itself; an
  // empty colour is refused in either case.
  if (colour.empty() || background.size() < colour.size()) {
    error = "colour and background need the same bytes";
    return false;
  }
  return run_engine_edit(
      ctx, paint_label(tool), TesselDocView::colour_planes, true,
      [&](TesselImageDocument* d) {
        // The engine borrows the point and colour buffers, which are locals here and live until
        // run_engine_edit has returned.
        return tessel_image_document_paint_stroke_u8(d, tip, tool, mode, spacing, fade, rate, points.data(),
                                                     static_cast<std::int32_t>(points.size()), colour.data(),
                                                     static_cast<std::int32_t>(colour.size()), background.data(),
                                                     static_cast<std::int32_t>(background.size()));
      },
      result, error);
}

// ---------------------------------------------------------------------------
// Compositing: pixels to composite, blend-if, effects, masks, adjustments
// ---------------------------------------------------------------------------

std::uint8_t byte_arg(const json& v) { return static_cast<std::uint8_t>(std::clamp(v.get<int>(), 0, 255)); }

// Fills rect (document coordinates) of the active pixel layer with a colour
// that runs from rgb0 and alpha0 at the left edge to rgb1 and alpha1 at the
// right edge, as one step.
bool fill_active(Context& ctx, const IRect& rect, const json& c0, const json& c1, int a0, int a1,
                 const std::string& label, json& result, std::string& error) {
  PixelLayer* p = ctx.doc.active_pixel_layer();
  if (!p) {
    error = "no active pixel layer";
    return false;
  }
  if (!c0.is_array() || c0.size() != 3 || !c1.is_array() || c1.size() != 3) {
    error = "a colour is [red, green, blue]";
    return false;
  }
  // Clipped to the layer's bounds only; the selection plays no part in a fill. A rectangle that
  // misses the layer answers false and records nothing.
  const IRect area = intersect(rect, p->bounds);
  if (area.empty()) {
    result = false;
    return true;
  }
  PixelTx tx = ctx.history.begin(ctx.doc, label);
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  // The old pixels must be in the transaction before the loops overwrite them. If a colour entry
  // is not a number, get throws in the middle of the fill and the open transaction rolls back what
  // was written.
  tx.capture_layer(p->id, area);
  const int n = static_cast<int>(p->planes.size());
  // The last column has t = width - 1, so dividing by that number makes the right edge exact. An
  // area one column wide would divide by 0; with the floor of 1 it takes the left colour.
  const int span = std::max(1, area.width() - 1);
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    for (std::int32_t x = area.left; x < area.right; ++x) {
      const int t = x - area.left;
      // Weighted mean, rounded by adding half the span. From 0 to 255 over 5 columns the span is
      // 4: t = 1 gives (0 × 3 + 255 × 1 + 2) / 4 = 64 and t = 4 gives (1020 + 2) / 4 = 255. Two
      // equal ends give that value back unchanged.
      auto mix = [&](int u, int v) { return static_cast<std::uint8_t>((u * (span - t) + v * t + span / 2) / span); };
      // At most three colour planes are written: a layer with one plane takes just the first entry
      // of the colour, and a fourth plane keeps its content.
      for (int k = 0; k < n && k < 3; ++k) {
        // Plane rows and columns count from the layer's own corner, so document coordinates are
        // shifted by its bounds.
        p->planes[static_cast<std::size_t>(k)].row(y - p->bounds.top)[x - p->bounds.left] =
            mix(c0[static_cast<std::size_t>(k)].get<int>(), c1[static_cast<std::size_t>(k)].get<int>());
      }
      if (p->transparency) p->transparency->row(y - p->bounds.top)[x - p->bounds.left] = mix(a0, a1);
    }
  }
  // The loops wrote the 8-bit proxies, so in a 16-bit document the twins must be brought into line
  // over the same area; otherwise they would still hold the old colours.
  if (ctx.doc.depth == 16) p->update_deep_from_proxy(area);
  tx.mark_dirty(p->id, area);
  tx.commit();
  result = rect_json(area);
  return true;
}

bool op_fill_rect(Context& ctx, const json& args, json& result, std::string& error) {
  // [[top, left, bottom, right], [r, g, b], alpha]
  if (!need(args, 2, error)) return false;
  const int a = args.size() > 2 ? std::clamp(args[2].get<int>(), 0, 255) : 255;
  // A flat fill is a gradient with equal ends, so colour and alpha are each passed twice.
  return fill_active(ctx, rect_arg(args[0]), args[1], args[1], a, a, "Fill", result, error);
}

bool op_fill_gradient(Context& ctx, const json& args, json& result, std::string& error) {
  // [[top, left, bottom, right], [r, g, b] left, [r, g, b] right, alpha left, alpha right]
  if (!need(args, 3, error)) return false;
  const int a0 = args.size() > 3 ? std::clamp(args[3].get<int>(), 0, 255) : 255;
  // The right alpha follows the left one when it is not given: [rect, colour, colour, 128] has
  // alpha 128 across the whole area.
  const int a1 = args.size() > 4 ? std::clamp(args[4].get<int>(), 0, 255) : a0;
  return fill_active(ctx, rect_arg(args[0]), args[1], args[2], a0, a1, "Gradient", result, error);
}

// Records a change of one layer's properties made by `edit`.
bool edit_props(Context& ctx, const json& args, const std::function<bool(LayerProps&, std::string&)>& edit,
                json& result, std::string& error) {
  // Two arguments are demanded here so that the edit callbacks may read args[1] without a check of
  // their own.
  if (!need(args, 2, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  Layer* l = ctx.doc.layers.find(id);
  if (!l) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  const LayerProps before = capture_layer_props(*l);
  LayerProps after = before;
  // The callback works on a copy. When it fails or throws, the layer still has its old properties
  // and no step has been opened.
  if (!edit(after, error)) return false;
  if (after == before) {
    result = false;
    return true;
  }
  if (!record_step(ctx, "Layer Style", std::make_unique<LayerPropsChange>(id, before, after), true, error)) {
    return false;
  }
  result = true;
  return true;
}

bool range_arg(const json& a, BlendIfRange& r, std::string& error) {
  if (!a.is_array() || a.size() != 4) {
    error = "a blend-if range is [lowA, lowB, highA, highB]";
    return false;
  }
  r = {byte_arg(a[0]), byte_arg(a[1]), byte_arg(a[2]), byte_arg(a[3])};
  return true;
}

bool op_set_blend_if(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, {"channel": 0..3, "thisLayer": [4 bytes], "underlying": [4 bytes]}]
  return edit_props(
      ctx, args,
      [&](LayerProps& p, std::string& err) {
        const json& o = args[1];
        // Fields not given keep the layer's values, and a range that is given replaces all four of
        // its limits at once. A bad range after a good one loses both, since the copy is thrown
        // away.
        if (o.contains("channel")) p.blendIf.channel = std::clamp(o["channel"].get<int>(), 0, 3);
        if (o.contains("thisLayer") && !range_arg(o["thisLayer"], p.blendIf.thisLayer, err)) return false;
        if (o.contains("underlying") && !range_arg(o["underlying"], p.blendIf.underlying, err)) return false;
        return true;
      },
      result, error);
}

bool op_set_effects(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, {"cornerRadius": {"enabled", "radius"}, "dropShadow": {...}, ...}]:
  // the fields given replace those of the layer's effects.
  return edit_props(
      ctx, args,
      [&](LayerProps& p, std::string&) {
        const json& o = args[1];
        // A reference into the copied properties: everything below edits that copy, which
        // edit_props then compares with the old state before it records a step.
        LayerEffects& e = p.effects;
        // Shared by the effects that have a single colour. Each component is optional and
        // "opacity" goes into the last reference, so giving just "opacity" keeps the colour.
        auto colour = [](const json& j, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t& a) {
          if (j.contains("r")) r = byte_arg(j["r"]);
          if (j.contains("g")) g = byte_arg(j["g"]);
          if (j.contains("b")) b = byte_arg(j["b"]);
          if (j.contains("opacity")) a = byte_arg(j["opacity"]);
        };
        if (o.contains("cornerRadius")) {
          const json& j = o["cornerRadius"];
          if (j.contains("enabled")) e.cornerRadius.enabled = j["enabled"].get<bool>();
          // A negative radius is held at 0.
          if (j.contains("radius")) e.cornerRadius.radius = std::max(0.f, j["radius"].get<float>());
        }
        if (o.contains("dropShadow")) {
          const json& j = o["dropShadow"];
          DropShadowEffect& d = e.dropShadow;
          if (j.contains("enabled")) d.enabled = j["enabled"].get<bool>();
          colour(j, d.r, d.g, d.b, d.opacity);
          if (j.contains("angle")) d.angle = j["angle"].get<float>();
          if (j.contains("distance")) d.distance = j["distance"].get<float>();
          if (j.contains("size")) d.size = j["size"].get<float>();
        }
        if (o.contains("colorOverlay")) {
          const json& j = o["colorOverlay"];
          ColorOverlayEffect& c = e.colorOverlay;
          if (j.contains("enabled")) c.enabled = j["enabled"].get<bool>();
          colour(j, c.r, c.g, c.b, c.opacity);
        }
        if (o.contains("gradientOverlay")) {
          // {"enabled", "from": [r, g, b], "to": [r, g, b], "opacity", "angle"}
          const json& j = o["gradientOverlay"];
          GradientOverlayEffect& gr = e.gradientOverlay;
          if (j.contains("enabled")) gr.enabled = j["enabled"].get<bool>();
          if (j.contains("from")) {
            const json& c = j["from"];
            // at() throws for a list that is too short or a value that is no array, where plain
            // indexing would be undefined; run_line then answers "bad arguments". Entries after
            // the third are ignored.
            gr.r1 = byte_arg(c.at(0)), gr.g1 = byte_arg(c.at(1)), gr.b1 = byte_arg(c.at(2));
          }
          if (j.contains("to")) {
            const json& c = j["to"];
            gr.r2 = byte_arg(c.at(0)), gr.g2 = byte_arg(c.at(1)), gr.b2 = byte_arg(c.at(2));
          }
          if (j.contains("opacity")) gr.opacity = byte_arg(j["opacity"]);
          if (j.contains("angle")) gr.angle = j["angle"].get<float>();
        }
        if (o.contains("stroke")) {
          const json& j = o["stroke"];
          StrokeEffect& s = e.stroke;
          if (j.contains("enabled")) s.enabled = j["enabled"].get<bool>();
          colour(j, s.r, s.g, s.b, s.opacity);
          if (j.contains("size")) s.size = j["size"].get<float>();
          // Held to 0..2, so -1 becomes 0 and 7 becomes 2.
          if (j.contains("position")) s.position = std::clamp(j["position"].get<int>(), 0, 2);
        }
        return true;
      },
      result, error);
}

bool op_set_mask(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, [top, left, bottom, right] mask bounds, fill, outside (0 or 255), [[rect, value], ...]]
  // or [id, null] to remove the mask.
  if (!need(args, 2, error)) return false;
  const auto id = args[0].get<std::uint64_t>();
  Layer* l = ctx.doc.layers.find(id);
  if (!l) {
    error = "no layer " + std::to_string(id);
    return false;
  }
  // The old mask is captured while the layer still has it. The new one is built completely before
  // the step opens, so empty bounds, a failed allocation or a malformed part leave both layer and
  // history as they were.
  auto change = MaskSwapChange::capture_before(id, *l);
  std::optional<LayerMask> mask;
  if (!args[1].is_null()) {
    const IRect b = rect_arg(args[1]);
    if (b.empty()) {
      error = "the mask bounds are empty";
      return false;
    }
    LayerMask m;
    m.bounds = b;
    // The plane is exactly as large as the bounds, and its row 0, column 0 is their top left
    // corner. Without a fill argument it starts at 255.
    m.plane = make_plane8(b.height(), b.width(), args.size() > 2 ? byte_arg(args[2]) : 255);
    if (!m.plane.has_data()) {
      error = "out of memory";
      return false;
    }
    // Only an explicit 0 gives 0; a missing value and every other number give 255.
    m.outside = args.size() > 3 && args[3].get<int>() == 0 ? 0 : 255;
    if (args.size() > 4) {
      for (const json& part : args[4]) {
        // Parts come in document coordinates and are clipped to the mask, then shifted to the
        // plane. With bounds [10, 20, 50, 60] the part [0, 0, 20, 30] is cut to [10, 20, 20, 30]
        // and fills [0, 0, 10, 10]. They are applied in order, so a later part overwrites an
        // earlier one.
        const IRect r = intersect(rect_arg(part.at(0)), b);
        if (!r.empty()) m.plane.fill_rect(offset(r, -b.top, -b.left), byte_arg(part.at(1)));
      }
    }
    mask = std::move(m);
  }
  PixelTx tx = ctx.history.begin(ctx.doc, "Layer Mask");
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  // When the second argument is null the new mask was never filled, so this same assignment
  // removes the layer's mask.
  l->mask = std::move(mask);
  RasterChangePtr rc = std::move(change);
  tx.push(rc);
  tx.commit();
  result = static_cast<bool>(l->mask);
  return true;
}

bool op_insert_adjustment(Context& ctx, const json& args, json& result, std::string& error) {
  // [parent id, index, kind, parameters]: "invert" (no parameters),
  // "hsl-curves" ({"hue": shift, "saturation": gain, "lightness": gain}, the
  // same at every hue), "color-lookup" (the text of a .cube file).
  if (!need(args, 3, error)) return false;
  const auto parent = args[0].get<std::uint64_t>();
  if (parent != 0 && !as_group(ctx.doc.layers.find(parent))) {
    error = "parent is not a group";
    return false;
  }
  auto layer = std::make_unique<AdjustmentLayer>();
  layer->adjustment_kind = args[2].get<std::string>();
  if (layer->adjustment_kind == "hsl-curves") {
    // A missing parameter object counts as an empty one, so each value falls back to its default:
    // shift 0 and both gains 1. A fourth argument that is not an object makes value throw.
    const json p = args.size() > 3 ? args[3] : json::object();
    std::vector<float> tables(kHslCurveValues, 1.f);
    const float shift = p.value("hue", 0.f), sat = p.value("saturation", 1.f), light = p.value("lightness", 1.f);
    // Three tables of 256 entries lie one after the other: hue in 0..255, saturation in 256..511,
    // lightness in 512..767. Round k = 10 sets entries 10, 266 and 522.
    for (int k = 0; k < 256; ++k) {
      tables[static_cast<std::size_t>(k)] = shift;
      tables[static_cast<std::size_t>(256 + k)] = sat;
      tables[static_cast<std::size_t>(512 + k)] = light;
    }
    layer->params = encode_hsl_curves(tables.data(), nullptr, 0);
  } else if (layer->adjustment_kind == "color-lookup") {
    // Only this kind needs the fourth argument, so the general check at the top asks for three.
    // The text is parsed before a step is opened, and a parse failure records nothing.
    if (!need(args, 4, error)) return false;
    const std::string text = args[3].get<std::string>();
    ColorLookup lut;
    if (!parse_cube_lut(text.data(), text.size(), lut, &error)) return false;
    layer->params = encode_color_lookup(lut);
  } else if (layer->adjustment_kind != "invert") {
    error = "unknown adjustment kind '" + layer->adjustment_kind + "'";
    return false;
  }
  layer->name = layer->adjustment_kind;
  // Kind, name and parameters must be complete before this line, because layer is empty once it
  // has been moved to the base type that the insert change takes.
  LayerPtr base = std::move(layer);
  auto change = std::make_unique<LayerInsertChange>(std::move(base), parent, args[1].get<std::int32_t>());
  LayerInsertChange* raw = change.get();
  if (!record_step(ctx, "New Adjustment Layer", std::move(change), true, error)) return false;
  result = raw->layer_id();
  return true;
}

bool op_set_group(Context& ctx, const json& args, json& result, std::string& error) {
  // [id, {"passThrough": bool}]
  if (!need(args, 2, error)) return false;
  GroupLayer* g = as_group(ctx.doc.layers.find(args[0].get<std::uint64_t>()));
  if (!g) {
    error = "not a group";
    return false;
  }
  g->passThrough = args[1].value("passThrough", g->passThrough);
  result = g->passThrough;
  return true;
}

}  // namespace

const std::vector<Op>& ops() {
  // Built on the first call and constant afterwards, so the pointers find_op hands out stay valid.
  // Names have to be unique: find_op stops at the first match, and a second row of the same name
  // would never run.
  static const std::vector<Op> table = {
      {"LayerStack::insert", op_insert},
      {"LayerStack::remove", op_remove},
      {"LayerStack::move", op_move},
      {"Layer::set_props", op_set_props},
      {"PhotoDocument::set_active", op_set_active},
      {"PixelLayer::grow_to_cover", op_grow_to_cover},
      {"convert_depth", op_convert_depth},
      {"PhotoDocument::validate", op_validate},
      {"select_rect", op_select_rect},
      {"deselect", op_deselect},
      {"undo", op_undo},
      {"redo", op_redo},
      {"jump_to", op_jump_to},
      {"mark_clean", op_mark_clean},
      {"is_dirty", op_is_dirty},
      {"tessel_image_document_apply_levels_lut_whole_image", op_levels},
      {"tessel_image_document_perform_levels_lut_command", op_levels_command},
      {"tessel_image_document_perform_invert_command", op_invert},
      {"tessel_image_document_paint_stroke_u8", op_paint_stroke},
      {"PixelLayer::fill_rect", op_fill_rect},
      {"PixelLayer::fill_gradient", op_fill_gradient},
      {"Layer::set_blend_if", op_set_blend_if},
      {"Layer::set_effects", op_set_effects},
      {"Layer::set_mask", op_set_mask},
      {"insert_adjustment", op_insert_adjustment},
      {"GroupLayer::set_pass_through", op_set_group},
      {"tessel_image_document_perform_arbitrary_map_command", op_curves},
      {"threshold", op_threshold},
      {"tessel_image_document_perform_posterize_command", op_posterize},
      {"tessel_image_document_perform_equalize_command", op_equalize},
      {"tessel_image_document_perform_hue_saturation_command", op_hue_saturation},
  };
  return table;
}

}  // namespace photodoc::replay
