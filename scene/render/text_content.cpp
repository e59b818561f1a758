#include "scene/render/text_content.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/render/element_effects.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/core/style_values.h"
#include "scene/render/text_layout.h"
#include "scene/text/span_layout.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_on_path.h"

namespace svgscene {

namespace {

bool tc_is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A list of lengths ("10 20,5em 30%"); percentages against `reference`.
std::vector<double> tc_length_list(std::string_view text, double font_size, double reference) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (tc_is_ws(text[i]) || text[i] == ',')) ++i;
    std::size_t j = i;
    while (j < text.size() && !tc_is_ws(text[j]) && text[j] != ',') ++j;
    if (j > i) {
      const std::string_view item = text.substr(i, j - i);
      if (item.back() == '%') {
        const std::vector<double> n = parse_number_list(item.substr(0, item.size() - 1));
        if (n.size() == 1) out.push_back(n[0] / 100.0 * reference);
      } else if (!parse_number_list(item).empty()) {
        out.push_back(parse_length(item, font_size));
      }
    }
    i = j;
  }
  return out;
}

std::optional<TextBaseline> tc_baseline(std::string_view value) {
  const std::string v = trim_lower(value);
  if (v == "alphabetic" || v == "baseline") return TextBaseline::alphabetic;
  if (v == "middle") return TextBaseline::middle;
  if (v == "central" || v == "center") return TextBaseline::central;
  if (v == "hanging") return TextBaseline::hanging;
  if (v == "mathematical") return TextBaseline::mathematical;
  if (v == "text-before-edge" || v == "before-edge" || v == "text-top" || v == "top")
    return TextBaseline::text_before_edge;
  if (v == "text-after-edge" || v == "after-edge" || v == "text-bottom" || v == "bottom")
    return TextBaseline::text_after_edge;
  if (v == "ideographic") return TextBaseline::ideographic;
  return std::nullopt;
}

// The character data of an element's subtree, in order (for tref).
void tc_subtree_text(const Node& node, std::string& out, int depth) {
  if (depth > 64) return;
  for (const Node& c : node.children) {
    if (c.kind == NodeKind::text) {
      out += decode_entities(c.text);
    } else if (c.kind == NodeKind::cdata) {
      std::string_view t = c.text;
      if (t.starts_with("<![CDATA[")) t.remove_prefix(9);
      if (t.ends_with("]]>")) t.remove_suffix(3);
      out += t;
    } else if (c.is_element()) {
      tc_subtree_text(c, out, depth + 1);
    }
  }
}

struct TcLists {
  std::size_t cp_begin = 0;
  std::size_t cp_end = 0;
  std::vector<double> x, y, dx, dy, rotate;
};

bool tc_has_group_effect(const Node& node) {
  const StyleMap sm = parse_style(get_attr(node, "style"));
  for (const char* name : {"filter", "clip-path", "mask"}) {
    const std::optional<std::string_view> v = style_value(sm, node, name);
    if (!v) continue;
    const std::string t = trim_lower(*v);
    if (!t.empty() && t != "none") return true;
  }
  return false;
}

class TextCollector {
 public:
  TextCollector(Ctx& ctx, TextEngine& engine) : ctx_(ctx), engine_(engine) {}

  void element(const Node& node, const ComputedStyle& style_in, const ComputedStyle* parent, TextBaseline dominant,
               double shift, int depth, bool in_path, double opacity = 1.0) {
    // The text element's own opacity is a layer; a tspan's scales its paints.
    if (parent) opacity *= element_opacity(node);
    const StyleMap map = [&] {
      const Attr* a = find_attr(node, "style");
      return a && a->has_value ? parse_style(a->value) : StyleMap{};
    }();
    auto own = [&](std::string_view name) { return style_value(map, node, name); };
    // Letter and word spacing given in percentages are lengths of the
    // viewport (its normalised diagonal); descendants inherit the result.
    ComputedStyle style = style_in;
    const double diagonal = std::sqrt((ctx_.viewport_w * ctx_.viewport_w + ctx_.viewport_h * ctx_.viewport_h) / 2);
    auto percent_spacing = [&](std::string_view name, double& field) {
      const std::optional<std::string_view> v = own(name);
      if (!v) return;
      const std::string t = trim_lower(*v);
      if (t.empty() || t.back() != '%') return;
      const std::vector<double> n = parse_number_list(std::string_view(t).substr(0, t.size() - 1));
      if (n.size() == 1 && std::isfinite(n[0])) field = n[0] / 100.0 * diagonal;
    };
    percent_spacing("letter-spacing", style.letter_spacing);
    percent_spacing("word-spacing", style.word_spacing);

    if (auto v = own("display"); v && trim_lower(*v) == "none" && parent) return;

    // Baselines: dominant-baseline is inherited, alignment-baseline applies
    // to this element's own content.
    if (auto v = own("dominant-baseline")) {
      if (auto b = tc_baseline(*v)) dominant = *b;
    }
    TextBaseline baseline = dominant;
    if (auto b = tc_baseline(style.alignment_baseline)) baseline = *b;
    // The text element's own baseline-shift does not apply; a tspan's adds
    // to its ancestors' shifts.
    if (parent) {
      if (style.baseline_shift_kind != 0) {
        TextSpan probe;
        probe.baselineShiftMode = style.baseline_shift_kind;
        probe.baselineShift = style.baseline_shift;
        probe.font.familyList = style.font_family;
        probe.font.size = style.font_size;
        probe.font.cssWeight = style.font_weight;
        probe.font.slant = style.font_style;
        if (style.baseline_shift_kind == 3) {
          shift += style.baseline_shift;
        } else {
          // super and sub: the font's own offsets, else a third and a fifth of an em.
          const gfx::FontMetrics m = engine_.make_font(probe.font).getMetrics();
          shift += style.baseline_shift_kind == 1
                       ? (m.superscriptOffset > 0 ? double(m.superscriptOffset) : style.font_size / 3)
                       : -(m.subscriptOffset > 0 ? double(m.subscriptOffset) : style.font_size / 5);
        }
      }
    }

    const std::size_t list_index = lists_.size();
    lists_.emplace_back();
    lists_[list_index].cp_begin = cp_count();
    const std::string name = ascii_lower(local_name(node.name));
    if (name != "textpath") {
      const double fs = style.font_size;
      auto read = [&](std::string_view attr, double ref) {
        const Attr* a = find_attr(node, attr);
        return a && a->has_value ? tc_length_list(a->value, fs, ref) : std::vector<double>{};
      };
      lists_[list_index].x = read("x", ctx_.viewport_w);
      lists_[list_index].y = read("y", ctx_.viewport_h);
      lists_[list_index].dx = read("dx", ctx_.viewport_w);
      lists_[list_index].dy = read("dy", ctx_.viewport_h);
      if (const Attr* a = find_attr(node, "rotate"); a && a->has_value) lists_[list_index].rotate = parse_number_list(a->value);
    }

    const std::size_t byte_begin = out_.text.size();
    const bool visible = style.visible;
    auto add_text = [&](std::string_view raw, const ComputedStyle& st) {
      append(raw, st, baseline, shift, visible && st.visible, opacity);
    };

    if (name == "tref") {
      std::string_view ref = href(node);
      if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
      if (const Node* target = ref.empty() ? nullptr : find_by_id(ctx_, ref)) {
        std::string content;
        tc_subtree_text(*target, content, 0);
        add_text(content, style);
      }
    } else {
      for (const Node& c : node.children) {
        if (c.kind == NodeKind::text) {
          add_text(decode_entities(c.text), style);
          continue;
        }
        if (c.kind == NodeKind::cdata) {
          std::string_view t = c.text;
          if (t.starts_with("<![CDATA[")) t.remove_prefix(9);
          if (t.ends_with("]]>")) t.remove_suffix(3);
          add_text(t, style);
          continue;
        }
        if (!c.is_element()) continue;
        const std::string child = ascii_lower(local_name(c.name));
        const bool is_path = child == "textpath";
        if (child != "tspan" && child != "tref" && child != "a" && !is_path && c.tag != ElementKind::tspan) continue;
        if (is_path && in_path) continue;  // text paths do not nest
        if (depth + 1 >= kMaxDrawDepth) {
          if (ctx_.stats) note_unresolved(*ctx_.stats, "depth-limit");
          continue;
        }
        const ComputedStyle cs = computed_style(style, c);
        if (is_path) {
          text_path(c, cs, style, dominant, shift, depth + 1, opacity);
        } else {
          element(c, cs, &style, dominant, shift, depth + 1, in_path, opacity);
        }
      }
    }
    lists_[list_index].cp_end = cp_count();

    // textLength of this element.
    if (const Attr* a = find_attr(node, "textLength"); a && a->has_value) {
      const std::vector<double> len = tc_length_list(a->value, style.font_size, ctx_.viewport_w);
      if (len.size() == 1 && len[0] >= 0) {
        LengthAdjust la;
        la.begin = byte_begin;
        la.end = out_.text.size();
        la.length = len[0];
        la.glyphs = trim_lower(get_attr(node, "lengthAdjust")) == "spacingandglyphs";
        la.depth = depth;
        if (la.end > la.begin) out_.lengths.push_back(la);
      }
    }
    // A tspan with a filter, clip path or mask of its own is drawn as a
    // group those act on (inside another such tspan it is drawn plainly).
    if (parent && out_.text.size() > byte_begin && tc_has_group_effect(node)) {
      // Inner ranges, recorded before this one, lie inside it: drop them.
      while (!out_.effects.empty() && out_.effects.back().begin >= byte_begin) out_.effects.pop_back();
      out_.effects.push_back({byte_begin, out_.text.size(), &node});
    }
    // Decorations declared here are painted with this element's paints.
    // (The text element stands for the ancestors it inherits them from.)
    if ((own("text-decoration") || !parent) && style.decoration != 0 && out_.text.size() > byte_begin) {
      DecorationRange d;
      d.begin = byte_begin;
      d.end = out_.text.size();
      d.bits = style.decoration;
      span_style(style, d.paint);
      if (!visible) d.paint.hasFill = d.paint.hasStroke = false;
      d.shift = shift;
      out_.decorations.push_back(std::move(d));
    }
  }

  void text_path(const Node& node, const ComputedStyle& style, const ComputedStyle& parent, TextBaseline dominant,
                 double shift, int depth, double opacity) {
    PathRange range;
    range.begin = out_.text.size();
    std::string_view ref = href(node);
    if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
    // The path attribute wins over a reference, unless nothing of it can be
    // read: then the reference still gives the path.
    bool own_path = false;
    if (const Attr* d = find_attr(node, "path"); d && d->has_value) {
      const PathData pd = parse_path_data(d->value);
      own_path = !pd.segs.empty();
      if (own_path) range.geom = build_text_path_geom(pd, 0.05);
    }
    if (!own_path) {
      // The referenced shape as it is drawn: its lengths against this
      // viewport, its own transform about its transform-origin.
      if (const Node* target = ref.empty() ? nullptr : find_by_id(ctx_, ref)) {
        const LengthBasis basis = length_basis(ctx_, style);
        PathData pd = resolved_shape_path(*target, basis);
        const Mat3 m = around_transform_origin(*target, node_transform(*target), basis);
        if (!is_identity(m)) transform_path(pd, m);
        range.geom = build_text_path_geom(pd, 0.05);
      }
    }
    const TextPathOpts opts = text_path_opts(node, style.text_anchor, range.geom.total_length);
    range.start_offset = opts.start_offset;
    range.flip = trim_lower(get_attr(node, "side")) == "right";
    range.anchor = style.text_anchor;
    const std::size_t cp_begin = cp_count();
    element(node, style, &parent, dominant, shift, depth, true, opacity);
    range.end = out_.text.size();
    if (range.end <= range.begin) return;
    // A text path without a usable path draws nothing and takes no room.
    // Its characters still took part in white-space collapsing, and the
    // spaces they left stay, so the words on either side keep apart.
    if (!(range.geom.total_length > 0)) {
      std::size_t cp = cp_begin;
      bool in_word = false;
      std::size_t word_byte = 0, word_cp = 0;
      for (std::size_t b = range.begin; b < range.end; ++b) {
        const unsigned char ch = static_cast<unsigned char>(out_.text[b]);
        if ((ch & 0xC0) == 0x80) continue;  // inside a character
        if (ch == ' ') {
          if (in_word) dropped_.push_back({word_byte, b, word_cp, cp});
          in_word = false;
        } else if (!in_word) {
          in_word = true;
          word_byte = b;
          word_cp = cp;
        }
        ++cp;
      }
      if (in_word) dropped_.push_back({word_byte, range.end, word_cp, cp_count()});
      return;
    }
    out_.paths.push_back(std::move(range));
  }

  PositionedText finish() {
    // Trailing collapsible white space is dropped.
    if (trailing_collapsible_ && !out_.text.empty() && out_.text.back() == ' ') {
      out_.text.pop_back();
      out_.chars.pop_back();
    }
    for (auto it = dropped_.rbegin(); it != dropped_.rend(); ++it) erase(*it);
    const std::size_t n = out_.text.size();
    auto clamp = [n](std::size_t& v) { v = std::min(v, n); };
    for (PositionedRun& r : out_.runs) clamp(r.begin), clamp(r.end);
    std::erase_if(out_.runs, [](const PositionedRun& r) { return r.end <= r.begin; });
    for (LengthAdjust& l : out_.lengths) clamp(l.begin), clamp(l.end);
    for (DecorationRange& d : out_.decorations) clamp(d.begin), clamp(d.end);
    for (PathRange& p : out_.paths) clamp(p.begin), clamp(p.end);
    // Positions, outer elements first so inner lists win.
    for (const TcLists& l : lists_) {
      const std::size_t end = std::min(l.cp_end, out_.chars.size());
      for (std::size_t cp = l.cp_begin; cp < end; ++cp) {
        const std::size_t k = cp - l.cp_begin;
        CharPlacement& c = out_.chars[cp];
        if (k < l.x.size()) c.x = l.x[k];
        if (k < l.y.size()) c.y = l.y[k];
        if (k < l.dx.size()) c.dx = l.dx[k];
        if (k < l.dy.size()) c.dy = l.dy[k];
        if (!l.rotate.empty()) c.rotate = k < l.rotate.size() ? l.rotate[k] : l.rotate.back();
      }
    }
    return std::move(out_);
  }

  PositionedText& out() { return out_; }

 private:
  struct Dropped {
    std::size_t begin, end;        // bytes
    std::size_t cp_begin, cp_end;  // code points
  };

  // Removes bytes [begin, end) (code points [cp_begin, cp_end)) and moves
  // every range after them back.
  void erase(const Dropped& d) {
    Dropped c = d;
    c.end = std::min(c.end, out_.text.size());
    c.cp_end = std::min(c.cp_end, out_.chars.size());
    if (c.begin >= c.end || c.cp_begin >= c.cp_end) return;
    out_.text.erase(c.begin, c.end - c.begin);
    out_.chars.erase(out_.chars.begin() + std::ptrdiff_t(c.cp_begin), out_.chars.begin() + std::ptrdiff_t(c.cp_end));
    auto move = [](std::size_t& v, std::size_t b, std::size_t e) {
      if (v >= e)
        v -= e - b;
      else if (v > b)
        v = b;
    };
    for (PositionedRun& r : out_.runs) move(r.begin, c.begin, c.end), move(r.end, c.begin, c.end);
    for (LengthAdjust& l : out_.lengths) move(l.begin, c.begin, c.end), move(l.end, c.begin, c.end);
    for (DecorationRange& r : out_.decorations) move(r.begin, c.begin, c.end), move(r.end, c.begin, c.end);
    for (PathRange& p : out_.paths) move(p.begin, c.begin, c.end), move(p.end, c.begin, c.end);
    for (TcLists& l : lists_) move(l.cp_begin, c.cp_begin, c.cp_end), move(l.cp_end, c.cp_begin, c.cp_end);
  }

  std::size_t cp_count() const { return out_.chars.size(); }

  // The span's font and paints; font-size-adjust scales the size so the
  // first font's x-height is the wanted fraction of the computed size.
  void span_style(const ComputedStyle& style, TextSpan& span) {
    style_text_span(ctx_, style, span);
    if (!(style.font_size_adjust > 0) || !(span.font.size > 0)) return;
    const gfx::FontMetrics m = engine_.make_font(span.font).getMetrics();
    const double aspect = double(m.xHeight) / span.font.size;
    if (aspect > 0 && std::isfinite(aspect)) span.font.size *= style.font_size_adjust / aspect;
  }

  // Appends character data under one style, handling white space: by
  // default tabs and line breaks are spaces, runs of spaces collapse and a
  // leading space is dropped; xml:space="preserve" keeps every character,
  // turning tabs and line breaks into spaces.
  void append(std::string_view raw, const ComputedStyle& style, TextBaseline baseline, double shift, bool visible,
              double opacity) {
    std::string kept;
    kept.reserve(raw.size());
    const bool preserve = style.space_preserve;
    for (char c : raw) {
      if (tc_is_ws(c) && c != '\f') c = ' ';
      if (preserve) {
        kept.push_back(c);
        trailing_collapsible_ = false;
        continue;
      }
      if (c == ' ') {
        if (last_space_) continue;
        last_space_ = true;
        trailing_collapsible_ = true;
        kept.push_back(c);
        continue;
      }
      last_space_ = false;
      trailing_collapsible_ = false;
      kept.push_back(c);
    }
    if (preserve && !kept.empty()) last_space_ = kept.back() == ' ';
    if (kept.empty()) return;

    TextSpan span;
    span_style(style, span);
    if (!visible) span.hasFill = span.hasStroke = false;
    if (opacity < 1) {
      span.fill.setAlphaf(span.fill.getAlphaf() * opacity);
      span.stroke.setAlphaf(span.stroke.getAlphaf() * opacity);
    }
    kept = apply_text_transform(kept, span.textTransform);
    // Small capitals come from the font's own glyphs when it has them;
    // otherwise capitals are drawn smaller in their place.
    bool font_small_caps = false;
    if (span.smallCaps) {
      const gfx::Font font = engine_.make_font(span.font);
      font_small_caps = font.getTypeface() && font.getTypeface()->hasSubstitution(gfx::FourByteTag('s', 'm', 'c', 'p'));
    }
    const std::vector<SpanSegment> segments = small_caps_segments(kept, span.smallCaps && !font_small_caps);
    for (const SpanSegment& seg : segments) {
      PositionedRun run;
      run.span = span;
      run.small_caps_feature = font_small_caps;
      run.orientation = static_cast<std::uint8_t>(style.text_orientation);
      if (seg.small) run.span.font.size = span.font.size * 0.7;
      run.begin = out_.text.size();
      out_.text += seg.text;
      run.end = out_.text.size();
      run.anchor = style.text_anchor;
      run.baseline = baseline;
      run.shift = shift;
      for (std::size_t b = run.begin; b < run.end; ++b)
        if ((static_cast<unsigned char>(out_.text[b]) & 0xC0) != 0x80) out_.chars.emplace_back();
      out_.runs.push_back(std::move(run));
    }
  }

  Ctx& ctx_;
  TextEngine& engine_;
  PositionedText out_;
  std::vector<TcLists> lists_;
  std::vector<Dropped> dropped_;
  bool last_space_ = true;  // a leading space of the text is dropped
  bool trailing_collapsible_ = false;
};

}  // namespace

PositionedText collect_positioned_text(Ctx& ctx, TextEngine& engine, const Node& text, const ComputedStyle& style) {
  TextCollector collector(ctx, engine);
  collector.element(text, style, nullptr, TextBaseline::alphabetic, 0, 0, false);
  PositionedText out = collector.finish();
  out.rtl = style.direction_rtl;
  {
    const Attr* a = find_attr(text, "style");
    const StyleMap map = a && a->has_value ? parse_style(a->value) : StyleMap{};
    if (const std::optional<std::string_view> v = style_value(map, text, "unicode-bidi"))
      out.bidi_override = trim_lower(*v) == "bidi-override";
  }
  out.vertical = style.vertical_text;
  out.legacy_vertical = style.vertical_text && style.legacy_vertical;
  return out;
}

}  // namespace svgscene
