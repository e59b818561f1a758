// path-boolean OP D1 [D2] [--rule1 nonzero|evenodd] [--rule2 nonzero|evenodd]
//              [--width W] [--cap C] [--join J] [--miter M] [--distance D]
//
// OP is union, minus, intersect or exclude (D1 with D2), outline (the stroke
// outline of D1 with --width, --cap, --join, --miter) or offset (D1 moved by
// --distance with --join). D1 or D2 written as @FILE is read from FILE
// (command lines cannot hold large paths). Prints the resulting path data on
// one line (an empty line when no area is left). Exit 0, or 1 with a
// one-line error: numbers must be finite, and paths above the segment budget
// of the path operations are refused.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "gfx/path_ops.h"
#include "scene/core/path_data.h"
#include "scene/path/area_ops.h"
#include "scene/path/offset_path.h"
#include "scene/path/shape_outline.h"
#include "util/file_io.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "path-boolean: %s\n", message.c_str());
  return 1;
}

// A finite decimal number filling the whole text; "nan", "inf" and numbers
// beyond the double range are refused (they would give an empty result or
// unbounded work, not an error).
bool read_double(std::string_view text, double& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The path data argument itself, or the content of FILE for "@FILE".
bool path_argument(std::string_view arg, std::string& out, std::string& error) {
  if (arg.empty() || arg.front() != '@') {
    out = arg;
    return true;
  }
  auto bytes = kb::read_file(std::string(arg.substr(1)));
  if (!bytes) {
    error = "cannot read " + std::string(arg.substr(1)) + ": " + bytes.error().message;
    return false;
  }
  out = std::move(*bytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return fail("usage: path-boolean OP D1 [D2] [--rule1 R] [--rule2 R] [--width W] [--cap C] [--join J] "
                "[--miter M] [--distance D]");
  const std::string_view op = argv[1];
  std::string_view d1 = argv[2];
  std::string_view d2;
  bool have_d2 = false;
  bool eo1 = false, eo2 = false;
  double width = 1, miter = 4, distance = 0;
  bool have_distance = false;
  std::string cap = "butt", join = "miter";
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (have_d2) return fail("unexpected argument " + std::string(arg));
      d2 = arg;
      have_d2 = true;
      continue;
    }
    if (i + 1 >= argc) return fail("missing value after " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--rule1" || arg == "--rule2") {
      if (value != "nonzero" && value != "evenodd")
        return fail("unknown fill rule " + std::string(value) + " (expected nonzero or evenodd)");
      (arg == "--rule1" ? eo1 : eo2) = value == "evenodd";
    } else if (arg == "--width" || arg == "--miter" || arg == "--distance") {
      double v = 0;
      if (!read_double(value, v))
        return fail("not a finite number for " + std::string(arg) + ": " + std::string(value));
      if (arg == "--width") width = v;
      else if (arg == "--miter") miter = v;
      else {
        distance = v;
        have_distance = true;
      }
    } else if (arg == "--cap") {
      cap = value;
    } else if (arg == "--join") {
      join = value;
    } else {
      return fail("unknown option " + std::string(arg));
    }
  }

  std::string text1, text2, error;
  if (!path_argument(d1, text1, error)) return fail(error);
  if (have_d2 && !path_argument(d2, text2, error)) return fail(error);
  const svgscene::PathData a = svgscene::parse_path_data(text1);
  if (!a.ok) return fail("cannot read path data D1 at byte " + std::to_string(a.error_pos));
  auto over_budget = [](std::size_t segments) { return gfx::PathOpBudgetRefusal(static_cast<long long>(segments)); };

  svgscene::PathData result;
  int code = -1;
  if (op == "union") code = svgscene::kBoolUnion;
  else if (op == "minus") code = svgscene::kBoolMinus;
  else if (op == "intersect") code = svgscene::kBoolIntersect;
  else if (op == "exclude") code = svgscene::kBoolExclude;

  if (code >= 0) {
    if (!have_d2) return fail(std::string(op) + " needs a second path D2");
    const svgscene::PathData b = svgscene::parse_path_data(text2);
    if (!b.ok) return fail("cannot read path data D2 at byte " + std::to_string(b.error_pos));
    if (std::string why = over_budget(a.segs.size() + b.segs.size()); !why.empty()) return fail(why);
    result = svgscene::path_boolean(a, b, code, eo1, eo2);
  } else if (op == "outline") {
    if (have_d2) return fail("outline takes one path");
    if (std::string why = over_budget(a.segs.size()); !why.empty()) return fail(why);
    result = svgscene::stroke_outline(a, cap, join, width, miter);
  } else if (op == "offset") {
    if (have_d2) return fail("offset takes one path");
    if (!have_distance) return fail("offset needs --distance D");
    if (std::string why = over_budget(a.segs.size()); !why.empty()) return fail(why);
    result = svgscene::offset_path_data(a, join, eo1, distance, miter);
  } else {
    return fail("unknown operation " + std::string(op) +
                " (expected union, minus, intersect, exclude, outline or offset)");
  }
  const std::string text = svgscene::path_data_to_exact_string(result);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
