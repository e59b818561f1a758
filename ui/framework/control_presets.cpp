/*
 * Stores named sets of dialog parameters as JSON bytes in the user defaults and drives the bar
 * that picks, saves and deletes them. Named sets share one key scheme, in which a reserved name
 * holds the control's default set. The bar model keeps a cached name list, filled by shown() and
 * read again after a save or delete, and reaches the dialog only through its capture and apply
 * callbacks.
 */
#include "ui/framework/control_presets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "util/defaults.h"
#include "util/json_io.h"

namespace ui {

namespace {

constexpr std::string_view kPrefix = "lv.presets.";
constexpr std::string_view kDefaultName = "__default__";

std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Folds ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// unchanged.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The whole text as a decimal number; none when it does not convert.
std::optional<double> decimal(std::string_view s) {
  // std::from_chars takes a minus sign but no plus sign, so "+5" has to lose its sign first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Text left over fails the whole value: "12px" stops at the "p" and gives none.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> numberOf(const NorvPresetValue& p) {
  if (p.isNumber()) return std::get<double>(p.v);
  return decimal(std::get<std::string>(p.v));
}

}  // namespace

std::string presetKey(const std::string& control, const std::string& name) {
  return std::string(kPrefix) + control + "." + name;
}

const std::string& presetCustomTag() {
  // Built from two strings because a literal starting with U+0000 would end there when read as a C
  // string. The leading U+0000 keeps the tag apart from a preset saved as plain "custom".
  static const std::string tag(std::string(1, '\0') + "custom");
  return tag;
}

std::string encodePreset(const NorvPreset& values) {
  kb::Json o = kb::Json::object();
  for (const auto& [k, v] : values) {
    if (v.isNumber())
      o[k] = std::get<double>(v.v);
    else
      o[k] = std::get<std::string>(v.v);
  }
  return o.dump();
}

kb::Result<NorvPreset> decodePreset(std::string_view json) {
  kb::Result<kb::Json> parsed = kb::parse_json(json);
  if (!parsed) return parsed.error();
  const kb::Json& o = *parsed;
  if (!o.is_object()) return kb::make_error("not a dictionary");
  NorvPreset out;
  for (auto it = o.begin(); it != o.end(); ++it) {
    // Integers become doubles here, since a preset value has only the one number type.
    if (it->is_number())
      out[it.key()] = NorvPresetValue::number(it->get<double>());
    else if (it->is_string())
      out[it.key()] = NorvPresetValue::text(it->get<std::string>());
    else
      return kb::make_error("not a number or string");
  }
  return out;
}

std::optional<NorvPreset> readPreset(kb::Defaults& d, const std::string& key) {
  std::optional<kb::Bytes> data = d.dataValue(key);
  if (!data) return std::nullopt;
  kb::Result<NorvPreset> p = decodePreset(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  // Unreadable data counts as no preset, so callers need only one fallback.
  if (!p) return std::nullopt;
  return std::move(p).value();
}

void writePreset(kb::Defaults& d, const NorvPreset& values, const std::string& key) {
  const std::string text = encodePreset(values);
  (void)d.setData(key, kb::Bytes(text.begin(), text.end()));
}

std::vector<std::string> presetNames(kb::Defaults& d, const std::string& control) {
  const std::string prefix = std::string(kPrefix) + control + ".";
  std::vector<std::string> names;
  const kb::Json all = d.snapshot();
  for (auto it = all.begin(); it != all.end(); ++it) {
    const std::string& k = it.key();
    // The size test also drops a key that is the bare prefix, with no name after it.
    if (k.size() <= prefix.size() || k.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = k.substr(prefix.size());
    if (name.empty() || name == kDefaultName) continue;
    names.push_back(std::move(name));
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    // Names equal but for case fall back to byte order, so "soft", "blur", "Blur" come out as
    // "Blur", "blur", "soft".
    return la != lb ? la < lb : a < b;
  });
  return names;
}

void savePreset(kb::Defaults& d, const NorvPreset& values, const std::string& name, const std::string& control) {
  const std::string n = trimmed(name);
  if (n.empty() || n == kDefaultName) return;
  writePreset(d, values, presetKey(control, n));
}

NorvPreset defaultValues(kb::Defaults& d, const std::string& control, const NorvPreset& factory) {
  if (std::optional<NorvPreset> p = readPreset(d, presetKey(control, std::string(kDefaultName)))) return *p;
  // Also reached when a stored default cannot be read.
  return factory;
}

std::int64_t presetInt(const NorvPreset& values, const std::string& key, std::int64_t fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  std::optional<double> v = numberOf(it->second);
  // std::from_chars also reads "inf" and "nan", which must not reach the integer cast.
  if (!v || !std::isfinite(*v)) return fallback;
  const double r = std::round(*v);
  // 2^63 itself does not fit; -2^63 does.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return fallback;
  return static_cast<std::int64_t>(r);
}

bool presetBool(const NorvPreset& values, const std::string& key, bool fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  std::optional<double> v = numberOf(it->second);
  if (!v) return fallback;
  // A number other than zero is true: the text "0.0" gives false and "2" true, while "yes" does
  // not convert and has already given the fallback.
  return *v != 0;
}

// ---------------------------------------------------------------------------
// The preset bar
// ---------------------------------------------------------------------------

NorvControlPresetBarModel::NorvControlPresetBarModel(std::shared_ptr<kb::Defaults> defaults, std::string control,
                                                     NorvPreset factory)
    : defaults_(std::move(defaults)),
      control_(std::move(control)),
      factory_(std::move(factory)),
      selection_(presetCustomTag()) {}

std::vector<NorvControlPresetBarModel::Item> NorvControlPresetBarModel::items() const {
  std::vector<Item> out{{"Custom", presetCustomTag(), false}};
  if (names_.empty()) return out;
  out.push_back({"", "", true});
  for (const std::string& n : names_) out.push_back({n, n, false});
  return out;
}

void NorvControlPresetBarModel::shown() { names_ = presetNames(*defaults_, control_); }

void NorvControlPresetBarModel::select(const std::string& tag) {
  if (tag == selection_) return;
  // Set before the read, so a preset that cannot be read stays selected while the dialog's values
  // are left alone.
  selection_ = tag;
  if (tag == presetCustomTag()) return;
  if (std::optional<NorvPreset> v = readPreset(*defaults_, presetKey(control_, tag)))
    if (apply) apply(*v);
}

void NorvControlPresetBarModel::beginSave() {
  draftName.clear();
  showing_save_sheet_ = true;
}

bool NorvControlPresetBarModel::saveEnabled() const { return !trimmed(draftName).empty(); }

void NorvControlPresetBarModel::save() {
  const std::string name = trimmed(draftName);
  if (!name.empty()) {
    savePreset(*defaults_, capture ? capture() : NorvPreset{}, name, control_);
    names_ = presetNames(*defaults_, control_);
    // Selecting the new name also reads the preset back and applies it, unless that name was
    // already selected.
    select(name);
  }
  showing_save_sheet_ = false;
}

void NorvControlPresetBarModel::deletePreset() {
  if (!deleteEnabled()) return;
  (void)defaults_->remove(presetKey(control_, selection_));
  names_ = presetNames(*defaults_, control_);
  // Set without an apply, so the dialog keeps its current values after the delete.
  selection_ = presetCustomTag();
}

void NorvControlPresetBarModel::setAsDefault() {
  // Goes past savePreset, which refuses the reserved name.
  writePreset(*defaults_, capture ? capture() : NorvPreset{}, presetKey(control_, std::string(kDefaultName)));
}

void NorvControlPresetBarModel::resetToDefault() {
  if (apply) apply(defaultValues(*defaults_, control_, factory_));
  selection_ = presetCustomTag();
}

}  // namespace ui
