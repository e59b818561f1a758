#pragma once
// The content of a text element gathered for character-by-character layout:
// its characters after white-space handling, one styled run per piece of
// character data, and the positions, rotations, length adjustments, text
// paths, baselines and decorations its elements give.
#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "scene/text/positioned_text.h"

namespace svgscene {

class TextEngine;

PositionedText collect_positioned_text(Ctx& ctx, TextEngine& engine, const Node& text, const ComputedStyle& style);

}  // namespace svgscene
