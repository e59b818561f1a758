/*
 * Turns three colour planes into one grey plane: it checks the four views, fills one lookup table
 * on the stack, then passes the planes row by row to the shared grey kernel.
 */
#include "raster/colour/monochrome.h"

#include "raster/colour/grey.h"

TesselError tessel_make_monochrome_u8(TesselPlane red, TesselPlane green, TesselPlane blue, TesselPlane grey,
                                      std::int32_t progress) {
  (void)progress;  // the host's hook takes no value; the rows are counted instead
  if (!tessel_core_plane_is_valid(&red) || !tessel_core_plane_is_valid(&green) ||
      !tessel_core_plane_is_valid(&blue) || !tessel_core_plane_is_valid(&grey)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // The loop takes its row count and width from red alone, so a smaller plane among the others
  // would be read or written past its end.
  if (red.width != green.width || red.width != blue.width || red.width != grey.width ||
      red.height != green.height || red.height != blue.height || red.height != grey.height) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint8_t lut[TESSEL_GRAY_LUT_BYTES];
  tessel_init_gray_lut(lut);
  for (std::int32_t r = 0; r < red.height; ++r) {
    tessel_core_update_progress(r, red.height);
    tessel_do_make_monochrome_u8(tessel_core_plane_const_row_ptr(red, r), lut,
                                 tessel_core_plane_const_row_ptr(green, r), lut + 256,
                                 tessel_core_plane_const_row_ptr(blue, r), lut + 512,
                                 tessel_core_plane_row_ptr(grey, r), red.width);
    tessel_core_move_hands();
  }
  // The loop's last report is height - 1 of height, so this one marks completion.
  tessel_core_update_progress(1, 1);
  return TESSEL_OK;
}
