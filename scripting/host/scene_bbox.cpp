// Script boxes: untransformed geometry of a node or of its element
// descendants; text measured with the host's text engine.
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/style_values.h"
#include "scripting/host/run_ctx.h"
#include "scripting/host/script_bbox.h"
#include "scripting/host/text_engine_shared.h"
#include "scene/structure/layers.h"

#include <charconv>
#include <cmath>

namespace svgscene {

namespace {

bool is_tab_or_blank(char c) { return c == ' ' || c == '\t'; }

// Finds the property as a whole declaration name and returns its value without surrounding blanks,
// or empty text. For "fill" in "fill-opacity:.5; fill : red" the first hit is followed by "-" and
// rejected; the second follows a ";" and leads to a ":", which gives "red".
std::string style_declaration(std::string_view style, std::string_view property) {
  std::size_t from = 0;
  while (!property.empty()) {
    const std::size_t at = style.find(property, from);
    if (at == std::string_view::npos) return {};
    // Moved on before the tests, so each `continue` searches past this hit and the loop is sure to
    // end.
    from = at + 1;
    std::size_t b = at;
    while (b > 0 && is_tab_or_blank(style[b - 1])) --b;
    if (b > 0 && style[b - 1] != ';') continue;
    std::size_t p = at + property.size();
    while (p < style.size() && is_tab_or_blank(style[p])) ++p;
    if (p >= style.size() || style[p] != ':') continue;
    ++p;
    while (p < style.size() && is_tab_or_blank(style[p])) ++p;
    std::size_t end = style.find(';', p);
    if (end == std::string_view::npos) end = style.size();
    while (end > p && is_tab_or_blank(style[end - 1])) --end;
    return std::string(style.substr(p, end - p));
  }
  return {};
}

// The number a text begins with, when it begins with one.
std::optional<double> leading_number(std::string_view text) {
  std::size_t pos = 0;
  double v = 0;
  // What follows the number is not examined, so a unit is ignored and "12px" gives 12. Infinite
  // values are refused to keep them out of the box arithmetic.
  if (read_number(text, pos, v) && std::isfinite(v)) return v;
  return std::nullopt;
}

// Measures the whole text as one string in one font. Properties that are absent or cannot be read
// keep the TextFont defaults, and without an engine or any text the box stays as it was.
void add_text_box(RunCtx& ctx, const Ref& r, Rect& box) {
  TextEngine* engine = shared_script_text_engine();
  const std::string content = eff_text(ctx, r);
  if (!engine || content.empty()) return;
  TextFont font;
  if (std::string v = attr_or_style(ctx, r, "font-family"); !v.empty()) font.familyList = v;
  if (std::string v = attr_or_style(ctx, r, "font-size"); !v.empty())
    if (auto n = leading_number(v)) font.size = *n;
  if (std::string v = attr_or_style(ctx, r, "font-weight"); !v.empty()) {
    if (v == "bold") {
      font.cssWeight = 700;
    } else {
      int w = 0;
      const char* b = v.data();
      // Takes "600" as 600; a word such as "bolder" has no leading digits and leaves the default
      // weight.
      if (auto [p, ec] = std::from_chars(b, b + v.size(), w); ec == std::errc() && p != b) font.cssWeight = w;
    }
  }
  const std::string slant = attr_or_style(ctx, r, "font-style");
  if (slant == "italic") font.slant = 1;
  if (slant == "oblique") font.slant = 2;
  if (std::string v = attr_or_style(ctx, r, "font-stretch"); !v.empty())
    parse_font_stretch(v, font.width, font.stretchPct);
  if (std::string v = attr_or_style(ctx, r, "font-variation-settings"); !v.empty())
    font.axes = parse_font_variation_settings(v);
  const std::string anchor = attr_or_style(ctx, r, "text-anchor");
  const double x = leading_number(ref_attr(ctx, r, "x").value_or("")).value_or(0);
  const double y = leading_number(ref_attr(ctx, r, "y").value_or("")).value_or(0);
  const MeasuredText m = engine->measure(content, font);
  double left = x;
  // With x = 100 and an advance of 80, "middle" starts the box at 60 and "end" at 20; other values
  // start it at x.
  if (anchor == "middle") left -= m.advance / 2;
  if (anchor == "end") left -= m.advance;
  // The ascent is added, so it is a signed offset from the baseline: y = 50 with ascent -16 and
  // descent 4 spans 34 to 54. Text without width and height is left out, as it would otherwise
  // stretch the box to a bare point.
  if (m.advance > 0 || m.descent - m.ascent > 0) box.add_rect(Rect{left, y + m.ascent, left + m.advance, y + m.descent});
}

// Text is measured, a node with path geometry of its own adds that, and anything else adds its
// element children recursively. The first two return early, so children of a text or a shape are
// never visited.
void add_box(RunCtx& ctx, std::uint64_t h, Rect& box, int depth) {
  const Ref r = resolve(ctx, h);
  if (!r) return;
  const std::string tag = local_tag(ctx, r);
  if (tag == "text") {
    add_text_box(ctx, r, box);
    return;
  }
  PathData pd;
  if (r.kind == Ref::Kind::scene) {
    pd = shape_path_data(*r.node);
  } else {
    // A created node exists only as a tag and attribute strings, so it is copied into a temporary
    // Node to share the geometry code of scene nodes.
    Node temp;
    temp.name = SmallString(ctx.created[r.id].tag);
    temp.tag = element_kind(ctx.created[r.id].tag);
    for (const auto& [n, v] : ctx.created[r.id].attributes) {
      Attr a;
      a.name = SmallString(n);
      a.value = SmallString(v);
      a.has_value = true;
      temp.attrs.push_back(std::move(a));
    }
    pd = shape_path_data(temp);
  }
  if (!pd.segs.empty()) {
    box.add_rect(path_bbox(pd));
    return;
  }
  // Deep trees: past this depth the rest adds nothing rather than
  // overflowing the native stack.
  if (depth > 4096) return;
  for (std::uint64_t k : element_children(ctx, r)) add_box(ctx, k, box, depth + 1);
}

}  // namespace

std::string attr_or_style(RunCtx& ctx, const Ref& r, std::string_view property) {
  // An empty attribute counts as absent: font-size="" beside style="font-size:14px" gives "14px".
  if (std::optional<std::string> v = ref_attr(ctx, r, property); v && !v->empty()) return *v;
  return style_declaration(ref_attr(ctx, r, "style").value_or(""), property);
}

Rect handle_bbox(RunCtx& ctx, std::uint64_t h) {
  Rect box;
  add_box(ctx, h, box, 0);
  return box;
}

// Needs only the scene and its root id, as measuring edits nothing; the context has no transaction
// and no created nodes.
ScriptBox script_bbox(Scene& scene, std::uint64_t nid) {
  RunCtx ctx;
  ctx.scene = &scene;
  if (const Node* root = scene_svg_root(scene)) ctx.root_id = root->nid;
  // An id from kCreatedBase up would be taken for a created node's handle, so it becomes 0, which
  // denotes no node and yields an empty box.
  const Rect box = handle_bbox(ctx, nid < kCreatedBase ? nid : 0);
  if (box.empty()) return {};
  return {box.xmin, box.ymin, box.xmax - box.xmin, box.ymax - box.ymin};
}

}  // namespace svgscene
