#pragma once
// Text wrap: an area text that flows around other objects of the drawing.
// The area text lists its targets' ids in data-norv-wrap-targets and keeps
// data-norv-wrap-offset between them and its lines; each target names the
// area text back in data-norv-wrap-text. The commands work on a freshly made
// editor of the area text, check everything before they open their
// transaction in the editor's session, and leave it for the caller to commit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/scene.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// Which wrap commands a selection allows.
struct WrapCaps {
  std::uint8_t make = 0;
  std::uint8_t release = 0;
};

// Area text without character styles and not set by the paragraph engine.
bool wrap_eligible(const Scene& scene, std::uint64_t nid);
// The wrapped area text the selection names: a selected one with targets,
// else the one a selected target points back to; 0 for none.
std::uint64_t wrapped_area_text(const Scene& scene, const std::vector<std::uint64_t>& selection);
// Make: exactly one eligible area text, another non-text element, and no
// plain text. Release: the selection names a wrapped area text.
WrapCaps wrap_caps(const Scene& scene, const std::vector<std::uint64_t>& selection);
// The ids of a stored target list: pieces between blanks, tabs, line feeds
// and commas, trimmed, with one leading "#" dropped; empty pieces skipped.
std::vector<std::string> parse_wrap_targets(std::string_view text);

// Makes the editor's area text wrap around the given objects (texts, the
// area text itself and repeats skipped), replacing its former targets; a
// former target that pointed back at it loses that link. Undo label "Make
// Text Wrap"; false when nothing would change.
bool wrapMake(TextEditor& editor, const std::vector<std::uint64_t>& targets);
// Stops wrapping around the given nodes, or around every target when the
// list is empty. Undo label "Release Text Wrap".
bool wrapRelease(TextEditor& editor, const std::vector<std::uint64_t>& nodes);

}  // namespace svgscene
