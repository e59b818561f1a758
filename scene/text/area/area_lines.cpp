/*
 * Turns laid-out lines of area text into positioned tspan nodes and runs the thread layout for the
 * text editor. layout_area_thread_lines completes the attributes, lays the thread out and hands
 * the lines on: plain ones go to line_tspan, those of a styled first frame to styledLineNode. Both
 * styled variants share styled_line and differ in how they look up the style of a code point.
 * install_area_text_layout registers the thread layout with the editor side.
 */
#include "scene/text/area/area_lines.h"

#include <algorithm>
#include <string>
#include <utility>

#include "scene/core/scene.h"
#include "scene/path/stroke_builders.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/char_style_keys.h"
#include "scene/text/area/area_measure.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_writeback.h"

namespace svgscene {

namespace {

// The run being collected while a styled line is built.
struct Run {
  bool open = false;
  std::string text;
  CharStyle style;
  std::string key;
};

// Flushes the open run into the line as one child. An empty key means a run without style, which
// goes in as a bare text node instead of a styled tspan.
void close_run(Run& run, Node& line, double font_size) {
  if (!run.open) return;
  const std::string escaped = escape_xml_text(run.text);
  if (!run.key.empty()) {
    line.children.push_back(make_styled_tspan(run.style, escaped, false, font_size));
  } else {
    line.children.push_back(escaped_text_node(escaped));
  }
  run.text.clear();
  run.open = false;
}

// Walks the line's text code point by code point; `style_of(offset in the
// line text, byte length)` gives each code point's style.
template <class StyleOf>
Node styled_line(const AreaLine& line, double font_size, StyleOf&& style_of) {
  Node node = line_tspan(line, {});
  Run run;
  const std::string& t = line.text;
  for (std::size_t p = 0; p < t.size();) {
    const std::size_t len = utf8_sequence_length(t, p);
    // The lookup runs once per code point and in text order; styled_line_from_runs advances its
    // own position on each call and depends on that.
    const CharStyle& style = style_of(p, len);
    std::string key = char_style_signature(style);
    if (run.open && key != run.key) close_run(run, node, font_size);
    run.text.append(t, p, len);
    run.style = style;
    run.key = std::move(key);
    run.open = true;
    p += len;
  }
  close_run(run, node, font_size);
  return node;
}

}  // namespace

Node line_tspan(const AreaLine& line, std::string_view escaped_text) {
  AttrPairs attrs{{"x", format_style_number(line.x)}, {"y", format_style_number(line.y)}, {"xml:space", "preserve"}};
  if (!line.anchor.empty()) attrs.emplace_back("text-anchor", line.anchor);
  // A width of 0 leaves both attributes out, so the line keeps its natural length.
  if (line.justifyWidth > 0) {
    attrs.emplace_back("textLength", format_style_number(line.justifyWidth));
    attrs.emplace_back("lengthAdjust", "spacing");
  }
  Node n = new_element("tspan", attrs);
  if (!escaped_text.empty()) n.children.push_back(escaped_text_node(escaped_text));
  return n;
}

Node styledLineNode(const TextEditor& editor, const AreaLine& line) {
  const Node* el = editor.scene_ ? find_node(std::as_const(*editor.scene_).root(), editor.elementId_) : nullptr;
  const double size = el ? element_font_size(*el) : 16;
  // A hyphen added at a break lies just past the line's own bytes, so it takes the style of the
  // content found there.
  return styled_line(line, size, [&](std::size_t offset, std::size_t) -> const CharStyle& {
    return area_style_at_byte(editor, line.start + offset);
  });
}

Node styled_line_from_runs(const std::string& text, const AreaLine& line, const std::vector<CharStyleRun>& runs,
                           double font_size) {
  static const CharStyle empty;
  // UTF-16 position of the line's first byte, counted over the whole text.
  std::uint64_t u16 = 0;
  const std::size_t start = std::min<std::size_t>(line.start, text.size());
  // Example: after a two-byte letter (1 unit) and a four-byte emoji (2 units), a line starting at
  // byte 6 starts at unit 3.
  for (std::size_t p = 0; p < start; p += utf8_sequence_length(text, p)) u16 += utf16_units_at(text, p);
  return styled_line(line, font_size, [&](std::size_t offset, std::size_t) -> const CharStyle& {
    const std::uint64_t here = u16;
    u16 += utf16_units_at(line.text, offset);
    // Runs are half-open and searched in order, so the first of two overlapping runs wins; a
    // position in none gets the empty style.
    for (const CharStyleRun& r : runs) {
      if (r.start <= here && here < r.end) return r.style;
    }
    return empty;
  });
}

std::vector<AreaFrameLines> layout_area_thread_lines(const TextEditor& editor, const std::vector<AreaRect>& frames,
                                                     const std::vector<AreaAttrs>& attrs, bool styled_first_frame) {
  // The editor reads each frame's settings; the obstacles of text wrap are
  // added here for frames whose reading has none.
  std::vector<AreaAttrs> with_wrap = attrs;
  // The ids are matched to the attributes by index; attributes beyond the end of the id list stay
  // as they were passed in.
  const std::vector<std::uint64_t> ids = area_thread_frames(editor, editor.elementId_);
  for (std::size_t i = 0; i < with_wrap.size() && i < ids.size(); ++i) {
    if (!with_wrap[i].wrap_shapes.empty()) continue;
    for (const AreaObstacle& o : wrapObstacles(editor, ids[i])) with_wrap[i].wrap_shapes.push_back(area_wrap_shape_of(o));
  }

  const AreaStyleHooks hooks = styled_first_frame ? areaStyleHooks(editor) : AreaStyleHooks{};
  const bool styled = hooks.usable();
  const AreaThreadLayout laid =
      layout_area_thread(editor.content_, frames, with_wrap, editor.areaMeasure_, styled ? &hooks : nullptr);

  std::vector<AreaFrameLines> out;
  out.reserve(laid.frames.size());
  for (std::size_t i = 0; i < laid.frames.size(); ++i) {
    const AreaFrameLayout& f = laid.frames[i];
    AreaFrameLines fl;
    fl.text = f.text;
    for (const AreaLine& line : f.lines) {
      // The editor's styles are looked up by content byte, which fits the first frame, whose text
      // starts at byte 0.
      fl.lines.push_back(i == 0 && styled ? styledLineNode(editor, line) : line_tspan(line, escape_xml_text(line.text)));
    }
    out.push_back(std::move(fl));
  }
  return out;
}

void install_area_text_layout() { set_area_thread_layouter(layout_area_thread_lines); }

}  // namespace svgscene
