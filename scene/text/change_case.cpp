/*
 * Changes the case of ASCII letters, either in an editor's content or in the text nodes of scene
 * elements. Both routes go through convert_case, which never changes the byte length, so results
 * can be put back at the offsets they came from. For scene elements, text nodes are gathered into
 * groups, each group is joined and converted as one text, and the pieces are cut out again and
 * swapped in. Nodes are gathered and copied before the first edit to an element, because edits
 * invalidate node pointers.
 */
#include "scene/text/change_case.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "scene/core/text_chars.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_writeback.h"

namespace svgscene {

namespace {

constexpr std::string_view kChangeCaseLabel = "Change Case";

bool is_sentence_end(char c) { return c == '.' || c == '!' || c == '?'; }

// Children whose text is no part of what the text shows.
bool is_hidden_text_holder(const Node& n) {
  // Compares the local name, so a namespace prefix does not make a title count as shown text.
  if (!n.is_element()) return false;
  const std::string_view ln = local_name(n.name);
  return ln == "title" || ln == "desc" || ln == "metadata";
}

// The visible text nodes of a subtree in document order.
void gather_text_nodes(const Node& node, std::vector<const Node*>& out) {
  // Returning false keeps the walk out of a hidden holder's children. The walk starts with the
  // node itself, so a plain text node passed in is gathered as well.
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (is_hidden_text_holder(n)) return false;
    if (n.kind == NodeKind::text) out.push_back(&n);
    return true;
  });
}

// Swaps a text node for one holding `escaped`, at the same place.
void replace_text_node(Scene& scene, Transaction& tx, std::uint64_t nid, std::string escaped) {
  const Node* parent = scene.findParent(nid);
  if (parent == nullptr) return;
  // The parent's id and the child index are taken before the removal, since the parent pointer may
  // not survive it. Inserting at the same index keeps the order among the siblings.
  const std::uint64_t parent_nid = parent->nid;
  std::uint64_t index = 0;
  while (index < parent->children.size() && parent->children[index].nid != nid) ++index;
  if (index == parent->children.size()) return;
  tx.removeNode(nid);
  tx.insertNode(parent_nid, index, escaped_text_node(escaped));
}

// Converts text nodes as one text: their decoded texts are joined, converted,
// cut back at the same byte positions (conversion keeps byte lengths) and
// every node whose slice changed is replaced. True when one was.
bool convert_text_nodes(Scene& scene, Transaction& tx, const std::vector<const Node*>& nodes,
                        std::string_view mode) {
  std::vector<std::uint64_t> ids;
  std::vector<std::string> decoded;
  std::string joined;
  for (const Node* n : nodes) {
    ids.push_back(n->nid);
    // Converting the raw text would damage entities: in upper case "a &amp; b" has to become "A
    // &amp; B", not "A &AMP; B".
    decoded.push_back(decode_entities(n->text));
    joined += decoded.back();
  }
  const std::string converted = convert_case(joined, mode);
  if (converted == joined) return false;
  bool any = false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // In title case the nodes "he" and "LLO wo" join to "heLLO wo", convert to "Hello Wo" and are
    // cut after 2 bytes into "He" and "llo Wo". Converted separately, the second would wrongly
    // start with a capital.
    std::string piece = converted.substr(at, decoded[i].size());
    at += decoded[i].size();
    // A node whose slice came out the same is left in place, but the offset has already moved past
    // it.
    if (piece == decoded[i]) continue;
    replace_text_node(scene, tx, ids[i], escape_xml_text(piece));
    any = true;
  }
  return any;
}

}  // namespace

bool is_case_mode(std::string_view mode) {
  return mode == "upper" || mode == "lower" || mode == "title" || mode == "sentence";
}

std::string convert_case(std::string_view text, std::string_view mode) {
  std::string out(text);
  if (mode == "upper") {
    for (char& c : out) c = ascii_upper_char(c);
    return out;
  }
  if (mode == "lower") {
    for (char& c : out) c = ascii_lower_char(c);
    return out;
  }
  if (mode == "title") {
    // Only white space starts a new word, and any other first character uses up the start:
    // "(hello) mary-ann" becomes "(hello) Mary-ann".
    bool word_start = true;
    for (char& c : out) {
      if (is_ascii_space(c)) {
        word_start = true;
        continue;
      }
      c = word_start ? ascii_upper_char(c) : ascii_lower_char(c);
      word_start = false;
    }
    return out;
  }
  // Sentence case.
  for (char& c : out) c = ascii_lower_char(c);
  // Leading white space is passed over so that the first real character gets the capital. A blank
  // text is returned as it is.
  std::size_t i = 0;
  while (i < out.size() && is_ascii_space(out[i])) ++i;
  if (i == out.size()) return out;
  out[i] = ascii_upper_char(out[i]);
  for (++i; i < out.size(); ++i) {
    // An end mark counts only with white space right after it, so "v 3.5 is out. get it" becomes
    // "V 3.5 is out. Get it" and the point in 3.5 starts nothing.
    if (!is_sentence_end(out[i]) || i + 1 >= out.size() || !is_ascii_space(out[i + 1])) continue;
    std::size_t j = i + 1;
    while (j < out.size() && is_ascii_space(out[j])) ++j;
    if (j == out.size()) break;
    out[j] = ascii_upper_char(out[j]);
    i = j;
  }
  return out;
}

bool change_case_in_editor(TextEditor& ed, std::string_view mode) {
  if (!ed.editable_ || ed.scene_ == nullptr || !is_case_mode(mode)) return false;
  const std::uint64_t count = ed.graphemeCount();
  std::uint64_t lo = std::min(ed.caret_.anchor, ed.caret_.focus);
  std::uint64_t hi = std::max(ed.caret_.anchor, ed.caret_.focus);
  // The anchor may lie after the focus, hence the ordering above. A bare caret selects nothing and
  // stands for the whole text.
  if (lo == hi) {
    lo = 0;
    hi = count;
  }
  // The offset table is indexed with hi itself, so it needs an entry for the end of the range. A
  // caret beyond the table is refused, as is an empty text.
  if (lo >= hi || hi >= ed.graphemeOffsets_.size()) return false;
  const std::size_t from = ed.graphemeOffsets_[lo];
  const std::size_t to = ed.graphemeOffsets_[hi];
  if (from >= to || ed.content_.size() < to) return false;
  // A view into content_, valid only until the replacement below, so the comparison that decides
  // whether to open a session comes first.
  const std::string_view before = std::string_view(ed.content_).substr(from, to - from);
  std::string converted = convert_case(before, mode);
  if (converted == before) return false;

  if (!ed.session_) ed.session_.emplace(*ed.scene_, std::string(kChangeCaseLabel));
  ed.goalXValid_ = false;
  ed.content_.replace(from, to - from, converted);
  ed.rebuildGraphemeOffsets();
  const std::uint64_t n = ed.graphemeCount();
  // The range is selected forward even if it was made backward. When the whole text was converted
  // from a bare caret, the whole text ends up selected.
  ed.caret_.anchor = std::min(lo, n);
  ed.caret_.focus = std::min(hi, n);
  ed.writeBack();
  return true;
}

void collect_text(const Node& node, std::string& text) {
  // Unlike gather_text_nodes, this also takes the text inside title, desc and metadata.
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.kind == NodeKind::text) text += n.text;
    return true;
  });
}

void set_node_text(Scene& scene, Transaction& tx, std::uint64_t nid, std::string_view text) {
  const Node* node = scene.findNode(nid);
  if (node == nullptr) return;
  // The ids are listed first because removing a child changes the list being walked.
  std::vector<std::uint64_t> children;
  for (const Node& c : node->children) children.push_back(c.nid);
  for (const std::uint64_t c : children) tx.removeNode(c);
  if (!text.empty()) tx.insertNode(nid, 0, escaped_text_node(escape_xml_text(text)));
}

bool change_case_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode,
                       Transaction& tx, std::vector<std::uint64_t>* changed) {
  if (!is_case_mode(mode)) return false;
  std::vector<std::uint64_t> texts;
  for (const std::uint64_t id : nids) {
    const Node* n = scene.findNode(id);
    if (n != nullptr && is_element_named(*n, "text")) texts.push_back(id);
  }
  if (texts.empty()) return false;

  bool result = false;
  // The element is looked up again on each round, since edits to an earlier one may have moved it.
  for (const std::uint64_t id : texts) {
    const Node* e = scene.findNode(id);
    if (e == nullptr || !is_element_named(*e, "text")) continue;
    bool element_changed = false;
    // Which text nodes are converted together; gathered before any edit,
    // since edits move nodes in memory (ids stay valid).
    std::vector<std::vector<const Node*>> groups;
    std::optional<std::string> stored_text;
    if (const Attr* a = find_attr(*e, "data-norv-text")) {
      const std::string decoded = decode_entities(a->value);
      const std::string converted = convert_case(decoded, mode);
      // Left unset when the conversion changes nothing, so the attribute is written only for a
      // real difference.
      if (converted != decoded) stored_text = escape_xml_text(converted);
      // Lines of a multi-line text: each on its own.
      for (const Node& c : e->children) {
        if (is_hidden_text_holder(c)) continue;
        groups.emplace_back();
        gather_text_nodes(c, groups.back());
      }
    } else {
      // One text, except that a positioned run (a line or chunk placed with
      // x or y) starts a text of its own, as a line does.
      groups.emplace_back();
      for (const Node& c : e->children) {
        const bool positioned = c.is_element() && (find_attr(c, "x") != nullptr || find_attr(c, "y") != nullptr);
        // For sentence case, "hello " and "world" followed by a run with its own x holding "again"
        // give "Hello world" and "Again". The check for an empty group avoids starting another one
        // when nothing has been gathered yet. Only direct children are tested for a position.
        if (positioned && !groups.back().empty()) groups.emplace_back();
        gather_text_nodes(c, groups.back());
      }
    }
    // Copy the node ids: the pointers die with the first edit.
    std::vector<std::vector<Node>> snapshots;
    for (const auto& g : groups) {
      std::vector<Node> copies;
      for (const Node* n : g) copies.push_back(*n);
      snapshots.push_back(std::move(copies));
    }
    // The first edit to the element: from here on e and the pointers in groups must not be used,
    // only the copies.
    if (stored_text) {
      tx.setAttr(id, "data-norv-text", *stored_text);
      element_changed = true;
    }
    for (const auto& copies : snapshots) {
      std::vector<const Node*> ptrs;
      for (const Node& c : copies) ptrs.push_back(&c);
      if (convert_text_nodes(scene, tx, ptrs, mode)) element_changed = true;
    }
    // The id is reported once per element, however many of its nodes or attributes changed.
    if (element_changed) {
      if (changed != nullptr) changed->push_back(id);
      result = true;
    }
  }
  return result;
}

bool change_case(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode) {
  Transaction tx(scene, std::string(kChangeCaseLabel));
  const bool result = change_case_nodes(scene, nids, mode, tx, nullptr);
  tx.commit();
  return result;
}

}  // namespace svgscene
