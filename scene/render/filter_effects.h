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
  // The source graphic limited to the filter region (null: the layer content
  // as it is), and the background image inputs read (null: transparent).
  gfx::ImageFilterPtr source;
  gfx::ImageFilterPtr background;
  // The drawing context and the filtered element, for inputs that draw other
  // content (feImage, the background); null when building without them.
  Ctx* ctx = nullptr;
  const Node* element = nullptr;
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

// What build_filter needs to know of the element beyond its box: the drawing
// context (images and backgrounds draw through it) and the chain input the
// filter starts from (null: the element's own drawing).
struct FilterTarget {
  Ctx* ctx = nullptr;
  const Node* element = nullptr;
  gfx::ImageFilterPtr input;
};
FilterEffectPtr build_filter(const Node& filter, const Rect& box, double viewport_w, double viewport_h,
                             std::uint8_t& unsupported, const FilterTarget& target);
// A filter whose output is transparent: the element is not drawn.
FilterEffectPtr transparent_filter();

// feImage: the referenced image or element drawn into the subregion.
gfx::ImageFilterPtr fe_image_filter(const Node& primitive, const FilterRegion& subregion, const FilterState& state);
// The BackgroundImage of the filtered element: what its nearest ancestor with
// enable-background="new" drew before it, in the element's user space; null
// when there is no such ancestor or no context.
gfx::ImageFilterPtr background_image_filter(const FilterState& state);

// --- CSS filter functions (the filter property's list form) ---
struct FilterFunction {
  enum class Kind { url, blur, brightness, contrast, drop_shadow, grayscale, hue_rotate, invert, opacity, saturate, sepia };
  Kind kind = Kind::url;
  std::string url;      // url: the id
  double amount = 0;    // number/percentage, blur deviation, angle in degrees
  double dx = 0, dy = 0;  // drop-shadow offset
  bool current_color = true;  // drop-shadow without a colour uses currentColor
  std::uint32_t color = 0xFF000000u;
};
// Parses "url(#a) blur(2px) grayscale(50%)"; false when any item is invalid
// (the whole value is then ignored).
bool parse_filter_functions(std::string_view text, std::vector<FilterFunction>& out);
// The graph of one non-url function over `input` (null: the source graphic).
gfx::ImageFilterPtr filter_function_graph(const FilterFunction& f, gfx::ImageFilterPtr input,
                                          std::uint32_t current_color);

// --- primitives ---
// The inputs a primitive's default subregion joins (a column of the
// primitive table): none (the filter region: sources of their own, and
// feTile, which fills it), `in`, `in` and `in2`, or the `in` of each
// feMergeNode child. Names outside the table pass `in` through.
enum class FilterPrimitiveInputs : std::uint8_t { none, in, in_in2, merge_nodes };
FilterPrimitiveInputs filter_primitive_inputs(std::string_view lower_name);
gfx::ImageFilterPtr build_filter_primitive(const Node& primitive, FilterColorSpace& space, const FilterRegion& subregion,
                                           FilterState& state, std::uint8_t& unsupported);
gfx::BlendMode composite_blend_mode(std::string_view op);
// feBlend's mode keyword (case-sensitive); normal for anything unknown.
gfx::BlendMode fe_blend_mode(std::string_view mode);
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
