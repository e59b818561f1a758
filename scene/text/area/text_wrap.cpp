/*
 * Links an area text to the elements it wraps around, and undoes that link. The link is stored on
 * both sides: the text lists the ids of its targets, and each target carries the id of the text.
 * The queries read these attributes to tell which actions a selection allows and which text it
 * belongs to. The two edits do all their checks first, then open a transaction in the editor's
 * session, change both sides and reflow the area last, so a false result leaves the document as it
 * was.
 */
#include "scene/text/area/text_wrap.h"

#include <algorithm>

#include "scene/core/id_allocator.h"
#include "scene/core/transaction.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/thread_ops.h"

namespace svgscene {

namespace {

constexpr std::string_view kTargets = "data-norv-wrap-targets";
constexpr std::string_view kOffset = "data-norv-wrap-offset";
constexpr std::string_view kBackLink = "data-norv-wrap-text";

// The first element in document order whose id equals the reference with one
// leading "#" dropped; 0 for none.
std::uint64_t element_with_id(const Scene& scene, std::string_view ref) {
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  if (ref.empty()) return 0;
  const Node* found = find_element_by_name(scene.root(), "id", ref);  // the scene's id index
  return found ? found->nid : 0;
}

bool is_text_kind(const Node& n) { return element_kind(n.name) == ElementKind::text; }

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) {
    if (!out.empty()) out += ' ';
    out += id;
  }
  return out;
}

// Both edits call this before they dereference the editor's scene pointer.
bool can_wrap(const TextEditor& editor) {
  return editor.scene_ && editor.editable_ && editor.area_ && editor.areaMeasure_;
}

}  // namespace

// The mere presence of the character style attribute rules a text out, even when its value is
// empty.
bool wrap_eligible(const Scene& scene, std::uint64_t nid) {
  if (!is_area_text(scene, nid)) return false;
  const Node* n = scene_node(scene, nid);
  return n && !find_attr(*n, "data-norv-charstyles") && get_attr(*n, "data-norv-para-engine") != "skia";
}

// Takes two passes, so a selected text that has targets wins over a selected target, even when the
// target comes earlier in the selection.
std::uint64_t wrapped_area_text(const Scene& scene, const std::vector<std::uint64_t>& selection) {
  for (const std::uint64_t id : selection) {
    const Node* n = scene_node(scene, id);
    if (n && n->is_element() && is_area_text(scene, id) && !get_attr(*n, kTargets).empty()) return id;
  }
  for (const std::uint64_t id : selection) {
    const Node* n = scene_node(scene, id);
    if (!n || !n->is_element()) continue;
    const auto& back = get_attr(*n, kBackLink);
    if (back.empty()) continue;
    const std::uint64_t text = element_with_id(scene, back);
    if (text && is_area_text(scene, text)) return text;
  }
  return 0;
}

WrapCaps wrap_caps(const Scene& scene, const std::vector<std::uint64_t>& selection) {
  std::size_t areas = 0, others = 0;
  std::uint64_t area = 0;
  bool plain_text = false;
  for (const std::uint64_t id : selection) {
    const Node* n = scene_node(scene, id);
    if (!n || !n->is_element()) continue;
    // Tested before the text kind, so the branch below sees only text that is not area text.
    if (is_area_text(scene, id)) {
      ++areas;
      area = id;
    } else if (is_text_kind(*n)) {
      plain_text = true;
    } else {
      ++others;
    }
  }
  WrapCaps caps;
  // One area text and two shapes allow making a wrap; a second area text or any plain text in the
  // selection forbids it. With exactly one area text counted, the id kept in the loop is that one.
  caps.make = areas == 1 && others >= 1 && !plain_text && wrap_eligible(scene, area) ? 1 : 0;
  caps.release = wrapped_area_text(scene, selection) != 0 ? 1 : 0;
  return caps;
}

std::vector<std::string> parse_wrap_targets(std::string_view text) {
  std::vector<std::string> out;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; };
  std::size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && separator(text[p])) ++p;
    const std::size_t b = p;
    while (p < text.size() && !separator(text[p])) ++p;
    // Reached with an empty piece when separators end the list, as in "a, ".
    if (b == p) continue;
    std::string id = normalize_id_ref(text.substr(b, p - b));
    if (!id.empty()) out.push_back(std::move(id));
  }
  return out;
}

bool wrapMake(TextEditor& editor, const std::vector<std::uint64_t>& wanted) {
  if (!can_wrap(editor)) return false;
  const Scene& scene = *editor.scene_;
  const std::uint64_t a = editor.elementId_;
  if (!wrap_eligible(scene, a)) return false;

  std::vector<std::uint64_t> targets;
  for (const std::uint64_t id : wanted) {
    if (!id || id == a) continue;
    const Node* n = scene_node(scene, id);
    if (!n || !n->is_element() || is_text_kind(*n)) continue;
    // Drops repeats but keeps the order of first appearance, which becomes the order of the stored
    // list.
    if (std::find(targets.begin(), targets.end(), id) != targets.end()) continue;
    targets.push_back(id);
  }
  if (targets.empty()) return false;

  IdAllocator ids(scene);
  // Runs parallel to targets: names[i] is the id of targets[i], empty until one is assigned below.
  std::vector<std::string> names;
  for (const std::uint64_t id : targets) names.push_back(element_id_of(scene, id));
  std::string own = element_id_of(scene, a);
  const Node* an = scene_node(scene, a);
  const Attr* stored = find_attr(*an, kTargets);
  const bool all_named = !own.empty() && std::none_of(names.begin(), names.end(), [](const std::string& s) { return s.empty(); });
  // Only an identical list counts as no change. With "r1 r2" stored, asking for r2 then r1 goes on
  // and rewrites it.
  if (all_named && stored && stored->value == joined(names)) return false;
  // Copied out before the edits, since stored points into the attributes of a node that they
  // change.
  const std::vector<std::string> former = stored ? parse_wrap_targets(stored->value) : std::vector<std::string>();

  Transaction& tx = editor.session_.emplace(*editor.scene_, "Make Text Wrap");
  // The text needs its id before the loop, because each target's back link stores it.
  if (own.empty()) {
    own = ids.next();
    tx.setAttr(a, "id", own);
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (names[i].empty()) {
      names[i] = ids.next();
      tx.setAttr(targets[i], "id", names[i]);
    }
    tx.setAttr(targets[i], kBackLink, own);
  }
  // A former target left out of the new list would otherwise keep pointing
  // at this text and still be taken for one of its targets.
  for (const std::string& old : former) {
    if (std::find(names.begin(), names.end(), old) != names.end()) continue;
    const std::uint64_t t = editor.findByAttrId(old);
    const Node* tn = scene_node(scene, t);
    if (!tn) continue;
    // Clears the link only if it still leads to this text, so an element since linked to another
    // one keeps its link. Going from "r1 r2" to "r2 r3" reaches this test for r1 alone.
    const auto& back = get_attr(*tn, kBackLink);
    if (!back.empty() && editor.findByAttrId(back) == a) tx.setAttr(t, kBackLink, std::nullopt);
  }
  tx.setAttr(a, kTargets, joined(names));
  // Written on each successful call, replacing any offset the text had before.
  tx.setAttr(a, kOffset, "6");
  editor.reflowArea();
  return true;
}

bool wrapRelease(TextEditor& editor, const std::vector<std::uint64_t>& nodes) {
  if (!can_wrap(editor)) return false;
  const Scene& scene = *editor.scene_;
  const std::uint64_t a = editor.elementId_;
  const Node* an = scene_node(scene, a);
  if (!an) return false;
  const auto& stored = get_attr(*an, kTargets);
  if (stored.empty()) return false;
  const std::vector<std::string> current = parse_wrap_targets(stored);
  if (current.empty()) return false;

  std::vector<std::string> released;
  // An empty node list means release everything.
  if (nodes.empty()) {
    released = current;
  } else {
    for (const std::uint64_t id : nodes) {
      std::string name = element_id_of(scene, id);
      // An element without an id cannot be in the stored list, so it is left out.
      if (!name.empty()) released.push_back(std::move(name));
    }
  }
  std::vector<std::string> remaining;
  bool any = false;
  for (const std::string& id : current) {
    if (std::find(released.begin(), released.end(), id) != released.end()) {
      any = true;
    } else {
      remaining.push_back(id);
    }
  }
  // Nodes that are not targets of this text are ignored; if none matches, no transaction is
  // opened.
  if (!any) return false;

  Transaction& tx = editor.session_.emplace(*editor.scene_, "Release Text Wrap");
  for (const std::string& id : current) {
    if (std::find(remaining.begin(), remaining.end(), id) != remaining.end()) continue;
    const std::uint64_t t = editor.findByAttrId(id);
    const Node* tn = scene_node(scene, t);
    if (tn && find_attr(*tn, kBackLink)) tx.setAttr(t, kBackLink, std::nullopt);
  }
  // The offset goes only with the last target. Releasing r2 from "r1 r2 r3" stores "r1 r3" and
  // keeps the offset. Ids that were assigned when the wrap was made stay on their elements.
  if (remaining.empty()) {
    tx.setAttr(a, kTargets, std::nullopt);
    if (find_attr(*scene_node(scene, a), kOffset)) tx.setAttr(a, kOffset, std::nullopt);
  } else {
    tx.setAttr(a, kTargets, joined(remaining));
  }
  editor.reflowArea();
  return true;
}

}  // namespace svgscene
