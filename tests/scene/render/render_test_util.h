#pragma once
// Helpers for drawing test documents with the scene renderer.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/computed_style.h"
#include "scene/render/scene_renderer.h"

namespace svgscene::test {

struct Rendered {
  gfx::ImagePtr image;
  RenderStats stats;
};

// Draws `doc` onto a transparent (or white) surface `width` pixels wide,
// scaled uniformly from the root's viewBox (or width/height) like svg-render.
// `setup` may adjust the renderer before the pass.
inline Rendered render_doc(const Document& doc, int width, bool white = false,
                           const std::function<void(SceneRenderer&)>& setup = {}) {
  Rendered out;
  const Node* svg = findSvgRoot(doc.root);
  double vx = 0, vy = 0, vw = 100, vh = 100;
  if (svg) {
    const std::vector<double> vb = parse_number_list(get_attr(*svg, "viewBox"));
    if (vb.size() == 4) {
      vx = vb[0], vy = vb[1], vw = vb[2], vh = vb[3];
    } else {
      vw = attr_number(*svg, "width", 100);
      vh = attr_number(*svg, "height", 100);
    }
  }
  const double s = width / vw;
  const int height = static_cast<int>(std::lround(vh * s));
  auto surface = gfx::Surface::MakeRaster(width, height);
  if (!surface) return out;
  gfx::Canvas* c = surface->getCanvas();
  if (white) c->clear(gfx::kColorWhite);
  c->scale(s, s);
  c->translate(-vx, -vy);
  SceneRenderer r(&doc.root);
  r.quality_ = 2;
  if (setup) setup(r);
  out.stats = r.render(c, Rect{});
  out.image = surface->makeImageSnapshot();
  return out;
}

inline Rendered render_text(std::string_view svg_text, int width, bool white = false,
                            const std::function<void(SceneRenderer&)>& setup = {}) {
  const Document doc = parse_document(svg_text);
  return render_doc(doc, width, white, setup);
}

}  // namespace svgscene::test
