#pragma once
// Grey of three colour planes: each row is turned into its 30/59/11 grey
// through the engine's exact grey table, so neutral pixels keep their value.
#include <cstdint>

#include "raster/document/conventions.h"

// grey[x] = (lut[red[x]] + lut[256 + green[x]] + lut[512 + blue[x]]) mod 256
// for every row. All four views must be valid and of one width and height;
// -1 otherwise, with nothing written. progress is handed to the host's
// progress hook once a row.
TesselError tessel_make_monochrome_u8(TesselPlane red, TesselPlane green, TesselPlane blue, TesselPlane grey,
                                      std::int32_t progress);
