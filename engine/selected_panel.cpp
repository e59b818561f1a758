/*
 * Builds a typed picture of the current selection from a JSON report. Small readers at the top
 * turn one key into a value, a default or none; the builders for attributes, elements and paints
 * are made from them, and SVGSelectedPanel::fromDictionary calls those builders for the nested
 * objects. The query methods at the end choose between sources that overlap, such as the paint box
 * and the element's own attribute. Types are checked before values are read, so a malformed value
 * costs its own field and not the panel.
 */
#include "engine/selected_panel.h"

#include "engine/bridge_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Null means that the key is absent or d is not an object. A key holding JSON null still gives a
// pointer, which the callers' type checks turn away. The pointer leads into d and must not outlive
// it.
const Json* panel_value(const Json& d, const char* key) {
  if (!d.is_object()) return nullptr;
  auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

std::optional<std::string> panel_text(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Missing, mistyped and false all read as false; panel_optional_flag is the one that keeps a
// missing flag apart from a false one.
bool panel_flag(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<bool> panel_optional_flag(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Floating-point values are refused rather than rounded, so 3.0 gives none.
std::optional<std::int64_t> panel_integer_value(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX would turn negative in the cast, so it is held at that
  // maximum.
  if (v->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX));
  return v->get<std::int64_t>();
}

// A floating-point number, else an integer one.
std::optional<double> panel_optional_number(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Text first, then a floating-point number, then an integer one (`integer`
// receives it unchanged and the double stays empty).
std::optional<double> attribute_source(const Json* v, std::optional<std::int64_t>* integer) {
  if (!v) return std::nullopt;
  if (v->is_string()) return panel_parse_number(v->get_ref<const std::string&>());
  if (v->is_number_float()) return v->get<double>();
  if (v->is_number_integer()) {
    // A caller that passes null for integer, as attribute_exact does, gets whole numbers as
    // doubles instead. Going through a double would lose digits above 2^53, hence the separate way
    // out for attribute_integer.
    if (integer) *integer = v->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX))
                                                    : v->get<std::int64_t>();
    else
      return v->get<double>();
  }
  return std::nullopt;
}

// Bound in both directions for text and floating-point attributes. It keeps the rounded value far
// inside the 64-bit range, where the cast to an integer is defined. A JSON integer bypasses it in
// attribute_integer but not in attribute_exact: 5000000000 stays as it is in the first and becomes
// 1e9 in the second.
constexpr double kAttributeLimit = 1e9;

// Unusable input gives 0, not none. Halves round away from zero, so the text "2.5" gives 3 and
// "-2.5" gives -3, while "5e12" is clamped to 1000000000.
std::int64_t attribute_integer(const Json& d, const char* key) {
  std::optional<std::int64_t> whole;
  const std::optional<double> v = attribute_source(panel_value(d, key), &whole);
  if (whole) return *whole;
  if (!v || !std::isfinite(*v)) return 0;
  return static_cast<std::int64_t>(std::round(std::clamp(*v, -kAttributeLimit, kAttributeLimit)));
}

// Keeps the fraction and reports unusable input as none, so a caller can tell a real 0 from a
// missing value, which attribute_integer cannot show.
std::optional<double> attribute_exact(const Json& d, const char* key) {
  const std::optional<double> v = attribute_source(panel_value(d, key), nullptr);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v, -kAttributeLimit, kAttributeLimit);
}

// Takes a number or numeric text and does not test for finiteness: the text "inf" comes back as
// infinity. finite_number adds that test.
std::optional<double> frame_number(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return panel_parse_number(v->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> finite_number(const Json& d, const char* key) {
  const std::optional<double> v = frame_number(d, key);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

PanelRect frame_of(const Json& d) {
  return {frame_number(d, "x").value_or(0), frame_number(d, "y").value_or(0), frame_number(d, "width").value_or(0),
          frame_number(d, "height").value_or(0)};
}

// None unless the key holds an object; within the object a missing or unreadable side becomes 0,
// so an empty object gives a frame of zeros.
std::optional<PanelRect> panel_frame(const Json& d, const char* key) {
  const Json* v = panel_value(d, key);
  if (!v || !v->is_object()) return std::nullopt;
  return frame_of(*v);
}

// An empty array passes. One entry of another type fails the whole list, so the callers take all
// of a list or nothing.
bool all_objects(const Json& list) {
  return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& e) { return e.is_object(); });
}

// Lowers only ASCII letters, so the result does not depend on the locale. The sign is already gone
// when panel_parse_number calls this, and it puts the sign back afterwards.
std::optional<double> number_word(std::string_view v) {
  std::string lower;
  for (char c : v) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "inf" || lower == "infinity") return std::numeric_limits<double>::infinity();
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

}  // namespace

// Takes off one sign, tries the words for infinity and not-a-number, then hands the digits to
// from_chars, which ignores the locale. For "-0x1p3" the sign and the prefix are removed, "1p3"
// reads as 8 and the result is -8.
std::optional<double> panel_parse_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::string_view v = text;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || v.front() == '+' || v.front() == '-') return std::nullopt;
  double value = 0;
  if (auto word = number_word(v)) {
    value = *word;
  } else {
    std::chars_format format = std::chars_format::general;
    // from_chars does not accept the 0x prefix, so it is cut off here. A bare "0x" is too short
    // for this branch; it is read as decimal, stops at the x and is refused as left-over text.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
      format = std::chars_format::hex;
      v.remove_prefix(2);
    }
    if (v.empty() || !((v.front() >= '0' && v.front() <= '9') || v.front() == '.')) return std::nullopt;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, format);
    // One unread character refuses the text: "12px" stops at the p and gives none, not 12.
    if (end != v.data() + v.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
      // Too large reads as infinity, too small as zero, as the standard
      // conversion has it: tell them apart by the exponent's sign.
      const std::size_t e = v.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
      const bool tiny = e != std::string_view::npos && e + 1 < v.size() && v[e + 1] == '-';
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
      return std::nullopt;
    }
  }
  // The sign goes on last, so "-inf" and "-0" keep theirs.
  return negative ? -value : value;
}

// Only 4 and 6 have enumerators; other codes give none instead of being cast to a value the enum
// does not name.
std::optional<NorvPPointEnum> norv_ppoint_type(std::int64_t raw) {
  if (raw == 4) return NorvPPointEnum::ep_straight;
  if (raw == 6) return NorvPPointEnum::ep_curve;
  return std::nullopt;
}

SVGAttributes SVGAttributes::fromDictionary(const Json& d) {
  SVGAttributes a;
  a.id = panel_text(d, "id");
  a.stroke = panel_text(d, "stroke");
  a.fill = panel_text(d, "fill");
  a.font_weight = panel_text(d, "font-weight");
  // One key read two ways: the text "1.5" gives 2 here and 1.5 in the exact field, which
  // strokeWidthValue prefers.
  a.stroke_width = attribute_integer(d, "stroke-width");
  a.stroke_width_exact = attribute_exact(d, "stroke-width");
  a.transform = panel_text(d, "transform");
  // A boundingBox object wins even when it is incomplete: its gaps become 0 and the element's own
  // x, y, width and height are not consulted.
  if (const Json* box = panel_value(d, "boundingBox"); box && box->is_object()) {
    a.frame_attr = frame_of(*box);
  } else {
    // Each read depends on the one before, so a value in h proves that all four are present. With
    // one of them missing, frame_attr stays unset.
    auto x = frame_number(d, "x");
    auto y = x ? frame_number(d, "y") : std::nullopt;
    auto w = y ? frame_number(d, "width") : std::nullopt;
    auto h = w ? frame_number(d, "height") : std::nullopt;
    if (h) a.frame_attr = PanelRect{*x, *y, *w, *h};
  }
  // These optionals are filled even when the key is missing, because attribute_integer then
  // returns 0; a 0 here can therefore mean absent.
  a.rx = attribute_integer(d, "rx");
  a.ry = attribute_integer(d, "ry");
  a.cx = attribute_integer(d, "cx");
  a.cy = attribute_integer(d, "cy");
  a.x1 = attribute_integer(d, "x1");
  a.y1 = attribute_integer(d, "y1");
  a.x2 = attribute_integer(d, "x2");
  a.y2 = attribute_integer(d, "y2");
  a.font_family = panel_text(d, "font-family");
  a.font_size = attribute_integer(d, "font-size");
  a.text_anchor = panel_text(d, "text_anchor");
  a.style = panel_text(d, "style");
  return a;
}

SVGElement SVGElement::fromDictionary(const Json& d) {
  SVGElement e;
  e.tag = panel_text(d, "tag");
  // attributes stays null without an object under this key, so code that reads an element has to
  // test the pointer first.
  if (const Json* a = panel_value(d, "attributes"); a && a->is_object())
    e.attributes = std::make_shared<SVGAttributes>(SVGAttributes::fromDictionary(*a));
  e.text = panel_text(d, "text");
  // Calls itself for each child and so builds the tree depth first; a list with one entry that is
  // not an object leaves children empty.
  if (const Json* c = panel_value(d, "children"); c && all_objects(*c))
    for (const Json& child : *c) e.children.push_back(fromDictionary(child));
  return e;
}

std::optional<NorvPaintPreview> NorvPaintPreview::fromDictionary(const Json& d) {
  auto type = panel_text(d, "type");
  if (!type) return std::nullopt;
  NorvPaintPreview p;
  p.type = *type;
  p.id = panel_text(d, "id").value_or("");
  // A pattern returns early with gradient unset. Its fallbacks repeat the member initialisers in
  // the struct, so the two sets must be changed together.
  if (*type == "pattern") {
    p.tile = panel_text(d, "tile").value_or("dots");
    p.tileSize = finite_number(d, "tileSize").value_or(12.0);
    p.color = panel_text(d, "color").value_or("#808080");
    p.background = panel_text(d, "background").value_or("none");
    return p;
  }
  if (*type != "linear" && *type != "radial" && *type != "sweep" && *type != "conical") return std::nullopt;
  NorvGradientPayload g;
  g.type = *type;
  // A stop without usable keys still counts, as black at offset 0 with no opacity.
  if (const Json* stops = panel_value(d, "stops"); stops && all_objects(*stops))
    for (const Json& s : *stops)
      g.stops.push_back({finite_number(s, "offset").value_or(0), panel_text(s, "color").value_or("#000000"),
                         finite_number(s, "opacity")});
  if (const Json* coords = panel_value(d, "coords"); coords && coords->is_object()) {
    // Entries that are not finite numbers are left out one by one. An object without a usable
    // entry still sets coords, to an empty map, which differs from no coords at all.
    std::map<std::string, double> m;
    for (auto it = coords->begin(); it != coords->end(); ++it)
      if (auto v = finite_number(*coords, it.key().c_str())) m[it.key()] = *v;
    g.coords = std::move(m);
  }
  g.units = panel_text(d, "units");
  g.angle = finite_number(d, "angle");
  p.gradient = std::move(g);
  return p;
}

std::optional<SVGSelectedPanel> SVGSelectedPanel::fromDictionary(const Json& d) {
  if (!d.is_object()) return std::nullopt;
  SVGSelectedPanel p;
  // Equality of two panels compares only this copy, so changing another field later does not make
  // them differ.
  p.dictionary = d;
  p.nodeName = panel_text(d, "nodename");
  p.currentLayerName = panel_text(d, "currentLayerName");
  p.currentMode = panel_text(d, "currentMode");
  p.tagName = panel_text(d, "tagName");
  p.blend = panel_text(d, "blend");
  p.strokeStyle = panel_text(d, "strokeStyle");
  p.strokeLinecap = panel_text(d, "strokeLinecap");
  p.strokeLinejoin = panel_text(d, "strokeLinejoin");
  p.strokeMiterlimit = panel_optional_number(d, "strokeMiterlimit");
  p.strokeAlign = panel_text(d, "strokeAlign");
  p.strokeAlignClosed = panel_optional_flag(d, "strokeAlignClosed");
  p.nonScalingStroke = panel_optional_flag(d, "nonScalingStroke");
  p.markerStart = panel_text(d, "markerStart");
  p.markerEnd = panel_text(d, "markerEnd");
  p.markerScale = panel_optional_number(d, "markerScale");
  p.markerScaleMixed = panel_flag(d, "markerScale_mixed");
  p.markerEligible = panel_optional_flag(d, "markerEligible");
  p.knockout = panel_optional_flag(d, "knockout");
  p.knockout_group = panel_optional_flag(d, "knockoutGroup");
  p.pathEdit = panel_flag(d, "pathEdit");
  p.text_content = panel_text(d, "textContent");
  p.has_selection = panel_flag(d, "has_selection");
  p.fill_mixed = panel_flag(d, "fill_mixed");
  p.stroke_mixed = panel_flag(d, "stroke_mixed");
  p.opacity_mixed = panel_flag(d, "opacity_mixed");
  p.stroke_width_mixed = panel_flag(d, "strokeWidth_mixed");
  p.stroke_miterlimit_mixed = panel_flag(d, "strokeMiterlimit_mixed");
  // Taken only as a JSON number, while the element's own stroke-width may also be numeric text.
  p.stroke_width_multi = panel_optional_number(d, "strokeWidth");
  p.multiselected = panel_integer_value(d, "multiselected").value_or(0);
  p.path_x = panel_integer_value(d, "path_x");
  p.path_y = panel_integer_value(d, "path_y");
  // Coordinates are rounded to whole numbers and read as 0 when missing. A missing type also reads
  // as 0, which norv_ppoint_type turns into none, so the point is kept without a type.
  if (const Json* ep = panel_value(d, "ep_point"); ep && ep->is_object()) {
    NorvPPoint point;
    point.x = attribute_integer(*ep, "x");
    point.y = attribute_integer(*ep, "y");
    point.type = norv_ppoint_type(attribute_integer(*ep, "type"));
    p.ep_point = point;
  }
  if (const Json* box = panel_value(d, "paintbox"); box && box->is_string()) {
    // The paint box arrives as JSON text inside a string, so it needs a parse of its own. The
    // record check below runs only once the text is known to hold an object.
    Json decoded = Json::parse(box->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
    // Kept only when it reads as a paint-box record (a target without its
    // "type", a mistyped field: no paint box).
    if (!decoded.is_discarded() && decoded.is_object() &&
        NorvPaintBoxModel::from_json_string(box->get_ref<const std::string&>()).ok())
      p.paintbox = std::move(decoded);
  }
  if (const Json* f = panel_value(d, "fill_paint"); f && f->is_object()) p.fill_paint = NorvPaintPreview::fromDictionary(*f);
  if (const Json* s = panel_value(d, "stroke_paint"); s && s->is_object())
    p.stroke_paint = NorvPaintPreview::fromDictionary(*s);
  // Although optional, these three are filled on every build: blur and angle fall back to 0,
  // opacity to 100.
  p.blur = panel_optional_number(d, "blur").value_or(0);
  p.angle = panel_optional_number(d, "angle").value_or(0);
  p.opacity = panel_optional_number(d, "opacity").value_or(100);
  // One value that is not a string drops the whole map, so strokeStyles is never partly filled.
  if (const Json* styles = panel_value(d, "strokeStyles"); styles && styles->is_object() &&
                                                           std::all_of(styles->begin(), styles->end(),
                                                                       [](const Json& v) { return v.is_string(); })) {
    std::map<std::string, std::string> m;
    for (auto it = styles->begin(); it != styles->end(); ++it) m[it.key()] = it.value().get<std::string>();
    p.strokeStyles = std::move(m);
  }
  if (const Json* e = panel_value(d, "svg_element"); e && e->is_object()) p.svgElement = SVGElement::fromDictionary(*e);
  // The same all-or-nothing rule as for children: a mixed list leaves svgMultiElements empty.
  if (const Json* list = panel_value(d, "svgMultiElements"); list && all_objects(*list))
    for (const Json& e : *list) p.svgMultiElements.push_back(SVGElement::fromDictionary(e));
  p.svgMultiElementsFrame = panel_frame(d, "svgMultiElementsFrame");
  p.svgElementFrame = panel_frame(d, "svgElementFrame");
  return p;
}

std::optional<SVGSelectedPanel> SVGSelectedPanel::fromJSONText(std::string_view text) {
  auto j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Text that parses but holds something else, such as [1], passes this test and is turned away by
  // fromDictionary.
  if (j.is_discarded()) return std::nullopt;
  return fromDictionary(j);
}

// Starts from the element's frame and, for a path or a path being edited, replaces only the
// origin. A frame of 10, 20, 30, 40 with path_x 5 and no path_y gives 5, 0, 30, 40. Without a
// frame the size is 0 by 0.
PanelRect SVGSelectedPanel::selectionRect() const {
  PanelRect r;
  if (svgElement && svgElement->attributes && svgElement->attributes->frame_attr) r = *svgElement->attributes->frame_attr;
  if (isPath() || isEditPath()) {
    r.x = static_cast<double>(path_x.value_or(0));
    r.y = static_cast<double>(path_y.value_or(0));
  }
  return r;
}

// The order of the tests matters. The builder sets the rounded width to 0 when the attribute is
// unusable, so testing it before stroke_width_multi would hide the selection's width: with a
// stroke-width of "thin" and a strokeWidth of 3, the exact width is none and the result is 3.
double SVGSelectedPanel::strokeWidthValue() const {
  if (svgElement && svgElement->attributes) {
    const SVGAttributes& a = *svgElement->attributes;
    if (a.stroke_width_exact) return *a.stroke_width_exact;
    if (stroke_width_multi) return *stroke_width_multi;
    if (a.stroke_width) return static_cast<double>(*a.stroke_width);
    return 0;
  }
  return stroke_width_multi.value_or(0);
}

namespace {

// Serves fillValue and strokeValue, which pass the key inside the paint box and the attribute to
// fall back on. A solidColor text wins even when it is empty; a paint without one, or no paint
// box, leads on to the attribute.
std::string panel_paint_value(const SVGSelectedPanel& p, const char* box, std::optional<std::string> SVGAttributes::*attr) {
  if (p.paintbox) {
    const Json* b = panel_value(*p.paintbox, box);
    const Json* paint = b ? panel_value(*b, "paint") : nullptr;
    if (auto solid = paint ? panel_text(*paint, "solidColor") : std::nullopt) return *solid;
  }
  if (p.svgElement && p.svgElement->attributes && (*p.svgElement->attributes).*attr)
    return *((*p.svgElement->attributes).*attr);
  return {};
}

}  // namespace

std::string SVGSelectedPanel::fillValue() const { return panel_paint_value(*this, "fill", &SVGAttributes::fill); }
std::string SVGSelectedPanel::strokeValue() const { return panel_paint_value(*this, "stroke", &SVGAttributes::stroke); }

}  // namespace engine
