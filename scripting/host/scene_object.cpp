// The JavaScript side of `__scene`: converts arguments and results; the
// operations themselves are in run_ctx.h. No function throws into the
// script: bad arguments give the missing result of their row.
#include "scripting/host/scene_object.h"

#include <cmath>

#include "scene/structure/image/script_context.h"

namespace svgscene {

namespace {

// The run whose functions are being called. Runs take turns (the engine's
// group is shared and locked), and a run on this thread never starts
// inside another, so one pointer per thread names it.
thread_local RunCtx* t_run = nullptr;

// A view of one call's arguments that reads them with defaults. It borrows argv, so it must not
// outlive the callback.
struct Args {
  JSContextRef ctx;
  std::size_t argc;
  const JSValueRef* argv;

  JSValueRef at(std::size_t i) const { return i < argc ? argv[i] : nullptr; }
  // A missing argument gives NaN, and an exception raised by the conversion is caught in ignored
  // and dropped.
  double number(std::size_t i) const {
    JSValueRef v = at(i);
    if (!v) return NAN;
    JSValueRef ignored = nullptr;
    return JSValueToNumber(ctx, v, &ignored);
  }
  // Anything that is not a whole, non-negative number becomes 0, the handle that resolves to
  // nothing: 1.5, -1, NaN and a missing argument all end there.
  std::uint64_t handle(std::size_t i) const {
    const double v = number(i);
    // The literal rounds to 2^64 as a double, so the >= test turns away the first value that would
    // no longer fit the cast to 64 bits.
    if (!std::isfinite(v) || v < 0 || v != std::floor(v) || v >= 18446744073709551615.0) return 0;
    return static_cast<std::uint64_t>(v);
  }
  // Missing and undefined both read as empty, whereas a JavaScript null goes through the normal
  // conversion and arrives as the text "null". A toString that throws also gives an empty string.
  std::string text(std::size_t i) const {
    JSValueRef v = at(i);
    if (!v || JSValueIsUndefined(ctx, v)) return {};
    JSValueRef ignored = nullptr;
    JSStringRef s = JSValueToStringCopy(ctx, v, &ignored);
    if (!s) return {};
    std::string out = js_string_utf8(s);
    // The string copy belongs to this function, so it is released once its UTF-8 form has been
    // taken.
    JSStringRelease(s);
    return out;
  }
  // Follows JavaScript truthiness, with a missing argument counting as false.
  bool flag(std::size_t i) const {
    JSValueRef v = at(i);
    return v && JSValueToBoolean(ctx, v);
  }
};

// An empty list gives an empty array, so scripts can loop over the result without testing for
// null.
JSValueRef number_array(JSContextRef ctx, const std::vector<double>& values) {
  std::vector<JSValueRef> items;
  items.reserve(values.size());
  for (double v : values) items.push_back(JSValueMakeNumber(ctx, v));
  return JSObjectMakeArray(ctx, items.size(), items.data(), nullptr);
}

// Handles reach scripts as JavaScript numbers, which are exact for integers up to 2^53.
JSValueRef handle_array(JSContextRef ctx, const std::vector<std::uint64_t>& handles) {
  std::vector<double> v(handles.begin(), handles.end());
  return number_array(ctx, v);
}

// Passes no exception slot, so a property that fails to be set is passed over silently.
void put(JSContextRef ctx, JSObjectRef o, const char* key, JSValueRef v) {
  JSString k(key);
  JSObjectSetProperty(ctx, o, k.ref, v, kJSPropertyAttributeNone, nullptr);
}

JSValueRef text_value(JSContextRef ctx, std::string_view s) { return make_js_string(ctx, s); }

// An array of one plain object per record, its properties in the given order.
template <class Record, class Fill>
JSValueRef object_array(JSContextRef ctx, const std::vector<Record>& records, Fill fill) {
  std::vector<JSValueRef> items;
  items.reserve(records.size());
  for (const Record& rec : records) {
    JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
    fill(o, rec);
    items.push_back(o);
  }
  return JSObjectMakeArray(ctx, items.size(), items.data(), nullptr);
}

// Null tells the script that there is no sample, which it can distinguish from a transparent
// colour, an array of r, g, b and a.
JSValueRef rgba_value(JSContextRef ctx, const std::optional<Rgba>& c) {
  if (!c) return JSValueMakeNull(ctx);
  return number_array(ctx, {c->r, c->g, c->b, c->a});
}

using Fn = JSValueRef (*)(RunCtx&, const Args&);

// The engine's callback type has no room for a user pointer, so the target function is a template
// argument and the run comes from t_run. Each F therefore gets a callback of its own.
template <Fn F>
JSValueRef bound(JSContextRef ctx, JSObjectRef, JSObjectRef, std::size_t argc, const JSValueRef argv[],
                 JSValueRef*) {
  // Reached when a script kept a function beyond release_scene_object: the call gives undefined
  // and does not touch a finished run.
  if (!t_run) return JSValueMakeUndefined(ctx);
  return F(*t_run, Args{ctx, argc, argv});
}

// Fixes the parameter names r and a for the bodies below. The font functions ignore the run, hence
// maybe_unused.
#define SCENE_FN(name) JSValueRef name([[maybe_unused]] RunCtx& r, const Args& a)

// Handles are returned as numbers, and 0 is how a script sees that nothing was found.
SCENE_FN(fn_get_element_by_id) { return JSValueMakeNumber(a.ctx, double(scene_get_element_by_id(r, a.text(0)))); }
SCENE_FN(fn_create) { return JSValueMakeNumber(a.ctx, double(scene_create(r, a.text(0)))); }
SCENE_FN(fn_next_id) { return text_value(a.ctx, scene_next_id(r)); }
SCENE_FN(fn_current_layer) { return JSValueMakeNumber(a.ctx, double(scene_current_layer(r))); }
SCENE_FN(fn_selection) { return handle_array(a.ctx, scene_selection(r)); }
// The definition arrives as JSON text, not as an object, and is parsed by scene_gradient_def. Null
// means that no gradient was made.
SCENE_FN(fn_gradient_def) {
  const std::optional<std::string> id = scene_gradient_def(r, a.text(0));
  return id ? text_value(a.ctx, *id) : JSValueMakeNull(a.ctx);
}
// An absent attribute gives null and an empty one gives "", so scripts can tell them apart.
SCENE_FN(fn_get_attr) {
  const std::optional<std::string> v = scene_get_attr(r, a.handle(0), a.text(1));
  return v ? text_value(a.ctx, *v) : JSValueMakeNull(a.ctx);
}
// A missing value is read as empty, so this call sets an empty attribute; taking it away is the
// job of removeAttr.
SCENE_FN(fn_set_attr) {
  scene_set_attr(r, a.handle(0), a.text(1), a.text(2));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_remove_attr) {
  scene_remove_attr(r, a.handle(0), a.text(1));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_append) {
  scene_append(r, a.handle(0), a.handle(1));
  return JSValueMakeUndefined(a.ctx);
}
// A null, undefined or missing reference converts to handle 0, which makes the call an append, as
// with insertBefore in the DOM.
SCENE_FN(fn_insert_before) {
  scene_insert_before(r, a.handle(0), a.handle(1), a.handle(2));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_remove) {
  scene_remove(r, a.handle(1));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_clone) { return JSValueMakeNumber(a.ctx, double(scene_clone(r, a.handle(0), a.flag(1)))); }
SCENE_FN(fn_parent) { return JSValueMakeNumber(a.ctx, double(scene_parent(r, a.handle(0)))); }
SCENE_FN(fn_first_child) { return JSValueMakeNumber(a.ctx, double(scene_first_child(r, a.handle(0)))); }
SCENE_FN(fn_next_sibling) { return JSValueMakeNumber(a.ctx, double(scene_sibling(r, a.handle(0), 1))); }
SCENE_FN(fn_prev_sibling) { return JSValueMakeNumber(a.ctx, double(scene_sibling(r, a.handle(0), -1))); }
SCENE_FN(fn_tag) { return text_value(a.ctx, scene_tag(r, a.handle(0))); }
SCENE_FN(fn_get_text) { return text_value(a.ctx, scene_get_text(r, a.handle(0))); }
SCENE_FN(fn_set_text) {
  scene_set_text(r, a.handle(0), a.text(1));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_children) { return handle_array(a.ctx, scene_children(r, a.handle(0))); }
SCENE_FN(fn_descendants) { return handle_array(a.ctx, scene_descendants(r, a.handle(0), a.text(1))); }
// Converts corners to x, y, width and height: xmin 10, ymin 20, xmax 40, ymax 60 gives 10, 20, 30,
// 40. An empty box becomes four zeros, so the result has four numbers either way.
SCENE_FN(fn_bbox) {
  const Rect b = handle_bbox(r, a.handle(0));
  if (b.empty()) return number_array(a.ctx, {0, 0, 0, 0});
  return number_array(a.ctx, {b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin});
}
SCENE_FN(fn_serialize) { return text_value(a.ctx, scene_serialize(r)); }
SCENE_FN(fn_matrix) {
  const Mat3 m = scene_matrix(r, a.handle(0));
  return number_array(a.ctx, {m.a, m.b, m.c, m.d, m.e, m.f});
}
SCENE_FN(fn_font_axes) {
  return object_array(a.ctx, scene_font_axes(a.text(0)), [&](JSObjectRef o, const FontAxis& x) {
    put(a.ctx, o, "tag", text_value(a.ctx, x.tag));
    put(a.ctx, o, "min", JSValueMakeNumber(a.ctx, x.min));
    put(a.ctx, o, "def", JSValueMakeNumber(a.ctx, x.def));
    put(a.ctx, o, "max", JSValueMakeNumber(a.ctx, x.max));
    put(a.ctx, o, "hidden", JSValueMakeBoolean(a.ctx, x.hidden));
  });
}
SCENE_FN(fn_font_list) {
  return object_array(a.ctx, scene_font_list(), [&](JSObjectRef o, const InstalledFont& f) {
    put(a.ctx, o, "name", text_value(a.ctx, f.name));
    put(a.ctx, o, "family", text_value(a.ctx, f.family));
    put(a.ctx, o, "style", text_value(a.ctx, f.style));
  });
}
SCENE_FN(fn_text_runs) {
  return object_array(a.ctx, scene_text_runs(r, a.handle(0)), [&](JSObjectRef o, const TextRun& t) {
    put(a.ctx, o, "text", text_value(a.ctx, t.text));
    put(a.ctx, o, "style", text_value(a.ctx, t.style));
    put(a.ctx, o, "fill", text_value(a.ctx, t.fill));
  });
}
SCENE_FN(fn_set_text_runs) {
  scene_set_text_runs(r, a.handle(0), a.text(1));
  return JSValueMakeUndefined(a.ctx);
}
SCENE_FN(fn_raster_size) {
  const auto s = scene_raster_size(r, a.handle(0));
  return s ? number_array(a.ctx, {double(s->first), double(s->second)}) : JSValueMakeNull(a.ctx);
}
// Missing coordinates arrive as NaN, which scene_raster_pixel turns down, so the script gets null.
SCENE_FN(fn_raster_pixel) { return rgba_value(a.ctx, scene_raster_pixel(r, a.handle(0), a.number(1), a.number(2))); }
SCENE_FN(fn_raster_matrix) {
  const auto m = scene_raster_matrix(r, a.handle(0));
  if (!m) return JSValueMakeNull(a.ctx);
  const Mat3& i = m->first;
  const Mat3& f = m->second;
  // Twelve numbers in one flat array: the first six map world to pixel, the last six map pixel
  // back to world.
  return number_array(a.ctx, {i.a, i.b, i.c, i.d, i.e, i.f, f.a, f.b, f.c, f.d, f.e, f.f});
}
SCENE_FN(fn_raster_average) { return rgba_value(a.ctx, scene_raster_average(r, a.handle(0), a.text(1))); }

#undef SCENE_FN

// Ties the name a script sees to its callback; make_scene_object walks the table in order.
struct Entry {
  const char* name;
  JSObjectCallAsFunctionCallback call;
};

// In the order scripts are promised them.
constexpr Entry kSceneFunctions[] = {
    {"getElementById", &bound<fn_get_element_by_id>},
    {"create", &bound<fn_create>},
    {"nextId", &bound<fn_next_id>},
    {"currentLayer", &bound<fn_current_layer>},
    {"selection", &bound<fn_selection>},
    {"gradientDef", &bound<fn_gradient_def>},
    {"getAttr", &bound<fn_get_attr>},
    {"setAttr", &bound<fn_set_attr>},
    {"removeAttr", &bound<fn_remove_attr>},
    {"append", &bound<fn_append>},
    {"insertBefore", &bound<fn_insert_before>},
    {"remove", &bound<fn_remove>},
    {"clone", &bound<fn_clone>},
    {"parent", &bound<fn_parent>},
    {"firstChild", &bound<fn_first_child>},
    {"nextSibling", &bound<fn_next_sibling>},
    {"prevSibling", &bound<fn_prev_sibling>},
    {"tag", &bound<fn_tag>},
    {"getText", &bound<fn_get_text>},
    {"setText", &bound<fn_set_text>},
    {"children", &bound<fn_children>},
    {"descendants", &bound<fn_descendants>},
    {"bbox", &bound<fn_bbox>},
    {"serialize", &bound<fn_serialize>},
    {"matrix", &bound<fn_matrix>},
    {"fontAxes", &bound<fn_font_axes>},
    {"fontList", &bound<fn_font_list>},
    {"textRuns", &bound<fn_text_runs>},
    {"setTextRuns", &bound<fn_set_text_runs>},
    {"rasterSize", &bound<fn_raster_size>},
    {"rasterPixel", &bound<fn_raster_pixel>},
    {"rasterMatrix", &bound<fn_raster_matrix>},
    {"rasterAverage", &bound<fn_raster_average>},
};
// Adding or dropping a row fails the build until this count is changed too, and the number stated
// in the header should change with it.
static_assert(std::size(kSceneFunctions) == 33);

}  // namespace

// Setting t_run binds every callback on this thread to the new run, including those of an object
// made earlier. It has to be called on the thread that will run the script.
JSObjectRef make_scene_object(JSContextRef ctx, RunCtx& run) {
  t_run = &run;
  JSObjectRef scene = JSObjectMake(ctx, nullptr, nullptr);
  for (const Entry& e : kSceneFunctions) {
    JSString name(e.name);
    put(ctx, scene, e.name, JSObjectMakeFunctionWithCallback(ctx, name.ref, e.call));
  }
  return scene;
}

void release_scene_object(RunCtx& run) {
  // Clears the pointer just when it still names this run, so a late release cannot cut off a run
  // that has started since. The pointer is per thread, so release on the thread that made the
  // object.
  if (t_run == &run) t_run = nullptr;
}

}  // namespace svgscene
