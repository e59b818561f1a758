#pragma once
// The value records the web editor bridge exchanges with its page: the
// selection's paint boxes, the colour assignment it sends, the context-panel
// menu, undo counts and colour-pick reports. Each reads and writes JSON with
// its field names as keys. Reading is strict: a required key that is missing
// or null, or any value of the wrong JSON type, fails the whole record and
// no partly read record comes back. Optional fields that hold nothing are
// left out when written.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.h"

namespace engine {

using TextMap = std::map<std::string, std::string>;

struct SVGSinglePaintBoxModel {
  std::optional<std::int64_t> alpha;
  std::optional<std::string> type;
  std::optional<std::string> solidColor;
  bool operator==(const SVGSinglePaintBoxModel&) const = default;
};

struct SVGSinglePaintBoxInfoModel {
  std::optional<TextMap> rect;
  std::optional<TextMap> defs;
  std::optional<TextMap> grad;
  std::optional<SVGSinglePaintBoxModel> paint;
  std::string type;
  bool operator==(const SVGSinglePaintBoxInfoModel&) const = default;
};

struct NorvPaintBoxModel {
  std::optional<SVGSinglePaintBoxInfoModel> fill;
  std::optional<SVGSinglePaintBoxInfoModel> stroke;
  std::optional<SVGSinglePaintBoxInfoModel> canvas;
  bool operator==(const NorvPaintBoxModel&) const = default;

  // The record from the page's JSON text; the decoder's error otherwise.
  static kb::Result<NorvPaintBoxModel> from_json_string(std::string_view text);
};

struct SVGSinglePaintBoxAssignModel {
  std::string type;
  std::string newColor;
  bool operator==(const SVGSinglePaintBoxAssignModel&) const = default;
};

struct NorvSingleMenuModel {
  std::string text;
  std::string id;
  std::int64_t disabled = 0;

  // One item from the page's dictionary; missing or mistyped values take
  // their defaults.
  static std::shared_ptr<NorvSingleMenuModel> from_dict(const nlohmann::json& item);
  // The label without its shortcut: cut at the first of "⌘", "⌫", "+", "Ctrl"
  // in that order, spaces kept.
  std::string text_without_shortcut() const;
};

struct NorvMenuModel {
  std::vector<std::shared_ptr<NorvSingleMenuModel>> menu_items;
  std::map<std::string, std::shared_ptr<NorvSingleMenuModel>> menu_items_dict;
  std::int64_t wireframe = 0;
  std::int64_t rulers = 1;

  // The page's context-panel state; none when "menu" is missing or is not a
  // list of dictionaries.
  static std::shared_ptr<NorvMenuModel> from_dict(const nlohmann::json& dict);
};

struct NorvUndoRedoModel {
  std::int64_t redo = 0;
  std::int64_t undo = 0;
};

struct NorvColorPickModel {
  std::optional<std::string> solidColor = std::string();
  std::optional<std::string> type = std::string();
  std::optional<std::int64_t> alpha = 100;
};

struct NorvColorPickContainerModel {
  std::optional<std::string> newColor = std::string();
  std::optional<NorvColorPickModel> paint;
  std::optional<std::string> type = std::string();
};

// JSON both ways. Readers throw nothing: they answer the decoder's error.
nlohmann::ordered_json to_json_value(const SVGSinglePaintBoxModel& v);
nlohmann::ordered_json to_json_value(const SVGSinglePaintBoxInfoModel& v);
nlohmann::ordered_json to_json_value(const NorvPaintBoxModel& v);
nlohmann::ordered_json to_json_value(const SVGSinglePaintBoxAssignModel& v);
nlohmann::ordered_json to_json_value(const NorvSingleMenuModel& v);
nlohmann::ordered_json to_json_value(const NorvMenuModel& v);
nlohmann::ordered_json to_json_value(const NorvUndoRedoModel& v);
nlohmann::ordered_json to_json_value(const NorvColorPickModel& v);
nlohmann::ordered_json to_json_value(const NorvColorPickContainerModel& v);

kb::Result<SVGSinglePaintBoxModel> read_paint(const nlohmann::json& j);
kb::Result<SVGSinglePaintBoxInfoModel> read_paint_info(const nlohmann::json& j);
kb::Result<NorvPaintBoxModel> read_paint_box(const nlohmann::json& j);
kb::Result<SVGSinglePaintBoxAssignModel> read_assign(const nlohmann::json& j);
kb::Result<NorvSingleMenuModel> read_menu_item(const nlohmann::json& j);
kb::Result<NorvMenuModel> read_menu(const nlohmann::json& j);
kb::Result<NorvUndoRedoModel> read_undo_redo(const nlohmann::json& j);
kb::Result<NorvColorPickModel> read_color_pick(const nlohmann::json& j);
kb::Result<NorvColorPickContainerModel> read_color_pick_container(const nlohmann::json& j);

// The pretty-printed JSON text of a record (jsonText(to_json_value(r))), or
// "not convertible" when it cannot be written as UTF-8 text.
std::string jsonText(const nlohmann::ordered_json& value);

}  // namespace engine
