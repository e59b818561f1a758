#pragma once
// Ready-made pattern tiles: the elements that draw one cell of a dots,
// stripes, grid, crosshatch, checker or image motif, and the markup text a
// palette keeps as a pattern's artwork. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svgscene {

enum class TileKind : std::int32_t {
  dots = 0,
  stripes = 1,    // vertical, the left half of the cell
  stripes_h = 2,  // horizontal, the top half
  stripes_d = 3,  // diagonal, bottom left to top right
  grid = 4,
  crosshatch = 5,
  checker = 6,
  image = 7,
};

struct TileSpec {
  TileKind kind = TileKind::dots;
  double size = 12;               // cell side in user units; at least 1 is used
  std::string color = "#000000";  // ink; empty means "#000000"
  std::string background;         // empty or "none": no background
  std::string href;               // image tiles
  double image_width = 0;
  double image_height = 0;
};

// One element to write: attributes in order; written as an empty-element tag
// when `self_closing` is set and `text` is empty.
struct MarkupElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool self_closing = true;
  std::string text;
};

struct TileMarkup {
  bool ok = false;
  std::vector<MarkupElement> elements;
  double width = 0;
  double height = 0;
  std::string error;
};

TileMarkup pattern_tile_elements(const TileSpec& spec);

// The kind a tile word names for the markup text: "dots" or the empty word,
// "stripes"/"stripes-v", "stripes-h", "stripes-d", "grid", "crosshatch",
// "checker" (exact, case-sensitive). No value for anything else, "image"
// included.
std::optional<TileKind> tile_kind_from_word(std::string_view word);
// The same for applying a pattern: "image" is the image kind and any other
// unknown word gives dots.
TileKind tile_kind_for_pattern(std::string_view word);

// The elements joined into markup text with nothing between them, values
// and texts escaped (& < > ").
std::string markup_elements_text(const std::vector<MarkupElement>& elements);

// The artwork text of a tile named by its word; no value when the size is
// not a positive finite number, the word names no drawn tile (an image
// included) or nothing was generated. An absent word means "dots", an absent
// colour "#000000", an absent background none.
std::optional<std::string> pattern_tile_markup(std::optional<std::string_view> word,
                                               std::optional<std::string_view> color,
                                               std::optional<std::string_view> background, double size);

}  // namespace svgscene
