// Font resolution of edited text, the area-text measuring function and
// reflow hook, the area-frame hit test and the run of a text on a path.
#include "canvas/text/text_fonts.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "canvas/webkit_compat_font_mgr.h"
#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/core/style_values.h"
#include "scene/core/text_codecs.h"
#include "scene/core/transaction.h"
#include "scene/core/upkeep.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_engine.h"

namespace canvas {

using svgscene::Node;
using svgscene::TextFont;

// Gathers font properties from attributes, style declarations and ancestors into one TextFont, and
// measures and lays out text with such fonts. te_resolve_font goes from the root down and has
// te_apply_font_props lay each element over the result, so a nearer element wins and an unset
// property is inherited. Area text takes another route, from an AreaFont through
// norv_area_text_font to the engine, and the reflow hook runs it on one shared engine behind a
// lock. te_text_path_run builds on the first route and cuts the text into spans that carry their
// own fonts.
std::string norv_style_property(const Node& element, std::string_view property) {
  std::string value = svgscene::get_attr(element, property).str();
  const std::string style = svgscene::get_attr(element, "style").str();
  // Declarations are read from left to right and each match overwrites the value, so the last one
  // wins: a font-size attribute of 10 with the style "font-size:12;font-size:14" gives 14. A
  // matching declaration with nothing after its colon also overwrites, leaving an empty result
  // that callers take as unset.
  std::size_t pos = 0;
  while (pos < style.size()) {
    std::size_t end = style.find(';', pos);
    if (end == std::string::npos) end = style.size();
    const std::string_view decl(style.data() + pos, end - pos);
    if (const std::size_t colon = decl.find(':'); colon != std::string_view::npos) {
      const std::string_view name = svgscene::trim_whitespace(decl.substr(0, colon));
      if (name == property) value = std::string(svgscene::trim_whitespace(decl.substr(colon + 1)));
    }
    pos = end + 1;
  }
  return value;
}

bool norv_is_area_text_element(const Node* n) {
  return n && n->is_element() && n->tag == svgscene::ElementKind::text && svgscene::find_attr(*n, "data-norv-area");
}

bool norv_area_frame_size(const Node& element, double& width, double& height) {
  const std::string v = svgscene::get_attr(element, "data-norv-area").str();
  const std::size_t comma = v.find(',');
  if (comma == std::string::npos) return false;
  const auto w = svgscene::leading_number(svgscene::trim_whitespace(std::string_view(v).substr(0, comma)));
  const auto h = svgscene::leading_number(svgscene::trim_whitespace(std::string_view(v).substr(comma + 1)));
  // Testing !(x > 0) instead of x <= 0 also refuses NaN. The outputs are written only after both
  // numbers pass, so on false the caller's values are untouched.
  if (!w || !h || !(*w > 0) || !(*h > 0)) return false;
  width = *w;
  height = *h;
  return true;
}

double te_spacing_px(std::string_view text, double size) {
  const std::string t = svgscene::trim_whitespace(text);
  if (t.empty() || t == "normal") return 0;
  const auto n = svgscene::leading_number(t);
  if (!n || !std::isfinite(*n)) return 0;
  // At size 20, "0.1em" gives 2 pixels; "12pt" gives 16 whatever the size.
  if (svgscene::ends_with(t, "em")) return *n * size;
  if (svgscene::ends_with(t, "pt")) return *n * 4.0 / 3.0;
  return *n;
}

namespace {

// The keywords map to fixed weights whatever the inherited one is. `current` comes back only when
// the text holds no positive number, so an unknown word leaves the weight alone.
int css_weight_of(std::string_view v, int current) {
  if (v == "normal") return 400;
  if (v == "bold" || v == "bolder") return 700;
  if (v == "lighter") return 300;
  const int n = std::atoi(std::string(v).c_str());
  return n > 0 ? n : current;
}

int slant_of(std::string_view v) { return v == "italic" ? 1 : v == "oblique" ? 2 : 0; }

}  // namespace

// Only properties the element sets are written, so whatever `f` holds on entry acts as the
// inherited value. The size has to be applied before the spacings, because "em" is multiplied by
// f.size. Spacing is kept in pixels: a child that changes only its size inherits the parent's
// spacing unscaled.
void te_apply_font_props(const Node& el, TextFont& f, int* anchor) {
  if (!el.is_element()) return;
  auto prop = [&](std::string_view name) { return norv_style_property(el, name); };
  if (std::string v = prop("font-family"); !v.empty()) f.familyList = v;
  if (std::string v = prop("font-size"); !v.empty())
    if (auto n = svgscene::leading_number(v); n && *n > 0) f.size = *n;
  if (std::string v = prop("font-weight"); !v.empty()) f.cssWeight = css_weight_of(v, f.cssWeight);
  if (std::string v = prop("font-style"); !v.empty()) f.slant = slant_of(v);
  if (std::string v = prop("text-anchor"); !v.empty() && anchor) *anchor = v == "end" ? 2 : v == "middle" ? 1 : 0;
  if (std::string v = prop("letter-spacing"); !v.empty()) f.letterSpacing = te_spacing_px(v, f.size);
  if (std::string v = prop("word-spacing"); !v.empty()) f.wordSpacing = te_spacing_px(v, f.size);
  if (std::string v = prop("font-stretch"); !v.empty()) svgscene::parse_font_stretch(v, f.width, f.stretchPct);
  if (std::string v = prop("font-variation-settings"); !v.empty()) f.axes = svgscene::parse_font_variation_settings(v);
  // Scales are written as percentages and kept as factors, so 80 becomes 0.8. Zero, negative and
  // unreadable values keep the inherited scale.
  auto scale = [&](std::string_view name, double& out) {
    const std::string v = prop(name);
    if (v.empty()) return;
    const auto n = svgscene::leading_number(v);
    if (n && std::isfinite(*n) && *n > 0) out = *n / 100.0;
  };
  scale("data-norv-hscale", f.hScale);
  scale("data-norv-vscale", f.vScale);
  if (std::string v = prop("font-kerning"); !v.empty()) {
    if (v == "none") f.kern = false;
    else if (v == "auto" || v == "normal") f.kern = true;
  }
  // Read after font-kerning, so this attribute wins when an element sets both. A word in neither
  // list leaves the kerning as it was.
  if (std::string v = prop("data-norv-kerning"); !v.empty()) {
    if (v == "0" || v == "off" || v == "none") f.kern = false;
    else if (v == "auto" || v == "normal") f.kern = true;
  }
}

void te_resolve_font(const Node& root, std::uint64_t nid, TextFont& font, int& anchor) {
  // Both results are reset before the lookup, so when no path to `nid` is found the caller gets
  // the defaults and not its earlier values.
  font = TextFont{};
  anchor = 0;
  std::vector<const Node*> chain;
  if (!norv_node_path(root, nid, chain)) return;
  for (const Node* n : chain) te_apply_font_props(*n, font, &anchor);
}

TextFont te_styled_font(const TextFont& font, const svgscene::CharStyle& style) {
  TextFont f = font;
  // A missing key and an empty value both come back as an empty string, and both leave the base
  // font's property in place.
  auto get = [&](const char* k) -> std::string {
    auto it = style.find(k);
    return it == style.end() ? std::string() : it->second;
  };
  if (std::string v = get("ff"); !v.empty()) f.familyList = v;
  if (std::string v = get("fs"); !v.empty())
    if (auto n = svgscene::leading_number(v); n && *n > 0) f.size = *n;
  if (std::string v = get("fw"); !v.empty()) f.cssWeight = css_weight_of(v, f.cssWeight);
  if (std::string v = get("fi"); !v.empty()) f.slant = slant_of(v);
  // Tracking is in thousandths of the font size, so it must follow the size key: 50 at size 20
  // gives 1 pixel. Negative tracking is accepted and tightens the text.
  if (std::string v = get("ts"); !v.empty())
    if (auto n = svgscene::leading_number(v); n && std::isfinite(*n)) f.letterSpacing = *n / 1000.0 * f.size;
  return f;
}

bool te_fonts_group_equal(const TextFont& a, const TextFont& b) {
  return a.familyList == b.familyList && a.size == b.size && a.cssWeight == b.cssWeight && a.slant == b.slant &&
         a.letterSpacing == b.letterSpacing && a.width == b.width && a.stretchPct == b.stretchPct &&
         a.axes == b.axes && a.hScale == b.hScale && a.vScale == b.vScale && a.kern == b.kern;
}

// ---------------------------------------------------------------------------
// Area text

TextFont norv_area_text_font(const svgscene::AreaFont& af) {
  TextFont f;
  f.familyList = af.family.empty() ? std::string("Sans") : af.family;
  f.size = af.size;
  if (!af.weight.empty()) {
    if (af.weight == "700" || af.weight == "bold" || af.weight == "bolder") {
      f.cssWeight = 700;
    } else {
      // A word such as "normal" reads as 0 here and leaves the default weight of TextFont.
      const int n = std::atoi(af.weight.c_str());
      if (n > 0) f.cssWeight = n;
    }
  }
  f.slant = slant_of(af.style);
  f.letterSpacing = svgscene::area_letter_spacing_px(af);
  f.wordSpacing = svgscene::area_word_spacing_px(af);
  if (!af.stretch.empty()) svgscene::parse_font_stretch(af.stretch, f.width, f.stretchPct);
  if (!af.variation_settings.empty()) f.axes = svgscene::parse_font_variation_settings(af.variation_settings);
  // Copied without the division by 100 that data-norv-hscale gets above, so the area font has to
  // hold a factor here, not a percentage.
  f.hScale = af.hscale;
  f.kern = af.kerning;
  return f;
}

svgscene::TextEditor::AreaMeasure NorvAreaMeasureWith(std::shared_ptr<svgscene::TextEngine> engine) {
  return [engine = std::move(engine)](const std::string& text, const svgscene::AreaFont& font) -> double {
    // Without a usable engine the width is 0 and no error is raised, so a caller cannot tell this
    // case from empty text.
    if (!engine || !engine->font_manager() || !engine->has_shaper() || text.empty()) return 0.0;
    return engine->advance(text, norv_area_text_font(font));
  };
}

bool norv_area_wrap_reflow(svgscene::Scene& scene, svgscene::Transaction& tx, std::uint64_t nid,
                           const svgscene::TextEditor::AreaMeasure& measure) {
  // A temporary editor is opened on the element just for this reflow. The measuring function has
  // to be set before reflowAreaWith runs, and the changes go into the caller's transaction, which
  // this function neither commits nor rolls back.
  svgscene::TextEditor editor(scene, nid);
  if (!editor.editable_ || !editor.area_) return false;
  editor.areaMeasure_ = measure;
  return editor.reflowAreaWith(tx);
}

void NorvInstallAreaWrapReflow() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Re-wrapping lays the lines out with the standard area layout; without
    // it an editor keeps the lines it has.
    if (!svgscene::area_thread_layouter()) svgscene::install_area_text_layout();
    // One engine for the process, never destroyed: the hook may run during
    // any commit until the process ends. Layout runs on the committing
    // thread; the lock keeps two committing threads off the one engine.
    static auto* engine = new std::shared_ptr<svgscene::TextEngine>(std::make_shared<svgscene::TextEngine>(
        std::make_shared<norvfont::WebKitCompatFontMgr>(gfx::FontManager::RefDefault())->platform()));
    static auto* measure = new svgscene::TextEditor::AreaMeasure(NorvAreaMeasureWith(*engine));
    static std::mutex* lock = new std::mutex;
    // The hook captures nothing: it reaches the engine, the measure and the lock through the
    // statics above, which outlive it.
    svgscene::set_area_wrap_reflow([](svgscene::Scene& scene, svgscene::Transaction& tx, std::uint64_t nid) {
      std::lock_guard guard(*lock);
      return norv_area_wrap_reflow(scene, tx, nid, *measure);
    });
  });
}

std::uint64_t norv_area_box_at(const Node& root, svgscene::Point world) {
  std::uint64_t hit = 0;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (n.is_element() && n.tag == svgscene::ElementKind::text && svgscene::find_attr(n, "data-norv-area")) {
      double w = 0, h = 0;
      if (norv_area_frame_size(n, w, h)) {
        // The point is carried back into the text's own coordinates, so a rotated or scaled frame
        // can be tested as an upright rectangle. Its edges count as inside: x 10 with width 100
        // accepts 10 to 110.
        const svgscene::Mat3 inv = inverse_or_identity(svgscene::accumulated_transform(root, n.nid));
        const svgscene::Point l = svgscene::map_point(inv, world);
        const double x = svgscene::attr_number(n, "x", 0), y = svgscene::attr_number(n, "y", 0);
        // The walk goes on after a hit and a later frame overwrites it, so of two overlapping
        // frames the later one in the document is returned.
        if (l.x >= x && l.x <= x + w && l.y >= y && l.y <= y + h) hit = n.nid;
      }
    }
    return true;
  });
  return hit;
}

// ---------------------------------------------------------------------------
// Text on a path

std::string te_subtree_text(const Node& node) {
  std::string out;
  for (const Node& c : node.children) {
    if (c.kind == svgscene::NodeKind::text)
      out += svgscene::decode_entities(c.text.str());
    else if (c.is_element())
      out += te_subtree_text(c);
  }
  return out;
}

// Works in stages that can each end in false: find the path child, find and measure its target,
// resolve the font, collect the spans. Some outputs may already be overwritten by then, so they
// should be read only after true. `textPathOut` may be null and is set last.
bool te_text_path_run(const Node& root, svgscene::TextEngine& engine, const Node& text, const Node** textPathOut,
                      svgscene::TextPathGeom& geom, svgscene::TextChunk& chunk, svgscene::TextPathOpts& opts,
                      std::string& content, TextFont& font) {
  const Node* tp = nullptr;
  // Only direct children are searched, and the first match is used.
  for (const Node& c : text.children)
    if (c.is_element()) {
      const std::string_view ln = svgscene::local_name(std::string_view(c.name));
      if (ln == "textPath" || ln == "textpath") {
        tp = &c;
        break;
      }
    }
  if (!tp) return false;
  std::string ref = svgscene::href(*tp).str();
  if (!ref.empty() && ref[0] == '#') ref.erase(0, 1);
  if (ref.empty()) return false;
  const Node* target = norv_find_by_id(root, ref);
  if (!target) return false;
  geom = svgscene::text_path_geometry(*target);
  if (!(geom.total_length > 0) || !engine.font_manager() || !engine.has_shaper()) return false;
  int anchor = 0;
  te_resolve_font(root, text.nid, font, anchor);
  // te_resolve_font stops at the text element, so the path child's own properties are laid over
  // its result here.
  te_apply_font_props(*tp, font, &anchor);
  content = te_subtree_text(*tp);
  if (content.empty()) return false;
  chunk = svgscene::TextChunk{};
  chunk.anchor = anchor;
  const bool preserve = svgscene::get_attr(text, "space") == "preserve" ||
                        svgscene::get_attr(*tp, "space") == "preserve";
  // The content gathered above served only to turn away empty text. It is built again during the
  // walk so that it equals the span texts joined in order.
  content.clear();
  std::function<void(const Node&, const TextFont&, bool)> walk = [&](const Node& n, const TextFont& f, bool pre) {
    for (const Node& c : n.children) {
      if (c.is_element()) {
        // Each child works on a copy of the font, so its properties do not leak to what follows:
        // "ab", a child holding "c", then "d" give three spans, with "d" back in the parent's
        // font. No anchor is passed, since the whole chunk shares one.
        TextFont cf = f;
        te_apply_font_props(c, cf, nullptr);
        // Once an element asks for preserved space, everything below it keeps it; a descendant
        // cannot switch it off.
        walk(c, cf, pre || svgscene::get_attr(c, "space") == "preserve");
      } else if (c.kind == svgscene::NodeKind::text) {
        std::string t = svgscene::decode_entities(c.text.str());
        if (t.empty()) continue;
        svgscene::TextSpan span;
        span.text = t;
        span.font = f;
        span.preserveSpace = pre;
        span.letterSpacing = f.letterSpacing;
        span.wordSpacing = f.wordSpacing;
        chunk.spans.push_back(std::move(span));
        content += t;
      }
    }
  };
  walk(*tp, font, preserve);
  if (chunk.spans.empty()) return false;
  opts = svgscene::text_path_opts(*tp, anchor, geom.total_length);
  if (textPathOut) *textPathOut = tp;
  return true;
}

}  // namespace canvas
