#pragma once
// Brush tips: the small 8-bit mask a painting tool stamps at every mark, with
// one or three planes of the colour each tip pixel paints. The 24 built-in
// tips come from a formula, others from a template or the custom brush the
// user defined from a selection. Also here: the mask shapers pressure and fade
// use, the stamp's loaders that fill a tip's colour planes from document
// planes, and the plane helpers of the painting tools.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

struct TesselTip {
  TesselPoint size;      // v = rows, h = columns, both >= 1
  TesselPoint hot_spot;  // the tip pixel placed on the pointer
  std::uint8_t* mask;        // rows x columns paint strengths
  std::uint8_t* scratch;     // the effective mask of the current mark
  std::uint8_t* saved_mask;  // the unshaped mask while pressure or fade reshape `mask`; the smudge's carry
  std::uint8_t* colour_planes[3];  // the second and third are null for a one-colour tip
};

inline constexpr std::int32_t TESSEL_CUSTOM_BRUSH_SIDE = 64;

struct TesselCustomBrush {
  std::int32_t rows;  // 0..64
  std::int32_t cols;  // 0..64
  std::uint8_t pixels[4096];  // rows x cols mask bytes from the start
  std::uint8_t cursor[128];   // 32 x 32 one-bit image, most significant bit leftmost
};

struct TesselDefineBrushResult {
  TesselPoint selection_top_left;
  TesselPoint selection_bottom_right;
  TesselPoint bounds_top_left;  // relative to the selection
  TesselPoint bounds_bottom_right;
  std::uint8_t composite_grey;
  std::uint8_t composite_grey_again;
  std::uint8_t indexed_grey;
  std::uint8_t inverted;
  std::uint8_t bounds_found;
  std::uint8_t defined;
  std::uint8_t too_large;
  std::int32_t alert;  // -25450 when too large
};

struct TesselToolTipResult {
  TesselPoint size;
  TesselPoint hot_spot;
  std::uint8_t custom_loaded;
  std::uint8_t builtin_loaded;
  std::uint8_t custom_empty;
  std::int32_t alert;  // -25460 for an empty custom tip
};

inline constexpr std::int32_t TESSEL_ALERT_BRUSH_TOO_LARGE = -25450;
inline constexpr std::int32_t TESSEL_ALERT_CUSTOM_TIP_EMPTY = -25460;

// Tip construction. tip_out must hold null; it stays null on failure.
TesselError tessel_draw_make_tip_u8(TesselPoint size, TesselPoint hot_spot, const std::uint8_t* mask_template,
                                    std::uint8_t three_colours, const std::uint8_t* colour,
                                    std::int32_t colour_length, TesselTip** tip_out);
TesselError tessel_draw_load_tip_from_template_u8(TesselPoint size, TesselPoint hot_spot,
                                                  const std::uint8_t* mask_template, std::uint8_t three_colours,
                                                  const std::uint8_t* colour, std::int32_t colour_length,
                                                  TesselTip** tip_out);
TesselError tessel_draw_load_custom_tip_u8(TesselPoint size, const std::uint8_t* mask_template,
                                           std::uint8_t three_colours, const std::uint8_t* colour,
                                           std::int32_t colour_length, TesselTip** tip_out);
TesselError tessel_draw_load_builtin_tip_u8(std::int32_t number, std::uint8_t three_colours,
                                            const std::uint8_t* colour, std::int32_t colour_length,
                                            TesselTip** tip_out);
TesselError tessel_draw_load_tool_tip_u8(std::int32_t number, const TesselCustomBrush* custom,
                                         std::uint8_t three_colours, const std::uint8_t* colour,
                                         std::int32_t colour_length, TesselTip** tip_out,
                                         TesselToolTipResult* result);
// size_out and hot_spot_out: rows then columns.
TesselError tessel_draw_builtin_tip_info(std::int32_t number, std::int32_t* size_out, std::int32_t* hot_spot_out);
TesselError tessel_draw_builtin_tip_mask_u8(std::int32_t number, std::uint8_t* buffer, std::int32_t length);
void tessel_draw_tip_free(TesselTip* tip);

TesselError tessel_draw_define_brush_custom_tip_state(const TesselImageDocument* document, std::int32_t channel,
                                                      TesselCustomBrush* brush, TesselDefineBrushResult* result);
TesselError tessel_draw_grab_brush_pixels_u8(const TesselImageDocument* document, std::int32_t channel,
                                             std::uint8_t* buffer, TesselDefineBrushResult* result);
// bounds: top-left then bottom-right relative to the buffer; found 0 when all zero.
TesselError tessel_draw_find_brush_bounds_u8(const std::uint8_t* buffer, std::int32_t rows, std::int32_t cols,
                                             TesselRect* bounds, std::uint8_t* found);
void tessel_draw_make_brush_cursor(TesselCustomBrush* brush);

// Mask shapers; source and destination may be one buffer.
TesselError tessel_draw_fade_mask_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                     std::int32_t step, std::int32_t steps);
TesselError tessel_draw_threshold_mask_u8(const std::uint8_t* source, std::uint8_t* destination,
                                          std::int32_t length, std::int32_t level);
TesselError tessel_draw_narrow_mask_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                       std::int32_t level);
TesselError tessel_draw_get_tip_u8(const std::uint8_t* source, std::uint8_t* destination,
                                   std::int32_t source_stride, std::int32_t destination_stride, std::int32_t rows,
                                   std::int32_t row_length);

// Plane helpers of the painting tools.
TesselError tessel_plane_copy_rect_to(const TesselPlane* source, const TesselPlane* destination,
                                      TesselPoint top_left, TesselPoint bottom_right, std::int32_t destination_row,
                                      std::int32_t destination_column);
TesselError tessel_plane_copy_rect_to_buffer(const TesselPlane* source, TesselPoint top_left,
                                             TesselPoint bottom_right, std::uint8_t* buffer,
                                             std::int32_t row_length);
int tessel_image_document_channel_is_plane8(const TesselImageDocument* document, std::int32_t channel);

// Stamp loaders (views may be null where a plane is not used).
TesselError tessel_draw_copy_plane_rect_u8(const TesselPlane* source, const TesselPlane* destination,
                                           TesselPoint top_left, TesselPoint bottom_right, std::int32_t row,
                                           std::int32_t column);
TesselError tessel_draw_offset_rect(TesselRect rect, TesselPoint offset, TesselRect* out);
TesselError tessel_draw_load_overlap_tip_u8(const TesselPlane* source, const TesselPlane* source2,
                                            const TesselPlane* source3, TesselPoint top_left,
                                            TesselPoint bottom_right, const TesselPlane* destination,
                                            const TesselPlane* destination2, const TesselPlane* destination3);
TesselError tessel_draw_load_revert_tip_u8(const TesselPlane* saved, const TesselPlane* saved2,
                                           const TesselPlane* saved3, TesselPoint top_left,
                                           TesselPoint bottom_right, std::uint32_t three_planes,
                                           const TesselPlane* destination, const TesselPlane* destination2,
                                           const TesselPlane* destination3);
// targets, sources, saves and destinations: three views each (unused ones null).
// flags: byte 0 three destinations, byte 1 composite source, byte 2 source is
// the painted document, high 32 bits the target channel.
TesselError tessel_draw_load_clone_tip_u8(const TesselPlane* const* targets, const TesselPlane* const* sources,
                                          const TesselPlane* const* saves, TesselPoint top_left,
                                          TesselPoint bottom_right, TesselPoint offset, std::uint64_t flags,
                                          std::int32_t source_channel, const TesselPlane* const* destinations);
