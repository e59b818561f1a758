#pragma once
// Commit upkeep: two passes that every commit runs before storing its step,
// so objects that depend on others follow an edit within the same undo step.
//
//  - Area-frame pass: an area text flows inside a sibling frame rect; when
//    either was touched, the frame is put back exactly on the text's area.
//  - Wrap pass: a text that wraps around other objects is laid out again
//    (through the process-wide reflow hook) when one of them changed.
//
// Undo and redo replay the recorded result; they never run these passes.
#include <cstdint>
#include <functional>

#include "scene/core/node.h"

namespace svgscene {

class Scene;
class Transaction;

// Re-wraps the text with the given node id through the transaction; returns
// whether it did (the passes ignore the result).
using AreaWrapReflow = std::function<bool(Scene&, Transaction&, std::uint64_t)>;

// Installs the process-wide reflow hook; an empty function clears it.
void set_area_wrap_reflow(AreaWrapReflow fn);
bool has_area_wrap_reflow();

// A "text" element carrying both data-norv-area-shape and data-norv-area.
bool is_area_text(const Node& node);

// The area-frame pass; commit runs it first.
void area_text_upkeep(Scene& scene, Transaction& tx);
// The wrap pass; commit runs it after the area-frame pass.
void text_wrap_upkeep(Scene& scene, Transaction& tx);

}  // namespace svgscene
