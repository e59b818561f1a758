/*
 * Reports one value per character style key for a text element, or a mixed marker where its
 * visible runs disagree. The tree walk records the style in force at each visible text node, and
 * the report then merges those styles, with the element's own values filling the gaps.
 */
#include "scene/text/char_report.h"

#include <string_view>
#include <utility>

#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Text made only of spaces, tabs and line breaks, such as indentation between spans, is no run.
// Other characters, a no-break space included, count as visible.
bool holds_visible_text(std::string_view raw) {
  const std::string decoded = decode_entities(raw);
  for (const char c : decoded) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
  }
  return false;
}

}  // namespace

void collect_text_run_styles(const Node& node, const CharStyle& inherited, double font_size,
                             std::vector<CharStyle>& runs) {
  // Spans nest arbitrarily deep in hostile files: walk with our own stack.
  struct Frame {
    const Node* node;
    // Index of the next child to visit, so the walk resumes here after a nested span is finished.
    std::size_t next;
    CharStyle style;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, 0, inherited});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& child = f.node->children[f.next++];
    if (child.is_element()) {
      // Other child elements are skipped with everything inside them.
      if (local_name(child.name) != "tspan") continue;
      CharStyle style = f.style;
      for (auto& [key, value] : node_char_style(child, font_size)) {
        // An empty value does not override what the outer span set.
        if (!value.empty()) style[key] = value;
      }
      // Growing the stack can invalidate f, so this is its last step in the round.
      stack.push_back({&child, 0, std::move(style)});
    } else if (child.kind == NodeKind::text && holds_visible_text(child.text)) {
      runs.push_back(f.style);
    }
  }
}

std::map<std::string, std::string> text_char_report(const Node& element) {
  const std::map<std::string, std::string> base = element_char_report(&element);
  const double size = attr_number(element, "font-size", 0);
  // A missing, zero or negative size falls back to 16.
  const double font_size = size > 0 ? size : 16;
  std::vector<CharStyle> runs;
  collect_text_run_styles(element, {}, font_size, runs);
  if (runs.empty()) return base;

  std::map<std::string, std::string> result;
  bool first = true;
  for (const CharStyle& run : runs) {
    for (const std::string_view key_view : char_style_report_keys()) {
      const std::string key(key_view);
      std::string value;
      if (const auto it = run.find(key); it != run.end()) value = it->second;
      if (value.empty()) {
        if (const auto it = base.find(key); it != base.end()) value = it->second;
      }
      // The first run sets the values and later runs are compared with them. Once mixed, a key
      // stays mixed: weights 400, 700, 400 turn mixed at the second run, and the third does not
      // undo it.
      if (first) {
        result[key] = std::move(value);
      } else if (std::string& cur = result[key]; cur != kMixedStyleValue && cur != value) {
        cur = std::string(kMixedStyleValue);
      }
    }
    first = false;
  }
  return result;
}

}  // namespace svgscene
