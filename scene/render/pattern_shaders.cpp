// Pattern paint servers: the pattern's content is recorded once per draw into
// a picture one tile large, which becomes a repeating picture shader, so the
// pattern stays vector at any zoom and in PDF output.
#include <array>
#include <cmath>
#include <unordered_set>

#include "gfx/picture.h"
#include "scene/core/geometry.h"
#include "scene/render/attr_readers.h"
#include "scene/render/gradient_shaders.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"
#include "scene/render/viewport_fit.h"

namespace svgscene {

namespace {

// Patterns being recorded on this thread: content that paints with a pattern
// already in progress (directly or through other patterns, uses or markers)
// gets no shader, so a pattern cannot recurse into itself.
thread_local std::unordered_set<const Node*> t_patterns_in_progress;

// Text and comment nodes do not count, so a pattern holding nothing but whitespace still takes its
// content from a pattern it refers to.
bool has_element_child(const Node& n) {
  for (const Node& c : n.children)
    if (c.is_element()) return true;
  return false;
}

}  // namespace

// Null means there is no pattern to paint with: it is already being recorded, its chain has no
// content, its box is unusable or recording failed. A tile without a usable size instead gives a
// transparent shader.
gfx::ShaderPtr make_pattern_shader(Ctx& ctx, const Node& pattern, const Rect& box) {
  if (t_patterns_in_progress.count(&pattern)) return nullptr;
  MergedAttrs merged;
  // Attributes and content are inherited separately: the tile may be described by this pattern
  // while the children come from one further along the href chain.
  const Node* content = nullptr;
  for (const Node* n : walk_href_chain(ctx, pattern, merged))
    if (!content && has_element_child(*n)) content = n;
  if (!content) return nullptr;

  const bool user_units = trim_whitespace(merged_attr(merged, "patternUnits", "objectBoundingBox")) == "userSpaceOnUse";
  const bool bbox_content =
      trim_whitespace(merged_attr(merged, "patternContentUnits", "userSpaceOnUse")) == "objectBoundingBox";
  const double W = box.empty() ? 0 : box.xmax - box.xmin;
  const double H = box.empty() ? 0 : box.ymax - box.ymin;
  const double bl = box.empty() ? 0 : box.xmin, bt = box.empty() ? 0 : box.ymin;
  // Box-relative units need a box with extent in both directions; writing the test as !(W > 0)
  // also catches NaN. A pattern wholly in user units passes, so it can still paint a horizontal
  // line, whose box has no height.
  if ((!user_units || bbox_content) && (!(W > 0) || !(H > 0))) return nullptr;

  LengthBasis basis;
  basis.viewport_w = basis.root_w = ctx.viewport_w;
  basis.viewport_h = basis.root_h = ctx.viewport_h;
  double x, y, width, height;
  if (user_units) {
    // A missing or unreadable length becomes 0, which for width or height ends in the transparent
    // shader below.
    auto len = [&](const char* name, LengthAxis axis) {
      return parse_css_length(merged_attr(merged, name, "0"), basis, axis).value_or(0.0);
    };
    x = len("x", LengthAxis::x);
    y = len("y", LengthAxis::y);
    width = len("width", LengthAxis::x);
    height = len("height", LengthAxis::y);
  } else {
    // Values are fractions of the box: with a box starting at 50 and 200 wide, x="0.1" gives 50 +
    // 0.1 * 200 = 70 and width="0.25" gives 50.
    x = bl + parse_number_or_percent(merged_attr(merged, "x", ""), 0) * W;
    y = bt + parse_number_or_percent(merged_attr(merged, "y", ""), 0) * H;
    width = W * parse_number_or_percent(merged_attr(merged, "width", ""), 0);
    height = H * parse_number_or_percent(merged_attr(merged, "height", ""), 0);
  }
  const gfx::Rect tile = gfx::Rect::MakeXYWH(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                             static_cast<float>(height));
  // Tested on the float rectangle, because a coordinate that is finite as a double can overflow
  // when narrowed or added up.
  if (!(tile.width() > 0) || !(tile.height() > 0) || !std::isfinite(tile.left) || !std::isfinite(tile.top) ||
      !std::isfinite(tile.right) || !std::isfinite(tile.bottom))
    return gfx::Shader::MakeLinear({0, 0}, {1, 0}, std::array<gfx::Color, 2>{0, 0}, std::array<float, 2>{0, 1},
                                   gfx::TileMode::kClamp, nullptr);

  // Kept apart from the content matrix and handed over as the shader's local matrix, so it turns
  // or scales the repeating grid itself and not just the drawing inside a tile.
  const Mat3 pt = around_transform_origin(pattern, parse_transform(merged_attr(merged, "patternTransform", "")), basis);

  // Content matrix: the tile's origin, then viewBox fitting or bounding-box
  // content units.
  Mat3 cm{1, 0, 0, 1, x, y};
  const std::vector<double> vb = parse_number_list(merged_attr(merged, "viewBox", ""));
  if (vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
    const ViewFit f = fit_view_box(width, height, vb[2], vb[3],
                                   parse_preserve_aspect_ratio(merged_attr(merged, "preserveAspectRatio", "")));
    // Read from right to left: the viewBox corner moves to the origin, is scaled, then lands in
    // the tile. For viewBox "10 10 20 20" in a 40 x 40 tile at 0,0, with scale 2 and no shift,
    // point 30,30 goes to 20,20 and then 40,40. A usable viewBox takes precedence over
    // patternContentUnits.
    cm = mat_mul(Mat3{1, 0, 0, 1, x + f.tx, y + f.ty}, mat_mul(Mat3{f.sx, 0, 0, f.sy, 0, 0}, Mat3{1, 0, 0, 1, -vb[0], -vb[1]}));
  } else if (bbox_content) {
    cm = mat_mul(cm, Mat3{W, 0, 0, H, 0, 0});
  }

  gfx::PictureRecorder recorder;
  gfx::Canvas* canvas = recorder.beginRecording(tile);
  if (!canvas) return nullptr;
  if (!is_identity(cm)) canvas->concat(gfx::Matrix::MakeSVG(cm.a, cm.b, cm.c, cm.d, cm.e, cm.f));
  // The copy still points at the same stats and keeps the current depth, so tile content counts
  // towards the element and depth limits of the pass.
  Ctx nested = nested_ctx(ctx, canvas);
  // Marked just around the drawing of the children, the span in which the pattern could be asked
  // for again. The check at the top returns before this insert, so the erase below removes this
  // call's own entry.
  t_patterns_in_progress.insert(&pattern);
  for (const Node& child : content->children)
    if (child.is_element()) draw_node(nested, child, default_style(), Mat3{}, 0);
  t_patterns_in_progress.erase(&pattern);
  gfx::PicturePtr picture = recorder.finishRecordingAsPicture();
  if (!picture) return nullptr;
  const gfx::Matrix local = gfx::Matrix::MakeSVG(pt.a, pt.b, pt.c, pt.d, pt.e, pt.f);
  return gfx::Shader::MakePicture(picture, gfx::TileMode::kRepeat, gfx::TileMode::kRepeat, gfx::FilterMode::kLinear,
                                  is_identity(pt) ? nullptr : &local, &tile);
}

}  // namespace svgscene
