#pragma once
// The SVG normaliser: rewrites SVG text into the plainer form the renderers
// read well, before it is parsed for display or export. It expands the
// entities of a DOCTYPE's internal subset, writes the rules of <style>
// elements into the elements they select as presentation attributes, and
// removes the style elements and class attributes. It works on the raw text
// without a tree; every byte outside its edits passes through unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgexport {

struct NormalizedSVG {
  std::string text;
  std::int32_t css_rules = 0;             // rules (not at-rules) read
  std::int32_t css_rules_used = 0;        // rules with a supported selector
  std::int32_t css_rules_skipped = 0;     // at-rules plus rules with an unsupported selector
  std::int32_t styled_elements = 0;       // elements that received a declaration
  std::int32_t declarations_applied = 0;  // attribute values replaced or inserted
  std::int32_t class_attrs_removed = 0;
  std::int32_t entities_expanded = 0;
  bool doctype_removed = false;
  // One message per skipped at-rule or rule with an unsupported selector, in
  // the order met, after one for an entity expansion refused as too large
  // and one per <style> element left in place because it never ends.
  std::vector<std::string> warnings;
  bool changed = false;
};

// Never fails; malformed markup is handled by the same rules.
NormalizedSVG normalize(std::string_view svg);

}  // namespace svgexport
