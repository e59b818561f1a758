#pragma once
// Helpers of the paint-server readers: the attribute map merged along an
// href chain (gradients and patterns inherit attributes from the elements
// they reference) and style-or-attribute lookups of stop properties.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scene/core/node.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"

namespace svgscene {

// Attribute local name -> raw value; the nearest element of the chain wins.
using MergedAttrs = std::unordered_map<std::string, std::string>;

// Elements visited along an href chain: the start element and at most 15
// more, so a reference cycle ends after 16 elements.
inline constexpr int kMaxHrefChain = 16;

// The start element and the elements its href chain reaches (unknown ids and
// empty hrefs end it); every attribute but "href" merged into `merged`.
std::vector<const Node*> walk_href_chain(const Ctx& ctx, const Node& start, MergedAttrs& merged);

// The merged value of `name`, or `fallback` when the chain does not set it.
std::string merged_attr(const MergedAttrs& merged, const std::string& name, const std::string& fallback);
// The node's inline style property when its style attribute sets it, else
// the attribute value, else the empty text.
std::string style_or_attr(const StyleMap& style, const Node& node, std::string_view name);

}  // namespace svgscene
