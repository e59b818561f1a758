#pragma once
// Canvas: the drawing surface interface of the drawing layer (the SkCanvas
// model) over a cairo context. Coordinates are local units mapped to device
// pixels by the current matrix; save/restore and layers nest.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/blend_mode.h"
#include "gfx/cairo_fwd.h"
#include "gfx/color.h"
#include "gfx/image.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/sampling.h"

namespace gfx {

class Picture;
using PicturePtr = std::shared_ptr<const Picture>;

enum class ClipOp { kIntersect, kDifference };

class Canvas {
 public:
  enum class SrcRectConstraint { kStrict, kFast };

  // Draws into `cr` (one reference is taken). For gfx/ internals and back
  // ends (surfaces, recorders, PDF pages).
  explicit Canvas(cairo_t* cr);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // --- state ---
  int save();
  // Draws later calls into a transparent layer that is composited back on
  // restore with the paint's alpha and blend mode (colour, shader and stroke
  // settings of the paint are ignored). `bounds` limits the layer (local units).
  // With an image filter on the paint the layer's content is filtered on
  // restore; the layer then covers what the filter needs beyond the clip.
  int saveLayer(const Rect* bounds, const Paint* paint);
  int saveLayerAlpha(const Rect* bounds, unsigned alpha);
  // saveLayerAlpha for content that paints only within `area` (local units):
  // the layer covers just the device pixels the area touches, grown by two
  // so that what antialiasing puts on the edges stays in. Drawing of the
  // same content gives the same pixels as with an unbounded layer, at the
  // cost of the area rather than of the whole surface.
  int saveLayerAlphaAround(const Rect& area, unsigned alpha);
  void restore();
  int getSaveCount() const { return static_cast<int>(stack_.size()) + 1; }
  void restoreToCount(int count);

  // --- matrix ---
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  void rotate(double degrees);
  void concat(const Matrix& m);
  void setMatrix(const Matrix& m);
  void resetMatrix() { setMatrix(Matrix{}); }
  Matrix getTotalMatrix() const;

  // --- clip ---
  void clipRect(const Rect& r, ClipOp op = ClipOp::kIntersect, bool anti_alias = false);
  void clipRect(const Rect& r, bool anti_alias) { clipRect(r, ClipOp::kIntersect, anti_alias); }
  // The path's fill type applies (inverse fill types swap the two ops).
  void clipPath(const Path& p, ClipOp op = ClipOp::kIntersect, bool anti_alias = false);
  void clipPath(const Path& p, bool anti_alias) { clipPath(p, ClipOp::kIntersect, anti_alias); }
  // Clip bounds in local units (empty when everything is clipped out).
  Rect getLocalClipBounds() const;
  Rect getDeviceClipBounds() const;
  bool isClipEmpty() const;

  // --- drawing ---
  void clear(Color c);
  void drawColor(Color c, BlendMode mode = BlendMode::kSrcOver);
  void drawPaint(const Paint& paint);
  void drawPath(const Path& path, const Paint& paint);
  void drawRect(const Rect& r, const Paint& paint);
  void drawOval(const Rect& r, const Paint& paint);
  void drawLine(Point a, Point b, const Paint& paint);
  void drawImage(const ImagePtr& image, double x, double y, SamplingOptions sampling = {},
                 const Paint* paint = nullptr);
  void drawImageRect(const ImagePtr& image, const Rect& src, const Rect& dst, SamplingOptions sampling,
                     const Paint* paint, SrcRectConstraint constraint = SrcRectConstraint::kStrict);
  void drawImageRect(const ImagePtr& image, const Rect& dst, SamplingOptions sampling,
                     const Paint* paint = nullptr);
  // Replays a picture, optionally transformed and through a paint (alpha and
  // blend mode of the paint act on the whole picture as one layer).
  void drawPicture(const PicturePtr& picture, const Matrix* matrix = nullptr, const Paint* paint = nullptr);
  // A Coons patch: 12 boundary points (top edge left to right, right edge
  // downwards, bottom edge right to left, left edge upwards) and the corner
  // colours top-left, top-right, bottom-right, bottom-left. Colours are
  // interpolated bilinearly in the patch parameters. `mode` combines the
  // colours with the paint's shader; without a shader only the colours draw.
  void drawPatch(const std::array<Point, 12>& cubics, const std::array<Color, 4>& colors,
                 BlendMode mode, const Paint& paint);

  // For gfx/ internals that draw with cairo themselves (text, for one): runs
  // `fn` on the cairo context, or records it when this canvas records a
  // picture. `fn` must capture what it needs by value; it may change the
  // cairo state freely (it runs between cairo_save and cairo_restore).
  void drawWithCairo(std::function<void(cairo_t*)> fn);

  // For gfx/ internals: the cairo context, for queries only. Drawing through
  // it directly would be missing from recorded pictures.
  cairo_t* cairoContext() const { return cr_; }
  // True while this canvas records a picture instead of drawing.
  bool isRecording() const { return record_ != nullptr; }

 private:
  struct SaveRec {
    bool layer = false;
    BlendMode mode = BlendMode::kSrcOver;
    double alpha = 1;
    // Filter layers draw into their own raster through a context of their
    // own; `outer` is the context to return to.
    ImageFilterPtr filter;
    cairo_t* outer = nullptr;
    cairo_surface_t* raster = nullptr;
    Matrix layer_matrix;     // local units -> filter-layer pixels
    Matrix layer_to_device;  // maps filter-layer pixels to the outer device space
    Matrix saved_replay_base;
    int raster_x = 0, raster_y = 0;
    uint64_t charged = 0;  // bytes counted against the render's surface budget
  };
  bool saveFilterLayer(const Rect* bounds, const Paint& paint, SaveRec& rec);
  void restoreFilterLayer(SaveRec& rec);
  void appendPath(const Path& p) const;
  // Draws a heavy path through the coverage rasteriser (see
  // gfx/coverage_raster.h); false when the path, the paint or the target
  // are for cairo to draw.
  bool drawPathByCoverage(const Path& path, const Paint& paint);
  void drawCurrentPath(const Paint& paint, PathFillType fill);
  void fillCurrentPath(const Paint& paint, PathFillType fill);
  void strokeCurrentPath(const Paint& paint);
  // Sets the cairo source for the paint; returns the extra alpha to apply and
  // a mask pattern (owned by the caller) when the paint needs one.
  bool setSource(const Paint& paint, const Rect& device_bounds, double* alpha, cairo_pattern_t** mask);
  void paintSource(const Paint& paint, double alpha, cairo_pattern_t* mask);
  void compositeGroup(cairo_pattern_t* group, BlendMode mode, double alpha);
  bool compositeModulate(cairo_pattern_t* group, double alpha);

  // Appends a call to the picture being recorded; false when not recording.
  bool record(std::function<void(Canvas&)> cmd);

  friend class Picture;
  friend class PictureRecorder;
  cairo_t* cr_;
  std::vector<SaveRec> stack_;
  std::vector<std::function<void(Canvas&)>>* record_ = nullptr;
  // Matrix that setMatrix is relative to (the matrix a picture is replayed under).
  Matrix replay_base_;
};

// RAII: saves on construction, restores to the count it found on destruction.
class AutoCanvasRestore {
 public:
  AutoCanvasRestore(Canvas* canvas, bool do_save) : canvas_(canvas), count_(canvas ? canvas->getSaveCount() : 0) {
    if (canvas_ && do_save) canvas_->save();
  }
  ~AutoCanvasRestore() { restore(); }
  AutoCanvasRestore(const AutoCanvasRestore&) = delete;
  AutoCanvasRestore& operator=(const AutoCanvasRestore&) = delete;
  void restore() {
    if (canvas_) canvas_->restoreToCount(count_);
    canvas_ = nullptr;
  }

 private:
  Canvas* canvas_;
  int count_;
};

}  // namespace gfx
