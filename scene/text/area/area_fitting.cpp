/*
 * Reads and edits the layout settings of the editor's current area-text element, and computes the
 * frame height or font size that fits its text. The settings live as attributes on the element;
 * the measuring functions derive everything from those attributes, the editor's content and its
 * measuring hook. Editing functions work out the new value first and return false if it matches
 * the present one, so a request without effect opens no session. A real change is written through
 * the editor's session and followed by a new layout.
 */
#include "scene/text/area/area_fitting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/area/area_measure.h"

namespace svgscene {

namespace {

double round2(double v) { return std::round(v * 100) / 100; }

std::optional<std::string> attr_value(const Node& n, std::string_view name) {
  if (const Attr* a = find_attr(n, name)) return a->value;
  return std::nullopt;
}

// An empty string counts as blank too, since there is no character to fail the test.
bool is_blank_only(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Writes or removes one attribute of the edited element.
void put_attr(Transaction& tx, std::uint64_t id, std::string_view name, const std::optional<std::string>& value) {
  if (value) {
    tx.setAttr(id, name, *value);
  } else {
    tx.setAttr(id, name, std::nullopt);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Options

AreaTypeOptions areaTypeOptions(const TextEditor& editor) {
  // Without an area or its element the defaults are returned; an attribute that is absent or empty
  // likewise leaves its default in place.
  AreaTypeOptions o;
  if (!editor.area_) return o;
  const Node* el = editor_node(editor, editor.elementId_);
  if (!el) return o;
  const AreaFrame f = area_frame_rect(editor, editor.elementId_);
  o.width = f.width;
  o.height = f.height;
  const AreaInsets in = area_inset(get_attr(*el, "data-norv-inset"), f.width, f.height);
  o.insetTop = in.top;
  o.insetRight = in.right;
  o.insetBottom = in.bottom;
  o.insetLeft = in.left;
  if (const auto& v = get_attr(*el, "data-norv-valign"); !v.empty()) o.vAlign = v;
  if (const auto& fb = get_attr(*el, "data-norv-firstbaseline"); !fb.empty()) {
    // The stored form joins mode and minimum: "fixed:12" is split into the mode "fixed" and the
    // number after the six characters of the prefix, 12. setAreaTypeOptions writes the same form.
    if (fb.rfind("fixed:", 0) == 0) {
      o.firstBaseline = "fixed";
      o.firstBaselineMin = leading_decimal(std::string_view(fb).substr(6), 0);
    } else {
      o.firstBaseline = fb;
    }
  }
  return o;
}

bool setAreaTypeOptions(TextEditor& editor, const AreaTypeOptionChanges& c) {
  if (!editor.editable_ || !editor.area_ || !editor.areaMeasure_) return false;
  const Node* el = editor_node(editor, editor.elementId_);
  if (!el) return false;
  const AreaFrame f = area_frame_rect(editor, editor.elementId_);
  bool changed = false;

  // 1. Size.
  double W = f.width, H = f.height;
  if (c.width) {
    W = std::max(*c.width, 1.0);
    H = c.height ? std::max(*c.height, 1.0) : f.height;
  } else if (c.height) {
    H = std::max(*c.height, 1.0);
  }
  if (c.width || c.height) {
    // The comparison is between texts, so the new size has to be formatted just as it is stored,
    // as in "200,100".
    changed |= format_style_number(W) + "," + format_style_number(H) != get_attr(*el, "data-norv-area");
  }

  // 2. Insets.
  const std::string cur_inset = get_attr(*el, "data-norv-inset");
  // An empty `new_inset` means "remove the attribute". This flag tells that apart from a request
  // that does not mention insets at all.
  bool inset_given = false;
  std::optional<std::string> new_inset;
  // Any single side takes precedence over the all-sides value, which is then ignored. Sides not
  // given keep their current number.
  if (c.insetTop || c.insetRight || c.insetBottom || c.insetLeft) {
    inset_given = true;
    const AreaInsets cur = area_inset(cur_inset, f.width, f.height);
    auto side = [](const std::optional<double>& given, double current) {
      const double v = given ? *given : current;
      return v > 0 ? round2(v) : 0.0;
    };
    const double t = side(c.insetTop, cur.top), r = side(c.insetRight, cur.right);
    const double b = side(c.insetBottom, cur.bottom), l = side(c.insetLeft, cur.left);
    // The shortest form is stored, in the order top, right, bottom, left: four zeros remove the
    // attribute, four times 4 becomes "4", and 4, 0, 4, 0 becomes "4,0,4,0".
    if (t == 0 && r == 0 && b == 0 && l == 0) {
      new_inset.reset();
    } else if (t == r && r == b && b == l) {
      new_inset = format_style_number(t);
    } else {
      new_inset = format_style_number(t) + "," + format_style_number(r) + "," + format_style_number(b) + "," +
                  format_style_number(l);
    }
  } else if (c.inset) {
    inset_given = true;
    const double v = std::max(*c.inset, 0.0);
    if (v > 0) new_inset = format_style_number(v);
  }
  if (inset_given) changed |= new_inset.value_or("") != cur_inset;

  // 3. Vertical alignment: only the three non-default values are stored.
  std::optional<std::string> new_valign;
  if (c.vAlign) {
    // Any other value, "top" included, leaves `new_valign` empty, and that removes the attribute.
    if (*c.vAlign == "center" || *c.vAlign == "bottom" || *c.vAlign == "justify") new_valign = *c.vAlign;
    changed |= new_valign.value_or("") != get_attr(*el, "data-norv-valign");
  }

  // 4. First baseline.
  std::optional<std::string> new_fb;
  if (c.firstBaseline) {
    std::string v = *c.firstBaseline;
    // A bare "fixed" takes its minimum from the separate field, so 12 gives "fixed:12", and a
    // missing or negative minimum gives zero. An unrecognised mode leaves `new_fb` empty and
    // clears the attribute.
    if (v == "fixed") {
      const double min = c.firstBaselineMin && *c.firstBaselineMin > 0 ? *c.firstBaselineMin : 0;
      v = "fixed:" + format_style_number(min);
    }
    if (v == "ascent" || v == "cap" || v == "leading" || v == "xheight" || v == "embox" || v.rfind("fixed:", 0) == 0) {
      new_fb = v;
    }
    changed |= new_fb.value_or("") != get_attr(*el, "data-norv-firstbaseline");
  }

  if (!changed) return false;
  Transaction& tx = editor.ensureSession();
  if (inset_given) put_attr(tx, editor.elementId_, "data-norv-inset", new_inset);
  if (c.vAlign) put_attr(tx, editor.elementId_, "data-norv-valign", new_valign);
  if (c.firstBaseline) put_attr(tx, editor.elementId_, "data-norv-firstbaseline", new_fb);
  // Comes after the attribute writes so that the layout sees the new values. It runs even when
  // only an inset or alignment changed, then with the old size.
  resizeArea(editor, f.x, f.y, W, H);
  return true;
}

// ---------------------------------------------------------------------------
// Fit to content

bool area_can_fit(const TextEditor& editor) {
  if (!editor.area_) return false;
  const Node* el = editor_node(editor, editor.elementId_);
  if (!el) return false;
  // Only a link that leads to an existing element blocks fitting; a dangling one does not.
  if (const auto& next = get_attr(*el, "data-norv-thread-next"); !next.empty() && editor.findByAttrId(next)) {
    return false;
  }
  bool linked = false;
  // A link is stored only on the frame it starts from, so finding out whether another frame flows
  // into this one takes a walk over the tree.
  walk_preorder(std::as_const(*editor.scene_).root(), [&](const Node& n, std::size_t) {
    if (linked) return false;
    if (n.is_element() && n.nid != editor.elementId_) {
      if (const Attr* a = find_attr(n, "data-norv-thread-next"); a && editor.findByAttrId(a->value) == editor.elementId_) {
        linked = true;
        return false;
      }
    }
    return true;
  });
  if (linked) return false;
  // The number is truncated first: "1.9" counts as one row and can be fitted, "2" cannot.
  if (const auto rows = attr_value(*el, "data-norv-rows"); rows && std::trunc(leading_decimal(*rows, 0)) > 1) {
    return false;
  }
  if (const auto span = attr_value(*el, "data-norv-rowspan"); span && leading_decimal(*span, 0) > 0) return false;
  return true;
}

double areaContentHeight(const TextEditor& editor) {
  if (!editor.area_ || !editor.areaMeasure_) return -1;
  const Node* el = editor_node(editor, editor.elementId_);
  if (!el) return -1;
  const AreaFrame f = area_frame_rect(editor, editor.elementId_);
  AreaAttrs a = area_layout_attrs(editor, editor.elementId_);
  // Top alignment keeps the lines at the start of the very tall frame used below; any other
  // alignment would spread or shift them through the spare height and spoil the measurement.
  a.valign = "top";
  // Insets against a tall frame, so the current height limits nothing.
  const AreaInsets in = area_inset(get_attr(*el, "data-norv-inset"), f.width, 1000000);
  a.inset_top = in.top;
  a.inset_right = in.right;
  a.inset_bottom = in.bottom;
  a.inset_left = in.left;
  const AreaStyleHooks hooks = areaStyleHooks(editor);
  const AreaReflow r = layout_area_text(editor.content_, AreaFrame{f.x, f.y, f.width, 1000000}, a, editor.areaMeasure_,
                                        hooks.usable() ? &hooks : nullptr);
  if (r.lines.empty()) return -1;
  double bottom = -INFINITY;
  for (const AreaLine& l : r.lines) {
    const double base = l.y + a.baseline;
    const double s = l.fontSize > 0 ? l.fontSize : a.font_size;
    const double lh = l.lineHeight > 0 ? l.lineHeight : a.leading;
    // A line reaches down to the lower of two edges: 0.2 of the font size below the baseline, or
    // one line height below a top edge 0.8 above it. With baseline 100, size 10 and line height 12
    // these are 102 and 104, so 104 counts; with line height 8 it is 102.
    bottom = std::max(bottom, std::max(base + 0.2 * s, base - 0.8 * s + lh));
  }
  if (!std::isfinite(bottom)) return -1;
  // The result is measured from the frame's top and never leaves less than one unit between the
  // insets.
  return round2(std::max(bottom - f.y + a.inset_bottom, a.inset_top + a.inset_bottom + 1));
}

bool fitAreaToContent(TextEditor& editor) {
  const AreaFrame f = area_frame_rect(editor, editor.elementId_);
  if (!editor.editable_ || !editor.area_ || !editor.areaMeasure_ || !area_can_fit(editor)) return false;
  const double h = areaContentHeight(editor);
  // Also turns away the -1 that stands for an unknown height.
  if (!(h > 0)) return false;
  // Both heights are compared at two decimals, the precision that gets written, so repeating the
  // command changes nothing.
  if (std::fabs(round2(h) - round2(f.height)) < 0.01) return false;
  resizeArea(editor, f.x, f.y, f.width, round2(h));
  return true;
}

// ---------------------------------------------------------------------------
// Fit Headline

bool canFitHeadline(const TextEditor& editor) {
  if (!editor.area_ || !area_can_fit(editor)) return false;
  if (editor.content_.find('\n') != std::string::npos) return false;
  if (is_blank_only(editor.content_)) return false;
  // A character style with its own size rules the fit out, because the whole text is measured in
  // one font with one size.
  return std::none_of(editor.charStyles_.begin(), editor.charStyles_.end(), [](const CharStyle& s) {
    const auto it = s.find("fs");
    return it != s.end() && !it->second.empty();
  });
}

double headlineFontSize(const TextEditor& editor) {
  if (!editor.area_ || !editor.areaMeasure_ || !canFitHeadline(editor)) return -1;
  if (!editor_node(editor, editor.elementId_)) return -1;
  const AreaFrame f = area_frame_rect(editor, editor.elementId_);
  const AreaAttrs a = area_layout_attrs(editor, editor.elementId_);
  const AreaParagraphStyle p = area_paragraph_style(a, 0);
  // Insets and side indents cannot push the width below 1, but the first-line indent is taken off
  // afterwards and can, which the next test catches. A 300 wide frame with insets of 10 and a
  // first-line indent of 20 leaves 260.
  const double available =
      std::max(std::max(f.width - a.inset_left - a.inset_right, 1.0) - p.indent_left - p.indent_right, 1.0) -
      p.indent_first;
  if (!(available > 0)) return -1;
  // Trailing blanks are left out of the measured range, so they do not make the font smaller.
  std::size_t n = editor.content_.size();
  while (n > 0) {
    const char c = editor.content_[n - 1];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    --n;
  }
  if (n == 0) return -1;
  double s = a.font_size > 0 ? a.font_size : 16;
  AreaFont font = area_font_of(a);
  font.size = s;
  double next = s;
  // Each pass scales the size by available over measured width. From size 16 with 260 available
  // and 130 measured, the next size is 32; if that measures 260, the following pass changes
  // nothing and ends the loop. Repeating covers text whose width does not grow exactly with its
  // size. After eight passes the last estimate is used.
  for (int i = 0; i < 8; ++i) {
    const double width = areaRangeWidth(editor, 0, n, font);
    if (!(width > 0)) return -1;
    // At either limit the text may not fill the width; the limit is still returned as the result.
    next = std::clamp(s * available / width, 1.0, 1296.0);
    if (std::fabs(next - s) < 0.005) return round2(next);
    s = next;
    font.size = next;
  }
  return round2(next);
}

bool fitHeadline(TextEditor& editor) {
  if (!editor.editable_ || !editor.area_ || !editor.areaMeasure_ || !canFitHeadline(editor)) return false;
  const double x = headlineFontSize(editor);
  if (!(x > 0)) return false;
  const double current = editor.areaAttrs(editor.elementId_).font_size;
  if (std::fabs(round2(x) - round2(current)) < 0.01) return false;
  // An open session is reused, so this edit joins the changes already in it; the label applies
  // only to a session started here.
  if (!editor.session_) editor.session_.emplace(*editor.scene_, "Fit Headline");
  editor.session_->setAttr(editor.elementId_, "font-size", format_style_number(round2(x)));
  // The lines were laid out for the old size, so they are set again once the attribute is in
  // place.
  editor.reflowArea();
  return true;
}

}  // namespace svgscene
