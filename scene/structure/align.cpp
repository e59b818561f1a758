/*
 * Moves groups of nodes so that their painted boxes line up with a reference or are spread evenly
 * between the outermost two. Both operations run the same course: node ids become groups with a
 * united world box, one offset is computed per group, and all moves are written in a single
 * transaction. Offsets are matched to groups by index, so the two lists must keep the same order.
 * Boxes include stroke width and are measured in world coordinates, while the single-node calls
 * just wrap each id in a group of its own.
 */
#include "scene/structure/align.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "scene/core/non_rendering.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/text_chars.h"
#include "scene/path/move_geometry.h"
#include "scene/render/render_prep.h"
#include "scene/structure/layers.h"

namespace svgscene {

namespace {

// The square root of the area factor stands in for one scale when the axes differ: scaling by 2
// and 8 gives 4. A map that flattens everything gives 1 instead of 0, so the stroke width is not
// lost.
double area_scale(const Mat3& m) {
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  return det == 0 ? 1.0 : std::sqrt(det);
}

// All four corners are needed because a rotation or skew can make any of them the outermost.
Rect box_of_corners(const Rect& r, const Mat3& m) {
  Rect out;
  out.add_point(map_point(m, {r.xmin, r.ymin}));
  out.add_point(map_point(m, {r.xmax, r.ymin}));
  out.add_point(map_point(m, {r.xmin, r.ymax}));
  out.add_point(map_point(m, {r.xmax, r.ymax}));
  return out;
}

// The element's own painted box under its world map `m`: geometry, or the
// text box, widened by the stroke.
Rect own_visual_box(const Node& root, const Node& n, const Mat3& m) {
  Rect box;
  PathData pd = shape_path_data(n);
  if (!pd.segs.empty()) {
    // The path itself is transformed before it is measured, which gives a tighter box under
    // rotation than turning the corners of an untransformed one. Text offers only a box, so there
    // the corners have to do.
    transform_path(pd, m);
    box = path_bbox(pd);
  } else {
    Rect text_box;
    if (text_bbox_by_provider(root, n, text_box) && !text_box.empty()) box = box_of_corners(text_box, m);
  }
  if (!box.empty()) {
    // The stroke outset is scaled to world units, as the box already is. An empty box is not
    // widened, or it would turn into a real area.
    const double o = norvStrokeInkOutset(n, area_scale(m));
    box.xmin -= o;
    box.ymin -= o;
    box.xmax += o;
    box.ymax += o;
  }
  return box;
}

// An empty box would otherwise give a meaningless difference of its limits.
double width_of(const Rect& r) { return r.empty() ? 0.0 : r.xmax - r.xmin; }
double height_of(const Rect& r) { return r.empty() ? 0.0 : r.ymax - r.ymin; }

std::vector<BoundsGroup> collect_groups(const Scene& scene, const std::vector<std::vector<std::uint64_t>>& groups) {
  std::vector<BoundsGroup> out;
  for (const std::vector<std::uint64_t>& members : groups) {
    Rect u;
    for (std::uint64_t nid : members) u.add_rect(visual_bounds_of(scene, nid));
    // Groups that paint nothing are dropped, so positions in the result need not match those in
    // `groups`. Callers compute their offsets from this result.
    if (!u.empty()) out.push_back({members, u});
  }
  return out;
}

// Moves every member of every group whose offset is not zero; one step
// labelled "position" when anything changed.
bool apply_offsets(Scene& scene, const std::vector<BoundsGroup>& groups, const std::vector<Point>& offsets) {
  // Style sheets decide what some attributes draw: the moves read the
  // drawing form of the document where there is one.
  std::optional<Node> resolved;
  // The copy is made before the transaction starts and serves only for reading; the edits go to
  // scene.root().
  if (needs_render_prep(scene.root())) resolved.emplace(prepare_render_tree(scene.root()));
  Transaction tx(scene, "position");
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Point d = offsets[i];
    if (d.x == 0 && d.y == 0) continue;
    // One call per group, so a user-space paint server shared inside the
    // group moves once instead of being copied for each member.
    move_nodes_by_rewriting(scene.root(), tx, groups[i].members, d.x, d.y, resolved ? &*resolved : nullptr);
  }
  // Non-zero offsets may still produce no edit, so the pending edits decide whether there is a
  // step to keep.
  const bool changed = !tx.pending().empty();
  if (changed)
    tx.commit();
  else
    tx.rollback();
  return changed;
}

// The id named by a "#id" reference; empty for shorter values or values
// without the "#".
std::string hash_ref(std::string_view value) {
  if (value.size() < 2 || value[0] != '#') return {};
  return std::string(value.substr(1));
}

// The area-text partner: a text's frame or a frame's text, linked both ways.
const Node* area_partner(const Scene& scene, const Node& n) {
  // The link counts only if both ends name each other. A copied text whose frame still points at
  // the original therefore has no partner and moves alone.
  if (!n.is_element()) return nullptr;
  const std::string_view ln = local_name(n.name);
  if (ln == "text") {
    const std::string frame_id = hash_ref(get_attr(n, "data-norv-area-shape"));
    const auto& id = get_attr(n, "id");
    if (frame_id.empty() || id.empty()) return nullptr;
    const Node* frame = find_element_by_id(scene.root(), frame_id);
    if (frame == nullptr || local_name(frame->name) != "rect") return nullptr;
    // The frame's reference is accepted with or without "#", while the text's reference to its
    // frame needs it.
    std::string_view back = get_attr(*frame, "data-norv-area-text");
    if (!back.empty() && back[0] == '#') back.remove_prefix(1);
    return back == id ? frame : nullptr;
  }
  if (ln == "rect") {
    std::string_view text_id = get_attr(n, "data-norv-area-text");
    if (!text_id.empty() && text_id[0] == '#') text_id.remove_prefix(1);
    const auto& id = get_attr(n, "id");
    if (text_id.empty() || id.empty()) return nullptr;
    const Node* text = find_element_by_id(scene.root(), text_id);
    if (text == nullptr || local_name(text->name) != "text") return nullptr;
    return hash_ref(get_attr(*text, "data-norv-area-shape")) == id ? text : nullptr;
  }
  return nullptr;
}

}  // namespace

// The position in the list is the code, so the order must match the align_ constants, with the
// three horizontal letters first.
std::optional<int> align_code_from_letter(std::string_view letter) {
  static constexpr std::string_view letters[] = {"l", "c", "r", "t", "m", "b"};
  for (int i = 0; i < 6; ++i)
    if (letter == letters[i]) return i;
  return std::nullopt;
}

// Unknown words fall back to the selection instead of failing.
int reference_kind_from_word(std::string_view word) {
  if (word == "page") return align_to_page;
  if (word == "smallest") return align_to_smallest;
  if (word == "largest") return align_to_largest;
  return align_to_selection;
}

// The position is again the code: 0 to 5 are used as plain numbers in distribute_groups, and the
// last two must equal distribute_h_gap and distribute_v_gap.
std::optional<int> distribute_type_from_word(std::string_view word) {
  static constexpr std::string_view words[] = {"hl", "hc", "hr", "vt", "vm", "vb", "hg", "vg"};
  for (int i = 0; i < 8; ++i)
    if (word == words[i]) return i;
  return std::nullopt;
}

Rect page_rect(const Scene& scene) {
  const Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return Rect{0, 0, 0, 0};
  std::string vb = get_attr(*svg, "viewBox");
  std::replace(vb.begin(), vb.end(), ',', ' ');
  double v[4];
  std::size_t pos = 0;
  // Reading stops at the first thing that is not a number, and anything after the fourth is
  // ignored. Without four numbers and a positive size, the page runs from the origin to the width
  // and height attributes.
  int got = 0;
  while (got < 4 && read_number(vb, pos, v[got])) ++got;
  if (got == 4 && v[2] > 0 && v[3] > 0) return Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return Rect{0, 0, attr_number(*svg, "width", 0), attr_number(*svg, "height", 0)};
}

Rect visual_bounds(const Scene& scene, const Node& node) {
  Rect out;
  if (!node.is_element() || is_non_rendering(node)) return out;
  // Iterative walk with the world map of each node, so deep trees neither
  // overflow the stack nor cost a walk from the root per node.
  struct Frame {
    const Node* n;
    Mat3 m;
  };
  std::vector<Frame> stack;
  // A node with nid 0 cannot be looked up from the root, so its own transform is all that is used.
  // The stack changes the visiting order, which does not matter for a union of boxes.
  stack.push_back({&node, node.nid != 0 ? accumulated_transform(scene.root(), node.nid) : node_transform(node)});
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    out.add_rect(own_visual_box(scene.root(), *f.n, f.m));
    for (const Node& c : f.n->children)
      if (c.is_element() && !is_non_rendering(c)) stack.push_back({&c, mat_mul(f.m, node_transform(c))});
  }
  return out;
}

Rect visual_bounds_of(const Scene& scene, std::uint64_t nid) {
  const Node* n = find_node(scene.root(), nid);
  return n == nullptr ? Rect{} : visual_bounds(scene, *n);
}

// Unlike visual_bounds this is the bare geometry of one node: no stroke, no children and no text
// box.
Rect world_shape_bounds(const Scene& scene, std::uint64_t nid) {
  const Node* n = find_node(scene.root(), nid);
  if (n == nullptr) return Rect{};
  PathData pd = shape_path_data(*n);
  if (pd.segs.empty()) return Rect{};
  transform_path(pd, accumulated_transform(scene.root(), nid));
  return path_bbox(pd);
}

std::vector<std::vector<std::uint64_t>> singleton_groups(const std::vector<std::uint64_t>& nids) {
  std::vector<std::vector<std::uint64_t>> out;
  out.reserve(nids.size());
  for (std::uint64_t nid : nids) out.push_back({nid});
  return out;
}

// Keeps a text and its frame together so that they move by one offset. If 5 and 9 are partners,
// {5, 9, 7} becomes {5, 9} and {7}; the partner joins even when it was not listed. Repeated ids
// are dropped, which keeps a node from being moved twice.
std::vector<std::vector<std::uint64_t>> area_text_groups(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::vector<std::uint64_t>> out;
  std::set<std::uint64_t> placed;
  for (std::uint64_t nid : nids) {
    if (placed.count(nid) != 0) continue;
    std::vector<std::uint64_t> group{nid};
    placed.insert(nid);
    const Node* n = find_node(scene.root(), nid);
    const Node* partner = n == nullptr ? nullptr : area_partner(scene, *n);
    if (partner != nullptr && placed.insert(partner->nid).second) group.push_back(partner->nid);
    out.push_back(std::move(group));
  }
  return out;
}

void move_node_by(Scene& scene, Transaction& tx, std::uint64_t nid, double dx, double dy) {
  move_nodes_by_rewriting(scene.root(), tx, {nid}, dx, dy);
}

bool align_groups(Scene& scene, const std::vector<std::vector<std::uint64_t>>& groups, int code, int reference,
                  double page_xmin, double page_ymin, double page_xmax, double page_ymax) {
  if (groups.empty()) return false;
  const std::vector<BoundsGroup> bg = collect_groups(scene, groups);
  if (bg.empty()) return false;
  // Relies on the vertical codes following the horizontal ones. It only affects which extent is
  // compared for the smallest or largest group.
  const bool vertical = code >= align_top;
  auto size_of = [&](const Rect& r) { return vertical ? height_of(r) : width_of(r); };

  Rect ref;
  if (reference == align_to_selection) {
    for (const BoundsGroup& g : bg) ref.add_rect(g.bounds);
  } else if (reference == align_to_page) {
    ref = Rect{page_xmin, page_ymin, page_xmax, page_ymax};
  } else {
    // Strict comparison in list order: the earliest of equals wins.
    const bool smallest = reference == align_to_smallest;
    std::size_t pick = 0;
    for (std::size_t i = 1; i < bg.size(); ++i) {
      const double s = size_of(bg[i].bounds);
      const double best = size_of(bg[pick].bounds);
      if (smallest ? s < best : s > best) pick = i;
    }
    ref = bg[pick].bounds;
  }

  // One offset per group on one axis, the other staying 0. With a reference from 0 to 100 and a
  // box from 30 to 50, centring gives 50 - 40 = 10. An unknown code leaves every offset at 0 and
  // nothing changes.
  std::vector<Point> offsets;
  for (const BoundsGroup& g : bg) {
    const Rect& b = g.bounds;
    const double w = width_of(b);
    const double h = height_of(b);
    Point d;
    switch (code) {
      case align_left: d.x = ref.xmin - b.xmin; break;
      case align_center: d.x = (ref.xmin + ref.xmax) / 2 - (b.xmin + w / 2); break;
      case align_right: d.x = ref.xmax - (b.xmin + w); break;
      case align_top: d.y = ref.ymin - b.ymin; break;
      case align_middle: d.y = (ref.ymin + ref.ymax) / 2 - (b.ymin + h / 2); break;
      case align_bottom: d.y = ref.ymax - (b.ymin + h); break;
      default: break;
    }
    offsets.push_back(d);
  }
  return apply_offsets(scene, bg, offsets);
}

bool align_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, int code, int reference, double page_xmin,
                 double page_ymin, double page_xmax, double page_ymax) {
  return align_groups(scene, singleton_groups(nids), code, reference, page_xmin, page_ymin, page_xmax, page_ymax);
}

bool distribute_groups(Scene& scene, const std::vector<std::vector<std::uint64_t>>& groups, int type) {
  std::vector<BoundsGroup> bg = collect_groups(scene, groups);
  // The first and last groups stay where they are, so with fewer than three there is nothing to
  // move.
  if (bg.size() < 3) return false;
  // An unknown type is treated as 3, distribution by the top edges.
  if (type < 0 || type > distribute_v_gap) type = 3;
  const bool horizontal = type == 0 || type == 1 || type == 2 || type == distribute_h_gap;
  auto key = [&](const Rect& r) {
    switch (type) {
      case 0: return r.xmin;
      case 1: return r.xmin + width_of(r) / 2;
      case 2: return r.xmax;
      case 4: return r.ymin + height_of(r) / 2;
      case 5: return r.ymax;
      case distribute_h_gap: return r.xmin;
      default: return r.ymin;  // 3 and the vertical gaps
    }
  };
  // Sorts the groups themselves, so offsets computed below by position belong to the sorted order.
  // Groups with equal keys keep the order they were given in.
  std::stable_sort(bg.begin(), bg.end(),
                   [&](const BoundsGroup& p, const BoundsGroup& q) { return key(p.bounds) < key(q.bounds); });
  const std::size_t n = bg.size();
  std::vector<Point> offsets(n);
  auto set_offset = [&](std::size_t i, double along) {
    if (horizontal)
      offsets[i].x = along;
    else
      offsets[i].y = along;
  };
  if (type == distribute_h_gap || type == distribute_v_gap) {
    auto near = [&](const Rect& r) { return horizontal ? r.xmin : r.ymin; };
    auto far = [&](const Rect& r) { return horizontal ? r.xmax : r.ymax; };
    auto size = [&](const Rect& r) { return horizontal ? width_of(r) : height_of(r); };
    double total = 0;
    for (const BoundsGroup& g : bg) total += size(g.bounds);
    // The free space is shared equally between neighbours. Widths 10, 20 and 30 across a span of 0
    // to 100 leave 40, so the gap is 20 and the middle group starts at 30. When the sizes exceed
    // the span the gap is negative and the groups overlap evenly.
    const double gap = (far(bg[n - 1].bounds) - near(bg[0].bounds) - total) / static_cast<double>(n - 1);
    double prev_far = far(bg[0].bounds);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double new_near = prev_far + gap;
      set_offset(i, new_near - near(bg[i].bounds));
      // Continues from where the group will stand after its move, not from where it stands now.
      prev_far = new_near + size(bg[i].bounds);
    }
  } else {
    const double s = key(bg[0].bounds);
    const double e = key(bg[n - 1].bounds);
    // The chosen edges or centres are spaced evenly, whatever the sizes. Keys 0, 10 and 100 put
    // the middle target at 50, an offset of 40.
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double target = s + (e - s) / static_cast<double>(n - 1) * static_cast<double>(i);
      set_offset(i, target - key(bg[i].bounds));
    }
  }
  return apply_offsets(scene, bg, offsets);
}

bool distribute_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, int type) {
  return distribute_groups(scene, singleton_groups(nids), type);
}

}  // namespace svgscene
