#pragma once
// Pieces shared by the sources of NorvSkiaView and not meant for its users.
#include <cstdint>
#include <memory>

#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

// The display-only document of proto mode without scene mode: its own scene
// and renderer, sized like a standalone SVG image.
struct DomDocument {
  std::unique_ptr<svgscene::Scene> scene;
  std::unique_ptr<svgscene::SceneRenderer> renderer;
};

// What the content part of a frame (clear, checker, page, grid, document,
// border, margin) depends on. Equal keys draw equal pixels, so a frame whose
// key equals the last one copies the stored raster instead of drawing.
struct NorvSkiaView::BaseKey {
  std::uint64_t epoch = 0;
  std::uint64_t outlineEpoch = 0;
  std::uint64_t ppEpoch = 0;
  std::uint64_t lutEpoch = 0;  // 0: no colour-lookup preview
  svgscene::Mat3 M;
  int w = 0, h = 0;
  bool hasDoc = false, showTransparency = false, showGrid = false, wireframe = false, pixelPreview = false;
  bool artboardHidden = false, tilingHidden = false, gridOriginMargin = false;
  double gridStep = 0, gridMargin = 0, pageMargin = 0;
  std::int32_t subX = 0, subY = 0;
  double wx = 0, wy = 0, ww = 0, wh = 0, scale = 0;
  const void* docPicture = nullptr;
  const void* ppImage = nullptr;
  friend bool operator==(const BaseKey&, const BaseKey&) = default;
};

// Chrome colours (ARGB).
inline constexpr std::uint32_t kAccentBlue = 0xFF4F80FF;
inline constexpr std::uint32_t kGuideCyan = 0xFF00D0FF;

// The anti-aliased accent outline of a tool's live preview, `width` device
// pixels wide.
inline gfx::Paint accent_stroke_paint(double width) {
  gfx::Paint p(kAccentBlue);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(width);
  p.setAntiAlias(true);
  return p;
}

inline gfx::Matrix to_gfx(const svgscene::Mat3& m) { return gfx::Matrix::MakeSVG(m.a, m.b, m.c, m.d, m.e, m.f); }
inline gfx::Point map_dev(const svgscene::Mat3& m, double x, double y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}
inline svgscene::Mat3 inverse_or_identity(const svgscene::Mat3& m) {
  if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12) return {};
  auto inv = svgscene::invert_matrix(m);
  return inv ? *inv : svgscene::Mat3{};
}

// The box a text-bounds answer may give: the corners ordered, or false when
// a coordinate is not finite.
bool normalized_finite_box(const svgscene::Rect& in, svgscene::Rect& out);

// The recolour preview's colour function: hue in degrees, saturation and
// brightness in percent, on 32-bit ARGB.
std::uint32_t recolorPreviewColor(std::uint32_t argb, double hue, double saturation, double brightness);

// The photo pixel grid: one device-pixel line at every whole world unit of
// the visible page, drawn only at 8 screen points per unit or more.
void draw_photo_pixel_grid(gfx::Canvas* canvas, const svgscene::Mat3& M, const svgscene::Rect& page,
                           double backingScale, int width, int height);

}  // namespace canvas
