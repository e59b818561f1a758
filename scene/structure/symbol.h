#pragma once
// Document symbols: `symbol` elements in the document's `defs`, drawn through
// `use` elements (instances). Create Symbol turns the selection into a symbol
// and puts one instance where it stood; Delete Symbol removes a symbol with
// all its instances; Duplicate Symbol copies one under a new id and name;
// Symbol Options renames one. Each is one undo step.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace svgscene {

struct [[nodiscard]] CreateSymbolResult : CommandResult {
  std::uint64_t symbol = 0;
  std::uint64_t instance = 0;
};

// Moves the selected elements into a new symbol (last child of `defs`) and
// puts an instance in the bottom element's place that draws them exactly
// where they were. The copies keep their ids, so references to the moved
// elements still resolve; an element whose ancestors differ from the
// instance's gets a `transform` that keeps it in place. An empty title names
// the symbol after its id. Errors: "empty selection", "empty symbol id".
CreateSymbolResult create_symbol(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view symbol_id,
                                 std::string_view instance_id, std::string_view title);

// Removes the symbol and every `use` whose href is exactly "#" + its id.
bool delete_symbol(Scene& scene, std::uint64_t symbol_nid);

// Inserts a copy right after the symbol, without any inner id, under `new_id`
// and named `title` (the new id when empty). 0 when the node is no symbol,
// the id is empty or already used, or the symbol has no parent.
std::uint64_t duplicate_symbol(Scene& scene, std::uint64_t symbol_nid, std::string_view new_id,
                               std::string_view title);

// Replaces the symbol's title; false when the node is no symbol, the title is
// empty or already the current one.
bool rename_symbol(Scene& scene, std::uint64_t symbol_nid, std::string_view title);

// The symbol's name: the stored text of its first `title` child, undecoded.
std::string symbol_name(const Node& symbol);

}  // namespace svgscene
