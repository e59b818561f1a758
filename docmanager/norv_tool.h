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

namespace docmanager {

enum class norv_tool : std::uint8_t {
  tool_fhpath, tool_spray, tool_eraser, tool_line, tool_rect, tool_ellipse, tool_rounded_rect, tool_polygon,
  tool_star, tool_path, tool_add_anchor, tool_del_anchor, tool_convert_anchor, tool_text, tool_text_path,
  tool_text_paragraph, tool_text_paragraph_skia, tool_text_pencil, tool_zoom, tool_eyedropper, tool_scissor,
  tool_measure, tool_gradient, tool_selection, tool_direct_select, tool_rotate, tool_scale, tool_reflect,
  tool_shear, tool_hand,
  tool_marquee_rect, tool_marquee_ellipse, tool_lasso, tool_lasso_polygonal, tool_wand, tool_move_layer,
  tool_pencil_raster, tool_paintbrush, tool_airbrush, tool_eraser_raster, tool_stamp, tool_smudge, tool_blur,
  tool_sharpen, tool_dodge, tool_burn, tool_sponge, tool_spot_heal, tool_heal, tool_bucket,
  tool_gradient_raster, tool_line_raster, tool_crop, tool_straighten,
};

inline constexpr std::size_t kNorvToolCount = 54;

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
