/*
 * Builds a brush stroke as a group of stamped artwork copies and places it in the scene, or goes
 * the other way and puts a plain path along the recorded spine in place of the group.
 * build_brush_stroke only assembles a detached group; brush_stroke and remove_brush prepare their
 * node first and open a transaction afterwards. Both insert the new node before removing the old
 * one and roll back when the insertion yields 0, so a failed insertion leaves the old stroke in
 * place.
 */
#include "scene/effects/brush_stroke.h"

#include <cmath>
#include <utility>

#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/path/coord_format.h"
#include "scene/path/pencil_stroke.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// The element children of one markup text, each copied free of ids; empty
// when the text yields no element.
std::vector<Node> parse_artwork(const std::string& markup) {
  // The wrapper gives markup with several top-level elements a single root and the SVG namespace.
  // The nodes are copied because `doc` ends with this function; text and comments between the
  // elements are dropped.
  std::vector<Node> nodes;
  const Document doc = parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\">" + markup + "</svg>");
  for (const Node& top : doc.root.children) {
    if (!top.is_element() || local_name(top.name) != "svg") continue;
    for (const Node& child : top.children) {
      if (child.is_element()) nodes.push_back(clone_without_ids(child));
    }
    break;
  }
  return nodes;
}

}  // namespace

// Not ok without a message when no artwork parses or nothing can be placed; a message appears only
// when the placement is refused for too many stamps.
BrushStrokeGroup build_brush_stroke(const ArcSampler& spine, const BrushBBox& box, const BrushDef& def,
                                    const IdGenerator& next_id, const BrushSpineInfo* info,
                                    const VelocityProfile* profile, const BrushPaint* paint) {
  BrushStrokeGroup result;

  // The working definition lists only the artworks that parse, so that the
  // cycling of the stamping counts what is actually drawn.
  BrushDef work = def;
  // `artworks` and `work.markups` grow in step, so a stamp's artwork index fits both. If the
  // second of three markups yields no element, index 1 means the third.
  work.markups.clear();
  std::vector<std::vector<Node>> artworks;
  for (const std::string& markup : brush_markup_list(def)) {
    std::vector<Node> nodes = parse_artwork(markup);
    if (nodes.empty()) continue;
    artworks.push_back(std::move(nodes));
    work.markups.push_back(markup);
  }
  if (artworks.empty()) return result;

  // Recolouring comes before stamping, so it runs once and the copies inherit the result.
  if (paint && (!paint->fill.empty() || !paint->stroke.empty())) recolor_brush_artworks(artworks, *paint);

  std::vector<BrushStamp> stamps = place_brush_stamps(spine, box, work, profile, &result.message);
  if (stamps.empty()) return result;

  // An id is requested only once there are stamps to draw, so a failed build uses none up.
  const std::string id = (info && !info->id.empty()) ? info->id : next_id();
  Node group = make_element("g", {{"id", id}, {"style", "pointer-events:inherit"}});
  group.attrs.push_back(attr_from_pair("class", brush_stroke_class));
  // The brush id and definition are written only together with a spine; without one the group
  // carries just the class token.
  if (info && !info->spine.empty()) {
    group.attrs.push_back(attr_from_pair(brush_spine_attr, info->spine));
    if (!info->brushId.empty()) group.attrs.push_back(attr_from_pair(brush_id_attr, info->brushId));
    if (!info->def.empty()) group.attrs.push_back(attr_from_pair(brush_def_attr, info->def));
  }

  group.children.reserve(stamps.size());
  for (const BrushStamp& stamp : stamps) {
    Node copy = make_element("g", {{"transform", stamp.transform}});
    if (stamp.opacity < 1)
      copy.attrs.push_back(attr_from_pair("opacity", stroke_number_text(round_stamp_opacity(stamp.opacity))));
    auto add = [&copy](const std::vector<Node>& art) {
      // The artwork lists are shared by all stamps, so each stamp takes its own copies, without
      // ids that would otherwise repeat.
      for (const Node& n : art) copy.children.push_back(clone_without_ids(n));
    };
    // -1 selects all artworks; an index past the end is treated the same way instead of reading
    // out of bounds.
    if (stamp.artwork < 0 || static_cast<std::size_t>(stamp.artwork) >= artworks.size()) {
      for (const std::vector<Node>& art : artworks) add(art);
    } else {
      add(artworks[static_cast<std::size_t>(stamp.artwork)]);
    }
    group.children.push_back(std::move(copy));
  }

  result.ok = true;
  result.group = std::move(group);
  result.stamps = static_cast<std::int32_t>(stamps.size());
  return result;
}

// The scene is untouched until the group has been built. A `replace_nid` of 0 inserts without
// removing anything.
BrushStrokeResult brush_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index, const ArcSampler& spine,
                               const BrushBBox& box, const BrushDef& def, const IdGenerator& next_id, bool select,
                               std::uint64_t replace_nid, const std::string& label, const BrushSpineInfo* info,
                               const VelocityProfile* profile, const BrushPaint* paint) {
  BrushStrokeResult result;
  BrushStrokeGroup built = build_brush_stroke(spine, box, def, next_id, info, profile, paint);
  if (!built.ok) {
    result.error = std::move(built.message);
    return result;
  }
  const std::string used = label.empty() ? std::string(brush_stroke_label) : label;

  Transaction tx(scene, used);
  // `index` is applied while the node to be replaced is still among its siblings, so callers must
  // count it. Only the group is moved out of `built`; its stamp count is read later.
  const std::uint64_t nid = tx.insertNode(parent, index, std::move(built.group));
  if (nid == 0) {
    // No such parent: a redraw must not lose the old stroke without the new
    // one taking its place.
    tx.rollback();
    return result;
  }
  // Insertion, removal and selection share one transaction, so a redraw is undone as one step.
  if (replace_nid != 0) tx.removeNode(replace_nid);
  if (select) tx.setSelection({nid});
  tx.commit();

  result.ok = true;
  result.nid = nid;
  result.stamps = built.stamps;
  result.label = used;
  return result;
}

// Needs a recorded spine, since the path is rebuilt from that text and not from the stamps. An
// early return leaves the scene unchanged and the result not ok.
RemoveBrushResult remove_brush(Scene& scene, std::uint64_t parent, std::uint64_t index, std::uint64_t group_nid,
                               const BrushSpineInfo& info, const StrokePaint& paint, const IdGenerator& next_id,
                               bool select, const std::vector<AttrPair>& extra, const std::string& label) {
  RemoveBrushResult result;
  if (parent == 0 || group_nid == 0 || info.spine.empty()) return result;
  // A group that is already gone would leave the new path beside nothing.
  if (!scene.findNode(group_nid) || !scene.findNode(parent)) return result;

  const std::string id = info.id.empty() ? next_id() : info.id;
  // The values are matched by position: here stroke comes before fill, the reverse of BrushPaint.
  const PencilStyle style = resolve_pencil_style(
      {paint.stroke, paint.fill, paint.width, paint.strokeOpacity, paint.opacity});
  Node path = make_pencil_path(id, info.spine, style);
  // The extra attributes come last, on top of those the path was made with.
  apply_attributes(path, AttrPairs(extra.begin(), extra.end()));
  const std::string used = label.empty() ? std::string(remove_brush_label) : label;

  Transaction tx(scene, used);
  const std::uint64_t nid = tx.insertNode(parent, index, std::move(path));
  if (nid == 0) {
    tx.rollback();
    return result;
  }
  // Removed only after the path has its place; the reverse order would shift the siblings that
  // `index` refers to.
  tx.removeNode(group_nid);
  if (select) tx.setSelection({nid});
  tx.commit();

  result.ok = true;
  result.nid = nid;
  result.spine = info.spine;
  result.label = used;
  return result;
}

}  // namespace svgscene
