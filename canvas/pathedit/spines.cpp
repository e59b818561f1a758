// Editing the spine of a brush stroke group and stamping the group again.
#include "canvas/pathedit/spines.h"

#include <cinttypes>
#include <nlohmann/json.hpp>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"
#include "scene/core/id_allocator.h"
#include "scene/core/transaction.h"
#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_paint.h"
#include "scene/effects/brush_stroke.h"

namespace canvas {

namespace pathedit {

// Looks at each occurrence of the word in turn and accepts one only when both sides are the
// string's edge or a blank. In "foo-bar bar" the word "bar" is found at 4 and rejected for the '-'
// before it, then accepted at 8.
bool class_has_word(std::string_view classes, std::string_view word) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  std::size_t pos = 0;
  while ((pos = classes.find(word, pos)) != std::string_view::npos) {
    const bool before = pos == 0 || blank(classes[pos - 1]);
    const std::size_t end = pos + word.size();
    const bool after = end == classes.size() || blank(classes[end]);
    if (before && after) return true;
    // A rejected match must be stepped past, or find would return the same position forever.
    ++pos;
  }
  return false;
}

std::uint64_t findSpineGroup(const svgscene::Scene& scene, std::uint64_t node) {
  std::uint64_t id = node;
  for (int depth = 0; depth < 64 && id != 0; ++depth) {
    const svgscene::Node* n = scene.findNode(id);
    if (!n) return 0;
    // The class word alone does not end the walk: a group with an empty spine attribute is passed
    // over and its ancestors are still tried.
    if (n->is_element() && class_has_word(svgscene::get_attr(*n, "class"), svgscene::brush_stroke_class) &&
        !svgscene::get_attr(*n, svgscene::brush_spine_attr).empty())
      return id;
    const svgscene::Node* parent = scene.findParent(id);
    if (!parent) return 0;
    id = parent->nid;
  }
  return 0;
}

// Both outputs are written only after the last check, so a false result leaves the caller's values
// as they were.
bool parse_spine_brush(std::string_view json, svgscene::BrushDef& def, svgscene::BrushBBox& art) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which is not
  // an object and fails the next test.
  const nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (!j.is_object()) return false;
  const auto markup = j.find("markup");
  if (markup == j.end() || !markup->is_string() || markup->get<std::string>().empty()) return false;
  const auto w = j.find("w"), h = j.find("h");
  if (w == j.end() || h == j.end() || !w->is_number() || !h->is_number()) return false;
  const double wv = w->get<double>(), hv = h->get<double>();
  // One positive side is enough: 0 by 12 passes, 0 by 0 does not.
  if (!(wv > 0) && !(hv > 0)) return false;
  auto number = [&](const char* key, double fallback) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : fallback;
  };
  def = svgscene::BrushDef{};
  def.markup = markup->get<std::string>();
  def.spacing = number("spacing", 0);
  def.scale = number("scale", 1);
  const auto follow = j.find("follow");
  // Only an explicit false turns following off; a missing key or a value of another type counts as
  // true.
  def.follow = follow == j.end() || !follow->is_boolean() || follow->get<bool>();
  art = {number("x", 0), number("y", 0), wv, hv};
  return true;
}

}  // namespace pathedit

// Every check comes before rollbackPreview, so a group that cannot be edited leaves the present
// edit and its preview alone.
void NorvSkiaView::enterSpineEditGroup(std::uint64_t group) {
  if (group == 0 || !scene_) return;
  const svgscene::Node* g = svgscene::find_node(scene_->root(), group);
  if (!g) return;
  svgscene::BrushSpineInfo info;
  if (!svgscene::spine_brush_info(*g, info) || info.spine.empty()) return;
  svgscene::BrushDef def;
  svgscene::BrushBBox art;
  if (!pathedit::parse_spine_brush(info.def, def, art)) return;
  // Entering the group already being edited must stop here, or the draft would be replaced by the
  // stored spine.
  if (pathEdit_ && pe_.spineGroup == group) return;
  rollbackPreview();
  pathEdit_ = true;
  pathEditNode_ = 0;
  pe_.spineGroup = group;
  pe_.spineBrush = std::move(def);
  pe_.spineArt = art;
  pe_.spineBrushId = info.brushId;
  // The definition is kept as text beside the parsed brush because peRestampSpineD writes it into
  // the record of each new group.
  pe_.spineDefJson = info.def;
  pe_.raw = parseRawSegs(info.spine);
  pe_.draft = pe_.raw;
  pe_.knownD.clear();
  pe_.abs = peAccumulated(group);
  pe_.inv = inverse_or_identity(pe_.abs);
  rebuildPEGripsFrom(pe_.raw);
  peShowEntered("SPINE group", group);
}

// Builds a complete new group from d and swaps it in for the old one. The failures up to the build
// return before tx is used, so the old group stays in place.
bool NorvSkiaView::peRestampSpineD(const std::string& d, svgscene::Transaction& tx) {
  if (!scene_ || pe_.spineGroup == 0 || d.empty()) return false;
  const svgscene::Node* group = svgscene::find_node(scene_->root(), pe_.spineGroup);
  const svgscene::Node* parent = group ? scene_->findParent(pe_.spineGroup) : nullptr;
  if (!group || !parent) return false;
  std::uint64_t index = 0;
  for (std::uint64_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].nid == pe_.spineGroup) {
      index = i;
      break;
    }
  const std::unique_ptr<svgscene::ArcSampler> sampler = svgscene::resample_spine(d);
  if (!sampler) return false;
  svgscene::BrushSpineInfo record;
  record.spine = d;
  record.brushId = pe_.spineBrushId;
  record.def = pe_.spineDefJson;
  record.id = svgscene::get_attr(*group, "id").str();
  auto ids = std::make_shared<svgscene::IdAllocator>(*scene_);
  // The lambda shares ownership of the allocator, so it lives as long as any copy of the generator
  // does.
  const svgscene::IdGenerator next = [ids] { return ids->next(); };
  const svgscene::BrushPaint paints = svgscene::brush_paint_of(*group);
  const bool keepPaints = !paints.fill.empty() || !paints.stroke.empty();
  svgscene::BrushStrokeGroup built = svgscene::build_brush_stroke(*sampler, pe_.spineArt, pe_.spineBrush, next, &record,
                                                                  nullptr, keepPaints ? &paints : nullptr);
  if (!built.ok) return false;
  const std::uint64_t old = pe_.spineGroup;
  // The new group goes in at the old one's index while the old one is still there. The removal is
  // by id, so the shifted position of the old group does not matter.
  const std::uint64_t created = tx.insertNode(parent->nid, index, std::move(built.group));
  if (created == 0) return false;
  tx.removeNode(old);
  // Each stamping gives the group a new id; the edit must follow it, or the next call would look
  // for a removed node.
  pe_.spineGroup = created;
  peForgetNode(old);
  peForgetNode(created);
  return true;
}

}  // namespace canvas
