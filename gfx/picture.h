#pragma once
// Pictures: drawing calls recorded once and replayed many times (the SkPicture
// model), kept as a cairo recording surface.

#include <memory>

#include "gfx/cairo_fwd.h"
#include "gfx/canvas.h"
#include "gfx/path.h"

namespace gfx {

class Picture {
 public:
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The bounds given when recording began (a hint, not a clip for replay).
  const Rect& cullRect() const { return cull_; }
  // Draws the picture onto a canvas (same as canvas.drawPicture).
  void playback(Canvas* canvas) const;
  // For gfx/ internals: the recording surface (unbounded).
  cairo_surface_t* recording() const { return recording_; }

 private:
  friend class PictureRecorder;
  Picture(cairo_surface_t* rec, const Rect& cull) : recording_(rec), cull_(cull) {}
  cairo_surface_t* recording_;
  Rect cull_;
};

class PictureRecorder {
 public:
  PictureRecorder() = default;
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  // Starts a recording (dropping one in progress); the canvas lives until
  // finishRecordingAsPicture.
  Canvas* beginRecording(const Rect& bounds);
  Canvas* getRecordingCanvas() { return canvas_.get(); }
  // Null when no recording is in progress.
  PicturePtr finishRecordingAsPicture();

 private:
  cairo_surface_t* recording_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  Rect bounds_;
};

}  // namespace gfx
