/*
 * Rewrites in two stages over one string: entity expansion replaces the text, then a scan of that
 * result feeds the style inliner, whose edits are applied together. The scan's offsets refer to
 * out.text, so the text must not change between scan_start_tags and apply_text_edits.
 */
#include "canvas/export/normalize.h"

#include "canvas/export/markup_scan.h"
#include "canvas/export/style_inline.h"
#include "scene/core/doctype_entities.h"

namespace svgexport {

NormalizedSVG normalize(std::string_view svg) {
  NormalizedSVG out;
  svgscene::DoctypeExpansion expanded = svgscene::expand_doctype_entities(svg);
  out.text = std::move(expanded.text);
  if (expanded.limit_reached) {
    out.warnings.push_back("entity expansion too large: document type declaration left unexpanded");
  } else if (expanded.doctype_removed) {
    out.doctype_removed = true;
    out.entities_expanded = static_cast<std::int32_t>(expanded.entities_expanded);
    out.changed = true;
  }

  const MarkupScan scan = scan_start_tags(out.text);
  for (std::size_t i = 0; i < scan.unclosed_styles.size(); ++i)
    out.warnings.emplace_back("unclosed <style> element left as written");
  // Without a closed style element there is no sheet to inline, so class attributes stay as
  // written and changed reflects the entity stage alone.
  if (scan.styles.empty()) return out;

  InlineCounters counters;
  std::vector<TextEdit> edits;
  inline_style_sheets(out.text, scan, counters, out.warnings, edits);
  out.css_rules = counters.css_rules;
  out.css_rules_used = counters.css_rules_used;
  out.css_rules_skipped = counters.css_rules_skipped;
  out.styled_elements = counters.styled_elements;
  out.declarations_applied = counters.declarations_applied;
  out.class_attrs_removed = counters.class_attrs_removed;
  if (!edits.empty()) {
    out.text = apply_text_edits(out.text, std::move(edits));
    out.changed = true;
  }
  return out;
}

}  // namespace svgexport
