#include "canvas/tile_cache.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "scene/core/non_rendering.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_parts.h"
#include "scene/render/scene_renderer.h"
#include "scene/render/shape_drawing.h"

namespace canvas {

using svgscene::ElementKind;
using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

namespace {

bool tile_mentions(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Attributes and style words that make an element paint as a group (its
// content composited as one) or reach past its geometry.
constexpr const char* kGroupEffects[] = {"filter", "mask", "clip-path", "opacity", "mix-blend-mode", "isolation"};

bool tile_has_group_effect(const Node& n) {
  for (const char* a : kGroupEffects)
    if (svgscene::find_attr(n, a)) return true;
  const std::string_view style = svgscene::get_attr(n, "style");
  for (const char* w : {"filter", "mask", "clip", "opacity", "blend", "isolation"})
    if (tile_mentions(style, w)) return true;
  return false;
}

// Ink that reaches past the element's own geometry in ways a box of the
// geometry and the stroke does not hold.
bool tile_reaches_beyond(const Node& n) {
  for (const char* a : {"filter", "marker-start", "marker-mid", "marker-end", "marker", "vector-effect"})
    if (svgscene::find_attr(n, a)) return true;
  const std::string_view style = svgscene::get_attr(n, "style");
  return tile_mentions(style, "filter") || tile_mentions(style, "marker") || tile_mentions(style, "vector-effect");
}

// A length written as a plain number (no unit, no percentage), which the
// geometry reads the same way whatever the viewport.
bool tile_plain_number(std::string_view v) {
  for (char ch : v)
    if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E' || ch == ' '))
      return false;
  return true;
}

bool tile_plain_geometry(const Node& n) {
  for (const char* a : {"x", "y", "width", "height", "cx", "cy", "r", "rx", "ry", "x1", "y1", "x2", "y2"})
    if (const svgscene::Attr* at = svgscene::find_attr(n, a); at && !tile_plain_number(at->value)) return false;
  return true;
}

double tile_stroke_reach(const svgscene::ComputedStyle& cs, const Node& n, const Mat3& m) {
  if (cs.stroke_none) return 0;
  // Miter joins reach at most half the miter limit times the width; square
  // caps and round joins less. Outside alignment doubles the width.
  double k = 0.5 * std::max({cs.miter_limit, std::sqrt(2.0), 1.0});
  if (tile_mentions(svgscene::get_attr(n, "data-norv-stroke-align"), "outside")) k *= 2;
  const double scale = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
  return k * std::fabs(cs.stroke_width) * scale;
}

Rect tile_grow(Rect r, double by) {
  if (r.empty() || !(by > 0)) return r;
  return Rect{r.xmin - by, r.ymin - by, r.xmax + by, r.ymax + by};
}

// A text set at one plain x and y whose lines neither move nor turn: a box
// generous enough for any face (two ems above and below the baseline, one
// and a half ems per byte of text to either side, for any anchor).
std::optional<Rect> tile_text_box(const Node& text, const svgscene::ComputedStyle& cs, const Mat3& m) {
  for (const char* a : {"dx", "dy", "rotate", "textLength", "writing-mode", "letter-spacing", "word-spacing",
                        "font", "style"})
    if (svgscene::find_attr(text, a)) return std::nullopt;
  const std::string_view x = svgscene::get_attr(text, "x"), y = svgscene::get_attr(text, "y");
  if (!tile_plain_number(x) || !tile_plain_number(y) || tile_mentions(x, " ") || tile_mentions(y, " "))
    return std::nullopt;
  double em = cs.font_size;
  std::size_t bytes = 0;
  for (const Node& c : text.children) {
    if (c.is_element()) {
      if (svgscene::local_name(c.name) != "tspan" || !c.attrs.empty()) return std::nullopt;
      for (const Node& g : c.children) {
        if (g.is_element()) return std::nullopt;
        bytes += g.text.size();
      }
    } else {
      bytes += c.text.size();
    }
  }
  if (!(em > 0) || !std::isfinite(em)) return std::nullopt;
  const double px = x.empty() ? 0 : std::atof(std::string(x).c_str());
  const double py = y.empty() ? 0 : std::atof(std::string(y).c_str());
  const double half = 1.5 * em * static_cast<double>(bytes + 1);
  const Rect local{px - half, py - 2 * em, px + half, py + 2 * em};
  return tile_grow(svgscene::transform_bounds(local, m), tile_stroke_reach(cs, text, m));
}

// The world box holding all the ink of `unit` drawn with matrix `m` under
// `parent` style; none when it cannot be told.
std::optional<Rect> tile_unit_box(const Node& unit, const svgscene::ComputedStyle& parent, const Mat3& m) {
  struct Item {
    const Node* n;
    svgscene::ComputedStyle parent;
    Mat3 m;
  };
  Rect out;
  std::vector<Item> stack{{&unit, parent, m}};
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    const Node& n = *it.n;
    if (!n.is_element() || !svgscene::displayed(n) || svgscene::is_non_rendering(n)) continue;
    if (tile_reaches_beyond(n)) return std::nullopt;
    const svgscene::ComputedStyle cs = svgscene::computed_style(it.parent, n);
    const Mat3 world = &n == &unit ? it.m : svgscene::mat_mul(it.m, svgscene::node_transform(n));
    if (n.tag >= ElementKind::path && n.tag <= ElementKind::polygon) {
      if (!tile_plain_geometry(n)) return std::nullopt;
      const Rect g = svgscene::transform_bounds(svgscene::path_bbox(svgscene::shape_path_data(n)), world);
      if (!g.empty()) out.add_rect(tile_grow(g, tile_stroke_reach(cs, n, world)));
      continue;
    }
    if (n.tag == ElementKind::text) {
      const std::optional<Rect> t = tile_text_box(n, cs, world);
      if (!t) return std::nullopt;
      out.add_rect(*t);
      continue;
    }
    if (n.tag == ElementKind::image) {
      const std::string_view w = svgscene::get_attr(n, "width"), h = svgscene::get_attr(n, "height");
      if (!tile_plain_geometry(n) || w.empty() || h.empty()) return std::nullopt;
      const auto num = [&](const char* a) { return std::atof(svgscene::get_attr(n, a).str().c_str()); };
      const Rect local{num("x"), num("y"), num("x") + num("width"), num("y") + num("height")};
      out.add_rect(svgscene::transform_bounds(local, world));
      continue;
    }
    if (n.tag != ElementKind::g) return std::nullopt;  // references, nested viewports, foreign content
    for (std::size_t i = n.children.size(); i-- > 0;)
      if (n.children[i].is_element()) stack.push_back({&n.children[i], cs, world});
  }
  // Nothing drawn: an empty box meets no tile.
  if (out.empty()) return Rect{0, 0, 0, 0};
  if (!std::isfinite(out.xmin) || !std::isfinite(out.ymin) || !std::isfinite(out.xmax) || !std::isfinite(out.ymax))
    return std::nullopt;
  return out;
}

// Whether the segment (x0, y0)-(x1, y1) meets the rectangle (clipping
// the segment's parameter range against each side in turn).
bool tile_segment_meets(double x0, double y0, double x1, double y1, const Rect& r) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.xmin, r.xmax - x0, y0 - r.ymin, r.ymax - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

struct TileUnitSite {
  const Node* n;
  svgscene::ComputedStyle parent;
  Mat3 m;
};

// Walks the drawn units of the document: the element children of the root
// svg, and of the plain groups among them (no effect that composites them
// as one), at any depth.
template <class Fn>
void tile_for_each_unit(const Node& root, Fn&& fn) {
  const Node* svg = svgscene::findSvgRoot(root);
  if (!svg) return;
  svgscene::ComputedStyle base = svgscene::default_style();
  const svgscene::ComputedStyle rootStyle = svgscene::computed_style(base, *svg);
  const Mat3 rootM = svgscene::node_transform(*svg);
  std::vector<TileUnitSite> stack;
  for (std::size_t i = svg->children.size(); i-- > 0;) stack.push_back({&svg->children[i], rootStyle, rootM});
  while (!stack.empty()) {
    TileUnitSite s = std::move(stack.back());
    stack.pop_back();
    const Node& n = *s.n;
    if (!n.is_element() || !svgscene::displayed(n) || svgscene::is_non_rendering(n)) continue;
    const Mat3 m = svgscene::mat_mul(s.m, svgscene::node_transform(n));
    if (n.tag == ElementKind::g && !tile_has_group_effect(n) && !tile_reaches_beyond(n)) {
      const svgscene::ComputedStyle cs = svgscene::computed_style(s.parent, n);
      for (std::size_t i = n.children.size(); i-- > 0;) stack.push_back({&n.children[i], cs, m});
      continue;
    }
    fn(n, s.parent, m);
  }
}

}  // namespace

void TileCullIndex::measure(Unit& u, const Node& n, const svgscene::ComputedStyle& parent, const Mat3& m) {
  u.segCount = 0;
  u.reach = 0;
  const std::optional<Rect> b = tile_unit_box(n, parent, m);
  u.bounded = b.has_value();
  u.box = b.value_or(Rect{});
  if (!b || b->empty()) return;
  const bool straight = n.tag == ElementKind::line || n.tag == ElementKind::polyline ||
                        n.tag == ElementKind::polygon || n.tag == ElementKind::path;
  if (!straight) return;
  const svgscene::ComputedStyle cs = svgscene::computed_style(parent, n);
  if (n.tag != ElementKind::line && !cs.fill_none) return;  // a filled interior is not a band along the outline
  const svgscene::PathData pd = svgscene::shape_path_data(n);
  std::vector<Rect> segs;
  svgscene::Point at, start;
  for (const svgscene::PathSeg& seg : pd.segs) {
    if (seg.type == svgscene::SegType::move) {
      at = start = svgscene::map_point(m, seg.p1);
    } else if (seg.type == svgscene::SegType::line || seg.type == svgscene::SegType::close) {
      const svgscene::Point to = seg.type == svgscene::SegType::line ? svgscene::map_point(m, seg.p1) : start;
      segs.push_back(Rect{at.x, at.y, to.x, to.y});
      at = to;
    } else {
      return;  // curves: the box stands
    }
  }
  // Zero-length pieces still draw caps: keep them, they meet what the box meets.
  u.reach = tile_stroke_reach(cs, n, m) + 1e-6;
  u.segFirst = static_cast<std::uint32_t>(segs_.size());
  u.segCount = static_cast<std::uint32_t>(segs.size());
  segs_.insert(segs_.end(), segs.begin(), segs.end());
}

bool TileCullIndex::meets(const Unit& u, const Rect& world) const {
  const Rect& b = u.box;
  if (!(b.xmin <= world.xmax && b.xmax >= world.xmin && b.ymin <= world.ymax && b.ymax >= world.ymin)) return false;
  if (u.segCount == 0) return true;
  const Rect wide{world.xmin - u.reach, world.ymin - u.reach, world.xmax + u.reach, world.ymax + u.reach};
  for (std::uint32_t k = 0; k < u.segCount; ++k) {
    const Rect& s = segs_[u.segFirst + k];
    if (tile_segment_meets(s.xmin, s.ymin, s.xmax, s.ymax, wide)) return true;
  }
  return false;
}

void TileCullIndex::clear() {
  units_.clear();
  segs_.clear();
  byNid_.clear();
  unbounded_.clear();
  cells_.clear();
  outside_.clear();
  cols_ = rows_ = 0;
  built_ = false;
}

void TileCullIndex::build(const Node& root) {
  clear();
  // A document with style sheets or linked paint can change an element's
  // ink from elsewhere: every unit is drawn everywhere.
  bool sheets = false;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element() && svgscene::local_name(n.name) == "style") sheets = true;
    return !sheets;
  });
  tile_for_each_unit(root, [&](const Node& n, const svgscene::ComputedStyle& parent, const Mat3& m) {
    Unit u;
    u.nid = n.nid;
    if (!sheets && n.nid != 0) measure(u, n, parent, m);
    byNid_[n.nid] = static_cast<std::uint32_t>(units_.size());
    units_.push_back(u);
  });
  extent_ = Rect{};
  for (const Unit& u : units_)
    if (u.bounded && !u.box.empty()) extent_.add_rect(u.box);
  // About four units per cell, at most 256 cells a side.
  const double count = static_cast<double>(units_.size());
  const int side = std::clamp(static_cast<int>(std::sqrt(count / 4)), 1, 256);
  cols_ = rows_ = side;
  if (extent_.empty()) extent_ = Rect{0, 0, 1, 1};
  cellW_ = std::max((extent_.xmax - extent_.xmin) / cols_, 1e-9);
  cellH_ = std::max((extent_.ymax - extent_.ymin) / rows_, 1e-9);
  cells_.assign(static_cast<std::size_t>(cols_) * rows_, {});
  for (std::uint32_t i = 0; i < units_.size(); ++i) place(i);
  built_ = true;
}

void TileCullIndex::place(std::uint32_t index) {
  const Unit& u = units_[index];
  if (!u.bounded) {
    unbounded_.push_back(index);
    return;
  }
  if (u.box.empty()) return;  // draws nothing
  const Rect& b = u.box;
  if (b.xmin < extent_.xmin || b.ymin < extent_.ymin || b.xmax > extent_.xmax || b.ymax > extent_.ymax) {
    outside_.push_back(index);
    return;
  }
  const int c0 = std::clamp(static_cast<int>((b.xmin - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int c1 = std::clamp(static_cast<int>((b.xmax - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int r0 = std::clamp(static_cast<int>((b.ymin - extent_.ymin) / cellH_), 0, rows_ - 1);
  const int r1 = std::clamp(static_cast<int>((b.ymax - extent_.ymin) / cellH_), 0, rows_ - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) cells_[static_cast<std::size_t>(r) * cols_ + c].push_back(index);
}

void TileCullIndex::unplace(std::uint32_t index) {
  auto drop = [index](std::vector<std::uint32_t>& v) { std::erase(v, index); };
  const Unit& u = units_[index];
  if (!u.bounded) return drop(unbounded_);
  if (u.box.empty()) return;
  const Rect& b = u.box;
  if (b.xmin < extent_.xmin || b.ymin < extent_.ymin || b.xmax > extent_.xmax || b.ymax > extent_.ymax)
    return drop(outside_);
  const int c0 = std::clamp(static_cast<int>((b.xmin - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int c1 = std::clamp(static_cast<int>((b.xmax - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int r0 = std::clamp(static_cast<int>((b.ymin - extent_.ymin) / cellH_), 0, rows_ - 1);
  const int r1 = std::clamp(static_cast<int>((b.ymax - extent_.ymin) / cellH_), 0, rows_ - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) drop(cells_[static_cast<std::size_t>(r) * cols_ + c]);
}

void TileCullIndex::query(const Rect& world, svgscene::NidSet& out) const {
  for (std::uint32_t i : unbounded_) out.insert(units_[i].nid);
  for (std::uint32_t i : outside_)
    if (meets(units_[i], world)) out.insert(units_[i].nid);
  if (cols_ == 0 || world.xmax < extent_.xmin || world.xmin > extent_.xmax || world.ymax < extent_.ymin ||
      world.ymin > extent_.ymax)
    return;
  const int c0 = std::clamp(static_cast<int>((world.xmin - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int c1 = std::clamp(static_cast<int>((world.xmax - extent_.xmin) / cellW_), 0, cols_ - 1);
  const int r0 = std::clamp(static_cast<int>((world.ymin - extent_.ymin) / cellH_), 0, rows_ - 1);
  const int r1 = std::clamp(static_cast<int>((world.ymax - extent_.ymin) / cellH_), 0, rows_ - 1);
  // A unit in several cells is tested once per query.
  if (stamps_.size() != units_.size()) stamps_.assign(units_.size(), 0);
  if (++stamp_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    stamp_ = 1;
  }
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (std::uint32_t i : cells_[static_cast<std::size_t>(r) * cols_ + c]) {
        if (stamps_[i] == stamp_) continue;
        stamps_[i] = stamp_;
        if (meets(units_[i], world)) out.insert(units_[i].nid);
      }
}

std::optional<Rect> TileCullIndex::update(const Node& root, const svgscene::TouchedIds& touched) {
  if (!built_) {
    build(root);
    return std::nullopt;
  }
  // A change of a good part of the drawing redraws it all: reading the
  // index again costs less than moving each unit in it.
  if (touched.size() * 8 > units_.size()) {
    build(root);
    return std::nullopt;
  }
  // Each touched node must lie in a known unit (the unit itself or below
  // it); anything else (a container, the definitions, a node gone with its
  // unit) may change any pixel.
  std::vector<std::uint32_t> changed;
  for (const std::uint64_t id : touched) {
    std::optional<std::uint32_t> unit;
    for (const Node* n = svgscene::find_node(root, id); n; n = svgscene::find_parent(root, n->nid)) {
      if (auto it = byNid_.find(n->nid); it != byNid_.end() && n->nid != 0) {
        unit = it->second;
        break;
      }
    }
    if (!unit) {
      build(root);
      return std::nullopt;
    }
    changed.push_back(*unit);
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  Rect dirty;
  for (const std::uint32_t index : changed) {
    Unit& u = units_[index];
    if (!u.bounded) {
      build(root);
      return std::nullopt;
    }
    dirty.add_rect(u.box);
    // The unit's style and matrix come from its ancestors, unchanged.
    const Node* n = svgscene::find_node(root, u.nid);
    std::vector<const Node*> chain;
    if (!n || !svgscene::find_path_to(root, u.nid, chain)) {
      build(root);
      return std::nullopt;
    }
    svgscene::ComputedStyle style = svgscene::default_style();
    Mat3 m;
    for (const Node* a : chain) {
      if (a == n) break;
      style = svgscene::computed_style(style, *a);
      m = svgscene::mat_mul(m, svgscene::node_transform(*a));
    }
    m = svgscene::mat_mul(m, svgscene::node_transform(*n));
    unplace(index);
    if (svgscene::displayed(*n)) {
      measure(u, *n, style, m);
    } else {
      u.box = Rect{0, 0, 0, 0};  // draws nothing now
      u.segCount = 0;
    }
    place(index);
    if (!u.bounded) return std::nullopt;
    dirty.add_rect(u.box);
  }
  return dirty;
}

// ---------------------------------------------------------------------------

TileFrames::TileFrames(const Node& r, std::size_t threads, std::size_t budgetBytes)
    : root(&r), pool(threads), budget(budgetBytes) {}

TileFrames::~TileFrames() = default;

void TileFrames::onSceneChanged(const svgscene::Change&, int, const svgscene::TouchedIds& touched) {
  std::lock_guard guard(touchedLock_);
  changed_ = true;
  if (touched.empty()) changedAll_ = true;
  // A very large change redraws everything anyway.
  if (touched_.size() + touched.size() > 200000) changedAll_ = true;
  if (!changedAll_) touched_.insert(touched.begin(), touched.end());
}

bool TileFrames::takeChanges(svgscene::TouchedIds& touched, bool& all) {
  std::lock_guard guard(touchedLock_);
  if (!changed_) return false;
  touched.swap(touched_);
  touched_.clear();
  all = changedAll_;
  changed_ = changedAll_ = false;
  return true;
}

void TileFrames::dropTilesMeeting(double left, double top, double right, double bottom) {
  previous_.clear();
  if (!(left < right) || !(top < bottom)) return;
  const auto i0 = static_cast<std::int32_t>(std::floor(left / kTileSize));
  const auto i1 = static_cast<std::int32_t>(std::floor(right / kTileSize));
  const auto j0 = static_cast<std::int32_t>(std::floor(top / kTileSize));
  const auto j1 = static_cast<std::int32_t>(std::floor(bottom / kTileSize));
  if (static_cast<double>(i1 - i0 + 1) * (j1 - j0 + 1) > static_cast<double>(tiles_.size())) {
    std::erase_if(tiles_, [&](const auto& kv) {
      const std::int32_t i = tileI(kv.first), j = tileJ(kv.first);
      return i >= i0 && i <= i1 && j >= j0 && j <= j1;
    });
    return;
  }
  for (std::int32_t j = j0; j <= j1; ++j)
    for (std::int32_t i = i0; i <= i1; ++i) tiles_.erase(pack(i, j));
}

void TileFrames::dropAllTiles() {
  tiles_.clear();
  previous_.clear();
}

void TileFrames::enterLevel(const TileLevelKey& key, const Mat3& cam) {
  if (level && *level == key) {
    camera = cam;
    return;
  }
  // The level being left stands in for the new one while it fills in;
  // a level that never showed a tile keeps the one before it.
  if (level && !tiles_.empty()) {
    previous_ = std::move(tiles_);
    previousCamera = camera;
  }
  tiles_.clear();
  level = key;
  camera = cam;
}

void TileFrames::trim(std::uint64_t now) {
  if (bytes() <= budget) return;
  auto evict = [&](std::unordered_map<std::uint64_t, Tile>& map) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ages;  // used, key
    for (const auto& [k, t] : map)
      if (t.used != now) ages.emplace_back(t.used, k);
    std::sort(ages.begin(), ages.end());
    for (const auto& [used, k] : ages) {
      if (bytes() <= budget) return;
      map.erase(k);
    }
  };
  evict(previous_);
  evict(tiles_);
}

void TileFrames::giveRenderer(std::unique_ptr<svgscene::SceneRenderer> r) {
  std::lock_guard guard(renderersLock_);
  renderers_.push_back(std::move(r));
}

void TileFrames::dropRenderers() {
  std::lock_guard guard(renderersLock_);
  renderers_.clear();
}

}  // namespace canvas
