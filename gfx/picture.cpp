#include "gfx/picture.h"

#include <cairo.h>

namespace gfx {

Picture::~Picture() { cairo_surface_destroy(recording_); }

void Picture::playback(Canvas* canvas) const {
  if (!canvas) return;
  // drawPicture needs a shared pointer; replay directly instead.
  cairo_t* cr = canvas->cairoContext();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_set_source_surface(cr, recording_, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

PictureRecorder::~PictureRecorder() {
  canvas_.reset();
  if (recording_) cairo_surface_destroy(recording_);
}

Canvas* PictureRecorder::beginRecording(const Rect& bounds) {
  canvas_.reset();
  if (recording_) cairo_surface_destroy(recording_);
  // Unbounded: the bounds are a hint for users of the picture, not a clip.
  recording_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  bounds_ = bounds;
  cairo_t* cr = cairo_create(recording_);
  canvas_ = std::make_unique<Canvas>(cr);
  cairo_destroy(cr);
  return canvas_.get();
}

PicturePtr PictureRecorder::finishRecordingAsPicture() {
  if (!recording_) return nullptr;
  canvas_.reset();  // pops any layers left open
  cairo_surface_flush(recording_);
  cairo_surface_t* rec = recording_;
  recording_ = nullptr;
  if (cairo_surface_status(rec) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(rec);
    return nullptr;
  }
  return PicturePtr(new Picture(rec, bounds_));
}

}  // namespace gfx
