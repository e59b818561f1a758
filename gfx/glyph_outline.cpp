#include "gfx/glyph_outline.h"

#include <cairo.h>

#include "gfx/typeface_impl.h"

#include FT_OUTLINE_H

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace gfx {

namespace {

// An outline in font units, y already pointing down; `ok` false when the
// glyph could not be loaded as an outline.
struct UnitOutline {
  bool ok = false;
  Path path;
};
using UnitOutlinePtr = std::shared_ptr<const UnitOutline>;

// Process-wide: typeface ids are never reused, so entries of a released
// typeface are merely dead weight until the cache is next emptied.
struct OutlineCache {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, UnitOutlinePtr> map;
};
constexpr std::size_t kMaxCachedOutlines = 1 << 16;

OutlineCache& outline_cache() {
  static OutlineCache* cache = new OutlineCache();  // used by static destructors of callers
  return *cache;
}

// FreeType reports 26.6 fixed point at a size of one pixel per font unit.
constexpr double kFrom26Dot6 = 1.0 / 64.0;

struct Decomposer {
  Path* path;
  bool open = false;
};

Point to_point(const FT_Vector* v) { return {double(v->x) * kFrom26Dot6, -double(v->y) * kFrom26Dot6}; }

int move_to(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->open) d->path->close();
  d->path->moveTo(to_point(to));
  d->open = true;
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->lineTo(to_point(to));
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->quadTo(to_point(c), to_point(to));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->cubicTo(to_point(c1), to_point(c2), to_point(to));
  return 0;
}

UnitOutline load_outline(const Typeface& typeface, std::uint16_t glyph) {
  UnitOutline out;
  const Typeface::Impl& impl = typeface.impl();
  std::lock_guard lock(impl.ft_mutex);
  FT_Face face = impl.ft_face;
  if (!face || glyph >= face->num_glyphs) return out;
  // One pixel per font unit, unhinted: the outline comes back in font units
  // (as 26.6) at the face's variation position.
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(impl.upem) * 64, 72, 72) != 0) return out;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0) return out;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  FT_Outline_Funcs funcs{};
  funcs.move_to = move_to;
  funcs.line_to = line_to;
  funcs.conic_to = conic_to;
  funcs.cubic_to = cubic_to;
  Decomposer d{&out.path};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) {
    out.path.reset();
    return out;
  }
  if (d.open) out.path.close();
  out.path.setFillType(face->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL ? PathFillType::evenOdd
                                                                           : PathFillType::winding);
  out.ok = true;
  return out;
}

UnitOutlinePtr unit_outline(const Typeface& typeface, std::uint16_t glyph) {
  const std::uint64_t key = (std::uint64_t(typeface.uniqueID()) << 16) | glyph;
  OutlineCache& cache = outline_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.map.find(key); it != cache.map.end()) return it->second;
  }
  auto outline = std::make_shared<const UnitOutline>(load_outline(typeface, glyph));
  std::lock_guard lock(cache.mutex);
  if (cache.map.size() >= kMaxCachedOutlines) cache.map.clear();
  cache.map.emplace(key, outline);
  return outline;
}

double units_to_size(const Font& font) {
  const int upem = font.getTypeface()->unitsPerEm();
  return upem > 0 ? double(font.getSize()) / double(upem) : 0.0;
}

}  // namespace

bool glyph_path(const Font& font, std::uint16_t glyph, Path* out) {
  if (!out) return false;
  out->reset();
  if (!font.getTypeface()) return false;
  UnitOutlinePtr unit = unit_outline(*font.getTypeface(), glyph);
  if (!unit->ok) return false;
  const double s = units_to_size(font);
  *out = unit->path.makeTransform(Matrix::Scale(s, s));
  return true;
}

void append_glyph_run_path(const Font& font, std::span<const std::uint16_t> glyphs,
                           std::span<const Point> positions, Point origin, Path* out) {
  if (!out || !font.getTypeface()) return;
  const double s = units_to_size(font);
  const std::size_t n = std::min(glyphs.size(), positions.size());
  for (std::size_t i = 0; i < n; ++i) {
    UnitOutlinePtr unit = unit_outline(*font.getTypeface(), glyphs[i]);
    if (!unit->ok || unit->path.isEmpty()) continue;
    const Point p = positions[i] + origin;
    out->addPath(unit->path, Matrix::MakeAll(s, 0, p.x, 0, s, p.y));
  }
}

std::size_t glyph_outline_cache_size() {
  OutlineCache& cache = outline_cache();
  std::lock_guard lock(cache.mutex);
  return cache.map.size();
}

void draw_glyph_outline(Canvas& canvas, const Path& path, const Paint& paint, double darken) {
  if (!(darken > 0) || !std::isfinite(darken) || paint.getStyle() != Paint::Style::kFill || !paint.isAntiAlias() ||
      path.isEmpty() || path.isInverseFillType()) {
    canvas.drawPath(path, paint);
    return;
  }
  // Drawn through the context it lands on, so that a recording decides on
  // the target it is replayed onto.
  canvas.drawWithCairo([path, paint, darken](cairo_t* cr) {
    Canvas c(cr);
    cairo_surface_t* target = cairo_get_group_target(cr);
    const bool raster = target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE;
    const Matrix m = c.getTotalMatrix();
    const double scale = std::sqrt(std::fabs(m.sx * m.sy - m.kx * m.ky));
    if (!raster || !(scale > 0) || !std::isfinite(scale)) {
      c.drawPath(path, paint);
      return;
    }
    // The outline stroked 2 x darken device pixels wide (round joins: no
    // spikes at sharp corners) over its fill.
    Paint edge = paint;
    edge.setStyle(Paint::Style::kStroke);
    edge.setStrokeWidth(2 * darken / scale);
    edge.setStrokeJoin(Paint::Join::kRound);
    edge.setStrokeCap(Paint::Cap::kRound);
    edge.setDash(std::nullopt);
    if (paint.getAlpha() == 255 && !paint.getShader() && paint.getBlendMode() == BlendMode::kSrcOver) {
      c.drawPath(path, paint);
      c.drawPath(path, edge);
      return;
    }
    // A translucent paint would cover the band where fill and edge overlap
    // twice: both go into a layer at full strength, and the layer takes the
    // paint's alpha and blend mode. The layer's bounds clip on whole
    // pixels: one more pixel keeps the partly covered ones.
    Paint layer;
    layer.setAlpha(paint.getAlpha());
    layer.setBlendMode(paint.getBlendMode());
    const double pad = edge.getStrokeWidth() + 1 / scale;
    const Rect bounds = path.getBounds().makeOutset(pad, pad);
    c.saveLayer(&bounds, &layer);
    Paint inner = paint;
    inner.setAlpha(255);
    inner.setBlendMode(BlendMode::kSrcOver);
    edge.setAlpha(255);
    edge.setBlendMode(BlendMode::kSrcOver);
    c.drawPath(path, inner);
    c.drawPath(path, edge);
    c.restore();
  });
}

}  // namespace gfx
