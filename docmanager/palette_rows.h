// Every palette, one row each. A new palette is one row here, its model and
// its view (the view defines the row's root function).
//
// No include guard on purpose: a reader defines NORV_PALETTE to take the
// columns it needs, includes this file and undefines the macro again
// (docmanager/palette_table.h for the data, ui/palettes/view for the roots).
//
// Columns:
//   name     the registry name: frame and visibility defaults keys, the menu
//            row's palette tag
//   slot     place in the Window menu, group * 100 + position (a divider
//            between groups); 0: no row
//   title    the Window menu row's title
//   action   the toggle action
//   key      its chord's key ("F5": function key 5), "" none
//   mods     its chord's modifiers: none, cmd, cmd_opt, shift
//   toggle   who answers the action: document (the document manager's
//            command), manager (the palette manager's responder, and the
//            document's command too), manager_only, brushes_store,
//            symbols_store (their stores register the palette), none
//   dock     where a palette without a saved frame goes
//   grip     the resize grip: no_grip, vertical, two_way
//   chrome   titled, untitled (no title bar)
//   anchor   place in the standard workspace (anchored beside the document
//            window, never cascaded); 0 floats
//   column   in the column-width group (its members share one width)
//   restore  shown again by the layout restore when it was visible at quit
//   shown    visible when nothing about it is stored
//   root     the view's function making its body, `QWidget* root(const std::string& name)`
//
//           name                 slot title                action                           key   mods     toggle         dock          grip      chrome    anchor column restore shown  root
NORV_PALETTE("Tools",             1,   "Toolbox",           "x_toggle_tools_palette",        "1",  cmd,     document,      topLeft,      no_grip,  untitled, 1,     false, true,   true,  toolsRoot)
NORV_PALETTE("Control Palette",   2,   "Control Palette",   "x_toggle_control_palette",      "2",  cmd,     document,      topCenter,    no_grip,  untitled, 4,     false, true,   false, placeholderRoot)
NORV_PALETTE("Align",             110, "Align",             "x_toggle_align_palette",        "a",  cmd_opt, document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Layers",            113, "Layers",            "x_toggle_layers_palette",       "4",  cmd,     document,      topRight,     vertical, titled,   3,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Channels",          114, "Channels",          "x_toggle_channels_palette",     "4",  cmd_opt, document,      topRight,     vertical, titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Paths",             115, "Paths",             "x_toggle_paths_palette",        "7",  cmd_opt, document,      topRight,     vertical, titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("History",           117, "History",           "x_toggle_history_palette",      "9",  cmd_opt, document,      topRight,     vertical, titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Histogram",         116, "Histogram",         "x_toggle_histogram_palette",    "8",  cmd_opt, document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Levels",            118, "Levels",            "x_toggle_levels_palette",       "l",  cmd_opt, document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Color Wheels",      131, "Color Wheels",      "x_toggle_color_wheels_palette", "",   none,    manager_only,  bottomCenter, no_grip,  titled,   0,     false, false,  false, placeholderRoot)
NORV_PALETTE("Scopes",            119, "Scopes",            "x_toggle_scopes_palette",       "",   none,    manager,       topRight,     two_way,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("HSL Curves",        120, "HSL Curves",        "x_toggle_hsl_curves_palette",   "",   none,    document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Actions",           121, "Actions",           "x_toggle_actions_palette",      "",   none,    manager,       topLeft,      vertical, titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Character",         108, "Character",         "x_toggle_character_palette",    "t",  cmd,     document,      bottomCenter, no_grip,  titled,   0,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Paragraph",         109, "Paragraph",         "x_toggle_paragraph_palette",    "t",  cmd_opt, manager,       bottomCenter, no_grip,  titled,   0,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Transparency",      107, "Transparency",      "x_toggle_transparency_palette", "8",  cmd,     document,      topRight,     no_grip,  titled,   0,     false, true,   false, transparencyRoot)
NORV_PALETTE("Stroke",            106, "Stroke",            "x_toggle_stroke_palette",       "7",  cmd,     document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Colors",            0,   "Colors",            "",                              "",   none,    none,          topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Info",              111, "Info",              "x_toggle_info_palette",         "9",  cmd,     document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Swatches",          101, "Swatches",          "x_toggle_swatches_palette",     "F5", none,    document,      topRight,     vertical, titled,   2,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Gradient",          102, "Gradient",          "x_toggle_gradient_palette",     "F6", none,    document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Pattern",           103, "Pattern",           "x_toggle_pattern_palette",      "F6", shift,   document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Hatch",             130, "Hatch",             "x_toggle_hatch_palette",        "",   none,    manager_only,  topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("AI Console",        127, "AI Console",        "x_toggle_ai_console",           "F7", none,    document,      bottomCenter, no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("AI Script Console", 132, "AI Script Console", "x_toggle_ai_script_console",    "",   none,    manager_only,  bottomCenter, two_way,  titled,   0,     false, false,  false, placeholderRoot)
NORV_PALETTE("Scripts",           126, "Scripts",           "x_toggle_scripts_palette",      "",   none,    document,      topRight,     vertical, titled,   0,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Links",             112, "Links",             "x_toggle_links_palette",        "F8", none,    document,      topRight,     vertical, titled,   0,     true,  true,   false, placeholderRoot)
NORV_PALETTE("Navigator",         122, "Navigator",         "x_toggle_navigator_palette",    "F8", shift,   manager,       topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Pathfinder",        123, "Pathfinder",        "x_toggle_pathfinder_palette",   "p",  cmd_opt, manager,       topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Spray",             124, "Spray",             "x_toggle_spray_palette",        "",   none,    manager,       topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Sample",            125, "Sample",            "x_toggle_sample_palette",       "",   none,    manager,       topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Debug",             129, "Debug",             "x_toggle_debug_palette",        "",   none,    document,      topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Feedback",          128, "Feedback",          "x_toggle_feedback_palette",     "f",  cmd_opt, manager,       topLeft,      no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Beta Tools",        133, "Beta Tools",        "x_toggle_beta_tools_palette",   "",   none,    manager_only,  topRight,     no_grip,  titled,   0,     false, true,   false, placeholderRoot)
// The stores' palettes: in the Window menu, but their stores make and
// register the panels, not the palette manager.
NORV_PALETTE("Brushes",           104, "Brushes",           "x_toggle_brushes_palette",      "5",  cmd,     brushes_store, topLeft,      no_grip,  titled,   0,     false, true,   false, placeholderRoot)
NORV_PALETTE("Symbols",           105, "Symbols",           "x_toggle_symbols_palette",      "F7", shift,   symbols_store, topLeft,      no_grip,  titled,   0,     false, true,   false, placeholderRoot)
