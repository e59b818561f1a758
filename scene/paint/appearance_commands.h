#pragma once
// Appearance commands: opacity, blend mode, knockout group, stroke alignment,
// stroke and text attributes and the generic attribute change. Appearance is
// kept as plain SVG attributes and inline style declarations so documents
// stay portable; private compositing settings use data-norv-* attributes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"

namespace svgscene {

// The attribute commands below answer with a CommandResult whose `changed`
// counts the attribute edits made (0 when every value was already there).

using StyleDeclarations = std::vector<std::pair<std::string, std::string>>;

// The undo label of an attribute edit: a fixed label for the well-known
// attributes, else one made from the name ("data-norv-foo_bar" gives
// "Foo Bar"; an empty result gives "Change").
std::string undo_label_for_attr(std::string_view name);

// `style` text into (lower-cased name, trimmed value) pairs; pieces without
// ":" or with an empty name are dropped.
StyleDeclarations parse_style_declarations(std::string_view text);
// "name: value;" pairs joined by one blank; empty list gives "".
std::string format_style_declarations(const StyleDeclarations& decls);

// Current blend mode of a node ("normal" when none is set).
std::string effective_blend_mode(const Node& node);
// Opacity from the inline style, else the attribute, else 1 (not clamped).
double node_opacity(const Node& node);

// Sets (or removes) the attribute and drops same-named declarations from
// the inline style, inside the caller's transaction.
void set_presentation_attribute(Transaction& tx, const Node& node, std::string_view name,
                                std::optional<std::string_view> value);

CommandResult set_attribute_on_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                     std::optional<std::string_view> value, const std::string& label);

CommandResult change_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                               std::optional<std::string_view> value);
CommandResult set_text_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                 std::optional<std::string_view> value);
CommandResult set_stroke_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                   std::string_view value);
CommandResult set_opacity(Scene& scene, const std::vector<std::uint64_t>& nids, double percent);
CommandResult set_blend_mode(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode);
CommandResult set_knockout(Scene& scene, const std::vector<std::uint64_t>& nids, bool on);
CommandResult set_stroke_align(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode);

// Every non-group element at or below `node` (groups are walked, not listed).
void collect_stroke_targets(const Node& node, std::vector<std::uint64_t>& out);

}  // namespace svgscene
