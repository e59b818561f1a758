#pragma once
// The line and arrow tool: a straight line of a given width (the area swept
// by a square pen, with exact-area antialiasing of its slanted sides) and
// optional arrowheads (triangles or notched quadrilaterals, 4 x 4
// supersampled), rasterised into a coverage mask, limited to the selection
// and blended into one channel or the RGB composite, directly or undoably.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

struct TesselLineOptions {
  std::int32_t width;         // 1..99
  std::int32_t arrow_width;   // 5..99
  std::int32_t arrow_length;  // 7..99
  std::int32_t concavity;     // 0..50, percent of the length
  std::uint8_t arrow_at_start;
  std::uint8_t arrow_at_end;
};

struct TesselQuarterPoint {
  std::int32_t v, h;
};

struct TesselArrowShape {
  std::int32_t top, left, bottom, right;  // pixel bounds, bottom and right exclusive
  TesselQuarterPoint tip;                 // quarter pixels relative to (top, left)
  TesselQuarterPoint corner1;
  TesselQuarterPoint notch;  // equal to corner1 without concavity
  TesselQuarterPoint corner2;
};

struct TesselLineInfo {
  std::int32_t first_v, first_h;
  std::int32_t second_v, second_h;
  TesselPoint bounds_top_left, bounds_bottom_right;
  std::uint8_t arrow_at_first;
  std::uint8_t arrow_at_second;
  std::uint8_t draw_body;
  TesselArrowShape first_arrow, second_arrow;
};

struct TesselLineTrackState {
  std::int32_t start_v, start_h, current_v, current_h;
  std::uint8_t valid;
};

struct TesselLineCommand {
  TesselImageDocument* doc;  // not owned
  std::int32_t channel;      // -1 the RGB composite
  std::int32_t count;        // 1 or 3
  TesselPoint top_left, bottom_right;
  TesselVMArray* planes[3];  // owned: the pixels not currently in the document
};

TesselError tessel_line_default_options(TesselLineOptions* options);
TesselError tessel_line_update_options_from_dialog(TesselLineOptions* options, std::int32_t width,
                                                   std::int32_t arrow_width, std::int32_t arrow_length,
                                                   std::int32_t concavity, int arrow_at_start, int arrow_at_end);
TesselError tessel_line_track_constrain(TesselPoint start, TesselPoint current, std::int32_t grid_step,
                                        int constrain, TesselPoint* out);
TesselError tessel_line_track_mouse_state(std::int32_t state, TesselPoint start, TesselPoint current,
                                          std::int32_t zoom, TesselLineTrackState* out);
TesselError tessel_line_get_bounds(TesselPoint first, TesselPoint second, const TesselLineOptions* options,
                                   TesselLineInfo* info);
// Tip in 16.16 pixel coordinates; the direction points from the tip into the line.
TesselError tessel_line_make_arrow_shape(std::int64_t tip_h, std::int64_t tip_v, const TesselLineOptions* options,
                                         TesselArrowShape* shape, double direction_h, double direction_v);
TesselRect tessel_line_rect_union(TesselRect a, TesselRect b);
TesselError tessel_line_image_line_mask_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right,
                                           TesselPoint first, TesselPoint second, std::int32_t width);
TesselError tessel_line_fill_rect_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right);
// a <= b, 16.16.
std::int32_t tessel_line_edge_coverage(std::int64_t column, std::int64_t a, std::int64_t b);
TesselError tessel_line_image_arrow_mask_u8(TesselPlane mask, TesselPoint top_left, TesselPoint bottom_right,
                                            const TesselArrowShape* shape);
TesselError tessel_line_threshold_mask_u8(TesselPlane mask);
TesselError tessel_line_multiply_selection_mask_u8(TesselPlane selection, TesselPoint selection_top_left,
                                                   TesselPoint selection_bottom_right, TesselPoint line_top_left,
                                                   TesselPoint line_bottom_right, TesselPlane line_mask);
TesselError tessel_line_multiply_masks_u8(const std::uint8_t* mask, std::uint8_t* io, std::int32_t count);
TesselError tessel_line_mark_mask_u8(const std::uint8_t* mask, std::uint8_t* io, std::int32_t colour,
                                     std::int32_t count);
TesselError tessel_line_mark_mask_plane_u8(TesselPlane mask, TesselPlane destination, std::int32_t colour);
// *mask receives a plane array of the mask rectangle's size (freed with tessel_vmarray_free).
TesselError tessel_line_make_mask(TesselImageDocument* document, TesselPoint first, TesselPoint second,
                                  const TesselLineOptions* options, TesselRect* rect, TesselVMArray** mask);
TesselError tessel_image_document_apply_line(TesselImageDocument* document, TesselPoint first, TesselPoint second,
                                             const TesselLineOptions* options, std::int32_t channel,
                                             const std::int32_t* colours, std::int32_t colour_count);
TesselError tessel_image_document_perform_line_command(TesselImageDocument* document, TesselPoint first,
                                                       TesselPoint second, const TesselLineOptions* options,
                                                       std::int32_t channel, const std::int32_t* colours,
                                                       std::int32_t colour_count, TesselLineCommand** out);
TesselError tessel_line_command_undo(TesselLineCommand* command);
TesselError tessel_line_command_redo(TesselLineCommand* command);
TesselError tessel_line_command_swap(TesselLineCommand* command);
void tessel_line_command_free(TesselLineCommand* command);
