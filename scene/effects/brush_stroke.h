#pragma once
// Brush strokes in the document: one `g` (class "norv-brush-stroke") holding a
// copy of the brush artwork per stamp, each copy in its own transformed group,
// that remembers its spine and brush in private attributes so that it can be
// re-stamped or turned back into a plain path.
//
// build_brush_stroke makes such a group detached from any scene (the master
// model's Apply Brush and the canvas view's re-stamping insert it in their own
// transaction); brush_stroke inserts one in one undo step, optionally in place
// of an existing node; remove_brush replaces a brush stroke group by a plain
// stroked path along its spine.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/brush_paint.h"
#include "scene/effects/brush_stamp.h"
#include "scene/effects/node_build.h"

namespace svgscene {

// A fresh, unused element id per call.
using IdGenerator = std::function<std::string()>;

struct BrushStrokeGroup {
  bool ok = false;
  Node group;               // the built `g`
  std::int32_t stamps = 0;  // stamp groups in it
  // Why nothing was built when the brush asked for more stamps than a stroke
  // may hold (empty for the ordinary refusals).
  std::string message;
};

// `error`: as BrushStrokeGroup::message.
struct [[nodiscard]] BrushStrokeResult : CommandResult {
  std::uint64_t nid = 0;  // the inserted group
  std::int32_t stamps = 0;
};

struct [[nodiscard]] RemoveBrushResult : CommandResult {
  std::uint64_t nid = 0;  // the inserted path
  std::string spine;      // the path data it was given
};

// The stroke of the path that replaces a brush stroke: `stroke` preferred,
// `fill` when the stroke is no paint, else black; width 1 when not positive;
// opacities 1 when outside (0, 1].
struct StrokePaint {
  std::string stroke;
  std::string fill;
  double width = 1;
  double strokeOpacity = 1;
  double opacity = 1;
};

// The undo labels used when the caller gives none.
inline constexpr std::string_view brush_stroke_label = "Brush Stroke";
inline constexpr std::string_view remove_brush_label = "Remove Brush";

// Parses the definition's artworks (markup that yields no element is
// dropped), recolours them for `paint`, stamps them along the spine and
// builds the group. Not ok when no artwork parses or no stamp is placed (and
// then `message` tells when the stamp limit was the reason). The id
// generator is called once for the group id unless `info` carries one.
BrushStrokeGroup build_brush_stroke(const ArcSampler& spine, const BrushBBox& box, const BrushDef& def,
                                    const IdGenerator& next_id, const BrushSpineInfo* info = nullptr,
                                    const VelocityProfile* profile = nullptr, const BrushPaint* paint = nullptr);

// "Brush Stroke": builds the group and, in one transaction, inserts it as
// child `index` of `parent`, removes `replace_nid` (0: none) and, with
// `select`, selects the new group. Nothing changes when the group cannot be
// built or the parent does not exist. An empty label means "Brush Stroke".
BrushStrokeResult brush_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index, const ArcSampler& spine,
                               const BrushBBox& box, const BrushDef& def, const IdGenerator& next_id, bool select,
                               std::uint64_t replace_nid, const std::string& label,
                               const BrushSpineInfo* info = nullptr, const VelocityProfile* profile = nullptr,
                               const BrushPaint* paint = nullptr);

// "Remove Brush": in one transaction, inserts a plain stroked path along
// `info.spine` as child `index` of `parent` (with `extra` attributes set or
// appended, e.g. the group's transform) and removes the group `group_nid`.
// Not ok, nothing changed, when a nid is 0, the group does not exist, the
// spine is empty or the parent does not exist. An empty label means
// "Remove Brush".
RemoveBrushResult remove_brush(Scene& scene, std::uint64_t parent, std::uint64_t index, std::uint64_t group_nid,
                               const BrushSpineInfo& info, const StrokePaint& paint, const IdGenerator& next_id,
                               bool select, const std::vector<AttrPair>& extra, const std::string& label);

}  // namespace svgscene
