#pragma once
// The frame of an area-text element beyond its rectangle and insets (which
// the editor reads itself): the rectangles its text flows around, resizing
// the frame with its linked shape, and laying a stored thread out into all
// its frames.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/transaction.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// An id reference with blanks, tabs, line feeds and carriage returns removed
// from both ends and then one leading '#'.
std::string normalize_id_ref(std::string_view text);

// The node with `id` in the editor's scene; null for id 0 or without a scene.
const Node* editor_node(const TextEditor& editor, std::uint64_t id);
// The node with `nid` in the scene; null for 0.
const Node* scene_node(const Scene& scene, std::uint64_t nid);

// Unites the geometry of `node` and its subtree, mapped by `matrix` (each
// child's own transform applied first), into `box`. Only outlines count;
// defs, title, metadata and desc are skipped with their contents.
void accumulate_geometry_bbox(const Node& node, const Mat3& matrix, Rect& box);

// The wrap obstacles of an area-text element in its own user space: the
// world box of every resolvable target of data-norv-wrap-targets mapped back
// through the element's transform, grown by data-norv-wrap-offset. Targets
// named twice count twice; the linked frame shape and the element itself
// never count.
std::vector<AreaObstacle> wrapObstacles(const TextEditor& editor, std::uint64_t element_id);

// The frames of the thread headed by `head`, in thread order: each one an
// existing element with data-norv-area, followed through
// data-norv-thread-next until a link is missing, dangling or already seen.
std::vector<std::uint64_t> area_thread_frames(const TextEditor& editor, std::uint64_t head);

// Moves and sizes the edited frame (width and height at least 1), keeps the
// linked shape half a unit inside it and lays the text out again, all in the
// editor's session. Nothing unless the editor edits area text with a
// measurer and the element exists.
void resizeArea(TextEditor& editor, double x, double y, double width, double height);

// The same edits recorded into the caller's preview transaction. False,
// changing nothing, while the editor has a session of its own or cannot
// resize.
bool resizeAreaInPreview(TextEditor& editor, Transaction& preview, double x, double y, double width, double height);

// Lays the head's stored text out over the thread it heads and rewrites
// every frame through `tx`: each frame's tail in data-norv-text, one line
// node per laid-out line, per-character styles on the head's lines only.
// A cycle of links is walked once; nothing without a measurer.
void reflowThread(TextEditor& editor, std::uint64_t head, Transaction& tx);

}  // namespace svgscene
