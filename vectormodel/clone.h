#pragma once
// Copying objects inside a document: deep copies with fresh element ids, the
// area-text and thread links of copies re-pointed at the copies made with
// them, and private copies of the clip paths and masks a copy references
// elsewhere in the document.
//
// An operation that copies objects builds one IdAllocator over the master
// scene and one CloneIdMap, opens its transaction, then:
//   1. copies every source with norv_clone_reid (all copies before any is
//      changed, so the map is complete) and strips their keys;
//   2. for each copy: norv_remap_area_links, then
//      norv_clone_external_clip_defs, then inserts the copy.
#include <string>
#include <string_view>
#include <unordered_map>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/transaction.h"

namespace vectormodel {

// Old element id -> the id its copy got, for one copying operation. When an
// old id is copied twice the later copy wins.
using CloneIdMap = std::unordered_map<std::string, std::string>;

// A deep copy of `source` in which every node has node id 0 and every element
// with a non-empty id gets a fresh one from `ids` (pre-order: a group before
// its children), recorded in `map` when it is not null. Keys
// (data-norv-nid) are left for the caller to strip.
svgscene::Node norv_clone_reid(const svgscene::Node& source, svgscene::IdAllocator& ids, CloneIdMap* map);

// Re-points data-norv-area-shape, data-norv-area-text and
// data-norv-thread-next of the copy ("#id", or a bare id) at the copies of
// their targets; a link whose target was not copied is removed from the copy.
void norv_remap_area_links(svgscene::Node& copy, const CloneIdMap& map);

// For every clip-path or mask reference of the copy to a clipPath or mask
// element that was not copied with it: inserts, through `tx`, a copy of that
// definition with fresh ids as the last child of the definition's parent,
// and re-points the reference (and a data-norv-mask naming the same
// definition) at it. `root` is the master scene's document node.
void norv_clone_external_clip_defs(svgscene::Transaction& tx, const svgscene::Node& root,
                                   svgscene::IdAllocator& ids, svgscene::Node& copy, const CloneIdMap& map);

// The first element of the subtree, the start included, whose id equals `id`
// byte for byte; null when there is none.
const svgscene::Node* norv_find_element_by_id(const svgscene::Node& start, std::string_view id);

}  // namespace vectormodel
