#pragma once
// Fonts and measuring for text edited on the canvas: the font an element
// resolves to through its ancestors, a character style applied over it, the
// measuring function handed to area-text layout, the process-wide area-text
// reflow hook, the area-frame hit test and the run of a text on a path.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_font.h"
#include "scene/text/text_on_path.h"

namespace svgscene {
class TextEngine;
}

namespace canvas {

// A presentation attribute overridden by the same property in the element's
// style attribute; empty when neither is set.
std::string norv_style_property(const svgscene::Node& element, std::string_view property);
// A "text" element carrying "data-norv-area" (any value, even empty).
bool norv_is_area_text_element(const svgscene::Node* node);
// Width and height of "data-norv-area" ("W,H"); false unless both are above 0.
bool norv_area_frame_size(const svgscene::Node& element, double& width, double& height);

// Letter or word spacing text in pixels for a font size: "normal" 0, "em"
// times the size, "pt" times 4/3, else the number.
double te_spacing_px(std::string_view text, double size);
// Applies one element's font properties over `font`; the text-anchor goes to
// `anchor` when given.
void te_apply_font_props(const svgscene::Node& element, svgscene::TextFont& font, int* anchor);
// The default font with the properties of every element from the root down
// to `nid` applied in that order; the anchor 0 unless one of them sets it.
void te_resolve_font(const svgscene::Node& root, std::uint64_t nid, svgscene::TextFont& font, int& anchor);
// A copy of `font` with the measuring keys of a character style applied.
svgscene::TextFont te_styled_font(const svgscene::TextFont& font, const svgscene::CharStyle& style);
// Equal for grouping measured runs (word spacing is not compared).
bool te_fonts_group_equal(const svgscene::TextFont& a, const svgscene::TextFont& b);

// The metrics of one measured line: the carets from the advances, started
// where the anchor (0 start, 1 middle, 2 end) puts the line at x.
svgscene::TextMetrics te_line_metrics(const std::vector<double>& advances, double x, int anchor, double y,
                                      double ascent, double descent);
// The caret nearest to x on a line of carets: a point exactly between two
// goes to the left one.
std::uint64_t te_hit_on_carets(const std::vector<double>& carets, double x);

// The text font an area-text measurement asks for.
svgscene::TextFont norv_area_text_font(const svgscene::AreaFont& font);
// A measuring function for area-text layout. It shares ownership of the
// engine, so it stays valid however long an editor keeps it.
svgscene::TextEditor::AreaMeasure NorvAreaMeasureWith(std::shared_ptr<svgscene::TextEngine> engine);
// Installs the area-text reflow hook into the scene core, once per process.
void NorvInstallAreaWrapReflow();
// The reflow hook itself: re-wraps an editable area text inside `tx`.
bool norv_area_wrap_reflow(svgscene::Scene& scene, svgscene::Transaction& tx, std::uint64_t nid,
                           const svgscene::TextEditor::AreaMeasure& measure);

// The area text whose frame holds the world point; the last in document
// order wins. 0 when none.
std::uint64_t norv_area_box_at(const svgscene::Node& root, svgscene::Point world);

// The decoded text of a subtree's text children, in document order.
std::string te_subtree_text(const svgscene::Node& node);
// The run of a text on a path: the path geometry, a chunk of runs cut at
// every change of element, the placement options, the content and the run
// font. False when the element is not a text on a path that can be laid out.
bool te_text_path_run(const svgscene::Node& root, svgscene::TextEngine& engine, const svgscene::Node& text,
                      const svgscene::Node** textPath, svgscene::TextPathGeom& geom, svgscene::TextChunk& chunk,
                      svgscene::TextPathOpts& opts, std::string& content, svgscene::TextFont& font);

}  // namespace canvas
