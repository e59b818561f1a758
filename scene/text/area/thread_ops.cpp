/*
 * Keeps area text threads as attributes on the frames: a frame's link names the next frame's id,
 * and the first frame stores the text of them all. The query functions find neighbours by scanning
 * the document, and the commands build on them. A command first checks its frames and reads the
 * texts and neighbours it needs, then opens a transaction, rewrites links and texts, and finally
 * calls reflowThread on the frames affected. That order matters because the edits change the very
 * attributes the queries read.
 */
#include "scene/text/area/thread_ops.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "scene/core/id_allocator.h"
#include "scene/text/area/area_frames.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/area/area_measure.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Read with or without a leading "#", but the commands write the bare id.
constexpr std::string_view kNext = "data-norv-thread-next";
constexpr std::string_view kText = "data-norv-text";

// Calls fn on elements in document order until it returns true. The stop flag makes the rest of
// the walk return at once without calling fn again.
template <typename Fn>
void for_each_element(const Scene& scene, Fn&& fn) {
  bool stop = false;
  walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    if (stop) return false;
    if (n.is_element() && fn(n)) stop = true;
    return !stop;
  });
}

// The first element in document order whose id equals the reference with one
// leading "#" dropped; 0 for an empty reference or no match.
std::uint64_t resolve_id_ref(const Scene& scene, std::string_view ref) {
  // Only one "#" is dropped, so "#b" looks for id "b" while "##b" looks for id "#b".
  if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
  if (ref.empty()) return 0;
  std::uint64_t found = 0;
  for_each_element(scene, [&](const Node& n) {
    const Attr* a = find_attr(n, "id");
    if (a && a->value == ref) found = n.nid;
    return found != 0;
  });
  return found;
}

// The first element in document order, other than the node itself, whose
// non-empty link resolves to the node. One walk builds the first holder of
// every id, so the answer matches resolving each link on its own.
std::uint64_t thread_prev_of(const Scene& scene, std::uint64_t nid) {
  if (!nid) return 0;
  // emplace keeps the first entry for a repeated id, the same choice resolve_id_ref makes when two
  // elements share one.
  std::unordered_map<std::string, std::uint64_t> first_with_id;
  std::vector<std::pair<std::uint64_t, std::string>> links;
  for_each_element(scene, [&](const Node& n) {
    if (const Attr* a = find_attr(n, "id"); a && !a->value.empty()) first_with_id.emplace(a->value, n.nid);
    // A node linked to itself is not its own predecessor, so the node's own link is left out here.
    // Its id is still recorded above, since the other links must be able to find it.
    if (n.nid != nid) {
      if (const Attr* l = find_attr(n, kNext); l && !l->value.empty()) links.emplace_back(n.nid, l->value);
    }
    return false;
  });
  // Links are resolved only after the walk, because a frame may stand in the document before the
  // frame it names. They are tried in document order, so with two frames naming this node the
  // earlier one wins.
  for (const auto& [from, ref] : links) {
    std::string_view r = ref;
    if (r.front() == '#') r.remove_prefix(1);
    if (r.empty()) continue;
    const auto it = first_with_id.find(std::string(r));
    if (it != first_with_id.end() && it->second == nid) return from;
  }
  return 0;
}

// True for a dangling link too, which thread_next_of reports as 0. The commands use this to find
// links that still need removing.
bool has_own_link(const Scene& scene, std::uint64_t nid) {
  const Node* n = scene_node(scene, nid);
  return n && !get_attr(*n, kNext).empty();
}

// The attribute holds escaped text. Decoding it before joining or cutting keeps byte counts in
// step with real characters, and what is written back goes through escape_xml_text.
std::string decoded_text(const Scene& scene, std::uint64_t nid) {
  const Node* n = scene_node(scene, nid);
  return n ? decode_entities(get_attr(*n, kText)) : std::string();
}

// Must pass before a command dereferences scene_ or hands areaMeasure_ to the layout.
bool can_thread(const TextEditor& editor) { return editor.scene_ && editor.area_ && editor.areaMeasure_; }

}  // namespace

bool is_area_text(const Scene& scene, std::uint64_t nid) {
  const Node* n = scene_node(scene, nid);
  return n && n->is_element() && element_kind(n->name) == ElementKind::text && find_attr(*n, "data-norv-area");
}

std::string element_id_of(const Scene& scene, std::uint64_t nid) {
  const Node* n = scene_node(scene, nid);
  return n ? get_attr(*n, "id").str() : std::string();
}

std::uint64_t thread_next_of(const Scene& scene, std::uint64_t nid) {
  const Node* n = scene_node(scene, nid);
  if (!n) return 0;
  const auto& ref = get_attr(*n, kNext);
  return ref.empty() ? 0 : resolve_id_ref(scene, ref);
}

// Each step back scans the whole document. With links A to B and B to A, a start at A visits A, B,
// then A again and returns A; without the seen list it would never end.
std::uint64_t thread_head_of(const Scene& scene, std::uint64_t nid) {
  std::vector<std::uint64_t> seen;
  std::uint64_t cur = nid;
  for (;;) {
    if (std::find(seen.begin(), seen.end(), cur) != seen.end()) return cur;
    seen.push_back(cur);
    const std::uint64_t prev = thread_prev_of(scene, cur);
    if (!prev) return cur;
    cur = prev;
  }
}

// The node's own link is tested last, so a frame whose link is dangling still counts as threaded.
// Such a frame can be released but not used to create a thread.
bool is_threaded(const Scene& scene, std::uint64_t nid) {
  if (!scene_node(scene, nid)) return false;
  return thread_next_of(scene, nid) != 0 || thread_prev_of(scene, nid) != 0 || has_own_link(scene, nid);
}

ThreadCaps thread_caps(const Scene& scene, const std::vector<std::uint64_t>& selection) {
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : selection) {
    if (id) ids.push_back(id);
  }
  ThreadCaps caps;
  if (ids.size() >= 2) {
    const bool all_free =
        std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return is_area_text(scene, id) && !is_threaded(scene, id); });
    caps.create = all_free ? 1 : 0;
  }
  if (ids.size() == 1 && is_area_text(scene, ids[0]) && is_threaded(scene, ids[0])) {
    caps.release = 1;
    caps.remove = 1;
  }
  return caps;
}

bool threadCreate(TextEditor& editor, const std::vector<std::uint64_t>& frames) {
  if (!can_thread(editor)) return false;
  const Scene& scene = *editor.scene_;
  // The front frame has to be the editor's own, since it becomes the head and receives the joined
  // text.
  if (frames.size() < 2 || frames.front() != editor.elementId_) return false;
  for (const std::uint64_t id : frames) {
    if (!is_area_text(scene, id) || is_threaded(scene, id)) return false;
  }
  // The same frame twice would link it to itself.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (std::find(frames.begin() + static_cast<std::ptrdiff_t>(i) + 1, frames.end(), frames[i]) != frames.end()) {
      return false;
    }
  }

  IdAllocator ids(scene);
  std::vector<std::string> names;
  std::string joined;
  bool any = false;
  // Empty frames add no paragraph: texts "one", "" and "two" join to "one\ntwo", with a single
  // line feed between them.
  for (const std::uint64_t id : frames) {
    names.push_back(element_id_of(scene, id));
    const std::string text = decoded_text(scene, id);
    if (text.empty()) continue;
    if (any) joined += '\n';
    joined += text;
    any = true;
  }

  Transaction& tx = editor.session_.emplace(*editor.scene_, "Create Threaded Text");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Existing ids are kept so that other references to them still hold. Only frames without an id
    // get a new one, which the links below then need.
    if (!names[i].empty()) continue;
    names[i] = ids.next();
    tx.setAttr(frames[i], "id", names[i]);
  }
  // The last frame gets no link, and it has none of its own because threaded frames were refused
  // above.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) tx.setAttr(frames[i], kNext, names[i + 1]);
  tx.setAttr(frames.front(), kText, escape_xml_text(joined));
  reflowThread(editor, frames.front(), tx);
  return true;
}

bool threadRelease(TextEditor& editor) {
  if (!can_thread(editor)) return false;
  const Scene& scene = *editor.scene_;
  const std::uint64_t p = editor.elementId_;
  if (!is_area_text(scene, p)) return false;
  const std::uint64_t r = thread_prev_of(scene, p);
  const std::uint64_t s = thread_next_of(scene, p);
  const bool own_link = has_own_link(scene, p);
  if (!r && !s && !own_link) return false;
  const Node* pn = scene_node(scene, p);
  // Copied before the transaction opens, still escaped, so it can be handed to the next frame as
  // it is without decoding.
  const std::string stored = get_attr(*pn, kText);
  const bool had_styles = find_attr(*pn, "data-norv-charstyles") != nullptr;

  Transaction& tx = editor.session_.emplace(*editor.scene_, "Release Threaded Text");
  // Closes the gap. Releasing B from A, B, C makes A name C's id; releasing the last frame drops
  // its predecessor's link. When the head is released, the next frame becomes the head and must
  // take over the stored text, or the thread would lose it.
  if (r) {
    if (s) {
      tx.setAttr(r, kNext, element_id_of(scene, s));
    } else {
      tx.setAttr(r, kNext, std::nullopt);
    }
  } else if (s) {
    tx.setAttr(s, kText, stored);
  }
  tx.setAttr(p, kNext, std::nullopt);
  // With neighbours, the text stays with the thread and this frame is emptied. A frame that had
  // only a dangling link keeps its text and loses just the link.
  if (r || s) {
    tx.setAttr(p, kText, std::string());
    // The emptied frame's character styles described text it no longer
    // holds; left behind they would style whatever is typed into it next.
    if (had_styles) tx.setAttr(p, "data-norv-charstyles", std::nullopt);
  }
  // The remaining thread is laid out from its head, which has to be looked up when the released
  // frame had a predecessor. The released frame is no longer reached from there and gets its own
  // reflow below.
  if (r) {
    reflowThread(editor, thread_head_of(scene, r), tx);
  } else if (s) {
    reflowThread(editor, s, tx);
  }
  reflowThread(editor, p, tx);
  return true;
}

bool threadRemove(TextEditor& editor) {
  if (!can_thread(editor)) return false;
  const Scene& scene = *editor.scene_;
  if (!is_area_text(scene, editor.elementId_)) return false;
  const std::uint64_t head = thread_head_of(scene, editor.elementId_);

  std::vector<std::uint64_t> frames;
  std::vector<AreaFrame> rects;
  std::vector<AreaAttrs> attrs;
  // Collects the frames from the head, whichever frame the editor holds. The three lists share one
  // index, which the layout and the loop below depend on. The walk ends at a repeated frame or at
  // a link to something that is not area text.
  for (std::uint64_t id = head; id != 0;) {
    if (std::find(frames.begin(), frames.end(), id) != frames.end()) break;
    if (!is_area_text(scene, id)) break;
    frames.push_back(id);
    rects.push_back(area_frame_rect(editor, id));
    attrs.push_back(area_layout_attrs(editor, id));
    id = thread_next_of(scene, id);
  }
  // A lone frame still goes on when it has a link of its own, so that a dangling link can be
  // cleared.
  if (frames.size() < 2 && !has_own_link(scene, head)) return false;

  const std::string text = decoded_text(scene, head);
  // Laid out before any edit, while the head still holds the whole text and the links are intact.
  const AreaThreadLayout laid = layout_area_thread(text, rects, attrs, editor.areaMeasure_, nullptr);

  Transaction& tx = editor.session_.emplace(*editor.scene_, "Remove Threading");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i + 1 < frames.size()) {
      std::string shown;
      if (i < laid.frames.size()) {
        const AreaFrameLayout& f = laid.frames[i];
        // Takes the first consumed bytes of the frame's text, capped at its length: 12 bytes of
        // text with 5 consumed gives the first 5.
        shown = f.text.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(f.text.size(), f.consumed)));
      }
      tx.setAttr(frames[i], kText, escape_xml_text(shown));
    }
    if (has_own_link(scene, frames[i])) tx.setAttr(frames[i], kNext, std::nullopt);
  }
  // Runs after the loop has cut the links, so no frame is reflowed while a later one is still
  // attached.
  for (const std::uint64_t id : frames) reflowThread(editor, id, tx);
  return true;
}

bool threadLinkInto(TextEditor& editor, std::uint64_t target, Transaction& tx) {
  if (!can_thread(editor)) return false;
  const Scene& scene = *editor.scene_;
  const std::uint64_t q = editor.elementId_;
  if (!target || target == q || !is_area_text(scene, q) || !is_area_text(scene, target)) return false;

  // Follows the links onward from the target. Meeting the editor's frame means the new link would
  // close a loop. The seen list ends the walk when the target's own thread already loops
  // elsewhere.
  std::vector<std::uint64_t> seen;
  for (std::uint64_t id = target; id != 0; id = thread_next_of(scene, id)) {
    if (id == q) return false;
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) break;
    seen.push_back(id);
  }
  if (const std::uint64_t prev = thread_prev_of(scene, target); prev && prev != q) return false;
  if (thread_next_of(scene, q) == target) return false;
  // Looked up before the new link is written, as the thread's text is stored there.
  const std::uint64_t head = thread_head_of(scene, q);

  std::string name = element_id_of(scene, target);
  if (name.empty()) {
    name = IdAllocator(scene).next();
    tx.setAttr(target, "id", name);
  }
  const std::string t = decoded_text(scene, target);
  // The target's text becomes a new paragraph of the head's: "ab" and "cd" give "ab\ncd". An empty
  // head text takes the target's text without a leading line feed.
  if (!t.empty() && target != head) {
    const std::string ht = decoded_text(scene, head);
    tx.setAttr(head, kText, escape_xml_text(ht.empty() ? t : ht + "\n" + t));
  }
  tx.setAttr(q, kNext, name);
  reflowThread(editor, head, tx);
  return true;
}

bool threadLink(TextEditor& editor, std::uint64_t target) {
  // emplace would destroy a transaction already held in the session, so an open one is refused
  // first. scene_ is tested here because it is dereferenced before threadLinkInto makes its own
  // checks.
  if (!editor.scene_ || (editor.session_ && editor.session_->isOpen())) return false;
  Transaction& tx = editor.session_.emplace(*editor.scene_, "Link Threaded Text");
  if (!threadLinkInto(editor, target, tx)) {
    tx.rollback();
    editor.session_.reset();
    return false;
  }
  return true;
}

}  // namespace svgscene
