/*
 * Turns the editor's content and per-grapheme styles back into SVG child nodes, with the changes
 * going through the open edit session. writeBack picks one of four shapes: threaded area frames
 * (handed to reflowArea), the children of a textPath, one tspan per line, or a plain list of runs.
 * Each shape first removes the old children and then inserts new ones from index 0. styled_tspan
 * and escaped_text_node take text that is already escaped, so the callers here escape it once on
 * the way in. childId_ ends up as the id of the text node when the content is written as a single
 * one, and as 0 after the other shapes.
 */
#include "scene/text/text_writeback.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"
#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Returns a reference, so a missing key yields a static empty string that outlives the call;
// styled_tspan binds the result to const references and relies on that.
const std::string& style_value(const CharStyle& style, const char* key) {
  static const std::string empty;
  const auto it = style.find(key);
  return it == style.end() ? empty : it->second;
}

// An empty value writes nothing, which lets styled_tspan go through the full list of declarations
// and drop the ones the style lacks.
void append_decl(std::string& decls, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  decls += name;
  decls += ':';
  decls += value;
  decls += ';';
}

// The size that super- and subscript runs are scaled from when they have none of their own; zero
// or negative sizes fall back to 16.
double positive_font_size(const Node& el) {
  const double v = attr_number(el, "font-size", 16);
  return v > 0 ? v : 16;
}

// Holds the shared layouter inside a function, so it is constructed on first use whatever order
// other static objects start in. reflowArea turns to it only when the editor has no layouter of
// its own.
AreaThreadLayouter& layouter_slot() {
  static AreaThreadLayouter slot;
  return slot;
}

// Removes every child of `nid` through the transaction.
void remove_children(Transaction& tx, Scene& scene, std::uint64_t nid) {
  const Node* n = find_node(std::as_const(scene).root(), nid);
  if (!n) return;
  // The ids are copied first because removing a child changes the very vector the loop would be
  // walking.
  std::vector<std::uint64_t> ids;
  ids.reserve(n->children.size());
  for (const Node& c : n->children) ids.push_back(c.nid);
  for (const std::uint64_t id : ids) tx.removeNode(id);
}

}  // namespace

// ---------------------------------------------------------------------------
// Run building blocks

// Inserting records no namespace declaration, so when the subtree carries an
// "se:" attribute (a run linked to a swatch) that attribute is set once more
// to the value it already has: setting an "se:" attribute declares the prefix
// on the root svg element when it is missing, and setting an unchanged value
// records nothing else.
std::uint64_t insert_written_node(Transaction& tx, Scene& scene, std::uint64_t parent, std::uint64_t index, Node node) {
  const std::uint64_t id = tx.insertNode(parent, index, std::move(node));
  const Node* inserted = id ? find_node(std::as_const(scene).root(), id) : nullptr;
  if (!inserted) return id;
  const Node* owner = nullptr;
  const Attr* prefixed = nullptr;
  walk_preorder(*inserted, [&](const Node& n, std::size_t) {
    if (prefixed) return false;  // the first one is enough
    for (const Attr& a : n.attrs) {
      if (a.name.compare(0, 3, "se:") == 0) {
        owner = &n;
        prefixed = &a;
        return false;
      }
    }
    return true;
  });
  if (prefixed) {
    // Copies: setting the attribute may move the node's attributes.
    const std::uint64_t nid = owner->nid;
    const std::string name = prefixed->name;
    const std::string value = prefixed->value;
    tx.setAttr(nid, name, value);
  }
  return id;
}

std::string letter_spacing_from_tracking(std::string_view tracking) {
  if (tracking.empty()) return {};
  // NaN as the default tells an unreadable value from a real 0: the first gives no spacing, the
  // second is written out. A tracking of 50 becomes 50 / 1000 = 0.05em.
  const double v = read_leading_number(tracking, std::nan(""));
  if (!std::isfinite(v)) return {};
  return format_number_6(v / 1000) + "em";
}

Node escaped_text_node(std::string_view escaped_text) {
  Node n;
  n.kind = NodeKind::text;
  n.text = std::string(escaped_text);
  return n;
}

Node styled_tspan(const CharStyle& style, std::string_view escaped_text, bool point_order, double base_font_size) {
  AttrPairs attrs;
  if (const std::string& fill = style_value(style, "fill"); !fill.empty()) attrs.emplace_back("fill", fill);
  if (const std::string& fsw = style_value(style, "fsw"); !fsw.empty()) attrs.emplace_back("se:fill-swatch", fsw);

  const std::string& bs = style_value(style, "bs");
  // The two keywords also shrink the glyphs, whereas a number only moves the baseline by that many
  // px; 0 or unreadable text gives no shift.
  const bool super_sub = bs == "super" || bs == "sub";
  std::string shift;
  if (super_sub) {
    shift = bs;
  } else if (!bs.empty()) {
    const double v = read_leading_number(bs, 0);
    if (v != 0 && std::isfinite(v)) shift = format_style_number(v) + "px";
  }
  std::string size;
  // The style's own size wins over the base: superscript with size 20 is written at 20 * 0.583 =
  // 11.66, and without a size on a base of 24 at 24 * 0.583 = 13.992. A size that is present but
  // unreadable writes no font-size, and the base doesn't step in for it.
  if (const std::string& fs = style_value(style, "fs"); !fs.empty()) {
    const double v = read_leading_number(fs, std::nan(""));
    if (std::isfinite(v)) size = format_style_number(super_sub ? v * 0.583 : v) + "px";
  } else if (super_sub) {
    size = format_style_number(base_font_size * 0.583) + "px";
  }
  const std::string spacing = letter_spacing_from_tracking(style_value(style, "ts"));

  std::string decls;
  if (point_order) {
    append_decl(decls, "text-decoration", style_value(style, "td"));
    append_decl(decls, "baseline-shift", shift);
    append_decl(decls, "font-size", size);
    append_decl(decls, "font-variant", style_value(style, "fv"));
    append_decl(decls, "text-transform", style_value(style, "tt"));
    append_decl(decls, "font-family", style_value(style, "ff"));
    append_decl(decls, "font-weight", style_value(style, "fw"));
    append_decl(decls, "font-style", style_value(style, "fi"));
  } else {
    append_decl(decls, "font-family", style_value(style, "ff"));
    append_decl(decls, "font-weight", style_value(style, "fw"));
    append_decl(decls, "font-style", style_value(style, "fi"));
    append_decl(decls, "text-decoration", style_value(style, "td"));
    append_decl(decls, "text-transform", style_value(style, "tt"));
    append_decl(decls, "font-variant", style_value(style, "fv"));
    append_decl(decls, "baseline-shift", shift);
    append_decl(decls, "font-size", size);
  }
  append_decl(decls, "letter-spacing", spacing);
  append_decl(decls, "font-variation-settings", style_value(style, "vf"));
  if (!decls.empty()) attrs.emplace_back("style", decls);

  Node span = new_element("tspan", attrs);
  if (!escaped_text.empty()) span.children.push_back(escaped_text_node(escaped_text));
  return span;
}

// Closes the run that writeBack's multiline loop is collecting. The text is escaped here and not
// while it grows, so the loop can append raw bytes of the content. Emptying the run lets the
// caller start the next one in the same object.
void flush_line_run(LineRun& run, Node& line, double base_font_size) {
  if (!run.active) return;
  const std::string escaped = escape_xml_text(run.text);
  if (!char_style_signature(run.style).empty()) {
    line.children.push_back(styled_tspan(run.style, escaped, true, base_font_size));
  } else {
    line.children.push_back(escaped_text_node(escaped));
  }
  run.text.clear();
  run.style.clear();
  run.active = false;
}

// Replaces the shared fallback. Passing an empty function switches it off, and reflowArea then
// leaves the frames alone unless the editor has its own layouter.
void set_area_thread_layouter(AreaThreadLayouter layouter) { layouter_slot() = std::move(layouter); }

const AreaThreadLayouter& area_thread_layouter() { return layouter_slot(); }

// ---------------------------------------------------------------------------
// TextEditor: write-back

double TextEditor::leading() const {
  const Node* el = scene_ ? find_node(std::as_const(*scene_).root(), elementId_) : nullptr;
  // 16 * 1.2, the same result as for an element without a font size.
  if (!el) return 19.2;
  double s = attr_number(*el, "font-size", 16);
  if (s == 0 || !std::isfinite(s)) s = 16;
  // Rounded to hundredths: a size of 13.33 gives 15.996 and so 16.
  double l = std::round(s * 1.2 * 100) / 100;
  // An explicit leading replaces the computed one; "auto", zero and unreadable values keep it.
  if (const auto& ld = get_attr(*el, "data-norv-leading"); !ld.empty() && ld != "auto") {
    const double v = read_leading_number(ld, 0);
    if (v != 0 && std::isfinite(v)) l = v;
  }
  return l;
}

// Takes an id with or without a leading '#'. The 0 for an unknown id is what ends the frame chain
// in reflowArea.
std::uint64_t TextEditor::findByAttrId(std::string_view id) const {
  if (!id.empty() && id.front() == '#') id.remove_prefix(1);
  if (id.empty() || !scene_) return 0;
  const Node* found = find_element_by_name(std::as_const(*scene_).root(), "id", id);  // the scene's id index
  return found ? found->nid : 0;
}

// Rebuilds the children from content_ and does nothing unless a session is open. The area,
// textPath and multiline cases each return on their own, so the order of the tests decides which
// shape wins when several flags are set.
void TextEditor::writeBack() {
  if (!scene_ || !session_ || !session_->isOpen()) return;
  if (area_) {
    reflowArea();
    return;
  }
  Transaction& tx = *session_;
  const Node* el = find_node(std::as_const(*scene_).root(), elementId_);
  if (!el) return;
  const double base = positive_font_size(*el);
  const bool styled = hasCharStyles();
  const std::size_t n = graphemeCount();

  // Cuts the graphemes into runs of equal signature and inserts one child
  // per run under `parent`, from index 0.
  auto write_runs = [&](std::uint64_t parent) {
    std::uint64_t index = 0;
    // If graphemes 0 to 2 share a style and 3 to 4 have an empty signature, the first pass inserts
    // a tspan at index 0 and jumps to j = 3, and the second inserts a bare text node at index 1.
    for (std::size_t j = 0; j < n;) {
      const CharStyle style = charStyleAt(j);
      const std::string sig = char_style_signature(style);
      std::size_t e = j + 1;
      while (e < n && char_style_signature(charStyleAt(e)) == sig) ++e;
      // Both offsets are clamped to the content, because substr throws when its start lies past
      // the end.
      const std::size_t from = std::min(byteOffset(j), content_.size());
      const std::size_t to = std::min(byteOffset(e), content_.size());
      const std::string escaped = escape_xml_text(std::string_view(content_).substr(from, to > from ? to - from : 0));
      insert_written_node(tx, *scene_, parent, index++, sig.empty() ? escaped_text_node(escaped) : styled_tspan(style, escaped, true, base));
      j = e;
    }
  };

  if (textPath_) {
    // Checked before anything is removed, so a missing textPath leaves the document as it was.
    if (!find_node(std::as_const(*scene_).root(), textPathId_)) return;
    remove_children(tx, *scene_, textPathId_);
    // The node it referred to may just have been removed; only the unstyled branch has a single
    // text node to point at again.
    childId_ = 0;
    childIndex_ = 0;
    if (!styled) {
      childId_ = tx.insertNode(textPathId_, 0, escaped_text_node(escape_xml_text(content_)));
    } else {
      write_runs(textPathId_);
    }
    return;
  }

  remove_children(tx, *scene_, elementId_);
  tx.setAttr(elementId_, "data-norv-charstyles", std::nullopt);

  if (multiline_) {
    // The line tspans don't contain the newlines, so the full text with its breaks is kept in this
    // attribute.
    tx.setAttr(elementId_, "data-norv-text", escape_xml_text(content_));
    // Looked up again, since the removals and attribute changes above may have invalidated the
    // earlier pointer.
    el = find_node(std::as_const(*scene_).root(), elementId_);
    if (!el) return;
    const double x = attr_number(*el, "x", 0);
    const double y = attr_number(*el, "y", 0);
    const double lead = leading();
    const std::string x_text = format_style_number(x);
    std::size_t line_no = 0;
    std::size_t begin = 0;
    // Runs once more than there are newlines, so empty content still gets one line and a trailing
    // newline a last empty one. With y = 100 and a leading of 19.2, "a\n\nb" gives lines at 100,
    // 119.2 and 138.4, the middle one without children.
    for (;;) {
      const std::size_t nl = content_.find('\n', begin);
      const std::size_t end = nl == std::string::npos ? content_.size() : nl;
      Node line = new_element("tspan", {{"x", x_text},
                                        {"y", format_style_number(y + static_cast<double>(line_no) * lead)},
                                        {"xml:space", "preserve"}});
      if (styled) {
        LineRun run;
        for (std::size_t p = begin; p < end;) {
          // Steps by whole UTF-8 sequences, cut off at the line's end so that a truncated one
          // can't swallow the newline. The style is looked up by grapheme, so the code points of
          // one grapheme stay in the same run.
          const std::size_t len = std::min(utf8_sequence_length(content_, p), end - p);
          const CharStyle style = charStyleAt(graphemeAtByte(p));
          // The pending run is closed before this character is appended, because the character
          // already belongs to the next run.
          if (run.active && char_style_signature(style) != char_style_signature(run.style)) {
            flush_line_run(run, line, base);
          }
          run.text.append(content_, p, len);
          run.style = style;
          run.active = true;
          p += len;
        }
        // No style change follows the last run of a line, so it has to be closed here.
        flush_line_run(run, line, base);
      } else if (end > begin) {
        line.children.push_back(escaped_text_node(escape_xml_text(std::string_view(content_).substr(begin, end - begin))));
      }
      insert_written_node(tx, *scene_, elementId_, line_no, std::move(line));
      ++line_no;
      if (nl == std::string::npos) break;
      begin = nl + 1;
    }
    childId_ = 0;
    childIndex_ = 0;
    return;
  }

  tx.setAttr(elementId_, "data-norv-text", std::nullopt);
  if (!styled) {
    childIndex_ = 0;
    childId_ = tx.insertNode(elementId_, 0, escaped_text_node(escape_xml_text(content_)));
    return;
  }
  write_runs(elementId_);
  childId_ = 0;
  childIndex_ = 0;
}

// Lays the content out over the chain of linked frames that starts at this element and rewrites
// each frame. The frames, rectangles and attributes are parallel vectors, gathered and laid out in
// full before the first edit. Without a measurer or a layouter nothing is touched.
void TextEditor::reflowArea() {
  if (!areaMeasure_ || !scene_ || !session_ || !session_->isOpen()) return;
  const AreaThreadLayouter& layout = areaLayouter_ ? areaLayouter_ : area_thread_layouter();
  if (!layout) return;

  std::vector<std::uint64_t> frames;
  std::vector<AreaRect> rects;
  std::vector<AreaAttrs> attrs;
  std::set<std::uint64_t> seen;
  for (std::uint64_t id = elementId_; id != 0;) {
    // A chain that links back to a frame already visited would otherwise never end.
    if (!seen.insert(id).second) break;
    const Node* f = find_node(std::as_const(*scene_).root(), id);
    // A broken link or an element that isn't an area frame ends the chain, and the frames found so
    // far are still laid out.
    if (!f || !find_attr(*f, "data-norv-area")) break;
    frames.push_back(id);
    rects.push_back(area_frame_rect(*this, id));
    attrs.push_back(areaAttrs(id));
    const std::string next = get_attr(*f, "data-norv-thread-next");
    id = next.empty() ? 0 : findByAttrId(next);
  }
  if (frames.empty()) return;

  const std::string runs = charStylesAttr();
  const bool styled = !runs.empty() && hasCharStyles();
  std::vector<AreaFrameLines> laid = layout(*this, rects, attrs, styled);

  Transaction& tx = *session_;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint64_t id = frames[i];
    remove_children(tx, *scene_, id);
    // Frames beyond the layout's result are still emptied and get an empty text attribute, so text
    // that used to flow into them doesn't linger.
    const std::string text = i < laid.size() ? escape_xml_text(laid[i].text) : std::string();
    tx.setAttr(id, "data-norv-text", text);
    // The style runs are stored once, on the first frame of the chain; the other frames have the
    // attribute cleared.
    if (i == 0 && styled) {
      tx.setAttr(id, "data-norv-charstyles", runs);
    } else {
      tx.setAttr(id, "data-norv-charstyles", std::nullopt);
    }
    if (i >= laid.size()) continue;
    std::uint64_t index = 0;
    for (Node& line : laid[i].lines) {
      insert_written_node(tx, *scene_, id, index++, std::move(line));
    }
  }
  childId_ = 0;
  childIndex_ = 0;
}

}  // namespace svgscene
