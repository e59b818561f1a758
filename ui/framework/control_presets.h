#pragma once
// Named presets of the adjustment and effect dialogs, kept in the user
// defaults under "lv.presets." + control + "." + name (one JSON object per
// preset, stored as data), and the preset bar's model: the saved names, the
// chosen one, save, delete, set as default, reset to default. The bar knows
// nothing of the dialog's parameters: it captures and applies dictionaries.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/result.h"

namespace kb {
class Defaults;
}

namespace ui {

// One parameter value: a number or a text.
struct NorvPresetValue {
  std::variant<double, std::string> v;
  static NorvPresetValue number(double d) { return {d}; }
  static NorvPresetValue text(std::string s) { return {std::move(s)}; }
  bool isNumber() const { return v.index() == 0; }
  bool operator==(const NorvPresetValue&) const = default;
};
using NorvPreset = std::map<std::string, NorvPresetValue>;

// "lv.presets." + control + "." + name.
std::string presetKey(const std::string& control, const std::string& name);
// The JSON text of a preset and back; a member that is neither a number nor
// a string fails the whole preset with "not a number or string".
std::string encodePreset(const NorvPreset& values);
kb::Result<NorvPreset> decodePreset(std::string_view json);

std::optional<NorvPreset> readPreset(kb::Defaults& d, const std::string& key);
void writePreset(kb::Defaults& d, const NorvPreset& values, const std::string& key);
// The saved names of a control, "__default__" and empty names left out,
// sorted without regard to letter case.
std::vector<std::string> presetNames(kb::Defaults& d, const std::string& control);
// Stores under the trimmed name; nothing for an empty name or "__default__".
void savePreset(kb::Defaults& d, const NorvPreset& values, const std::string& name, const std::string& control);
NorvPreset defaultValues(kb::Defaults& d, const std::string& control, const NorvPreset& factory);

// The number (or the decimal text) under key, rounded halves away from
// zero; `fallback` when missing, not a number, not finite or outside the
// 64-bit range.
std::int64_t presetInt(const NorvPreset& values, const std::string& key, std::int64_t fallback);
bool presetBool(const NorvPreset& values, const std::string& key, bool fallback);

// The pop-up's selection when no saved preset is chosen: U+0000 + "custom".
const std::string& presetCustomTag();

enum class NorvPresetBarVariant { dark, system };

class NorvControlPresetBarModel {
 public:
  NorvControlPresetBarModel(std::shared_ptr<kb::Defaults> defaults, std::string control, NorvPreset factory);

  std::function<NorvPreset()> capture;
  std::function<void(const NorvPreset&)> apply;
  NorvPresetBarVariant variant = NorvPresetBarVariant::system;

  const std::vector<std::string>& names() const { return names_; }
  const std::string& selection() const { return selection_; }
  bool showingSaveSheet() const { return showing_save_sheet_; }
  std::string draftName;

  struct Item {
    std::string title, tag;
    bool divider = false;
  };
  // "Custom", then a divider and the names when there are any.
  std::vector<Item> items() const;
  double spacing() const { return variant == NorvPresetBarVariant::dark ? 14 : 8; }
  double popupWidth() const { return variant == NorvPresetBarVariant::dark ? 415 : 200; }

  void shown();
  // The pop-up's choice: a saved preset is applied when it reads.
  void select(const std::string& tag);
  void beginSave();
  bool saveEnabled() const;
  void save();
  void cancelSave() { showing_save_sheet_ = false; }
  bool deleteEnabled() const { return selection_ != presetCustomTag(); }
  void deletePreset();
  void setAsDefault();
  void resetToDefault();

 private:
  std::shared_ptr<kb::Defaults> defaults_;
  std::string control_;
  NorvPreset factory_;
  std::vector<std::string> names_;
  std::string selection_;
  bool showing_save_sheet_ = false;
};

}  // namespace ui
