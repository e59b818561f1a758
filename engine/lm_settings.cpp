/*
 * Converts preferences between a JSON object and typed fields, and ties one record to a defaults
 * store. Loading keeps the whole object in extra and then picks out the known keys; saving lays
 * the fields over that copy, so unknown keys survive. LmPrefUIObj loads once, at construction, and
 * a later change to settings reaches the store only through save_pref.
 */
#include "engine/lm_settings.h"

namespace {

// Leaves out untouched when the key is missing, null or of another type, so a bad value costs one
// setting and not the whole load. is_number also accepts integers: a stored 12 reads as 12.0.
template <class T>
void read_opt(const nlohmann::ordered_json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (it->is_number()) out = it->get<double>();
  } else {
    if (it->is_string()) out = it->get<std::string>();
  }
}

void read_bool(const nlohmann::ordered_json& j, const char* key, bool& out) {
  std::optional<bool> v;
  read_opt(j, key, v);
  if (v) out = *v;
}

// An empty optional has to erase its key: j starts as a copy of extra, so the value loaded earlier
// would otherwise be saved again.
template <class T>
void write_opt(nlohmann::ordered_json& j, const char* key, const std::optional<T>& v) {
  if (v)
    j[key] = *v;
  else
    j.erase(key);
}

}  // namespace

LmSettings LmSettings::fromJSON(const nlohmann::ordered_json& j) {
  LmSettings s;
  if (!j.is_object()) return s;
  s.extra = j;
  read_bool(j, "view_rulers", s.view_rulers);
  read_bool(j, "view_wireframes", s.view_wireframes);
  read_bool(j, "pixel_perfect", s.pixel_perfect);
  read_bool(j, "pixel_preview", s.pixel_preview);
  read_opt(j, "realtime_zoom", s.realtime_zoom);
  read_opt(j, "lut_preview", s.lut_preview);
  read_opt(j, "lut_preview_path", s.lut_preview_path);
  if (auto it = j.find("units"); it != j.end() && it->is_string()) s.units = it->get<std::string>();
  read_opt(j, "paint_fill_shape", s.paint_fill_shape);
  read_opt(j, "paint_stroke_shape", s.paint_stroke_shape);
  read_opt(j, "paint_fill_text", s.paint_fill_text);
  read_opt(j, "paint_stroke_text", s.paint_stroke_text);
  read_opt(j, "stroke_width_shape", s.stroke_width_shape);
  read_opt(j, "font_family_text", s.font_family_text);
  read_opt(j, "font_size_text", s.font_size_text);
  read_opt(j, "gpu_window_open", s.gpu_window_open);
  return s;
}

nlohmann::ordered_json LmSettings::toJSON() const {
  // extra is a public field that can hold any JSON; an array or a string there could not take the
  // keys below.
  nlohmann::ordered_json j = extra.is_object() ? extra : nlohmann::ordered_json::object();
  j["view_rulers"] = view_rulers;
  j["view_wireframes"] = view_wireframes;
  j["pixel_perfect"] = pixel_perfect;
  j["pixel_preview"] = pixel_preview;
  write_opt(j, "realtime_zoom", realtime_zoom);
  write_opt(j, "lut_preview", lut_preview);
  write_opt(j, "lut_preview_path", lut_preview_path);
  j["units"] = units;
  write_opt(j, "paint_fill_shape", paint_fill_shape);
  write_opt(j, "paint_stroke_shape", paint_stroke_shape);
  write_opt(j, "paint_fill_text", paint_fill_text);
  write_opt(j, "paint_stroke_text", paint_stroke_text);
  write_opt(j, "stroke_width_shape", stroke_width_shape);
  write_opt(j, "font_family_text", font_family_text);
  write_opt(j, "font_size_text", font_size_text);
  write_opt(j, "gpu_window_open", gpu_window_open);
  return j;
}

LmPrefUIObj::LmPrefUIObj(std::shared_ptr<kb::Defaults> defaults) : defaults_(std::move(defaults)) {
  // If the standard store is null too, the record keeps its defaults and save_pref answers false.
  if (!defaults_) defaults_ = kb::Defaults::standard();
  if (defaults_)
    if (auto d = defaults_->dictionaryValue("settings")) settings = LmSettings::fromJSON(*d);
}

// Built on the first call and never deleted, so the reference stays valid during static
// destruction at exit.
LmPrefUIObj& LmPrefUIObj::shared() {
  static LmPrefUIObj* obj = new LmPrefUIObj;
  return *obj;
}

bool LmPrefUIObj::save_pref() {
  if (!defaults_) return false;
  return defaults_->setDictionary("settings", settings.toJSON()).ok();
}
