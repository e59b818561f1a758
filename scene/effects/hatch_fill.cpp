#include "scene/effects/hatch_fill.h"

#include <cmath>

#include "scene/core/path_geometry.h"
#include "scene/path/number_format.h"
#include "scene/path/path_effect_adapters.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Lattice rows the hatch of one outline (already in the parent's space) spans:
// the extent of its box across the line direction over the spacing.
double hatch_rows(const PathData& outline, double angle, double spacing) {
  const Rect box = path_bbox(outline);
  if (box.empty() || !std::isfinite(angle)) return 0;
  const double t = angle * kPi / 180;
  const double s = std::sin(t), c = std::cos(t);
  double lo = INFINITY, hi = -INFINITY;
  for (double x : {box.xmin, box.xmax})
    for (double y : {box.ymin, box.ymax}) {
      const double across = (-s * x + c * y) / spacing;
      lo = std::min(lo, across);
      hi = std::max(hi, across);
    }
  const double rows = hi - lo + 1;
  return std::isfinite(rows) ? rows : INFINITY;
}

// One line per covered run of a lattice row: pieces of a row that meet end to
// start (where two contours of a nonzero fill overlap, the lattice can report
// one run as several touching pieces) are joined.
PathData join_touching_runs(PathData lines) {
  PathData out;
  out.segs.reserve(lines.segs.size());
  for (std::size_t i = 0; i < lines.segs.size(); ++i) {
    const PathSeg& s = lines.segs[i];
    const bool piece = s.type == SegType::move && i + 1 < lines.segs.size() && lines.segs[i + 1].type == SegType::line;
    if (piece && out.segs.size() >= 2 && out.segs.back().type == SegType::line &&
        out.segs[out.segs.size() - 2].type == SegType::move && out.segs.back().p1 == s.p1) {
      out.segs.back().p1 = lines.segs[++i].p1;
      continue;
    }
    out.segs.push_back(s);
  }
  return out;
}

}  // namespace

bool is_evenodd_fill(const Node& element) { return trim_lower(get_attr(element, "fill-rule")) == "evenodd"; }

bool is_visible_paint(std::string_view text) {
  const std::string t = trim_lower(text);
  return !t.empty() && t != "none" && t != "transparent";
}

std::string paint_or_fallback(const Node& element, std::string_view first, std::string_view second) {
  const auto& a = get_attr(element, first);
  if (is_visible_paint(a)) return a;
  const auto& b = get_attr(element, second);
  if (is_visible_paint(b)) return b;
  return "#000000";
}

EffectResult hatch_selection(Scene& scene, const std::vector<std::uint64_t>& nids, double angle, double spacing,
                             double line_width, const IdGenerator& next_id) {
  if (!(spacing > 0) || !(line_width > 0)) return {};
  double rows = 0;
  for (std::uint64_t nid : collect_effect_targets(scene, nids))
    if (const Node* n = scene.findNode(nid)) rows += hatch_rows(effect_geometry(*n, true), angle, spacing);
  if (!(rows <= kMaxHatchRows)) {
    EffectResult refused;
    refused.error = std::string(kHatchTooDenseMessage);
    return refused;
  }
  const std::string width = format_number(line_width);
  return add_effect_paths(
      scene, nids, "Hatch Fill",
      [&](const PathData& pd, const Node& el) { return join_touching_runs(hatch_path(pd, is_evenodd_fill(el), angle, spacing)); },
      [&](const Node& el) {
        return std::vector<AttrPair>{{"fill", "none"},
                                     {"stroke", paint_or_fallback(el, "fill", "stroke")},
                                     {"stroke-width", width},
                                     {"stroke-linecap", "butt"}};
      },
      next_id);
}

}  // namespace svgscene
