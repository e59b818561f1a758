#pragma once
// A quick, forgiving look into serialised SVG without building a scene: start
// tags and element blocks found by name, their attributes, the five
// predefined entities, and the document's symbol list for the Symbols
// palette. It is not an XML parser: it knows no comments, CDATA sections,
// processing instructions or nesting of same-named elements, and it never
// fails; what it cannot read it skips.
//
// Every scan is one forward pass over the text; searches restart from the
// current position, never from the start.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// One row of the Symbols palette.
struct NorvSymbolDef {
  std::string id;
  std::string name;
  std::string previewSvg;  // a standalone SVG document drawing the symbol
  std::int64_t uses = 0;   // use elements of the document that reference it
  bool operator==(const NorvSymbolDef&) const = default;
};

namespace NorvXMLScan {

using Attributes = std::map<std::string, std::string>;

struct Block {
  Attributes attrs;   // of the start tag, values entity-decoded
  std::string inner;  // raw text up to the matching end tag; empty when self-closing
};

// "&lt;", "&gt;", "&quot;", "&apos;" and "&amp;" decoded; "&amp;lt;" gives
// "&lt;" (an escaped ampersand is decoded once). Numeric references stay.
std::string decodeEntities(std::string_view text);
// "&", "<" and the double quote as entities, for a double-quoted attribute
// value; nothing else changes.
std::string escapeAttribute(std::string_view text);
// The quoted attributes of a start tag's text after its name; unquoted and
// bare attributes are dropped, a later attribute replaces an earlier one.
Attributes attributes(std::string_view tagText);
// The attributes of every start tag named exactly `name`, in document order.
std::vector<Attributes> startTags(std::string_view name, std::string_view text);
// Every element named `name` with its raw inner text, in document order; an
// element without an end tag ends the scan. A block holding another element
// of the same name ends at the first end tag of that name.
std::vector<Block> blocks(std::string_view name, std::string_view text);

}  // namespace NorvXMLScan

// The trimmed, decoded text of the first title element, or none when there
// is none or it is blank.
std::optional<std::string> documentTitle(std::string_view fragment);
// The fragment without the first element named `name` (start through end
// tag); unchanged when there is none.
std::string removeFirstElement(std::string_view name, std::string_view fragment);
// The palette row of one symbol block: none without a non-empty id; the
// preview draws the definitions text and the symbol's content without its
// title in the symbol's view box ("0 0 100 100" without one).
std::optional<NorvSymbolDef> symbolDefFromBlock(const NorvXMLScan::Block& symbol, std::string_view definitions,
                                            const std::unordered_map<std::string, std::int64_t>& useCounts);
// The symbols defined in an SVG document, in document order, with their use
// counts (href or xlink:href starting with "#").
std::vector<NorvSymbolDef> listDocumentSymbols(std::string_view svg);
// The id of a symbol placed from a library: "norv_libsym_" followed by the
// name with every character other than an ASCII letter, digit, "_" or "-"
// turned into "_" ("glyph" for the empty name).
std::string librarySymbolId(std::string_view name);

}  // namespace engine
