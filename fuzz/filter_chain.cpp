// Fuzz target for clip paths, masks and filter chains: the input is an SVG
// document drawn onto a small raster. Drawing must never crash, stall or
// leave the canvas's save stack unbalanced, whatever the filter parameters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/scene_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large inputs only repeat what small ones reach.
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const svgscene::Document doc = svgscene::parse_document(text);
  auto surface = gfx::Surface::MakeRaster(64, 64);
  if (!surface) return 0;
  gfx::Canvas* canvas = surface->getCanvas();
  const int count = canvas->getSaveCount();
  svgscene::SceneRenderer renderer(&doc.root);
  renderer.quality_ = 2;
  renderer.render(canvas, svgscene::Rect{});
  if (canvas->getSaveCount() != count) std::abort();
  return 0;
}
