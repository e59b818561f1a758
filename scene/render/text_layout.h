#pragma once
// First stage of drawing a text element: its content turned into anchored
// chunks of styled spans, each span with its font request and ready-made
// fill and stroke paints. The text engine shapes and draws the chunks, or
// lays them along a path.
#include <cstdint>
#include <vector>

#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "scene/text/text_chunk.h"

namespace svgscene {

// Lays out one `text`, `tspan` or `textPath` element (styled `style`) into
// `chunks`. `chunk_index` is the current chunk (-1 for none yet) and x, y the
// current text position; all three are updated. A new chunk starts wherever
// an absolute x or y is given. Per-glyph positions, dx/dy, rotate and
// textLength are not laid out; they are counted under "text-advanced".
// When ctx.run_nodes is set, the text node of every span is appended to it.
void layout_text_chunks(Ctx& ctx, const Node& node, const ComputedStyle& style, std::vector<TextChunk>& chunks,
                        std::int32_t& chunk_index, double& x, double& y);

// Fills a span's font request, fill and stroke paints and typographic
// fields from a computed style (its text is left alone).
void style_text_span(Ctx& ctx, const ComputedStyle& style, TextSpan& span);

// Every span of every chunk, in order, joined into one chunk at (0, 0) with
// the given anchor (text on a path lays out one run of spans).
TextChunk join_chunk_spans(std::vector<TextChunk>&& chunks, int anchor);

}  // namespace svgscene
