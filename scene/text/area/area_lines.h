#pragma once
// Laid-out area-text lines as tspan children of the text element, so any SVG
// reader shows the result without knowing about frames, and the thread
// layout the text editor calls when it rewrites an area text.
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/char_styles.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// A positioned line: x, y, xml:space="preserve", text-anchor when anchored,
// textLength and lengthAdjust="spacing" when stretched. `escaped_text` must
// already be escaped for XML; an empty one gives a tspan without children.
Node line_tspan(const AreaLine& line, std::string_view escaped_text);

// The line with the editor's per-character styles: one child per run of
// equally styled code points (a styled tspan, or plain text when the run has
// no style).
Node styledLineNode(const TextEditor& editor, const AreaLine& line);

// The same from stored character-style runs (UTF-16 offsets into `text`,
// the whole text the line positions count in).
Node styled_line_from_runs(const std::string& text, const AreaLine& line, const std::vector<CharStyleRun>& runs,
                           double font_size);

// The thread layout of the editor's content over the given frames, as the
// editor's rewrite takes it: per frame its tail and its line nodes.
std::vector<AreaFrameLines> layout_area_thread_lines(const TextEditor& editor, const std::vector<AreaRect>& frames,
                                                     const std::vector<AreaAttrs>& attrs, bool styled_first_frame);

// Installs layout_area_thread_lines as the process-wide area layout of text
// editors (start-up, main thread).
void install_area_text_layout();

}  // namespace svgscene
