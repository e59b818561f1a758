// Menu validation: whether an item is enabled, its check mark and its
// title, from stored state only (the capability cache, the selection report,
// the canvas's path and text editing, the user defaults and the preferences
// record). It never asks the engine a question and starts no task: menus
// validate every item each time they open and before every key chord.
//
// Also the text and selection questions of the Edit and Type commands and
// the routing of named edit commands to the canvas.
#include <algorithm>
#include <unordered_map>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"
#include "engine/pasteboard.h"

namespace docmanager {

namespace {

// ---------------------------------------------------------------------------
// Engine feature codes: an engine that does not offer a code disables every
// action of it.
// ---------------------------------------------------------------------------

struct FeatureRow {
  std::string_view action;
  int code;
};

// Several actions may share a code, so one missing feature greys a whole group: without code 20
// the create, release and remove commands for text threads all go off. A code here is only a gate;
// a listed action still has to pass its own rule below. An action left out is not checked against
// the engine's features.
constexpr FeatureRow kFeatureCodes[] = {
    {"x_bring_to_front", 4},       {"x_bring_forward", 4},          {"x_send_backward", 4},
    {"x_send_to_back", 4},         {"x_filter_colors", 5},          {"x_filter_blend_colors", 5},
    {"x_filter_arrowheads", 6},    {"x_filter_image_effects", 7},   {"x_outline_stroke", 8},
    {"x_offset_path", 9},          {"x_mask_make", 10},             {"x_mask_release", 10},
    {"x_pathfinder", 12},          {"x_pathfinder_ex", 13},         {"x_convert_to_path", 14},
    {"x_add_anchor_points", 15},   {"x_subdivide_path", 15},        {"x_change_case", 16},
    {"x_text_align", 17},          {"x_text_tracking", 17},         {"x_text_leading", 17},
    {"x_text_word_spacing", 17},   {"x_create_outlines", 18},       {"x_area_type_options", 19},
    {"x_type_on_path_options", 19}, {"x_text_thread_create", 20},   {"x_text_thread_release", 20},
    {"x_text_thread_remove", 20},  {"x_rasterize", 21},             {"x_expand", 22},
    {"x_fit_rect_to_text", 23},    {"x_type_fit_headline", 24},     {"x_type_wrap_make", 25},
    {"x_type_wrap_release", 25},   {"x_blend_make", 26},            {"x_blend_release", 26},
    {"x_blend_options", 26},       {"x_crop_marks_make", 27},       {"x_crop_marks_release", 27},
    {"x_expand_appearance", 28},   {"x_flatten_transparency", 29},  {"x_create_gradient_mesh", 30},
    {"x_filter_object_mosaic", 31}, {"x_reset_bounding_box", 32},   {"x_group", 37},
    {"x_ungroup", 37},
};

// Returns the code of the first matching row. An empty result means the action has no gate, so the
// caller must not treat it as unsupported.
std::optional<int> feature_code(std::string_view action) {
  for (const FeatureRow& r : kFeatureCodes)
    if (r.action == action) return r.code;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Per-action rules
// ---------------------------------------------------------------------------

using Rule = NorvMenuValidation (*)(const NorvDocManager&, const NorvCommand&);
using V = NorvMenuValidation;

bool panel_selection(const NorvDocManager& m) { return m.panel_has_selection(); }
// The editing state is one shared object for the whole program, not one per document, so this can
// be true whichever manager is being asked.
bool text_editing() { return NorvTextEditState::shared().is_text_editing.get(); }
const std::optional<engine::SVGSelectedPanel>& report(const NorvDocManager& m) {
  return m.svg_info_panel_sui_vm.svg_panel.get();
}
// Looks at the report's main tag alone. Unlike selection_has_tag further down, it neither checks
// has_selection nor searches the elements of a multiple selection, so a text item among several
// shapes counts only when the main tag is "text".
bool report_tag_is(const NorvDocManager& m, std::string_view tag) {
  const auto& p = report(m);
  return p && p->tagName && *p->tagName == tag;
}

V selection_rule(const NorvDocManager& m, const NorvCommand&) { return V::when(panel_selection(m)); }
// Paste in Front and Back need the program's own SVG on the pasteboard.
V paste_in_place_rule(const NorvDocManager&, const NorvCommand&) {
  // Read afresh on every call, so the answer follows the pasteboard's present content. No
  // pasteboard, or one that yields no SVG, disables the item.
  auto pb = engine::Pasteboard::general();
  return V::when(pb && engine::readSVGFromPasteboard(*pb).has_value());
}
V always_rule(const NorvDocManager&, const NorvCommand&) { return V::on(); }

// The member pointer is a template argument rather than a captured value, so each instantiation is
// a plain function and fits the Rule pointer type. Only bool members of the manager can be used.
template <bool NorvDocManager::*Field>
V field_rule(const NorvDocManager& m, const NorvCommand&) {
  return V::when(m.*Field);
}

// A switch whose title names what it will do: "Show X" while hidden.
V show_hide_rule(std::string_view hidden_key, const char* show, const char* hide) {
  // The stored flag means hidden: true gives the "Show" title, false the "Hide" title. The result
  // also carries a mark of false, which takes any check mark off instead of leaving it alone.
  return V::titled(view_prefs::flag(hidden_key, false) ? show : hide);
}

// Built on first use and kept without being destroyed, so a late lookup does not meet a dead
// table. Keys are views of string literals. Each rule must convert to a plain function pointer, so
// a lambda here cannot capture; all it needs comes through the manager and the command.
const std::unordered_map<std::string_view, Rule>& rules() {
  static const auto* table = new std::unordered_map<std::string_view, Rule>{
      // Selection and clipboard
      {"x_select_all", always_rule},
      {"x_deselect_all", selection_rule},
      {"x_select_advanced",
       [](const NorvDocManager& m, const NorvCommand& c) {
         const std::string& r = c.represented_or_empty();
         // Repeating a selection needs both the stored availability flag and a remembered kind;
         // either one missing disables it.
         if (c.represented && r == "again") return V::when(m.select_again_available && m.last_select_kind.has_value());
         // Enabled without looking at the selection. Any other word, or no represented object,
         // falls through to the test below.
         if (c.represented && (r == "masks" || r == "stray" || r == "inverse")) return V::on();
         return V::when(m.has_selection_or_path_edit());
       }},
      {"x_select_tool_menu",
       [](const NorvDocManager& m, const NorvCommand& c) {
         // Marks the row whose represented tool id equals the current tool; a row without one is
         // unmarked. While text has the focus the row is disabled, and since the router runs
         // enabled commands only, its shortcut does not change the tool in the middle of typing.
         // The mark is still reported then.
         return V::marked(c.represented && *c.represented == m.current_tool, !m.text_field_has_focus());
       }},
      {"x_paste_in_front", paste_in_place_rule},
      {"x_paste_in_back", paste_in_place_rule},
      {"x_hide_selection", selection_rule},
      {"x_lock_selection", selection_rule},
      {"x_move", selection_rule},
      // Arrange, group and transform
      {"x_bring_to_front", selection_rule},
      {"x_bring_forward", selection_rule},
      {"x_send_backward", selection_rule},
      {"x_send_to_back", selection_rule},
      {"x_group", selection_rule},
      {"x_ungroup",
       [](const NorvDocManager& m, const NorvCommand&) {
         // A plain shape is not enough: the selection must include a "g" or "a" element, either as
         // the main tag or among the selected elements.
         return V::when(panel_selection(m) && m.selection_has_group_or_link());
       }},
      {"x_transform_again", selection_rule},
      {"x_transform_again_copy", selection_rule},
      {"x_transform_each", selection_rule},
      {"x_transform_dialog", selection_rule},
      {"x_set_page_to_selection", selection_rule},
      {"x_make_guides",
       [](const NorvDocManager& m, const NorvCommand&) {
         const auto& p = report(m);
         // The second test lets a report with a multiple-selection count above zero enable the
         // command even when its has_selection flag is false.
         return V::when(panel_selection(m) || (p && p->multiselected > 0));
       }},
      {"x_reset_bounding_box",
       [](const NorvDocManager& m, const NorvCommand&) {
         return V::when(panel_selection(m) && m.reset_bounding_box_available);
       }},
      {"x_object_average",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(m.path_edit_state().selected_points > 1); }},
      {"x_object_join",
       [](const NorvDocManager& m, const NorvCommand&) {
         // One snapshot serves both branches. During path editing exactly two points must be
         // selected, so 1 or 3 disable the command; otherwise any selection will do.
         const NorvPathEditState pe = m.path_edit_state();
         return V::when(pe.active ? pe.selected_points == 2 : panel_selection(m));
       }},
      {"x_round_selected_corners",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(m.path_edit_state().active); }},
      {"x_reorient_path",
       [](const NorvDocManager& m, const NorvCommand&) {
         // Zero is a valid segment index, so the test is for not negative. A canvas is needed as
         // well, even when the probe reports a target.
         return V::when(m.canvas() && m.path_edit_state().reorient_target_segment >= 0);
       }},
      {"x_smooth_path",
       [](const NorvDocManager& m, const NorvCommand&) {
         const NorvPathEditState pe = m.path_edit_state();
         if (pe.active) return V::when(pe.selected_points > 0);
         return V::when(report_tag_is(m, "path") || report_tag_is(m, "edit_path"));
       }},
      // Object commands
      {"x_convert_to_path", selection_rule},
      {"x_add_anchor_points", selection_rule},
      {"x_subdivide_path", selection_rule},
      {"x_define_brush", selection_rule},
      {"x_define_pattern", selection_rule},
      {"x_expand", selection_rule},
      {"x_rasterize", selection_rule},
      {"x_offset_path", selection_rule},
      {"x_compound_make", selection_rule},
      {"x_compound_release", selection_rule},
      {"x_outline_stroke",
       [](const NorvDocManager& m, const NorvCommand&) {
         // Both must hold: the stored flag alone does not enable the command once the selection is
         // gone.
         return V::when(panel_selection(m) && m.outline_stroke_available);
       }},
      {"x_expand_appearance", field_rule<&NorvDocManager::expand_appearance_available>},
      {"x_flatten_transparency", field_rule<&NorvDocManager::flatten_transparency_available>},
      {"x_create_gradient_mesh",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(m.create_gradient_mesh_available()); }},
      {"x_filter_object_mosaic",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(m.object_mosaic_available()); }},
      {"x_crop_marks_make", field_rule<&NorvDocManager::crop_marks_make_available>},
      {"x_crop_marks_release", field_rule<&NorvDocManager::crop_marks_release_available>},
      {"x_blend_make", field_rule<&NorvDocManager::blend_make_available>},
      {"x_blend_release", field_rule<&NorvDocManager::blend_release_available>},
      {"x_blend_options", always_rule},
      {"x_mask_make", field_rule<&NorvDocManager::clip_make_available>},
      {"x_mask_release", field_rule<&NorvDocManager::clip_release_available>},
      {"x_pathfinder",
       [](const NorvDocManager& m, const NorvCommand& c) {
         // The operation's name matters, since "divide" is stricter than the others. A command
         // without a represented object passes an empty name and gets the general test.
         return V::when(m.pathfinder_op_enabled(c.represented_or_empty()));
       }},
      {"x_pathfinder_ex",
       [](const NorvDocManager& m, const NorvCommand& c) {
         return V::when(m.pathfinder_op_enabled(c.represented_or_empty()));
       }},
      {"x_convert_to_vector",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(report_tag_is(m, "image")); }},
      // Linked images are listed by the Links palette, which is not built:
      // no image counts as linked yet.
      {"x_edit_original", [](const NorvDocManager&, const NorvCommand&) { return V::off(); }},
      {"x_trace_image", always_rule},
      // Effect commands
      {"x_roughen_path", selection_rule},
      {"x_trim_path", selection_rule},
      {"x_hatch_fill", selection_rule},
      {"x_pattern_along_path", selection_rule},
      {"x_filter_punk_bloat", selection_rule},
      {"x_filter_twirl", selection_rule},
      {"x_filter_zigzag", selection_rule},
      {"x_filter_tweak", selection_rule},
      {"x_filter_free_distort", selection_rule},
      {"x_filter_colors", selection_rule},
      {"x_filter_arrowheads", selection_rule},
      {"x_filter_image_effects", selection_rule},
      {"x_filter_drop_shadow", selection_rule},
      {"x_filter_round_corners", selection_rule},
      {"x_filter_blend_colors",
       [](const NorvDocManager& m, const NorvCommand& c) {
         // Each direction has its own stored flag. Anything other than the two words tested,
         // including a missing represented object, is judged by the front-to-back flag.
         const std::string& r = c.represented_or_empty();
         if (r == "horizontal") return V::when(m.blend_colors_horizontal_available);
         if (r == "vertical") return V::when(m.blend_colors_vertical_available);
         return V::when(m.blend_colors_front_back_available);
       }},
      // Type commands
      {"x_change_case",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(text_editing() || report_tag_is(m, "text")); }},
      {"x_create_outlines", [](const NorvDocManager& m, const NorvCommand&) { return V::when(report_tag_is(m, "text")); }},
      {"x_text_align",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(text_editing() || m.selection_has_text()); }},
      {"x_text_tracking",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(text_editing() || m.selection_has_text()); }},
      {"x_text_leading",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(text_editing() || m.selection_has_text()); }},
      {"x_text_word_spacing",
       [](const NorvDocManager& m, const NorvCommand&) { return V::when(text_editing() || m.selection_has_text()); }},
      {"x_set_font_menu",
       [](const NorvDocManager& m, const NorvCommand&) {
         // Narrower than the alignment and spacing rules above: a selection that only the engine
         // recognises as text does not count here, because selection_has_text_element reads the
         // panel report alone.
         return V::when(text_editing() || (panel_selection(m) && m.selection_has_text_element()));
       }},
      {"x_set_font_size_menu",
       [](const NorvDocManager& m, const NorvCommand&) {
         return V::when(text_editing() || (panel_selection(m) && m.selection_has_text_element()));
       }},
      {"x_area_type_options", field_rule<&NorvDocManager::area_type_options_available>},
      {"x_type_on_path_options", field_rule<&NorvDocManager::type_on_path_options_available>},
      {"x_text_thread_create", field_rule<&NorvDocManager::text_thread_create_available>},
      {"x_text_thread_release", field_rule<&NorvDocManager::text_thread_release_available>},
      {"x_text_thread_remove", field_rule<&NorvDocManager::text_thread_remove_available>},
      {"x_fit_rect_to_text", field_rule<&NorvDocManager::fit_rect_to_text_available>},
      {"x_type_fit_headline", field_rule<&NorvDocManager::fit_headline_available>},
      {"x_type_wrap_make", field_rule<&NorvDocManager::text_wrap_make_available>},
      {"x_type_wrap_release", field_rule<&NorvDocManager::text_wrap_release_available>},
      // View and window toggles
      {"x_view_wire_frame", [](const NorvDocManager& m, const NorvCommand&) { return V::marked(m.is_wireframe); }},
      {"x_view_preview", [](const NorvDocManager& m, const NorvCommand&) { return V::marked(!m.is_wireframe); }},
      {"x_toggle_outline",
       [](const NorvDocManager& m, const NorvCommand&) {
         // The title names the mode the command leads to, so wireframe shows "Preview". The empty
         // third value leaves the check mark alone, where titled() would clear it.
         return V{true, std::string(m.is_wireframe ? "Preview" : "Outline"), std::nullopt};
       }},
      {"x_toggle_artboard",
       [](const NorvDocManager&, const NorvCommand&) {
         return show_hide_rule(view_prefs::kHideArtboard, "Show Artboard", "Hide Artboard");
       }},
      {"x_toggle_page_tiling",
       [](const NorvDocManager&, const NorvCommand&) {
         return show_hide_rule(view_prefs::kHidePageTiling, "Show Page Tiling", "Hide Page Tiling");
       }},
      {"x_toggle_bounding_box",
       [](const NorvDocManager&, const NorvCommand&) {
         return V::titled(view_prefs::bounding_box_hidden() ? "Show Bounding Box" : "Hide Bounding Box");
       }},
      {"x_toggle_hide_edges",
       [](const NorvDocManager&, const NorvCommand&) {
         return show_hide_rule(view_prefs::kHideEdges, "Show Edges", "Hide Edges");
       }},
      {"x_toggle_hide_guides",
       [](const NorvDocManager&, const NorvCommand&) {
         return show_hide_rule(view_prefs::kHideGuides, "Show Guides", "Hide Guides");
       }},
      {"x_toggle_lock_guides",
       [](const NorvDocManager&, const NorvCommand&) {
         return V{true, std::string("Lock Guides"), view_prefs::lock_guides()};
       }},
      {"x_toggle_smart_guides", [](const NorvDocManager&, const NorvCommand&) { return V::marked(view_prefs::smart_guides()); }},
      {"x_toggle_show_grid",
       [](const NorvDocManager&, const NorvCommand&) {
         // This flag means shown, the reverse of the hide flags above, so true gives the "Hide"
         // title.
         return V::titled(view_prefs::flag(view_prefs::kShowGrid) ? "Hide Grid" : "Show Grid");
       }},
      {"x_toggle_snap_grid", [](const NorvDocManager&, const NorvCommand&) { return V::marked(view_prefs::flag(view_prefs::kSnapGrid)); }},
      {"x_toggle_snap_point", [](const NorvDocManager&, const NorvCommand&) { return V::marked(view_prefs::snap_point()); }},
      {"x_toggle_show_transparency",
       [](const NorvDocManager&, const NorvCommand&) {
         return V::titled(view_prefs::flag(view_prefs::kShowTransparency) ? "Hide Transparency Grid"
                                                                           : "Show Transparency Grid");
       }},
      {"x_view_rulers",
       [](const NorvDocManager&, const NorvCommand&) {
         return V::titled(LmPrefUIObj::shared().settings.view_rulers ? "Hide Rulers" : "Show Rulers");
       }},
      {"x_toggle_pixel_preview",
       [](const NorvDocManager&, const NorvCommand&) { return V::marked(LmPrefUIObj::shared().settings.pixel_preview); }},
      {"x_toggle_lut_preview",
       [](const NorvDocManager&, const NorvCommand&) {
         return V::marked(LmPrefUIObj::shared().settings.lut_preview.value_or(false));
       }},
      {"x_toggle_pixel_preview_live",
       [](const NorvDocManager&, const NorvCommand&) {
         // The second argument disables the item while its mark still shows the stored preference.
         return V::marked(view_prefs::flag(view_prefs::kPixelPreviewLive), false);
       }},
      {"x_toggle_pixel_perfect", [](const NorvDocManager&, const NorvCommand&) { return V::marked(false, false); }},
      {"x_set_display_performance",
       [](const NorvDocManager&, const NorvCommand& c) {
         // Rows of this command differ in their represented text, and the one equal to the stored
         // mode is marked. A row without that text stays unmarked.
         return V::marked(c.represented && *c.represented == view_prefs::display_performance());
       }},
      {"x_toggle_tools_palette",
       [](const NorvDocManager& m, const NorvCommand&) { return V::marked(m.palette_registry().isPaletteVisible("Tools")); }},
      {"x_toggle_control_palette",
       [](const NorvDocManager& m, const NorvCommand&) {
         return V::marked(m.palette_registry().isPaletteVisible("Control Palette"));
       }},
  };
  return *table;
}

}  // namespace

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

NorvMenuValidation NorvDocManager::validate_menu_item(const NorvCommand& cmd) const {
  // Engine gate.
  if (std::optional<int> code = feature_code(cmd.action))
    if (std::shared_ptr<NorvEngineQueries> port = engine_queries(); port && !port->supports_feature(*code))
      return V::off();
  // Select All while typing selects the text, which needs some.
  if (cmd.action == "x_select_all" && text_editing())
    return V::when(NorvTextEditState::shared().text_length.get() > 0);
  // Reached after two earlier decisions: a feature the engine lacks wins over every rule, and
  // Select All is judged by text length during typing, so its table entry counts only outside text
  // editing.
  const auto& table = rules();
  if (auto it = table.find(cmd.action); it != table.end()) return it->second(*this, cmd);
  // An action without a rule is enabled, with no mark or title of its own. A command that needs a
  // selection must therefore have a table row, or only the engine gate can grey it out.
  return V::on();
}

// ---------------------------------------------------------------------------
// Questions the rules ask
// ---------------------------------------------------------------------------

NorvPathEditState NorvDocManager::path_edit_state() const {
  // Without a probe installed the rules see a default-constructed state, so they can ask without
  // testing for the probe themselves.
  if (!path_edit_probe) return {};
  return path_edit_probe();
}

// Works from the operand counts stored on the manager; one operand that is not boolable blocks the
// operation instead of being skipped. With 3 operands, all boolable, "divide" is off and the other
// operations are on; with 3 of which 2 are boolable, all are off.
bool NorvDocManager::pathfinder_op_enabled(const std::string& operation) const {
  if (pathfinder_operand_total < 2 || pathfinder_operand_total != pathfinder_operand_boolable) return false;
  return operation != "divide" || pathfinder_operand_total == 2;
}

// Any one of three sources is enough: the shared text-editing state, the engine's edit target, or
// the host's own fields. A missing engine or host simply adds nothing.
bool NorvDocManager::text_field_has_focus() const {
  if (NorvTextEditState::shared().is_text_editing.get()) return true;
  // The query is a callback that may not be set, so it is tested before the call. An empty id
  // counts as no target.
  if (engine_ && engine_->textEditTargetNid)
    if (auto nid = engine_->textEditTargetNid(); nid && !nid->empty()) return true;
  return ui_host && ui_host->text_field_has_focus();
}

namespace {

// Answers whether any of the given tags occurs in the selection. A missing report or one without a
// selection gives false at once, so a tag left in such a report is ignored.
bool selection_has_tag(const std::optional<engine::SVGSelectedPanel>& p, std::initializer_list<std::string_view> tags) {
  if (!p || !p->has_selection) return false;
  auto is = [&](const std::optional<std::string>& t) {
    return t && std::find(tags.begin(), tags.end(), std::string_view(*t)) != tags.end();
  };
  // The main tag is tried first and may settle the matter; the list then covers a mixed selection
  // whose main tag is something else.
  if (is(p->tagName)) return true;
  return std::any_of(p->svgMultiElements.begin(), p->svgMultiElements.end(),
                     [&](const engine::SVGElement& e) { return is(e.tag); });
}

}  // namespace

bool NorvDocManager::selection_has_text_element() const { return selection_has_tag(report(*this), {"text"}); }

// In SVG both "g" and "a" are containers, so a link counts here as well as a group.
bool NorvDocManager::selection_has_group_or_link() const { return selection_has_tag(report(*this), {"g", "a"}); }

// The order guards the call: the engine is asked only when skia is the render master and an engine
// already exists. Reading engine_ directly means that validating a menu does not create one.
bool NorvDocManager::native_selection_is_text() const {
  return engine_master == NorvRenderMaster::skia && engine_ && engine_->selectionIsText();
}

bool NorvDocManager::selection_has_text() const { return selection_has_text_element() || native_selection_is_text(); }

// Tries the panel report, then the engine's own selection, then path editing. The last matters
// when points are being edited and neither selection reports an object.
bool NorvDocManager::has_selection_or_path_edit() const {
  if (panel_has_selection()) return true;
  if (engine_ && engine_->native_model->hasMaster() && !engine_->native_model->masterSelectionNids().empty())
    return true;
  return path_edit_state().active;
}

// The result has three states. Empty means the command was not handled, because there is no canvas
// or the name is unknown; false means it was recognised but not carried out; true means it was
// carried out or passed on.
std::optional<bool> NorvDocManager::perform_canvas_edit_command(const std::string& name) {
  auto c = canvas();
  if (!c) return std::nullopt;
  // Tests for a prefix: rfind with position 0 can match only at the start. "case_upper" then
  // reaches the engine as "upper", since "case_" is 5 characters long.
  if (name.rfind("case_", 0) == 0) {
    if (!engine_ || !engine_->textEditChangeCase) return false;
    return engine_->textEditChangeCase(name.substr(5));
  }
  if (name == "select_all") {
    c->menuSelectAll();
    return true;
  }
  // These go through the host rather than to the canvas object directly, so without a host they
  // answer false.
  if (name == "cut" || name == "copy" || name == "paste" || name == "delete")
    return ui_host && ui_host->send_canvas_action(name);
  return std::nullopt;
}

}  // namespace docmanager
