#pragma once
// Style-sheet inlining: the declarations of the rules in <style> elements
// that select an element by type, classes and id are written into that
// element as presentation attributes; the style elements and the class
// attributes then go. Only 27 presentation properties are read; other CSS
// is skipped and reported.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/export/markup_scan.h"

namespace svgexport {

struct CssDeclaration {
  std::string name;   // lower case
  std::string value;  // as written, trimmed
};

struct CssSelector {
  std::string type;  // empty: any element
  std::string id;    // empty: any id
  std::vector<std::string> classes;
  std::int32_t specificity = 0;  // 10000 for an id, 100 per class, 1 for a type
};

struct CssRule {
  std::vector<CssSelector> selectors;  // the supported ones only
  std::vector<CssDeclaration> declarations;
  std::int32_t order = 0;
};

// True for the presentation properties the inlining writes.
bool is_inlined_property(std::string_view name);

// A declaration block or a style attribute's value, supported properties only.
std::vector<CssDeclaration> parse_declarations(std::string_view text);

struct InlineCounters {
  std::int32_t css_rules = 0;
  std::int32_t css_rules_used = 0;
  std::int32_t css_rules_skipped = 0;
  std::int32_t styled_elements = 0;
  std::int32_t declarations_applied = 0;
  std::int32_t class_attrs_removed = 0;
};

// Reads every sheet of `scan`, matches the rules against its start tags and
// queues the edits (attribute values, new attributes, class and style block
// removals) into `edits`. Counters and warnings are added to.
void inline_style_sheets(std::string_view text, const MarkupScan& scan, InlineCounters& counters,
                         std::vector<std::string>& warnings, std::vector<TextEdit>& edits);

}  // namespace svgexport
