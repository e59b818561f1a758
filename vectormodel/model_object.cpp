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

NorvSkiaModel::NorvSkiaModel() = default;

// The members go in reverse order of declaration: the preview before the
// master scene it may have been opened on. A preview still open here is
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
    assign_paint(_curShapeFill, fill);
    assign_paint(_curShapeStroke, stroke);
  });
}

void NorvSkiaModel::setCurrentTextPaintFill(const std::optional<std::string>& fill,
                                            const std::optional<std::string>& stroke) {
  no_throw_void([&] {
    assign_paint(_curTextFill, fill);
    assign_paint(_curTextStroke, stroke);
  });
}

void NorvSkiaModel::setCurrentShapeStrokeWidth(double width) {
  if (std::isfinite(width) && width >= 0) _curShapeStrokeWidth = width;
}

std::optional<double> NorvSkiaModel::currentShapeStrokeWidth() const { return _curShapeStrokeWidth; }

void NorvSkiaModel::setCurrentTextFontFamily(const std::optional<std::string>& family) {
  no_throw_void([&] {
    if (family && !family->empty()) _curTextFontFamily = *family;
  });
}

void NorvSkiaModel::setCurrentTextFontSize(double size) {
  if (std::isfinite(size) && size > 0) _curTextFontSize = size;
}

std::string NorvSkiaModel::currentTextFontFamily() const {
  return no_throw(std::string{}, [&] { return _curTextFontFamily; });
}

std::optional<double> NorvSkiaModel::currentTextFontSize() const { return _curTextFontSize; }

// ---------------------------------------------------------------------------
// Frame helpers
// ---------------------------------------------------------------------------

void NorvSkiaModel::endPreview() {
  if (_previewTx) {
    // The preview was opened on the current master scene: replaceMaster
    // ends it before that scene goes, so its scene is alive here.
    if (_previewTx->isOpen()) _previewTx->rollback();
    _previewTx.reset();
  }
}

svgscene::Scene* NorvSkiaModel::beginEdit() {
  endPreview();
  return _master.get();
}

svgscene::Transaction* NorvSkiaModel::beginPreview(std::string label) {
  endPreview();
  if (!_master) return nullptr;
  _previewTx.emplace(*_master, std::move(label), true);
  return &*_previewTx;
}

bool NorvSkiaModel::commitPreview(std::string label) {
  if (!previewOpen()) {
    _previewTx.reset();
    return false;
  }
  _previewTx->commitWithLabel(std::move(label));
  _previewTx.reset();
  return true;
}

void NorvSkiaModel::replaceMaster(std::unique_ptr<svgscene::Scene> scene) {
  endPreview();
  _master = std::move(scene);
  ++_masterGeneration;
}

}  // namespace vectormodel
