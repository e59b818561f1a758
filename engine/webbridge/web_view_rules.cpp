/*
 * Holds the decisions behind the web view as functions of their arguments, with no effect on the
 * editor. web_key_equivalent turns a key event into an action for the router to perform,
 * web_validate_menu_item says whether a menu entry is enabled, and web_context_menu lists the
 * entries whose command and action strings both of these sides compare. Separate helpers filter
 * dropped files, round geometry and generate the cursor style sheet from a table. The menu and
 * cursor tables are function-local statics, built on first use and handed out by const reference.
 */
#include "engine/webbridge/web_view_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes. The text is lowered byte by byte, so this suits ASCII keys
// and file extensions, not general text.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The four codes are consecutive. is_arrow relies on that for its range test, and
// web_key_equivalent uses the distance from kLeft as an array index.
constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126;

bool is_arrow(int code) { return code >= kLeft && code <= kUp; }

// Gives only the direction; web_key_equivalent multiplies it by the step size. Both characters of
// each key are listed because holding Shift can turn "," into "<" and "." into ">".
std::optional<double> font_nudge_step(std::string_view ch) {
  if (ch == "," || ch == "<") return -1;
  if (ch == "." || ch == ">") return +1;
  return std::nullopt;
}

// Expects a lower-case letter. The result is passed on as the object of x_text_align, and for "j"
// and "f" it differs from the key: "jl" and "ja".
std::optional<std::string> align_code(std::string_view ch) {
  if (ch == "l") return "l";
  if (ch == "c") return "c";
  if (ch == "r") return "r";
  if (ch == "j") return "jl";
  if (ch == "f") return "ja";
  return std::nullopt;
}

// The names returned here are edit commands without the "tool_" prefix, which the router adds when
// it needs the menu command. Paste is absent because web_key_equivalent handles it separately,
// whether or not text is being edited.
std::optional<std::string> edit_key(std::string_view ch) {
  if (ch == "a") return "select_all";
  if (ch == "c") return "copy";
  if (ch == "x") return "cut";
  return std::nullopt;
}

// A missing menu, an unknown command and a null entry all count as disabled, so a command has to
// be present in the menu dictionary to be enabled.
bool entry_enabled(const WebViewContext& c, const std::string& command) {
  if (!c.menu) return false;
  auto it = c.menu->menu_items_dict.find(command);
  return it != c.menu->menu_items_dict.end() && it->second && it->second->disabled == 0;
}

// Commands that act on selected objects. For these, web_validate_menu_item asks for a panel
// selection before it looks at the menu entry; a new command of this kind has to be added here to
// get that test.
bool needs_selection(std::string_view cmd) {
  static constexpr std::string_view kNeed[] = {"tool_cut",      "tool_copy",     "tool_delete",    "tool_group",
                                                "tool_ungroup",  "tool_move_top", "tool_move_up",   "tool_move_down",
                                                "tool_move_bottom"};
  return std::find(std::begin(kNeed), std::end(kNeed), cmd) != std::end(kNeed);
}

}  // namespace

// Tests run from specific to general and the first match wins. An empty result means that the key
// is not handled here. The fields of the action are filled in the order kind, name, amount, reset,
// object, and the ones left out keep their defaults. Steps 1 to 4 apply only while text is being
// edited, whereas parts of steps 5 and 6 work without it.
std::optional<WebKeyAction> web_key_equivalent(const WebKeyEvent& e, const WebViewContext& c) {
  using K = WebKeyAction::Kind;
  // The editing flag counts only together with a delegate.
  const bool editing = c.hasDelegate && c.textEditing;
  const std::string ch = e.characters;
  const std::string lc = lower(ch);
  // 1. Font-size nudges.
  if (e.command && !e.control && editing)
    if (auto step = font_nudge_step(ch)) return WebKeyAction{K::nudge_font_size, "", *step * (e.option ? 5 : e.shift ? 1 : 3)};
  // 2. Tracking, leading and baseline nudges.
  if (e.option && !e.control && editing && is_arrow(e.keyCode)) {
    // Command makes the nudge five times larger: Option-Left gives a tracking of -20, and
    // Option-Command-Left gives -100.
    const double k = e.command ? 5 : 1;
    const bool horizontal = e.keyCode == kLeft || e.keyCode == kRight;
    // Left and Right combined with Shift match none of the three cases and fall through; no later
    // step takes them either, because step 4 requires Option to be up.
    if (horizontal && !e.shift) return WebKeyAction{K::nudge_attribute, "tracking", (e.keyCode == kLeft ? -20 : 20) * k};
    // Down is positive for leading but negative for baseline: Option-Down adds 2 to the leading,
    // while Option-Shift-Down lowers the baseline by 2.
    if (!horizontal && !e.shift) return WebKeyAction{K::nudge_attribute, "leading", (e.keyCode == kDown ? 2 : -2) * k};
    if (!horizontal && e.shift) return WebKeyAction{K::nudge_attribute, "baseline", (e.keyCode == kDown ? -2 : 2) * k};
  }
  // 3. Reset tracking.
  if (e.command && e.option && !e.control && lc == "q" && editing)
    return WebKeyAction{K::nudge_attribute, "tracking", 0, true};
  // 4. Word and paragraph moves.
  if (e.command && !e.option && !e.control && is_arrow(e.keyCode) && editing) {
    // The order must follow the key codes from kLeft to kUp. Down is 125, so index 2 gives
    // "move_para_down", and with Shift "move_para_down_ext".
    static constexpr const char* kMoves[] = {"move_word_left", "move_word_right", "move_para_down", "move_para_up"};
    return WebKeyAction{K::canvas_edit_command, std::string(kMoves[e.keyCode - kLeft]) + (e.shift ? "_ext" : "")};
  }
  // 5. Exact modifier sets (Caps Lock counts).
  const bool exactly_cmd = e.command && !e.option && !e.shift && !e.control && !e.capsLock;
  // With Caps Lock on these shortcuts do not match, and step 6 has no entry for them, so Command-K
  // then yields no action at all.
  if (exactly_cmd) {
    if (ch == "0") return WebKeyAction{K::send_action, "x_actual_size"};
    if (ch == "1") return WebKeyAction{K::send_action, "x_toggle_tools_palette"};
    if (ch == "2") return WebKeyAction{K::send_action, "x_toggle_control_palette"};
    if (lc == "k") return WebKeyAction{K::send_action, "x_place_image"};
  }
  if (e.command && e.shift && !e.option && !e.control && !e.capsLock && editing)
    if (auto code = align_code(lc)) return WebKeyAction{K::send_action, "x_text_align", 0, false, *code};
  // Unlike the alignment keys above, zoom to fit does not depend on text being edited, and neither
  // does the change of case below.
  if (e.command && e.option && !e.shift && !e.control && !e.capsLock && ch == "0")
    return WebKeyAction{K::send_action, "x_zoom_fit"};
  if (e.command && e.option && e.control && !e.shift && !e.capsLock && lc == "u")
    return WebKeyAction{K::send_action, "x_change_case", 0, false, "upper"};
  // 6. Command alone among the four (Caps Lock ignored).
  if (e.command && !e.option && !e.shift && !e.control) {
    // Comparing the lower-cased character lets Command-V work with Caps Lock on. Paste is offered
    // whether or not text is being edited.
    if (lc == "v") return WebKeyAction{K::paste_text};
    // Outside text editing, Command-A, Command-C and Command-X give no action here and are left to
    // whoever handles the key next.
    if (editing)
      if (auto cmd = edit_key(lc)) return WebKeyAction{K::smart_edit, *cmd};
  }
  return std::nullopt;
}

// The action strings, with their trailing colon, must match those in web_context_menu and the
// standard edit actions exactly; an unknown action is disabled. Without a delegate everything is
// disabled, paste included.
bool web_validate_menu_item(std::string_view action, const WebRepresented& represented, const WebViewContext& c) {
  if (!c.hasDelegate) return false;
  const bool editing = c.textEditing;
  // While text is being edited, these three follow the text selection and not the menu entry,
  // which the table below would consult. Undo and redo are not part of this and use their menu
  // entry in both modes.
  if (editing && (action == "cut:" || action == "copy:" || action == "delete:")) return c.textHasSelection;
  static constexpr std::pair<std::string_view, std::string_view> kEdit[] = {
      {"undo:", "tool_undo"}, {"redo:", "tool_redo"}, {"cut:", "tool_cut"}, {"copy:", "tool_copy"}, {"delete:", "tool_delete"}};
  for (const auto& [a, cmd] : kEdit)
    if (action == a) return entry_enabled(c, std::string(cmd));
  if (action == "paste:") return true;
  if (action == "ctx_exec:") {
    // A represented value that is not a string cannot name a command, so the entry is disabled.
    // This mirrors NorvEditorWebViewRouter::ctx_exec, which ignores such a value.
    const auto* cmd = std::get_if<std::string>(&represented);
    if (!cmd) return false;
    if (*cmd == "tool_paste") return true;
    if (editing && (*cmd == "tool_cut" || *cmd == "tool_copy" || *cmd == "tool_delete")) return c.textHasSelection;
    // Cut, copy and delete reach this test only outside text editing, having been answered by the
    // line above otherwise. The other listed commands, such as "tool_group", need a panel
    // selection in both modes.
    if (needs_selection(*cmd) && !(c.hasPanel && c.panelHasSelection)) return false;
    return entry_enabled(c, *cmd);
  }
  // Opacity has no menu command of its own, so it borrows the state of "tool_copy" in addition to
  // requiring a panel selection.
  if (action == "ctx_opacity:") return c.hasPanel && c.panelHasSelection && entry_enabled(c, "tool_copy");
  if (action == "ctx_fit_rect_to_text:") return c.fitRectToTextAvailable;
  if (action == "ctx_reset_pivot:") return c.hasPanel && c.panelHasSelection;
  return false;
}

// The order of the rows is the order of the menu, and the default-constructed rows divide it into
// groups. For "ctx_exec:" rows the command string is what web_validate_menu_item tests and the
// router executes, so renaming one means changing needs_selection, web_context_twin and the
// comparisons with it. The Transparency row has neither command nor action and carries a list of
// numbers instead.
const std::vector<WebContextItem>& web_context_menu() {
  static const std::vector<WebContextItem> items = {
      {"Cut", "x", true, false, false, "tool_cut", "ctx_exec:", "scissors", {}},
      {"Copy", "c", true, false, false, "tool_copy", "ctx_exec:", "doc.on.doc", {}},
      {"Paste", "v", true, false, false, "tool_paste", "ctx_exec:", "clipboard", {}},
      {"Delete", "\b", false, false, false, "tool_delete", "ctx_exec:", "trash", {}},
      {},
      {"Group", "g", true, false, false, "tool_group", "ctx_exec:", "square.on.square", {}},
      {"Ungroup", "g", true, false, true, "tool_ungroup", "ctx_exec:", "square.on.square.dashed", {}},
      {},
      {"Bring to Front", "]", true, false, true, "tool_move_top", "ctx_exec:", "arrow.up.to.line", {}},
      {"Bring Forward", "]", true, false, false, "tool_move_up", "ctx_exec:", "arrow.up", {}},
      {"Send Backward", "[", true, false, false, "tool_move_down", "ctx_exec:", "arrow.down", {}},
      {"Send to Back", "[", true, false, true, "tool_move_bottom", "ctx_exec:", "arrow.down.to.line", {}},
      {},
      {"Transparency", "", false, false, false, "", "", "circle.lefthalf.filled", {100, 90, 75, 50, 30, 25, 10, 0}},
      {},
      {"Reset Pivot", "", false, false, false, "", "ctx_reset_pivot:", "scope", {}},
      {"Fit Frame to Text", "c", true, true, false, "", "ctx_fit_rect_to_text:", "textformat.size", {}},
  };
  return items;
}

// Translates a context-menu command into the edit name the canvas understands. An empty result
// tells ctx_exec to skip the canvas and hand the command to the host; paste is among these and is
// treated separately there.
std::optional<std::string> web_context_twin(std::string_view command) {
  if (command == "tool_cut") return "cut";
  if (command == "tool_copy") return "copy";
  if (command == "tool_delete") return "delete";
  return std::nullopt;
}

// Selects by extension alone, without opening the files. The accepted paths keep their order and
// spelling, and duplicates stay.
std::vector<std::string> web_droppable_files(const std::vector<std::string>& paths) {
  static constexpr std::string_view kExt[] = {"png", "jpg",  "jpeg", "gif",  "tiff", "tif", "heic",
                                              "heif", "webp", "bmp", "svg", "psd",  "psb"};
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    const std::size_t slash = p.find_last_of('/');
    const std::size_t dot = p.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension and is skipped.
    // Without this test its extension would be read as "b/c".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
    // Lower-casing lets "PHOTO.JPG" through, while the path itself is returned unchanged. A name
    // ending in a dot gives an empty extension, which is not in the list.
    const std::string ext = lower(p.substr(dot + 1));
    if (std::find(std::begin(kExt), std::end(kExt), ext) != std::end(kExt)) out.push_back(p);
  }
  return out;
}

// Halves go away from zero whatever the current rounding mode: 2.5 becomes 3 and -2.5 becomes -3.
double round_half_away(double v) { return std::round(v); }

// For a width and height that are not negative, gives the smallest rectangle with whole-number
// edges that contains r. The edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5,
// which becomes 0 to 2, so the width is 2. Rounding the width by itself would cut off the right
// side.
WebRect integral_rect(const WebRect& r) {
  const double x0 = std::floor(r.x), y0 = std::floor(r.y);
  const double x1 = std::ceil(r.x + r.w), y1 = std::ceil(r.y + r.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The result is a whole number of at least 1: 1.5 gives 2, and 0.3 gives 1. The finiteness test is
// needed because infinity would otherwise pass straight through the rounding and the maximum.
double whole_magnification(double m) {
  if (!std::isfinite(m)) return 1;
  return std::max(1.0, round_half_away(m));
}

// Each row holds a selector, an image file, the hot spot x and y within the image, and a fallback
// cursor keyword. Row order matters, because style_sheet marks every rule as important: between
// selectors of equal specificity the later one wins. For example, the panning row overrides
// "#workarea.rect" by coming after it, but not "#workarea.rect.norv-down", which has one class
// more. Combined states such as option with precise therefore have rows of their own.
const std::array<NorvCursorSlot, 94>& NorvCursorFactory::slots() {
  // The array size must be changed together with the rows. Too many rows do not compile, but too
  // few leave empty slots at the end, for which style_sheet would still write rules.
  static const std::array<NorvCursorSlot, 94> kSlots = {{
    {"#workarea.select, #workarea.multiselect", "ai_cursor_select.png", 1, 1, "default"},
    {"#workarea.select.norv-shift, #workarea.multiselect.norv-shift", "ai_cursor_select_shift.png", 1, 1, "default"},
    {"#workarea.select.norv-option, #workarea.multiselect.norv-option", "ai_cursor_select_option.png", 1, 1, "default"},
    {"#workarea.select.direct, #workarea.multiselect.direct", "ai_cursor_direct_select.png", 1, 1, "default"},
    {"#workarea.select.direct.norv-shift, #workarea.multiselect.direct.norv-shift", "ai_cursor_direct_select_shift.png", 1, 1, "default"},
    {"#workarea.select.direct.norv-option, #workarea.multiselect.direct.norv-option", "ai_cursor_direct_select_option.png", 1, 1, "default"},
    {"#workarea.dup-drag, #workarea.select.dup-drag, #workarea.multiselect.dup-drag, #workarea.dup-drag *", "ai_cursor_arrow_copy.png", 1, 1, "copy"},
    {"#workarea.over-anchor, #workarea.over-anchor *", "ai_cursor_arrow_snap_alt.png", 1, 1, "cell"},
    {"#workarea.select.direct.over-anchor, #workarea.multiselect.direct.over-anchor, #workarea.select.direct.over-anchor *", "ai_cursor_arrow_snap_alt.png", 1, 1, "cell"},
    {"#workarea.convertanchor.over-anchor, #workarea.convertanchor.over-anchor *", "ai_cursor_edit_anchor.png", 1, 1, "cell"},
    {"#workarea.select.direct.norv-option.over-anchor, #workarea.select.direct.norv-option.over-anchor *", "ai_cursor_edit_anchor.png", 1, 1, "cell"},
    {"#workarea.addanchor.over-anchor, #workarea.addanchor.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.over-anchor, #workarea.delanchor.over-anchor *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.norv-option.over-anchor, #workarea.addanchor.norv-option.over-anchor *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.norv-option.over-anchor, #workarea.delanchor.norv-option.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.scissor.over-anchor, #workarea.scissor.over-anchor *", "ai_cursor_scissors.png", 6, 7, "crosshair"},
    {"#workarea.scissor.norv-option.over-anchor, #workarea.scissor.norv-option.over-anchor *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.path", "ai_cursor_path.png", 7, 0, "crosshair"},
    {"#workarea.path.norv-down", "ai_cursor_path_active.png", 7, 0, "crosshair"},
    {"#workarea.path.norv-option", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.path.norv-precise", "ai_cursor_precise_path.png", 6, 6, "crosshair"},
    {"#workarea.path.norv-option.norv-precise", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.addanchor", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.norv-option", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.addanchor.norv-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.addanchor.norv-option.norv-precise", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.delanchor", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.norv-option", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.delanchor.norv-precise", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.delanchor.norv-option.norv-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.convertanchor", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.convertanchor.norv-precise", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.pen-alt, #workarea.pen-alt *", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.pen-convert, #workarea.pen-convert *", "ai_cursor_edit_anchor.png", 1, 1, "crosshair"},
    {"#workarea.pen-add, #workarea.pen-add *", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.pen-del, #workarea.pen-del *", "ai_cursor_pen_delete.png", 7, 0, "crosshair"},
    {"#workarea.pen-connect, #workarea.pen-connect *", "ai_cursor_pen_continue.png", 7, 0, "crosshair"},
    {"#workarea.pen-rework, #workarea.pen-rework *", "ai_cursor_pen_rework.png", 7, 0, "crosshair"},
    {"#workarea.pen-close, #workarea.pen-close *", "ai_cursor_pen_close.png", 7, 0, "crosshair"},
    {"#workarea.pen-merge, #workarea.pen-merge *", "ai_cursor_pen_merge.png", 4, 0, "crosshair"},
    {"#workarea.pen-convert.norv-precise, #workarea.pen-convert.norv-precise *", "ai_cursor_precise_edit_anchor.png", 6, 6, "crosshair"},
    {"#workarea.pen-add.norv-precise, #workarea.pen-add.norv-precise *", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.pen-del.norv-precise, #workarea.pen-del.norv-precise *", "ai_cursor_precise_pen_delete.png", 6, 6, "crosshair"},
    {"#workarea.pen-connect.norv-precise, #workarea.pen-connect.norv-precise *", "ai_cursor_precise_pen_continue.png", 6, 6, "crosshair"},
    {"#workarea.pen-rework.norv-precise, #workarea.pen-rework.norv-precise *", "ai_cursor_precise_pen_rework.png", 6, 6, "crosshair"},
    {"#workarea.pen-close.norv-precise, #workarea.pen-close.norv-precise *", "ai_cursor_precise_pen_close.png", 6, 6, "crosshair"},
    {"#workarea.pen-merge.norv-precise, #workarea.pen-merge.norv-precise *", "ai_cursor_precise_pen_merge.png", 6, 6, "crosshair"},
    {"#workarea.fhpath", "ai_cursor_pencil.png", 0, 14, "crosshair"},
    {"#workarea.fhpath.norv-down", "ai_cursor_pencil_active.png", 0, 14, "crosshair"},
    {"#workarea.fhpath.norv-option", "ai_cursor_pencil_erase.png", 0, 13, "crosshair"},
    {"#workarea.fhpath.norv-option.norv-down", "ai_cursor_pencil_active_erase.png", 0, 13, "crosshair"},
    {"#workarea.fhpath.norv-precise", "ai_cursor_precise_pencil.png", 6, 6, "crosshair"},
    {"#workarea.line", "ai_cursor_line.png", 6, 6, "crosshair"},
    {"#workarea.rect", "ai_cursor_rect.png", 6, 6, "crosshair"},
    {"#workarea.rect.norv-down", "ai_cursor_rect_active.png", 6, 6, "crosshair"},
    {"#workarea.rect.norv-option", "ai_cursor_rect_option.png", 6, 6, "crosshair"},
    {"#workarea.roundedrect", "ai_cursor_rounded_rect.png", 6, 6, "crosshair"},
    {"#workarea.ellipse", "ai_cursor_ellipse.png", 6, 6, "crosshair"},
    {"#workarea.ellipse.norv-down", "ai_cursor_ellipse_active.png", 6, 6, "crosshair"},
    {"#workarea.ellipse.norv-option", "ai_cursor_ellipse_option.png", 6, 6, "crosshair"},
    {"#workarea.polygon", "ai_cursor_polygon.png", 6, 6, "crosshair"},
    {"#workarea.star", "ai_cursor_star.png", 6, 6, "crosshair"},
    {"#workarea.text", "ai_cursor_text.png", 7, 11, "text"},
    {"#workarea.text.norv-down", "ai_cursor_text_active.png", 1, 1, "text"},
    {"#workarea.text.norv-option", "ai_cursor_text_option.png", 7, 11, "text"},
    {"#workarea.text.norv-shift", "ai_cursor_text_shift_in_path.png", 7, 11, "text"},
    {"#workarea.textedit, #workarea.text-edit, #workarea.text-edit *", "ai_cursor_text_edit.png", 7, 11, "text"},
    {"#workarea.vertical-text", "ai_cursor_text_vertical.png", 7, 7, "text"},
    {"#workarea.text-on-path", "ai_cursor_text_horizontal_on_path.png", 7, 11, "text"},
    {"#workarea.textpath", "ai_cursor_text_horizontal_on_path.png", 7, 11, "text"},
    {"#workarea.text-in-path", "ai_cursor_text_horizontal_in_path.png", 7, 11, "text"},
    {"#workarea.text-in-rect", "ai_cursor_text_horizontal_in_rect.png", 7, 11, "text"},
    {"#workarea.eyedropper", "ai_cursor_eyedropper.png", 0, 15, "crosshair"},
    {"#workarea.eyedropper.norv-option", "ai_cursor_eyedropper_full.png", 0, 15, "crosshair"},
    {"#workarea.eyedropper.norv-precise", "ai_cursor_precise_eyedropper.png", 7, 7, "crosshair"},
    {"#workarea.scissor", "ai_cursor_scissors.png", 6, 7, "crosshair"},
    {"#workarea.scissor.norv-option", "ai_cursor_pen_add.png", 7, 0, "crosshair"},
    {"#workarea.scissor.norv-precise", "ai_cursor_precise_scissors.png", 6, 6, "crosshair"},
    {"#workarea.scissor.norv-option.norv-precise", "ai_cursor_precise_pen_add.png", 6, 6, "crosshair"},
    {"#workarea.measure", "ai_cursor_measure.png", 6, 6, "crosshair"},
    {"#workarea.measure.norv-down", "ai_cursor_measure_active.png", 6, 6, "crosshair"},
    {"#workarea.zoom", "ai_cursor_zoom_in.png", 6, 6, "zoom-in"},
    {"#workarea.zoom.out", "ai_cursor_zoom_out.png", 6, 6, "zoom-out"},
    {"#workarea.zoom.no-zoom, #workarea.zoom.norv-no-zoom", "ai_cursor_zoom_no.png", 6, 6, "not-allowed"},
    {"#workarea.xscale", "ai_cursor_scale.png", 6, 6, "crosshair"},
    {"#workarea.xscale.norv-down", "ai_cursor_scale_active.png", 1, 1, "crosshair"},
    {"#workarea.xrotate", "ai_cursor_rotate.png", 6, 6, "crosshair"},
    {"#workarea.xrotate.norv-down", "ai_cursor_rotate_active.png", 1, 1, "crosshair"},
    {"#workarea.xreflect", "ai_cursor_reflect.png", 6, 6, "crosshair"},
    {"#workarea.xreflect.norv-down", "ai_cursor_reflect_active.png", 1, 1, "crosshair"},
    {"#workarea.xshear", "ai_cursor_shear.png", 6, 6, "crosshair"},
    {"#workarea.xshear.norv-down", "ai_cursor_shear_active.png", 1, 1, "crosshair"},
    {"body.panning, body.panning *, #workarea.panning, #workarea.panning *", "ai_cursor_hand.png", 8, 9, "grab"},
    {"body.pan-dragging, body.pan-dragging *, #workarea.pan-dragging, #workarea.pan-dragging *", "ai_cursor_fist.png", 8, 9, "grabbing"},
  }};
  return kSlots;
}

// Writes one rule per slot in table order, which the cascade depends on. The slot for
// "#workarea.path" becomes a cursor with the URL images/ai-cursors/ai_cursor_path.png, the hot
// spot 7 0 and the fallback crosshair. Nothing is escaped, so selectors and file names in the
// table must already be valid inside a style sheet.
std::string NorvCursorFactory::style_sheet() {
  std::string out =
      "/* Tool cursors: one rule per slot; the slot images can be replaced without changing the selectors. */\n";
  for (const NorvCursorSlot& s : slots()) {
    out += s.sel;
    out += "{cursor:url(\"images/ai-cursors/";
    out += s.file;
    // CSS requires the keyword after the image, and the browser uses it when the image cannot be
    // loaded. The URL is relative, so the image folder has to sit where the page resolves it.
    out += "\") " + std::to_string(s.hx) + " " + std::to_string(s.hy) + ", " + s.fb + " !important;}\n";
  }
  return out;
}

}  // namespace engine
