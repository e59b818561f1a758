/*
 * Builds a map from 24-bit RGB colours to CMYK fractions out of the swatch list embedded in SVG
 * text. The attribute value is freed of entities, Base64-decoded unless it already looks like a
 * JSON array, and handed to the JSON reader with a test for whether a swatch is used. Input that
 * cannot be read gives an empty map, not an error. The colour-mode check builds the map only when
 * the document's own mode attribute does not decide.
 */
#include "canvas/export/cmyk_swatches.h"

#include <charconv>
#include <optional>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "util/base64.h"
#include "util/string_ext.h"

namespace svgexport {
namespace {

// The value of the first `name="...` in the text (double quotes only).
std::optional<std::string_view> first_attr_value(std::string_view text, std::string_view name) {
  const std::string needle = std::string(name) + "=\"";
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + needle.size();
  const std::size_t end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(start, end - start);
}

// Builds the result in one pass, so replaced text is not searched again. `from` must not be empty,
// or the scan would never advance. `p` still being 0 at the end means there was no match, and `s`
// is left alone.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t p = 0;
  while (true) {
    const std::size_t at = s.find(from, p);
    if (at == std::string::npos) break;
    out.append(s, p, at - p);
    out.append(to);
    p = at + from.size();
  }
  if (p == 0) return;
  out.append(s, p);
  s = std::move(out);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<nlohmann::json> parse_swatch_list(std::string_view bytes) {
  // With exceptions off, a syntax error comes back as a discarded value, which triggers the second
  // attempt.
  nlohmann::json j = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (j.is_discarded()) {
    // Text that is not UTF-8 is read one character per byte.
    j = nlohmann::json::parse(kb::latin1_to_utf8(bytes), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
  }
  return j;
}

}  // namespace

CmykSwatchMap cmyk_swatches_from_json(std::string_view json,
                                      const std::function<bool(const std::string&, const std::string&)>& used) {
  CmykSwatchMap map;
  const std::optional<nlohmann::json> list = parse_swatch_list(json);
  if (!list || !list->is_array() || list->empty()) return map;
  // One entry without name, hex or id rejects the whole list, and this runs before anything is
  // stored, so the map is still empty. Faults found in the next loop drop just that entry.
  for (const nlohmann::json& e : *list)
    if (!e.is_object() || !e.contains("name") || !e.contains("hex") || !e.contains("id")) return map;
  for (const nlohmann::json& e : *list) {
    const auto number = [&](const char* key) -> std::optional<double> {
      const auto it = e.find(key);
      if (it == e.end() || !it->is_number()) return std::nullopt;
      return it->get<double>();
    };
    const std::optional<double> c = number("c"), m = number("m"), y = number("y"), k = number("k");
    // An entry lacking any of the four numbers is not a CMYK swatch and is passed over.
    if (!c || !m || !y || !k) continue;
    const nlohmann::json& hex_value = e["hex"];
    if (!hex_value.is_string()) continue;
    const std::string hex = ascii_lower(hex_value.get<std::string>());
    if (hex == "none" || hex.size() != 7 || hex[0] != '#') continue;
    std::uint32_t key = 0;
    const auto r = std::from_chars(hex.data() + 1, hex.data() + hex.size(), key, 16);
    // The parse must consume all six digits: "#12zz00" stops after "12" and is dropped, while
    // "#ff8000" gives key 0xff8000.
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) continue;
    const nlohmann::json& id_value = e["id"];
    // An id that is not a string is compared by its JSON text, so the number 7 matches an
    // attribute value of "7".
    const std::string id = id_value.is_string() ? id_value.get<std::string>() : id_value.dump();
    if (used && !used(id, hex)) continue;
    // try_emplace keeps the first swatch when several share one RGB value. Percentages become
    // fractions here: 50 is stored as 0.5.
    map.try_emplace(key, Cmyk{*c / 100, *m / 100, *y / 100, *k / 100});
  }
  return map;
}

CmykSwatchMap read_cmyk_swatches(std::string_view svg) {
  const std::optional<std::string_view> raw = first_attr_value(svg, "se:swatches");
  if (!raw) return {};
  std::string value(*raw);
  if (value.find('&') != std::string::npos) {
    replace_all(value, "&quot;", "\"");
    replace_all(value, "&lt;", "<");
    replace_all(value, "&gt;", ">");
    // The ampersand has to come last: "&amp;lt;" must end as "&lt;", and unescaping "&amp;" first
    // would turn it into "<".
    replace_all(value, "&amp;", "&");
  }
  std::string json;
  if (!value.empty() && value[0] == '[') {
    json = std::move(value);
  } else {
    std::optional<std::string> decoded = kb::base64_decode(value);
    if (!decoded) return {};
    json = std::move(*decoded);
  }

  std::unordered_set<std::string> used_ids;
  for (const std::string_view attr : {std::string_view("se:fill-swatch=\""), std::string_view("se:stroke-swatch=\"")}) {
    std::size_t p = 0;
    while (true) {
      const std::size_t at = svg.find(attr, p);
      if (at == std::string_view::npos) break;
      const std::size_t start = at + attr.size();
      const std::size_t end = svg.find('"', start);
      if (end == std::string_view::npos) break;
      used_ids.emplace(svg.substr(start, end - start));
      p = end + 1;
    }
  }
  // The hex strings handed to the predicate are lower case, so the text is lowered once here for a
  // plain substring search.
  const std::string lower = ascii_lower(svg);
  return cmyk_swatches_from_json(json, [&](const std::string& id, const std::string& hex) {
    return used_ids.count(id) > 0 || lower.find(hex) != std::string::npos;
  });
}

bool svg_prefers_cmyk(std::string_view svg) {
  if (const std::optional<std::string_view> mode = first_attr_value(svg, "data-norv-color-mode")) {
    const std::string v = ascii_lower(*mode);
    if (v == "cmyk") return true;
    if (v == "rgb") return false;
  }
  return !read_cmyk_swatches(svg).empty();
}

}  // namespace svgexport
