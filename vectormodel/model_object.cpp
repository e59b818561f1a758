// The master model object: lifetime, the current paint and font for new
// objects, and the frame helpers every operation source uses to reach the
// master scene (the preview rule lives here).
#include <cmath>
#include <string_view>

#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Blanks, tabs, carriage returns and line feeds at both ends.
std::string_view trim_paint_text(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// An absent or blank text leaves the field as it is.
void assign_paint(std::string& field, const std::optional<std::string>& text) {
  if (!text) return;
  const std::string_view t = trim_paint_text(*text);
  if (!t.empty()) field.assign(t);
}

}  // namespace

detail::StatePtr::StatePtr() : p_(std::make_unique<ModelState>()) {}
detail::StatePtr::~StatePtr() = default;

NorvSkiaModel::NorvSkiaModel() = default;

// The state's members go in reverse order of declaration: the preview
// before the master scene it may have been opened on. A preview still open here is
// ended while its scene exists (a scene transaction never outlives its
// scene).
NorvSkiaModel::~NorvSkiaModel() {
  no_throw_void([&] { endPreview(); });
}

// ---------------------------------------------------------------------------
// Current paint and font
// ---------------------------------------------------------------------------

void NorvSkiaModel::setCurrentShapePaintFill(const std::optional<std::string>& fill,
                                             const std::optional<std::string>& stroke) {
  no_throw_void([&] {
    assign_paint(_st->paint.shapeFill, fill);
    assign_paint(_st->paint.shapeStroke, stroke);
  });
}

void NorvSkiaModel::setCurrentTextPaintFill(const std::optional<std::string>& fill,
                                            const std::optional<std::string>& stroke) {
  no_throw_void([&] {
    assign_paint(_st->paint.textFill, fill);
    assign_paint(_st->paint.textStroke, stroke);
  });
}

void NorvSkiaModel::setCurrentShapeStrokeWidth(double width) {
  if (std::isfinite(width) && width >= 0) _st->paint.shapeStrokeWidth = width;
}

std::optional<double> NorvSkiaModel::currentShapeStrokeWidth() const { return _st->paint.shapeStrokeWidth; }

void NorvSkiaModel::setCurrentTextFontFamily(const std::optional<std::string>& family) {
  no_throw_void([&] {
    if (family && !family->empty()) _st->paint.textFontFamily = *family;
  });
}

void NorvSkiaModel::setCurrentTextFontSize(double size) {
  if (std::isfinite(size) && size > 0) _st->paint.textFontSize = size;
}

std::string NorvSkiaModel::currentTextFontFamily() const {
  return no_throw(std::string{}, [&] { return _st->paint.textFontFamily; });
}

std::optional<double> NorvSkiaModel::currentTextFontSize() const { return _st->paint.textFontSize; }

const std::string& NorvSkiaModel::currentShapeFill() const { return _st->paint.shapeFill; }
const std::string& NorvSkiaModel::currentShapeStroke() const { return _st->paint.shapeStroke; }
const std::string& NorvSkiaModel::currentTextFill() const { return _st->paint.textFill; }
const std::string& NorvSkiaModel::currentTextStroke() const { return _st->paint.textStroke; }
const std::string& NorvSkiaModel::currentLayer() const { return _st->doc.currentLayer; }

// ---------------------------------------------------------------------------
// The master scene
// ---------------------------------------------------------------------------

bool NorvSkiaModel::hasMaster() const { return _st->doc.master != nullptr; }
svgscene::Scene* NorvSkiaModel::masterSceneOpaquePtr() const { return _st->doc.master.get(); }
std::uint64_t NorvSkiaModel::masterGeneration() const { return _st->doc.generation; }

// ---------------------------------------------------------------------------
// Frame helpers
// ---------------------------------------------------------------------------

void NorvSkiaModel::endPreview() {
  if (_st->doc.preview) {
    // The preview was opened on the current master scene: replaceMaster
    // ends it before that scene goes, so its scene is alive here.
    if (_st->doc.preview->isOpen()) _st->doc.preview->rollback();
    _st->doc.preview.reset();
  }
}

bool NorvSkiaModel::previewOpen() const { return _st->doc.preview.has_value() && _st->doc.preview->isOpen(); }

svgscene::Scene* NorvSkiaModel::beginEdit() {
  endPreview();
  return _st->doc.master.get();
}

svgscene::Transaction* NorvSkiaModel::beginPreview(std::string label) {
  endPreview();
  if (!_st->doc.master) return nullptr;
  _st->doc.preview.emplace(*_st->doc.master, std::move(label), true);
  return &*_st->doc.preview;
}

bool NorvSkiaModel::commitPreview(std::string label) {
  if (!previewOpen()) {
    _st->doc.preview.reset();
    return false;
  }
  _st->doc.preview->commitWithLabel(std::move(label));
  _st->doc.preview.reset();
  return true;
}

void NorvSkiaModel::replaceMaster(std::unique_ptr<svgscene::Scene> scene) {
  endPreview();
  _st->doc.master = std::move(scene);
  ++_st->doc.generation;
}

}  // namespace vectormodel
