/*
 * Puts a callback-style edit engine behind the abstract NorvEditorEngine interface by the
 * curiously recurring template pattern: Engine derives from NorvEditorConformance<Engine>, so a
 * virtual call lands here, is cast down to Engine and goes on to an operation of the engine's own.
 * The two layers differ mainly in the completion: the interface takes an Answer that receives a
 * kb::Result, the engine a plain function of the bare values. The class holds no state, so the
 * order of calls and the timing of answers rest with the engine. The forwarding bodies live apart,
 * and including this header alone does not compile them.
 */
#pragma once
// The native engine's conformance to NorvEditorEngine: every live
// requirement runs the engine operation of the same name, passing its values
// through and turning the operation's answer into the requirement's result.
// Written once over the engine type, so that a test can put a recording
// engine behind the same conformance. The member definitions are in
// editor_conformance_impl.h; the native engine's instantiation is compiled
// once (engine_conformance.cpp).
//
// The engine itself overrides the requirements whose operation has exactly
// the requirement's shape: the font and variation previews (153-157), js_undo (204) and
// js_set_active_paint_target (252).
#include "engine/editor_engine.h"

namespace engine {

// Engine must derive from NorvEditorConformance<Engine> and declare its own operation for each
// forwarded member. That declaration hides the inherited one of the same name; without it, a call
// through self() would look up the very member it came from. If the engine's parameters match a
// virtual exactly, its operation overrides that virtual and the body here is bypassed. Arguments
// taken by reference are passed on without a copy, so an engine that finishes after the call has
// returned must not rely on the caller's objects.
template <class Engine>
class NorvEditorConformance : public NorvEditorEngine {
 public:
  // Asks a free function and not the engine object, so the answer does not depend on the Engine
  // type: a recording engine gives the same one.
  bool supportsTool(norv_tool tool) const override;
  void js_update_preferences_a(Answer<std::optional<std::string>> done) override;
  void js_set_paint_family_a(const std::string& family, Answer<void> done) override;
  void js_set_host_name_a(const std::string& hostName, Answer<void> done) override;
  void js_set_diagnostics_enabled_a(bool enabled, Answer<void> done) override;
  void js_set_pixel_perfect_a(bool on, Answer<void> done) override;
  void js_set_scale_strokes_a(bool on, Answer<void> done) override;
  void js_set_transform_pattern_tiles_a(bool on, Answer<void> done) override;
  void js_set_native_rulers_a(bool visible, Answer<void> done) override;
  void js_deselect_all_a(Answer<void> done) override;
  void js_move_up_a(Answer<void> done) override;
  void js_move_down_a(Answer<void> done) override;
  void js_reorder_a(const std::string& direction, std::int64_t steps, Answer<void> done) override;
  // A false is still a successful result: the engine's bool travels as the value and is not turned
  // into an error.
  void js_reorder_element_a(const std::string& elementId, const std::string& direction, std::int64_t steps,
                            Answer<bool> done) override;
  void js_change_attribute_a(const std::string& name, double value, bool geometry, Answer<void> done) override;
  void js_resize_selection_a(const std::string& dimension, double value, Answer<void> done) override;
  void js_set_selection_size_a(double width, double height, Answer<void> done) override;
  void js_pathfinder_operands_a(Answer<NorvPathfinderOperands> done) override;
  void js_sync_selection_color_a(Answer<void> done) override;
  void js_set_gradient_fill_a(const Payload& gradient, Answer<void> done) override;
  // An empty optional arrives inside a successful result, so a caller has to test the optional as
  // well as the result.
  void js_get_gradient_fill_a(const std::string& target, Answer<std::optional<Payload>> done) override;
  void js_set_pattern_fill_a(const Payload& pattern, Answer<void> done) override;
  void js_apply_mesh_gradient_a(const Payload& mesh, Answer<std::string> done) override;
  void js_get_mesh_gradient_a(const std::string& target, Answer<std::optional<Payload>> done) override;
  void js_set_mesh_corner_color_a(std::int64_t row, std::int64_t column, const std::string& colour,
                                  const std::string& target, Answer<void> done) override;
  // Maps to the engine's engine_ready(). It is const, so that operation has to be const too.
  bool bridge_ready() const override;
  void js_get_layers_a(Answer<std::vector<NorvLayer>> done) override;
  void js_layer_bboxes_a(Answer<NorvLayerBoxes> done) override;
  void js_mesh_previews_a(Answer<NorvStringMap> done) override;
  void js_layer_set_options_a(const std::string& layer, const std::string& newName, const std::string& colour,
                              bool visible, bool locked, Answer<void> done) override;
  void js_layer_set_locked_a(const std::string& layer, bool locked, Answer<void> done) override;
  void js_layer_select_a(const std::string& layer, Answer<void> done) override;
  void js_layer_set_visible_a(const std::string& layer, bool visible, Answer<void> done) override;
  void js_element_set_visible_a(const ElementIds& ids, bool visible, Answer<void> done) override;
  void js_element_set_locked_a(const ElementIds& ids, bool locked, Answer<void> done) override;
  void js_select_element_ids_a(const ElementIds& ids, bool add, Answer<void> done) override;
  void js_layer_create_a(const std::string& layer, Answer<void> done) override;
  void js_layer_delete_a(const std::string& layer, Answer<void> done) override;
  void js_layer_move_a(const std::string& layer, std::int64_t delta, Answer<void> done) override;
  void js_layer_select_all_a(const std::string& layer, Answer<void> done) override;
  void js_layer_clone_a(const std::string& layer, const std::string& newName, Answer<void> done) override;
  void js_layer_merge_down_a(const std::string& layer, Answer<void> done) override;
  void js_layer_merge_all_a(Answer<void> done) override;
  void js_layers_reverse_a(Answer<void> done) override;
  void js_import_svg_a(const std::string& svg, Answer<void> done) override;
  void js_set_svgstring_a(const std::string& svg, Answer<void> done) override;
  void js_get_svg_string_a(Answer<std::optional<std::string>> done) override;
  void js_set_active_brush_a(const std::optional<Payload>& brush, Answer<void> done) override;
  void js_define_brush_a(Answer<bool> done) override;
  void js_apply_brush_to_selection_a(const Payload& brush, Answer<bool> done) override;
  void js_update_brush_on_selection_a(const Payload& brush, Answer<bool> done) override;
  void js_remove_brush_from_selection_a(Answer<bool> done) override;
  void js_define_hatch_a(Answer<bool> done) override;
  void js_apply_hatch_to_selection_a(const Payload& hatch, Answer<bool> done) override;
  void js_remove_hatch_from_selection_a(Answer<bool> done) override;
  // The engine answers with a typed NorvHatchDef and the interface with a Payload, so callers see
  // just what hatchDefToDictionary writes.
  void js_hatch_def_for_selection_a(Answer<std::optional<Payload>> done) override;
  void js_define_pattern_a(Answer<bool> done) override;
  void js_list_symbols_a(Answer<std::vector<NorvSymbolDef>> done) override;
  void js_create_symbol_from_selection_a(Answer<void> done) override;
  void js_place_symbol_a(const std::string& symbolId, Answer<void> done) override;
  void js_delete_symbol_a(const std::string& symbolId, Answer<void> done) override;
  void js_place_library_symbol_a(const NorvLibrarySymbol& symbol, double size, Answer<void> done) override;
  void js_duplicate_symbol_a(const std::string& symbolId, const std::string& title,
                             Answer<std::string> done) override;
  void js_rename_symbol_a(const std::string& symbolId, const std::string& title, Answer<bool> done) override;
  void js_break_link_to_symbol_a(Answer<bool> done) override;
  // The answer carries no images, only the fact that the engine ran its completion.
  void js_list_images_a(Answer<void> done) override;
  void js_select_image_a(const std::string& elementId, Answer<void> done) override;
  void js_embed_image_a(const std::string& elementId, Answer<void> done) override;
  // preview is text and not a bool, as it can also say that the flag is absent. Pass an empty
  // string for that; "0" means cleared.
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                         const std::string& name, bool proxy, bool restore, const std::string& orig,
                         const std::string& preview, Answer<void> done) override;
  void js_extract_image_a(const std::string& elementId, const std::string& link, const std::string& name,
                          Answer<void> done) override;
  // The completion made here wraps whatever the engine returns as a success, so a script's own
  // failure can show only in the NorvScriptResult.
  void js_run_jsx_a(const std::string& script, Answer<NorvScriptResult> done) override;
  void js_align_page_a(const std::string& code, Answer<void> done) override;
  void js_swatch_get_library_a(Answer<std::string> done) override;
  void js_swatch_set_library_a(const std::string& library, bool undoable, Answer<void> done) override;
  void js_swatch_get_tombs_a(Answer<std::string> done) override;
  void js_swatch_set_tombs_a(const std::string& tombs, Answer<void> done) override;
  void js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId,
                                      const std::string& hex, Answer<void> done) override;
  void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                          Answer<void> done) override;
  void js_swatch_delete_refs_a(const std::string& swatchId, Answer<void> done) override;
  // Runs the engine's js_swatch_apply_gradient_a, a different operation from the one behind
  // js_set_gradient_fill_a, which takes no separate target.
  void js_apply_gradient_a(const std::string& target, const Payload& gradient, Answer<void> done) override;
  void js_swatch_autocreate_a(Answer<std::int64_t> done) override;
  void js_install_swatch_guard_a(Answer<void> done) override;
  void js_swatch_usage_a(Answer<NorvSwatchUsage> done) override;
  // The seed comes first here but last in js_tweak_a. Integers and doubles convert to one another,
  // so a call with the order mixed up still compiles.
  void js_roughen_a(std::int64_t seed, double segmentLength, double deviation, Answer<std::int64_t> done) override;
  void js_punk_bloat_a(double amount, Answer<std::int64_t> done) override;
  void js_twirl_a(double angle, Answer<std::int64_t> done) override;
  // The degree of smoothness is lost on the way to the engine: 0.2 and 0.9 lead to the same call.
  void js_zig_zag_a(double size, std::int64_t ridges, double smoothness, Answer<std::int64_t> done) override;
  void js_tweak_a(double horizontal, double vertical, bool anchors, bool inHandles, bool outHandles,
                  std::int64_t seed, Answer<std::int64_t> done) override;
  // corners has to be a JSON array that holds numbers only, as one foreign entry voids the whole
  // array.
  void js_free_distort_a(const Payload& corners, Answer<std::int64_t> done) override;
  void js_crop_marks_caps_a(Answer<NorvCropMarkCaps> done) override;
  void js_duplicate_move_a(double dx, double dy, Answer<bool> done) override;
  void js_set_spray_params_a(std::int64_t width, Answer<void> done) override;
  void js_set_eraser_params_a(std::int64_t width, Answer<void> done) override;
  void js_brush_size_a(bool spray, Answer<std::optional<double>> done) override;
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                   Answer<void> done) override;
  void js_set_selected_anchor_xy_a(double x, double y, Answer<void> done) override;
  void js_selected_anchor_info_a(Answer<NorvAnchorInfo> done) override;
  void js_preview_move_a(double dx, double dy, Answer<void> done) override;
  void js_clear_preview_transform_a(Answer<void> done) override;
  void js_text_get_attrs(std::function<void(kb::Result<Payload>)> done) override;
  void js_text_set_char_a(const Payload& options, Answer<void> done) override;
  void js_text_set_para_a(const Payload& options, Answer<void> done) override;

 private:
  // The cast is valid only if this object really is the base part of an Engine; static_cast checks
  // nothing at run time. It also needs the complete Engine type, so a body that uses it can be
  // compiled only where the engine's full definition is visible.
  Engine& self() { return static_cast<Engine&>(*this); }
  // Serves the const members; through it only const operations of the engine can be called.
  const Engine& self() const { return static_cast<const Engine&>(*this); }
};

// The native engine's conformance is compiled once, in engine_conformance.cpp.
class NorvSkiaEngine;
// Keeps the files that include this header from instantiating the out-of-line members themselves.
// The forward declaration is enough here because the class body uses Engine only by reference.
// Without the matching explicit instantiation definition in the program, the link fails. Another
// engine type has no such declaration, so the file that instantiates it must include the
// definitions.
extern template class NorvEditorConformance<NorvSkiaEngine>;

}  // namespace engine
