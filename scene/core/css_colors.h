#pragma once
// The 147 colour keywords of CSS Color Module Level 3 (the SVG 1.1 keywords,
// "gray" and "grey" spellings both), shared by the renderer's and the paint
// commands' colour readers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace svgscene {

// The 24-bit RGB value of a lower-case keyword; none for anything else,
// "transparent" and later-level keywords included.
std::optional<std::uint32_t> css3_named_color(std::string_view lower_name);

}  // namespace svgscene
