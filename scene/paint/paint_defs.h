#pragma once
// Shared pieces of the gradient and pattern commands: paint targets, their
// result record, the fixed-point number texts of paint markup, the walk that
// collects definitions, the signature by which an equal definition is
// recognised, placing a definition in `defs` and pointing a paint at it.
//
// Functions that change the document work inside the caller's transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "scene/path/stroke_builders.h"  // new_attr, new_element(tag, pairs)

namespace svgscene {

enum class PaintTarget : int { fill = 0, stroke = 1 };

// "stroke" for stroke, "fill" for everything else.
std::string_view paint_target_name(PaintTarget target);

struct [[nodiscard]] PaintCommandResult : CommandResult {
  std::uint64_t def_nid = 0;
  std::string def_id;
  bool reused = false;
};

// At most four decimals, halves away from zero, no trailing zeros; "0" for
// zero (never "-0") and for values that are not finite.
std::string format_fixed4(double x);
// At most five decimals, halves rounded upwards (also below zero), no
// trailing zeros; "0" for zero and for values that are not finite.
std::string format_fixed5(double x);

// An element with no attributes and an explicit end tag.
Node new_element(std::string_view tag);

// Appends every element of `kind` in the subtree, `root` first, in document
// order.
void collect_elements_of_kind(const Node& root, ElementKind kind, std::vector<const Node*>& out);

// Every attribute except `id`, as (local name, value) sorted by name, then
// value (bytes).
std::vector<std::pair<std::string, std::string>> def_attr_signature(const Node& element);

// The document element: the first top-level element of kind svg, else the
// first top-level element; null when the document holds no element.
const Node* document_element(const Node& document_root);
Node* document_element(Node& document_root);

// The node id of the document element's first `defs` child (any prefix); when
// there is none, an empty `defs` is inserted as its first child. 0 when the
// document holds no element.
std::uint64_t ensure_document_defs(Node& document_root, Transaction& tx);

// Gives `def` the id, places it last in the document's `defs` (creating a
// `defs` as the document element's first child when there is none) and
// returns its node id; 0 when the document has no element to hold a `defs`.
std::uint64_t insert_def(Node& root, Transaction& tx, Node def, std::string_view id);

// Appends `text` with "&", "<", ">" and the double quote written as entity
// references, so that it can stand in a double-quoted attribute value or in
// element text of generated markup.
void append_markup_escaped(std::string& out, std::string_view text);

// Sets the paint attribute and removes any competing declaration of the same
// name from the element's inline style.
void set_paint_reference(Transaction& tx, Node& root, std::uint64_t nid, std::string_view attr,
                         std::string_view value);

}  // namespace svgscene
