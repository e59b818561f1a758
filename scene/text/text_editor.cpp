/*
 * Turns one text element of the scene into flat UTF-8 content and, when something in it is styled,
 * one style map per character. reloadFromModel recognises the shape of the element, fills content_
 * and then rebuilds the character offsets, from which the line starts follow; any change of
 * content_ needs that same order. Offsets, line starts and the caret all count in characters of
 * content_, while paragraphs are numbered by its line feeds. For area text, frame settings are
 * read from attributes on each request, and paragraph overrides are written back through the open
 * session, then laid out again. The session stays open across edits until commitSession or the
 * destructor ends it, and resyncFromModel does nothing while it exists.
 */
#include "scene/text/text_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"
#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Length of the character starting at `p`: a well-formed UTF-8 sequence, or
// one byte for anything else (stray continuation, truncated sequence, F8-FF).
std::size_t char_len(std::string_view s, std::size_t p) { return utf8_sequence_length(s, p); }

// Steps exactly as rebuildGraphemeOffsets does, so a style list sized with this count lines up
// with the offsets built from the same text. "aé" is three bytes but counts 2.
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < s.size(); p += char_len(s, p)) ++n;
  return n;
}

// The finite decimal number at the start of `s` (scan_decimal); `used` is
// the number of bytes read. False when there is none.
bool leading_finite_number(std::string_view s, double& value, std::size_t& used) {
  double v = 0;
  const std::size_t n = scan_decimal(s, v);
  if (n == 0 || !std::isfinite(v)) return false;
  // The outputs are written only on success, so a caller's defaults survive a failed read.
  value = v;
  used = n;
  return true;
}

// A number with leading and trailing blanks allowed; 0 when unreadable.
double read_number_or_zero(std::string_view s) {
  double v = 0;
  std::size_t used = 0;
  // Only the start of the trimmed text has to be a number; what follows is ignored, so "80%" reads
  // as 80.
  if (!leading_finite_number(trim_blank(s), v, used)) return 0;
  return v;
}

// Reads the first text child only and never looks into child elements, which suits spans that
// passed is_plain_style_span, since those hold no elements. Empty when there is no text child.
std::string decoded_first_text(const Node& n) {
  for (const Node& c : n.children) {
    if (c.kind == NodeKind::text) return decode_entities(c.text);
  }
  return {};
}

// Keeps its own stack of nodes with the next child index of each, so deep nesting costs heap
// memory and not call depth. Text comes out in document order.
void collect_text_depth_first(const Node& n, std::string& out) {
  std::vector<std::pair<const Node*, std::size_t>> stack{{&n, 0}};
  while (!stack.empty()) {
    auto& [node, i] = stack.back();
    if (i >= node->children.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before the push below: push_back may move the stack's storage, after
    // which `node` and `i` would dangle. Neither is used again in this round.
    const Node& c = node->children[i++];
    if (c.kind == NodeKind::text) {
      out += decode_entities(c.text);
    } else if (c.is_element()) {
      stack.push_back({&c, 0});
    }
  }
}

bool any_non_empty(const std::vector<CharStyle>& styles) {
  return std::any_of(styles.begin(), styles.end(), [](const CharStyle& s) { return !s.empty(); });
}

bool has_attr(const Node& n, std::string_view name) { return find_attr(n, name) != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Value texts

double element_font_size(const Node& text) {
  const double v = attr_number(text, "font-size", 16);
  return v > 0 ? v : 16;
}

std::string format_style_number(double x) {
  return rounded_fixed_text(x, 2);
}

double number_attr(const Node& node, std::string_view name) { return attr_number(node, name, 0); }

// A declaration with an empty value is passed over, so the attribute still gets its turn: style
// "fill:;" with fill="red" gives "red". Fragments without a colon are skipped too.
std::string style_decl_or_attr(const Node& node, std::string_view property) {
  std::string_view style = get_attr(node, "style");
  while (!style.empty()) {
    const auto semi = style.find(';');
    std::string_view decl = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim_blank(decl.substr(0, colon)) != property) continue;
    auto value = trim_blank(decl.substr(colon + 1));
    if (!value.empty()) return std::string(value);
  }
  return get_attr(node, property);
}

// Gives "super", "sub", "0" for no shift, or a plain number for a bare or px length, so "3px"
// becomes "3". Anything else, such as "30%", gives an empty text, which node_char_style takes as
// no usable value.
std::string normalize_baseline_shift(std::string_view text) {
  const auto t = trim_blank(text);
  if (t == "super" || t == "sub") return std::string(t);
  if (t == "baseline" || t == "normal" || t == "0") return "0";
  double v = 0;
  std::size_t used = 0;
  if (!t.empty() && leading_finite_number(t, v, used)) {
    const auto rest = t.substr(used);
    if (rest.empty() || rest == "px") return format_style_number(v);
  }
  return {};
}

// The blanks are trimmed again after "px" is removed, so "12.50 px" is read like "12.50px" and
// both give "12.5". Empty when no finite number leads the text.
std::string font_size_text(std::string_view text) {
  auto t = trim_blank(text);
  if (t.size() >= 2 && t.substr(t.size() - 2) == "px") t.remove_suffix(2);
  double v = 0;
  std::size_t used = 0;
  if (!leading_finite_number(trim_space_tab(t), v, used)) return {};
  return format_style_number(v);
}

// Tracking is held in thousandths of the font size. "0.05em" gives 50 whatever the size, while
// "2px" at size 16 gives 2 / 16 * 1000 = 125. Lengths therefore need a positive font size, and
// without one the result is empty.
std::string tracking_from_letter_spacing(std::string_view letter_spacing, double font_size) {
  const auto t = trim_blank(letter_spacing);
  if (t == "normal" || t == "0") return "0";
  double v = 0;
  std::size_t used = 0;
  if (!leading_finite_number(t, v, used)) return {};
  const auto unit = t.substr(used);
  double tracking = 0;
  if (unit == "em") {
    tracking = v * 1000;
  } else {
    // Points become pixels at 4/3 before the division: "1.5pt" is 2, which at size 16 gives 125
    // again.
    if (unit == "pt") v = v * 4 / 3;
    if (!(font_size > 0)) return {};
    tracking = v / font_size * 1000;
  }
  return format_number_6(std::round(tracking * 100) / 100);
}

// Builds the map in layers: presentation attributes first, then the inline style over them, then
// the values that depend on the final font size. An absent key means that the node says nothing
// about that property, so an unstyled node yields an empty map.
CharStyle node_char_style(const Node& node, double base_font_size) {
  CharStyle st;
  auto copy = [&](std::string_view attr, const char* key) {
    const auto& v = get_attr(node, attr);
    if (!v.empty()) st[key] = v;
  };
  copy("fill", "fill");
  copy("fill-swatch", "fsw");
  copy("font-family", "ff");
  copy("font-weight", "fw");
  copy("font-style", "fi");
  if (const auto& fs = get_attr(node, "font-size"); !fs.empty()) {
    if (auto t = font_size_text(fs); !t.empty()) st["fs"] = t;
  }
  copy("text-decoration", "td");
  copy("text-transform", "tt");
  copy("font-variant", "fv");
  if (const auto& bs = get_attr(node, "baseline-shift"); !bs.empty()) {
    if (auto t = normalize_baseline_shift(bs); !t.empty()) st["bs"] = t;
  }
  copy("font-variation-settings", "vf");
  // Held back as raw text because its conversion needs the font size, which the inline style below
  // may still change.
  std::string letter_spacing = get_attr(node, "letter-spacing");

  std::string_view style = get_attr(node, "style");
  while (!style.empty()) {
    const auto semi = style.find(';');
    std::string_view decl = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) break;
    const auto prop = trim_space_tab(decl.substr(0, colon));
    const auto value = trim_space_tab(decl.substr(colon + 1));
    if (prop.empty() || value.empty()) continue;
    auto set = [&](const char* key, std::string v) {
      // An inline value that normalises to nothing also removes what the attribute had set:
      // font-size="12" with style "font-size:large" leaves no "fs" at all.
      if (v.empty()) {
        st.erase(key);
      } else {
        st[key] = std::move(v);
      }
    };
    if (prop == "font-size") {
      set("fs", font_size_text(value));
    } else if (prop == "font-style") {
      set("fi", std::string(value));
    } else if (prop == "font-family") {
      set("ff", std::string(value));
    } else if (prop == "font-weight") {
      set("fw", std::string(value));
    } else if (prop == "font-variant") {
      set("fv", std::string(value));
    } else if (prop == "text-transform") {
      set("tt", std::string(value));
    } else if (prop == "text-decoration") {
      set("td", std::string(value));
    } else if (prop == "baseline-shift") {
      set("bs", normalize_baseline_shift(value));
    } else if (prop == "font-variation-settings") {
      set("vf", std::string(value));
    } else if (prop == "letter-spacing") {
      letter_spacing = std::string(value);
    }
  }

  auto fs_value = [&]() -> double {
    auto it = st.find("fs");
    return it == st.end() ? 0 : read_number_or_zero(it->second);
  };
  // Must run before the superscript step below changes "fs", because the spacing is measured
  // against the size as written. A spacing of 1 at size 9.33 gives 107.18; against the unscaled 16
  // it would give 62.5.
  if (!letter_spacing.empty()) {
    const double fs = fs_value() > 0 ? fs_value() : base_font_size;
    if (auto ts = tracking_from_letter_spacing(letter_spacing, fs); !ts.empty()) st["ts"] = ts;
  }
  if (auto bs = st.find("bs"); bs != st.end() && (bs->second == "super" || bs->second == "sub")) {
    const double v = fs_value();
    if (st.count("fs") && v > 0) {
      // A super or sub span stores its reduced size, while the style map keeps the full one. 9.33
      // / 0.583 rounds to 16, which equals a base of 16, so "fs" is dropped and the span follows
      // the element; with a base of 20 it would be kept as "16". The 0.05 tolerance absorbs the
      // two-decimal rounding of the stored size.
      const double unscaled = std::round(v / 0.583 * 100) / 100;
      if (base_font_size > 0 && std::fabs(unscaled - base_font_size) < 0.05) {
        st.erase("fs");
      } else {
        st["fs"] = format_style_number(unscaled);
      }
    }
  }
  return st;
}

// Decides whether a span can be reduced to a style map. One attribute outside the list, such as id
// or x, one child element or one foreign style property makes it false, and callers then treat the
// element as more complex or fall back to bare text.
bool is_plain_style_span(const Node& tspan) {
  static constexpr std::string_view allowed[] = {
      "fill",           "style",          "space",          "font-size",       "font-style",
      "fill-swatch",    "font-family",    "font-weight",    "font-variant",    "baseline-shift",
      "text-transform", "letter-spacing", "text-decoration", "font-variation-settings"};
  for (const Attr& a : tspan.attrs) {
    // Names are compared without their prefix, so xml:space passes as "space".
    const auto ln = local_name(a.name);
    if (std::find(std::begin(allowed), std::end(allowed), ln) == std::end(allowed)) return false;
  }
  for (const Node& c : tspan.children) {
    if (c.is_element()) return false;
  }
  const Attr* style = find_attr(tspan, "style");
  if (!style) return true;
  // These are the properties that node_char_style reads from an inline style, and the two lists
  // have to stay in step: a property accepted here but not read there would be lost once the span
  // is flattened. "fill" is read only as an attribute, so style "fill:red" makes a span not plain.
  static constexpr std::string_view style_props[] = {
      "font-size",      "font-style",     "font-family",     "font-weight",
      "font-variant",   "baseline-shift", "text-transform",  "letter-spacing",
      "text-decoration", "font-variation-settings"};
  std::string_view rest = style->value;
  for (;;) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return true;
    const auto prop = trim_space_tab(rest.substr(0, colon));
    if (!prop.empty() && std::find(std::begin(style_props), std::end(style_props), prop) == std::end(style_props)) {
      return false;
    }
    const auto semi = rest.find(';', colon);
    if (semi == std::string_view::npos) return true;
    rest = rest.substr(semi + 1);
  }
}

// Styles and content grow by the same number of characters, which keeps them parallel. The style
// list belongs to the caller, who hands it to charStyles_ only if some entry is worth keeping.
void append_styled_text(std::vector<CharStyle>& styles, TextEditor& editor, std::string_view text,
                        const CharStyle& style) {
  styles.insert(styles.end(), count_chars(text), style);
  editor.content_ += text;
}

// ---------------------------------------------------------------------------
// Area frames

AreaInset area_inset(std::string_view text, double width, double height) {
  std::vector<double> values;
  if (!trim_blank(text).empty()) {
    std::string_view rest = text;
    for (;;) {
      const auto comma = rest.find(',');
      const double v = read_number_or_zero(rest.substr(0, comma));
      // Negative and unreadable parts become 0 but keep their place, so the later sides do not
      // shift.
      values.push_back(v > 0 ? v : 0);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  AreaInset in;
  // With fewer than four values the first one serves all sides: "10,20" gives 10 everywhere.
  // Values after the fourth are ignored.
  if (values.size() >= 4) {
    in = {values[0], values[1], values[2], values[3]};
  } else if (!values.empty()) {
    in = {values[0], values[0], values[0], values[0]};
  }
  // Shrinks two opposite insets in proportion so that at least one unit of the frame stays free.
  // Left 80 and right 40 in a width of 100 have room for 99, so k is 0.825 and they become 66 and
  // 33. A frame of width 1 or less has no room, and both become 0.
  auto fit = [](double& a, double& b, double extent) {
    const double room = std::max(0.0, extent - 1);
    if (a + b > room && a + b > 0) {
      const double k = room / (a + b);
      a *= k;
      b *= k;
    }
  };
  fit(in.left, in.right, width);
  fit(in.top, in.bottom, height);
  return in;
}

// Width and height never fall below 1, which keeps later sizes positive. "200,80" gives 200 by 80,
// "200" alone leaves the height at 1, and a missing element gives a unit frame at the origin.
AreaRect area_frame_rect(const TextEditor& editor, std::uint64_t element_id) {
  const Node* n = editor.scene_ ? find_node(std::as_const(*editor.scene_).root(), element_id) : nullptr;
  if (!n) return {0, 0, 1, 1};
  AreaRect r{attr_number(*n, "x", 0), attr_number(*n, "y", 0), 1, 1};
  if (const Attr* a = find_attr(*n, "data-norv-area")) {
    std::string_view v = a->value;
    const auto comma = v.find(',');
    r.width = std::max(1.0, read_number_or_zero(v.substr(0, comma)));
    if (comma != std::string_view::npos) r.height = std::max(1.0, read_number_or_zero(v.substr(comma + 1)));
  }
  return r;
}

EffectiveParaStyle paragraph_style_at(const AreaAttrs& attrs, std::size_t paragraph) {
  EffectiveParaStyle e{attrs.align,        attrs.indent_left, attrs.indent_right, attrs.indent_first,
                       attrs.space_before, attrs.space_after, attrs.hyphenate,    attrs.leading,
                       attrs.leading_auto};
  // The override list may be shorter than the text; paragraphs past its end simply use the frame's
  // values.
  if (paragraph >= attrs.para_styles.size()) return e;
  const ParaStyle& p = attrs.para_styles[paragraph];
  if (p.alignment) e.align = *p.alignment;
  if (p.indent_left) e.indent_left = *p.indent_left;
  if (p.indent_right) e.indent_right = *p.indent_right;
  if (p.first_indent) e.indent_first = *p.first_indent;
  if (p.space_before) e.space_before = *p.space_before;
  if (p.space_after) e.space_after = *p.space_after;
  if (p.hyphenate) e.hyphenate = *p.hyphenate;
  // A paragraph's own number switches automatic leading off, even when the frame uses it. An
  // explicit auto_leading is applied afterwards and so has the last word.
  if (p.leading) {
    e.leading = *p.leading;
    e.leading_auto = false;
  }
  if (p.auto_leading) e.leading_auto = *p.auto_leading;
  return e;
}

// ---------------------------------------------------------------------------
// TextEditor: construction, reload, session

TextEditor::TextEditor(Scene& scene, std::uint64_t element_id) : scene_(&scene), elementId_(element_id) {
  reloadFromModel();
}

TextEditor::~TextEditor() { commitSession(); }

void TextEditor::commitSession() {
  if (!session_) return;
  // The session may already have been ended through the reference that ensureSession gave out, so
  // only an open one is committed. The slot is emptied either way, and that reference is invalid
  // from then on.
  if (session_->isOpen()) session_->commit();
  session_.reset();
}

Transaction& TextEditor::ensureSession() {
  if (!session_) session_.emplace(*scene_, "Text");
  return *session_;
}

// The caret is saved first because the reload sets it to 0. A caret at 8 comes back as 5 when the
// new text has five characters. Only content is compared, so a change of styles alone is picked up
// but reported as false.
bool TextEditor::resyncFromModel() {
  if (session_) return false;
  const std::string before = content_;
  const Caret caret = caret_;
  reloadFromModel();
  const std::uint64_t n = graphemeCount();
  caret_.anchor = std::min(caret.anchor, n);
  caret_.focus = std::min(caret.focus, n);
  return content_ != before;
}

void TextEditor::reloadFromModel() {
  // Everything derived from the element is cleared first, so each early return below leaves a
  // consistent editor. goalX_ keeps its number but is marked invalid; elementId_, areaMeasure_ and
  // session_ are not touched.
  textPathId_ = 0;
  editable_ = multiline_ = area_ = textPath_ = false;
  content_.clear();
  charStyles_.clear();
  charStylesPreSave_.clear();
  charStylePreview_ = false;
  childId_ = 0;
  goalXValid_ = false;
  childIndex_ = 0;
  caret_ = {};

  const Node* el = find_node(std::as_const(*scene_).root(), elementId_);
  // A missing element or one of another kind leaves the editor not editable and empty. The index
  // is still rebuilt, so that graphemeOffsets_ and lineStarts_ hold their single 0 entry and
  // lookups work.
  if (!el || !el->is_element() || local_name(el->name) != "text") {
    rebuildGraphemeOffsets();
    return;
  }

  // Text on a path: one textPath child, nothing else but white space.
  const Node* text_path = nullptr;
  bool disqualified = false;
  for (const Node& c : el->children) {
    if (c.is_element()) {
      const auto ln = local_name(c.name);
      // Only the first textPath is accepted; a second one disqualifies the element like any other
      // child element.
      if ((ln == "textPath" || ln == "textpath") && !text_path) {
        text_path = &c;
      } else {
        disqualified = true;
      }
    } else if (c.kind == NodeKind::text) {
      if (decode_entities(c.text).find_first_not_of(" \t\n\r") != std::string::npos) disqualified = true;
    }
    if (disqualified) break;
  }
  // Tested before area text, so an element with both a textPath and data-norv-area is edited as
  // text on a path.
  if (!disqualified && text_path) {
    editable_ = textPath_ = true;
    textPathId_ = text_path->nid;
    const double fs = element_font_size(*el);
    std::vector<CharStyle> styles;
    bool styled = false;
    bool abandoned = false;
    for (const Node& c : text_path->children) {
      if (c.kind == NodeKind::text) {
        append_styled_text(styles, *this, decode_entities(c.text), {});
      } else if (c.is_element()) {
        if (is_element_named(c, "tspan") && !has_attr(c, "x") && !has_attr(c, "y") && is_plain_style_span(c)) {
          CharStyle st = node_char_style(c, fs);
          styled = styled || !st.empty();
          append_styled_text(styles, *this, decoded_first_text(c), st);
        } else {
          abandoned = true;
          break;
        }
      }
    }
    // One child that is not a plain span gives up styling for the whole path. The text gathered so
    // far is thrown away and collected again from all depths, so nothing appears twice and the
    // element stays editable as unstyled text.
    if (abandoned) {
      content_.clear();
      styles.clear();
      styled = false;
      collect_text_depth_first(*text_path, content_);
    }
    if (styled) charStyles_ = std::move(styles);
    rebuildGraphemeOffsets();
    caret_ = {};
    return;
  }

  if (has_attr(*el, "data-norv-area")) {
    editable_ = area_ = true;
    // The stored text is preferred because it holds the paragraph breaks. The fallback joins the
    // laid-out lines with spaces, so "Hello" and "world" become "Hello world" and all of it is a
    // single paragraph.
    if (const Attr* t = find_attr(*el, "data-norv-text")) {
      content_ = decode_entities(t->value);
    } else {
      bool first = true;
      for (const Node& c : el->children) {
        if (!is_element_named(c, "tspan")) continue;
        const auto it = std::find_if(c.children.begin(), c.children.end(),
                                     [](const Node& k) { return k.kind == NodeKind::text; });
        if (it == c.children.end()) continue;
        if (!first) content_ += ' ';
        content_ += decode_entities(it->text);
        first = false;
      }
    }
    rebuildGraphemeOffsets();
    loadCharStyles();
    caret_ = {};
    return;
  }

  // Point text.
  if (el->children.empty()) {
    editable_ = true;
  } else {
    std::size_t lines = 0, plain = 0, texts = 0;
    bool other = false;
    const Node* last_text = nullptr;
    for (const Node& c : el->children) {
      if (c.kind == NodeKind::text) {
        ++texts;
        last_text = &c;
      } else if (is_element_named(c, "tspan")) {
        const bool hx = has_attr(c, "x");
        const bool hy = has_attr(c, "y");
        // A tspan with both x and y is a line of its own, and one with neither is a styled run.
        // With only one of them it fits neither shape, and the element is not editable.
        if (hx && hy) {
          ++lines;
          for (const Node& k : c.children) {
            if (k.is_element() && (has_attr(k, "x") || has_attr(k, "y") || !is_plain_style_span(k))) other = true;
          }
        } else if (!hx && !hy && is_plain_style_span(c)) {
          ++plain;
        } else {
          other = true;  // complex span
        }
      } else {
        other = true;
      }
    }
    if (!other) {
      const double fs = element_font_size(*el);
      std::vector<CharStyle> styles;
      // Of the point text shapes only this one records childId_, since here the whole content sits
      // in a single text node. Two or more direct text nodes without any span match no branch and
      // stay not editable.
      if (lines == 0 && plain == 0 && texts <= 1) {
        editable_ = true;
        if (last_text) {
          content_ = decode_entities(last_text->text);
          childId_ = last_text->nid;
        }
      } else if (lines == 0 && plain >= 1) {
        editable_ = true;
        for (const Node& c : el->children) {
          if (c.kind == NodeKind::text) {
            append_styled_text(styles, *this, decode_entities(c.text), {});
          } else {
            append_styled_text(styles, *this, decoded_first_text(c), node_char_style(c, fs));
          }
        }
        if (any_non_empty(styles)) charStyles_ = std::move(styles);
      } else if (lines >= 1 && plain == 0 && texts == 0) {
        editable_ = true;
        bool first = true;
        for (const Node& line : el->children) {
          // Lines are joined by a line feed that gets an empty style of its own, which keeps the
          // list parallel to the content: "ab" and "cd" give "ab\ncd" with five entries.
          if (!first) append_styled_text(styles, *this, "\n", {});
          first = false;
          for (const Node& k : line.children) {
            if (k.kind == NodeKind::text) {
              append_styled_text(styles, *this, decode_entities(k.text), {});
            } else if (is_element_named(k, "tspan")) {
              append_styled_text(styles, *this, decoded_first_text(k), node_char_style(k, fs));
            }
          }
        }
        // charStyles_ stays empty when no character has a style, so an empty list stands for
        // wholly unstyled text.
        if (any_non_empty(styles)) charStyles_ = std::move(styles);
      }
    }
  }
  rebuildGraphemeOffsets();
  caret_ = {};
}

// ---------------------------------------------------------------------------
// Character index and lines

void TextEditor::rebuildGraphemeOffsets() {
  graphemeOffsets_.assign(1, 0);
  for (std::size_t p = 0; p < content_.size();) {
    p += char_len(content_, p);
    graphemeOffsets_.push_back(p);
  }
  const std::uint64_t n = graphemeCount();
  caret_.anchor = std::min(caret_.anchor, n);
  caret_.focus = std::min(caret_.focus, n);
  rebuildLineStarts();
}

// Replaces the one-sequence-per-character index with measured clusters. An "e" followed by a
// combining accent is 0, 1, 3 after a rebuild but 0, 3 when measured, so the count drops from 2 to
// 1 and a caret at 2 moves to 1. The list must start at 0, rise strictly and end at the content
// size, so no grapheme is empty; otherwise the old index stays.
void TextEditor::setGraphemeOffsets(std::vector<std::size_t> offsets) {
  if (offsets.empty() || offsets.front() != 0 || offsets.back() != content_.size()) return;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] <= offsets[i - 1] || offsets[i] > content_.size()) return;
  }
  graphemeOffsets_ = std::move(offsets);
  const std::uint64_t n = graphemeCount();
  caret_.anchor = std::min(caret_.anchor, n);
  caret_.focus = std::min(caret_.focus, n);
  rebuildLineStarts();
}

// A line starts at 0 and after each grapheme that is exactly one line feed byte; "ab\ncd" gives
// starts 0 and 3. A line feed at the very end therefore opens an empty last line. The result
// depends on graphemeOffsets_, so it is recomputed whenever those change.
void TextEditor::rebuildLineStarts() {
  lineStarts_.assign(1, 0);
  for (std::size_t i = 0; i + 1 < graphemeOffsets_.size(); ++i) {
    const std::size_t b = graphemeOffsets_[i];
    if (b < content_.size() && content_[b] == '\n' && graphemeOffsets_[i + 1] - b == 1) lineStarts_.push_back(i + 1);
  }
  multiline_ = lineStarts_.size() > 1;
}

std::size_t TextEditor::lineOfGrapheme(std::size_t index) const {
  if (lineStarts_.empty()) return 0;
  const std::size_t c = std::min(index, graphemeCount());
  if (c < lineStarts_.front()) return 0;
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), c);
  return static_cast<std::size_t>(it - lineStarts_.begin()) - 1;
}

std::size_t TextEditor::columnOfGrapheme(std::size_t index) const {
  if (lineStarts_.empty()) return index;
  const std::size_t start = lineStarts_[lineOfGrapheme(index)];
  return index < start ? 0 : index - start;
}

std::pair<std::size_t, std::size_t> TextEditor::lineRange(std::size_t line) const {
  if (lineStarts_.empty()) return {0, 0};
  const std::size_t l = std::min(line, lineStarts_.size() - 1);
  const std::size_t start = lineStarts_[l];
  const std::size_t end = l + 1 < lineStarts_.size() ? lineStarts_[l + 1] - 1 : graphemeCount();
  return {start, end >= start ? end - start : 0};
}

std::size_t TextEditor::byteOffset(std::size_t index) const {
  return index < graphemeOffsets_.size() ? graphemeOffsets_[index] : content_.size();
}

// Finds the grapheme that contains the byte, so a byte in the middle of a sequence maps to its
// start: byte 1 of "é" gives 0. Bytes at or past the end give the grapheme count, the caret
// position after the text.
std::size_t TextEditor::graphemeAtByte(std::size_t byte) const {
  if (graphemeOffsets_.empty()) return 0;
  const auto it = std::upper_bound(graphemeOffsets_.begin(), graphemeOffsets_.end(), byte);
  const std::size_t j = it == graphemeOffsets_.begin() ? 0 : static_cast<std::size_t>(it - graphemeOffsets_.begin()) - 1;
  return std::min(j, graphemeCount());
}

std::size_t TextEditor::newlinesBefore(std::size_t index) const {
  const std::size_t i = std::min(index, graphemeCount());
  const std::size_t end = std::min(byteOffset(i), content_.size());
  // Counting bytes is enough, because in UTF-8 the line feed byte never occurs inside a longer
  // sequence. An index just before a line feed still belongs to the paragraph that it ends.
  return static_cast<std::size_t>(std::count(content_.begin(), content_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// ---------------------------------------------------------------------------
// Area attributes and paragraph styles

AreaAttrs TextEditor::areaAttrs(std::uint64_t element_id) const {
  AreaAttrs a;
  const Node* n = scene_ ? find_node(std::as_const(*scene_).root(), element_id) : nullptr;
  if (!n) return a;
  auto text_attr = [&](std::string_view name, std::string& out) {
    if (const Attr* at = find_attr(*n, name)) out = at->value;
  };
  text_attr("font-family", a.font_family);
  a.font_size = attr_number(*n, "font-size", 16);
  if (a.font_size == 0) a.font_size = 16;
  text_attr("font-weight", a.font_weight);
  text_attr("font-style", a.font_style);
  text_attr("letter-spacing", a.letter_spacing);
  text_attr("word-spacing", a.word_spacing);
  text_attr("font-variation-settings", a.font_variation_settings);
  text_attr("font-stretch", a.font_stretch);
  // Stored as a percentage and used as a factor: 80 becomes 0.8. Zero, negative and non-finite
  // values keep the default of 1.
  if (const double h = attr_number(*n, "data-norv-hscale", 0); h > 0 && std::isfinite(h)) a.hscale = h / 100;

  if (const auto& fk = get_attr(*n, "font-kerning"); !fk.empty()) a.kerning = fk != "none";
  // Read after font-kerning so that it overrides it whenever it is present.
  if (const auto& nk = get_attr(*n, "data-norv-kerning"); !nk.empty()) {
    a.kerning = !(nk == "off" || nk == "none" || nk == "0");
  }

  // Automatic leading is 1.2 times the font size, rounded to two decimals: 16 gives 19.2. The
  // attribute replaces it only with a number other than 0; "auto", 0 and unreadable text leave it
  // automatic.
  a.leading = std::round(a.font_size * 1.2 * 100) / 100;
  a.leading_auto = true;
  if (const auto& ld = get_attr(*n, "data-norv-leading"); !ld.empty() && ld != "auto") {
    if (const double v = attr_number(*n, "data-norv-leading", 0); v != 0) {
      a.leading = v;
      a.leading_auto = false;
    }
  }

  if (const auto& al = get_attr(*n, "data-norv-align"); !al.empty()) a.align = al;
  if (const auto& va = get_attr(*n, "data-norv-valign"); va == "center" || va == "bottom" || va == "justify") {
    a.valign = va;
  }
  a.indent_left = number_attr(*n, "data-norv-indent-left");
  a.indent_right = number_attr(*n, "data-norv-indent-right");
  a.indent_first = number_attr(*n, "data-norv-indent-first");
  a.space_before = number_attr(*n, "data-norv-space-before");
  a.space_after = number_attr(*n, "data-norv-space-after");
  a.baseline = number_attr(*n, "data-norv-baseline");
  a.hyphenate = number_attr(*n, "data-norv-hyphenate") != 0;
  if (const auto& ps = get_attr(*n, "data-norv-para"); !ps.empty()) a.para_styles = parse_para_styles(ps);
  a.para_engine_skia = get_attr(*n, "data-norv-para-engine") == "skia";

  // The frame size has to be known first, because the insets are scaled down to fit it.
  const AreaRect frame = area_frame_rect(*this, element_id);
  const AreaInset in = area_inset(get_attr(*n, "data-norv-inset"), frame.width, frame.height);
  a.inset_top = in.top;
  a.inset_right = in.right;
  a.inset_bottom = in.bottom;
  a.inset_left = in.left;
  return a;
}

namespace {

// Works on formatted texts, so paragraphs whose values differ only beyond two decimals report the
// same value. Automatic leading is reported as "auto" and hides its number.
std::map<std::string, std::string> para_report_values(const EffectiveParaStyle& e) {
  return {{"align", e.align},
          {"il", format_style_number(e.indent_left)},
          {"ir", format_style_number(e.indent_right)},
          {"ifi", format_style_number(e.indent_first)},
          {"sb", format_style_number(e.space_before)},
          {"sa", format_style_number(e.space_after)},
          {"hy", e.hyphenate ? "1" : "0"},
          {"lead", e.leading_auto ? "auto" : format_style_number(e.leading)}};
}

}  // namespace

std::map<std::string, std::string> TextEditor::paraStyleReport(std::uint64_t anchor, std::uint64_t focus) const {
  std::map<std::string, std::string> report;
  if (!editable_ || !area_) return report;
  const AreaAttrs attrs = areaAttrs(elementId_);
  const std::size_t first = newlinesBefore(static_cast<std::size_t>(std::min(anchor, focus)));
  const std::size_t last = newlinesBefore(static_cast<std::size_t>(std::max(anchor, focus)));
  for (std::size_t p = first; p <= last; ++p) {
    auto values = para_report_values(paragraph_style_at(attrs, p));
    if (p == first) {
      report = std::move(values);
      continue;
    }
    // The first paragraph supplies the starting values and each later one is compared with them.
    // Once a key is " mixed" it stays so, even if later paragraphs agree again.
    for (auto& [key, value] : report) {
      if (value != " mixed" && value != values[key]) value = " mixed";
    }
  }
  return report;
}

// Edits the override list of the paragraphs touched by the selection, where an empty value removes
// an override and an unknown key is ignored. A measurer is required because the frame has to be
// laid out again afterwards. True means that the request was accepted, even if nothing changed.
bool TextEditor::applyParaStyle(std::uint64_t anchor, std::uint64_t focus,
                                const std::map<std::string, std::string>& style) {
  if (!editable_ || !area_ || !areaMeasure_ || style.empty()) return false;
  const Node* el = find_node(std::as_const(*scene_).root(), elementId_);
  if (!el) return false;
  const std::string before = get_attr(*el, "data-norv-para");
  std::vector<ParaStyle> list = parse_para_styles(before);
  const std::size_t first = newlinesBefore(static_cast<std::size_t>(std::min(anchor, focus)));
  const std::size_t last = newlinesBefore(static_cast<std::size_t>(std::max(anchor, focus)));
  // Grows the list to reach the last paragraph; the entries added in between override nothing.
  // With one stored style and a selection in paragraph 3 the list becomes four long. The index is
  // bounded by the line feeds in the content.
  if (list.size() <= last) list.resize(last + 1);

  for (std::size_t p = first; p <= last; ++p) {
    ParaStyle& ps = list[p];
    for (const auto& [key, value] : style) {
      auto number = [&](std::optional<double>& field) {
        if (value.empty()) {
          field.reset();
        } else {
          field = read_number_or_zero(value);
        }
      };
      if (key == "align") {
        if (value.empty()) {
          ps.alignment.reset();
        } else {
          ps.alignment = value;
        }
      } else if (key == "il") {
        number(ps.indent_left);
      } else if (key == "ir") {
        number(ps.indent_right);
      } else if (key == "ifi") {
        number(ps.first_indent);
      } else if (key == "sb") {
        number(ps.space_before);
      } else if (key == "sa") {
        number(ps.space_after);
      } else if (key == "hy") {
        if (value.empty()) {
          ps.hyphenate.reset();
        } else {
          ps.hyphenate = read_number_or_zero(value) != 0;
        }
      } else if (key == "lead") {
        // Both fields are cleared first, so a paragraph never holds a number and the automatic
        // setting together; an empty value then leaves it on the frame's leading.
        ps.leading.reset();
        ps.auto_leading.reset();
        if (value == "auto") {
          ps.auto_leading = true;
        } else if (!value.empty()) {
          ps.leading = read_number_or_zero(value);
        }
      }
    }
  }

  const std::string after = write_para_styles(list);
  // Comparing the written form keeps a request without effect from opening a session, and so from
  // adding an undo step.
  if (after != before) {
    Transaction& tx = ensureSession();
    goalXValid_ = false;
    // An empty list removes the attribute instead of leaving an empty one behind.
    if (after.empty()) {
      tx.setAttr(elementId_, "data-norv-para", std::nullopt);
    } else {
      tx.setAttr(elementId_, "data-norv-para", after);
    }
    // Comes after the attribute write, since the layout settings are taken from that attribute,
    // and goes into the same session, so one undo takes back both.
    reflowArea();
  }
  return true;
}

}  // namespace svgscene
