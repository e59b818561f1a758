/*
 * Supplies the bodies an engine inherits for operations it does not override, together with the
 * tool test and the table of live slots. The two size operations are built on
 * js_change_attribute_a, which a concrete engine has to provide, so they change the document and
 * pass its errors on. The remaining defaults leave the document alone: they do nothing, or call
 * done at once with false, zero or an empty record. Such an answer is a value and not an error, so
 * a caller cannot tell "not offered here" from "nothing changed".
 */
#include "engine/editor_engine.h"

#include <nlohmann/json.hpp>

#include "engine/editor_conformance_impl.h"
#include "util/klogger.h"

namespace engine {

// Puts the operation's name in front of a fixed ending: "js_undo" gives "js_undo: not built". The
// name is copied into a new string, so the view need not outlive the call.
kb::Error notBuiltError(std::string_view operation) {
  return kb::make_error(std::string(operation) + ": not built");
}

// Takes its text from notBuiltError, so the log and the error a caller receives have the same
// wording for one operation.
void conformance::logNotBuilt(std::string_view operation) {
  ALog().xwarning(notBuiltError(operation).message);
}

void NorvEditorEngine::js_resize_selection_a(const std::string& dimension, double value, Answer<void> done) {
  js_change_attribute_a(dimension, value, true, std::move(done));
}

// Two separate attribute changes, not one: if the height fails after the width succeeded, the
// width stays changed and done receives the height's error. For 200 by 100, "width" is set to 200
// first, and "height" to 100 only once that has been answered without an error.
void NorvEditorEngine::js_set_selection_size_a(double width, double height, Answer<void> done) {
  // The callback keeps a bare this pointer, so the engine must still exist when the width is
  // answered. done is moved into the callback because either branch may need it after this method
  // has returned.
  js_change_attribute_a("width", width, true, [this, height, done = std::move(done)](kb::Result<void> r) {
    if (!r.ok()) {
      if (done) done(std::move(r));
      return;
    }
    // done goes along unchanged, so the caller hears the height's outcome; the width's success is
    // not reported separately.
    js_change_attribute_a("height", height, true, done);
  });
}

// The defaults the web-editor bridge relies on.
void NorvEditorEngine::js_reorder_element_a(const std::string&, const std::string&, std::int64_t, Answer<bool> done) {
  // The test matters because calling an empty std::function throws. The answer comes before the
  // method returns, so callers must expect done to run inside their own call.
  if (done) done(false);
}
// The preview pair takes no completion, so an empty body leaves no caller waiting.
void NorvEditorEngine::js_font_variation_preview_now(const std::string&) {}
void NorvEditorEngine::js_font_variation_preview_end_now(const std::optional<std::string>&) {}
void NorvEditorEngine::js_update_brush_on_selection_a(const Payload&, Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_remove_brush_from_selection_a(Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_define_hatch_a(Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_apply_hatch_to_selection_a(const Payload&, Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_remove_hatch_from_selection_a(Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_hatch_def_for_selection_a(Answer<std::optional<Payload>> done) {
  // Answers with a record that is present but has no keys, not with an absent one. A reader must
  // therefore look for "markup" and not just test whether the optional is filled.
  if (done) done(std::optional<Payload>(Payload::object()));
}
void NorvEditorEngine::js_define_pattern_a(Answer<bool> done) {
  if (done) done(false);
}
void NorvEditorEngine::js_roughen_a(std::int64_t, double, double, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_punk_bloat_a(double, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_twirl_a(double, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_zig_zag_a(double, std::int64_t, double, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_tweak_a(double, double, bool, bool, bool, std::int64_t, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_free_distort_a(const Payload&, Answer<std::int64_t> done) {
  if (done) done(std::int64_t{0});
}
void NorvEditorEngine::js_crop_marks_caps_a(Answer<NorvCropMarkCaps> done) {
  // Both flags are false in a value-initialised record, so neither action is offered.
  if (done) done(NorvCropMarkCaps{});
}

bool norvEngineSupportsTool(norv_tool tool) {
  // Cases 0 to 32, 35 and 37: the vector tools and the few raster ones the
  // vector canvas also drives.
  constexpr std::uint64_t kMask = 0x29FFFFFFFFull;
  // The unsigned cast turns a negative tool value into a very large number, which the upper bound
  // then rejects without a test of its own.
  const auto c = static_cast<unsigned>(tool);
  // The bound is checked first so that the shift stays below the mask's 64 bits. Tool 35 finds its
  // bit set and gives true, 33 finds a zero bit and gives false, and 38 stops at the bound.
  return c < 38 && ((kMask >> c) & 1u) != 0;
}

// A position in the array is not a slot number: slot 11 sits at index 1. A new entry needs the
// size raised here and in the header's declaration; a size larger than the list would leave
// trailing entries with slot 0 and an empty name.
const std::array<NorvEditorSlot, 109> kNorvEditorLiveSlots = {{
    {1, "supportsTool"},
    {11, "js_update_preferences_a"},
    {13, "js_set_paint_family_a"},
    {14, "js_set_host_name_a"},
    {15, "js_set_diagnostics_enabled_a"},
    {17, "js_set_pixel_perfect_a"},
    {19, "js_set_scale_strokes_a"},
    {20, "js_set_transform_pattern_tiles_a"},
    {50, "js_set_native_rulers_a"},
    {51, "js_deselect_all_a"},
    {67, "js_move_up_a"},
    {68, "js_move_down_a"},
    {71, "js_reorder_a"},
    {72, "js_reorder_element_a"},
    {81, "js_change_attribute_a"},
    {82, "js_resize_selection_a"},
    {83, "js_set_selection_size_a"},
    {97, "js_pathfinder_operands_a"},
    {116, "js_sync_selection_color_a"},
    {118, "js_set_gradient_fill_a"},
    {119, "js_get_gradient_fill_a"},
    {120, "js_set_pattern_fill_a"},
    {121, "js_apply_mesh_gradient_a"},
    {122, "js_get_mesh_gradient_a"},
    {123, "js_set_mesh_corner_color_a"},
    {153, "js_font_preview_begin_now"},
    {154, "js_font_preview_apply_now"},
    {155, "js_font_preview_end_now"},
    {156, "js_font_variation_preview_now"},
    {157, "js_font_variation_preview_end_now"},
    {160, "bridge_ready"},
    {161, "js_get_layers_a"},
    {162, "js_layer_bboxes_a"},
    {163, "js_mesh_previews_a"},
    {166, "js_layer_set_options_a"},
    {167, "js_layer_set_locked_a"},
    {168, "js_layer_select_a"},
    {169, "js_layer_set_visible_a"},
    {170, "js_element_set_visible_a"},
    {171, "js_element_set_locked_a"},
    {172, "js_select_element_ids_a"},
    {173, "js_layer_create_a"},
    {174, "js_layer_delete_a"},
    {176, "js_layer_move_a"},
    {177, "js_layer_select_all_a"},
    {178, "js_layer_clone_a"},
    {179, "js_layer_merge_down_a"},
    {180, "js_layer_merge_all_a"},
    {181, "js_layers_reverse_a"},
    {184, "js_import_svg_a"},
    {185, "js_set_svgstring_a"},
    {186, "js_get_svg_string_a"},
    {204, "js_undo"},
    {211, "js_set_active_brush_a"},
    {212, "js_define_brush_a"},
    {213, "js_apply_brush_to_selection_a"},
    {214, "js_update_brush_on_selection_a"},
    {215, "js_remove_brush_from_selection_a"},
    {216, "js_define_hatch_a"},
    {217, "js_apply_hatch_to_selection_a"},
    {218, "js_remove_hatch_from_selection_a"},
    {219, "js_hatch_def_for_selection_a"},
    {220, "js_define_pattern_a"},
    {221, "js_list_symbols_a"},
    {222, "js_create_symbol_from_selection_a"},
    {223, "js_place_symbol_a"},
    {224, "js_delete_symbol_a"},
    {226, "js_place_library_symbol_a"},
    {227, "js_duplicate_symbol_a"},
    {228, "js_rename_symbol_a"},
    {229, "js_break_link_to_symbol_a"},
    {230, "js_list_images_a"},
    {231, "js_select_image_a"},
    {232, "js_embed_image_a"},
    {233, "js_update_image_a"},
    {234, "js_extract_image_a"},
    {237, "js_run_jsx_a"},
    {238, "js_align_page_a"},
    {239, "js_swatch_get_library_a"},
    {240, "js_swatch_set_library_a"},
    {241, "js_swatch_get_tombs_a"},
    {242, "js_swatch_set_tombs_a"},
    {243, "js_swatch_apply_to_selection_a"},
    {244, "js_swatch_update_a"},
    {245, "js_swatch_delete_refs_a"},
    {246, "js_apply_gradient_a"},
    {247, "js_swatch_autocreate_a"},
    {248, "js_install_swatch_guard_a"},
    {249, "js_swatch_usage_a"},
    {252, "js_set_active_paint_target"},
    {258, "js_roughen_a"},
    {262, "js_punk_bloat_a"},
    {263, "js_twirl_a"},
    {264, "js_zig_zag_a"},
    {265, "js_tweak_a"},
    {266, "js_free_distort_a"},
    {275, "js_crop_marks_caps_a"},
    {286, "js_duplicate_move_a"},
    {287, "js_set_spray_params_a"},
    {288, "js_set_eraser_params_a"},
    {289, "js_brush_size_a"},
    {290, "js_set_eyedropper_options_a"},
    {291, "js_set_selected_anchor_xy_a"},
    {292, "js_selected_anchor_info_a"},
    {293, "js_preview_move_a"},
    {294, "js_clear_preview_transform_a"},
    {295, "js_text_get_attrs"},
    {296, "js_text_set_char_a"},
    {297, "js_text_set_para_a"},
}};

}  // namespace engine
