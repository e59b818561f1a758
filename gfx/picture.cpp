#include "gfx/picture.h"

#include <cairo.h>

namespace gfx {

void Picture::playback(Canvas* canvas) const {
  if (!canvas) return;
  const int count = canvas->save();
  const Matrix old_base = canvas->replay_base_;
  // setMatrix inside the picture is relative to the matrix it is replayed under.
  canvas->replay_base_ = canvas->getTotalMatrix();
  for (const auto& cmd : commands_) cmd(*canvas);
  canvas->replay_base_ = old_base;
  canvas->restoreToCount(count);
}

PictureRecorder::PictureRecorder() = default;

PictureRecorder::~PictureRecorder() {
  canvas_.reset();
  if (scratch_) cairo_surface_destroy(scratch_);
}

Canvas* PictureRecorder::beginRecording(const Rect& bounds) {
  canvas_.reset();
  commands_.clear();
  if (!scratch_) scratch_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  bounds_ = bounds;
  cairo_t* cr = cairo_create(scratch_);
  canvas_ = std::make_unique<Canvas>(cr);
  cairo_destroy(cr);
  canvas_->record_ = &commands_;
  return canvas_.get();
}

PicturePtr PictureRecorder::finishRecordingAsPicture() {
  if (!canvas_) return nullptr;
  canvas_->restoreToCount(1);  // records the restores of saves left open
  canvas_.reset();
  // The scratch surface only answered queries; start the next one afresh.
  cairo_surface_destroy(scratch_);
  scratch_ = nullptr;
  return PicturePtr(new Picture(std::move(commands_), bounds_));
}

}  // namespace gfx
