/*
 * Turns a raw RGBA buffer into SVG text by one of two routes, and reports each failure as text in
 * the result instead of throwing it. Both routes first check that the buffer is large enough for
 * the stated size. The script route then loads a library and a driver into a fresh context, passes
 * the picture and settings in as globals, and evaluates one call whose value is the SVG. The
 * native route makes a single C call and takes over the string it returns.
 */
#include "scene/structure/image/tracers.h"

#include "scene/render/image_loading.h"
#include "scene/structure/image/image_decode.h"
#include "scene/structure/image/raster_tracer.h"
#include "scene/structure/image/script_context.h"

namespace svgscene {

namespace {

TraceOutput failed(std::string text) {
  TraceOutput out;
  out.error = std::move(text);
  return out;
}

// The pixel buffer must hold what width and height promise.
bool rgba_fits(const std::string& rgba, std::int32_t width, std::int32_t height) {
  if (rgba.empty() || width <= 0 || height <= 0) return false;
  // Widened before multiplying: 40000 by 40000 pixels need 6,400,000,000 bytes, which overflows 32
  // bits. Two positive 32-bit sides times 4 still fit in 64 bits.
  const std::uint64_t need = std::uint64_t(width) * std::uint64_t(height) * 4;
  return rgba.size() >= need;
}

}  // namespace

std::string tracer_library_script_path(const std::string& resource_dir) {
  return resource_dir + "/pallum/js/lib/imagetracer.js";
}

std::string tracer_driver_script_path(const std::string& resource_dir) {
  return resource_dir + "/pallum/js/lib/trace_driver.js";
}

TraceOutput trace_rgba_script(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options, const std::string& library_path,
                              const std::string& driver_path, double time_limit_seconds) {
  if (!rgba_fits(rgba, width, height)) return failed("empty RGBA");
  const std::string library = read_file_bytes(library_path);
  if (library.empty()) return failed("cannot read " + library_path);
  const std::string driver = read_file_bytes(driver_path);
  if (driver.empty()) return failed("cannot read " + driver_path);

  ScriptRun run(time_limit_seconds);
  // A bare engine context has no `self`; this names the global object so, and must run before the
  // scripts that may look for it.
  run.eval("var self=this;", "prelude");
  run.eval(library, "imagetracer.js");
  run.eval(driver, "trace_driver.js");
  // One check covers all three evaluations, because the run keeps the first exception and later
  // ones do not replace it.
  if (run.has_exception()) return failed("load: " + run.exception());

  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  {
    // Base64 is plain ASCII, so the pixels survive the UTF-8 conversion that would turn invalid
    // bytes into U+FFFD. Bytes beyond width * height * 4 are left out.
    JSString b64(encode_base64(std::string_view(rgba).substr(0, bytes)));
    run.set_global("__b64", JSValueMakeString(run.ctx(), b64.ref));
  }
  run.set_global("__w", JSValueMakeNumber(run.ctx(), width));
  run.set_global("__h", JSValueMakeNumber(run.ctx(), height));
  {
    JSString spec(trace_options_json(options));
    run.set_global("__spec", JSValueMakeString(run.ctx(), spec.ref));
  }
  JSValueRef value = run.eval("NORV_TRACE.run(ImageTracer, __w, __h, __b64, JSON.parse(__spec))", "trace");
  if (run.has_exception()) return failed("run: " + run.exception());
  if (!value || JSValueIsUndefined(run.ctx(), value) || JSValueIsNull(run.ctx(), value)) {
    return failed("tracer returned nothing");
  }
  TraceOutput out;
  out.ok = true;
  // Converted to an owned string here, while `run` still keeps the context of `value` alive.
  out.svg = to_utf8(run.ctx(), value);
  return out;
}

TraceOutput trace_rgba_native(const std::string& rgba, std::int32_t width, std::int32_t height,
                              const TraceOptions& options) {
  if (!rgba_fits(rgba, width, height)) return failed("empty RGBA");
  const tracer_options record = make_tracer_options(options);
  char* text = tracer_trace_rgba(reinterpret_cast<const std::uint8_t*>(rgba.data()), width, height, &record);
  if (!text) return failed("raster tracer failed");
  TraceOutput out;
  out.svg = text;
  // The text is the tracer's allocation, so it goes back through the tracer's own function, once
  // it has been copied and on the empty path too.
  tracer_free_string(text);
  if (out.svg.empty()) return failed("raster tracer produced empty SVG");
  out.ok = true;
  return out;
}

}  // namespace svgscene
