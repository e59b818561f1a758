/*
 * Fills shapes with a grid of small drawings, each fill being one clipped group, and deletes such
 * groups again. Motif markup is parsed into nodes without ids, the target and motif boxes are
 * turned into a list of transform texts, and the two are joined into a group that holds a clip
 * path followed by one `g` per tile. Applying works out the layouts before its transaction opens,
 * then reuses them by target position while inserting. The private attributes written on a group
 * are the ones read back to rebuild it, so writer and reader must change together.
 */
#include "scene/effects/motif_hatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/effects/node_build.h"
#include "scene/structure/structure_helpers.h"  // find_parent_nid

namespace svgscene {

namespace {

constexpr std::string_view kHatchClass = "norv-hatch-fill";

// One NaN or infinity would spread through the whole layout, so both boxes must pass this before
// any arithmetic.
bool finite_rect(const HatchRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

double effective_scale(const HatchDef& def) {
  return std::isfinite(def.scale) && def.scale > 0 ? def.scale : 1.0;
}

double effective_angle(const HatchDef& def) { return std::isfinite(def.angle) ? def.angle : 0.0; }

// The motif, one part per markup text: the element children of the markup
// wrapped in an svg element, copied without ids. Texts without elements add
// no part.
std::vector<std::vector<Node>> motif_parts(const HatchDef& def) {
  std::vector<std::vector<Node>> parts;
  for (const std::string& text : hatch_markups(def)) {
    // The wrapper gives the markup one root and the SVG namespace, so a text with several sibling
    // elements still parses as one document.
    const Document doc = parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\">" + text + "</svg>");
    const Node* wrapper = nullptr;
    for (const Node& c : doc.root.children)
      if (c.is_element() && local_name(c.name) == "svg") {
        wrapper = &c;
        break;
      }
    if (wrapper == nullptr) continue;
    std::vector<Node> part;
    // The parsed nodes belong to `doc`, which ends with this loop pass, so they are cloned rather
    // than referenced.
    for (const Node& c : wrapper->children)
      if (c.is_element()) part.push_back(clone_without_ids(c));
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

// Counts nodes of every kind, text included, since a tile copies whole subtrees.
std::int64_t motif_node_count(const std::vector<std::vector<Node>>& parts) {
  std::int64_t n = 0;
  for (const auto& part : parts)
    for (const Node& node : part)
      walk_preorder(node, [&](const Node&, std::size_t) {
        ++n;
        return true;
      });
  return n;
}

// Nodes a group of `tiles` tiles adds: the group, the clip path and its
// path, and per tile its `g` and a copy of the motif.
std::int64_t group_node_count(std::size_t tiles, std::int64_t motif_nodes) {
  // With 9 tiles and a motif of 2 nodes this gives 3 + 9 * (1 + 2) = 30.
  return 3 + static_cast<std::int64_t>(tiles) * (1 + motif_nodes);
}

// Returns `ok` false, without drawing an id from the generator, when the outline, generator, motif
// or layout is empty.
HatchGroup build_from_parts(const std::string& outline, const std::vector<std::string>& transforms,
                            const std::vector<std::vector<Node>>& parts, const IdGenerator& next_id,
                            const HatchInfo* info) {
  HatchGroup out;
  if (outline.empty() || !next_id || parts.empty() || transforms.empty()) return out;
  // A rebuilt hatch keeps the id it had, so references to the group still resolve; the clip path
  // takes a fresh id each time.
  const std::string group_id = info != nullptr && !info->element_id.empty() ? info->element_id : next_id();
  const std::string clip_id = next_id();

  Node group = make_element("g", {{"id", group_id},
                                  {"class", std::string(kHatchClass)},
                                  {"clip-path", "url(#" + clip_id + ")"},
                                  {"style", "pointer-events:inherit"}});
  // Without an outline none of the private attributes is written. The group is then still
  // recognised by its class, but read_hatch_info rejects it.
  if (info != nullptr && !info->src.empty()) {
    group.attrs.push_back(attr_from_pair("data-norv-hatch-src", info->src));
    if (!info->hatch_id.empty()) group.attrs.push_back(attr_from_pair("data-norv-hatch-id", info->hatch_id));
    if (!info->definition.empty()) group.attrs.push_back(attr_from_pair("data-norv-hatch-def", info->definition));
    if (info->even_odd) group.attrs.push_back(attr_from_pair("data-norv-hatch-eo", "1"));
  }

  // The outline is in the parent's user space and the group has no transform of its own, so
  // userSpaceOnUse lets the same coordinates serve for clipping.
  Node clip = make_element("clipPath", {{"id", clip_id}, {"clipPathUnits", "userSpaceOnUse"}});
  Node path = make_element("path", {{"d", outline}});
  // Keeps the holes of an even-odd shape open; the default nonzero rule could cover them with
  // tiles.
  if (info != nullptr && info->even_odd) path.attrs.push_back(attr_from_pair("clip-rule", "evenodd"));
  // make_element yields an open and close tag pair, so tail, flag and close text must change
  // together to give one self-closing tag.
  path.tail = "/>";
  path.self_closing = true;
  path.close_text.clear();
  clip.children.push_back(std::move(path));
  group.children.push_back(std::move(clip));

  group.children.reserve(1 + transforms.size());
  for (const std::string& t : transforms) {
    Node tile = make_element("g", {{"transform", t}});
    for (const auto& part : parts)
      for (const Node& node : part) tile.children.push_back(clone_without_ids(node));
    group.children.push_back(std::move(tile));
  }
  out.ok = true;
  out.group = std::move(group);
  out.tiles = static_cast<std::int32_t>(transforms.size());
  return out;
}

}  // namespace

// Either mark is enough, so a group that has lost its class or its stored outline can still be
// removed.
bool is_hatch_group(const Node& node) {
  if (!node.is_element()) return false;
  return has_class_token(node, kHatchClass) || !get_attr(node, "data-norv-hatch-src").empty();
}

bool read_hatch_info(const Node& node, HatchInfo& info) {
  if (!node.is_element()) return false;
  const auto& src = get_attr(node, "data-norv-hatch-src");
  if (src.empty()) return false;
  info.src = src;
  info.hatch_id = get_attr(node, "data-norv-hatch-id");
  info.definition = get_attr(node, "data-norv-hatch-def");
  info.element_id = get_attr(node, "id");
  info.even_odd = get_attr(node, "data-norv-hatch-eo") == "1";
  return true;
}

// The single `markup` is only a fallback: it counts when the list holds no non-empty text.
std::vector<std::string> hatch_markups(const HatchDef& def) {
  std::vector<std::string> out;
  for (const std::string& m : def.markups)
    if (!m.empty()) out.push_back(m);
  if (out.empty() && !def.markup.empty()) out.push_back(def.markup);
  return out;
}

std::vector<std::string> hatch_tile_transforms(const HatchRect& T, const HatchRect& M, const HatchDef& def) {
  std::vector<std::string> out;
  if (!finite_rect(T) || !finite_rect(M)) return out;
  // A box is refused only when neither side is positive, so a plain horizontal or vertical line
  // still counts as a target or motif.
  if (!(T.w > 0) && !(T.h > 0)) return out;
  if (!(M.w > 0) && !(M.h > 0)) return out;

  const double s = effective_scale(def);
  const double a = effective_angle(def);
  const double W = std::fabs(M.w) * s;
  const double H = std::fabs(M.h) * s;
  double step_x = 0;
  double step_y = 0;
  if (std::isfinite(def.spacing) && def.spacing > 0) {
    // An explicit spacing serves both axes and may be smaller than the motif, in which case tiles
    // overlap. The lower bound keeps the later divisions away from tiny steps.
    step_x = step_y = std::max(def.spacing, 0.05);
  } else {
    // Tiles sit edge to edge. The minimum matters for a flat motif: with H = 0 the step would be
    // zero and the row count infinite.
    step_x = std::max(W, 0.5);
    step_y = std::max(H, 0.5);
  }

  const double cx = T.x + T.w / 2;
  const double cy = T.y + T.h / 2;
  const double theta = a * std::numbers::pi / 180;
  const double c = std::cos(theta);
  const double n = std::sin(theta);
  double min_u = INFINITY, max_u = -INFINITY, min_v = INFINITY, max_v = -INFINITY;
  for (double p : {-T.w / 2, T.w / 2})
    for (double q : {-T.h / 2, T.h / 2}) {
      // Turns each corner, taken relative to the target's centre, back by the angle, so that the
      // grid's own axes u and v give the range to cover.
      const double u = p * c + q * n;
      const double v = -p * n + q * c;
      min_u = std::min(min_u, u);
      max_u = std::max(max_u, u);
      min_v = std::min(min_v, v);
      max_v = std::max(max_v, v);
    }

  // Half a motif is added on each side because a tile centred outside the target can still reach
  // into it. For a 10 by 10 target at the origin and a 4 by 4 motif, unrotated and without
  // spacing, this is floor(-7 / 4) = -2 to ceil(7 / 4) = 2, so 5 columns.
  const double i0 = std::floor((min_u - W / 2) / step_x);
  const double i1 = std::ceil((max_u + W / 2) / step_x);
  const double j0 = std::floor((min_v - H / 2) / step_y);
  const double j1 = std::ceil((max_v + H / 2) / step_y);
  // Finite input can still overflow when multiplied by the scale, so the bounds are tested again
  // here.
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return out;
  const double cols = i1 - i0 + 1;
  const double rows = j1 - j0 + 1;
  // Counted in doubles: the indices of a huge rectangle do not fit an int.
  if (!(cols > 0) || !(rows > 0) || cols * rows > kMaxHatchGridCells) return out;

  // Half the width and height of the upright box around a rotated tile; at 90 degrees `ex` becomes
  // H / 2.
  const double ex = (std::fabs(W * c) + std::fabs(H * n)) / 2;
  const double ey = (std::fabs(W * n) + std::fabs(H * c)) / 2;
  const double mx = M.x + M.w / 2;
  const double my = M.y + M.h / 2;

  // Transform lists act from right to left: the motif's centre moves to the origin, then it is
  // scaled, rotated and finally placed by the tile's own translate. Steps that would change
  // nothing are left out.
  std::string tail;
  if (a != 0) tail += " rotate(" + format_transform_number(a) + ")";
  if (s != 1) tail += " scale(" + format_transform_number(s) + ")";
  if (mx != 0 || my != 0)
    tail += " translate(" + format_transform_number(-mx) + "," + format_transform_number(-my) + ")";

  // The corners lie evenly about the centre, so the ranges include 0. With at most 20000 cells no
  // index can exceed that in size, and the casts fit an int.
  const int ji0 = static_cast<int>(j0), ji1 = static_cast<int>(j1);
  const int ii0 = static_cast<int>(i0), ii1 = static_cast<int>(i1);
  for (int j = ji0; j <= ji1; ++j)
    for (int i = ii0; i <= ii1; ++i) {
      const double u = i * step_x;
      const double v = j * step_y;
      const double X = cx + u * c - v * n;
      const double Y = cy + u * n + v * c;
      // A tile that just touches the edge is kept. In the 10 by 10 example the columns sit at X =
      // -3, 1, 5, 9 and 13 with `ex` = 2; the outer two are dropped, leaving 3 by 3 tiles of 25
      // cells.
      if (X + ex < T.x || X - ex > T.x + T.w || Y + ey < T.y || Y - ey > T.y + T.h) continue;
      out.push_back("translate(" + format_transform_number(X) + "," + format_transform_number(Y) + ")" + tail);
    }
  return out;
}

// Builds one group without touching a scene; inserting it is left to the caller.
HatchGroup build_hatch_group(const std::string& outline, const HatchRect& target, const HatchRect& motif,
                             const HatchDef& def, const IdGenerator& next_id, const HatchInfo* info) {
  if (outline.empty() || !next_id) return {};
  const std::vector<std::vector<Node>> parts = motif_parts(def);
  if (parts.empty()) return {};
  const std::vector<std::string> transforms = hatch_tile_transforms(target, motif, def);
  if (transforms.empty()) return {};
  return build_from_parts(outline, transforms, parts, next_id, info);
}

HatchApplyResult apply_hatch(Scene& scene, const std::vector<HatchTarget>& targets, const HatchRect& motif,
                             const HatchDef& def, const IdGenerator& next_id, const std::string& label) {
  HatchApplyResult r;
  r.label = label.empty() ? std::string("Apply Hatch") : label;
  if (targets.empty() || !next_id) return r;

  // The motif is read once; every target's layout is worked out before the
  // transaction opens, so that an oversized command is refused untouched.
  const std::vector<std::vector<Node>> parts = motif_parts(def);
  const std::int64_t motif_nodes = motif_node_count(parts);
  std::vector<std::vector<std::string>> layouts;
  layouts.reserve(targets.size());
  std::int64_t total = 0;
  for (const HatchTarget& t : targets) {
    // A target that cannot be hatched still gets an empty entry, because the insert loop pairs
    // layouts with targets by index.
    layouts.push_back(parts.empty() || t.outline.empty() ? std::vector<std::string>{}
                                                         : hatch_tile_transforms(t.rect, motif, def));
    if (!layouts.back().empty()) total += group_node_count(layouts.back().size(), motif_nodes);
    // Tested after each target, so an oversized request stops before further layouts are computed.
    if (total > kMaxHatchCopiedNodes) {
      r.error = std::string(kHatchTooLargeMessage);
      return r;
    }
  }

  Transaction tx(scene, r.label);
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const HatchTarget& t = targets[k];
    std::uint64_t parent = 0;
    std::size_t index = 0;
    // Looked up anew for each target, since earlier inserts and removals shift the positions of
    // siblings.
    if (t.nid == 0 || !find_parent_nid(scene.root(), t.nid, parent, index)) {
      ++r.skipped;
      continue;
    }
    HatchGroup built = build_from_parts(t.outline, layouts[k], parts, next_id, &t.info);
    if (!built.ok) {
      ++r.skipped;
      continue;
    }
    // A rebuild inserts at the old group's index, pushing the old one up by one, and removes it
    // afterwards. If the insert fails, the old group is still there.
    const std::uint64_t at = t.replace ? index : index + 1;
    const std::uint64_t fresh = tx.insertNode(parent, at, std::move(built.group));
    if (fresh == 0) {
      ++r.skipped;
      continue;
    }
    if (t.replace) tx.removeNode(t.nid);
    r.nids.push_back(fresh);
    r.tiles += built.tiles;
  }
  // Nothing was inserted, so the transaction is undone and the selection stays as it was.
  if (r.nids.empty()) {
    tx.rollback();
    return r;
  }
  tx.setSelection(r.nids);
  tx.commit();
  r.ok = true;
  return r;
}

CommandResult remove_hatch(Scene& scene, const std::vector<std::uint64_t>& nids, const std::string& label) {
  CommandResult r;
  r.label = label.empty() ? std::string("Remove Hatch") : label;
  std::vector<std::uint64_t> groups;
  for (std::uint64_t nid : nids) {
    const Node* n = scene.findNode(nid);
    // Repeated nids are dropped so that each group is removed and counted once.
    if (n != nullptr && is_hatch_group(*n) && std::find(groups.begin(), groups.end(), nid) == groups.end())
      groups.push_back(nid);
  }
  if (groups.empty()) return r;

  // The shape each group was drawn over is the sibling just before it.
  for (std::uint64_t g : groups) {
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!find_parent_nid(scene.root(), g, parent, index) || index == 0) continue;
    const Node* p = scene.findNode(parent);
    if (p == nullptr || index > p->children.size()) continue;
    const std::uint64_t below = p->children[index - 1].nid;
    if (below == 0 || std::find(groups.begin(), groups.end(), below) != groups.end() ||
        std::find(r.nids.begin(), r.nids.end(), below) != r.nids.end())
      continue;
    r.nids.push_back(below);
  }

  Transaction tx(scene, r.label);
  for (std::uint64_t g : groups) tx.removeNode(g);
  tx.setSelection(r.nids);
  tx.commit();
  r.ok = true;
  r.changed = static_cast<std::int32_t>(groups.size());
  return r;
}

}  // namespace svgscene
