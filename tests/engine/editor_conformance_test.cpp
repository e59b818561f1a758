// The editor-engine interface: every live requirement, in slot order, reaches
// the engine operation of its row with the values it was given and answers
// what the operation answered; and the requirements whose behaviour is the
// conformance's own, on the native engine.
#include <sstream>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/editor_conformance_impl.h"
#include "engine/error_report.h"
#include "engine/labels.h"
#include "engine/lm_settings.h"
#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

// ---------------------------------------------------------------------------
// A recording engine behind the same conformance as the native one
// ---------------------------------------------------------------------------

std::string show(const std::string& s) { return '"' + s + '"'; }
// Payloads print as compact JSON, so an empty object reads {} in the expected calls.
std::string show(const Payload& p) { return p.dump(); }
// A plain char pointer would land here, because pointer to bool is a standard conversion and
// std::string a user-defined one; it would print true instead of its text. Arguments must arrive
// as std::string. A plain int does not compile at all, being equally close to bool, int64 and
// double.
std::string show(bool b) { return b ? "true" : "false"; }
std::string show(std::int64_t v) { return std::to_string(v); }
// Default stream formatting keeps six significant digits and drops trailing zeros: 120.0 prints
// 120 and 4.5 prints 4.5. The text of a row therefore cannot tell an integer argument from a whole
// double.
std::string show(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}
// An empty optional prints none without quotes, so it differs from an optional holding the text
// "none" and from one holding an empty string. For built-in types the inner call finds only the
// overloads declared above this template, so an overload for a new built-in type has to stand
// before it.
template <class T>
std::string show(const std::optional<T>& v) {
  return v ? show(*v) : "none";
}
// The text starts as a lone bracket, so a size above 1 means an element is already in and a
// separator is due. An empty list gives [], and one id a gives ["a"].
std::string show(const std::vector<std::string>& ids) {
  std::string s = "[";
  for (const auto& id : ids) s += (s.size() > 1 ? ", " : "") + show(id);
  return s + "]";
}
std::string show(const std::vector<double>& v) {
  std::string s = "[";
  for (double d : v) s += (s.size() > 1 ? ", " : "") + show(d);
  return s + "]";
}
// A value other than user prints as service, so a further origin would need its own case here to
// be told apart.
std::string show(NorvScriptOrigin o) { return o == NorvScriptOrigin::user ? "user" : "service"; }
template <class F>
std::string show(const std::function<F>&) {
  return "<fn>";
}

// What a recorded operation hands its completion.
template <class T>
T sample();
// True and not false, so that an answer lost on the way and replaced by a default value does not
// look like the expected one.
template <>
bool sample<bool>() { return true; }
// Every integer parameter of a completion gets this 3, which is why the pathfinder row reads
// 3,3,true and the effect rows read ok 3.
template <>
std::int64_t sample<std::int64_t>() { return 3; }
template <>
std::optional<std::string> sample<std::optional<std::string>>() { return "<svg/>"; }
template <>
std::optional<double> sample<std::optional<double>>() { return 24.0; }
template <>
double sample<double>() { return 1.5; }
// Shared by all string completions, so the swatch library, the tombs and the duplicated symbol
// also answer "mesh" in the table.
template <>
std::string sample<std::string>() { return "mesh"; }
template <>
std::optional<Payload> sample<std::optional<Payload>>() { return Payload{{"k", 1}}; }
template <>
Payload sample<Payload>() { return Payload{{"k", 1}}; }
template <>
std::vector<NorvLayer> sample<std::vector<NorvLayer>>() {
  NorvLayer layer;
  layer.name = "Layer 1";
  return {layer};
}
template <>
NorvLayerBoxes sample<NorvLayerBoxes>() { return {{"a", {0, 0, 4, 4}}}; }
template <>
NorvStringMap sample<NorvStringMap>() { return {{"m", "<svg/>"}}; }
template <>
std::vector<NorvSymbolDef> sample<std::vector<NorvSymbolDef>>() { return {{"s", "Star", "<svg/>", 2}}; }
// Sets two fields and leaves the others at their defaults. The row of slot 219 spells out the
// whole converted definition, spacing 1.0 and scale 1.0 included, so a changed default in
// NorvHatchDef changes that row's expected text too.
template <>
std::optional<NorvHatchDef> sample<std::optional<NorvHatchDef>>() {
  NorvHatchDef def;
  def.markup = "<path/>";
  def.count = 2;
  return def;
}
// The error is left empty while the value is set, so both forms of an optional show up in one
// answer: true,out,none,"2".
template <>
NorvScriptResult sample<NorvScriptResult>() { return {true, "out", std::nullopt, "2"}; }
template <>
NorvSwatchUsage sample<NorvSwatchUsage>() { return {{"w", 2}}; }

// Passes itself to the conformance as the engine type, so the interface methods written there call
// the operations recorded here. The RECORD members are templates, and a member template never
// overrides a virtual. They merely hide the interface method of the same name when the call is
// made on a Recorder itself, so the tests go through NorvEditorEngine to enter by the interface.
struct Recorder : NorvEditorConformance<Recorder> {
  // One line per operation in the order of the calls, so a requirement that makes two operations
  // shows both and their sequence.
  std::vector<std::string> calls;

  template <class... Args>
  void answer(const std::function<void(Args...)>& f) {
    // An empty completion is skipped. Otherwise the parameter types, stripped of const and
    // reference, choose the samples; a completion without parameters is simply called. A type
    // without a sample specialization does not build, since the general template is declared but
    // has no body.
    if (f) f(sample<std::decay_t<Args>>()...);
  }
  // Records "name(args)" without the completion (the last argument) and
  // answers it with the sample values of its parameter types.
  template <class... A>
  void record(const char* name, const A&... args) {
    // The tuple holds references to the arguments, not copies, and is used up before this method
    // returns. At least the completion must be passed: with no argument at all, n - 1 would wrap
    // around to a huge index.
    const auto all = std::forward_as_tuple(args...);
    constexpr std::size_t n = sizeof...(A);
    std::string line = std::string(name) + "(";
    // Runs over the indexes 0 to n - 2, leaving out the completion, and puts a separator before
    // all but the first. For "Up", 2 and a completion n is 3, the indexes are 0 and 1, and the
    // result is "Up", 2. With a completion alone nothing is added and the line ends as name().
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((line += (I ? ", " : "") + show(std::get<I>(all))), ...);
    }(std::make_index_sequence<n - 1>{});
    // Stored before the completion runs, so an operation started from inside the completion is
    // listed after this one.
    calls.push_back(line + ")");
    // The last argument must be a real std::function: the parameter types are deduced from it, and
    // deduction does not look through a lambda's conversion.
    answer(std::get<n - 1>(all));
  }

// The operation name is turned into text from the macro argument, so the recorded name cannot
// drift from the member's. The member accepts arguments of whatever number and type, so a wrong
// order or a missing value does not stop the build; it shows up as a different recorded line.
#define RECORD(op)                 \
  template <class... A>            \
  void op(const A&... args) {      \
    record(#op, args...);          \
  }
  RECORD(js_update_preferences_a)
  RECORD(js_set_paint_family_a)
  RECORD(js_set_host_name_a)
  RECORD(js_set_diagnostics_enabled_a)
  RECORD(js_set_pixel_perfect_a)
  RECORD(js_set_scale_strokes_a)
  RECORD(js_set_transform_pattern_tiles_a)
  RECORD(js_set_native_rulers_a)
  RECORD(js_deselect_all_a)
  RECORD(js_move_up_a)
  RECORD(js_move_down_a)
  RECORD(js_reorder_a)
  RECORD(js_reorder_element_a)
  RECORD(js_change_attribute_a)
  RECORD(js_resize_selection_a)
  RECORD(js_set_selection_size_a)
  RECORD(js_pathfinder_operands_a)
  RECORD(js_sync_selection_color_a)
  RECORD(js_import_svg_a)
  RECORD(js_set_svgstring_a)
  RECORD(js_get_svg_string_a)
  RECORD(js_list_symbols_a)
  RECORD(js_list_images_a)
  RECORD(js_install_swatch_guard_a)
  RECORD(js_crop_marks_caps_a)
  RECORD(js_duplicate_move_a)
  RECORD(js_brush_size_a)
  RECORD(js_set_spray_params_a)
  RECORD(js_set_eraser_params_a)
  RECORD(js_set_selected_anchor_xy_a)
  RECORD(js_selected_anchor_info_a)
  RECORD(js_preview_move_a)
  RECORD(js_clear_preview_transform_a)
  RECORD(js_set_eyedropper_options_a)
  RECORD(js_set_gradient_fill_a)
  RECORD(js_get_gradient_fill_a)
  RECORD(js_set_pattern_fill_a)
  RECORD(js_apply_mesh_gradient_a)
  RECORD(js_get_mesh_gradient_a)
  RECORD(js_set_mesh_corner_color_a)
  RECORD(js_get_layers_a)
  RECORD(js_layer_bboxes_a)
  RECORD(js_mesh_previews_a)
  RECORD(js_layer_set_options_a)
  RECORD(js_layer_set_locked_a)
  RECORD(js_layer_select_a)
  RECORD(js_layer_set_visible_a)
  RECORD(js_element_set_visible_a)
  RECORD(js_element_set_locked_a)
  RECORD(js_select_element_ids_a)
  RECORD(js_layer_create_a)
  RECORD(js_layer_delete_a)
  RECORD(js_layer_move_a)
  RECORD(js_layer_select_all_a)
  RECORD(js_layer_clone_a)
  RECORD(js_layer_merge_down_a)
  RECORD(js_layer_merge_all_a)
  RECORD(js_layers_reverse_a)
  RECORD(js_text_get_attrs_a)
  RECORD(js_text_set_char_a)
  RECORD(js_text_set_para_a)
  RECORD(js_set_active_brush_a)
  RECORD(js_define_brush_a)
  RECORD(js_apply_brush_to_selection_a)
  RECORD(js_update_brush_on_selection_a)
  RECORD(js_remove_brush_from_selection_a)
  RECORD(js_define_hatch_a)
  RECORD(js_apply_hatch_to_selection_a)
  RECORD(js_remove_hatch_from_selection_a)
  RECORD(js_hatch_def_for_selection_a)
  RECORD(js_define_pattern_a)
  RECORD(js_create_symbol_from_selection_a)
  RECORD(js_place_symbol_a)
  RECORD(js_delete_symbol_a)
  RECORD(js_place_library_symbol_a)
  RECORD(js_duplicate_symbol_a)
  RECORD(js_rename_symbol_a)
  RECORD(js_break_link_to_symbol_a)
  RECORD(js_select_image_a)
  RECORD(js_embed_image_a)
  RECORD(js_update_image_a)
  RECORD(js_extract_image_a)
  RECORD(js_run_jsx_a)
  RECORD(js_align_page_a)
  RECORD(js_swatch_get_library_a)
  RECORD(js_swatch_set_library_a)
  RECORD(js_swatch_get_tombs_a)
  RECORD(js_swatch_set_tombs_a)
  RECORD(js_swatch_apply_to_selection_a)
  RECORD(js_swatch_update_a)
  RECORD(js_swatch_delete_refs_a)
  RECORD(js_swatch_apply_gradient_a)
  RECORD(js_swatch_autocreate_a)
  RECORD(js_swatch_usage_a)
  RECORD(js_roughen_a)
  RECORD(js_punk_bloat_a)
  RECORD(js_twirl_a)
  RECORD(js_zigzag_a)
  RECORD(js_tweak_a)
  RECORD(js_free_distort_a)
#undef RECORD

  bool engine_ready() const { return true; }
  // The methods from here on take no completion and so cannot use record, whose last argument has
  // to be one. They write their line themselves in the same name(args) form. Being overrides, they
  // are what a call through the interface reaches directly.
  void js_font_preview_begin_now() override { calls.push_back("js_font_preview_begin_now()"); }
  void js_font_preview_apply_now(const std::string& f) override {
    calls.push_back("js_font_preview_apply_now(" + show(f) + ")");
  }
  // An absent family prints none and an empty one prints as two quotes, so the row can tell
  // whether the missing value got through as missing.
  void js_font_preview_end_now(const std::optional<std::string>& f) override {
    calls.push_back("js_font_preview_end_now(" + show(f) + ")");
  }
  void js_font_variation_preview_now(const std::string& v) override {
    calls.push_back("js_font_variation_preview_now(" + show(v) + ")");
  }
  void js_font_variation_preview_end_now(const std::optional<std::string>& v) override {
    calls.push_back("js_font_variation_preview_end_now(" + show(v) + ")");
  }
  void js_undo() override { calls.push_back("js_undo()"); }
  void js_set_active_paint_target(bool stroke) override {
    calls.push_back("js_set_active_paint_target(" + show(stroke) + ")");
  }
};

// What a requirement's completion received, as text; and how often.
struct Sink {
  // Holds the text of the latest answer, since a later completion overwrites it. It stays empty
  // until one has run.
  std::string got;
  // Needed besides got, because a completion that ran twice with the same value would leave the
  // same text behind.
  int count = 0;

  // Gives total, boolable and expanded in that order, separated by commas.
  static std::string text(const NorvPathfinderOperands& o) {
    return std::to_string(o.total) + "," + std::to_string(o.boolable) + "," + show(o.expanded);
  }
  static std::string text(const NorvAnchorInfo& a) {
    return std::to_string(a.count) + "," + show(a.x) + "," + show(a.y);
  }
  static std::string text(const NorvCropMarkCaps& c) { return show(c.canMake) + "," + show(c.canRelease); }
  // Entries follow one another without a separator, which stays readable because the sample has a
  // single symbol: s:Star:2. The markup is left out, so this text does not prove that it came
  // through.
  static std::string text(const std::vector<NorvSymbolDef>& v) {
    std::string s;
    for (const auto& d : v) s += d.id + ":" + d.name + ":" + std::to_string(d.uses);
    return s;
  }
  // The output is written bare, while error and value go through the optional overload, so a
  // missing error reads none and the value keeps its quotes.
  static std::string text(const NorvScriptResult& r) {
    return show(r.ok) + "," + r.output + "," + show(r.error) + "," + show(r.value);
  }
  static std::string text(const NorvSwatchUsage& m) {
    std::string s;
    for (const auto& [k, n] : m) s += k + "=" + std::to_string(n);
    return s;
  }
  static std::string text(const std::vector<NorvLayer>& v) {
    std::string s;
    for (const auto& l : v) s += l.name;
    return s;
  }
  // Prints how many numbers a box has, not the numbers: the sample box 0, 0, 4, 4 reads a:4.
  static std::string text(const NorvLayerBoxes& m) {
    std::string s;
    for (const auto& [k, box] : m) s += k + ":" + std::to_string(box.size());
    return s;
  }
  static std::string text(const NorvStringMap& m) {
    std::string s;
    for (const auto& [k, v] : m) s += k + "=" + v;
    return s;
  }
  template <class T>
  static std::string text(const T& v) {
    // Uses show when an overload accepts the type and falls back to a fixed word otherwise, so an
    // answer type without a printer still compiles but its content goes unchecked. For the types
    // listed above, the plain overloads win over this template.
    if constexpr (requires { show(v); })
      return show(v);
    else
      return "value";
  }

  template <class T>
  Answer<T> to() {
    // The completion keeps a pointer to this sink, so the sink must live until the answer has
    // come. A void result has no value to read, which is why that case is separated at compile
    // time and reads just ok. A failure reads as error: followed by its message, and other answers
    // as ok followed by their text.
    return [this](kb::Result<T> r) {
      ++count;
      if (!r.ok())
        got = "error: " + r.error().message;
      else if constexpr (std::is_void_v<T>)
        got = "ok";
      else
        got = "ok " + text(r.value());
    };
  }
};

using Call = std::function<void(NorvEditorEngine&, Sink&)>;
// One requirement with one example call. The two texts also tell the test what kind of row it is:
// an empty operation together with an answer starting with js_ marks an operation that is not
// built and names it, and an empty answer marks a call without a completion.
struct Row {
  int slot;
  Call call;
  const char* operation;  // the recorded call; "" when none is made
  const char* answer;     // the completion's text; "" for a synchronous requirement
};

// Builds what Sink writes for a failed result whose message is the operation name followed by ":
// not built". For js_x_a that is "error: js_x_a: not built".
std::string nb(const char* op) { return std::string("error: ") + op + ": not built"; }

// Made explicitly as an object, because a default-constructed JSON value is null and would print
// null instead of {}.
const Payload kPayload = Payload::object();

// clang-format off
const std::vector<Row>& rows() {
  // Built once, on the first call, in ascending slot order. The operation text is what the engine
  // receives, which can differ from what the caller passed: slot 258 is called with 1, 5, 2 and
  // arrives as 5, 2, 1; slot 264 turns its final 0 into false; slot 226 hands over the three
  // strings of its symbol in reverse order; slot 246 reaches an operation of another name with its
  // arguments swapped. The lambdas take auto parameters, hence the template keyword before to.
  static const std::vector<Row> r = {
    {1, [](auto& e, auto& s) { s.got = show(e.supportsTool(norv_tool::tool_lasso)); }, "", "true"},
    {11, [](auto& e, auto& s) { e.js_update_preferences_a(s.template to<std::optional<std::string>>()); }, "js_update_preferences_a()", "ok \"<svg/>\""},
    {13, [](auto& e, auto& s) { e.js_set_paint_family_a("text", s.template to<void>()); }, "js_set_paint_family_a(\"text\")", "ok"},
    {14, [](auto& e, auto& s) { e.js_set_host_name_a("host", s.template to<void>()); }, "js_set_host_name_a(\"host\")", "ok"},
    {15, [](auto& e, auto& s) { e.js_set_diagnostics_enabled_a(true, s.template to<void>()); }, "js_set_diagnostics_enabled_a(true)", "ok"},
    {17, [](auto& e, auto& s) { e.js_set_pixel_perfect_a(true, s.template to<void>()); }, "js_set_pixel_perfect_a(true)", "ok"},
    {19, [](auto& e, auto& s) { e.js_set_scale_strokes_a(false, s.template to<void>()); }, "js_set_scale_strokes_a(false)", "ok"},
    {20, [](auto& e, auto& s) { e.js_set_transform_pattern_tiles_a(true, s.template to<void>()); }, "js_set_transform_pattern_tiles_a(true)", "ok"},
    {50, [](auto& e, auto& s) { e.js_set_native_rulers_a(true, s.template to<void>()); }, "js_set_native_rulers_a(true)", "ok"},
    {51, [](auto& e, auto& s) { e.js_deselect_all_a(s.template to<void>()); }, "js_deselect_all_a()", "ok"},
    {67, [](auto& e, auto& s) { e.js_move_up_a(s.template to<void>()); }, "js_move_up_a()", "ok"},
    {68, [](auto& e, auto& s) { e.js_move_down_a(s.template to<void>()); }, "js_move_down_a()", "ok"},
    {71, [](auto& e, auto& s) { e.js_reorder_a("Up", 2, s.template to<void>()); }, "js_reorder_a(\"Up\", 2)", "ok"},
    {72, [](auto& e, auto& s) { e.js_reorder_element_a("r1", "Down", 1, s.template to<bool>()); }, "js_reorder_element_a(\"r1\", \"Down\", 1)", "ok true"},
    {81, [](auto& e, auto& s) { e.js_change_attribute_a("rx", 4.5, false, s.template to<void>()); }, "js_change_attribute_a(\"rx\", 4.5, false)", "ok"},
    {82, [](auto& e, auto& s) { e.js_resize_selection_a("width", 120, s.template to<void>()); }, "js_resize_selection_a(\"width\", 120)", "ok"},
    {83, [](auto& e, auto& s) { e.js_set_selection_size_a(120, 80, s.template to<void>()); }, "js_set_selection_size_a(120, 80)", "ok"},
    {97, [](auto& e, auto& s) { e.js_pathfinder_operands_a(s.template to<NorvPathfinderOperands>()); }, "js_pathfinder_operands_a()", "ok 3,3,true"},
    {116, [](auto& e, auto& s) { e.js_sync_selection_color_a(s.template to<void>()); }, "js_sync_selection_color_a()", "ok"},
    {118, [](auto& e, auto& s) { e.js_set_gradient_fill_a(kPayload, s.template to<void>()); }, "js_set_gradient_fill_a({})", "ok"},
    {119, [](auto& e, auto& s) { e.js_get_gradient_fill_a("fill", s.template to<std::optional<Payload>>()); }, "js_get_gradient_fill_a(\"fill\")", "ok {\"k\":1}"},
    {120, [](auto& e, auto& s) { e.js_set_pattern_fill_a(kPayload, s.template to<void>()); }, "js_set_pattern_fill_a({})", "ok"},
    {121, [](auto& e, auto& s) { e.js_apply_mesh_gradient_a(kPayload, s.template to<std::string>()); }, "js_apply_mesh_gradient_a({})", "ok \"mesh\""},
    {122, [](auto& e, auto& s) { e.js_get_mesh_gradient_a("fill", s.template to<std::optional<Payload>>()); }, "js_get_mesh_gradient_a(\"fill\")", "ok {\"k\":1}"},
    {123, [](auto& e, auto& s) { e.js_set_mesh_corner_color_a(1, 2, "#FF0000", "fill", s.template to<void>()); }, "js_set_mesh_corner_color_a(1, 2, \"#FF0000\", \"fill\")", "ok"},
    {153, [](auto& e, auto&) { e.js_font_preview_begin_now(); }, "js_font_preview_begin_now()", ""},
    {154, [](auto& e, auto&) { e.js_font_preview_apply_now("Inter"); }, "js_font_preview_apply_now(\"Inter\")", ""},
    {155, [](auto& e, auto&) { e.js_font_preview_end_now(std::nullopt); }, "js_font_preview_end_now(none)", ""},
    {156, [](auto& e, auto&) { e.js_font_variation_preview_now("'wght' 700"); }, "js_font_variation_preview_now(\"'wght' 700\")", ""},
    {157, [](auto& e, auto&) { e.js_font_variation_preview_end_now(std::nullopt); }, "js_font_variation_preview_end_now(none)", ""},
    {160, [](auto& e, auto& s) { s.got = show(e.bridge_ready()); }, "", "true"},
    {161, [](auto& e, auto& s) { e.js_get_layers_a(s.template to<std::vector<NorvLayer>>()); }, "js_get_layers_a()", "ok Layer 1"},
    {162, [](auto& e, auto& s) { e.js_layer_bboxes_a(s.template to<NorvLayerBoxes>()); }, "js_layer_bboxes_a()", "ok a:4"},
    {163, [](auto& e, auto& s) { e.js_mesh_previews_a(s.template to<NorvStringMap>()); }, "js_mesh_previews_a()", "ok m=<svg/>"},
    {166, [](auto& e, auto& s) { e.js_layer_set_options_a("L", "M", "#4F80FF", true, false, s.template to<void>()); }, "js_layer_set_options_a(\"L\", \"M\", \"#4F80FF\", true, false)", "ok"},
    {167, [](auto& e, auto& s) { e.js_layer_set_locked_a("L", true, s.template to<void>()); }, "js_layer_set_locked_a(\"L\", true)", "ok"},
    {168, [](auto& e, auto& s) { e.js_layer_select_a("L", s.template to<void>()); }, "js_layer_select_a(\"L\")", "ok"},
    {169, [](auto& e, auto& s) { e.js_layer_set_visible_a("L", false, s.template to<void>()); }, "js_layer_set_visible_a(\"L\", false)", "ok"},
    {170, [](auto& e, auto& s) { e.js_element_set_visible_a({"a"}, false, s.template to<void>()); }, "js_element_set_visible_a([\"a\"], false)", "ok"},
    {171, [](auto& e, auto& s) { e.js_element_set_locked_a({"a"}, true, s.template to<void>()); }, "js_element_set_locked_a([\"a\"], true)", "ok"},
    {172, [](auto& e, auto& s) { e.js_select_element_ids_a({"a"}, true, s.template to<void>()); }, "js_select_element_ids_a([\"a\"], true)", "ok"},
    {173, [](auto& e, auto& s) { e.js_layer_create_a("", s.template to<void>()); }, "js_layer_create_a(\"\")", "ok"},
    {174, [](auto& e, auto& s) { e.js_layer_delete_a("L", s.template to<void>()); }, "js_layer_delete_a(\"L\")", "ok"},
    {176, [](auto& e, auto& s) { e.js_layer_move_a("L", 1, s.template to<void>()); }, "js_layer_move_a(\"L\", 1)", "ok"},
    {177, [](auto& e, auto& s) { e.js_layer_select_all_a("L", s.template to<void>()); }, "js_layer_select_all_a(\"L\")", "ok"},
    {178, [](auto& e, auto& s) { e.js_layer_clone_a("L", "L copy", s.template to<void>()); }, "js_layer_clone_a(\"L\", \"L copy\")", "ok"},
    {179, [](auto& e, auto& s) { e.js_layer_merge_down_a("L", s.template to<void>()); }, "js_layer_merge_down_a(\"L\")", "ok"},
    {180, [](auto& e, auto& s) { e.js_layer_merge_all_a(s.template to<void>()); }, "js_layer_merge_all_a()", "ok"},
    {181, [](auto& e, auto& s) { e.js_layers_reverse_a(s.template to<void>()); }, "js_layers_reverse_a()", "ok"},
    {184, [](auto& e, auto& s) { e.js_import_svg_a("<svg/>", s.template to<void>()); }, "js_import_svg_a(\"<svg/>\")", "ok"},
    {185, [](auto& e, auto& s) { e.js_set_svgstring_a("<svg/>", s.template to<void>()); }, "js_set_svgstring_a(\"<svg/>\")", "ok"},
    {186, [](auto& e, auto& s) { e.js_get_svg_string_a(s.template to<std::optional<std::string>>()); }, "js_get_svg_string_a()", "ok \"<svg/>\""},
    {204, [](auto& e, auto&) { e.js_undo(); }, "js_undo()", ""},
    {211, [](auto& e, auto& s) { e.js_set_active_brush_a(std::nullopt, s.template to<void>()); }, "js_set_active_brush_a(none)", "ok"},
    {212, [](auto& e, auto& s) { e.js_define_brush_a(s.template to<bool>()); }, "js_define_brush_a()", "ok true"},
    {213, [](auto& e, auto& s) { e.js_apply_brush_to_selection_a(kPayload, s.template to<bool>()); }, "js_apply_brush_to_selection_a({})", "ok true"},
    {214, [](auto& e, auto& s) { e.js_update_brush_on_selection_a(kPayload, s.template to<bool>()); }, "js_update_brush_on_selection_a({})", "ok true"},
    {215, [](auto& e, auto& s) { e.js_remove_brush_from_selection_a(s.template to<bool>()); }, "js_remove_brush_from_selection_a()", "ok true"},
    {216, [](auto& e, auto& s) { e.js_define_hatch_a(s.template to<bool>()); }, "js_define_hatch_a()", "ok true"},
    {217, [](auto& e, auto& s) { e.js_apply_hatch_to_selection_a(kPayload, s.template to<bool>()); }, "js_apply_hatch_to_selection_a({})", "ok true"},
    {218, [](auto& e, auto& s) { e.js_remove_hatch_from_selection_a(s.template to<bool>()); }, "js_remove_hatch_from_selection_a()", "ok true"},
    {219, [](auto& e, auto& s) { e.js_hatch_def_for_selection_a(s.template to<std::optional<Payload>>()); }, "js_hatch_def_for_selection_a()", "ok {\"id\":\"\",\"markup\":\"<path/>\",\"markups\":[],\"x\":0.0,\"y\":0.0,\"w\":0.0,\"h\":0.0,\"count\":2,\"preset\":\"\",\"spacing\":1.0,\"scale\":1.0,\"angle\":0.0}"},
    {220, [](auto& e, auto& s) { e.js_define_pattern_a(s.template to<bool>()); }, "js_define_pattern_a()", "ok true"},
    {221, [](auto& e, auto& s) { e.js_list_symbols_a(s.template to<std::vector<NorvSymbolDef>>()); }, "js_list_symbols_a()", "ok s:Star:2"},
    {222, [](auto& e, auto& s) { e.js_create_symbol_from_selection_a(s.template to<void>()); }, "js_create_symbol_from_selection_a()", "ok"},
    {223, [](auto& e, auto& s) { e.js_place_symbol_a("s", s.template to<void>()); }, "js_place_symbol_a(\"s\")", "ok"},
    {224, [](auto& e, auto& s) { e.js_delete_symbol_a("s", s.template to<void>()); }, "js_delete_symbol_a(\"s\")", "ok"},
    {226, [](auto& e, auto& s) { e.js_place_library_symbol_a({"i", "Star 5", "<path/>"}, 50, s.template to<void>()); }, "js_place_library_symbol_a(\"<path/>\", \"Star 5\", \"i\", 50)", "ok"},
    {227, [](auto& e, auto& s) { e.js_duplicate_symbol_a("s", "T", s.template to<std::string>()); }, "js_duplicate_symbol_a(\"s\", \"T\")", "ok \"mesh\""},
    {228, [](auto& e, auto& s) { e.js_rename_symbol_a("s", "T", s.template to<bool>()); }, "js_rename_symbol_a(\"s\", \"T\")", "ok true"},
    {229, [](auto& e, auto& s) { e.js_break_link_to_symbol_a(s.template to<bool>()); }, "js_break_link_to_symbol_a()", "ok true"},
    {230, [](auto& e, auto& s) { e.js_list_images_a(s.template to<void>()); }, "js_list_images_a()", "ok"},
    {231, [](auto& e, auto& s) { e.js_select_image_a("i", s.template to<void>()); }, "js_select_image_a(\"i\")", "ok"},
    {232, [](auto& e, auto& s) { e.js_embed_image_a("i", s.template to<void>()); }, "js_embed_image_a(\"i\")", "ok"},
    {233, [](auto& e, auto& s) { e.js_update_image_a("i", "h", "l", "n", false, false, "o", "p", s.template to<void>()); }, "js_update_image_a(\"i\", \"h\", \"l\", \"n\", false, false, \"o\", false)", "ok"},
    {234, [](auto& e, auto& s) { e.js_extract_image_a("i", "l", "n", s.template to<void>()); }, "js_extract_image_a(\"i\", \"\", \"l\", \"n\")", "ok"},
    {237, [](auto& e, auto& s) { e.js_run_jsx_a("1", s.template to<NorvScriptResult>()); }, "js_run_jsx_a(\"1\", service)", "ok true,out,none,\"2\""},
    {238, [](auto& e, auto& s) { e.js_align_page_a("c", s.template to<void>()); }, "js_align_page_a(\"c\")", "ok"},
    {239, [](auto& e, auto& s) { e.js_swatch_get_library_a(s.template to<std::string>()); }, "js_swatch_get_library_a()", "ok \"mesh\""},
    {240, [](auto& e, auto& s) { e.js_swatch_set_library_a("[]", true, s.template to<void>()); }, "js_swatch_set_library_a(\"[]\", true)", "ok"},
    {241, [](auto& e, auto& s) { e.js_swatch_get_tombs_a(s.template to<std::string>()); }, "js_swatch_get_tombs_a()", "ok \"mesh\""},
    {242, [](auto& e, auto& s) { e.js_swatch_set_tombs_a("[]", s.template to<void>()); }, "js_swatch_set_tombs_a(\"[]\")", "ok"},
    {243, [](auto& e, auto& s) { e.js_swatch_apply_to_selection_a("fill", "w", "#000000", s.template to<void>()); }, "js_swatch_apply_to_selection_a(\"fill\", \"w\", \"#000000\")", "ok"},
    {244, [](auto& e, auto& s) { e.js_swatch_update_a("w", "#000000", true, s.template to<void>()); }, "js_swatch_update_a(\"w\", \"#000000\", true)", "ok"},
    {245, [](auto& e, auto& s) { e.js_swatch_delete_refs_a("w", s.template to<void>()); }, "js_swatch_delete_refs_a(\"w\")", "ok"},
    {246, [](auto& e, auto& s) { e.js_apply_gradient_a("fill", kPayload, s.template to<void>()); }, "js_swatch_apply_gradient_a({}, \"fill\")", "ok"},
    {247, [](auto& e, auto& s) { e.js_swatch_autocreate_a(s.template to<std::int64_t>()); }, "js_swatch_autocreate_a()", "ok 3"},
    {248, [](auto& e, auto& s) { e.js_install_swatch_guard_a(s.template to<void>()); }, "js_install_swatch_guard_a()", "ok"},
    {249, [](auto& e, auto& s) { e.js_swatch_usage_a(s.template to<NorvSwatchUsage>()); }, "js_swatch_usage_a()", "ok w=2"},
    {252, [](auto& e, auto&) { e.js_set_active_paint_target(true); }, "js_set_active_paint_target(true)", ""},
    {258, [](auto& e, auto& s) { e.js_roughen_a(1, 5, 2, s.template to<std::int64_t>()); }, "js_roughen_a(5, 2, 1)", "ok 3"},
    {262, [](auto& e, auto& s) { e.js_punk_bloat_a(10, s.template to<std::int64_t>()); }, "js_punk_bloat_a(10)", "ok 3"},
    {263, [](auto& e, auto& s) { e.js_twirl_a(45, s.template to<std::int64_t>()); }, "js_twirl_a(45)", "ok 3"},
    {264, [](auto& e, auto& s) { e.js_zig_zag_a(5, 4, 0, s.template to<std::int64_t>()); }, "js_zigzag_a(5, 4, false)", "ok 3"},
    {265, [](auto& e, auto& s) { e.js_tweak_a(1, 2, true, true, false, 7, s.template to<std::int64_t>()); }, "js_tweak_a(1, 2, true, true, false, 7)", "ok 3"},
    {266, [](auto& e, auto& s) { e.js_free_distort_a(kPayload, s.template to<std::int64_t>()); }, "js_free_distort_a([])", "ok 3"},
    {275, [](auto& e, auto& s) { e.js_crop_marks_caps_a(s.template to<NorvCropMarkCaps>()); }, "js_crop_marks_caps_a()", "ok true,true"},
    {286, [](auto& e, auto& s) { e.js_duplicate_move_a(5, -5, s.template to<bool>()); }, "js_duplicate_move_a(5, -5)", "ok true"},
    {287, [](auto& e, auto& s) { e.js_set_spray_params_a(12, s.template to<void>()); }, "js_set_spray_params_a(12)", "ok"},
    {288, [](auto& e, auto& s) { e.js_set_eraser_params_a(0, s.template to<void>()); }, "js_set_eraser_params_a(0)", "ok"},
    {289, [](auto& e, auto& s) { e.js_brush_size_a(true, s.template to<std::optional<double>>()); }, "js_brush_size_a(true)", "ok 24"},
    {290, [](auto& e, auto& s) { e.js_set_eyedropper_options_a(true, false, true, false, s.template to<void>()); }, "js_set_eyedropper_options_a(true, false, true, false)", "ok"},
    {291, [](auto& e, auto& s) { e.js_set_selected_anchor_xy_a(1, 2, s.template to<void>()); }, "js_set_selected_anchor_xy_a(1, 2)", "ok"},
    {292, [](auto& e, auto& s) { e.js_selected_anchor_info_a(s.template to<NorvAnchorInfo>()); }, "js_selected_anchor_info_a()", "ok 3,1.5,1.5"},
    {293, [](auto& e, auto& s) { e.js_preview_move_a(1, 2, s.template to<void>()); }, "js_preview_move_a(1, 2)", "ok"},
    {294, [](auto& e, auto& s) { e.js_clear_preview_transform_a(s.template to<void>()); }, "js_clear_preview_transform_a()", "ok"},
    {295, [](auto& e, auto& s) { e.js_text_get_attrs(s.template to<Payload>()); }, "js_text_get_attrs_a()", "ok {\"k\":1}"},
    {296, [](auto& e, auto& s) { e.js_text_set_char_a(kPayload, s.template to<void>()); }, "js_text_set_char_a({})", "ok"},
    {297, [](auto& e, auto& s) { e.js_text_set_para_a(kPayload, s.template to<void>()); }, "js_text_set_para_a({})", "ok"},
  };
  return r;
}
// clang-format on

TEST(EditorConformanceTest, EveryLiveSlotReachesItsOperation) {
  // Fatal on purpose: the loop uses one index for both tables, so unequal lengths could read past
  // the end of the live slots.
  ASSERT_EQ(rows().size(), kNorvEditorLiveSlots.size());
  for (std::size_t i = 0; i < rows().size(); ++i) {
    const Row& row = rows()[i];
    // Stops at the first row out of step, since from there on each call would be compared under
    // another slot's name.
    ASSERT_EQ(row.slot, kNorvEditorLiveSlots[i].slot) << "rows follow the slot order";
    SCOPED_TRACE("slot " + std::to_string(row.slot) + " " + std::string(kNorvEditorLiveSlots[i].name));
    // A new recorder and sink for each row, so calls and answers of an earlier row cannot satisfy
    // this one.
    Recorder recorder;
    Sink sink;
    row.call(recorder, sink);
    const std::string operation = row.operation;
    if (operation.empty()) {
      // The message is evaluated only when the expectation fails, so front is not called on an
      // empty list.
      EXPECT_TRUE(recorder.calls.empty()) << recorder.calls.front();
    } else {
      EXPECT_EQ(recorder.calls, std::vector<std::string>{operation});
    }
    // Slots 1 and 160 have no operation either, but their answer is true and not a js_ name, so
    // they are compared like ordinary rows.
    const bool notBuilt = operation.empty() && std::string_view(row.answer).starts_with("js_");
    if (notBuilt) {
      // A row whose operation is not built yet answers so, and only so.
      EXPECT_EQ(sink.got, nb(row.answer));
      EXPECT_EQ(std::string_view(row.answer), kNorvEditorLiveSlots[i].name);
    } else {
      EXPECT_EQ(sink.got, row.answer);
    }
    // Slots 1 and 160 write their result into the sink themselves, and rows with an empty answer
    // have no completion. In both cases the count stays 0 and must not be checked.
    const bool synchronous = std::string_view(row.answer).empty() || row.slot == 1 || row.slot == 160;
    if (!synchronous) {
      EXPECT_EQ(sink.count, 1) << "the completion runs once, before the call returns";
    }
  }
}

// ---------------------------------------------------------------------------
// The native engine
// ---------------------------------------------------------------------------

struct Manager : testing::QuietDocManager {
  void set_canvas_size(double w, double h) override { canvas = {w, h}; }
  // Counts the updates whatever they contain, an empty one included.
  void update_selected_panel(const std::optional<SVGSelectedPanel>&) override { ++panels; }
  std::optional<std::pair<double, double>> canvas;
  int panels = 0;
};

// Gives each test a native engine with its own defaults, queue and manager. The three members are
// created with the fixture, before SetUp runs, so the engine's constructor still sees the
// process-wide defaults and queue as they were before; only later work sees the ones installed
// here.
class NativeConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The standard store is shared by the whole process. A new one per test keeps brush sizes and
    // the diagnostics switch set by one test from reaching the next.
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    engine->gui_delegatex_store = manager;
    // Error reports gather across tests, so they are cleared here for the dead-path counts to
    // start at zero.
    clearRecordedErrorReports();
  }
  // Takes this fixture's queue out of the process-wide slot, so that later work is not posted to
  // the queue of a finished test.
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }
  // Wraps the body in a single layer titled L on a 400 by 300 page. Both namespaces are declared,
  // so a body may use xlink:href; an empty body gives a document with an empty layer.
  void boot(const std::string& body) {
    engine->bootMaster(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                       R"(width="400" height="300"><g class="layer"><title>L</title>)" +
                       body + "</g></svg>");
  }
  // Calls made through this reference look names up in NorvEditorEngine, so they enter by the
  // virtual requirement whatever members the concrete engine declares under the same name.
  NorvEditorEngine& iface() { return *engine; }
  // Counts dead-path reports for whatever path since the last clear, so a test with several phases
  // either clears in between or expects the running total.
  std::size_t deadPathReports() const {
    std::size_t n = 0;
    for (const auto& r : recordedErrorReports()) n += r.category == "dead-path";
    return n;
  }

  // Members go away in reverse order, so the fixture lets go of the manager first, then the
  // engine, and the queue last.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<Manager> manager = std::make_shared<Manager>();
};

TEST_F(NativeConformanceTest, SupportedToolsAndReadiness) {
  std::vector<int> supported;
  for (std::size_t c = 0; c < kNorvToolCount; ++c)
    if (iface().supportsTool(static_cast<norv_tool>(c))) supported.push_back(static_cast<int>(c));
  // The codes 0 to 32 plus 35 and 37 make 35 supported tools. The list has to match exactly, so
  // 33, 34 and 36, or a code above 37, becoming supported fails the test as much as one going
  // missing.
  std::vector<int> expected;
  for (int c = 0; c <= 32; ++c) expected.push_back(c);
  expected.push_back(35);
  expected.push_back(37);
  EXPECT_EQ(supported, expected) << "lasso, move layer and paintbrush; not polygonal lasso, wand, raster pencil";
  EXPECT_TRUE(iface().bridge_ready());
  EXPECT_TRUE(engine->engine_ready()) << "the font preview's readiness stays";
}

TEST_F(NativeConformanceTest, PaintTargetAndDefineBrushRows) {
  iface().js_set_active_paint_target(true);
  EXPECT_EQ(engine->gpu_active_paint_target, "stroke");
  iface().js_set_active_paint_target(false);
  EXPECT_EQ(engine->gpu_active_paint_target, "fill");

  // Without a document nothing is captured: an answer, not an error.
  std::optional<kb::Result<bool>> answer;
  // The answer is read straight after the call without running the queue, so the completion must
  // have run by the time the call returns.
  iface().js_define_brush_a([&](kb::Result<bool> r) { answer = std::move(r); });
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_FALSE(answer->value());
}

TEST_F(NativeConformanceTest, LayerRowsReachTheLayerOperations) {
  boot(R"(<rect id="r" width="5" height="5"/>)");
  std::vector<std::string> names;
  // Empties the names first, so each use returns the present layers alone. A failed result counts
  // as an empty list and then fails the comparison.
  const auto list = [&] {
    names.clear();
    iface().js_get_layers_a([&](kb::Result<std::vector<NorvLayer>> r) {
      for (const NorvLayer& l : r.value_or({})) names.push_back(l.name);
    });
    return names;
  };
  EXPECT_EQ(list(), std::vector<std::string>{"L"});
  bool done = false;
  iface().js_layer_create_a("Top", [&](kb::Status s) { done = s.ok(); });
  EXPECT_TRUE(done);
  // The new layer is listed before the existing one, so the order matters here and not just the
  // presence of Top.
  EXPECT_EQ(list(), (std::vector<std::string>{"Top", "L"}));
  NorvLayerBoxes boxes;
  iface().js_layer_bboxes_a([&](kb::Result<NorvLayerBoxes> r) { boxes = r.value_or({}); });
  // Has to be fatal, because the index operator below would otherwise insert an empty box for a
  // missing id.
  ASSERT_TRUE(boxes.count("r"));
  // The rectangle has no x or y, which SVG takes as 0. With the origin at zero the four numbers
  // read the same whether the last two are a size or the far corner.
  EXPECT_EQ(boxes["r"], (std::vector<double>{0, 0, 5, 5}));
}

TEST_F(NativeConformanceTest, SelectionSizeFallsBackToTwoAttributeChanges) {
  boot(R"(<rect id="r" x="0" y="0" width="10" height="10"/>)");
  // Makes a text box at 20, 20 with a size of 100 by 60, so that there is an area text for the
  // size change to act on.
  auto key = engine->native_model->masterCreateAreaTextAtX(20, 20, 100, 60, false, std::nullopt);
  ASSERT_TRUE(key);
  // The selection is written straight into the scene and holds node ids, so the key of the new
  // text has to be translated first.
  engine->native_model->masterSceneOpaquePtr()->selection_ = engine->native_model->masterNodeIdsForNids({*key});
  std::vector<std::pair<std::optional<double>, std::optional<double>>> asked;
  // Stands in for the canvas and returns true to say that it took the size. An empty optional
  // marks the dimension that the call leaves alone, so a single call carrying both sizes would be
  // told apart from two.
  engine->areaTextSetBoxSize = [&](std::optional<double> w, std::optional<double> h) {
    asked.emplace_back(w, h);
    return true;
  };
  bool ok = false;
  iface().js_set_selection_size_a(150, 80, [&](kb::Status s) { ok = s.ok(); });
  EXPECT_TRUE(ok);
  using Size = std::pair<std::optional<double>, std::optional<double>>;
  EXPECT_EQ(asked, (std::vector<Size>{{150.0, std::nullopt}, {std::nullopt, 80.0}}))
      << "width, then height, each on its own";
}

TEST_F(NativeConformanceTest, SymbolListOfTheDocument) {
  boot(R"(<defs><symbol id="sym"><title>Dot</title><circle r="2"/></symbol></defs>)"
       R"(<use id="u1" xlink:href="#sym"/><use id="u2" href="#sym"/>)");
  // The two instances refer to the symbol in different ways, one by xlink:href and one by plain
  // href. Both have to be counted for uses to reach 2.
  std::vector<NorvSymbolDef> symbols;
  iface().js_list_symbols_a([&](kb::Result<std::vector<NorvSymbolDef>> r) { symbols = r.value_or({}); });
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].id, "sym");
  EXPECT_EQ(symbols[0].name, "Dot");
  EXPECT_EQ(symbols[0].uses, 2);

  // No document to serialise: an empty list, still a success.
  auto bare = std::make_shared<NorvSkiaEngine>();
  bool called = false;
  // The flag turns true only if the completion runs, succeeds and brings an empty list, so one
  // expectation covers all three.
  static_cast<NorvEditorEngine&>(*bare).js_list_symbols_a([&](kb::Result<std::vector<NorvSymbolDef>> r) {
    called = r.ok() && r.value().empty();
  });
  EXPECT_TRUE(called);
}

TEST_F(NativeConformanceTest, WebOnlySettingsStayLocalUnlessDiagnosticsAreOn) {
  // The empty braces pass an empty completion, so these calls also show that a caller may leave
  // the answer out.
  iface().js_set_host_name_a("studio", {});
  iface().js_set_diagnostics_enabled_a(false, {});
  iface().js_update_preferences_a({});
  EXPECT_EQ(deadPathReports(), 0u) << "diagnostics off: the log only";
  (void)kb::Defaults::standard()->setBool("NorvSendDiagnosticLogs", true);
  // The same three requirements once more, now with the switch stored in the defaults. The count
  // was 0 before, so the 3 below comes from these calls alone.
  iface().js_set_host_name_a("studio", {});
  iface().js_set_diagnostics_enabled_a(true, {});
  iface().js_update_preferences_a({});
  EXPECT_EQ(deadPathReports(), 3u);

  // The font preview's begin with a document: nothing to report.
  clearRecordedErrorReports();
  boot("");
  iface().js_font_preview_begin_now();
  EXPECT_EQ(deadPathReports(), 0u);
  // The earlier count was 0 after a begin with a document, so the single report now comes from
  // this engine, which has none.
  auto bare = std::make_shared<NorvSkiaEngine>();
  static_cast<NorvEditorEngine&>(*bare).js_font_preview_begin_now();
  EXPECT_EQ(deadPathReports(), 1u);
}

TEST_F(NativeConformanceTest, ScaleStrokesPatternTilesAndEyedropper) {
  boot("");
  // Each setting is switched off and then on, so the checks hold whichever value the model starts
  // with.
  iface().js_set_scale_strokes_a(false, {});
  EXPECT_FALSE(engine->native_model->masterGetScaleStrokes());
  iface().js_set_scale_strokes_a(true, {});
  EXPECT_TRUE(engine->native_model->masterGetScaleStrokes());
  iface().js_set_transform_pattern_tiles_a(false, {});
  EXPECT_FALSE(engine->native_model->masterGetTransformPatternTiles());
  iface().js_set_transform_pattern_tiles_a(true, {});
  EXPECT_TRUE(engine->native_model->masterGetTransformPatternTiles());
  // Taken after the setters above, so it covers only the calls that follow: none of them may add
  // an undo step.
  const std::int64_t before = engine->native_model->undoCursor();
  iface().js_sync_selection_color_a({});
  iface().js_set_eyedropper_options_a(true, false, false, true, {});
  iface().js_set_pixel_perfect_a(true, {});
  iface().js_install_swatch_guard_a({});
  EXPECT_EQ(engine->native_model->undoCursor(), before) << "settings, not edits";
  // A lower bound, because the manager counts from the start of the test and other steps may
  // update the panels as well.
  EXPECT_GE(manager->panels, 1) << "the selection's colours went to the panels";
}

// ---------------------------------------------------------------------------
// Document replacement, brush sizes, current defaults and labels
// ---------------------------------------------------------------------------

TEST_F(NativeConformanceTest, DocumentReplacement) {
  boot(R"(<rect id="r" width="5" height="5"/>)");
  int reloads = 0;
  // Installed after the document is booted, so that first load is not counted and reloads reflects
  // the replacements alone.
  engine->onMasterReloaded = [&] { ++reloads; };
  const auto before = engine->native_model->serializeMaster();
  iface().js_set_svgstring_a("", {});
  EXPECT_EQ(reloads, 0);
  EXPECT_EQ(engine->native_model->serializeMaster(), before) << "the empty text: nothing";
  iface().js_set_svgstring_a(R"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="c" r="3"/></svg>)", {});
  EXPECT_EQ(reloads, 1);
  // If serializing fails, the text is empty and the search for the new circle fails, so the
  // missing old rectangle cannot pass on its own.
  const auto after = engine->native_model->serializeMaster().value_or("");
  EXPECT_NE(after.find("id=\"c\""), std::string::npos);
  EXPECT_EQ(after.find("id=\"r\""), std::string::npos);
  EXPECT_FALSE(engine->native_model->canUndo()) << "replaced, not edited";
}

TEST_F(NativeConformanceTest, BrushSizes) {
  auto size = [&](bool spray) {
    // Starts at -1, and a failed result also gives -1, so a completion that did not run or failed
    // is not mistaken for the empty answer that means no stored size.
    std::optional<double> got = -1.0;
    iface().js_brush_size_a(spray, [&](kb::Result<std::optional<double>> r) { got = r.value_or(-1.0); });
    return got;
  };
  // Nothing is stored yet, and the answer is empty just as it is for the stored 0 that follows. A
  // caller sees no difference between a missing size and one that is not positive.
  EXPECT_EQ(size(true), std::nullopt);
  (void)kb::Defaults::standard()->setDouble("NorvSpraySize", 0.0);
  EXPECT_EQ(size(true), std::nullopt);
  (void)kb::Defaults::standard()->setDouble("NorvSpraySize", 24.0);
  (void)kb::Defaults::standard()->setDouble("NorvEraserSize", -3.0);
  // The flag selects the key: true reads the spray size and gives 24, false reads the eraser size,
  // where -3 gives the empty answer.
  EXPECT_EQ(size(true), 24.0);
  EXPECT_EQ(size(false), std::nullopt);
}

TEST_F(NativeConformanceTest, CurrentDefaultsFromThePreferences) {
  LmSettings& s = LmPrefUIObj::shared().settings;
  // The settings object is shared by the process, so it is copied here and put back in the last
  // line. The checks in between are non-fatal for that reason too: a fatal one would leave the
  // test early and keep the changed values for later tests.
  const LmSettings saved = s;
  struct Case {
    std::optional<double> width;
    std::optional<double> expected;
  };
  // Zero is a valid stroke width and comes back as 0, while a negative width, NaN and a missing
  // one give no default.
  for (const Case& c : {Case{0.0, 0.0}, Case{-1.0, std::nullopt}, Case{2.5, 2.5}, Case{NAN, std::nullopt},
                        Case{std::nullopt, std::nullopt}}) {
    s.stroke_width_shape = c.width;
    EXPECT_EQ(engine->defaultShapeStrokeWidth(), c.expected);
  }
  s.font_family_text = "";
  EXPECT_EQ(engine->defaultTextFontFamily(), std::nullopt);
  s.font_family_text = "Inter";
  EXPECT_EQ(engine->defaultTextFontFamily(), "Inter");
  // Unlike the stroke width, a font size of 0 counts as no default.
  s.font_size_text = 0.0;
  EXPECT_EQ(engine->defaultTextFontSize(), std::nullopt);
  s.font_size_text = 12.0;
  EXPECT_EQ(engine->defaultTextFontSize(), 12.0);

  // A document start applies only what the readers take.
  boot("");
  // First a width the reader accepts, so that the model holds 3. The second pass offers -2, and
  // the model must keep the 3 instead of falling back to something else.
  s.stroke_width_shape = 3.0;
  engine->applySavedCurrentPaint();
  s.stroke_width_shape = -2.0;
  s.font_size_text = 0.0;
  engine->applySavedCurrentPaint();
  EXPECT_EQ(engine->native_model->currentShapeStrokeWidth(), 3.0) << "a negative width is not applied";
  s = saved;
}

TEST(EngineLabelsTest, PaintFamilyOfATool) {
  // The match is on the exact name. The second list holds near misses, such as textPath with a
  // capital P and text with a trailing space, which must fall to shape, as the empty name does.
  for (const char* t : {"text", "textparagraph", "textparagraphskia", "textpath", "textedit", "textpencil"})
    EXPECT_EQ(paintFamilyForTool(t), "text") << t;
  for (const char* t : {"textPath", "Text", "", "select", "fhpath", "text "})
    EXPECT_EQ(paintFamilyForTool(t), "shape") << t;
  // Rotate and move share one label although they are spelled with different case, while shear has
  // a label of its own.
  EXPECT_EQ(transformModeLabel("Rotate"), "Transform");
  EXPECT_EQ(transformModeLabel("move"), "Transform");
  EXPECT_EQ(transformModeLabel("shear"), "Shear");
}

// The interface's own size default, which an engine without a size
// operation of its own (the web bridge) relies on.
TEST(EditorConformanceTest, SizeDefaultSetsWidthThenHeight) {
  Recorder r;
  Sink sink;
  // The qualified name runs the interface's own body and skips both the override in the
  // conformance and the recording member. The attribute changes made inside that body are ordinary
  // virtual calls, so they still reach the recorder.
  r.NorvEditorEngine::js_set_selection_size_a(10, 20, sink.to<void>());
  // Two operations from one request, width before height, and both carry true as the third value.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"js_change_attribute_a(\"width\", 10, true)",
                                               "js_change_attribute_a(\"height\", 20, true)"}));
  EXPECT_EQ(sink.got, "ok");
  // Two changes were made, yet the caller must hear back once.
  EXPECT_EQ(sink.count, 1);
  // Cleared so that the next expectation sees the resize alone. That default is a single attribute
  // change under the given name, with no second one.
  r.calls.clear();
  r.NorvEditorEngine::js_resize_selection_a("rx", 3, sink.to<void>());
  EXPECT_EQ(r.calls, std::vector<std::string>{"js_change_attribute_a(\"rx\", 3, true)"});
}

TEST_F(NativeConformanceTest, BrushWidthsLiveInTheDefaultsAndReachTheCanvas) {
  std::vector<std::pair<bool, double>> told;
  // Records each width passed on to the canvas, along with which of the two brushes it belongs to.
  engine->onBrushWidthChanged = [&](bool spray, double w) { told.emplace_back(spray, w); };
  auto d = kb::Defaults::standard();
  // A size is stored first, because otherwise the missing key after the next call would prove
  // nothing.
  ASSERT_TRUE(d->setDouble("NorvSpraySize", 40).ok());
  iface().js_set_spray_params_a(0, {});
  EXPECT_FALSE(d->contains("NorvSpraySize")) << "below 1 removes the key";
  iface().js_set_eraser_params_a(12, {});
  EXPECT_EQ(d->doubleValue("NorvEraserSize"), 12.0);
  // A negative width reaches the canvas as 0, so the canvas is told three times: 0 for the spray,
  // 12 for the eraser and 0 for the spray again.
  iface().js_set_spray_params_a(-4, {});
  EXPECT_EQ(told, (std::vector<std::pair<bool, double>>{{true, 0}, {false, 12}, {true, 0}}));
  // Starts at a value other than the expected one, so an unanswered request cannot pass for 12.
  std::optional<double> size = 1;
  iface().js_brush_size_a(false, [&](kb::Result<std::optional<double>> r) { size = r.value(); });
  EXPECT_EQ(size, 12.0);
}

TEST_F(NativeConformanceTest, AnchorEditingGoesToTheCanvasWhenOneIsBound) {
  std::optional<NorvAnchorInfo> info;
  auto ask = [&] {
    iface().js_selected_anchor_info_a([&](kb::Result<NorvAnchorInfo> r) { info = r.value(); });
  };
  // No canvas handler is set yet, so the answer is a success with a count of 0 and both
  // coordinates 0, not an error.
  ask();
  ASSERT_TRUE(info);
  EXPECT_EQ(std::tuple(info->count, info->x, info->y), std::tuple(std::int64_t{0}, 0.0, 0.0));
  iface().js_set_selected_anchor_xy_a(1, 2, {});  // no canvas: nothing to do, no crash
  std::vector<std::pair<double, double>> placed;
  // Set only after the first placement was requested. The list below must hold 4, 5 alone, so the
  // earlier 1, 2 is neither kept nor delivered once a canvas appears.
  engine->pathEditSetAnchorXY = [&](double x, double y) {
    placed.emplace_back(x, y);
    return true;
  };
  // The tuple holds count, x and y in that order and must come back unchanged in the matching
  // fields of the anchor info.
  engine->pathEditAnchorInfo = [] { return std::tuple<std::int64_t, double, double>{2, 7.5, -3}; };
  iface().js_set_selected_anchor_xy_a(4, 5, {});
  ask();
  EXPECT_EQ(placed, (std::vector<std::pair<double, double>>{{4, 5}}));
  EXPECT_EQ(std::tuple(info->count, info->x, info->y), std::tuple(std::int64_t{2}, 7.5, -3.0));
}

TEST_F(NativeConformanceTest, MovePreviewReplacesItselfAndClearsWithoutAStep) {
  boot(R"(<rect id="r" x="10" y="10" width="20" height="20"/>)");
  // Turns the element id into a node key and that into a node id, since the scene's selection
  // holds node ids. Without a selection the preview would have nothing to move.
  engine->native_model->masterSceneOpaquePtr()->selection_ =
      engine->native_model->masterNodeIdsForNids(engine->native_model->masterNidsForElementIds({"r"}));
  // Text and undo cursor are taken after the selection is set. They are the state that clearing
  // has to bring back.
  const std::string before = engine->native_model->serializeMaster().value_or("");
  const std::int64_t cursor = engine->native_model->undoCursor();
  int repaints = 0;
  engine->onTransformPreviewRepaint = [&] { ++repaints; };
  iface().js_preview_move_a(0, 7, {});
  // What the document looks like with the offset 0, 7 on its own. The later run of two previews is
  // measured against this text.
  const std::string alone = engine->native_model->serializeMaster().value_or("");
  EXPECT_NE(alone, before);
  iface().js_clear_preview_transform_a({});
  iface().js_preview_move_a(5, 0, {});
  // If previews added up, the shape would now stand at 5, 7 and the text would differ from the one
  // saved above.
  iface().js_preview_move_a(0, 7, {});
  EXPECT_EQ(engine->native_model->serializeMaster().value_or(""), alone) << "only the second offset is shown";
  iface().js_clear_preview_transform_a({});
  EXPECT_EQ(engine->native_model->serializeMaster().value_or(""), before);
  EXPECT_EQ(engine->native_model->undoCursor(), cursor);
  // Three previews and two clears, each repainting once; replacing a preview does not cost an
  // additional repaint.
  EXPECT_EQ(repaints, 5);

  // With anchor points selected in path editing the preview only clears.
  iface().js_preview_move_a(5, 0, {});
  // Installed only after a preview is on display, so that the next call has something to clear.
  // With two points reported as selected, the offset 9, 9 must not show and the document returns
  // to its first text.
  engine->pathEditSelectedCount = [] { return std::int64_t{2}; };
  iface().js_preview_move_a(9, 9, {});
  EXPECT_EQ(engine->native_model->serializeMaster().value_or(""), before);
}

}  // namespace
}  // namespace engine
