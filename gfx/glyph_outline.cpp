#include "gfx/glyph_outline.h"

#include "gfx/typeface_impl.h"

#include FT_OUTLINE_H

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

}  // namespace gfx
