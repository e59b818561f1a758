#pragma once
// Expansion of the general entities a DOCTYPE declares in its internal
// subset, on raw markup text before it is read (the reader itself keeps a
// DOCTYPE as text and never expands anything). Shared by pasting into the
// master model and by the SVG normaliser of the export.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace svgscene {

// How far the expanded text may grow beyond the text without its DOCTYPE.
// Values are never expanded again, so growth is linear in the references, but
// many references to one long value still multiply it (an entity bomb).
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

// Only the first "<!DOCTYPE" is handled. An entity is declared by
// "<!ENTITY name 'value'>" (either quote); external and parameter entities
// declare nothing. A reference "&name;" is replaced when its ";" lies at most
// 40 bytes after the "&" and the name was declared (a later declaration of a
// name wins); the inserted value is not scanned again, so values cannot nest.
DoctypeExpansion expand_doctype_entities(std::string_view text,
                                         std::size_t max_growth = kMaxEntityExpansionGrowth);

}  // namespace svgscene
