#pragma once
// The preferences record and its shared holder, as far as the edit engine
// and the document manager read and write it. It is stored as one JSON
// object under the user-defaults key "settings"; keys this record does not
// know are kept as they are when it is saved again.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/defaults.h"

struct LmSettings {
  bool view_rulers = false;
  bool view_wireframes = false;
  bool pixel_perfect = false;
  bool pixel_preview = false;
  std::optional<bool> realtime_zoom;
  std::optional<bool> lut_preview;
  std::optional<std::string> lut_preview_path;
  std::string units = "points";
  std::optional<std::string> paint_fill_shape;
  std::optional<std::string> paint_stroke_shape;
  std::optional<std::string> paint_fill_text;
  std::optional<std::string> paint_stroke_text;
  std::optional<double> stroke_width_shape;
  std::optional<std::string> font_family_text;
  std::optional<double> font_size_text;
  std::optional<bool> gpu_window_open;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();  // keys of other parts of the program

  static LmSettings fromJSON(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJSON() const;
};

class LmPrefUIObj {
 public:
  // Reads "settings" from the given store (the standard one when null).
  explicit LmPrefUIObj(std::shared_ptr<kb::Defaults> defaults = nullptr);
  static LmPrefUIObj& shared();

  LmSettings settings;
  // Stores the record as JSON under "settings"; false when the store failed.
  bool save_pref();

 private:
  std::shared_ptr<kb::Defaults> defaults_;
};
