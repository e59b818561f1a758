#pragma once
// Change Case: upper, lower, title and sentence case of text, inside the
// in-place editor (the selection or the whole text, one editing step) and on
// whole text elements of the scene (one undo step "Change Case").
//
// Only the ASCII letters change; every other byte, each byte of a non-ASCII
// character included, is copied. The converted text therefore keeps its byte
// length and unit boundaries, which is what lets the editor keep its unit
// tables and per-character styles, and lets the scene form convert a text
// spread over several text nodes as one text and hand each node its own
// slice back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// "upper", "lower", "title" or "sentence", exactly.
bool is_case_mode(std::string_view mode);

// The text in the mode's case. Any mode other than "upper", "lower" and
// "title" is taken as sentence case (callers let only the four through).
std::string convert_case(std::string_view text, std::string_view mode);

// The editor's form: converts the selection, or the whole text when nothing
// is selected, inside the editing session (opened as "Change Case" when none
// is open; an open one is joined and keeps its label), then selects the
// converted range (forward) and writes the text back. False, with nothing
// changed and no session opened, for a non-editable editor, a mode outside
// the four, an empty range or text that is already in that case.
bool change_case_in_editor(TextEditor& editor, std::string_view mode);

// Appends the raw (still escaped) text of every text-node descendant of the
// node, depth first in document order.
void collect_text(const Node& node, std::string& text);

// Replaces every child of the node by one text node holding the text escaped
// for XML (none for an empty text); nothing when the node is missing.
void set_node_text(Scene& scene, Transaction& tx, std::uint64_t nid, std::string_view text);

// Converts the `text` elements among `nids` inside the caller's transaction
// and appends the id of each element it changed to `changed` (when given).
// The element's `data-norv-text` is converted as a whole; every text node of
// the element is converted in place (replaced by a converted copy at the same
// index), so runs, nested spans and other child elements such as a textPath
// keep their structure. Lines of a multi-line text (direct tspans of an
// element with data-norv-text) are converted each on its own; otherwise the
// element's visible text is converted as one, so a word split over two runs
// still counts as one word, except that a child placed with x or y starts a
// text of its own. Text of title, desc and metadata children is left
// alone. True when anything changed.
bool change_case_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode,
                       Transaction& tx, std::vector<std::uint64_t>* changed);

// The command: one transaction "Change Case" around change_case_nodes. It
// adds no undo step when nothing changed.
bool change_case(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode);

}  // namespace svgscene
