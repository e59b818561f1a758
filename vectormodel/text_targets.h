#pragma once
// What the master model's text operations share: which of the given objects
// are text objects, the scene a text edit runs in, keeping a point text in
// place when its anchor changes, re-laying out multi-line and area text and
// dropping per-character overrides that an element-wide value replaces.
// Not for callers outside vectormodel/ and tests/vectormodel/.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/text/text_editor.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// The keys resolved in one scene and the text objects among them.
struct NorvTextTargets {
  NodeIds resolved;  // every key that names an element, in key order
  NodeIds texts;     // the resolved elements whose local name is "text"
  bool found = false;
};

// An element whose local name (after any prefix) is exactly "text". Spans,
// text paths and groups holding text are not text objects.
bool norv_is_text_element(const svgscene::Node& node);

NorvTextTargets norv_collect_text_targets(const svgscene::Scene& scene, const Keys& keys);

// The scene a text edit of `keys` runs in (the master scene when it holds any
// of them, else the registered photo text scene), with `targets` collected
// there. Null, and nothing ended, when there is no scene or no text object
// among the keys. When the scene is the master scene an open preview is
// rolled back before the targets are collected again, so the edit starts
// from the committed document.
svgscene::Scene* norv_text_scene_for_edit(NorvSkiaModel& model, const Keys& keys, NorvTextTargets& targets);

// The font a point text is measured in: its own family ("sans-serif" when
// none), size (16 when absent), weight, style, spacing, variation and
// stretch texts, horizontal scale (percent above 0, else 100) and kerning
// ("off" turns it off).
svgscene::AreaFont norv_point_text_font(const svgscene::Node& node);

// Moves a point text along x so that it stays where it is when its anchor
// becomes `newAnchor` (written by the caller afterwards): x grows by the
// change of anchor factor (start 0, middle 0.5, end 1) times the measured
// width. Area text, unknown nodes and texts that measure 0 stay put.
void norv_keep_anchor_position(svgscene::Transaction& tx, svgscene::Scene& scene, std::uint64_t nid,
                               std::string_view newAnchor);

// Regenerates the lines and runs of the multi-line and area texts among
// `nids` from their attributes, inside the caller's transaction. Other text
// is left as it is.
void norv_relayout_text(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids);

// Removes the style keys from every per-character run of the texts, inside
// the caller's transaction; nothing for an empty key list.
void norv_clear_char_style_keys(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids,
                                const std::vector<std::string>& keys);

// The attributes that change text metrics: font-family, font-weight,
// font-style, font-size, letter-spacing, word-spacing,
// font-variation-settings and font-stretch.
bool norv_is_char_style_attr(std::string_view name);

// The per-character style key an element-wide value of the attribute
// replaces ("font-family" -> "ff", ...); empty when there is none.
std::vector<std::string> norv_char_style_keys_for_attr(std::string_view name);

}  // namespace vectormodel
