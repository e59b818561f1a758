#pragma once
// The tools of both document kinds as one enumeration (0-29 vector, 30-53
// raster). The engine answers whether it supports a tool by its case
// number, so the enumeration lives with the engine; the document manager
// adds the tools' texts, titles, keys and menu rows.
#include <cstddef>
#include <cstdint>

namespace engine {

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

}  // namespace engine
