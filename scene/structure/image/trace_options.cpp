/*
 * Fills in trace settings and hands them to the two tracers in the form each one reads. Optional
 * arguments are laid over the defaults of the options type, so later steps get a complete set and
 * need no checks for absent values. From there the paths split: the script tracer gets a small
 * JSON object, the native tracer a plain record. The JSON carries only six of the settings, the
 * record most of the others.
 */
#include "scene/structure/image/trace_options.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "scene/core/number_text.h"

namespace svgscene {

TraceOptions trace_options_from_arguments(const TraceArguments& args) {
  TraceOptions o;
  if (args.mode) o.mode = *args.mode == "bw" ? 2 : *args.mode == "gray" ? 1 : 0;
  if (args.colors && *args.colors >= 1) o.colors = *args.colors;
  // A NaN fails this comparison as well, so it leaves the default of 1.0 like an absent argument.
  if (args.ltres && *args.ltres > 0) o.ltres = *args.ltres;
  if (args.qtres && *args.qtres > 0) o.qtres = *args.qtres;
  if (args.pathomit && *args.pathomit >= 0) o.pathomit = *args.pathomit;
  // A negative blur is clamped, not ignored; as the default is 0 too, -3 and no argument give the
  // same result.
  if (args.blur) o.blur = *args.blur < 0 ? 0 : *args.blur;
  if (args.engine) o.engine = *args.engine == "hq" ? 1 : 0;
  if (args.colorPrecision && *args.colorPrecision >= 1) o.colorPrecision = *args.colorPrecision;
  if (args.filterSpeckle && *args.filterSpeckle >= 0) o.filterSpeckle = *args.filterSpeckle;
  if (args.cornerThreshold && *args.cornerThreshold >= 1) o.cornerThreshold = *args.cornerThreshold;
  return o;
}

// to_chars rather than printf: the text must not follow the process locale.
std::string format_trace_number(double value) {
  return whole_or_general_text(value, 10);
}

std::string trace_options_json(const TraceOptions& o) {
  const char* mode = o.mode == 2 ? "bw" : o.mode == 1 ? "gray" : "color";
  // Non-finite numbers are not JSON; they go out as 0 so the driver still
  // gets an object it can parse.
  auto num = [](double v) { return std::isfinite(v) ? format_trace_number(v) : std::string("0"); };
  // The mode is one of three fixed words and the rest are numbers, so nothing here needs JSON
  // escaping.
  std::string out = "{\"mode\":\"";
  out += mode;
  out += "\",\"colors\":" + std::to_string(o.colors);
  out += ",\"ltres\":" + num(o.ltres);
  out += ",\"qtres\":" + num(o.qtres);
  out += ",\"pathomit\":" + std::to_string(o.pathomit);
  out += ",\"blur\":" + num(o.blur) + "}";
  return out;
}

tracer_options make_tracer_options(const TraceOptions& o) {
  tracer_options r;
  // Zeroed first so that a field not assigned below holds 0 and not leftover stack bytes.
  std::memset(&r, 0, sizeof r);
  // Grey has no setting of its own in the record: mode 1 gives binary 0, just as colour does.
  r.binary = o.mode == 2 ? 1 : 0;
  r.hierarchy = o.hierarchy;
  r.curve_mode = o.curveMode;
  r.filter_speckle = o.filterSpeckle;
  r.color_precision = o.colorPrecision;
  r.layer_difference = o.layerDifference;
  r.corner_threshold = o.cornerThreshold;
  r.length_threshold = o.lengthThreshold;
  r.max_iterations = o.maxIterations;
  r.splice_threshold = o.spliceThreshold;
  r.path_precision = o.pathPrecision;
  return r;
}

}  // namespace svgscene
