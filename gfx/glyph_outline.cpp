#include "gfx/glyph_outline.h"

#include <cairo.h>

#include "gfx/typeface_impl.h"

#include FT_OUTLINE_H

#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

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

bool glyph_path_bounds(const Font& font, std::uint16_t glyph, Rect* out) {
  if (!out || !font.getTypeface()) return false;
  UnitOutlinePtr unit = unit_outline(*font.getTypeface(), glyph);
  if (!unit->ok || unit->path.isEmpty()) return false;
  *out = Matrix::Scale(units_to_size(font), units_to_size(font)).mapRect(unit->path.getBounds());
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

namespace {

// The contours of a path as [begin, end) ranges of its points.
std::vector<std::pair<std::size_t, std::size_t>> point_contours(const Path& path) {
  std::vector<std::pair<std::size_t, std::size_t>> contours;
  std::size_t at = 0;
  for (const Path::Verb v : path.verbs()) {
    if (v == Path::Verb::move) contours.emplace_back(at, at);
    at += static_cast<std::size_t>(PathVerbPointCount(v));
    if (!contours.empty()) contours.back().second = at;
  }
  return contours;
}

double polygon_area(std::span<const Point> pts, const std::vector<std::pair<std::size_t, std::size_t>>& contours) {
  double area = 0;
  for (const auto& [b, e] : contours)
    for (std::size_t i = b; i < e; ++i) {
      const Point& p = pts[i];
      const Point& q = pts[i + 1 < e ? i + 1 : b];
      area += p.x * q.y - q.x * p.y;
    }
  return area / 2;
}

}  // namespace

double outline_area(const Path& path) { return polygon_area(path.points(), point_contours(path)); }

Path embolden_outline(const Path& path, double distance) {
  if (!(distance > 0) || !std::isfinite(distance) || path.isEmpty()) return path;
  const std::span<const Point> pts = path.points();
  const auto contours = point_contours(path);
  // Outer contours and holes run opposite ways, so one side of travel is
  // outside the ink for both: the side the whole outline's orientation says.
  const double area = polygon_area(pts, contours);
  if (!(area != 0) || !std::isfinite(area)) return path;
  const double side = area > 0 ? 1.0 : -1.0;
  // Each point moves along the bisector of the outward normals of the edges
  // of the point polygon that meet there (skipping edges of no length), by
  // the distance from both edges: at most four times the distance, at
  // sharp spikes.
  std::vector<Point> moved(pts.begin(), pts.end());
  std::vector<Point> normal;
  std::vector<std::ptrdiff_t> before, after;
  for (const auto& [b, e] : contours) {
    const std::size_t n = e - b;
    if (n < 2) continue;
    // normal[i]: of the edge from point i to the next; (0, 0) when it has no length.
    normal.assign(n, Point{});
    std::ptrdiff_t last = -1;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = pts[b + i];
      const Point& q = pts[b + (i + 1) % n];
      const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
      if (len > 1e-12 && std::isfinite(len)) {
        normal[i] = Point{side * dy / len, -side * dx / len};
        last = std::ptrdiff_t(i);
      }
    }
    if (last < 0) continue;
    // The nearest edge with a length arriving at and leaving each point.
    before.assign(n, last);
    after.assign(n, last);
    std::ptrdiff_t in = last;
    for (std::size_t i = 0; i < n; ++i) {
      before[i] = in;
      if (normal[i] != Point{}) in = std::ptrdiff_t(i);
    }
    std::ptrdiff_t out = last;
    for (std::size_t k = n; k-- > 0;) {
      if (normal[k] != Point{}) out = std::ptrdiff_t(k);
      after[k] = out;
    }
    for (std::size_t k = n; k-- > 0 && normal[k] == Point{};) after[k] = after[0];
    for (std::size_t i = 0; i < n; ++i) {
      const Point nin = normal[std::size_t(before[i])], nout = normal[std::size_t(after[i])];
      const double mx = nin.x + nout.x, my = nin.y + nout.y;
      const double denom = 1 + nin.x * nout.x + nin.y * nout.y;
      Point shift;
      if (denom > 1.0 / 8) {
        shift = Point{mx * distance / denom, my * distance / denom};
      } else {
        const double ml = std::hypot(mx, my);
        shift = ml > 1e-9 ? Point{mx / ml * 4 * distance, my / ml * 4 * distance}
                          : Point{nin.x * distance, nin.y * distance};
      }
      moved[b + i] = Point{pts[b + i].x + shift.x, pts[b + i].y + shift.y};
    }
  }
  Path bold(path.getFillType());
  const std::span<const double> weights = path.conicWeights();
  std::size_t pi = 0, wi = 0;
  for (const Path::Verb v : path.verbs()) {
    switch (v) {
      case Path::Verb::move: bold.moveTo(moved[pi]); break;
      case Path::Verb::line: bold.lineTo(moved[pi]); break;
      case Path::Verb::quad: bold.quadTo(moved[pi], moved[pi + 1]); break;
      case Path::Verb::conic:
        bold.conicTo(moved[pi], moved[pi + 1], wi < weights.size() ? weights[wi] : 1.0);
        ++wi;
        break;
      case Path::Verb::cubic: bold.cubicTo(moved[pi], moved[pi + 1], moved[pi + 2]); break;
      case Path::Verb::close: bold.close(); break;
      case Path::Verb::done: break;
    }
    pi += static_cast<std::size_t>(PathVerbPointCount(v));
  }
  return bold;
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
    // One fill of the outline moved out: each pixel is covered once, so
    // translucent paints need no layer.
    c.drawPath(embolden_outline(path, darken / scale), paint);
  });
}

}  // namespace gfx
