/*
 * Turns what the dialogs hold into values the commands can use, and computes the colours of a new
 * gradient mesh. The models do not reject input: numbers out of range are clamped or replaced by a
 * default, while a custom background colour passes through as typed. The free functions convert
 * units, read the stored blend steps and parse the mesh seed. An unreadable seed gives the same
 * fallback colour in the dialog's label and in the grid.
 */
#include "docmanager/object_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/paint/color_value.h"
#include "util/defaults.h"

namespace docmanager {

double NorvRasterizeDialogModel::effectivePPI() const {
  double ppi = 300;
  switch (resolution) {
    case Resolution::screen:
      ppi = 72;
      break;
    case Resolution::medium:
      ppi = 150;
      break;
    case Resolution::high:
      ppi = 300;
      break;
    case Resolution::other:
      ppi = customPPI;
      break;
  }
  // The finite test is needed beside the comparison, because NaN < 1 is false and NaN would
  // otherwise get through.
  if (!std::isfinite(ppi) || ppi < 1) return 300;
  return std::min(ppi, 2400.0);
}

std::string NorvFlattenTransparencyDialogModel::colorText() const {
  switch (background) {
    case Background::white:
      return "#FFFFFF";
    case Background::black:
      return "#000000";
    case Background::custom:
      return customHex;
  }
  // Reached only if the enum holds a number outside its names, which a cast from a form index
  // could produce.
  return "#FFFFFF";
}

NorvCreateGradientMeshDialogModel::Result NorvCreateGradientMeshDialogModel::result() const {
  // Testing for > 0 first sends negative values and NaN to 0; 25 becomes 0.25 and 150 becomes 1.
  const double h = highlightPercent > 0 ? std::min(highlightPercent, 100.0) / 100 : 0;
  return {std::clamp<std::int64_t>(rows, 1, 20), std::clamp<std::int64_t>(cols, 1, 20), appearance, h};
}

NorvObjectMosaicDialogModel::Result NorvObjectMosaicDialogModel::result() const {
  return {std::clamp<std::int64_t>(tilesWide, 1, 100),
          std::clamp<std::int64_t>(tilesHigh, 1, 100),
          spacingX > 0 ? spacingX : 0,
          spacingY > 0 ? spacingY : 0,
          grayscale,
          deleteRaster};
}

std::int64_t NorvBlendOptionsDialogModel::result() const { return std::clamp<std::int64_t>(steps, 1, 256); }

std::string NorvAverageAxisDialogModel::code() const {
  switch (axis) {
    case Axis::horizontal:
      return "y";
    case Axis::vertical:
      return "x";
    case Axis::both:
      return "both";
  }
  return "both";
}

double points_per_unit(std::string_view a) {
  if (a == "pc") return 12;
  if (a == "in") return 72;
  if (a == "mm") return 72 / 25.4;
  if (a == "cm") return 72 / 2.54;
  return 1;
}

double NorvOffsetPathDialogModel::offsetPoints() const { return offset * points_per_unit(unit); }

std::int64_t stored_blend_steps() {
  const std::optional<std::int64_t> v = kb::Defaults::standard()->intValue("norv_blend_steps");
  if (!v || *v <= 0) return 8;
  return std::min<std::int64_t>(*v, 256);
}

std::string mesh_seed_hex(std::string_view seed) {
  const std::optional<svgscene::RGB> c = svgscene::parse_color(seed);
  return svgscene::format_rgb_color(c.value_or(svgscene::RGB{}));
}

nlohmann::ordered_json mesh_color_grid(std::string_view seed, std::int64_t rows, std::int64_t cols,
                                       NorvCreateGradientMeshDialogModel::Appearance appearance, double highlight) {
  using Appearance = NorvCreateGradientMeshDialogModel::Appearance;
  const svgscene::RGB base = svgscene::parse_color(seed).value_or(svgscene::RGB{});
  // At least one cell each way, since nr and nc are divisors below.
  const std::int64_t nr = std::max<std::int64_t>(rows, 1), nc = std::max<std::int64_t>(cols, 1);
  nlohmann::ordered_json grid = nlohmann::ordered_json::array();
  // The loops include the end index because colours sit on corners: 4 rows have 5 lines of them.
  for (std::int64_t e = 0; e <= nr; ++e) {
    nlohmann::ordered_json row = nlohmann::ordered_json::array();
    for (std::int64_t i = 0; i <= nc; ++i) {
      // t is 0 on the border and grows to 1 at the middle. In a 4 by 4 mesh, corner i = 1, e = 2
      // gives 0.5 * 1 = 0.5. An odd count has no middle line, so t stays below 1, and a single row
      // or column leaves it 0 throughout.
      const double t = (1 - std::abs(2.0 * i / nc - 1)) * (1 - std::abs(2.0 * e / nr - 1));
      double g = 0;
      if (appearance == Appearance::toCenter) g = highlight * t;
      if (appearance == Appearance::toEdge) g = highlight * (1 - t);
      // Moves a channel the fraction g of its remaining way to white: 51 with g = 0.5 goes from
      // 0.2 to 0.6, which is 153. A channel already at 255 stays there.
      auto lift = [&](double c255) {
        const double c = std::clamp(c255 / 255, 0.0, 1.0);
        return std::clamp(c + (1 - c) * g, 0.0, 1.0) * 255;
      };
      row.push_back(
          {{"color", svgscene::format_rgb_color({lift(base.r), lift(base.g), lift(base.b)})}, {"opacity", 1.0}});
    }
    grid.push_back(std::move(row));
  }
  return grid;
}

}  // namespace docmanager
