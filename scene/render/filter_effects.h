#pragma once
// Filter elements turned into image filter graphs: the filter region, the
// primitive walk with subregions, inputs, named results and colour spaces,
// each fe* primitive, and the private stylising effects. Also the value
// readers the masks share.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/filter/image_filter.h"
#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/render/render_parts.h"

namespace svgscene {

struct FilterEffect {
  gfx::ImageFilterPtr image_filter;
};

enum class FilterColorSpace { srgb = 0, linear_rgb = 1 };

struct FilterRegion {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FilterRegion&, const FilterRegion&) = default;
};

struct FilterResult {
  gfx::ImageFilterPtr filter;  // null: the source graphic
  FilterRegion subregion;
  FilterColorSpace space = FilterColorSpace::srgb;
};

enum class FilterInputKind {
  previous = 0,
  source_graphic = 1,
  source_alpha = 2,
  background_image = 3,
  background_alpha = 4,
  fill_paint = 5,
  stroke_paint = 6,
  named = 7,
};

struct FilterInput {
  FilterInputKind kind = FilterInputKind::previous;
  std::string name;  // only for `named`
};

enum class ShaderEffectKind { none = 0, duotone = 1, grain = 2, halftone = 3 };

struct FilterState {
  FilterRegion region;
  bool primitive_units_bbox = false;
  Rect bbox;
  double viewport_w = 0;
  double viewport_h = 0;
  std::unordered_map<std::string, FilterResult> named;
  FilterResult previous;
  bool has_previous = false;
};

struct LengthValue {
  double value = 0;
  bool present = false;
  bool percent = false;
};

// Attribute by local name read as a number or percentage (see the source).
LengthValue length_or_percent(const Node& node, std::string_view name);
// The attribute's colour, or `fallback` when empty or unparsable.
std::uint32_t color_attr_or(const Node& node, std::string_view name, std::uint32_t fallback);

FilterInput parse_filter_input(std::string_view text);
struct ResolvedInput {
  gfx::ImageFilterPtr filter;
  FilterColorSpace space = FilterColorSpace::srgb;
};
ResolvedInput resolve_filter_input(const FilterInput& input, const FilterState& state);
gfx::ImageFilterPtr filter_input_in_space(const FilterInput& input, FilterColorSpace wanted, const FilterState& state);
FilterRegion filter_input_subregion(const FilterInput& input, const FilterState& state);

// The filter region for the element box (steps of units and defaults).
FilterRegion filter_region(const Node& filter, const Rect& bbox, double viewport_w, double viewport_h);

// --- primitives ---
gfx::ImageFilterPtr build_filter_primitive(const Node& primitive, FilterColorSpace& space, const FilterRegion& subregion,
                                           FilterState& state, std::uint8_t& unsupported);
gfx::BlendMode composite_blend_mode(std::string_view op);
// Row-major 4x5 colour matrix for feColorMatrix's type and values.
std::array<float, 20> color_matrix_values(std::string_view type, const std::vector<double>& values);
// The 256-entry table of one feFuncX element; false when it gives no table.
bool transfer_table(const Node& func, std::array<std::uint8_t, 256>& table);
gfx::ColorChannel channel_selector(std::string_view text);
std::uint32_t lighting_color(const Node& primitive);
gfx::Point3 distant_light_direction(const Node& light);
gfx::Point3 light_point(double x, double y, double z, const FilterState& state);

// --- private stylising effects ---
struct ShaderEffectSettings {
  ShaderEffectKind kind = ShaderEffectKind::none;
  gfx::StylizeParams params;
};
// Reads the data-norv-sksl family; an unknown name sets `unsupported`.
ShaderEffectSettings read_shader_effect(const Node& filter, std::uint8_t& unsupported);
// The effect over the chain result (null: the source graphic).
gfx::ImageFilterPtr apply_shader_effect(const ShaderEffectSettings& settings, gfx::ImageFilterPtr input);

}  // namespace svgscene
