/*
 * Storage work for layers: allocating and enlarging 8-bit planes, and keeping the optional deep
 * planes (the twins) in step with them. Functions that allocate build the new planes aside and
 * move them in once all allocations have succeeded, so a failure leaves the layer or mask as it
 * was. After the twins are derived or updated, the buffer addresses of the 8-bit planes are
 * recorded; comparing them later shows whether a plane has been replaced since.
 */
#include "photodoc/layers.h"

#include <algorithm>

namespace photodoc {

const char* blend_key(std::uint8_t blend) {
  // The position in this list is the blend index, so reordering entries would change the meaning
  // of existing values. An index of 28 or more falls back to normal.
  static const char* const keys[kBlendKeyCount] = {
      "norm", "diss", "mul ", "scrn", "over", "dark", "lite", "div ", "idiv", "hLit", "sLit", "diff", "smud", "hue ",
      "sat ", "colr", "lum ", "lbrn", "lddg", "vLit", "lLit", "pLit", "hMix", "fsub", "fdiv", "dkCl", "lgCl", "pass"};
  return blend < kBlendKeyCount ? keys[blend] : "norm";
}

// Destroys the children from the top down; a vector left to itself gives no such guarantee about
// the order.
GroupLayer::~GroupLayer() {
  while (!children.empty()) children.pop_back();
}

// The new bounds are the union of the old ones and r. New cells take the outside value, which
// already stood for them beyond the bounds, so growing does not change what the mask shows.
bool LayerMask::grow_to_cover(const IRect& r) {
  if (r.empty()) return true;
  if (!bounds.empty() && contains(bounds, r)) return true;
  const IRect n = bounds.empty() ? r : unite(bounds, r);
  if (n.width() > kMaxPlaneCols) return false;
  Plane8 made = make_plane8(n.height(), n.width(), outside);
  if (!made.has_data()) return false;
  if (!bounds.empty() && plane.has_data()) {
    // The old plane keeps its canvas position: if the top moves from 10 to 4, its rows start at
    // row 6 of the new plane.
    copy_plane_rect(made, plane, {0, 0, plane.rows(), plane.cols()}, bounds.top - n.top, bounds.left - n.left);
  }
  plane = std::move(made);
  bounds = n;
  return true;
}

// Replaces bounds, colour planes and transparency together. The deep planes and their recorded
// sources are not touched, so a caller that has twins must derive or drop them itself.
bool PixelLayer::reset_planes(const IRect& r, int count, bool with_transparency, std::uint8_t colour_fill,
                              std::uint8_t transparency_fill) {
  if (r.empty() || count < 1) return false;
  std::vector<Plane8> made;
  made.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    made.push_back(make_plane8(r.height(), r.width(), colour_fill));
    if (!made.back().has_data()) return false;
  }
  std::optional<Plane8> t;
  if (with_transparency) {
    t = make_plane8(r.height(), r.width(), transparency_fill);
    if (!t->has_data()) return false;
  }
  bounds = r;
  planes = std::move(made);
  transparency = std::move(t);
  return true;
}

// Counts as having twins only when there is one with data for each colour plane; a partial set
// gives false.
bool PixelLayer::has_deep_planes() const {
  if (planes.empty() || deep_planes.size() != planes.size()) return false;
  return std::all_of(deep_planes.begin(), deep_planes.end(), [](const DeepPlane& d) { return d.has_data(); });
}

bool PixelLayer::deep_planes_match() const {
  if (!has_deep_planes()) return false;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    if (!planes[i].has_data()) return false;
    if (deep_planes[i].rows != planes[i].rows() || deep_planes[i].cols != planes[i].cols()) return false;
  }
  // Transparency must have data on both sides or on neither; a twin on one side alone is a
  // mismatch.
  const bool twin = deep_transparency && deep_transparency->has_data();
  if (twin != has_transparency_data()) return false;
  if (twin && (deep_transparency->rows != transparency->rows() || deep_transparency->cols != transparency->cols())) {
    return false;
  }
  return true;
}

namespace {
bool derive_twin(const Plane8& p, DeepPlane& out) {
  if (!p.has_data()) return false;
  out = make_deep_plane(p.rows(), p.cols(), 0);
  if (!out.has_data()) return false;
  for (std::int32_t r = 0; r < p.rows(); ++r) widen_row(p.row(r), out.row(r), p.cols());
  return true;
}
}  // namespace

// Rebuilds the twins in full from the 8-bit planes. If one allocation fails, or a colour plane has
// no data, the previous twins stay in place.
bool PixelLayer::derive_deep_from_proxy() {
  if (planes.empty()) return false;
  std::vector<DeepPlane> made(planes.size());
  for (std::size_t i = 0; i < planes.size(); ++i) {
    if (!derive_twin(planes[i], made[i])) return false;
  }
  std::optional<DeepPlane> t;
  if (has_transparency_data()) {
    t.emplace();
    if (!derive_twin(*transparency, *t)) return false;
  }
  deep_planes = std::move(made);
  deep_transparency = std::move(t);
  // Has to follow the moves above, because recording checks the twins now held by the layer.
  record_deep_sources();
  return true;
}

namespace {
// Converts inside r (plane-local), clipped to both, in the stated direction.
void convert_rect(Plane8& p, DeepPlane& d, const IRect& r, bool to_proxy) {
  if (!p.has_data() || !d.has_data()) return;
  const IRect c = intersect(intersect(r, {0, 0, p.rows(), p.cols()}), {0, 0, d.rows, d.cols});
  if (c.empty()) return;
  for (std::int32_t y = c.top; y < c.bottom; ++y) {
    if (to_proxy) {
      narrow_row(d.row(y) + c.left, p.row(y) + c.left, c.width());
    } else {
      widen_row(p.row(y) + c.left, d.row(y) + c.left, c.width());
    }
  }
}
}  // namespace

// Narrows the deep values into the 8-bit planes inside r, which is relative to the planes and not
// to the canvas. An empty r converts nothing but still records the sources.
void PixelLayer::derive_proxy_from_deep(const IRect& r) {
  record_deep_sources();
  if (r.empty()) return;
  const std::size_t n = std::min(planes.size(), deep_planes.size());
  for (std::size_t i = 0; i < n; ++i) convert_rect(planes[i], deep_planes[i], r, true);
  if (transparency && deep_transparency) convert_rect(*transparency, *deep_transparency, r, true);
}

// The opposite direction: widens the 8-bit values inside r into the twins, for use after an edit
// of the 8-bit planes.
void PixelLayer::update_deep_from_proxy(const IRect& r) {
  record_deep_sources();
  if (r.empty()) return;
  const std::size_t n = std::min(planes.size(), deep_planes.size());
  for (std::size_t i = 0; i < n; ++i) convert_rect(planes[i], deep_planes[i], r, false);
  if (transparency && deep_transparency) convert_rect(*transparency, *deep_transparency, r, false);
}

void PixelLayer::drop_deep_planes() {
  deep_planes.clear();
  deep_transparency.reset();
  deep_sources.clear();
}

// The list holds one address per colour plane plus a last one for transparency, or is empty when
// there are no complete twins.
void PixelLayer::record_deep_sources() {
  deep_sources.clear();
  if (!has_deep_planes()) return;
  for (const Plane8& p : planes) deep_sources.push_back(p.data());
  deep_sources.push_back(transparency ? transparency->data() : nullptr);
}

// An empty list counts as current, since nothing was recorded that could be out of date.
bool PixelLayer::deep_sources_current() const {
  if (deep_sources.empty()) return true;
  if (!has_deep_planes() || deep_sources.size() != planes.size() + 1) return false;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    if (deep_sources[i] != planes[i].data()) return false;
  }
  return deep_sources.back() == (transparency ? transparency->data() : nullptr);
}

bool PixelLayer::grow_to_cover(PixelLayer& layer, const IRect& r, Mode mode) {
  if (r.empty()) return true;
  const IRect old = layer.bounds;
  IRect u = r;
  if (!old.empty()) {
    if (contains(old, r)) return true;
    u = unite(old, r);
  }
  // The margin lets nearby later edits return early above instead of reallocating. With old bounds
  // 0..100 across and r reaching 120, the new planes span −64..184.
  const IRect g{u.top - 64, u.left - 64, u.bottom + 64, u.right + 64};
  if (g.width() > kMaxPlaneCols) return false;
  int count = 0;
  bool with_t = false;
  if (layer.planes.empty()) {
    count = colour_plane_count(mode);
    if (mode == Mode::Multichannel || count == 0) return false;
    // A layer without planes gets transparency unless it is the background; an existing layer
    // keeps the arrangement it has.
    with_t = !layer.is_background;
  } else {
    count = static_cast<int>(layer.planes.size());
    with_t = layer.has_transparency_data();
  }
  PixelLayer scratch;
  // The added area is 0 in the colour planes and in transparency.
  if (!scratch.reset_planes(g, count, with_t, 0, 0)) return false;
  const bool twins = !layer.planes.empty() && layer.has_deep_planes();
  std::vector<DeepPlane> new_deep;
  std::optional<DeepPlane> new_deep_t;
  if (twins) {
    for (int i = 0; i < count; ++i) {
      new_deep.push_back(make_deep_plane(g.height(), g.width(), 0));
      if (!new_deep.back().has_data()) return false;
    }
    if (with_t && layer.deep_transparency && layer.deep_transparency->has_data()) {
      new_deep_t = make_deep_plane(g.height(), g.width(), 0);
      if (!new_deep_t->has_data()) return false;
    }
  }
  if (!old.empty()) {
    // Offset of the old planes inside the new ones, at least 64 each way because of the margin.
    const std::int32_t dy = old.top - g.top, dx = old.left - g.left;
    for (int i = 0; i < count; ++i) {
      const Plane8& src = layer.planes[static_cast<std::size_t>(i)];
      copy_plane_rect(scratch.planes[static_cast<std::size_t>(i)], src, {0, 0, src.rows(), src.cols()}, dy, dx);
    }
    if (scratch.transparency && layer.has_transparency_data()) {
      copy_plane_rect(*scratch.transparency, *layer.transparency,
                      {0, 0, layer.transparency->rows(), layer.transparency->cols()}, dy, dx);
    }
    if (twins) {
      for (int i = 0; i < count; ++i) {
        const DeepPlane& src = layer.deep_planes[static_cast<std::size_t>(i)];
        copy_deep_rect(new_deep[static_cast<std::size_t>(i)], src, {0, 0, src.rows, src.cols}, dy, dx);
      }
      if (new_deep_t) {
        copy_deep_rect(*new_deep_t, *layer.deep_transparency,
                       {0, 0, layer.deep_transparency->rows, layer.deep_transparency->cols}, dy, dx);
      }
    }
  }
  // Nothing below allocates planes, so the layer changes only from here on.
  layer.bounds = g;
  layer.planes = std::move(scratch.planes);
  layer.transparency = std::move(scratch.transparency);
  if (twins) {
    layer.deep_planes = std::move(new_deep);
    layer.deep_transparency = std::move(new_deep_t);
  }
  // The planes now sit in new buffers; without a fresh record the old addresses would make the
  // twins look out of date.
  layer.record_deep_sources();
  return true;
}

}  // namespace photodoc
