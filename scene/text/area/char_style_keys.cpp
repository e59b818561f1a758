/*
 * Converts the short style keys of one text run into a tspan with SVG attributes and a style
 * attribute. make_styled_tspan first derives the values that depend on several keys (size, shift,
 * spacing), then appends the declarations in one of two fixed orders through append_style_decl,
 * which drops empty ones. The order is part of the output text, so moving a line changes the
 * written markup even where it renders the same.
 */
#include "scene/text/area/char_style_keys.h"

#include <cmath>

#include "scene/core/number_text.h"
#include "scene/path/stroke_builders.h"
#include "scene/text/area/style_values.h"
#include "scene/text/text_writeback.h"

namespace svgscene {

namespace {

// Returns a reference to a static empty string for a missing key, so callers may keep the
// reference; missing and empty values look alike to them.
const std::string& style_value_of(const CharStyle& style, const char* key) {
  static const std::string empty;
  const auto it = style.find(key);
  return it == style.end() ? empty : it->second;
}

// The leading decimal number of a style value; 0 when there is none or it
// is out of range.
double leading_value(std::string_view s) {
  const double v = leading_number(s).value_or(0.0);
  return std::isfinite(v) ? v : 0;
}

}  // namespace

void append_style_decl(std::string& style, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  style += name;
  style += ':';
  style += value;
  style += ';';
}

std::string tracking_letter_spacing(std::string_view tracking) {
  if (tracking.empty()) return {};
  // A negative tracking works the same way: "-25" is divided by 1000 and becomes -0.025 em.
  return format_decimal6(leading_value(tracking) / 1000) + "em";
}

Node make_styled_tspan(const CharStyle& style, std::string_view escaped_text, bool point_order, double default_size) {
  AttrPairs attrs;
  if (const std::string& fill = style_value_of(style, "fill"); !fill.empty()) attrs.emplace_back("fill", fill);
  if (const std::string& fsw = style_value_of(style, "fsw"); !fsw.empty()) attrs.emplace_back("se:fill-swatch", fsw);

  const std::string& bs = style_value_of(style, "bs");
  const bool super_sub = bs == "super" || bs == "sub";
  std::string size;
  // An own size takes precedence over default_size and is scaled for super- and subscript, so "20"
  // with "sub" gives 11.66px. Without an own size, a default of 16 gives 9.328 before formatting,
  // and a run that is neither super nor sub gets no size.
  if (const auto fs = style.find("fs"); fs != style.end()) {
    const double s = leading_value(fs->second);
    size = format_style_number(super_sub ? s * 0.583 : s) + "px";
  } else if (super_sub) {
    size = format_style_number(default_size * 0.583) + "px";
  }
  std::string shift;
  if (super_sub) {
    shift = bs;
  } else if (!bs.empty()) {
    // Anything but the two keywords is read as a number of points; zero or unreadable text writes
    // no shift.
    if (const double v = leading_value(bs); v != 0) shift = format_style_number(v) + "pt";
  }
  std::string spacing;
  if (const auto ts = style.find("ts"); ts != style.end()) spacing = tracking_letter_spacing(ts->second);

  std::string decls;
  if (point_order) {
    append_style_decl(decls, "text-decoration", style_value_of(style, "td"));
    append_style_decl(decls, "baseline-shift", shift);
    // In point order the size has two possible places: an explicit one goes here, one derived from
    // default_size goes after font-style. The two conditions exclude each other, so it is written
    // at most once.
    if (style.count("fs")) append_style_decl(decls, "font-size", size);
    append_style_decl(decls, "font-variant", style_value_of(style, "fv"));
    append_style_decl(decls, "text-transform", style_value_of(style, "tt"));
    append_style_decl(decls, "font-family", style_value_of(style, "ff"));
    append_style_decl(decls, "font-weight", style_value_of(style, "fw"));
    append_style_decl(decls, "font-style", style_value_of(style, "fi"));
    if (!style.count("fs")) append_style_decl(decls, "font-size", size);
  } else {
    append_style_decl(decls, "font-family", style_value_of(style, "ff"));
    append_style_decl(decls, "font-weight", style_value_of(style, "fw"));
    append_style_decl(decls, "font-style", style_value_of(style, "fi"));
    append_style_decl(decls, "text-decoration", style_value_of(style, "td"));
    append_style_decl(decls, "text-transform", style_value_of(style, "tt"));
    append_style_decl(decls, "font-variant", style_value_of(style, "fv"));
    append_style_decl(decls, "baseline-shift", shift);
    append_style_decl(decls, "font-size", size);
  }
  append_style_decl(decls, "letter-spacing", spacing);
  append_style_decl(decls, "font-variation-settings", style_value_of(style, "vf"));
  if (!decls.empty()) attrs.emplace_back("style", decls);
  attrs.emplace_back("xml:space", "preserve");

  Node span = new_element("tspan", attrs);
  if (!escaped_text.empty()) span.children.push_back(escaped_text_node(escaped_text));
  return span;
}

}  // namespace svgscene
