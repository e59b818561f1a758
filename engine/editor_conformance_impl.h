/*
 * Turns interface calls into engine calls: a typical body takes the engine through self(), passes
 * the arguments on and wraps the Answer in the completion the engine expects. Most use done() for
 * an answer without a value or value() for one with a value; the rest build a lambda, because the
 * engine's values have to be packed into a struct, converted or cut down to a yes or no. These
 * completions report successes only, so an engine failure reaches the caller only if the value
 * itself tells it. With an empty Answer the engine's operation still runs.
 */
#pragma once
// Member definitions of NorvEditorConformance (see editor_conformance.h).
// Included where the conformance is instantiated: engine_conformance.cpp
// for the native engine, and tests.
#include <nlohmann/json.hpp>

#include "engine/editor_conformance.h"
#include "engine/library_ports.h"

namespace engine {
namespace conformance {

// An operation's own completion that hands its answer on as a success.
inline std::function<void()> done(Answer<void> a) {
  // The empty check sits inside the lambda, so the engine gets a callable completion even when the
  // caller passed an empty Answer; calling an empty std::function would throw. The Answer stays in
  // the closure and every run answers again, so the engine has to run its completion once. If it
  // never does, the caller hears nothing, as there is no fallback here.
  return [a = std::move(a)] {
    if (a) a(kb::Result<void>());
  };
}
// The counterpart of done() for an answer with a value. T is deduced from the Answer, so an
// Answer<bool> yields a std::function<void(bool)>. An Answer<void> cannot go through here, since a
// parameter of type void with a name is ill-formed; that is why done() exists beside it.
template <class T>
std::function<void(T)> value(Answer<T> a) {
  // The value arrives as the lambda's own object and is moved into the result, which spares a
  // second copy of a long string or list. False, zero and an empty optional are wrapped as
  // successes like any other value.
  return [a = std::move(a)](T v) {
    if (a) a(kb::Result<T>(std::move(v)));
  };
}
// Answers at once with an error, where done() and value() make a completion for later. With an
// empty Answer nothing happens.
template <class T>
void notBuilt(const Answer<T>& a, std::string_view operation) {
  if (a) a(notBuiltError(operation));
}
// A synchronous requirement that is not built yet has no way to answer: it
// writes the error to the log.
void logNotBuilt(std::string_view operation);

}  // namespace conformance

// Shorthand for the head of an out-of-line member: NORV_C::js_move_up_a(...) expands to a member
// template definition that returns void. The return type is built in, so supportsTool() and
// bridge_ready(), which return bool, are written out in full.
#define NORV_C template <class Engine> void NorvEditorConformance<Engine>

template <class Engine>
bool NorvEditorConformance<Engine>::supportsTool(norv_tool tool) const {
  return norvEngineSupportsTool(tool);
}
// This looks recursive but is not: self() is an Engine&, so lookup starts in the engine and stops
// at its own operation. Because Engine is a template parameter, the call is checked only at
// instantiation; an engine operation with unsuitable parameters shows up as an error there and not
// when this header is read. The same holds for the forwards below.
NORV_C::js_update_preferences_a(Answer<std::optional<std::string>> d) {
  self().js_update_preferences_a(conformance::value(std::move(d)));
}
NORV_C::js_set_paint_family_a(const std::string& family, Answer<void> d) {
  self().js_set_paint_family_a(family, conformance::done(std::move(d)));
}
NORV_C::js_set_host_name_a(const std::string& hostName, Answer<void> d) {
  self().js_set_host_name_a(hostName, conformance::done(std::move(d)));
}
NORV_C::js_set_diagnostics_enabled_a(bool enabled, Answer<void> d) {
  self().js_set_diagnostics_enabled_a(enabled, conformance::done(std::move(d)));
}
NORV_C::js_set_pixel_perfect_a(bool on, Answer<void> d) { self().js_set_pixel_perfect_a(on, conformance::done(std::move(d))); }
NORV_C::js_set_scale_strokes_a(bool on, Answer<void> d) { self().js_set_scale_strokes_a(on, conformance::done(std::move(d))); }
NORV_C::js_set_transform_pattern_tiles_a(bool on, Answer<void> d) {
  self().js_set_transform_pattern_tiles_a(on, conformance::done(std::move(d)));
}
NORV_C::js_set_native_rulers_a(bool visible, Answer<void> d) {
  self().js_set_native_rulers_a(visible, conformance::done(std::move(d)));
}
NORV_C::js_deselect_all_a(Answer<void> d) { self().js_deselect_all_a(conformance::done(std::move(d))); }
NORV_C::js_move_up_a(Answer<void> d) { self().js_move_up_a(conformance::done(std::move(d))); }
NORV_C::js_move_down_a(Answer<void> d) { self().js_move_down_a(conformance::done(std::move(d))); }
NORV_C::js_reorder_a(const std::string& direction, std::int64_t steps, Answer<void> d) {
  self().js_reorder_a(direction, steps, conformance::done(std::move(d)));
}
NORV_C::js_reorder_element_a(const std::string& elementId, const std::string& direction, std::int64_t steps,
                             Answer<bool> d) {
  self().js_reorder_element_a(elementId, direction, steps, conformance::value(std::move(d)));
}
NORV_C::js_change_attribute_a(const std::string& name, double v, bool geometry, Answer<void> d) {
  self().js_change_attribute_a(name, v, geometry, conformance::done(std::move(d)));
}
NORV_C::js_resize_selection_a(const std::string& dimension, double v, Answer<void> d) {
  self().js_resize_selection_a(dimension, v, conformance::done(std::move(d)));
}
NORV_C::js_set_selection_size_a(double width, double height, Answer<void> d) {
  self().js_set_selection_size_a(width, height, conformance::done(std::move(d)));
}
NORV_C::js_pathfinder_operands_a(Answer<NorvPathfinderOperands> d) {
  // The engine reports three separate values, which neither done() nor value() can take. The
  // lambda copies d, so the answer outlives this body if the engine replies later.
  self().js_pathfinder_operands_a(
      std::function<void(std::int64_t, std::int64_t, bool)>([d](std::int64_t total, std::int64_t boolable, bool expanded) {
        // The braces follow the struct's member order. total and boolable have the same type, so a
        // swap would compile unnoticed. Reported values of 3, 2 and false become {3, 2, false},
        // which converts implicitly to a successful result.
        if (d) d(NorvPathfinderOperands{total, boolable, expanded});
      }));
}
NORV_C::js_sync_selection_color_a(Answer<void> d) { self().js_sync_selection_color_a(conformance::done(std::move(d))); }

// Gradients, patterns, mesh and layers.
NORV_C::js_set_gradient_fill_a(const Payload& gradient, Answer<void> d) {
  self().js_set_gradient_fill_a(gradient, conformance::done(std::move(d)));
}
NORV_C::js_get_gradient_fill_a(const std::string& target, Answer<std::optional<Payload>> d) {
  self().js_get_gradient_fill_a(target, conformance::value(std::move(d)));
}
NORV_C::js_set_pattern_fill_a(const Payload& pattern, Answer<void> d) {
  self().js_set_pattern_fill_a(pattern, conformance::done(std::move(d)));
}
NORV_C::js_apply_mesh_gradient_a(const Payload& mesh, Answer<std::string> d) {
  self().js_apply_mesh_gradient_a(mesh, conformance::value(std::move(d)));
}
NORV_C::js_get_mesh_gradient_a(const std::string& target, Answer<std::optional<Payload>> d) {
  self().js_get_mesh_gradient_a(target, conformance::value(std::move(d)));
}
// row and column share one type, as do colour and target, so only their position tells them apart.
// Nothing checks here that the corner exists.
NORV_C::js_set_mesh_corner_color_a(std::int64_t row, std::int64_t column, const std::string& colour,
                                   const std::string& target, Answer<void> d) {
  self().js_set_mesh_corner_color_a(row, column, colour, target, conformance::done(std::move(d)));
}
NORV_C::js_get_layers_a(Answer<std::vector<NorvLayer>> d) { self().js_get_layers_a(conformance::value(std::move(d))); }
NORV_C::js_layer_bboxes_a(Answer<NorvLayerBoxes> d) { self().js_layer_bboxes_a(conformance::value(std::move(d))); }
NORV_C::js_mesh_previews_a(Answer<NorvStringMap> d) { self().js_mesh_previews_a(conformance::value(std::move(d))); }
// visible and locked are neighbouring flags of one type; keep their order the same in the header,
// here and in the engine.
NORV_C::js_layer_set_options_a(const std::string& layer, const std::string& newName, const std::string& colour,
                               bool visible, bool locked, Answer<void> d) {
  self().js_layer_set_options_a(layer, newName, colour, visible, locked, conformance::done(std::move(d)));
}
NORV_C::js_layer_set_locked_a(const std::string& layer, bool locked, Answer<void> d) {
  self().js_layer_set_locked_a(layer, locked, conformance::done(std::move(d)));
}
NORV_C::js_layer_select_a(const std::string& layer, Answer<void> d) {
  self().js_layer_select_a(layer, conformance::done(std::move(d)));
}
NORV_C::js_layer_set_visible_a(const std::string& layer, bool visible, Answer<void> d) {
  self().js_layer_set_visible_a(layer, visible, conformance::done(std::move(d)));
}
NORV_C::js_element_set_visible_a(const ElementIds& ids, bool visible, Answer<void> d) {
  self().js_element_set_visible_a(ids, visible, conformance::done(std::move(d)));
}
NORV_C::js_element_set_locked_a(const ElementIds& ids, bool locked, Answer<void> d) {
  self().js_element_set_locked_a(ids, locked, conformance::done(std::move(d)));
}
NORV_C::js_select_element_ids_a(const ElementIds& ids, bool add, Answer<void> d) {
  self().js_select_element_ids_a(ids, add, conformance::done(std::move(d)));
}
NORV_C::js_layer_create_a(const std::string& layer, Answer<void> d) {
  self().js_layer_create_a(layer, conformance::done(std::move(d)));
}
NORV_C::js_layer_delete_a(const std::string& layer, Answer<void> d) {
  self().js_layer_delete_a(layer, conformance::done(std::move(d)));
}
// delta is neither clamped nor tested for 0 here; a move past the first or last layer is left to
// the engine.
NORV_C::js_layer_move_a(const std::string& layer, std::int64_t delta, Answer<void> d) {
  self().js_layer_move_a(layer, delta, conformance::done(std::move(d)));
}
NORV_C::js_layer_select_all_a(const std::string& layer, Answer<void> d) {
  self().js_layer_select_all_a(layer, conformance::done(std::move(d)));
}
NORV_C::js_layer_clone_a(const std::string& layer, const std::string& newName, Answer<void> d) {
  self().js_layer_clone_a(layer, newName, conformance::done(std::move(d)));
}
NORV_C::js_layer_merge_down_a(const std::string& layer, Answer<void> d) {
  self().js_layer_merge_down_a(layer, conformance::done(std::move(d)));
}
NORV_C::js_layer_merge_all_a(Answer<void> d) { self().js_layer_merge_all_a(conformance::done(std::move(d))); }
NORV_C::js_layers_reverse_a(Answer<void> d) { self().js_layers_reverse_a(conformance::done(std::move(d))); }

template <class Engine>
bool NorvEditorConformance<Engine>::bridge_ready() const {
  // Read from the engine on every call; nothing is cached here, so the answer can change between
  // two calls.
  return self().engine_ready();
}
NORV_C::js_import_svg_a(const std::string& svg, Answer<void> d) { self().js_import_svg_a(svg, conformance::done(std::move(d))); }
NORV_C::js_set_svgstring_a(const std::string& svg, Answer<void> d) {
  self().js_set_svgstring_a(svg, conformance::done(std::move(d)));
}
NORV_C::js_get_svg_string_a(Answer<std::optional<std::string>> d) { self().js_get_svg_string_a(conformance::value(std::move(d))); }

// Brushes, hatches, patterns and symbols.
NORV_C::js_set_active_brush_a(const std::optional<Payload>& brush, Answer<void> d) {
  self().js_set_active_brush_a(brush, conformance::done(std::move(d)));
}
NORV_C::js_define_brush_a(Answer<bool> d) { self().js_define_brush_a(conformance::value(std::move(d))); }
NORV_C::js_apply_brush_to_selection_a(const Payload& brush, Answer<bool> d) {
  self().js_apply_brush_to_selection_a(brush, conformance::value(std::move(d)));
}
NORV_C::js_update_brush_on_selection_a(const Payload& brush, Answer<bool> d) {
  self().js_update_brush_on_selection_a(brush, conformance::value(std::move(d)));
}
NORV_C::js_remove_brush_from_selection_a(Answer<bool> d) {
  self().js_remove_brush_from_selection_a(conformance::value(std::move(d)));
}
NORV_C::js_define_hatch_a(Answer<bool> d) { self().js_define_hatch_a(conformance::value(std::move(d))); }
NORV_C::js_apply_hatch_to_selection_a(const Payload& hatch, Answer<bool> d) {
  self().js_apply_hatch_to_selection_a(hatch, conformance::value(std::move(d)));
}
NORV_C::js_remove_hatch_from_selection_a(Answer<bool> d) {
  self().js_remove_hatch_from_selection_a(conformance::value(std::move(d)));
}
NORV_C::js_hatch_def_for_selection_a(Answer<std::optional<Payload>> d) {
  self().js_hatch_def_for_selection_a(std::function<void(std::optional<NorvHatchDef>)>([d](std::optional<NorvHatchDef> h) {
    // The optional is tested before *h, since reading an empty one is undefined behaviour. An
    // absent definition stays absent and is reported as a success without a value, not as an
    // error.
    if (d) d(h ? std::optional<Payload>(hatchDefToDictionary(*h)) : std::nullopt);
  }));
}
// The interface answers only whether artwork was captured.
NORV_C::js_define_pattern_a(Answer<bool> d) {
  self().js_define_pattern_a(std::function<void(std::optional<Payload>)>([d](std::optional<Payload> captured) {
    // The captured Payload is dropped, and only its presence counts: an optional that holds an
    // empty Payload still gives true. Code that needs the artwork itself has to call the engine's
    // operation directly.
    if (d) d(captured.has_value());
  }));
}
NORV_C::js_list_symbols_a(Answer<std::vector<NorvSymbolDef>> d) { self().js_list_symbols_a(conformance::value(std::move(d))); }
NORV_C::js_create_symbol_from_selection_a(Answer<void> d) {
  self().js_create_symbol_from_selection_a(conformance::done(std::move(d)));
}
NORV_C::js_place_symbol_a(const std::string& symbolId, Answer<void> d) {
  self().js_place_symbol_a(symbolId, conformance::done(std::move(d)));
}
NORV_C::js_delete_symbol_a(const std::string& symbolId, Answer<void> d) {
  self().js_delete_symbol_a(symbolId, conformance::done(std::move(d)));
}
// A library glyph: its id is the key, its drawing the path data.
NORV_C::js_place_library_symbol_a(const NorvLibrarySymbol& symbol, double size, Answer<void> d) {
  // The engine takes the drawing first, then the title and the id. The order has to be kept by
  // hand, because the struct's field names are gone once the values are passed by position.
  self().js_place_library_symbol_a(symbol.drawing, symbol.title, symbol.id, size, conformance::done(std::move(d)));
}
// An empty string from the engine is not turned into an error; it reaches the caller as a success
// that holds an empty string.
NORV_C::js_duplicate_symbol_a(const std::string& symbolId, const std::string& title, Answer<std::string> d) {
  self().js_duplicate_symbol_a(symbolId, title, conformance::value(std::move(d)));
}
NORV_C::js_rename_symbol_a(const std::string& symbolId, const std::string& title, Answer<bool> d) {
  self().js_rename_symbol_a(symbolId, title, conformance::value(std::move(d)));
}
NORV_C::js_break_link_to_symbol_a(Answer<bool> d) {
  self().js_break_link_to_symbol_a(std::function<void(std::int64_t)>([d](std::int64_t made) {
    // The engine answers with a number and the caller learns only whether it was above zero: 3
    // gives true, 0 gives false.
    if (d) d(made > 0);
  }));
}
NORV_C::js_list_images_a(Answer<void> d) { self().js_list_images_a(conformance::done(std::move(d))); }

// Images, scripts, page alignment and swatches; the swatch guard is not
// needed by a native document.
NORV_C::js_select_image_a(const std::string& elementId, Answer<void> d) {
  self().js_select_image_a(elementId, conformance::done(std::move(d)));
}
NORV_C::js_embed_image_a(const std::string& elementId, Answer<void> d) {
  self().js_embed_image_a(elementId, conformance::done(std::move(d)));
}
// An empty source picture is none; the preview flag is "1" or "true" for
// set, any other text for cleared, and the empty text for absent.
NORV_C::js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                          const std::string& name, bool proxy, bool restore, const std::string& orig,
                          const std::string& preview, Answer<void> d) {
  const std::optional<std::string> source = orig.empty() ? std::nullopt : std::optional<std::string>(orig);
  // The comparison is exact and case-sensitive: "1" and "true" give true, while "0", "false" and
  // also "True" give false. Emptiness is tested first, as otherwise an absent flag would come out
  // as a definite false.
  const std::optional<bool> flag =
      preview.empty() ? std::nullopt : std::optional<bool>(preview == "1" || preview == "true");
  // source and flag are locals that end with this body, so an engine that finishes later needs
  // copies of its own.
  self().js_update_image_a(elementId, href, link, name, proxy, restore, source, flag, conformance::done(std::move(d)));
}
NORV_C::js_extract_image_a(const std::string& elementId, const std::string& link, const std::string& name,
                           Answer<void> d) {
  // The engine's operation has a parameter between elementId and link that the interface does not
  // offer, and it is filled with an empty string. Without this filler, link and name would each
  // move one place to the left.
  self().js_extract_image_a(elementId, std::string(), link, name, conformance::done(std::move(d)));
}
// Through the interface come the scripts a model service wrote (the AI
// assistant); a script the user picked is run on the engine itself.
NORV_C::js_run_jsx_a(const std::string& script, Answer<NorvScriptResult> d) {
  // The origin is fixed here and not taken from the caller, so a script that comes through the
  // interface cannot name a different one. Keep it a constant: as a parameter it would hand that
  // choice to the caller.
  self().js_run_jsx_a(script, NorvScriptOrigin::service, conformance::value(std::move(d)));
}
NORV_C::js_align_page_a(const std::string& code, Answer<void> d) {
  self().js_align_page_a(code, conformance::done(std::move(d)));
}
NORV_C::js_swatch_get_library_a(Answer<std::string> d) { self().js_swatch_get_library_a(conformance::value(std::move(d))); }
NORV_C::js_swatch_set_library_a(const std::string& library, bool undoable, Answer<void> d) {
  self().js_swatch_set_library_a(library, undoable, conformance::done(std::move(d)));
}
NORV_C::js_swatch_get_tombs_a(Answer<std::string> d) { self().js_swatch_get_tombs_a(conformance::value(std::move(d))); }
NORV_C::js_swatch_set_tombs_a(const std::string& tombs, Answer<void> d) {
  self().js_swatch_set_tombs_a(tombs, conformance::done(std::move(d)));
}
NORV_C::js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                                       Answer<void> d) {
  self().js_swatch_apply_to_selection_a(target, swatchId, hex, conformance::done(std::move(d)));
}
NORV_C::js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable, Answer<void> d) {
  self().js_swatch_update_a(swatchId, hex, undoable, conformance::done(std::move(d)));
}
NORV_C::js_swatch_delete_refs_a(const std::string& swatchId, Answer<void> d) {
  self().js_swatch_delete_refs_a(swatchId, conformance::done(std::move(d)));
}
NORV_C::js_apply_gradient_a(const std::string& target, const Payload& gradient, Answer<void> d) {
  // Both the name and the order change: the interface has target before gradient, the engine's
  // swatch operation gradient before target.
  self().js_swatch_apply_gradient_a(gradient, target, conformance::done(std::move(d)));
}
NORV_C::js_swatch_autocreate_a(Answer<std::int64_t> d) { self().js_swatch_autocreate_a(conformance::value(std::move(d))); }
// The call is still passed on and not answered here, so the caller's answer depends on the engine
// running its completion.
NORV_C::js_install_swatch_guard_a(Answer<void> d) { self().js_install_swatch_guard_a(conformance::done(std::move(d))); }
NORV_C::js_swatch_usage_a(Answer<NorvSwatchUsage> d) { self().js_swatch_usage_a(conformance::value(std::move(d))); }

// Path distortions.
NORV_C::js_roughen_a(std::int64_t seed, double segmentLength, double deviation, Answer<std::int64_t> d) {
  // The seed moves from first to last place: a call with (7, 10.0, 2.5) reaches the engine as
  // (10.0, 2.5, 7). Passed in the interface's order, 7 would become the segment length, 10.0 the
  // deviation, and 2.5 would be cut to the seed 2, with a compiler warning at best.
  self().js_roughen_a(segmentLength, deviation, seed, conformance::value(std::move(d)));
}
NORV_C::js_punk_bloat_a(double amount, Answer<std::int64_t> d) {
  self().js_punk_bloat_a(amount, conformance::value(std::move(d)));
}
NORV_C::js_twirl_a(double angle, Answer<std::int64_t> d) { self().js_twirl_a(angle, conformance::value(std::move(d))); }
// Any smoothness above 0 makes curved ridges.
NORV_C::js_zig_zag_a(double size, std::int64_t ridges, double smoothness, Answer<std::int64_t> d) {
  // The test gives false for 0, for negative values and for NaN, and true for something as small
  // as 0.01. The engine's operation is spelled js_zigzag_a, without the second underscore.
  self().js_zigzag_a(size, ridges, smoothness > 0, conformance::value(std::move(d)));
}
NORV_C::js_tweak_a(double horizontal, double vertical, bool anchors, bool inHandles, bool outHandles,
                   std::int64_t seed, Answer<std::int64_t> d) {
  // Unlike in js_roughen_a the order is the same on both sides, with the seed last. The three
  // flags in a row are told apart only by position.
  self().js_tweak_a(horizontal, vertical, anchors, inHandles, outHandles, seed, conformance::value(std::move(d)));
}
// The corners as an array of numbers; anything else holds no offsets.
NORV_C::js_free_distort_a(const Payload& corners, Answer<std::int64_t> d) {
  // Stays empty when corners is not an array. The engine is called even then, so the caller's
  // answer still comes from it.
  std::vector<double> offsets;
  if (corners.is_array())
    for (const Payload& v : corners) {
      // get<double>() throws on a string or an object, so the type is tested first. Entries
      // already read are discarded with the bad one: for [1, 2, "x", 4] the list holds 1 and 2, is
      // cleared at "x", and the loop ends before 4. The engine then gets an empty list and not
      // half a set of corners.
      if (!v.is_number()) {
        offsets.clear();
        break;
      }
      // JSON integers count as numbers too, so [1, 2.5] becomes 1.0 and 2.5.
      offsets.push_back(v.get<double>());
    }
  // The length is not checked: an array of three numbers arrives as three offsets, so the engine
  // has to cope with any count, zero included.
  self().js_free_distort_a(offsets, conformance::value(std::move(d)));
}

NORV_C::js_crop_marks_caps_a(Answer<NorvCropMarkCaps> d) {
  self().js_crop_marks_caps_a(std::function<void(bool, bool)>([d](bool make, bool release) {
    // Two bare flags become one struct. Both are bool, so their order in the braces must match the
    // struct's members.
    if (d) d(NorvCropMarkCaps{make, release});
  }));
}
NORV_C::js_duplicate_move_a(double dx, double dy, Answer<bool> d) {
  self().js_duplicate_move_a(dx, dy, conformance::value(std::move(d)));
}
NORV_C::js_set_spray_params_a(std::int64_t width, Answer<void> d) {
  self().js_set_spray_params_a(width, conformance::done(std::move(d)));
}
NORV_C::js_set_eraser_params_a(std::int64_t width, Answer<void> d) {
  self().js_set_eraser_params_a(width, conformance::done(std::move(d)));
}
NORV_C::js_brush_size_a(bool spray, Answer<std::optional<double>> d) {
  // The optional passes through unchanged, which keeps the absence of a size distinct from a size
  // of 0.
  self().js_brush_size_a(spray, conformance::value(std::move(d)));
}
NORV_C::js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, Answer<void> d) {
  self().js_set_eyedropper_options_a(fill, stroke, strokeWeight, opacity, conformance::done(std::move(d)));
}

// Anchor editing and preview moves.
NORV_C::js_set_selected_anchor_xy_a(double x, double y, Answer<void> d) {
  self().js_set_selected_anchor_xy_a(x, y, conformance::done(std::move(d)));
}
NORV_C::js_selected_anchor_info_a(Answer<NorvAnchorInfo> d) {
  self().js_selected_anchor_info_a(std::function<void(std::int64_t, double, double)>(
      [d](std::int64_t count, double x, double y) {
        // Nothing is filtered here: a count of 0 is also answered as a success, together with
        // whatever coordinates the engine sent, so a caller should look at count before it uses x
        // and y.
        if (d) d(NorvAnchorInfo{count, x, y});
      }));
}
NORV_C::js_preview_move_a(double dx, double dy, Answer<void> d) {
  self().js_preview_move_a(dx, dy, conformance::done(std::move(d)));
}
NORV_C::js_clear_preview_transform_a(Answer<void> d) {
  self().js_clear_preview_transform_a(conformance::done(std::move(d)));
}

// Text attributes.
NORV_C::js_text_get_attrs(std::function<void(kb::Result<Payload>)> d) {
  // The interface name lacks the _a suffix that the engine's operation has. The parameter type is
  // written out as a std::function, yet value() deduces Payload from it just as it does from an
  // Answer.
  self().js_text_get_attrs_a(conformance::value(std::move(d)));
}
NORV_C::js_text_set_char_a(const Payload& options, Answer<void> d) {
  // options is passed on unread, so missing keys or values of the wrong type are first met in the
  // engine. The same goes for the paragraph options below.
  self().js_text_set_char_a(options, conformance::done(std::move(d)));
}
NORV_C::js_text_set_para_a(const Payload& options, Answer<void> d) {
  self().js_text_set_para_a(options, conformance::done(std::move(d)));
}

#undef NORV_C

}  // namespace engine
