/*
 * Sets out the calls through which a vector document's engine is driven, and the plain records
 * those calls hand back. Outcomes travel through an Answer, whose kb::Result carries either the
 * value or the error, so one callback handles both. supportsTool and bridge_ready return their
 * result directly, while the font preview calls, js_undo and js_set_active_paint_target return
 * nothing and so report no failure. JSON is only forward-declared here: code that builds or reads
 * a Payload has to include the full nlohmann header itself, as editor_engine.cpp does.
 */
#pragma once
// NorvEditorEngine: the editor-engine interface through which palettes,
// dialogs and the document manager drive the engine of a vector document.
//
// Only the requirements callers reach through the interface are declared,
// in their slot order (the slot numbers are how the engine's operations are
// referred to; kNorvEditorLiveSlots lists them). An asynchronous requirement
// takes a completion that receives the result or an error; the native
// engine calls it exactly once, on the main thread, before it returns. An
// operation that is not built yet completes with an error saying so.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/norv_layer.h"
#include "engine/norv_tool.h"
#include "engine/norv_xml_scan.h"
#include "util/result.h"

namespace engine {

// The answer of an operation that may fail: a value or an error.
template <class T>
using Answer = std::function<void(kb::Result<T>)>;

using Payload = nlohmann::ordered_json;
using ElementIds = std::vector<std::string>;

// The answer of slot 97. A default-made record reads as no operands at all, so whoever fills it
// has to set both counts; neither is worked out from the other.
struct NorvPathfinderOperands {
  // Signed like the other counts in this interface, so a difference such as total minus boolable
  // can be taken without wrapping round to a huge number.
  std::int64_t total = 0;
  // Kept apart from total so that a caller can compare the two: with total 3 and boolable 2, one
  // operand is left over.
  std::int64_t boolable = 0;
  // Starts false, so an engine has to set it explicitly; it does not follow from the counts.
  bool expanded = false;
};

// The answer of slot 275. The base class answers with this record untouched, which makes "neither
// is possible" the result for an engine that does not override the slot. The flags are
// independent, and all four combinations can be represented.
struct NorvCropMarkCaps {
  // False until an engine sets it, so a forgotten assignment withholds the action instead of
  // offering it.
  bool canMake = false;
  // Not the opposite of canMake: both can be false, as they are in the default answer, so test
  // each flag for its own action.
  bool canRelease = false;
};

// The answer of slot 292. Test count before using the two numbers: 0 is also an ordinary value for
// them, so a record of zeros cannot be told from a real reading by the numbers alone. The code in
// engine_canvas_options.cpp likewise starts from three zeros and keeps them when no
// pathEditAnchorInfo hook is set.
struct NorvAnchorInfo {
  // Zero is the mark for "nothing to report", and it is the starting value, so an unfilled record
  // already says so.
  std::int64_t count = 0;
  double x = 0;
  double y = 0;
};

// A symbol of a shape library: its id, title and drawing (SVG text).
struct NorvLibrarySymbol {
  // An owned copy, like the other two texts, so the record stays valid after the library entry it
  // was filled from has gone.
  std::string id;
  // Has no fallback here: a title that was not filled in stays an empty string and is not replaced
  // by the id.
  std::string title;
  // Travels inside the record, so slot 226 receives the drawing together with the id. Slot 223, by
  // contrast, is given nothing but a symbol id.
  std::string drawing;
};

// What a script run gives back: whether it ran, what it printed, its error
// and its completion value (none when empty).
struct NorvScriptResult {
  // A second level of failure besides the Answer's own error. The Answer can succeed and still
  // hold a script result with ok false, so a caller has to check both. It starts false, so a
  // record that was never filled does not pass for a successful run.
  bool ok = false;
  // A plain string, not an optional: printing nothing and printing an empty text look the same
  // here.
  std::string output;
  // Belongs to the script result itself; an error of the operation as a whole arrives in the
  // kb::Result around this record instead.
  std::optional<std::string> error;
  // Being optional, it keeps a script that ended with an empty text (filled, with "") apart from
  // one that gave no value (not filled). Test for presence, not for an empty string.
  std::optional<std::string> value;
};

// Swatch id to the number of uses in the document.
using NorvSwatchUsage = std::map<std::string, std::int64_t>;

// Element id to [x, y, width, height].
using NorvLayerBoxes = std::map<std::string, std::vector<double>>;
using NorvStringMap = std::map<std::string, std::string>;

// The error of an operation this build does not have yet.
kb::Error notBuiltError(std::string_view operation);

// True for the tools the vector engine drives: cases 0 to 32, 35 and 37.
bool norvEngineSupportsTool(norv_tool tool);

// One row of kNorvEditorLiveSlots, tying a slot number to the method's name in NorvEditorEngine.
// The two are linked by text alone: the compiler does not notice when a method is renamed and its
// row is not, so change the declaration and the row together.
struct NorvEditorSlot {
  // The number written beside the method in the class below. Numbers have gaps, as from 1 to 11,
  // so look a slot up by this field and never by its index in the table.
  int slot;
  // A view that owns no characters. The table's rows point at string literals, which last for the
  // whole program; a row built from a temporary string would be left dangling.
  std::string_view name;
};
// The live requirements, in slot order (109 of the interface's 297).
// Slots 72, 156, 157, 214-220, 258, 262-266 and 275 have defaults that do
// nothing and answer false, zero or none (219 an empty hatch record): the
// web-editor bridge has no page function for them; the native engine
// overrides every one.
extern const std::array<NorvEditorSlot, 109> kNorvEditorLiveSlots;

// An engine derives from this class and has to supply each pure virtual method before it can be
// created. The methods with a default body are different: leaving one out compiles without
// complaint and gives the do-nothing answer, or for slots 82 and 83 the route through slot 81.
// Mark overrides with override, so that a changed signature fails to compile instead of silently
// falling back to the default. Texts and payloads come by const reference, so an engine that
// finishes after returning must copy what it still needs. A new method also needs a row in
// kNorvEditorLiveSlots.
class NorvEditorEngine {
 public:
  // Virtual so that an engine held through a pointer to this interface is destroyed completely;
  // without it, such a delete would be undefined behaviour. It does not settle completions that
  // are still waiting: an engine that answers later has to deal with them in its own destructor.
  virtual ~NorvEditorEngine() = default;

  /* 1 */ virtual bool supportsTool(norv_tool tool) const = 0;
  /* 11 */ virtual void js_update_preferences_a(Answer<std::optional<std::string>> done) = 0;
  /* 13 */ virtual void js_set_paint_family_a(const std::string& family, Answer<void> done) = 0;
  /* 14 */ virtual void js_set_host_name_a(const std::string& hostName, Answer<void> done) = 0;
  /* 15 */ virtual void js_set_diagnostics_enabled_a(bool enabled, Answer<void> done) = 0;
  /* 17 */ virtual void js_set_pixel_perfect_a(bool on, Answer<void> done) = 0;
  /* 19 */ virtual void js_set_scale_strokes_a(bool on, Answer<void> done) = 0;
  /* 20 */ virtual void js_set_transform_pattern_tiles_a(bool on, Answer<void> done) = 0;
  /* 50 */ virtual void js_set_native_rulers_a(bool visible, Answer<void> done) = 0;
  /* 51 */ virtual void js_deselect_all_a(Answer<void> done) = 0;
  /* 67 */ virtual void js_move_up_a(Answer<void> done) = 0;
  /* 68 */ virtual void js_move_down_a(Answer<void> done) = 0;
  /* 71 */ virtual void js_reorder_a(const std::string& direction, std::int64_t steps, Answer<void> done) = 0;
  /* 72 */ virtual void js_reorder_element_a(const std::string& elementId, const std::string& direction,
                                             std::int64_t steps, Answer<bool> done);
  /* 81 */ virtual void js_change_attribute_a(const std::string& name, double value, bool geometry,
                                              Answer<void> done) = 0;
  // Default: 81 with the commit flag set.
  /* 82 */ virtual void js_resize_selection_a(const std::string& dimension, double value, Answer<void> done);
  // Default: 81 for "width", then (when that did not fail) for "height",
  // both with the commit flag set.
  /* 83 */ virtual void js_set_selection_size_a(double width, double height, Answer<void> done);
  /* 97 */ virtual void js_pathfinder_operands_a(Answer<NorvPathfinderOperands> done) = 0;
  /* 116 */ virtual void js_sync_selection_color_a(Answer<void> done) = 0;
  /* 118 */ virtual void js_set_gradient_fill_a(const Payload& gradient, Answer<void> done) = 0;
  /* 119 */ virtual void js_get_gradient_fill_a(const std::string& target, Answer<std::optional<Payload>> done) = 0;
  /* 120 */ virtual void js_set_pattern_fill_a(const Payload& pattern, Answer<void> done) = 0;
  /* 121 */ virtual void js_apply_mesh_gradient_a(const Payload& mesh, Answer<std::string> done) = 0;
  /* 122 */ virtual void js_get_mesh_gradient_a(const std::string& target, Answer<std::optional<Payload>> done) = 0;
  /* 123 */ virtual void js_set_mesh_corner_color_a(std::int64_t row, std::int64_t column, const std::string& colour,
                                                    const std::string& target, Answer<void> done) = 0;
  /* 153 */ virtual void js_font_preview_begin_now() = 0;
  /* 154 */ virtual void js_font_preview_apply_now(const std::string& family) = 0;
  /* 155 */ virtual void js_font_preview_end_now(const std::optional<std::string>& family) = 0;
  /* 156 */ virtual void js_font_variation_preview_now(const std::string& settings);
  /* 157 */ virtual void js_font_variation_preview_end_now(const std::optional<std::string>& settings);
  /* 160 */ virtual bool bridge_ready() const = 0;
  /* 161 */ virtual void js_get_layers_a(Answer<std::vector<NorvLayer>> done) = 0;
  /* 162 */ virtual void js_layer_bboxes_a(Answer<NorvLayerBoxes> done) = 0;
  /* 163 */ virtual void js_mesh_previews_a(Answer<NorvStringMap> done) = 0;
  /* 166 */ virtual void js_layer_set_options_a(const std::string& layer, const std::string& newName,
                                               const std::string& colour, bool visible, bool locked,
                                               Answer<void> done) = 0;
  /* 167 */ virtual void js_layer_set_locked_a(const std::string& layer, bool locked, Answer<void> done) = 0;
  /* 168 */ virtual void js_layer_select_a(const std::string& layer, Answer<void> done) = 0;
  /* 169 */ virtual void js_layer_set_visible_a(const std::string& layer, bool visible, Answer<void> done) = 0;
  /* 170 */ virtual void js_element_set_visible_a(const ElementIds& ids, bool visible, Answer<void> done) = 0;
  /* 171 */ virtual void js_element_set_locked_a(const ElementIds& ids, bool locked, Answer<void> done) = 0;
  /* 172 */ virtual void js_select_element_ids_a(const ElementIds& ids, bool add, Answer<void> done) = 0;
  /* 173 */ virtual void js_layer_create_a(const std::string& layer, Answer<void> done) = 0;
  /* 174 */ virtual void js_layer_delete_a(const std::string& layer, Answer<void> done) = 0;
  /* 176 */ virtual void js_layer_move_a(const std::string& layer, std::int64_t delta, Answer<void> done) = 0;
  /* 177 */ virtual void js_layer_select_all_a(const std::string& layer, Answer<void> done) = 0;
  /* 178 */ virtual void js_layer_clone_a(const std::string& layer, const std::string& newName, Answer<void> done) = 0;
  /* 179 */ virtual void js_layer_merge_down_a(const std::string& layer, Answer<void> done) = 0;
  /* 180 */ virtual void js_layer_merge_all_a(Answer<void> done) = 0;
  /* 181 */ virtual void js_layers_reverse_a(Answer<void> done) = 0;
  /* 184 */ virtual void js_import_svg_a(const std::string& svg, Answer<void> done) = 0;
  /* 185 */ virtual void js_set_svgstring_a(const std::string& svg, Answer<void> done) = 0;
  /* 186 */ virtual void js_get_svg_string_a(Answer<std::optional<std::string>> done) = 0;
  /* 204 */ virtual void js_undo() = 0;
  /* 211 */ virtual void js_set_active_brush_a(const std::optional<Payload>& brush, Answer<void> done) = 0;
  /* 212 */ virtual void js_define_brush_a(Answer<bool> done) = 0;
  /* 213 */ virtual void js_apply_brush_to_selection_a(const Payload& brush, Answer<bool> done) = 0;
  /* 214 */ virtual void js_update_brush_on_selection_a(const Payload& brush, Answer<bool> done);
  /* 215 */ virtual void js_remove_brush_from_selection_a(Answer<bool> done);
  /* 216 */ virtual void js_define_hatch_a(Answer<bool> done);
  /* 217 */ virtual void js_apply_hatch_to_selection_a(const Payload& hatch, Answer<bool> done);
  /* 218 */ virtual void js_remove_hatch_from_selection_a(Answer<bool> done);
  /* 219 */ virtual void js_hatch_def_for_selection_a(Answer<std::optional<Payload>> done);
  /* 220 */ virtual void js_define_pattern_a(Answer<bool> done);
  /* 221 */ virtual void js_list_symbols_a(Answer<std::vector<NorvSymbolDef>> done) = 0;
  /* 222 */ virtual void js_create_symbol_from_selection_a(Answer<void> done) = 0;
  /* 223 */ virtual void js_place_symbol_a(const std::string& symbolId, Answer<void> done) = 0;
  /* 224 */ virtual void js_delete_symbol_a(const std::string& symbolId, Answer<void> done) = 0;
  /* 226 */ virtual void js_place_library_symbol_a(const NorvLibrarySymbol& symbol, double size, Answer<void> done) = 0;
  /* 227 */ virtual void js_duplicate_symbol_a(const std::string& symbolId, const std::string& title,
                                              Answer<std::string> done) = 0;
  /* 228 */ virtual void js_rename_symbol_a(const std::string& symbolId, const std::string& title,
                                           Answer<bool> done) = 0;
  /* 229 */ virtual void js_break_link_to_symbol_a(Answer<bool> done) = 0;
  /* 230 */ virtual void js_list_images_a(Answer<void> done) = 0;
  /* 231 */ virtual void js_select_image_a(const std::string& elementId, Answer<void> done) = 0;
  /* 232 */ virtual void js_embed_image_a(const std::string& elementId, Answer<void> done) = 0;
  /* 233 */ virtual void js_update_image_a(const std::string& elementId, const std::string& href,
                                          const std::string& link, const std::string& name, bool proxy, bool restore,
                                          const std::string& orig, const std::string& preview, Answer<void> done) = 0;
  /* 234 */ virtual void js_extract_image_a(const std::string& elementId, const std::string& link,
                                           const std::string& name, Answer<void> done) = 0;
  /* 237 */ virtual void js_run_jsx_a(const std::string& script, Answer<NorvScriptResult> done) = 0;
  /* 238 */ virtual void js_align_page_a(const std::string& code, Answer<void> done) = 0;
  /* 239 */ virtual void js_swatch_get_library_a(Answer<std::string> done) = 0;
  /* 240 */ virtual void js_swatch_set_library_a(const std::string& library, bool undoable, Answer<void> done) = 0;
  /* 241 */ virtual void js_swatch_get_tombs_a(Answer<std::string> done) = 0;
  /* 242 */ virtual void js_swatch_set_tombs_a(const std::string& tombs, Answer<void> done) = 0;
  /* 243 */ virtual void js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId,
                                                       const std::string& hex, Answer<void> done) = 0;
  /* 244 */ virtual void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                                           Answer<void> done) = 0;
  /* 245 */ virtual void js_swatch_delete_refs_a(const std::string& swatchId, Answer<void> done) = 0;
  /* 246 */ virtual void js_apply_gradient_a(const std::string& target, const Payload& gradient,
                                            Answer<void> done) = 0;
  /* 247 */ virtual void js_swatch_autocreate_a(Answer<std::int64_t> done) = 0;
  /* 248 */ virtual void js_install_swatch_guard_a(Answer<void> done) = 0;
  /* 249 */ virtual void js_swatch_usage_a(Answer<NorvSwatchUsage> done) = 0;
  /* 252 */ virtual void js_set_active_paint_target(bool stroke) = 0;
  /* 258 */ virtual void js_roughen_a(std::int64_t seed, double segmentLength, double deviation,
                                     Answer<std::int64_t> done);
  /* 262 */ virtual void js_punk_bloat_a(double amount, Answer<std::int64_t> done);
  /* 263 */ virtual void js_twirl_a(double angle, Answer<std::int64_t> done);
  /* 264 */ virtual void js_zig_zag_a(double size, std::int64_t ridges, double smoothness,
                                     Answer<std::int64_t> done);
  /* 265 */ virtual void js_tweak_a(double horizontal, double vertical, bool anchors, bool inHandles, bool outHandles,
                                   std::int64_t seed, Answer<std::int64_t> done);
  /* 266 */ virtual void js_free_distort_a(const Payload& corners, Answer<std::int64_t> done);
  /* 275 */ virtual void js_crop_marks_caps_a(Answer<NorvCropMarkCaps> done);
  /* 286 */ virtual void js_duplicate_move_a(double dx, double dy, Answer<bool> done) = 0;
  /* 287 */ virtual void js_set_spray_params_a(std::int64_t width, Answer<void> done) = 0;
  /* 288 */ virtual void js_set_eraser_params_a(std::int64_t width, Answer<void> done) = 0;
  /* 289 */ virtual void js_brush_size_a(bool spray, Answer<std::optional<double>> done) = 0;
  /* 290 */ virtual void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                                     Answer<void> done) = 0;
  /* 291 */ virtual void js_set_selected_anchor_xy_a(double x, double y, Answer<void> done) = 0;
  /* 292 */ virtual void js_selected_anchor_info_a(Answer<NorvAnchorInfo> done) = 0;
  /* 293 */ virtual void js_preview_move_a(double dx, double dy, Answer<void> done) = 0;
  /* 294 */ virtual void js_clear_preview_transform_a(Answer<void> done) = 0;
  /* 295 */ virtual void js_text_get_attrs(std::function<void(kb::Result<Payload>)> done) = 0;
  /* 296 */ virtual void js_text_set_char_a(const Payload& options, Answer<void> done) = 0;
  /* 297 */ virtual void js_text_set_para_a(const Payload& options, Answer<void> done) = 0;
};

}  // namespace engine
