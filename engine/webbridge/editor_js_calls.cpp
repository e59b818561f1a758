// The bridge's page calls: each operation builds one script with the
// argument forms of PageCall, evaluates it on the queued path and decodes
// the page's answer; an answer of the wrong shape gives the operation's
// default, never an error.
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/lm_settings.h"
#include "engine/webbridge/norv_editor_js.h"

namespace engine {

namespace {

using R = kb::Result<PageValue>;

// type_identity_t keeps the value out of template deduction: T comes from the callback or is given
// explicitly, and the value is then converted to the matching Result.
template <class T>
void give(const Answer<T>& done, kb::Result<std::type_identity_t<T>> value) {
  // An empty callback is allowed and means that the caller does not want the outcome.
  if (done) done(std::move(value));
}

// Decoders of the page's answer.
std::string as_text(const PageValue& v, std::string fallback) { return v.is_string() ? v.get<std::string>() : fallback; }
// Keeps "no text" apart from empty text, which as_text with an empty fallback cannot do.
std::optional<std::string> as_opt_text(const PageValue& v) {
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}
// Lenient reading of a count: the fraction is cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
// An answer that is no number gives 0.
std::int64_t as_int(const PageValue& v) {
  if (!v.is_number()) return 0;
  const double d = v.get<double>();
  // The bound lies just under 2^63, about 9.22e18. Casting a double outside the integer's range is
  // undefined behaviour, so larger values and those that are not finite become 0 before the cast.
  return std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<std::int64_t>(std::trunc(d)) : 0;
}
std::int64_t as_exact_int(const PageValue& v) {
  if (!v.is_number()) return 0;
  const double d = v.get<double>();
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
}
// Accepts the page's two ways of saying yes, true and a number other than 0. Text is false
// whatever it says, even "true".
bool as_truth(const PageValue& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}
// Stricter than as_truth: only the JSON value true counts, and the number 1 gives false.
bool as_exact_bool(const PageValue& v) { return v.is_boolean() && v.get<bool>(); }
// A JSON answer: the text parsed (the row's default text when the answer is
// no text); null when it does not parse to an array or object.
PageValue as_json(const PageValue& v, std::string_view fallback) {
  // The fallback replaces only an answer that is no text. Text that is present but malformed does
  // not get it and ends as null below.
  const std::string text = v.is_string() ? v.get<std::string>() : std::string(fallback);
  // The last argument turns exceptions off; malformed text comes back as a discarded value, which
  // the next line tests for.
  PageValue j = PageValue::parse(text, nullptr, false);
  // A bare scalar such as 5 or "abc" is valid JSON but is refused too, so callers need to tell
  // only arrays, objects and null apart.
  if (j.is_discarded() || !(j.is_array() || j.is_object())) return nullptr;
  return j;
}

// Converts by way of text, so it does not depend on the two JSON types being assignable to each
// other.
Payload to_payload(const PageValue& v) { return Payload::parse(v.dump()); }

// Gives undefined while window.main does not exist, instead of a script error. The decoders then
// see an answer of the wrong shape and return their default. The call is passed without the
// "main." prefix, since it is added here.
std::string swatch_guard(const std::string& call) {
  return "(typeof window.main !== 'undefined' && window.main) ? window.main." + call + " : undefined";
}

}  // namespace

// Shared by calls that answer with a text-edit state. Each field is taken only if present, so an
// incomplete answer leaves the other fields at the defaults of the result type.
NorvPageTextEditResult decodeTextEditResult(const PageValue& answer) {
  NorvPageTextEditResult r;
  const PageValue d = as_json(answer, "");
  if (!d.is_object()) return r;
  // "handled" wins whenever it is a boolean, even when false: {"handled":false,"editing":true}
  // gives false. "editing" is read only if "handled" is missing or of another type.
  if (auto h = d.find("handled"); h != d.end() && h->is_boolean())
    r.handled = h->get<bool>();
  else if (auto e = d.find("editing"); e != d.end() && e->is_boolean())
    r.handled = e->get<bool>();
  if (auto t = d.find("text"); t != d.end() && t->is_string()) r.text = t->get<std::string>();
  if (auto s = d.find("has_selection"); s != d.end() && s->is_boolean()) r.has_selection = s->get<bool>();
  // The strict integer reader is used, so a length of 3.5 is stored as 0 rather than 3.
  if (auto l = d.find("length"); l != d.end()) r.length = as_exact_int(*l);
  return r;
}

// Common entry of the page calls that wait for an answer. It takes a Result because building the
// script can fail, which lets callers pass the output of finish() straight in and have both kinds
// of failure arrive at the same callback.
void NorvEditorJS::call(kb::Result<std::string> script, std::function<void(R)> done) {
  if (!script) {
    // A script that could not be built never reaches the page; its error is delivered here, before
    // call returns.
    if (done) done(script.error());
    return;
  }
  // The script may be dereferenced only after the check above.
  run_editor_jsx(*script, std::move(done));
}

// For operations whose answer does not matter: the page's value is dropped and only success or
// error is passed on. The script runs even when the callback is empty.
void NorvEditorJS::call_void(kb::Result<std::string> script, Answer<void> done) {
  call(std::move(script), [done = std::move(done)](R r) {
    if (!done) return;
    if (r.ok())
      done(kb::ok_status());
    else
      done(r.error());
  });
}

// The plain string converts to a successful Result, so the text is sent exactly as given and the
// caller must have escaped any values in it.
void NorvEditorJS::eval_a(const std::string& script, Answer<void> done) { call_void(script, std::move(done)); }

// Typed awaited call: decode on success, pass the error on otherwise.
#define BRIDGE_CALL(T, script, decode)                        \
  call((script), [done = std::move(done)](R r) {              \
    if (!done) return;                                        \
    if (!r.ok()) return done(r.error());                      \
    const PageValue& v = r.value();                           \
    (void)v;                                                  \
    done(T(decode));                                          \
  })

// ---------------------------------------------------------------------------
// Host set-up, document and history
// ---------------------------------------------------------------------------

bool NorvEditorJS::supportsTool(norv_tool) const { return true; }

void NorvEditorJS::js_update_preferences_a(Answer<std::optional<std::string>> done) {
  // The settings are turned into text at the time of the call; later changes need another call to
  // reach the page.
  const std::string prefs = LmPrefUIObj::shared().settings.toJSON().dump();
  // The page's answer is ignored: success always delivers an empty optional, and only an error
  // looks different to the caller.
  BRIDGE_CALL(std::optional<std::string>, PageCall("main.js_update_preferencesx(").b64(prefs).finish(), std::nullopt);
}

void NorvEditorJS::js_set_paint_family_a(const std::string& family, Answer<void> done) {
  // Any family other than "text" is sent as "shape". Only these two fixed words can therefore end
  // up between the quotes, which is why plain concatenation is enough here.
  call_void(std::string("main.js_set_paint_family('") + (family == "text" ? "text" : "shape") + "')", std::move(done));
}

void NorvEditorJS::js_set_host_name_a(const std::string& hostName, Answer<void> done) {
  // Three window globals are set by one script. The page-side try/catch swallows an exception
  // thrown by the assignments, so such a failure is still reported as success.
  call_void(PageCall("try{window.norv_host_name=")
                .text(hostName)
                .sep(";window.norv_build_type=")
                .text(build_type)
                .sep(";window.norv_repo=")
                .text(repository)
                .finish("}catch(_){}"),
            std::move(done));
}

void NorvEditorJS::js_set_diagnostics_enabled_a(bool enabled, Answer<void> done) {
  call_void(PageCall("try{window.norv_diag_enabled=").boolean(enabled).finish("}catch(_){}"), std::move(done));
}

void NorvEditorJS::js_set_pixel_perfect_a(bool on, Answer<void> done) {
  // The page function is tested before it is called; a page without it evaluates void 0 and the
  // operation succeeds without effect. The closing text must match the parenthesis opened at the
  // start.
  call_void(PageCall("(main.js_set_pixel_perfect ? main.js_set_pixel_perfect(").flag(on).finish(") : void 0)"),
            std::move(done));
}

void NorvEditorJS::js_set_native_rulers_a(bool visible, Answer<void> done) {
  call_void(PageCall("(main.js_set_native_rulers ? main.js_set_native_rulers(").boolean(visible).finish(") : void 0)"),
            std::move(done));
}

void NorvEditorJS::js_set_cursor_uris_a(const NorvStringMap& uris, Answer<void> done) {
  // With no entries the page is left alone and success is reported before this function returns.
  // An empty map therefore does not clear URIs sent earlier.
  if (uris.empty()) return give<void>(done, kb::ok_status());
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // The map is copied into a JSON object first, so keys and values are quoted by the JSON writer
  // and not by hand.
  for (const auto& [k, v] : uris) j[k] = v;
  call_void(PageCall("(main.js_set_cursor_uris ? main.js_set_cursor_uris(").b64json(j).finish(") : void 0)"),
            std::move(done));
}

void NorvEditorJS::js_norv_debug_a(const std::string& line, Answer<void> done) {
  // One log line: line feeds become blanks before the text is escaped.
  std::string one = line;
  // Only line feeds are replaced, one character for one, so the length of the line stays the same.
  for (char& c : one)
    if (c == '\n') c = ' ';
  call_void(PageCall("(window.norv_debug ? norv_debug(").text(one).finish(") : 0)"), std::move(done));
}

void NorvEditorJS::js_menu_undo() {
  // The completion handed in by task is passed on to eval_a, which calls it on success and on
  // error alike. Dropping it would leave the task without its end signal.
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_menu_undo()", std::move(d)); });
}

void NorvEditorJS::js_menu_redo() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_menu_redo()", std::move(d)); });
}

void NorvEditorJS::js_get_undo_names_a(Answer<std::pair<std::string, std::string>> done) {
  using P = std::pair<std::string, std::string>;
  // The decoder is a lambda that is called on the spot inside the macro, where v names the page's
  // answer. The outer parentheses make it one macro argument; without them a comma between braces
  // in such a body would split it.
  BRIDGE_CALL(P, std::string("main.js_get_undo_names()"), ([&] {
                // An answer that is no text is read as an empty object, so both names come out
                // empty.
                const PageValue d = as_json(v, "{}");
                P p;
                if (d.is_object()) {
                  // The contains test is required: on a const JSON object, operator[] with a
                  // missing key is undefined behaviour. A name that is present but no text becomes
                  // empty.
                  p.first = d.contains("undo") ? as_text(d["undo"], "") : "";
                  p.second = d.contains("redo") ? as_text(d["redo"], "") : "";
                }
                return p;
              }()));
}

void NorvEditorJS::js_import_svg_a(const std::string& svg, Answer<void> done) {
  call_void(PageCall("main.js_import_svg(").b64(svg).finish(), std::move(done));
}

void NorvEditorJS::js_set_svgstring_mode_a(const std::string& svg, std::int64_t mode, Answer<void> done) {
  // The document goes in the b64 form, so quotes and line breaks in the markup do not have to be
  // escaped in the script. The mode follows as a plain integer.
  call_void(PageCall("main.js_set_svgstring(").b64(svg).sep(",").integer(mode).finish(), std::move(done));
}

void NorvEditorJS::js_set_svgstring_a(const std::string& svg, Answer<void> done) {
  // Shorthand for mode 1.
  js_set_svgstring_mode_a(svg, 1, std::move(done));
}

void NorvEditorJS::js_get_svg_string_a(Answer<std::optional<std::string>> done) {
  // Text is passed through unchanged, including empty text; any other answer gives an empty
  // optional. js_get_svg_string_nids_a calls the same page function with 0 instead of 1.
  BRIDGE_CALL(std::optional<std::string>, std::string("main.js_get_svgstring(1)"), as_opt_text(v));
}

void NorvEditorJS::js_import_pdf_a(const std::string& data, std::int64_t page, Answer<void> done) {
  call_void(PageCall("main.js_import_pdf(").b64(data).integer(page).finish(), std::move(done));
}

void NorvEditorJS::js_paste_target_a(Answer<std::string> done) {
  // An answer that is no text names the canvas as the target, so callers always get a usable word
  // on success.
  BRIDGE_CALL(std::string, std::string("main.js_paste_target()"), as_text(v, "canvas"));
}

void NorvEditorJS::js_paste_smart_a(const std::string& svg, const std::string& systemSvg,
                                    std::optional<bool> preferSystem, Answer<void> done) {
  // preferSystem has three states, and maybe() carries the unset one to the page too; turning it
  // into a plain bool would lose "no preference".
  call_void(PageCall("main.js_paste_smart(").b64(svg).sep(",").b64(systemSvg).sep(",").maybe(preferSystem).finish(),
            std::move(done));
}

void NorvEditorJS::js_set_compact_mode_a(std::int64_t mode, Answer<void> done) {
  call_void(PageCall("main.js_set_compact_mode(").integer(mode).finish(), std::move(done));
}

// ---------------------------------------------------------------------------
// Layers, elements, selection and arrangement
// ---------------------------------------------------------------------------

void NorvEditorJS::js_deselect_all_a(Answer<void> done) { call_void(std::string("main.js_deselect_all()"), std::move(done)); }
void NorvEditorJS::js_move_up_a(Answer<void> done) { call_void(std::string("main.js_move_up()"), std::move(done)); }
void NorvEditorJS::js_move_down_a(Answer<void> done) { call_void(std::string("main.js_move_down()"), std::move(done)); }

void NorvEditorJS::js_reorder_a(const std::string& direction, std::int64_t steps, Answer<void> done) {
  call_void(PageCall("main.js_reorder(").text(direction).integer(steps).finish(), std::move(done));
}

void NorvEditorJS::js_get_layers_a(Answer<std::vector<NorvLayer>> done) {
  using L = std::vector<NorvLayer>;
  // Decodes in two passes: the first checks that each row is an object, the second reads the
  // fields. A wrong row costs the whole list, a wrong field only itself.
  BRIDGE_CALL(L, std::string("main.js_get_layers()"), ([&] {
                L rows;
                const PageValue a = as_json(v, "[]");
                if (!a.is_array()) return rows;
                // One row that is no object empties the result: [{"name":"A"},3] gives no layers,
                // not one. The caller never sees a list with silently missing rows.
                for (const PageValue& d : a)
                  if (!d.is_object()) return L{};
                for (const PageValue& d : a) {
                  NorvLayer l;
                  // Each field is checked for its type by itself. If "visible" arrives as 1
                  // instead of true, the layer keeps the default of NorvLayer and the row still
                  // counts.
                  if (auto it = d.find("name"); it != d.end() && it->is_string()) l.name = it->get<std::string>();
                  if (auto it = d.find("visible"); it != d.end() && it->is_boolean()) l.visible = it->get<bool>();
                  if (auto it = d.find("current"); it != d.end() && it->is_boolean()) l.current = it->get<bool>();
                  if (auto it = d.find("color"); it != d.end() && it->is_string()) l.color = it->get<std::string>();
                  if (auto it = d.find("locked"); it != d.end() && it->is_boolean()) l.locked = it->get<bool>();
                  // Rows keep the order in which the page listed them.
                  rows.push_back(std::move(l));
                }
                return rows;
              }()));
}

void NorvEditorJS::js_layer_bboxes_a(Answer<NorvLayerBoxes> done) {
  // All or nothing: the map is returned only if each value is an array made up of numbers.
  // {"A":[0,0,5,5],"B":null} gives an empty map, without "A".
  BRIDGE_CALL(NorvLayerBoxes, std::string("main.js_layer_bboxes()"), ([&] {
                NorvLayerBoxes out;
                const PageValue d = as_json(v, "{}");
                if (!d.is_object()) return out;
                for (auto it = d.begin(); it != d.end(); ++it) {
                  if (!it->is_array()) return NorvLayerBoxes{};
                  std::vector<double> nums;
                  for (const PageValue& n : *it) {
                    if (!n.is_number()) return NorvLayerBoxes{};
                    // The count of numbers is not checked, so a user of the map must test the size
                    // of a box before indexing into it.
                    nums.push_back(n.get<double>());
                  }
                  out[it.key()] = std::move(nums);
                }
                return out;
              }()));
}

void NorvEditorJS::js_layer_set_options_a(const std::string& layer, const std::string& newName,
                                          const std::string& colour, bool visible, bool locked, Answer<void> done) {
  // The arguments are positional and must stay in the order layer, new name, colour, visible,
  // locked; swapping the two booleans would compile without a warning.
  call_void(PageCall("main.js_layer_set_options(")
                .text(layer)
                .text(newName)
                .text(colour)
                .boolean(visible)
                .boolean(locked)
                .finish(),
            std::move(done));
}

void NorvEditorJS::js_layer_set_locked_a(const std::string& layer, bool locked, Answer<void> done) {
  call_void(PageCall("main.js_layer_set_locked(").text(layer).boolean(locked).finish(), std::move(done));
}

void NorvEditorJS::js_layer_select_a(const std::string& layer, Answer<void> done) {
  call_void(PageCall("main.js_layer_select(").text(layer).finish(), std::move(done));
}

void NorvEditorJS::js_layer_set_visible_a(const std::string& layer, bool visible, Answer<void> done) {
  call_void(PageCall("main.js_layer_set_visible(").text(layer).boolean(visible).finish(), std::move(done));
}

void NorvEditorJS::js_element_set_visible_a(const ElementIds& ids, bool visible, Answer<void> done) {
  // An empty id list is a successful no-op: the page is not asked, and the callback runs before
  // this function returns.
  if (ids.empty()) return give<void>(done, kb::ok_status());
  call_void(PageCall("main.js_element_set_visible(").idlist(ids).boolean(visible).finish(), std::move(done));
}

void NorvEditorJS::js_element_set_locked_a(const ElementIds& ids, bool locked, Answer<void> done) {
  if (ids.empty()) return give<void>(done, kb::ok_status());
  call_void(PageCall("main.js_element_set_locked(").idlist(ids).boolean(locked).finish(), std::move(done));
}

void NorvEditorJS::js_select_element_ids_a(const ElementIds& ids, bool extend, Answer<void> done) {
  // Because an empty list sends nothing, this call cannot be used to clear the selection;
  // js_deselect_all_a does that.
  if (ids.empty()) return give<void>(done, kb::ok_status());
  // The ids travel as JSON text inside one text argument, unlike the two calls above, which use
  // the idlist form.
  call_void(PageCall("main.js_select_element_ids(").text(page_json(ids)).flag(extend).finish(), std::move(done));
}

void NorvEditorJS::js_layer_create_a(const std::string& layer, Answer<void> done) {
  call_void(PageCall("main.js_layer_create(").text(layer).finish(), std::move(done));
}

void NorvEditorJS::js_layer_delete_a(const std::string& layer, Answer<void> done) {
  call_void(PageCall("main.js_layer_delete(").text(layer).finish(), std::move(done));
}

void NorvEditorJS::js_layer_move_a(const std::string& layer, std::int64_t delta, Answer<void> done) {
  call_void(PageCall("main.js_layer_move(").text(layer).integer(delta).finish(), std::move(done));
}

void NorvEditorJS::js_layer_select_all_a(const std::string& layer, Answer<void> done) {
  // Two statements in one script. selectAllInCurrentLayer takes no layer, so the wanted one has to
  // be made current first; the custom ending closes the first call and adds the second.
  call_void(PageCall("main.js_layer_select(").text(layer).finish("); svgCanvas.selectAllInCurrentLayer();"),
            std::move(done));
}

void NorvEditorJS::js_layer_clone_a(const std::string& layer, const std::string& newName, Answer<void> done) {
  // The separator closes the select call and opens the clone call, so both names are still escaped
  // by PageCall. cloneLayer works without a layer argument, hence the selection before it, and
  // that selection is not undone afterwards.
  call_void(PageCall("main.js_layer_select(").text(layer).sep("); svgCanvas.cloneLayer(").text(newName).finish(");"),
            std::move(done));
}

void NorvEditorJS::js_layer_merge_down_a(const std::string& layer, Answer<void> done) {
  // mergeLayer is given no layer either and relies on the selection made just before it in the
  // same script.
  call_void(PageCall("main.js_layer_select(").text(layer).finish("); svgCanvas.mergeLayer();"), std::move(done));
}

void NorvEditorJS::js_layer_merge_all_a(Answer<void> done) {
  call_void(std::string("svgCanvas.mergeAllLayers();"), std::move(done));
}

void NorvEditorJS::js_layers_reverse_a(Answer<void> done) {
  // Collects the direct "g" children of svgcontent into a fixed array, then appends them from last
  // to first. appendChild moves a node that is already in the tree, so A, B, C ends as C, B, A.
  // Other children are not moved and end up before the groups. The array matters because children
  // is a live collection that changes during the loop. The returned count is dropped by call_void.
  call_void(std::string("(function(){var d=typeof document!=='undefined'?document:null;"
                        "var c=d&&d.getElementById('svgcontent');if(!c)return 0;"
                        "var g=Array.prototype.filter.call(c.children,function(e){return e.tagName==='g';});"
                        "for(var i=g.length-1;i>=0;i--)c.appendChild(g[i]);return g.length;})()"),
            std::move(done));
}

void NorvEditorJS::js_distribute_a(const std::string& type, Answer<void> done) {
  call_void(PageCall("main.js_distribute(").text(type).finish(), std::move(done));
}

void NorvEditorJS::js_clip_caps_a(Answer<std::pair<bool, bool>> done) {
  using P = std::pair<bool, bool>;
  BRIDGE_CALL(P, std::string("main.js_clip_caps()"), ([&] {
                const PageValue d = as_json(v, "{}");
                if (!d.is_object()) return P{false, false};
                // Any value that is no number, under any key, makes both flags false, so the page
                // must answer with 1 and 0 rather than true and false.
                for (auto it = d.begin(); it != d.end(); ++it)
                  if (!it->is_number()) return P{false, false};
                // {"make":1,"release":0} gives {true, false}. A missing key counts as false, and a
                // fraction below 1 is cut to 0 and is false as well.
                return P{d.contains("make") && as_int(d["make"]) != 0, d.contains("release") && as_int(d["release"]) != 0};
              }()));
}

void NorvEditorJS::js_make_guides_a(Answer<std::int64_t> done) {
  // 0 is also what an answer that is no number gives, so it does not prove that the page reported
  // a count of zero.
  BRIDGE_CALL(std::int64_t, std::string("main.js_make_guides()"), as_int(v));
}

void NorvEditorJS::js_move_selection_a(double dx, double dy, Answer<void> done) {
  // Addresses the page's editor object directly, not main as most of its neighbours do.
  call_void(PageCall("editor.moveSelected(").real(dx).real(dy).finish(), std::move(done));
}

// ---------------------------------------------------------------------------
// Paint, colour, gradients, meshes, patterns and markers
// ---------------------------------------------------------------------------

void NorvEditorJS::js_set_paint_a(const std::string& target, const std::string& value, Answer<void> done) {
  call_void(PageCall("main.js_set_paint(").text(target).text(value).finish(), std::move(done));
}

void NorvEditorJS::js_set_paint_memory_a(Answer<void> done) {
  const LmSettings& s = LmPrefUIObj::shared().settings;
  nlohmann::ordered_json outer = nlohmann::ordered_json::object();
  // Builds one group with only the paints that are set and not empty, so the page can tell
  // "nothing remembered" by the missing key.
  auto inner = [](const std::optional<std::string>& fill, const std::optional<std::string>& stroke) {
    nlohmann::ordered_json d = nlohmann::ordered_json::object();
    if (fill && !fill->empty()) d["fill"] = *fill;
    if (stroke && !stroke->empty()) d["stroke"] = *stroke;
    return d;
  };
  // A group without paints is left out altogether. With no paints at all the empty outer object is
  // still sent.
  if (auto d = inner(s.paint_fill_shape, s.paint_stroke_shape); !d.empty()) outer["shape"] = d;
  if (auto d = inner(s.paint_fill_text, s.paint_stroke_text); !d.empty()) outer["text"] = d;
  call_void(PageCall("main.js_set_paint_memory(").b64json(outer).finish(), std::move(done));
}

void NorvEditorJS::js_set_colorx_a(const std::string& target, const std::optional<std::string>& colour,
                                   Answer<void> done) {
  // "#RRGGBB": the six digits, upper case; anything else sends nothing.
  std::string hex;
  // Exactly seven characters with a leading '#' are taken. Short forms such as "#abc", colour
  // names and an absent colour all leave hex empty.
  if (colour && colour->size() == 7 && (*colour)[0] == '#') {
    for (char c : colour->substr(1)) {
      // The cast to unsigned char is needed because isxdigit and toupper are undefined for
      // negative char values, which bytes above 127 can be.
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        // Clearing what was collected makes the length test below fail: "#12G456" stops at the G
        // with nothing left, while "#a1b2c3" ends as "A1B2C3".
        hex.clear();
        break;
      }
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  // An unusable colour is reported as success, so the caller cannot tell from the answer that the
  // page was not asked.
  if (hex.size() != 6) return give<void>(done, kb::ok_status());
  call_void(PageCall("main.js_set_colorx(").b64json(to_json_value(SVGSinglePaintBoxAssignModel{target, hex})).finish(),
            std::move(done));
}

void NorvEditorJS::js_set_gradient_fill_a(const Payload& gradient, Answer<void> done) {
  call_void(PageCall("main.js_set_gradient_fill(").b64json(gradient).finish(), std::move(done));
}

void NorvEditorJS::js_get_gradient_fill_a(const std::string& target, Answer<std::optional<Payload>> done) {
  BRIDGE_CALL(std::optional<Payload>, PageCall("main.js_get_gradient_fill(").text(target).finish(), ([&] {
                const PageValue d = as_json(v, "{}");
                // A gradient counts as present only if it has a "type" that is text. An empty
                // object, which is also the reading of an answer that is no text, gives an empty
                // optional.
                if (!d.is_object() || !d.contains("type") || !d["type"].is_string()) return std::optional<Payload>();
                return std::optional<Payload>(to_payload(d));
              }()));
}

void NorvEditorJS::js_set_pattern_fill_a(const Payload& pattern, Answer<void> done) {
  call_void(PageCall("main.js_set_pattern_fill(").b64json(pattern).finish(), std::move(done));
}

void NorvEditorJS::js_apply_mesh_gradient_a(const Payload& mesh, Answer<std::string> done) {
  // The page's text is handed on as it is; an answer of another type becomes empty text, not an
  // error.
  BRIDGE_CALL(std::string, PageCall("main.js_apply_mesh_gradient(").b64json(mesh).finish(), as_text(v, ""));
}

void NorvEditorJS::js_get_mesh_gradient_a(const std::string& target, Answer<std::optional<Payload>> done) {
  BRIDGE_CALL(std::optional<Payload>, PageCall("main.js_get_mesh_gradient(").text(target).finish(), ([&] {
                const PageValue d = as_json(v, "{}");
                // Only the presence of "rows" is tested, not its type, so users of the payload
                // have to check its contents themselves.
                if (!d.is_object() || !d.contains("rows")) return std::optional<Payload>();
                return std::optional<Payload>(to_payload(d));
              }()));
}

void NorvEditorJS::js_set_mesh_corner_color_a(std::int64_t row, std::int64_t column, const std::string& colour,
                                              const std::string& target, Answer<void> done) {
  call_void(PageCall("main.js_set_mesh_corner_color(").integer(row).integer(column).text(colour).text(target).finish(),
            std::move(done));
}

void NorvEditorJS::js_mesh_previews_a(Answer<NorvStringMap> done) {
  BRIDGE_CALL(NorvStringMap, std::string("main.js_mesh_previews()"), ([&] {
                NorvStringMap out;
                const PageValue d = as_json(v, "{}");
                if (!d.is_object()) return out;
                for (auto it = d.begin(); it != d.end(); ++it) {
                  // One preview that is no text discards those already collected, so the map is
                  // either complete or empty.
                  if (!it->is_string()) return NorvStringMap{};
                  out[it.key()] = it->get<std::string>();
                }
                return out;
              }()));
}

void NorvEditorJS::js_set_marker_a(const std::string& position, const std::string& type, Answer<void> done) {
  call_void(PageCall("main.js_set_marker(").text(position).text(type).finish(), std::move(done));
}

void NorvEditorJS::js_set_marker_scale_a(double percent, Answer<void> done) {
  call_void(PageCall("main.js_set_marker_scale(").real(percent).finish(), std::move(done));
}

void NorvEditorJS::js_set_image_filter_a(const Payload& filter, Answer<bool> done) {
  // as_truth is used, so the page may answer with true or with a number other than 0.
  BRIDGE_CALL(bool, PageCall("main.js_set_image_filter(").b64json(filter).finish(), as_truth(v));
}

void NorvEditorJS::js_adjust_colors_a(double h, double s, double b, Answer<void> done) {
  // JSON has no form for infinity or "not a number"; the writer would turn them into null. They
  // are refused here, and the error reaches the callback without a page call.
  if (!std::isfinite(h) || !std::isfinite(s) || !std::isfinite(b))
    return give<void>(done, kb::make_error("a number that is not finite cannot be sent to the page"));
  nlohmann::ordered_json d = {{"h", h}, {"s", s}, {"b", b}};
  call_void(PageCall("main.js_adjust_colors(").b64json(d).finish(), std::move(done));
}

void NorvEditorJS::js_filter_colors_a(const std::string& mode, Answer<void> done) {
  call_void(PageCall("main.js_filter_colors(").text(mode).finish(), std::move(done));
}

void NorvEditorJS::js_sync_selection_color_a(Answer<void> done) {
  call_void(std::string("main.js_sync_selection_color()"), std::move(done));
}

// ---------------------------------------------------------------------------
// Text settings and path editing
// ---------------------------------------------------------------------------

void NorvEditorJS::js_set_text_tracking_a(double v, Answer<void> done) {
  call_void(PageCall("main.js_set_text_tracking(").real(v).finish(), std::move(done));
}
void NorvEditorJS::js_set_text_leading_a(double v, Answer<void> done) {
  call_void(PageCall("main.js_set_text_leading(").real(v).finish(), std::move(done));
}
void NorvEditorJS::js_set_text_word_spacing_a(double v, Answer<void> done) {
  call_void(PageCall("main.js_set_text_word_spacing(").real(v).finish(), std::move(done));
}
void NorvEditorJS::js_set_text_anchor_a(const std::string& anchor, Answer<void> done) {
  call_void(PageCall("main.js_set_text_anchor(").text(anchor).finish(), std::move(done));
}
void NorvEditorJS::js_set_text_case_a(const std::string& mode, Answer<void> done) {
  call_void(PageCall("main.js_set_text_case(").text(mode).finish(), std::move(done));
}

void NorvEditorJS::js_set_text_align_a(const std::string& align, Answer<void> done) {
  // The paragraph options come from the JSON writer, so any value is safe.
  nlohmann::ordered_json para = {{"align", align}};
  // Calls the same page function as js_text_set_para_a, with an object that holds only "align"; no
  // other paragraph option is sent.
  call_void(PageCall("main.js_text_set_para(").b64(page_json(para)).finish(), std::move(done));
}

void NorvEditorJS::js_nudge_font_size_a(double delta, Answer<NorvPageTextEditResult> done) {
  // The answer has the text-edit form and goes through decodeTextEditResult; a missing or
  // malformed answer gives a default result, not an error.
  BRIDGE_CALL(NorvPageTextEditResult, PageCall("main.js_nudge_font_size(").real(delta).finish(),
              decodeTextEditResult(v));
}

void NorvEditorJS::js_pathfinder_a(const std::string& op, Answer<void> done) {
  call_void(PageCall("main.js_pathfinder(").text(op).finish(), std::move(done));
}

void NorvEditorJS::js_pathfinder_operands_a(Answer<NorvPathfinderOperands> done) {
  BRIDGE_CALL(NorvPathfinderOperands, std::string("main.js_pathfinder_operands()"), ([&] {
                NorvPathfinderOperands o;
                const PageValue d = as_json(v, "");
                if (!d.is_object()) return o;
                // Each operand field is read if present and otherwise keeps the default of
                // NorvPathfinderOperands. Counts are cut to whole numbers.
                if (d.contains("total")) o.total = as_int(d["total"]);
                if (d.contains("boolable")) o.boolable = as_int(d["boolable"]);
                // Accepts true as well as a number other than 0, since this answer mixes counts
                // and a flag.
                if (d.contains("expanded")) o.expanded = as_truth(d["expanded"]);
                return o;
              }()));
}

void NorvEditorJS::js_can_outline_stroke_a(Answer<bool> done) {
  BRIDGE_CALL(bool, std::string("main.js_can_outline_stroke()"), as_truth(v));
}

void NorvEditorJS::js_outline_stroke_a(Answer<std::pair<std::int64_t, std::int64_t>> done) {
  using P = std::pair<std::int64_t, std::int64_t>;
  BRIDGE_CALL(P, std::string("main.js_outline_stroke()"), ([&] {
                const PageValue d = as_json(v, "{}");
                if (!d.is_object()) return P{0, 0};
                // Checks all members and not just the two that are used: {"done":3,"note":"x"}
                // gives {0, 0}.
                for (auto it = d.begin(); it != d.end(); ++it)
                  if (!it->is_number()) return P{0, 0};
                // A missing key counts as 0, so {"done":3} gives {3, 0}.
                return P{d.contains("done") ? as_int(d["done"]) : 0, d.contains("skipped") ? as_int(d["skipped"]) : 0};
              }()));
}

void NorvEditorJS::js_offset_path_a(double distance, const std::string& join, Answer<std::int64_t> done) {
  // The count is read leniently: a fraction is cut off, and an answer that is no number gives 0.
  BRIDGE_CALL(std::int64_t, PageCall("main.js_offset_path(").real(distance).text(join).finish(), as_int(v));
}
void NorvEditorJS::js_smooth_path_a(Answer<std::int64_t> done) {
  BRIDGE_CALL(std::int64_t, std::string("main.js_smooth_path()"), as_int(v));
}
void NorvEditorJS::js_expand_selection_a(Answer<std::int64_t> done) {
  BRIDGE_CALL(std::int64_t, std::string("main.js_expand_selection()"), as_int(v));
}
void NorvEditorJS::js_can_reset_bounding_box_a(Answer<bool> done) {
  BRIDGE_CALL(bool, std::string("main.js_can_reset_bounding_box()"), as_truth(v));
}
void NorvEditorJS::js_fillet_selected_points_a(double radius, Answer<std::int64_t> done) {
  BRIDGE_CALL(std::int64_t, PageCall("main.js_fillet_selected_points(").real(radius).finish(), as_int(v));
}
void NorvEditorJS::js_move_selected_points_a(double dx, double dy, Answer<void> done) {
  call_void(PageCall("main.js_move_selected_points(").real(dx).real(dy).finish(), std::move(done));
}

// ---------------------------------------------------------------------------
// Mirroring native canvas edits
// ---------------------------------------------------------------------------

void NorvEditorJS::js_seed_node_ids_a(Answer<std::int64_t> done) {
  // The strict integer reader is used here, unlike for the counts of path editing: a count with a
  // fraction is taken for a broken answer and gives 0.
  BRIDGE_CALL(std::int64_t, std::string("main.js_seed_node_ids()"), as_exact_int(v));
}
void NorvEditorJS::js_get_svg_string_nids_a(Answer<std::optional<std::string>> done) {
  BRIDGE_CALL(std::optional<std::string>, std::string("main.js_get_svgstring(0)"), as_opt_text(v));
}
void NorvEditorJS::js_apply_native_move_a(const std::vector<std::string>& nids, double dx, double dy,
                                          Answer<bool> done) {
  // The id list is written as JSON and passed in the decoded form. Only a literal true from the
  // page counts as confirmation; 1, text or no answer gives false, so the caller does not mistake
  // an unclear answer for a mirrored edit.
  BRIDGE_CALL(bool, PageCall("main.js_apply_native_move(").decoded(page_json(nids)).real(dx).real(dy).finish(),
              as_exact_bool(v));
}
void NorvEditorJS::js_apply_native_rotate_a(const std::vector<std::string>& nids, double angle, Answer<bool> done) {
  BRIDGE_CALL(bool, PageCall("main.js_apply_native_rotate(").decoded(page_json(nids)).real(angle).finish(),
              as_exact_bool(v));
}
void NorvEditorJS::js_apply_native_set_attr_a(const std::vector<std::string>& nids, const std::string& name,
                                              const std::string& value, Answer<bool> done) {
  // The attribute name is escaped like any text: a name is page input too.
  BRIDGE_CALL(bool, PageCall("main.js_apply_native_set_attr(").decoded(page_json(nids)).text(name).decoded(value).finish(),
              as_exact_bool(v));
}
void NorvEditorJS::js_gpu_text_edit_begin_a(const std::string& nid, std::int64_t caret, Answer<bool> done) {
  BRIDGE_CALL(bool, PageCall("main.js_gpu_text_edit_begin(").decoded(nid).integer(caret).finish(), as_exact_bool(v));
}
void NorvEditorJS::js_apply_native_text_edit_a(const std::string& nid, const std::string& text, std::int64_t caret,
                                               Answer<bool> done) {
  // The argument order is id, full text, caret. Id and text use the decoded form, the caret is a
  // plain integer.
  BRIDGE_CALL(bool, PageCall("main.js_apply_native_text_edit(").decoded(nid).decoded(text).integer(caret).finish(),
              as_exact_bool(v));
}
void NorvEditorJS::js_gpu_text_edit_end_a(const std::string& nid, Answer<bool> done) {
  BRIDGE_CALL(bool, PageCall("main.js_gpu_text_edit_end(").decoded(nid).finish(), as_exact_bool(v));
}
void NorvEditorJS::js_select_by_nids_a(const std::vector<std::string>& nids, Answer<std::int64_t> done) {
  // Delivers the page's own count, which the caller can compare with the number of ids it sent.
  BRIDGE_CALL(std::int64_t, PageCall("main.js_select_by_nids(").decoded(page_json(nids)).finish(), as_exact_int(v));
}

// ---------------------------------------------------------------------------
// Attributes, strokes and text
// ---------------------------------------------------------------------------

void NorvEditorJS::js_set_scale_strokes_a(bool on, Answer<void> done) {
  call_void(PageCall("main.js_set_scale_strokes(").boolean(on).finish(), std::move(done));
}
void NorvEditorJS::js_set_transform_pattern_tiles_a(bool on, Answer<void> done) {
  call_void(PageCall("main.js_set_transform_pattern_tiles(").boolean(on).finish(), std::move(done));
}
void NorvEditorJS::js_align_element_a(const std::string& code, Answer<void> done) {
  call_void(PageCall("main.js_align_element(").text(code).finish(), std::move(done));
}
void NorvEditorJS::js_change_angle_a(std::int64_t angle, Answer<void> done) {
  call_void(PageCall("main.js_change_angle(").integer(angle).finish(), std::move(done));
}
void NorvEditorJS::js_change_blur_a(double amount, Answer<void> done) {
  call_void(PageCall("main.js_change_blur(").real(amount).finish(), std::move(done));
}
void NorvEditorJS::js_change_attribute_a(const std::string& name, double value, bool final, Answer<void> done) {
  // final is passed on with each value; this function does no holding back or merging of values
  // itself.
  call_void(PageCall("main.js_change_attribute(").text(name).real(value).boolean(final).finish(), std::move(done));
}
void NorvEditorJS::js_set_segtype_a(std::int64_t type, Answer<void> done) {
  // The type is sent as a quoted string, so 6 arrives as '6'. lit inserts text as it stands, which
  // works because to_string yields only digits and perhaps a minus sign.
  call_void(PageCall("main.js_set_segtype('").lit(std::to_string(type)).finish("')"), std::move(done));
}
void NorvEditorJS::js_change_stroke_style_a(const std::string& style, Answer<void> done) {
  call_void(PageCall("main.js_change_stroke_style(").text(style).finish(), std::move(done));
}
void NorvEditorJS::js_set_stroke_attr_a(const std::string& name, const std::string& value, Answer<void> done) {
  call_void(PageCall("main.js_set_stroke_attr(").text(name).text(value).finish(), std::move(done));
}
void NorvEditorJS::js_set_nonscaling_stroke_a(bool on, Answer<void> done) {
  call_void(PageCall("main.js_set_nonscaling_stroke(").boolean(on).finish(), std::move(done));
}
void NorvEditorJS::js_set_blend_mode_a(const std::string& mode, Answer<void> done) {
  call_void(PageCall("main.js_set_blend_mode(").text(mode).finish(), std::move(done));
}
void NorvEditorJS::js_set_font_family_a(const std::string& family, Answer<void> done) {
  call_void(PageCall("main.js_set_font_family(").text(family).finish(), std::move(done));
}
void NorvEditorJS::js_set_font_size_a(std::int64_t size, Answer<void> done) {
  call_void(PageCall("main.js_set_font_size(").integer(size).finish(), std::move(done));
}
void NorvEditorJS::js_set_font_bold_italic_a(bool bold, bool italic, Answer<void> done) {
  call_void(PageCall("main.js_set_font_bold_italic(").boolean(bold).sep(",").boolean(italic).finish(), std::move(done));
}
void NorvEditorJS::js_begin_undo_a(const std::string& label, Answer<void> done) {
  call_void(PageCall("main.js_begin_undo(").text(label).finish(), std::move(done));
}
void NorvEditorJS::js_paint_preview_begin_task() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_paint_preview_begin()", std::move(d)); });
}
void NorvEditorJS::js_paint_preview_end_task(bool commit) {
  // commit is captured by value, so the lambda does not depend on this function's parameter still
  // existing when it runs.
  task([commit](NorvEditorJS& b, Answer<void> d) {
    b.call_void(PageCall("main.js_paint_preview_end(").boolean(commit).finish(), std::move(d));
  });
}

// ---------------------------------------------------------------------------
// Font previews (immediate path)
// ---------------------------------------------------------------------------

namespace {
// Works on a copy and turns line feeds into blanks, so a family name stays on one line in the
// script. Other control characters are left to the escaping of PageCall.
std::string preview_family(const std::string& family) {
  std::string one = family;
  for (char& c : one)
    if (c == '\n') c = ' ';
  return one;
}
}  // namespace

// This and the next two calls use evaluateImmediate and not the queued call path. They take no
// callback, so the caller learns nothing about the outcome.
void NorvEditorJS::js_font_preview_begin_now() { evaluateImmediate("main.js_font_preview_begin()"); }

void NorvEditorJS::js_font_preview_apply_now(const std::string& family) {
  // If the script cannot be built, the preview step is skipped without notice.
  if (auto s = PageCall("main.js_font_preview_apply(").text(preview_family(family)).finish()) evaluateImmediate(*s);
}

void NorvEditorJS::js_font_preview_end_now(const std::optional<std::string>& family) {
  // An absent family is sent as empty text and not skipped: the page function runs in either case
  // and can end the preview.
  if (auto s = PageCall("main.js_font_preview_end(").text(family ? preview_family(*family) : std::string()).finish())
    evaluateImmediate(*s);
}

// ---------------------------------------------------------------------------
// Brushes, symbols, images, scripts, swatches and tools
// ---------------------------------------------------------------------------

void NorvEditorJS::js_set_active_brush_a(const std::optional<Payload>& brush, Answer<void> done) {
  // No brush is sent as empty text, so passing an empty optional still reaches the page. A brush
  // goes as JSON text in a text argument.
  call_void(PageCall("main.js_set_active_brush(").text(brush ? page_json(*brush) : std::string()).finish(),
            std::move(done));
}
void NorvEditorJS::js_define_brush_a(Answer<bool> done) {
  BRIDGE_CALL(bool, std::string("main.js_define_brush()"), as_truth(v));
}
void NorvEditorJS::js_apply_brush_to_selection_a(const Payload& brush, Answer<bool> done) {
  BRIDGE_CALL(bool, PageCall("main.js_apply_brush_to_selection(").text(page_json(brush)).finish(), as_truth(v));
}

void NorvEditorJS::js_list_symbols_a(Answer<std::vector<NorvSymbolDef>> done) {
  using L = std::vector<NorvSymbolDef>;
  BRIDGE_CALL(L, std::string("main.js_list_symbols()"), ([&] {
                L out;
                const PageValue a = as_json(v, "[]");
                if (!a.is_array()) return out;
                for (const PageValue& d : a) {
                  // As with layers, one row that is no object empties the whole list, while a
                  // wrong field only falls back to its own default.
                  if (!d.is_object()) return L{};
                  NorvSymbolDef s;
                  if (d.contains("id")) s.id = as_text(d["id"], "");
                  if (d.contains("name")) s.name = as_text(d["name"], "");
                  if (d.contains("previewSvg")) s.previewSvg = as_text(d["previewSvg"], "");
                  // The use count is read with as_int, so 2.9 gives 2 and text gives 0.
                  if (d.contains("uses")) s.uses = as_int(d["uses"]);
                  out.push_back(std::move(s));
                }
                return out;
              }()));
}
void NorvEditorJS::js_create_symbol_from_selection_a(Answer<void> done) {
  call_void(std::string("main.js_create_symbol_from_selection()"), std::move(done));
}
void NorvEditorJS::js_place_symbol_a(const std::string& symbolId, Answer<void> done) {
  call_void(PageCall("main.js_place_symbol(").text(symbolId).finish(), std::move(done));
}
void NorvEditorJS::js_delete_symbol_a(const std::string& symbolId, Answer<void> done) {
  call_void(PageCall("main.js_delete_symbol(").text(symbolId).finish(), std::move(done));
}
void NorvEditorJS::js_place_library_symbol_a(const NorvLibrarySymbol& symbol, double size, Answer<void> done) {
  // Only the drawing of the library symbol reaches the page, placed as a shape path of the given
  // size; this call does not create a symbol definition by itself.
  call_void(PageCall("main.js_place_shape_path(").text(symbol.drawing).real(size).finish(), std::move(done));
}
void NorvEditorJS::js_duplicate_symbol_a(const std::string&, const std::string&, Answer<std::string> done) {
  give(done, kb::Result<std::string>(std::string()));
}
void NorvEditorJS::js_rename_symbol_a(const std::string&, const std::string&, Answer<bool> done) {
  give(done, kb::Result<bool>(false));
}
void NorvEditorJS::js_break_link_to_symbol_a(Answer<bool> done) { give(done, kb::Result<bool>(false)); }
void NorvEditorJS::js_list_images_a(Answer<void> done) { call_void(std::string("main.js_list_images()"), std::move(done)); }
void NorvEditorJS::js_select_image_a(const std::string& elementId, Answer<void> done) {
  call_void(PageCall("main.js_select_image(").text(elementId).finish(), std::move(done));
}
void NorvEditorJS::js_embed_image_a(const std::string& elementId, Answer<void> done) {
  call_void(PageCall("main.js_embed_image(").text(elementId).finish(), std::move(done));
}
void NorvEditorJS::js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                     const std::string& name, bool proxy, bool restore, const std::string& orig,
                                     const std::string& preview, Answer<void> done) {
  // All seven keys are sent each time, including empty texts and false flags. A caller that wants
  // to change one value must therefore supply the others too.
  nlohmann::ordered_json o = {{"href", href}, {"link", link}, {"name", name}, {"proxy", proxy},
                              {"restore", restore}, {"orig", orig}, {"preview", preview}};
  call_void(PageCall("main.js_update_image(").text(elementId).b64json(o).finish(), std::move(done));
}
void NorvEditorJS::js_extract_image_a(const std::string& elementId, const std::string& link, const std::string& name,
                                      Answer<void> done) {
  // Uses the same page function as js_update_image_a, but the object has only "link" and "name".
  // The page sees the other keys as missing, not as empty.
  nlohmann::ordered_json o = {{"link", link}, {"name", name}};
  call_void(PageCall("main.js_update_image(").text(elementId).b64json(o).finish(), std::move(done));
}
void NorvEditorJS::js_run_jsx_a(const std::string& script, Answer<NorvScriptResult> done) {
  // Uses call directly because a failure is part of the result here: it arrives as a
  // NorvScriptResult with an error text, never as an error of the callback's Result.
  call(PageCall("main.js_run_jsx(").text(script).finish(), [done = std::move(done)](R r) {
    if (!done) return;
    NorvScriptResult out;
    if (!r.ok()) {
      // ok is not set on this path, so it keeps its default; the message covers both a script that
      // could not be built and one that failed on the page.
      out.error = r.error().message;
      return done(out);
    }
    out.ok = true;
    // A script that ends in something other than text still counts as successful; value then keeps
    // its default.
    if (r.value().is_string()) out.value = r.value().get<std::string>();
    done(out);
  });
}
void NorvEditorJS::js_align_page_a(const std::string& code, Answer<void> done) {
  call_void(PageCall("main.js_align_page(").text(code).finish(), std::move(done));
}
void NorvEditorJS::js_swatch_get_library_a(Answer<std::string> done) {
  BRIDGE_CALL(std::string, swatch_guard("js_swatch_get_library()"), as_text(v, ""));
}
void NorvEditorJS::js_swatch_set_library_a(const std::string& library, bool undoable, Answer<void> done) {
  auto s = PageCall("js_swatch_set_library(").text(library).boolean(undoable).finish();
  // The guard can wrap only a script that was built. On failure the Result is passed on unchanged,
  // so call_void reports its error. The other swatch calls with arguments follow the same pattern.
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_swatch_get_tombs_a(Answer<std::string> done) {
  // Empty text comes back both when window.main is missing and when the page answers with
  // something other than text.
  BRIDGE_CALL(std::string, swatch_guard("js_swatch_get_tombs()"), as_text(v, ""));
}
void NorvEditorJS::js_swatch_set_tombs_a(const std::string& tombs, Answer<void> done) {
  auto s = PageCall("js_swatch_set_tombs(").text(tombs).finish();
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId,
                                                  const std::string& hex, Answer<void> done) {
  auto s = PageCall("js_swatch_apply(").text(target).text(swatchId).text(hex).finish();
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                                      Answer<void> done) {
  auto s = PageCall("js_swatch_update(").text(swatchId).text(hex).boolean(undoable).finish();
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_swatch_delete_refs_a(const std::string& swatchId, Answer<void> done) {
  auto s = PageCall("js_swatch_delete_refs(").text(swatchId).finish();
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_apply_gradient_a(const std::string& target, const Payload& gradient, Answer<void> done) {
  // Works on a copy, since "target" is added below. A payload that is no object is replaced by an
  // empty one, because setting a key on an array or text would throw.
  Payload g = gradient.is_object() ? gradient : Payload::object();
  // Overwrites a "target" that the gradient may already carry; the parameter wins.
  g["target"] = target;
  auto s = PageCall("js_set_gradient_fill(").b64json(g).finish();
  call_void(s ? kb::Result<std::string>(swatch_guard(*s)) : s, std::move(done));
}
void NorvEditorJS::js_swatch_autocreate_a(Answer<std::int64_t> done) {
  BRIDGE_CALL(std::int64_t, swatch_guard("js_swatch_autocreate()"), as_int(v));
}
void NorvEditorJS::js_install_swatch_guard_a(Answer<void> done) {
  // A window flag makes repeated calls harmless: the first sets it and returns 1, later ones
  // return 0. The caller does not see which, as call_void drops the value.
  call_void(std::string("(function(){if(window.__norv_swatch_leak_guard)return 0;"
                        "window.__norv_swatch_leak_guard=true;return 1;})()"),
            std::move(done));
}
void NorvEditorJS::js_swatch_usage_a(Answer<NorvSwatchUsage> done) {
  BRIDGE_CALL(NorvSwatchUsage, swatch_guard("js_swatch_usage()"), ([&] {
                NorvSwatchUsage out;
                const PageValue d = as_json(v, "{}");
                if (!d.is_object()) return out;
                for (auto it = d.begin(); it != d.end(); ++it) {
                  // A single usage that is no number empties the map, so the counts are never
                  // partly right. An empty map can therefore also mean an unreadable answer.
                  if (!it->is_number()) return NorvSwatchUsage{};
                  out[it.key()] = as_int(*it);
                }
                return out;
              }()));
}
void NorvEditorJS::js_set_active_paint_target(bool stroke) {
  task([stroke](NorvEditorJS& b, Answer<void> d) {
    // The target is one of two fixed words. On a page without the function, the test at the start
    // turns the call into a successful no-op.
    b.call_void(PageCall("(main.js_set_active_paint_target ? main.js_set_active_paint_target(")
                    .text(stroke ? "stroke" : "fill")
                    .finish(") : void 0)"),
                std::move(d));
  });
}
void NorvEditorJS::js_duplicate_move_a(double dx, double dy, Answer<bool> done) {
  // The page's answer is not looked at: true means only that the script ran without an error.
  // False is never delivered.
  BRIDGE_CALL(bool, PageCall("svgCanvas.cloneSelectedElements(").real(dx).real(dy).finish(), true);
}
void NorvEditorJS::js_set_spray_params_a(std::int64_t width, Answer<void> done) {
  // The width travels in quotes, so 15 arrives as '15'. Only the width is sent here, none of the
  // other spray settings.
  call_void(PageCall("main.js_set_spray_params('").lit(std::to_string(width)).finish("')"), std::move(done));
}
void NorvEditorJS::js_set_eraser_params_a(std::int64_t width, Answer<void> done) {
  call_void(PageCall("main.js_set_eraser_params('").lit(std::to_string(width)).finish("')"), std::move(done));
}
void NorvEditorJS::js_brush_size_a(bool spray, Answer<std::optional<double>> done) {
  // If the canvas lacks the getter, the script gives undefined, which the decoder below turns into
  // an empty optional.
  const std::string script = spray ? "(svgCanvas.getSprayWidth ? svgCanvas.getSprayWidth() : undefined)"
                                   : "(svgCanvas.getEraserWidth ? svgCanvas.getEraserWidth() : undefined)";
  // Zero and negative widths are treated as "no width known", so a caller that gets a value can
  // rely on it being above 0.
  BRIDGE_CALL(std::optional<double>, script,
              v.is_number() && v.get<double>() > 0 ? std::optional<double>(v.get<double>()) : std::nullopt);
}
void NorvEditorJS::js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                               Answer<void> done) {
  // Four booleans in a fixed order: fill, stroke, stroke weight, opacity. The compiler cannot
  // notice a swap.
  call_void(
      PageCall("main.js_set_eyedropper_options(").boolean(fill).boolean(stroke).boolean(strokeWeight).boolean(opacity).finish(),
      std::move(done));
}
void NorvEditorJS::js_set_selected_anchor_xy_a(double x, double y, Answer<void> done) {
  call_void(PageCall("svgCanvas.setSelectedAnchorXY(").real(x).real(y).finish(), std::move(done));
}
void NorvEditorJS::js_selected_anchor_info_a(Answer<NorvAnchorInfo> done) {
  // A canvas without the function answers with three zeros, which the decoder reads as no selected
  // anchor at 0, 0.
  BRIDGE_CALL(NorvAnchorInfo,
              std::string("(svgCanvas.norvSelectedAnchorInfo ? svgCanvas.norvSelectedAnchorInfo() : [0, 0, 0])"), ([&] {
                NorvAnchorInfo i;
                // Here the page answers with a real array and not with JSON text, so as_json is
                // not used. Size and types are checked before any element is read; an array of
                // another shape leaves the default result.
                if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
                  i.count = as_int(v[0]);
                  i.x = v[1].get<double>();
                  i.y = v[2].get<double>();
                }
                return i;
              }()));
}
void NorvEditorJS::js_preview_move_a(double dx, double dy, Answer<void> done) {
  // The script is one conditional expression. In path editing with points selected it clears the
  // preview transform and ignores dx and dy; otherwise it ends in the open norvPreviewMove call,
  // to which the two numbers and the closing parenthesis are added.
  call_void(PageCall("(svgCanvas.getMode()==='pathedit'&&main.js_has_selected_points())?"
                     "svgCanvas.norvClearPreviewTransform():svgCanvas.norvPreviewMove(")
                .real(dx)
                .real(dy)
                .finish(),
            std::move(done));
}
void NorvEditorJS::js_clear_preview_transform_a(Answer<void> done) {
  call_void(std::string("svgCanvas.norvClearPreviewTransform()"), std::move(done));
}
void NorvEditorJS::js_text_get_attrs(std::function<void(kb::Result<Payload>)> done) {
  BRIDGE_CALL(Payload, std::string("main.js_text_get_attrs()"), ([&] {
                const PageValue d = as_json(v, "{}");
                // An unreadable answer gives an empty object and not null, so callers may look up
                // keys without testing the type first.
                return d.is_object() ? to_payload(d) : Payload::object();
              }()));
}
void NorvEditorJS::js_text_set_char_a(const Payload& options, Answer<void> done) {
  // Sends the options as they are given; which keys are valid is decided on the page, and an empty
  // object is sent like any other.
  call_void(PageCall("main.js_text_set_char(").b64json(options).finish(), std::move(done));
}
void NorvEditorJS::js_text_set_para_a(const Payload& options, Answer<void> done) {
  call_void(PageCall("main.js_text_set_para(").b64json(options).finish(), std::move(done));
}

#undef BRIDGE_CALL

}  // namespace engine
