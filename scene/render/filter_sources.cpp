// Filter inputs that draw other content: feImage (an image file, a data URI
// or an element of the document) and the background image of SVG 1.1's
// enable-background. Both are recorded as pictures and replayed by the
// filter at the resolution it runs at.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gfx/picture.h"
#include "scene/core/number_text.h"
#include "scene/render/filter_effects.h"
#include "scene/core/style_values.h"

namespace svgscene {

namespace {

// Elements being drawn into an feImage on this thread: a reference back to
// one of them (directly or through further filters) draws nothing.
thread_local std::unordered_set<const Node*> t_fe_images_in_progress;

Attr text_attr(std::string name, std::string value) {
  Attr a;
  a.set_lead(" ");
  a.name = std::move(name);
  a.has_value = true;
  a.value = std::move(value);
  return a;
}

gfx::ImageFilterPtr nothing_in(const gfx::Rect& crop) { return gfx::ImageFilters::Flood(0, &crop); }


// enable-background="new" or "new x y width height" (positive sizes); any
// other value (accumulate, a broken region) starts no new background.
bool starts_new_background(const Node& n, Rect& clip, bool& clipped) {
  StyleMap sm;
  const Attr* st = find_attr(n, "style");
  if (st && st->has_value && st->value.find("enable-background") != std::string::npos) sm = parse_style(st->value);
  const std::optional<std::string_view> v = style_value(sm, n, "enable-background");
  if (!v) return false;
  const std::string t = trim_whitespace(*v);
  if (t.rfind("new", 0) != 0) return false;
  const std::string rest = trim_whitespace(std::string_view(t).substr(3));
  clipped = false;
  if (rest.empty()) return t == "new";
  const std::vector<double> r = parse_number_list(rest);
  if (r.size() != 4 || !(r[2] > 0) || !(r[3] > 0)) return false;
  clip = Rect{r[0], r[1], r[0] + r[2], r[1] + r[3]};
  clipped = true;
  return true;
}

}  // namespace

std::vector<const Node*> path_to_node(const Node& root, const Node* target) {
  struct Frame {
    const Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.n == target) {
      std::vector<const Node*> out;
      out.reserve(stack.size());
      for (const Frame& s : stack) out.push_back(s.n);
      return out;
    }
    if (f.next < f.n->children.size()) {
      const Node& c = f.n->children[f.next++];
      if (c.is_element() || c.kind == NodeKind::document) stack.push_back({&c, 0});
      continue;
    }
    stack.pop_back();
  }
  return {};
}

gfx::ImageFilterPtr fe_image_filter(const Node& prim, const FilterRegion& sub, const FilterState& st) {
  const gfx::Rect crop = gfx::Rect::MakeLTRB(sub.left, sub.top, sub.right, sub.bottom);
  const std::string ref = trim_whitespace(href(prim));
  if (ref.empty() || !st.ctx || !st.ctx->canvas) return nothing_in(crop);
  Ctx& ctx = *st.ctx;

  gfx::PictureRecorder recorder;
  gfx::Canvas* canvas = recorder.beginRecording(crop);
  if (!canvas) return nothing_in(crop);
  Ctx nested = nested_ctx(ctx, canvas);
  if (ref.front() == '#') {
    const Node* target = find_by_id(ctx, std::string_view(ref).substr(1));
    if (!target || target == st.element || t_fe_images_in_progress.count(target)) return nothing_in(crop);
    // The element is drawn as a use would draw it, with the subregion's
    // corner as its origin.
    canvas->translate(sub.left, sub.top);
    t_fe_images_in_progress.insert(target);
    if (st.element) t_fe_images_in_progress.insert(st.element);
    draw_node(nested, *target, default_style(), Mat3{}, 0);
    t_fe_images_in_progress.erase(target);
    if (st.element) t_fe_images_in_progress.erase(st.element);
  } else {
    // An image file or data URI fills the subregion as an image element
    // of that size would.
    Node image;
    image.tag = ElementKind::image;
    image.name = "image";
    image.attrs.push_back(text_attr("href", ref));
    image.attrs.push_back(text_attr("x", shortest_exact_text(sub.left)));
    image.attrs.push_back(text_attr("y", shortest_exact_text(sub.top)));
    image.attrs.push_back(text_attr("width", shortest_exact_text(static_cast<double>(sub.right) - sub.left)));
    image.attrs.push_back(text_attr("height", shortest_exact_text(static_cast<double>(sub.bottom) - sub.top)));
    for (const char* name : {"preserveAspectRatio", "image-rendering", "style"})
      if (const Attr* a = find_attr(prim, name); a && a->has_value) image.attrs.push_back(text_attr(name, a->value));
    draw_image(nested, image, default_style(), Mat3{});
  }
  gfx::PicturePtr picture = recorder.finishRecordingAsPicture();
  if (!picture) return nothing_in(crop);
  return gfx::ImageFilters::Picture(std::move(picture), &crop);
}

gfx::ImageFilterPtr background_image_filter(const FilterState& st) {
  if (!st.ctx || !st.ctx->root || !st.element) return nullptr;
  Ctx& ctx = *st.ctx;
  const std::vector<const Node*> path = path_to_node(*ctx.root, st.element);
  if (path.size() < 2) return nullptr;
  // The nearest ancestor that starts a new background.
  std::size_t start = path.size();
  Rect clip;
  bool clipped = false;
  for (std::size_t i = path.size() - 1; i-- > 0;) {
    if (path[i]->is_element() && starts_new_background(*path[i], clip, clipped)) {
      start = i;
      break;
    }
  }
  if (start == path.size()) return nullptr;
  // From the element's user space to the ancestor's content space.
  Mat3 m;
  for (std::size_t i = start + 1; i < path.size(); ++i) m = mat_mul(m, node_transform(*path[i]));
  const std::optional<Mat3> inv = invert_matrix(m);
  if (!inv) return nullptr;

  gfx::PictureRecorder recorder;
  gfx::Canvas* canvas = recorder.beginRecording(gfx::Rect::MakeLTRB(st.region.left, st.region.top, st.region.right,
                                                                     st.region.bottom));
  if (!canvas) return nullptr;
  canvas->concat(to_sk_matrix(*inv));
  if (clipped) canvas->clipRect(to_sk_rect(clip), gfx::ClipOp::kIntersect, true);
  Ctx nested = nested_ctx(ctx, canvas);
  ComputedStyle style = default_style();
  for (std::size_t i = 0; i <= start; ++i)
    if (path[i]->is_element()) style = computed_style(style, *path[i]);
  // What each ancestor drew before the branch that leads to the element; the
  // ancestors' own effects apply later, to the element's result as well.
  for (std::size_t i = start; i + 1 < path.size(); ++i) {
    const Node* next = path[i + 1];
    for (const Node& c : path[i]->children) {
      if (&c == next) break;
      if (c.is_element()) draw_node(nested, c, style, Mat3{}, 0);
    }
    if (next == st.element) break;
    canvas->concat(to_sk_matrix(node_transform(*next)));
    style = computed_style(style, *next);
  }
  gfx::PicturePtr picture = recorder.finishRecordingAsPicture();
  if (!picture) return nullptr;
  return gfx::ImageFilters::Picture(std::move(picture), nullptr);
}

}  // namespace svgscene
