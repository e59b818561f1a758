#pragma once
// norv_tool: the 54 tools of both document kinds (0-29 vector, 30-53
// raster), each with its raw value (the identifier the canvas and the
// engine take), its title and its single-letter tool key, where it has one.
// Tools are written as their raw value wherever they are text.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/norv_tool.h"

namespace docmanager {

using engine::norv_tool;
using engine::kNorvToolCount;

// Every tool in declaration order.
const std::array<norv_tool, kNorvToolCount>& norv_tool_all_cases();
// The raw value ("select", "xrotate", "lvbrush"); the identifier handed to
// the canvas and the engine.
std::string_view norv_tool_raw_value(norv_tool t);
// The display title ("Selection"); not unique across the two kinds.
std::string_view norv_tool_title(norv_tool t);
// The tool whose raw value is exactly `raw`, or none.
std::optional<norv_tool> norv_tool_from_raw(std::string_view raw);
// The tool key the Tools menu shows (no modifiers), 0 when the tool has
// none.
char norv_tool_key(norv_tool t);
bool norv_tool_is_raster(norv_tool t);

// The Tools menu: its rows in order, and whether a separator comes before a
// row.
struct NorvToolMenuRow {
  norv_tool tool;
  bool separator_before;
};
const std::vector<NorvToolMenuRow>& norv_tools_menu_rows();

}  // namespace docmanager
