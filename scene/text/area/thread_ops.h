#pragma once
// Threaded area text: one text running through several frames in a fixed
// order. The thread lives only in the frames' attributes: each frame names
// the id of the next one in data-norv-thread-next; the previous frame is
// found by searching the document, and the head (the frame without a
// previous one) holds the whole text in data-norv-text.
//
// The commands work on a freshly made editor of one frame: they check
// everything first, open their transaction in the editor's session and leave
// it for the caller to commit (one undo step). They answer true when they
// changed the document and need area text with a measurer installed.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// Which thread commands a selection allows.
struct ThreadCaps {
  std::uint8_t create = 0;
  std::uint8_t release = 0;
  std::uint8_t remove = 0;
};

// An existing text element carrying data-norv-area (any value).
bool is_area_text(const Scene& scene, std::uint64_t nid);
// The node's id attribute; empty when the node or the attribute is missing.
std::string element_id_of(const Scene& scene, std::uint64_t nid);
// The element that data-norv-thread-next of the node names (need not be a
// frame); 0 when the link is absent, empty or dangling.
std::uint64_t thread_next_of(const Scene& scene, std::uint64_t nid);
// The frame heading the node's thread; in a loop of links the first node
// met twice.
std::uint64_t thread_head_of(const Scene& scene, std::uint64_t nid);
// Has a next or previous element, or at least a non-empty link of its own.
bool is_threaded(const Scene& scene, std::uint64_t nid);
// Create: two or more frames, none threaded. Release and remove: exactly one
// threaded frame. Ids of 0 are ignored.
ThreadCaps thread_caps(const Scene& scene, const std::vector<std::uint64_t>& selection);

// Joins unthreaded frames, in list order, into one thread headed by the
// editor's frame (the list's first); their texts become paragraphs of the
// head's text. Undo label "Create Threaded Text".
bool threadCreate(TextEditor& editor, const std::vector<std::uint64_t>& frames);
// Takes the editor's frame out of its thread, closing the gap; the frame is
// left empty. Undo label "Release Threaded Text".
bool threadRelease(TextEditor& editor);
// Splits the editor's whole thread into independent frames, each keeping
// the text it showed; the last keeps the overflow. Undo label "Remove
// Threading".
bool threadRemove(TextEditor& editor);
// Makes `target` follow the editor's frame, inside the caller's transaction.
// Refuses loops, a target that follows another frame, and a link that is
// already there. A target's own text is appended to the thread's text.
bool threadLinkInto(TextEditor& editor, std::uint64_t target, Transaction& tx);
// threadLinkInto in its own session "Link Threaded Text"; a refusal rolls it
// back and leaves no step. Refused while the editor has a session open.
bool threadLink(TextEditor& editor, std::uint64_t target);

}  // namespace svgscene
