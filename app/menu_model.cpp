#include "app/menu_model.h"

#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "gfx/font_manager.h"

#include <algorithm>

NorvMenuItem NorvMenuItem::command(std::string title, std::string action, std::vector<std::string> shortcuts) {
  NorvMenuItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.shortcuts = std::move(shortcuts);
  return item;
}

NorvMenuItem NorvMenuItem::toggle(std::string title, std::string action, std::vector<std::string> shortcuts) {
  NorvMenuItem item = command(std::move(title), std::move(action), std::move(shortcuts));
  item.checkable = true;
  return item;
}

NorvMenuItem NorvMenuItem::with(std::string title, std::string action, std::string represented, bool checkable) {
  NorvMenuItem item = command(std::move(title), std::move(action));
  item.represented = std::move(represented);
  item.checkable = checkable;
  return item;
}

NorvMenuItem NorvMenuItem::submenu(std::string title, std::vector<NorvMenuItem> items) {
  NorvMenuItem item;
  item.title = std::move(title);
  item.items = std::move(items);
  return item;
}

NorvMenuItem NorvMenuItem::divider() {
  NorvMenuItem item;
  item.separator = true;
  return item;
}

NorvMenu* NorvMainMenu::menu(std::string_view title) {
  for (NorvMenu& m : menus)
    if (m.title == title) return &m;
  return nullptr;
}

namespace {

const NorvMenuItem* find_in(const std::vector<NorvMenuItem>& items, std::string_view action) {
  // An action's first item (items that differ by represented object share it).
  for (const NorvMenuItem& it : items) {
    if (!it.action.empty() && it.action == action) return &it;
    if (const NorvMenuItem* sub = find_in(it.items, action)) return sub;
  }
  return nullptr;
}

using ShortcutTable = std::vector<std::pair<std::string, std::vector<NorvCommand>>>;

void collect_shortcuts(const std::vector<NorvMenuItem>& items, ShortcutTable& out) {
  for (const NorvMenuItem& it : items) {
    for (const std::string& s : it.shortcuts) {
      auto row = std::find_if(out.begin(), out.end(), [&](const auto& r) { return r.first == s; });
      if (row == out.end()) row = out.insert(out.end(), {s, {}});
      row->second.push_back(it.invocation());
    }
    collect_shortcuts(it.items, out);
  }
}

}  // namespace

const NorvMenuItem* NorvMainMenu::find_action(std::string_view action) const {
  for (const NorvMenu& m : menus)
    if (const NorvMenuItem* it = find_in(m.items, action)) return it;
  return nullptr;
}

std::vector<std::pair<std::string, std::vector<NorvCommand>>> NorvMainMenu::shortcut_table() const {
  ShortcutTable out;
  for (const NorvMenu& m : menus) collect_shortcuts(m.items, out);
  return out;
}

namespace {

// Edit > Select: Select Again, the "Same" criteria, masks and stray points,
// Inverse. Command-Control-Shift chords are Ctrl+Meta+Shift here (window
// managers may keep some Meta chords for themselves).
NorvMenuItem select_submenu() {
  using I = NorvMenuItem;
  auto row = [](const char* title, const char* criterion, const char* key) {
    I item = I::with(title, "x_select_advanced", criterion);
    item.shortcuts = {key};
    return item;
  };
  return I::submenu("Select", {row("Select Again", "again", "Ctrl+6"), I::divider(),
                               row("Same Style", "style", "Ctrl+Meta+Shift+S"),
                               row("Same Fill & Stroke", "fillstroke", "Ctrl+Meta+Shift+A"),
                               row("Same Fill Color", "fill", "Ctrl+Meta+Shift+L"),
                               row("Same Stroke Color", "stroke", "Ctrl+Meta+Shift+K"),
                               row("Same Stroke Weight", "weight", "Ctrl+Meta+Shift+W"),
                               row("Same Blending Mode", "blend", "Ctrl+Meta+Shift+N"),
                               row("Same Opacity", "opacity", "Ctrl+Meta+Shift+O"), I::divider(),
                               row("Masks", "masks", "Ctrl+Meta+Shift+H"),
                               row("Stray Points", "stray", "Ctrl+Meta+Shift+Y"), I::divider(),
                               row("Inverse", "inverse", "Ctrl+Meta+Shift+R")});
}

}  // namespace

std::vector<NorvMenuItem> NorvMenuBuilder::recent_font_rows(const std::vector<std::string>& families) {
  std::vector<NorvMenuItem> rows;
  for (const std::string& family : families) {
    rows.push_back(NorvMenuItem::with(family, "x_set_font_menu", family));
    rows.back().recent = true;
  }
  if (!rows.empty()) {
    rows.push_back(NorvMenuItem::divider());
    rows.back().recent = true;
  }
  return rows;
}

void NorvMenuBuilder::refresh_recent_fonts(NorvMenuItem& menu, const std::vector<std::string>& families) {
  std::erase_if(menu.items, [](const NorvMenuItem& it) { return it.recent; });
  std::vector<NorvMenuItem> rows = recent_font_rows(families);
  menu.items.insert(menu.items.begin(), rows.begin(), rows.end());
}

NorvMainMenu NorvMenuBuilder::build_main_menu() const {
  using I = NorvMenuItem;
  namespace a = norv_action;
  auto s = [](std::string_view v) { return std::string(v); };
  NorvMainMenu mm;
  mm.menus.push_back({"Tavelle",
                      {I::command("About Tavelle", s(a::about)), I::divider(),
                       I::command("Quit Tavelle", s(a::quit), {"Ctrl+Q"})}});
  mm.menus.push_back({"File",
                      {I::command("New", s(a::new_document), {"Ctrl+N"}),
                       I::command("Open…", s(a::open_document), {"Ctrl+O"}), I::divider(),
                       I::command("Place…", "x_place"), I::command("Place Image…", "x_place_image"),
                       I::command("Place Linked Image…", "x_place_linked_image"),
                       I::command("Import PDF…", "x_import_pdf"), I::command("Trace Image…", "x_trace_image"),
                       I::divider(),
                       I::command("Close", s(a::close), {"Ctrl+W"}),
                       I::command("Save", s(a::save), {"Ctrl+S"}),
                       I::command("Save As…", s(a::save_as), {"Ctrl+Shift+S"}),
                       I::command("Revert", s(a::revert)), I::divider(),
                       I::command("Document Setup…", "x_document_setup", {"Ctrl+Alt+P"}),
                       I::command("Grid Setup…", "x_grid_setup"),
                       I::command("Set Page to Selection", "x_set_page_to_selection"), I::divider(),
                       I::command("Page Setup…", s(a::page_setup), {"Ctrl+Shift+P"}),
                       I::command("Print…", s(a::print), {"Ctrl+P"})}});
  mm.menus.push_back({"Edit",
                      {I::command("Undo", s(a::undo), {"Ctrl+Z"}),
                       I::command("Redo", s(a::redo), {"Ctrl+Shift+Z", "Ctrl+Y"}), I::divider(),
                       I::command("Cut", s(a::cut), {"Ctrl+X"}), I::command("Copy", s(a::copy), {"Ctrl+C"}),
                       I::command("Paste", s(a::paste), {"Ctrl+V"}),
                       I::command("Paste In Front", "x_paste_in_front", {"Ctrl+F"}),
                       I::command("Paste In Back", "x_paste_in_back", {"Ctrl+B"}),
                       I::command("Paste Artwork", "x_paste_illustrator"), I::command("Delete", s(a::delete_)),
                       I::divider(), I::command("Define Pattern…", "x_define_pattern"),
                       I::command("Define Brush from Selection", "x_define_brush"),
                       I::divider(), I::command("Select All", s(a::select_all), {"Ctrl+A"}),
                       I::command("Deselect All", "x_deselect_all", {"Ctrl+Shift+A"}), select_submenu()}});
  mm.menus.push_back(
      {"Object",
       {I::command("Reset Bounding Box", "x_reset_bounding_box"), I::divider(),
        I::submenu("Arrange", {I::command("Bring to Front", "x_bring_to_front", {"Ctrl+Shift+]"}),
                               I::command("Bring Forward", "x_bring_forward", {"Ctrl+]"}),
                               I::command("Send Backward", "x_send_backward", {"Ctrl+["}),
                               I::command("Send to Back", "x_send_to_back", {"Ctrl+Shift+["})}),
        I::divider(),
        I::submenu("Transform", {I::command("Transform Again", "x_transform_again", {"Ctrl+D"}),
                                 I::command("Transform Again as Copy", "x_transform_again_copy", {"Ctrl+Shift+D"}),
                                 I::divider(), I::command("Move…", "x_move", {"Ctrl+Shift+M"}),
                                 I::with("Scale…", "x_transform_dialog", "scale"),
                                 I::with("Rotate…", "x_transform_dialog", "rotate"),
                                 I::with("Reflect…", "x_transform_dialog", "reflect"),
                                 I::with("Shear…", "x_transform_dialog", "shear"), I::divider(),
                                 I::command("Transform Each…", "x_transform_each", {"Ctrl+Alt+Shift+D"})}),
        I::divider(), I::command("Group", "x_group", {"Ctrl+G"}), I::command("Ungroup", "x_ungroup", {"Ctrl+Shift+G"}),
        I::command("Lock", "x_lock_selection", {"Ctrl+2"}), I::command("Unlock All", "x_unlock_all", {"Ctrl+Alt+2"}),
        I::command("Hide Selection", "x_hide_selection", {"Ctrl+3"}),
        I::command("Show All", "x_show_all", {"Ctrl+Alt+3"}), I::divider(), I::command("Expand…", "x_expand"),
        I::command("Expand Appearance", "x_expand_appearance"),
        I::command("Flatten Transparency…", "x_flatten_transparency"), I::command("Rasterize…", "x_rasterize"),
        I::command("Create Gradient Mesh…", "x_create_gradient_mesh"),
        I::command("Create Object Mosaic…", "x_filter_object_mosaic"),
        I::command("Image Trace…", "x_convert_to_vector"), I::divider(),
        I::submenu("Path", {I::command("Join", "x_object_join", {"Ctrl+J"}),
                            I::command("Average…", "x_object_average", {"Ctrl+Alt+J"}),
                            I::command("Outline Stroke", "x_outline_stroke"),
                            I::command("Offset Path…", "x_offset_path"), I::command("Smooth", "x_smooth_path"),
                            I::command("Add Anchor Points", "x_add_anchor_points"),
                            I::command("Subdivide", "x_subdivide_path"),
                            I::command("Reorient Path", "x_reorient_path")}),
        I::submenu("Blend", {I::command("Make", "x_blend_make", {"Ctrl+Alt+B"}),
                             I::command("Release", "x_blend_release", {"Ctrl+Alt+Shift+B"}),
                             I::command("Blend Options…", "x_blend_options")}),
        I::submenu("Compound Paths", {I::command("Make", "x_compound_make", {"Ctrl+8"}),
                                      I::command("Release", "x_compound_release", {"Ctrl+Alt+Shift+8"})}),
        I::submenu("Pathfinder", {I::with("Unite", "x_pathfinder", "unite"),
                                  I::with("Subtract", "x_pathfinder", "subtract"),
                                  I::with("Intersect", "x_pathfinder", "intersect"),
                                  I::with("Exclude", "x_pathfinder", "exclude"),
                                  I::with("Subtract Back", "x_pathfinder", "subtract_back"), I::divider(),
                                  I::with("Divide", "x_pathfinder_ex", "divide"),
                                  I::with("Trim", "x_pathfinder_ex", "trim"),
                                  I::with("Merge", "x_pathfinder_ex", "merge"),
                                  I::with("Crop", "x_pathfinder_ex", "crop")}),
        I::submenu("Clipping Mask", {I::command("Make", "x_mask_make", {"Ctrl+7"}),
                                     I::command("Release", "x_mask_release", {"Ctrl+Alt+7"})}),
        I::submenu("Crop Marks", {I::command("Make", "x_crop_marks_make"),
                                  I::command("Release", "x_crop_marks_release")}),
        I::divider(), I::command("Convert to Path", "x_convert_to_path")}});
  mm.menus.push_back(
      {"Filter",
       {I::command("Last Filter", "x_last_filter", {"Ctrl+E"}), I::divider(),
        I::submenu("Colors", {I::with("Adjust Colors…", "x_filter_colors", "adjust"),
                              I::with("Convert to Grayscale", "x_filter_colors", "grayscale"),
                              I::with("Invert Colors", "x_filter_colors", "invert"),
                              I::with("Saturate…", "x_filter_colors", "saturate"), I::divider(),
                              I::with("Blend Front to Back", "x_filter_blend_colors", "frontback"),
                              I::with("Blend Horizontally", "x_filter_blend_colors", "horizontal"),
                              I::with("Blend Vertically", "x_filter_blend_colors", "vertical")}),
        I::submenu("Stylize", {I::command("Add Arrowheads…", "x_filter_arrowheads"),
                               I::command("Drop Shadow…", "x_filter_drop_shadow"),
                               I::command("Image Effects…", "x_filter_image_effects")})}});
  // The zoom chords (Ctrl+=, Ctrl+-, Ctrl+0, Ctrl+1) belong to the canvas.
  // Titles that name what the item will do ("Show Grid") are set by
  // validation; the ones here are what a fresh installation shows.
  mm.menus.push_back(
      {"View",
       {I::command("Outline", "x_toggle_outline"), I::toggle("Pixel Preview", "x_toggle_pixel_preview"),
        I::toggle("LUT Preview", s(a::lut_preview), {"Ctrl+Alt+Y"}),
        I::submenu("Display Performance",
                   {I::with("Fast Display (256 px)", "x_set_display_performance", "fast", true),
                    I::with("Typical Display (256 px)", "x_set_display_performance", "typical", true),
                    I::with("High Quality Display (512 px)", "x_set_display_performance", "high", true)}),
        I::divider(), I::command("Zoom In", s(a::zoom_in)), I::command("Zoom Out", s(a::zoom_out)),
        I::command("Fit on Screen", s(a::zoom_fit)), I::command("Actual Size", s(a::actual_size)), I::divider(),
        I::command("Hide Edges", "x_toggle_hide_edges", {"Ctrl+H"}),
        I::command("Hide Artboard", "x_toggle_artboard"), I::command("Hide Page Tiling", "x_toggle_page_tiling"),
        I::command("Hide Bounding Box", "x_toggle_bounding_box", {"Ctrl+Shift+B"}),
        I::command("Show Transparency Grid", "x_toggle_show_transparency"), I::divider(),
        I::command("Show Rulers", s(a::view_rulers), {"Ctrl+R"}),
        I::submenu("Guides", {I::command("Hide Guides", "x_toggle_hide_guides", {"Ctrl+;"}),
                              I::toggle("Lock Guides", "x_toggle_lock_guides", {"Ctrl+Alt+;"}),
                              I::command("Make Guides", "x_make_guides", {"Ctrl+5"}),
                              I::command("Clear Guides", "x_clear_guides")}),
        I::toggle("Smart Guides", "x_toggle_smart_guides", {"Ctrl+U"}), I::divider(),
        I::command("Show Grid", "x_toggle_show_grid", {"Ctrl+'"}),
        I::toggle("Snap to Grid", "x_toggle_snap_grid", {"Ctrl+Shift+'"}),
        I::toggle("Snap to Point", "x_toggle_snap_point", {"Ctrl+Alt+'"}), I::divider(),
        I::command("New Canvas Window", s(a::open_canvas_window))}});
  // Tools: every tool of the table, titled with the tool's title; the
  // mark shows the current tool. The single-letter tool keys belong to the
  // canvas, which sees them first (and leaves them to text it is editing).
  {
    NorvMenu tools{"Tools", {}};
    for (const docmanager::NorvToolMenuRow& row : docmanager::norv_tools_menu_rows()) {
      if (row.separator_before) tools.items.push_back(I::divider());
      tools.items.push_back(I::with(std::string(docmanager::norv_tool_title(row.tool)), std::string(a::select_tool_menu),
                                    std::string(docmanager::norv_tool_raw_value(row.tool)), true));
    }
    mm.menus.push_back(std::move(tools));
  }
  // Type: the font families and point sizes for selected text. The Font
  // menu and its "All Fonts" submenu start with the recent families.
  {
    NorvMenuItem font = I::submenu("Font", {});
    font.font_menu = true;
    for (const char* family : {"Helvetica", "Helvetica Neue", "Arial", "Times New Roman", "Georgia", "Courier",
                               "Courier New", "Verdana", "Futura", "Gill Sans", "Palatino", "Optima"})
      font.items.push_back(I::with(family, "x_set_font_menu", family));
    font.items.push_back(I::divider());
    NorvMenuItem all = I::submenu("All Fonts", {});
    all.font_menu = true;
    std::vector<std::string> families;
    if (font_families) {
      families = font_families();
    } else if (gfx::FontManagerPtr fm = gfx::FontManager::RefDefault()) {
      families = fm->familyNames();
    }
    for (const std::string& family : families) all.items.push_back(I::with(family, "x_set_font_menu", family));
    font.items.push_back(std::move(all));
    const std::vector<std::string> recent = docmanager::recent_font_families();
    refresh_recent_fonts(font, recent);
    refresh_recent_fonts(font.items[font.items.size() - 1], recent);
    NorvMenuItem size = I::submenu("Size", {});
    for (int pt : {6, 8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 60, 72})
      size.items.push_back(I::with(std::to_string(pt) + " pt", "x_set_font_size_menu", std::to_string(pt)));
    NorvMenuItem alignment = I::submenu("Alignment", {});
    for (const auto& [title, code] : {std::pair{"Left", "l"}, {"Center", "c"}, {"Right", "r"}, {"Justify", "jl"},
                                      {"Justify All", "ja"}})
      alignment.items.push_back(I::with(title, "x_text_align", code));
    NorvMenuItem change_case = I::submenu("Change Case", {});
    for (const auto& [title, mode] : {std::pair{"UPPERCASE", "upper"}, {"lowercase", "lower"},
                                      {"Title Case", "title"}, {"Sentence case", "sentence"}})
      change_case.items.push_back(I::with(title, "x_change_case", mode));
    mm.menus.push_back(
        {"Type",
         {font, size, alignment, change_case, I::divider(),
          I::submenu("Threaded Text", {I::command("Create", "x_text_thread_create"),
                                       I::command("Release Selection", "x_text_thread_release"),
                                       I::command("Remove Threading", "x_text_thread_remove")}),
          I::command("Fit Headline", "x_type_fit_headline"),
          I::submenu("Wrap", {I::command("Make", "x_type_wrap_make"), I::command("Release", "x_type_wrap_release")})}});
  }
  // Palettes by their registry names; an item stays grey until its palette
  // can be shown.
  mm.menus.push_back({"Window",
                      {I::toggle("Tools", "x_toggle_tools_palette"),
                       I::toggle("Control Palette", "x_toggle_control_palette"), I::divider(),
                       I::command("Actions", "x_toggle_actions_palette"),
                       I::command("Align", "x_toggle_align_palette"),
                       I::command("Character", "x_toggle_character_palette"),
                       I::command("Feedback", "x_toggle_feedback_palette", {"Ctrl+Alt+F"}),
                       I::command("Gradient", "x_toggle_gradient_palette"),
                       I::command("Layers", "x_toggle_layers_palette"), I::command("Links", "x_toggle_links_palette"),
                       I::command("Navigator", "x_toggle_navigator_palette", {"Shift+F8"}),
                       I::command("Paragraph", "x_toggle_paragraph_palette", {"Ctrl+Alt+T"}),
                       I::command("Pathfinder", "x_toggle_pathfinder_palette"),
                       I::command("Pattern", "x_toggle_pattern_palette"),
                       I::command("Sample", "x_toggle_sample_palette"), I::command("Scopes", "x_toggle_scopes_palette"),
                       I::command("Spray", "x_toggle_spray_palette"), I::command("Stroke", "x_toggle_stroke_palette"),
                       I::command("Swatches", "x_toggle_swatches_palette"),
                       I::command("Transparency", "x_toggle_transparency_palette"), I::divider(),
                       I::command("AI Console", "x_toggle_ai_console"), I::command("Scripts", "x_toggle_scripts_palette"),
                       I::command("Debug", "x_toggle_debug_palette"), I::divider(),
                       I::command("Reset All Palettes…", "x_reset_palettes")}});
  mm.menus.push_back({"Help", {I::command("Keyboard Shortcuts…", s(a::keyboard_shortcuts), {"Ctrl+Alt+Shift+K"})}});
  return mm;
}
