#pragma once
// Pictures: drawing calls recorded once and replayed many times (the SkPicture
// model). A picture is a list of canvas calls, replayed straight onto the
// target canvas: blend modes inside it see what lies beneath on the target,
// and shaders rasterised at device resolution (sweep gradients, picture
// tiles) are made at the resolution of each replay.

#include <functional>
#include <memory>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path.h"

namespace gfx {

class Picture {
 public:
  using Command = std::function<void(Canvas&)>;

  // The bounds given when recording began (a hint, not a clip for replay).
  const Rect& cullRect() const { return cull_; }
  // Number of recorded calls.
  int approximateOpCount() const { return static_cast<int>(commands_.size()); }
  // Replays the calls onto a canvas; the canvas's matrix, clip and save
  // count are the same afterwards.
  void playback(Canvas* canvas) const;

 private:
  friend class PictureRecorder;
  Picture(std::vector<Command> commands, const Rect& cull) : commands_(std::move(commands)), cull_(cull) {}
  std::vector<Command> commands_;
  Rect cull_;
};

class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  // Starts a recording (dropping one in progress); the canvas lives until
  // finishRecordingAsPicture. It answers matrix and clip queries as a live
  // canvas would.
  Canvas* beginRecording(const Rect& bounds);
  Canvas* getRecordingCanvas() { return canvas_.get(); }
  // Null when no recording is in progress. Saves left open are closed.
  PicturePtr finishRecordingAsPicture();

 private:
  cairo_surface_t* scratch_ = nullptr;  // unbounded recording surface for state queries
  std::unique_ptr<Canvas> canvas_;
  std::vector<Picture::Command> commands_;
  Rect bounds_;
};

}  // namespace gfx
