// The page mapping of a document's root, shared by canvas, export and the
// rasterize plan.
#include "scene/render/root_page.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "scene/render/computed_style.h"
#include "scene/render/lengths.h"
#include "scene/render/viewport_fit.h"

namespace svgscene {

namespace {

// Whether a width or height names a unit of its own other than px: the only
// case in which user units and page units part.
bool root_side_has_unit(std::string_view v) {
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
    v.remove_suffix(1);
  if (v.empty()) return false;
  const char last = v.back();
  if ((last >= '0' && last <= '9') || last == '.') return false;
  if (v.size() >= 2) {
    const std::string_view tail = v.substr(v.size() - 2);
    if ((tail[0] == 'p' || tail[0] == 'P') && (tail[1] == 'x' || tail[1] == 'X')) return false;
  }
  return last != '%';
}

}  // namespace

std::optional<RootViewBox> root_view_box(const Node& svg) {
  double vb[4];
  if (read_view_box(svg, vb)) return RootViewBox{vb[0], vb[1], vb[2], vb[3], false};
  // A lower-case spelling some tools write.
  for (const Attr& a : svg.attrs) {
    if (a.name != "viewbox") continue;
    const std::vector<double> n = parse_number_list(a.value);
    if (n.size() == 4 && std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]) &&
        std::isfinite(n[3]) && n[2] > 0 && n[3] > 0)
      return RootViewBox{n[0], n[1], n[2], n[3], false};
  }
  const std::string_view wt = get_attr(svg, "width");
  const std::string_view ht = get_attr(svg, "height");
  if (!root_side_has_unit(wt) && !root_side_has_unit(ht)) return std::nullopt;
  const LengthBasis basis;
  const std::optional<double> w = parse_css_length(wt, basis, LengthAxis::other);
  const std::optional<double> h = parse_css_length(ht, basis, LengthAxis::other);
  if (!w || !h || !(*w > 0) || !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h)) return std::nullopt;
  return RootViewBox{0, 0, *w, *h, true};
}

}  // namespace svgscene
