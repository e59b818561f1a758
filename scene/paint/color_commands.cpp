/*
 * Rewrites the fill and stroke colours of selected elements, either one colour at a time or as a
 * blend across several elements. Adjusting, inverting and converting to grey each hand a colour
 * function to recolor_paints, which opens up groups, drops duplicates and applies the function.
 * Blending instead collects the coloured elements, sorts them by position or document order, and
 * interpolates between the first and last colour. Both routes write a paint only when its
 * formatted text changes, and both end in finish_recolor, which settles the transaction.
 */
#include "scene/paint/color_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "scene/core/geometry.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"

namespace svgscene {
namespace {

// Only the element's name is lowercased, and only for ASCII letters, so `name` must be given in
// lowercase.
bool is_local(const Node& n, std::string_view name) {
  const std::string_view l = local_name(n.name);
  if (l.size() != name.size()) return false;
  for (std::size_t i = 0; i < l.size(); ++i) {
    char c = l[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

std::string link_name(std::string_view paint) { return "se:" + std::string(paint) + "-swatch"; }

const char* blend_label(BlendAxis axis) {
  switch (axis) {
    case BlendAxis::horizontal: return "Blend Horizontally";
    case BlendAxis::vertical: return "Blend Vertically";
    default: return "Blend Front to Back";
  }
}

}  // namespace

// Converts to hue, saturation and lightness, shifts these, and converts back. Pure red with a hue
// shift of 120 has S = 1 and L = 0.5, so A = 0.5; the channels come out as 0, 255 and 0, which is
// green.
RGB adjust_hsl(const RGB& c, const AdjustParams& p) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double L = (mx + mn) / 2;
  const double d = mx - mn;
  double S = 0, H = 0;
  // A grey has no spread between its channels, so hue and saturation stay 0 and the divisions by
  // `d` are avoided. Raising the saturation of a mid grey therefore tints it with the hue `p.hue`,
  // counted from red.
  if (d > 0) {
    S = L <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    // Adding 6 when green is below blue keeps the hue from going negative: (255, 0, 255) gives -1
    // + 6 = 5, which is 300 degrees.
    if (mx == r)
      H = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
      H = (b - r) / d + 2;
    else
      H = (r - g) / d + 4;
    H *= 60;
  }
  // fmod keeps the sign of its first argument, hence the second round. Hue 30 shifted by -90 gives
  // -60, then 300, and the outer fmod leaves it at 300.
  const double H2 = std::fmod(std::fmod(H + p.hue, 360.0) + 360.0, 360.0);
  const double S2 = std::clamp(S + p.saturation / 100.0, 0.0, 1.0);
  const double L2 = std::clamp(L + p.lightness / 100.0, 0.0, 1.0);
  // The amplitude falls to 0 at lightness 0 and 1, so black and white stay neutral whatever the
  // saturation.
  const double A = S2 * std::min(L2, 1 - L2);
  auto channel = [&](double n) {
    const double k = std::fmod(n + H2 / 30.0, 12.0);
    double t = std::min(k - 3, 9 - k);
    t = std::max(std::min(t, 1.0), -1.0);
    return (L2 - A * t) * 255.0;
  };
  return RGB{channel(0), channel(8), channel(4)};
}

// Only elements take a number, counted from 0 with a parent before its children, so text nodes
// leave no gaps.
std::unordered_map<std::uint64_t, std::int32_t> document_order_indices(const Node& root) {
  std::unordered_map<std::uint64_t, std::int32_t> out;
  std::int32_t next = 0;
  walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element()) out[n.nid] = next++;
    return true;
  });
  return out;
}

// Groups are opened at any depth but are not targets themselves. Any other element is taken whole
// and its children are not visited, so paints set on elements nested inside it stay as they are.
void collect_recolor_targets(const Node& node, std::vector<std::uint64_t>& out) {
  search_preorder(node, [&](const Node& n, const Node*) {
    if (!n.is_element()) return Visit::skip_children;
    if (is_local(n, "g")) return Visit::descend;
    out.push_back(n.nid);
    return Visit::skip_children;
  });
}

namespace {

// A recolouring that changed nothing leaves no undo step; otherwise the
// selection stays on the elements the command was given.
RecolorResult finish_recolor(Transaction& tx, const std::vector<std::uint64_t>& kept, RecolorResult res) {
  if (tx.pending().empty()) {
    tx.rollback();
    return res;
  }
  tx.setSelection(kept);
  tx.commit();
  res.ok = true;
  return res;
}

}  // namespace

RecolorResult recolor_paints(Scene& scene, const std::vector<std::uint64_t>& ids, std::string label,
                             const std::function<RGB(const RGB&)>& fn) {
  RecolorResult res;
  res.label = label;
  const std::vector<std::uint64_t> kept = existing_elements(scene.root(), ids);
  if (kept.empty()) return res;
  std::vector<std::uint64_t> all;
  // The node can be dereferenced without a check because `kept` holds only ids that
  // existing_elements found in the scene.
  for (std::uint64_t id : kept) collect_recolor_targets(*scene.findNode(id), all);
  // An element selected itself and also inside a selected group (or inside
  // two selected groups) is recoloured once, not transformed a second time
  // from its already rewritten colour.
  std::vector<std::uint64_t> targets;
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t id : all)
    if (seen.insert(id).second) targets.push_back(id);

  Transaction tx(scene, std::move(label));
  for (std::uint64_t nid : targets) {
    bool changed = false;
    for (std::string_view paint : {std::string_view("fill"), std::string_view("stroke")}) {
      // The node is fetched again for each paint, since the fill pass may already have edited it
      // before stroke is read.
      const Node* n = scene.findNode(nid);
      if (!n) break;
      const auto value = find_attr_value(*n, paint);
      if (!value) continue;
      const auto color = parse_color(*value);
      if (!color) continue;
      const std::string old_text = format_rgb_color(*color);
      const std::string new_text = format_rgb_color(fn(*color));
      // Both sides go through the same formatter, so a colour that is merely spelled differently
      // in the document is not rewritten, and a change too small to show in the text counts as
      // none.
      if (old_text == new_text) continue;
      tx.setAttr(nid, paint, new_text);
      // The swatch attribute of this paint is dropped along with the old colour, so it does not
      // stay beside a colour that was set directly.
      tx.setAttr(nid, link_name(paint), std::nullopt);
      ++res.paintsChanged;
      changed = true;
    }
    // An element whose fill and stroke both change adds 2 to `paintsChanged` but only 1 to
    // `changed`.
    if (changed) ++res.changed;
  }
  return finish_recolor(tx, kept, std::move(res));
}

RecolorResult adjust_colors(Scene& scene, const std::vector<std::uint64_t>& ids, const AdjustParams& p) {
  // A shift of zero returns a default result before the scene is touched, so the label is not set
  // either.
  if (p.hue == 0 && p.saturation / 100 == 0 && p.lightness / 100 == 0) return {};
  return recolor_paints(scene, ids, "Adjust Colors", [p](const RGB& c) { return adjust_hsl(c, p); });
}

RecolorResult filter_colors(Scene& scene, const std::vector<std::uint64_t>& ids, ColorFilter filter) {
  if (filter != ColorFilter::grayscale)
    return recolor_paints(scene, ids, "Invert Colors",
                          [](const RGB& c) { return RGB{255 - c.r, 255 - c.g, 255 - c.b}; });
  return recolor_paints(scene, ids, "Convert to Grayscale", [](const RGB& c) {
    // The weights add up to 1, so white stays at 255 and greys keep their level, while pure red
    // becomes about 54.
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    return RGB{y, y, y};
  });
}

// Unlike recolouring, groups are skipped here and not opened, so their members count only when
// listed in `ids` themselves.
std::vector<BlendEntry> collect_blend_entries(Scene& scene, const std::vector<std::uint64_t>& ids,
                                              std::string_view paint, BlendAxis axis) {
  const auto order = document_order_indices(scene.root());
  std::vector<BlendEntry> out;
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t id : ids) {
    if (!seen.insert(id).second) continue;
    const Node* n = scene.findNode(id);
    if (!n || !n->is_element() || is_local(*n, "g") || is_local(*n, "svg")) continue;
    const auto value = find_attr_value(*n, paint);
    if (!value) continue;
    const auto color = parse_color(*value);
    if (!color) continue;
    BlendEntry e;
    e.nid = id;
    if (auto it = order.find(id); it != order.end()) e.orderIndex = it->second;
    e.color = *color;
    if (axis == BlendAxis::front_to_back) {
      e.sortKey = e.orderIndex;
    } else {
      const PathData pd = shape_path_data(*n);
      // An element without path data or with an empty box has no position to sort by and is left
      // out, though the front to back order would accept it.
      if (pd.segs.empty()) continue;
      const Rect box = path_bbox(pd);
      if (box.empty()) continue;
      const Mat3 m = accumulated_transform(scene.root(), id);
      Rect mapped;
      // All four corners are mapped because a rotation can make any of them the extreme one. A 10
      // by 10 square at the origin turned by 45 degrees spans x from about -7.07 to 7.07, while
      // its corners (0,0) and (10,10) both land on x = 0.
      for (Point p : {Point{box.xmin, box.ymin}, Point{box.xmax, box.ymin}, Point{box.xmin, box.ymax},
                      Point{box.xmax, box.ymax}})
        mapped.add_point(map_point(m, p));
      e.sortKey = axis == BlendAxis::horizontal ? (mapped.xmin + mapped.xmax) / 2 : (mapped.ymin + mapped.ymax) / 2;
    }
    out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [](const BlendEntry& a, const BlendEntry& b) {
    // Elements with equal centres, such as a column blended horizontally, fall back to document
    // order, which keeps the result independent of the selection order.
    if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
    return a.orderIndex < b.orderIndex;
  });
  return out;
}

// The two ends supply the colours, so a blend needs a third entry between them. Fills and strokes
// are counted apart: two of each do not qualify.
bool can_blend_colors(Scene& scene, const std::vector<std::uint64_t>& ids, BlendAxis axis) {
  if (ids.size() < 3) return false;
  if (collect_blend_entries(scene, ids, "fill", axis).size() > 2) return true;
  return collect_blend_entries(scene, ids, "stroke", axis).size() > 2;
}

RecolorResult blend_colors(Scene& scene, const std::vector<std::uint64_t>& ids, BlendAxis axis) {
  RecolorResult res;
  res.label = blend_label(axis);
  const std::vector<std::uint64_t> kept = existing_elements(scene.root(), ids);
  if (kept.size() < 3) return res;
  const auto fills = collect_blend_entries(scene, kept, "fill", axis);
  const auto strokes = collect_blend_entries(scene, kept, "stroke", axis);
  if (fills.size() <= 2 && strokes.size() <= 2) return res;
  Transaction tx(scene, res.label);
  std::unordered_set<std::uint64_t> changed;
  for (const auto* list : {&fills, &strokes}) {
    const std::string_view paint = list == &fills ? "fill" : "stroke";
    const std::size_t n = list->size();
    // Either list may be too short while the other is blended. This check also keeps `n - 1` at 2
    // or more in the division below.
    if (n <= 2) continue;
    const RGB first = list->front().color;
    const RGB last = list->back().color;
    for (std::size_t i = 0; i < n; ++i) {
      // Steps are even by rank, not by distance. With five entries the third has t = 2 / 4 = 0.5,
      // so a channel running from 0 to 200 gets 100 there, wherever that element lies between the
      // ends.
      const double t = static_cast<double>(i) / static_cast<double>(n - 1);
      const RGB c{first.r + (last.r - first.r) * t, first.g + (last.g - first.g) * t,
                  first.b + (last.b - first.b) * t};
      const BlendEntry& e = (*list)[i];
      const std::string text = format_rgb_color(c);
      if (text == format_rgb_color(e.color)) continue;
      tx.setAttr(e.nid, paint, text);
      tx.setAttr(e.nid, link_name(paint), std::nullopt);
      ++res.paintsChanged;
      changed.insert(e.nid);
    }
  }
  // The set counts an element once even when both its fill and its stroke were blended.
  res.changed = static_cast<std::int32_t>(changed.size());
  return finish_recolor(tx, kept, std::move(res));
}

}  // namespace svgscene
