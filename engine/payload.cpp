/*
 * Turns loosely typed JSON values into typed requests, numbers, flags and colours, and prints
 * numbers back as text. The converters answer input of the wrong type with a default or an empty
 * optional. The gradient parser checks key by key, so one bad key leaves the others intact, while
 * the layer list is stricter and is refused whole when one entry is not an object. The functions
 * share no state.
 */
#include "engine/payload.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "scene/core/number_text.h"
#include "util/string_ext.h"

namespace engine {

NorvGradientRequest parseGradientPayload(const Payload& payload) {
  NorvGradientRequest r;
  if (!payload.is_object()) return r;
  // Gives a pointer into payload, so a string is copied only when a field takes it; null means
  // missing or not a string.
  auto text = [&](const char* key) -> const std::string* {
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  if (auto* t = text("target")) r.target = *t;
  if (auto* t = text("type")) r.kind = *t;
  if (auto it = payload.find("angle"); it != payload.end() && it->is_number()) r.angle = it->get<double>();
  // One stop that is not an object drops the whole list and leaves stops empty.
  if (auto it = payload.find("stops"); it != payload.end() && it->is_array() &&
                                       std::all_of(it->begin(), it->end(), [](const Payload& s) { return s.is_object(); }))
    r.stops.assign(it->begin(), it->end());
  if (auto* t = text("spreadMethod")) r.spread = *t;
  // Gathered apart so that params stays unset, rather than an empty object, when none of the three
  // keys holds a number.
  Payload params = Payload::object();
  for (const char* key : {"startRadius", "endRadius", "focusOffset"})
    if (auto it = payload.find(key); it != payload.end() && it->is_number()) params[key] = *it;
  if (!params.empty()) r.params = std::move(params);
  return r;
}

void sortStopsByOffset(std::vector<Payload>& stops) {
  auto offset = [](const Payload& s) {
    auto it = s.is_object() ? s.find("offset") : s.end();
    return it != s.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  // Stability matters where two stops share an offset to make a hard colour edge: their order
  // decides which colour lies on which side.
  std::stable_sort(stops.begin(), stops.end(), [&](const Payload& a, const Payload& b) { return offset(a) < offset(b); });
}

std::string formatSVGNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Whole numbers in plain digits (-0.0 as 0); others in the shortest
  // round-trip form, the exponent written as printf writes it (1e+15, 1.5e-07).
  if (value == std::round(value) && std::fabs(value) < 1e15) return svgscene::fixed_text(value == 0 ? 0.0 : value, 0);
  return svgscene::shortest_text(value);
}

std::optional<std::string> normalizeColorText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = kb_trim(*text);
  if (t.empty()) return std::nullopt;
  // The lowered copy serves only the test for "none"; the result keeps its case, so "ab12EF" gives
  // "#ab12EF".
  std::string lower = t;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "none") return std::string("none");
  if (t.front() == '#') return t;
  return "#" + t;
}

std::optional<double> anyToDouble(const Payload* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    double d = 0;
    // The whole text, decimal only: "nan" and "inf" from a script are not numbers.
    if (s.empty() || svgscene::scan_finite_decimal(s, d) != s.size()) return std::nullopt;
    return d;
  }
  // Booleans, arrays and objects end here: true is not read as 1.
  return std::nullopt;
}

std::optional<bool> anyToBool(const Payload* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  if (value->is_string()) {
    const std::string& s = value->get_ref<const std::string&>();
    // The comparison is exact, so "False" and "no" count as true.
    return !(s.empty() || s == "0" || s == "false");
  }
  return std::nullopt;
}

bool isHexColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::optional<std::string> colorHexDigits(double red, double green, double blue) {
  // Tested first because clamp lets NaN through and lround has no defined result for it.
  if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue)) return std::nullopt;
  // Clamping keeps the result in 0..255, so two digits always suffice: 0.5 gives 127.5, which
  // rounds to 128 and prints as 80.
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", byte(red), byte(green), byte(blue));
  return std::string(buf);
}

}  // namespace engine

namespace engine {

std::optional<std::vector<NorvLayer>> decodeLayerList(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an array and fails
  // the next test.
  const Payload list = Payload::parse(text, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<NorvLayer> out;
  out.reserve(list.size());
  for (const Payload& entry : list) {
    if (!entry.is_object()) return std::nullopt;
    NorvLayer layer;
    // A missing or mistyped key leaves the member as NorvLayer initialised it.
    auto text_of = [&](const char* key, std::string& field) {
      if (auto it = entry.find(key); it != entry.end() && it->is_string()) field = it->get<std::string>();
    };
    auto flag_of = [&](const char* key, bool& field) {
      if (auto it = entry.find(key); it != entry.end() && it->is_boolean()) field = it->get<bool>();
    };
    text_of("name", layer.name);
    flag_of("visible", layer.visible);
    flag_of("current", layer.current);
    text_of("color", layer.color);
    flag_of("locked", layer.locked);
    out.push_back(std::move(layer));
  }
  return out;
}

}  // namespace engine
