#pragma once
// General entities declared in a DOCTYPE's internal subset: one reader of the
// declarations and one expander of references, under two sets of rules.
//  - The drawing follows XML: the first declaration of a name is binding and
//    references inside replacement texts are expanded in turn (to a small
//    depth), as other viewers do.
//  - Pasting and the export normaliser expand raw markup before it is read:
//    a later declaration replaces an earlier one, a reference's ";" lies at
//    most 40 bytes after its "&", and inserted values are never scanned again.
// Both cap how far a text may grow, so entity bombs cannot exhaust memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace svgscene {

struct EntityRules {
  bool first_declaration_binds = true;
  // Levels of references expanded inside replacement texts; 0: values are
  // inserted as written and never scanned.
  int max_depth = 8;
  // A reference is "&" + up to this many bytes + ";" (the bytes looked up as
  // they are); 0: "&" + an XML name + ";".
  std::size_t max_reference_bytes = 0;
};

inline constexpr EntityRules kXmlEntityRules{true, 8, 0};
inline constexpr EntityRules kFlatEntityRules{false, 0, 40};

// Declared entities, one entry per name in the order first declared.
class EntityTable {
 public:
  void declare(std::string name, std::string value, bool first_binds);
  const std::string* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Adds the "<!ENTITY name 'value'>" declarations (either quote; a value runs
// to the end when its quote never closes) of one declaration's text.
// External entities (SYSTEM, PUBLIC) and parameter entities declare nothing.
void read_entity_declarations(std::string_view decl, const EntityRules& rules, EntityTable& table);

// Appends `text` to `out` with references to the table's entities replaced;
// other references (predefined, numeric, undeclared) stay as written. False
// when `out` would grow past `max_bytes` (it then holds the text up to that
// size). `expanded`, when given, counts the replaced references.
bool expand_entity_references(std::string_view text, const EntityTable& table, const EntityRules& rules,
                              std::size_t max_bytes, std::string& out, std::uint32_t* expanded = nullptr);

// How far the expanded text may grow beyond the text without its DOCTYPE.
inline constexpr std::size_t kMaxEntityExpansionGrowth = std::size_t{8} << 20;

struct DoctypeExpansion {
  // The text with the first "<!DOCTYPE" (when it has an internal subset)
  // removed and references to its entities replaced; the input unchanged
  // when there is no such declaration or when `limit_reached`.
  std::string text;
  std::uint32_t entities_expanded = 0;
  bool doctype_removed = false;
  // The expansion would have grown the text by more than the allowed growth;
  // `text` is then the input as it was.
  bool limit_reached = false;
};

// Expansion of raw markup under kFlatEntityRules: only the first "<!DOCTYPE"
// is handled, and it is removed from the text.
DoctypeExpansion expand_doctype_entities(std::string_view text,
                                         std::size_t max_growth = kMaxEntityExpansionGrowth);

}  // namespace svgscene
