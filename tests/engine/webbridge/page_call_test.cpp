// The page-call encoder, and every script the bridge builds run in
// JavaScriptCore under page stubs: the page receives exactly the values the
// operation was given.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/webbridge/page_call.h"
#include "tests/engine/webbridge/bridge_fixture.h"
#include "tests/engine/webbridge/jsc_stubs.h"

namespace engine::test {

// The page gets numbers as source text, so their form is pinned down here. Whole numbers keep
// ".0", the digits are the fewest that read back to the same double, and the exponent has at least
// two digits. The range borders are tested from both sides: 0.0001 is fixed but 0.00001 is not,
// and 2^53 - 1 is fixed but 2^53 is not.
TEST(PageNumber, ShortestDigitsFixedBetweenTenThousandthAndTwoToTheFiftyThree) {
  const std::pair<double, const char*> cases[] = {
      {3, "3.0"},          {-2, "-2.0"},          {0.5, "0.5"},      {0, "0.0"},
      {1e-5, "1e-05"},     {1e-4, "0.0001"},      {0.1, "0.1"},      {123456.789, "123456.789"},
      {1e16, "1e+16"},     {9007199254740992.0, "9.007199254740992e+15"},
      {9007199254740991.0, "9007199254740991.0"}, {-1.5e-7, "-1.5e-07"}, {1e100, "1e+100"},
      {2.5e-300, "2.5e-300"}, {100, "100.0"},     {1.0 / 3, "0.3333333333333333"}};
  // A refused number shows up as "?", which matches none of the expected texts.
  for (const auto& [x, want] : cases) EXPECT_EQ(page_number(x).value_or("?"), want) << x;
  EXPECT_FALSE(page_number(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(page_number(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(page_number(-std::numeric_limits<double>::infinity()));
}

// Texts go into single-quoted literals, so a double quote or a tab may pass as it is. U+2028 and
// U+2029 are escaped as well because JavaScript counts them as line terminators.
TEST(PageEscape, QuoteBackslashAndEveryLineTerminator) {
  EXPECT_EQ(page_escape("O'Brien\\notes"), "O\\'Brien\\\\notes");
  EXPECT_EQ(page_escape("a\nb\rc\u2028d\u2029e\"f\tg"), "a\\nb\\rc\\u2028d\\u2029e\"f\tg");
  EXPECT_EQ(page_escape(""), "");
}

TEST(PageCallBuilder, NonFiniteNumberFailsTheWholeCall) {
  // The bad number comes after a good argument, which shows that finish reports an error for the
  // whole call instead of returning a script with a gap.
  auto r = PageCall("main.f(").text("x").real(std::nan("")).finish();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(PageCall("main.f(").text("").b64("").finish().value_or("?"), "main.f('', '')");
}

// Checks the bridge's scripts at the receiving end: the fixture collects them as text, then the
// stubs record what they do when executed.
class PageScripts : public BridgeTest {
 protected:
  // Runs every script the page received in JavaScriptCore; the stubs'
  // record of calls.
  nlohmann::json run_all() {
    // An empty text means the script ran without an exception. The check does not stop the loop,
    // so one failing script is named and the others still run.
    for (const std::string& s : page->scripts) EXPECT_EQ(jsc.run(s), "") << s;
    return jsc.calls();
  }
  // One context serves the whole test, so recorded calls pile up in the order the scripts ran.
  JscStubPage jsc;
};

// Each operation is checked twice: first the exact script text, then the values the page decodes
// from it.
TEST_F(PageScripts, AcceptanceFormsReachThePageUnchanged) {
  make_ready();
  bridge->js_set_font_family_a("O'Brien\\notes", {});
  bridge->js_change_blur_a(3, {});
  bridge->js_offset_path_a(-2, "round", {});
  bridge->js_set_marker_scale_a(1e-5, {});
  bridge->js_set_text_align_a("center", {});
  bridge->js_element_set_locked_a({"a", "b'"}, true, {});
  bridge->js_apply_native_move_a({"a1"}, 10, 0, {});
  bridge->js_set_svgstring_a("<svg/>", {});
  ASSERT_EQ(page->scripts.size(), 8u);
  EXPECT_EQ(page->scripts[0], "main.js_set_font_family('O\\'Brien\\\\notes')");
  EXPECT_EQ(page->scripts[1], "main.js_change_blur(3.0)");
  EXPECT_EQ(page->scripts[2], "main.js_offset_path(-2.0, 'round')");
  EXPECT_EQ(page->scripts[3], "main.js_set_marker_scale(1e-05)");
  EXPECT_EQ(page->scripts[4], "main.js_text_set_para('eyJhbGlnbiI6ImNlbnRlciJ9')");
  EXPECT_EQ(page->scripts[5], "main.js_element_set_locked(['a','b\\''], true)");
  // The ids travel as Base64 of the JSON text ["a1"], so the page function receives a string to
  // parse, not an array.
  EXPECT_EQ(page->scripts[6], "main.js_apply_native_move(wkutil.b64DecodeUnicode('WyJhMSJd'), 10.0, 0.0)");
  // The SVG is a long encoded argument, so only the end of the script is compared, with the number
  // 1 after it.
  EXPECT_TRUE(page->scripts[7].ends_with("',1)")) << page->scripts[7];

  const nlohmann::json calls = run_all();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0]["args"][0], "O'Brien\\notes");
  EXPECT_EQ(calls[1]["args"][0], 3);
  EXPECT_EQ(calls[3]["args"][0], 1e-5);
  EXPECT_EQ(calls[5]["args"][0], nlohmann::json::parse(R"(["a","b'"])"));
  EXPECT_EQ(calls[6]["fn"], "main.js_apply_native_move");
  EXPECT_EQ(calls[6]["args"], nlohmann::json::parse(R"(["[\"a1\"]", 10, 0])"));
  EXPECT_EQ(calls[7]["args"][1], 1);
}

TEST_F(PageScripts, HostileTextsArriveIntactInEveryForm) {
  make_ready();
  // Holds each character that could end or break a literal, then a tail that would close the
  // string and the call and start another one, main.pwned.
  const std::string nasty = "a'b\\c\nd\re\u2028f\u2029g\"h');main.pwned('";
  bridge->js_set_font_family_a(nasty, {});
  bridge->js_norv_debug_a("two\nlines'", {});
  // A quote and a brace would end hand-joined JSON early; encoded properly the page gets
  // {"align":"x\"}"}.
  bridge->js_set_text_align_a("x\"}", {});
  bridge->js_apply_native_set_attr_a({"n1"}, "fill' + main.pwned() + '", nasty, {});
  bridge->js_apply_native_text_edit_a("n1", nasty, 3, {});
  bridge->js_align_page_a("l'); main.pwned('", {});
  bridge->js_select_element_ids_a({"x'y", "z\n"}, true, {});
  bridge->js_set_host_name_a(nasty, {});
  bridge->js_font_preview_apply_now("Fam\\'ily\nX");
  const nlohmann::json calls = run_all();
  // The stubbed main accepts whatever method name is called on it, so a text that broke out of its
  // literal would run without an exception and show only as a recorded main.pwned.
  for (const auto& c : calls) EXPECT_NE(c["fn"], "main.pwned") << c.dump();
  ASSERT_GE(calls.size(), 7u);
  // From the second call on, indexes into the record are one behind the script indexes, because
  // the debug script records nothing.
  EXPECT_EQ(calls[0]["args"][0], nasty);
  EXPECT_EQ(calls[1]["fn"], "main.js_text_set_para");  // norv_debug is absent: evaluates to 0
  EXPECT_EQ(calls[2]["fn"], "main.js_apply_native_set_attr");
  EXPECT_EQ(calls[2]["args"][1], "fill' + main.pwned() + '");
  EXPECT_EQ(calls[2]["args"][2], nasty);
  EXPECT_EQ(calls[3]["args"][1], nasty);
  EXPECT_EQ(calls[4]["args"][0], "l'); main.pwned('");
  // The expected value is a raw string, so the \n in it is a backslash and an n: the page receives
  // JSON text in which the newline is still escaped.
  EXPECT_EQ(calls[5]["args"][0], R"(["x'y","z\n"])");
  EXPECT_EQ(calls[5]["args"][1], 1);
  EXPECT_EQ(calls.back()["fn"], "main.js_font_preview_apply");
  // The font preview replaces a newline with a space, while the ordinary font call above delivers
  // it unchanged.
  EXPECT_EQ(calls.back()["args"][0], "Fam\\'ily X");
  // The hand-built paragraph text is real JSON now.
  EXPECT_EQ(page->scripts[2], "main.js_text_set_para('eyJhbGlnbiI6InhcIn0ifQ==')");
}

// Covers NaN and both infinities in three different operations. The caller must learn of the error
// through its callback, and no script may go out.
TEST_F(PageScripts, NonFiniteNumbersAreRefusedBeforeAnyPageCall) {
  make_ready();
  std::optional<kb::Result<void>> a, b, c;
  bridge->js_change_attribute_a("opacity", std::nan(""), false, keep(a));
  // This operation answers with a bool, so the lambda keeps just success or error to fit the same
  // kind of slot as the others.
  bridge->js_apply_native_move_a({"n"}, INFINITY, 0, [&](kb::Result<bool> r) { b.emplace(r.ok() ? kb::Status() : kb::Status(r.error())); });
  bridge->js_adjust_colors_a(1, -INFINITY, 0, keep(c));
  queue->runPending();
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(a->ok());
  EXPECT_FALSE(b->ok());
  EXPECT_FALSE(c->ok());
  EXPECT_TRUE(page->scripts.empty());
}

// Sends a broad set of operations and runs the resulting scripts, so that one with broken syntax
// or an unknown page object shows up even where no exact text is compared.
TEST_F(PageScripts, EveryCatalogueScriptRunsUnderTheStubs) {
  make_ready();
  // The apostrophe in the value makes the dictionary operations prove their encoding too.
  const Payload dict = {{"k", "v'"}};
  bridge->js_update_preferences_a({});
  bridge->js_set_paint_family_a("Text", {});
  bridge->js_set_host_name_a("host", {});
  bridge->js_set_diagnostics_enabled_a(true, {});
  bridge->js_set_pixel_perfect_a(true, {});
  bridge->js_set_native_rulers_a(false, {});
  bridge->js_set_cursor_uris_a({{"select", "data:x"}}, {});
  bridge->js_norv_debug_a("x", {});
  bridge->js_get_undo_names_a({});
  bridge->js_import_svg_a("<svg/>", {});
  bridge->js_get_svg_string_a({});
  // The length is given because the bytes contain a zero, which would otherwise end the string
  // after "%PDF".
  bridge->js_import_pdf_a(std::string("%PDF\0x", 6), 2, {});
  bridge->js_paste_target_a({});
  bridge->js_paste_smart_a("a", "b", std::nullopt, {});
  bridge->js_get_layers_a({});
  bridge->js_layer_bboxes_a({});
  bridge->js_layer_set_options_a("L", "M", "#fff", true, false, {});
  bridge->js_layer_select_all_a("L", {});
  bridge->js_layer_clone_a("L", "L copy", {});
  bridge->js_layer_merge_down_a("L", {});
  bridge->js_layer_merge_all_a({});
  bridge->js_layers_reverse_a({});
  bridge->js_reorder_a("up", 2, {});
  bridge->js_distribute_a("h", {});
  bridge->js_clip_caps_a({});
  bridge->js_make_guides_a({});
  bridge->js_move_selection_a(1.5, -2, {});
  bridge->js_set_paint_a("fill", "none", {});
  bridge->js_set_paint_memory_a({});
  bridge->js_set_colorx_a("fill", "#ff0000", {});
  bridge->js_set_gradient_fill_a(dict, {});
  bridge->js_get_mesh_gradient_a("fill", {});
  bridge->js_set_mesh_corner_color_a(1, 2, "red", "fill", {});
  bridge->js_set_image_filter_a(dict, {});
  bridge->js_adjust_colors_a(1, 2, 3, {});
  bridge->js_nudge_font_size_a(1, {});
  bridge->js_pathfinder_operands_a({});
  bridge->js_outline_stroke_a({});
  bridge->js_fillet_selected_points_a(4, {});
  bridge->js_seed_node_ids_a({});
  bridge->js_get_svg_string_nids_a({});
  bridge->js_apply_native_rotate_a({"1", "2"}, 45, {});
  bridge->js_gpu_text_edit_begin_a("7", 2, {});
  bridge->js_gpu_text_edit_end_a("7", {});
  bridge->js_select_by_nids_a({"7"}, {});
  bridge->js_set_segtype_a(6, {});
  bridge->js_set_font_bold_italic_a(true, false, {});
  bridge->js_swatch_set_library_a("[]", true, {});
  bridge->js_swatch_usage_a({});
  bridge->js_apply_gradient_a("stroke", dict, {});
  bridge->js_install_swatch_guard_a({});
  bridge->js_duplicate_move_a(1, 1, {});
  bridge->js_set_spray_params_a(20, {});
  bridge->js_brush_size_a(true, {});
  bridge->js_selected_anchor_info_a({});
  bridge->js_preview_move_a(1, 2, {});
  bridge->js_text_set_char_a(dict, {});
  bridge->js_run_jsx_a("app.activeDocument", {});
  const std::size_t sent = page->scripts.size();
  EXPECT_GT(sent, 50u);
  const nlohmann::json calls = run_all();
  // The bound on recorded calls is looser than the one on scripts because some scripts, such as
  // the one setting the diagnostics flag on window, call no stub.
  EXPECT_GE(calls.size(), 50u);
  // A few decoded arguments.
  auto find = [&](const std::string& fn) {
    // Returns the first call with that name, so an operation looked up here should be sent once.
    for (const auto& c : calls)
      if (c["fn"] == fn) return c;
    return nlohmann::json();
  };
  // The segment type is given as a number but reaches the page as text.
  EXPECT_EQ(find("main.js_set_segtype")["args"][0], "6");
  EXPECT_EQ(find("main.js_set_font_bold_italic")["args"], nlohmann::json::parse("[true,false]"));
  EXPECT_EQ(find("main.js_paste_smart")["args"][2], nullptr);  // undefined in JSON
  EXPECT_EQ(find("editor.moveSelected")["args"], nlohmann::json::parse("[1.5,-2]"));
  // The family name is translated on the way: "Text" is sent as "shape".
  EXPECT_EQ(find("main.js_set_paint_family")["args"][0], "shape");
  EXPECT_EQ(find("svgCanvas.cloneLayer")["args"][0], "L copy");
  // The ids arrive as one JSON text, not as an array, just as in the native move.
  EXPECT_EQ(find("main.js_apply_native_rotate")["args"][0], R"(["1","2"])");
  EXPECT_EQ(find("main.js_gpu_text_edit_end")["args"][0], "7");
}

}  // namespace engine::test
