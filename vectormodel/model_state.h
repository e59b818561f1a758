#pragma once
// The master model's state, in one sub-struct per concern. The model holds it
// behind a pointer (norv_skia_model.h), so only the operation sources and the
// tests that look at the state parse the scene, transaction and brush types.
// Not for callers outside vectormodel/ and tests/vectormodel/.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/effects/brush_def.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel::detail {

// The document: the editable master scene with its open preview, the
// document last ingested for the layers palette, the photo document's paths
// scene and the current layer's name.
struct DocumentState {
  std::unique_ptr<svgscene::Document> ingested;
  std::unique_ptr<svgscene::Scene> master;
  // Counts replacements of the master scene.
  std::uint64_t generation = 0;
  std::weak_ptr<svgscene::Scene> photoTextScene;
  // Declared after the master scene, so that it goes first: a transaction
  // never outlives the scene it was opened on.
  std::optional<svgscene::Transaction> preview;
  // Possibly empty or stale.
  std::string currentLayer;
};

// The paint and font new objects receive.
struct CurrentPaint {
  std::string shapeFill = "#fff";
  std::string shapeStroke = "#000";
  std::optional<double> shapeStrokeWidth;
  std::string textFill = "#000000";
  std::string textStroke = "#000";
  std::string textFontFamily = "Helvetica";
  std::optional<double> textFontSize;
};

// Which paint aspects the eyedropper copies.
struct EyedropperOptions {
  bool fill = true;
  bool stroke = true;
  bool strokeWeight = true;
  bool opacity = true;
};

// The brush the pencil stamps along new strokes (none while `markup` is
// empty).
struct ActiveBrush {
  std::string markup;
  double spacing = 0;
  double scale = 1;
  bool follow = true;
  svgscene::Rect bboxHint;
  std::string id;
  std::string json;
  svgscene::BrushDef def;
};

struct ModelState {
  DocumentState doc;
  CurrentPaint paint;
  EyedropperOptions eyedropper;
  ActiveBrush brush;
};

// The state of a model, for helpers in other sources and for tests that
// check what an operation left in it or set up a case (a stale current
// layer) the public operations cannot make.
struct StateSeam {
  static ModelState& of(NorvSkiaModel& m) { return *m._st; }
  static const ModelState& of(const NorvSkiaModel& m) { return *m._st; }
};

}  // namespace vectormodel::detail
