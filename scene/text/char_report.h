#pragma once
// The character style of a whole text element, as the character palette and
// the selection appearance report see it: the style of every visible run of
// text, merged key by key; a key on which runs differ reads " mixed".
#include <map>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/text/text_editor.h"

namespace svgscene {

// The marker of a key whose runs differ: a blank, then "mixed". No style
// value starts with a blank, so consumers compare against it exactly.
inline constexpr std::string_view kMixedStyleValue = " mixed";

// Appends one copy of the inherited style per visible run below `node`: a
// tspan's own non-empty entries (read against `font_size`) replace the
// inherited ones for its content; a text node that holds anything besides
// blanks, tabs, line feeds and carriage returns is a run. Content of any
// other element (links, text paths, titles) is not counted.
void collect_text_run_styles(const Node& node, const CharStyle& inherited, double font_size,
                             std::vector<CharStyle>& runs);

// The merged style of a text element over the eleven reported keys (fill,
// ff, fs, fw, fi, td, bs, tt, fv, ts, vf); a run without a value of its own
// takes the element's. With no visible run: the element's own style.
std::map<std::string, std::string> text_char_report(const Node& element);

}  // namespace svgscene
