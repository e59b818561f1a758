/*
 * Computes the box a `use` covers by expanding the element it refers to and gathering the boxes of
 * the shapes and images below. use_bounds() and subtree_bounds() call each other: the first
 * resolves the reference and builds the placing matrix, the second walks the content and returns
 * to the first for a nested `use`. They share one work budget and one depth count. The set of
 * targets being expanded and its signature have to change together around an expansion. Finished
 * boxes stay in the walk, so the id map and the tree must outlive it unchanged.
 */
#include "scene/hit/use_bounds.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/hit/pick_geometry.h"
#include "scene/path/path_commands.h"

namespace svgscene::hit {

namespace {

bool is_viewbox_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

bool is_token_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_lower(std::string_view s, std::string_view lower_expected) {
  if (s.size() != lower_expected.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ascii_lower(s[i]) != lower_expected[i]) return false;
  }
  return true;
}

double align_factor(std::string_view part) {
  if (part == "Min") return 0;
  if (part == "Max") return 1;
  return 0.5;
}

bool is_fitted_target(const Node& target) {
  if (target.tag == ElementKind::svg) return true;
  return target.tag == ElementKind::other && equals_lower(local_name(target.name), "symbol");
}

// A well-mixed 64-bit value of a pointer: the active-set signature is the
// XOR of these, so it does not depend on the order targets were entered.
std::uint64_t use_bounds_mix(const Node* n) {
  // Plain addresses would coincide easily under XOR: 0x10 ^ 0x20 already equals 0x30, a possible
  // third address. The unsigned products wrap, which is well defined.
  std::uint64_t z = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(n)) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Mat3 translation(double x, double y) {
  Mat3 m;
  m.e = x;
  m.f = y;
  return m;
}

}  // namespace

IdMap collect_ids(const Node& root) {
  IdMap ids;
  walk_preorder(root, [&ids](const Node& n, std::size_t) {
    if (n.is_element()) {
      const auto& id = get_attr(n, "id");
      if (!id.empty()) ids.emplace(id, &n);  // the first one wins
    }
    return true;
  });
  return ids;
}

// Text after the fourth number is not looked at. On failure `out` may be partly filled, so use it
// only after a true result.
bool parse_view_box(std::string_view text, double out[4]) {
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    while (pos < text.size() && is_viewbox_separator(text[pos])) ++pos;
    if (pos >= text.size()) return false;
    if (!svgscene::read_plain_number(text, pos, out[i])) return false;
  }
  return out[2] > 0 && out[3] > 0;
}

Mat3 view_box_matrix(const double vb[4], double width, double height, std::string_view preserve) {
  std::string_view tokens[3];
  int count = 0;
  std::size_t pos = 0;
  while (count < 3) {
    while (pos < preserve.size() && is_token_blank(preserve[pos])) ++pos;
    if (pos >= preserve.size()) break;
    const std::size_t start = pos;
    while (pos < preserve.size() && !is_token_blank(preserve[pos])) ++pos;
    tokens[count++] = preserve.substr(start, pos - start);
  }
  int t = 0;
  // A leading `defer` shifts the two meaningful tokens by one, which is why up to three are
  // collected.
  if (count > 0 && tokens[0] == "defer") t = 1;
  std::string_view align = t < count ? tokens[t] : std::string_view{};
  std::string_view choice = t + 1 < count ? tokens[t + 1] : std::string_view{};

  const bool none = equals_lower(align, "none");
  double ax = 0.5;
  double ay = 0.5;
  if (!none && align.size() > 3) {
    const std::size_t y = align.find('Y');
    if (y != std::string_view::npos) {
      // In "xMinYMax" the Y is at index 4: characters 1 to 3 give Min and factor 0, the rest after
      // Y gives Max and factor 1.
      ax = align_factor(align.substr(1, y >= 1 ? y - 1 : 0));
      ay = align_factor(align.substr(y + 1));
    }
  }
  const bool slice = equals_lower(choice, "slice");

  double sx = width / vb[2];
  double sy = height / vb[3];
  if (!none) {
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = s;
    sy = s;
  }
  Mat3 v;
  v.a = sx;
  v.d = sy;
  // Example: viewBox 0 0 10 20 in a 100 × 100 viewport has scales 10 and 5. The default takes 5,
  // leaving 50 units of spare width, half of which makes e = 25. With slice the scale is 10, the
  // height overflows by 100 and f = -50.
  v.e = (width - vb[2] * sx) * ax - sx * vb[0];
  v.f = (height - vb[3] * sy) * ay - sy * vb[1];
  return v;
}

UseBoundsWalk::UseBoundsWalk(const IdMap& ids, std::size_t budget)
    : ids_(ids), budget_(budget), remaining_(budget) {}

bool UseBoundsWalk::spend() {
  if (remaining_ == 0) {
    ++budget_cuts_;
    return false;
  }
  --remaining_;
  return true;
}

Rect UseBoundsWalk::top_use_bounds(const Node& use) {
  remaining_ = budget_;
  return use_bounds(use, 0);
}

std::vector<const Node*> UseBoundsWalk::active_targets() const {
  std::vector<const Node*> out(active_.begin(), active_.end());
  std::sort(out.begin(), out.end());
  return out;
}

Rect UseBoundsWalk::use_bounds(const Node& use, int depth) {
  Rect result;
  // The depth is shared with subtree_bounds(), so uses pointing straight at one another sit at
  // depths 0, 2, 4 and so on; depth 32 is still expanded.
  if (depth > kUseDepthLimit) return result;
  const Key key{&use, depth, active_signature_};
  // Looked up before spend(), so a stored box costs no budget.
  if (auto it = done_.find(key); it != done_.end() && it->second.targets == active_targets()) return it->second.box;
  if (!spend()) return result;

  std::string_view ref = href(use);
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  auto found = ids_.find(std::string(ref));
  if (found == ids_.end()) return result;
  const Node& target = *found->second;
  if (active_.count(&target) != 0) return result;  // back into content being expanded: a cycle
  const std::uint64_t cuts_before = budget_cuts_;
  // No early return may be added between here and the erase below: the target would stay active
  // and later references to it would be taken for cycles.
  active_.insert(&target);
  active_signature_ ^= use_bounds_mix(&target);

  const Mat3 t = translation(attr_number(use, "x", 0), attr_number(use, "y", 0));
  if (is_fitted_target(target)) {
    double w = attr_number(use, "width", 0);
    // The form !(w > 0) sends zero, negative and NaN widths alike to the target's own width.
    if (!(w > 0)) w = attr_number(target, "width", 0);
    double h = attr_number(use, "height", 0);
    if (!(h > 0)) h = attr_number(target, "height", 0);
    Mat3 v;
    double vb[4] = {0, 0, 0, 0};
    if (w > 0 && h > 0 && parse_view_box(get_attr(target, "viewBox"), vb)) {
      v = view_box_matrix(vb, w, h, get_attr(target, "preserveAspectRatio"));
    }
    // The fit applies first, then the x/y shift. Without a usable size or viewBox, v keeps its
    // default and only the shift remains.
    const Mat3 c = mat_mul(t, v);
    for (const Node& child : target.children) {
      if (!child.is_element()) continue;
      subtree_bounds(child, mat_mul(c, node_transform(child)), result, depth + 1);
    }
  } else {
    subtree_bounds(target, mat_mul(t, node_transform(target)), result, depth + 1);
  }

  active_.erase(&target);
  // XOR with the same value undoes the earlier one and restores the signature held in `key`.
  active_signature_ ^= use_bounds_mix(&target);
  // Boxes cut short by a cycle are kept as well (under the set of targets
  // that cut them): recomputing them would bring the fan-out back.
  if (budget_cuts_ == cuts_before) done_.insert_or_assign(key, Done{result, active_targets()});
  return result;
}

// `m` must already include the element's own transform, since only those of the children are
// multiplied in here. Boxes are added to `acc`, so what was gathered before a limit was hit
// remains.
void UseBoundsWalk::subtree_bounds(const Node& element, const Mat3& m, Rect& acc, int depth) {
  if (depth > kSubtreeDepthLimit) return;
  if (!element.is_element() || is_non_rendering(element)) return;
  if (!spend()) return;

  if (element.tag == ElementKind::use) {
    const Rect box = use_bounds(element, depth + 1);
    if (!box.empty()) acc.add_rect(map_box(box, m));
    return;
  }
  if (element.tag == ElementKind::image) {
    const double x = attr_number(element, "x", 0);
    const double y = attr_number(element, "y", 0);
    const double w = attr_number(element, "width", 0);
    const double h = attr_number(element, "height", 0);
    if (w > 0 && h > 0) {
      Rect local;
      local.add_xy(x, y);
      local.add_xy(x + w, y + h);
      acc.add_rect(map_box(local, m));
    }
  } else {
    const PathData pd = shape_path_data(element);
    if (!pd.segs.empty()) {
      const Rect local = path_bbox(pd);
      if (!local.empty()) acc.add_rect(map_box(local, m));
    }
  }
  for (const Node& child : element.children) {
    if (!child.is_element()) continue;
    subtree_bounds(child, mat_mul(m, node_transform(child)), acc, depth + 1);
  }
}

Rect use_bounds(const Node& use, const IdMap& ids, int depth) {
  UseBoundsWalk walk(ids);
  return walk.use_bounds(use, depth);
}

void subtree_bounds(const Node& element, const Mat3& m, Rect& acc, const IdMap& ids, int depth) {
  UseBoundsWalk walk(ids);
  walk.subtree_bounds(element, m, acc, depth);
}

}  // namespace svgscene::hit
