#include "raster/formats/format_support.h"

void tessel_format_mark_read(TesselImageDocument* d, int32_t format) {
  if (!d) return;
  d->file_format = format;
  if (format == 0) {
    d->native_file = 1;
  } else {
    d->foreign_file = 1;
  }
  d->saved_rows = d->rows;
  d->saved_cols = d->cols;
  d->saved_channels = d->channels;
  d->saved_mode = d->mode;
}
