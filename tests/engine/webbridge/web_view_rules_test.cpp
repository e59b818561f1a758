// The web view's key equivalents, validation, context menu, drops,
// whole-pixel geometry and cursor sheet.
#include <gtest/gtest.h>

#include "engine/webbridge/web_view_rules.h"

namespace engine::test {

using K = WebKeyAction::Kind;

TEST(WebViewKeys, TextEditingNudgesAndMoves) {
  WebViewContext editing{true, true};
  // Character keys pass their character with code -1, and the other keys pass an empty string with
  // their key code, so each row matches by one of the two.
  auto key = [](std::string ch, int code, bool cmd, bool opt, bool shift, bool caps = false) {
    WebKeyEvent e;
    e.characters = std::move(ch);
    e.keyCode = code;
    e.command = cmd, e.option = opt, e.shift = shift, e.capsLock = caps;
    return e;
  };
  // Modifiers change the step or the meaning. Command with "." grows the font by 3, Shift makes
  // that 1 and Option makes it 5. Option with key 123 tracks by -20, and Command added makes it
  // -100. Caps Lock alone is enough to stop Command-0 from matching.
  const struct {
    WebKeyEvent e;
    std::optional<WebKeyAction> want;
  } cases[] = {
      {key(".", -1, true, false, false), WebKeyAction{K::nudge_font_size, "", 3}},
      {key(">", -1, true, false, true), WebKeyAction{K::nudge_font_size, "", 1}},
      {key(".", -1, true, true, false), WebKeyAction{K::nudge_font_size, "", 5}},
      {key(",", -1, true, false, false), WebKeyAction{K::nudge_font_size, "", -3}},
      {key("", 123, false, true, false), WebKeyAction{K::nudge_attribute, "tracking", -20}},
      {key("", 123, true, true, false), WebKeyAction{K::nudge_attribute, "tracking", -100}},
      {key("", 125, false, true, false), WebKeyAction{K::nudge_attribute, "leading", 2}},
      {key("", 125, false, true, true), WebKeyAction{K::nudge_attribute, "baseline", -2}},
      {key("q", -1, true, true, false), WebKeyAction{K::nudge_attribute, "tracking", 0, true}},
      {key("", 123, true, false, false), WebKeyAction{K::canvas_edit_command, "move_word_left"}},
      {key("", 123, true, false, true), WebKeyAction{K::canvas_edit_command, "move_word_left_ext"}},
      {key("0", -1, true, false, false), WebKeyAction{K::send_action, "x_actual_size"}},
      {key("0", -1, true, true, false), WebKeyAction{K::send_action, "x_zoom_fit"}},
      {key("0", -1, true, false, false, true), std::nullopt},
      {key("C", -1, true, false, true), WebKeyAction{K::send_action, "x_text_align", 0, false, "c"}},
      {key("c", -1, true, false, false), WebKeyAction{K::smart_edit, "copy"}},
      {key("v", -1, true, false, false), WebKeyAction{K::paste_text}},
  };
  for (const auto& c : cases) EXPECT_EQ(web_key_equivalent(c.e, editing), c.want) << c.e.characters << c.e.keyCode;
  // Without a delegate Command-C falls through to the web view.
  EXPECT_FALSE(web_key_equivalent(key("c", -1, true, false, false), WebViewContext{}));
}

TEST(WebViewValidation, TextSelectionAndMenuModelDecide) {
  NorvMenuModel menu;
  // Entries are keyed by their own id, which is how the validator looks them up.
  auto add = [&](std::string id, int disabled) {
    auto item = std::make_shared<NorvSingleMenuModel>();
    item->id = id;
    item->disabled = disabled;
    menu.menu_items_dict[id] = item;
  };
  add("tool_copy", 0);
  add("tool_undo", 1);
  // The context holds a plain pointer to the menu, so the menu must outlive it. The checks below
  // change one flag at a time and depend on their order.
  WebViewContext c{true, true, false, &menu, true, true};
  EXPECT_FALSE(web_validate_menu_item("copy:", {}, c));  // editing, nothing selected in the text
  c.textEditing = false;
  EXPECT_TRUE(web_validate_menu_item("copy:", {}, c));
  // Undo is listed but disabled, and redo is not listed at all; both are refused, so a missing
  // entry counts as disabled. Paste is not listed either and still passes, so the model does not
  // decide it.
  EXPECT_FALSE(web_validate_menu_item("undo:", {}, c));
  EXPECT_FALSE(web_validate_menu_item("redo:", {}, c));
  EXPECT_TRUE(web_validate_menu_item("paste:", {}, c));
  EXPECT_TRUE(web_validate_menu_item("ctx_exec:", std::string("tool_paste"), c));
  EXPECT_FALSE(web_validate_menu_item("ctx_exec:", std::int64_t{3}, c));
  EXPECT_TRUE(web_validate_menu_item("ctx_opacity:", {}, c));
  // Without a panel selection even the enabled copy entry is refused.
  c.panelHasSelection = false;
  EXPECT_FALSE(web_validate_menu_item("ctx_exec:", std::string("tool_copy"), c));
  EXPECT_FALSE(web_validate_menu_item("anything:", {}, c));
  EXPECT_FALSE(web_validate_menu_item("paste:", {}, WebViewContext{}));
}

TEST(WebViewMenu, ContextItemsDropsAndGeometry) {
  const auto& items = web_context_menu();
  // The size is asserted first because the next line indexes item 13.
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items[13].submenu, (std::vector<std::int64_t>{100, 90, 75, 50, 30, 25, 10, 0}));
  EXPECT_EQ(web_context_twin("tool_delete"), "delete");
  // The extension is compared without regard to case, and a dot in a directory name does not count
  // as one.
  EXPECT_EQ(web_droppable_files({"/a/b.PNG", "/a/notes.txt", "/a.dir/noext", "/x/y.svg"}),
            (std::vector<std::string>{"/a/b.PNG", "/x/y.svg"}));
  EXPECT_EQ(round_half_away(100.5), 101);
  // The rectangle grows outward to whole pixels: the left edge 0.5 goes down to 0 and the right
  // edge 10.5 up to 11, giving a width of 11.
  EXPECT_EQ(integral_rect({0.5, 0, 10, 10}), (WebRect{0, 0, 11, 10}));
  EXPECT_EQ(whole_magnification(1.4), 1);
  // Rounding 0.4 would give 0, so the result is held at 1 or more.
  EXPECT_EQ(whole_magnification(0.4), 1);
  EXPECT_EQ(whole_magnification(2.5), 3);
}

TEST(CursorSheet, NinetyFourRulesInOrder) {
  const std::string sheet = NorvCursorFactory::style_sheet();
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 95);
  EXPECT_NE(sheet.find("#workarea.select, #workarea.multiselect{cursor:url(\"images/ai-cursors/ai_cursor_select.png\") 1 1, "
                       "default !important;}\n"),
            std::string::npos);
  // Order matters in a style sheet: between rules of equal weight that match the same element, the
  // later one wins.
  EXPECT_LT(sheet.find("ai_cursor_hand.png"), sheet.find("ai_cursor_fist.png"));
  EXPECT_EQ(std::string(NorvCursorFactory::slots()[47].file), "ai_cursor_pencil.png");
}

}  // namespace engine::test
