/*
 * Converts the bridge's records to and from JSON with two families of readers and one of writers.
 * The strict readers check for an object, then pull out fields through small helpers; the first
 * bad field ends the read through TRY_FIELD, and an enclosing reader prefixes its own key to the
 * message. The two from_dict functions are lenient about field values and use defaults instead.
 * Writers build ordered JSON, so keys come out in the order the code adds them, and jsonText turns
 * that into text. No state is kept between calls.
 */
#include "engine/bridge_records.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace engine {

using J = nlohmann::json;
using OJ = nlohmann::ordered_json;

namespace {

// Enclosing readers wrap an inner message again, so the text spells the path: a fractional alpha
// in the fill's paint gives "fill": "paint": "alpha": expected a whole number.
kb::Error wrong(std::string_view key, std::string_view what) {
  return kb::make_error("\"" + std::string(key) + "\": " + std::string(what));
}

// Null counts as missing throughout the strict readers. A false answer also means the key exists,
// so the callers' at(key) cannot throw.
bool is_null_or_missing(const J& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null();
}

// Reads obj[key] into out: missing or null leaves none when optional and
// fails when required; another JSON type fails either way.
std::optional<kb::Error> opt_text(const J& obj, const char* key, std::optional<std::string>& out) {
  out.reset();
  if (is_null_or_missing(obj, key)) return std::nullopt;
  const J& v = obj.at(key);
  if (!v.is_string()) return wrong(key, "expected a text");
  out = v.get<std::string>();
  return std::nullopt;
}

// An empty text passes, since only presence and type are checked; on failure out keeps what it
// held.
std::optional<kb::Error> req_text(const J& obj, const char* key, std::string& out) {
  if (is_null_or_missing(obj, key)) return wrong(key, "required");
  const J& v = obj.at(key);
  if (!v.is_string()) return wrong(key, "expected a text");
  out = v.get<std::string>();
  return std::nullopt;
}

// Accepts a float that has no fraction, because JSON writers may print 3 as 3.0: 3.0 gives 3 and
// 3.5 is refused. On false, out is untouched, which int_or and the optional reader rely on.
bool record_whole_number(const J& v, std::int64_t& out) {
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bound sits just under 2^63 (about 9.223e18); casting a double beyond the int64 range is
    // undefined, so this test must come before the cast.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) return false;
    out = static_cast<std::int64_t>(d);
    return true;
  }
  return false;
}

// Resets out first, so a default set by the record's struct does not survive a missing key.
std::optional<kb::Error> opt_int(const J& obj, const char* key, std::optional<std::int64_t>& out) {
  out.reset();
  if (is_null_or_missing(obj, key)) return std::nullopt;
  std::int64_t n = 0;
  if (!record_whole_number(obj.at(key), n)) return wrong(key, "expected a whole number");
  out = n;
  return std::nullopt;
}

std::optional<kb::Error> req_int(const J& obj, const char* key, std::int64_t& out) {
  if (is_null_or_missing(obj, key)) return wrong(key, "required");
  if (!record_whole_number(obj.at(key), out)) return wrong(key, "expected a whole number");
  return std::nullopt;
}

// The map is built aside and moved in only when each value proved to be a text. An empty object
// yields a present but empty map, which put writes back as {}, unlike none.
std::optional<kb::Error> opt_map(const J& obj, const char* key, std::optional<TextMap>& out) {
  out.reset();
  if (is_null_or_missing(obj, key)) return std::nullopt;
  const J& v = obj.at(key);
  if (!v.is_object()) return wrong(key, "expected an object of texts");
  TextMap m;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return wrong(key, "expected an object of texts");
    m[it.key()] = it.value().get<std::string>();
  }
  out = std::move(m);
  return std::nullopt;
}

kb::Error not_object() { return kb::make_error("expected a JSON object"); }

// Returns the field's error from the enclosing reader, so it fits only functions whose result type
// can be built from a kb::Error. It expands to a bare if, so do not place it before an else.
#define TRY_FIELD(expr)            \
  if (auto e_ = (expr)) return *e_;

// Presence decides, not content: an empty text or a zero is still written, and only none leaves
// the key out.
void put(OJ& o, const char* key, const std::optional<std::string>& v) {
  if (v) o[key] = *v;
}
void put(OJ& o, const char* key, const std::optional<std::int64_t>& v) {
  if (v) o[key] = *v;
}
void put(OJ& o, const char* key, const std::optional<TextMap>& v) {
  if (!v) return;
  OJ m = OJ::object();
  for (const auto& [k, x] : *v) m[k] = x;
  o[key] = std::move(m);
}

}  // namespace

// ---------------------------------------------------------------------------
// Paint boxes
// ---------------------------------------------------------------------------

OJ to_json_value(const SVGSinglePaintBoxModel& v) {
  OJ o = OJ::object();
  put(o, "alpha", v.alpha);
  put(o, "type", v.type);
  put(o, "solidColor", v.solidColor);
  return o;
}

// The type is written unconditionally because read_paint_info requires it; the other fields may be
// absent.
OJ to_json_value(const SVGSinglePaintBoxInfoModel& v) {
  OJ o = OJ::object();
  put(o, "rect", v.rect);
  put(o, "defs", v.defs);
  put(o, "grad", v.grad);
  if (v.paint) o["paint"] = to_json_value(*v.paint);
  o["type"] = v.type;
  return o;
}

OJ to_json_value(const NorvPaintBoxModel& v) {
  OJ o = OJ::object();
  if (v.fill) o["fill"] = to_json_value(*v.fill);
  if (v.stroke) o["stroke"] = to_json_value(*v.stroke);
  if (v.canvas) o["canvas"] = to_json_value(*v.canvas);
  return o;
}

OJ to_json_value(const SVGSinglePaintBoxAssignModel& v) {
  OJ o = OJ::object();
  o["type"] = v.type;
  o["newColor"] = v.newColor;
  return o;
}

kb::Result<SVGSinglePaintBoxModel> read_paint(const J& j) {
  if (!j.is_object()) return not_object();
  SVGSinglePaintBoxModel m;
  TRY_FIELD(opt_int(j, "alpha", m.alpha));
  TRY_FIELD(opt_text(j, "type", m.type));
  TRY_FIELD(opt_text(j, "solidColor", m.solidColor));
  return m;
}

kb::Result<SVGSinglePaintBoxInfoModel> read_paint_info(const J& j) {
  if (!j.is_object()) return not_object();
  SVGSinglePaintBoxInfoModel m;
  TRY_FIELD(opt_map(j, "rect", m.rect));
  TRY_FIELD(opt_map(j, "defs", m.defs));
  TRY_FIELD(opt_map(j, "grad", m.grad));
  if (!is_null_or_missing(j, "paint")) {
    auto p = read_paint(j.at("paint"));
    if (!p) return wrong("paint", p.error().message);
    m.paint = *p;
  }
  TRY_FIELD(req_text(j, "type", m.type));
  return m;
}

kb::Result<NorvPaintBoxModel> read_paint_box(const J& j) {
  if (!j.is_object()) return not_object();
  NorvPaintBoxModel m;
  // Pairs each key with the address of its optional, so one body serves the three slots. A slot
  // that is absent stays none, and {} therefore reads as a valid record with no slots filled.
  for (auto [key, slot] : {std::pair{"fill", &m.fill}, std::pair{"stroke", &m.stroke}, std::pair{"canvas", &m.canvas}}) {
    if (is_null_or_missing(j, key)) continue;
    auto t = read_paint_info(j.at(key));
    if (!t) return wrong(key, t.error().message);
    *slot = *t;
  }
  return m;
}

kb::Result<NorvPaintBoxModel> NorvPaintBoxModel::from_json_string(std::string_view text) {
  // The last argument turns parse exceptions off; malformed text comes back as a discarded value
  // instead. Well-formed text that is not an object, such as [], passes this check and is refused
  // by read_paint_box.
  J j = J::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return kb::make_error("the paint box is not JSON");
  return read_paint_box(j);
}

kb::Result<SVGSinglePaintBoxAssignModel> read_assign(const J& j) {
  if (!j.is_object()) return not_object();
  SVGSinglePaintBoxAssignModel m;
  TRY_FIELD(req_text(j, "type", m.type));
  TRY_FIELD(req_text(j, "newColor", m.newColor));
  return m;
}

// ---------------------------------------------------------------------------
// Menu, undo and colour-pick models
// ---------------------------------------------------------------------------

namespace {

std::string record_text_or(const J& d, const char* key, std::string fallback) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only numbers count: a JSON true or the text "1" gives the fallback, as does a fraction.
std::int64_t int_or(const J& d, const char* key, std::int64_t fallback) {
  auto it = d.find(key);
  std::int64_t n = 0;
  return it != d.end() && record_whole_number(*it, n) ? n : fallback;
}

}  // namespace

// A non-object gives a blank item rather than null, so the result can be dereferenced unchecked.
std::shared_ptr<NorvSingleMenuModel> NorvSingleMenuModel::from_dict(const J& item) {
  auto m = std::make_shared<NorvSingleMenuModel>();
  if (!item.is_object()) return m;
  m->text = record_text_or(item, "text", "");
  m->id = record_text_or(item, "id", "");
  m->disabled = int_or(item, "disabled", 0);
  return m;
}

// There is no break after a cut, so each marker is sought in what the previous ones left, and the
// earliest marker in the label wins. "Copy Ctrl+C" is cut at "+" to "Copy Ctrl", then at "Ctrl" to
// "Copy " with its trailing space.
std::string NorvSingleMenuModel::text_without_shortcut() const {
  std::string t = text;
  for (std::string_view marker : {std::string_view("\u2318"), std::string_view("\u232B"), std::string_view("+"),
                                  std::string_view("Ctrl")}) {
    const std::size_t at = t.find(marker);
    if (at != std::string::npos) t.resize(at);
  }
  return t;
}

// A missing rulers value reads as 0 here, while a default-built model holds 1.
std::shared_ptr<NorvMenuModel> NorvMenuModel::from_dict(const J& dict) {
  if (!dict.is_object()) return nullptr;
  auto m = std::make_shared<NorvMenuModel>();
  m->wireframe = int_or(dict, "wireframe", 0);
  m->rulers = int_or(dict, "rulers", 0);
  auto menu = dict.find("menu");
  if (menu == dict.end() || !menu->is_array()) return nullptr;
  // Checked before any item is built, because the item's from_dict would turn a non-object into a
  // blank entry instead of refusing the list.
  for (const J& item : *menu)
    if (!item.is_object()) return nullptr;
  for (const J& item : *menu) m->menu_items.push_back(NorvSingleMenuModel::from_dict(item));
  // The map shares its items with the list, so a change through one shows in the other. With a
  // repeated id the list keeps both items and the map holds the later one; items without an id
  // land under the empty key.
  for (const auto& item : m->menu_items) m->menu_items_dict[item->id] = item;
  return m;
}

OJ to_json_value(const NorvSingleMenuModel& v) {
  OJ o = OJ::object();
  o["text"] = v.text;
  o["id"] = v.id;
  o["disabled"] = v.disabled;
  return o;
}

// Writes each item out in full in both the list and the map, and dereferences the pointers
// unchecked, so neither container may hold null.
OJ to_json_value(const NorvMenuModel& v) {
  OJ o = OJ::object();
  OJ items = OJ::array();
  for (const auto& i : v.menu_items) items.push_back(to_json_value(*i));
  OJ dict = OJ::object();
  for (const auto& [k, i] : v.menu_items_dict) dict[k] = to_json_value(*i);
  o["menu_items"] = std::move(items);
  o["menu_items_dict"] = std::move(dict);
  o["wireframe"] = v.wireframe;
  o["rulers"] = v.rulers;
  return o;
}

kb::Result<NorvSingleMenuModel> read_menu_item(const J& j) {
  if (!j.is_object()) return not_object();
  NorvSingleMenuModel m;
  TRY_FIELD(req_text(j, "text", m.text));
  TRY_FIELD(req_text(j, "id", m.id));
  TRY_FIELD(req_int(j, "disabled", m.disabled));
  return m;
}

// Reads the form to_json_value writes, not the page's "menu" form. List and map get separate item
// objects here, unlike in from_dict, and a map key is not compared with its item's id.
kb::Result<NorvMenuModel> read_menu(const J& j) {
  if (!j.is_object()) return not_object();
  NorvMenuModel m;
  if (is_null_or_missing(j, "menu_items")) return wrong("menu_items", "required");
  const J& items = j.at("menu_items");
  if (!items.is_array()) return wrong("menu_items", "expected a list");
  for (const J& i : items) {
    auto item = read_menu_item(i);
    if (!item) return wrong("menu_items", item.error().message);
    m.menu_items.push_back(std::make_shared<NorvSingleMenuModel>(*item));
  }
  if (is_null_or_missing(j, "menu_items_dict")) return wrong("menu_items_dict", "required");
  const J& dict = j.at("menu_items_dict");
  if (!dict.is_object()) return wrong("menu_items_dict", "expected an object");
  for (auto it = dict.begin(); it != dict.end(); ++it) {
    auto item = read_menu_item(it.value());
    if (!item) return wrong("menu_items_dict", item.error().message);
    m.menu_items_dict[it.key()] = std::make_shared<NorvSingleMenuModel>(*item);
  }
  TRY_FIELD(req_int(j, "wireframe", m.wireframe));
  TRY_FIELD(req_int(j, "rulers", m.rulers));
  return m;
}

OJ to_json_value(const NorvUndoRedoModel& v) {
  OJ o = OJ::object();
  o["redo"] = v.redo;
  o["undo"] = v.undo;
  return o;
}

kb::Result<NorvUndoRedoModel> read_undo_redo(const J& j) {
  if (!j.is_object()) return not_object();
  NorvUndoRedoModel m;
  TRY_FIELD(req_int(j, "redo", m.redo));
  TRY_FIELD(req_int(j, "undo", m.undo));
  return m;
}

OJ to_json_value(const NorvColorPickModel& v) {
  OJ o = OJ::object();
  put(o, "solidColor", v.solidColor);
  put(o, "type", v.type);
  put(o, "alpha", v.alpha);
  return o;
}

OJ to_json_value(const NorvColorPickContainerModel& v) {
  OJ o = OJ::object();
  put(o, "newColor", v.newColor);
  if (v.paint) o["paint"] = to_json_value(*v.paint);
  put(o, "type", v.type);
  return o;
}

// A missing key clears the struct's default: without alpha the result holds none, not 100.
kb::Result<NorvColorPickModel> read_color_pick(const J& j) {
  if (!j.is_object()) return not_object();
  NorvColorPickModel m;
  TRY_FIELD(opt_text(j, "solidColor", m.solidColor));
  TRY_FIELD(opt_text(j, "type", m.type));
  TRY_FIELD(opt_int(j, "alpha", m.alpha));
  return m;
}

kb::Result<NorvColorPickContainerModel> read_color_pick_container(const J& j) {
  if (!j.is_object()) return not_object();
  NorvColorPickContainerModel m;
  TRY_FIELD(opt_text(j, "newColor", m.newColor));
  m.paint.reset();
  if (!is_null_or_missing(j, "paint")) {
    auto p = read_color_pick(j.at("paint"));
    if (!p) return wrong("paint", p.error().message);
    m.paint = *p;
  }
  TRY_FIELD(opt_text(j, "type", m.type));
  return m;
}

// dump throws on text that is not valid UTF-8; catching it here lets callers print any record
// without handling exceptions.
std::string jsonText(const OJ& value) {
  try {
    return value.dump(2);
  } catch (const nlohmann::json::exception&) {
    return "not convertible";
  }
}

#undef TRY_FIELD

}  // namespace engine
