/*
 * Turns a set of image effect settings into an SVG filter for each selected element, or takes such
 * filters away again. Settings are first brought into range, and that cleaned copy decides between
 * the two paths, drives the primitives and is stored as text on the filter. Both paths work inside
 * one transaction, and elements and filter ids are matched by position.
 */
#include "scene/paint/image_filters.h"

#include <algorithm>
#include <cmath>

#include "scene/path/stroke_builders.h"

namespace svgscene {

namespace {

// Four rows of five numbers, one row per output channel. The first three rows are equal and their
// weights add up to 1, so red, green and blue get the same value and white stays white. The last
// row keeps alpha.
constexpr const char* kGrayMatrix = "0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0";
constexpr const char* kSepiaMatrix =
    "0.393 0.769 0.189 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 0 0 0 1 0";

// NaN needs its own test because std::clamp compares, and with NaN each comparison is false, so it
// would pass through.
double clamp_unit(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -1.0, 1.0);
}

ImageFilterParams clamped(const ImageFilterParams& p) {
  ImageFilterParams c = p;
  c.brightness = clamp_unit(p.brightness);
  c.contrast = clamp_unit(p.contrast);
  c.saturation = clamp_unit(p.saturation);
  // A blur that is not a number would write "0"; treat it as no blur.
  c.blur = (std::isfinite(p.blur) && p.blur > 0) ? p.blur : 0;
  return c;
}

// Exact comparison with 0 is enough once clamped has run, which has already turned NaN and
// negative blur into 0.
bool neutral(const ImageFilterParams& p) {
  return p.brightness == 0 && p.contrast == 0 && p.saturation == 0 && p.blur == 0 && !p.grayscale && !p.sepia &&
         !p.invert;
}

// The order of the children is the order of the effects. The attributes passed here name no input,
// and SVG feeds such a primitive the result of the one before it. Reordering the steps would
// change the picture: with both flags set, sepia tints the already grey image.
Node build_filter(const ImageFilterParams& p, const std::string& id) {
  Node f = make_filter_element(id, p.blur > 3, {{"color-interpolation-filters", "sRGB"}},
                               {{"data-norv-imgfx", image_filter_settings(p)}});
  if (p.brightness != 0)
    f.children.push_back(make_component_transfer(
        {{"type", "linear"}, {"slope", "1"}, {"intercept", format_filter_number(p.brightness)}}));
  if (p.contrast != 0) {
    // The slope k keeps mid grey fixed, because k * 0.5 + (1 - k) / 2 is 0.5. A contrast of 0.5
    // gives c = 127.5 and k of about 2.95; -1 gives k = 0, a flat grey. As c is at most 255, the
    // divisor 259 - c stays positive.
    const double c = 255.0 * p.contrast;
    const double k = (c + 255.0) * 259.0 / ((259.0 - c) * 255.0);
    f.children.push_back(make_component_transfer(
        {{"type", "linear"}, {"slope", format_filter_number(k)}, {"intercept", format_filter_number((1 - k) / 2)}}));
  }
  // Shifts -1..1 to the 0..2 that saturate is given: -1 becomes 0, which is grey, and 1 becomes 2.
  if (p.saturation != 0)
    f.children.push_back(make_primitive(
        "feColorMatrix", {{"type", "saturate"}, {"values", format_filter_number(std::max(p.saturation + 1, 0.0))}}));
  if (p.grayscale) f.children.push_back(make_primitive("feColorMatrix", {{"type", "matrix"}, {"values", kGrayMatrix}}));
  if (p.sepia) f.children.push_back(make_primitive("feColorMatrix", {{"type", "matrix"}, {"values", kSepiaMatrix}}));
  // The table runs linearly from 1 to 0, so a channel value v becomes 1 - v.
  if (p.invert) f.children.push_back(make_component_transfer({{"type", "table"}, {"tableValues", "1 0"}}));
  if (p.blur > 0)
    f.children.push_back(make_primitive("feGaussianBlur", {{"stdDeviation", format_filter_number(p.blur)}}));
  return f;
}

}  // namespace

// There is no feFuncA child, so alpha passes through unchanged.
Node make_component_transfer(const std::vector<std::pair<std::string, std::string>>& attrs) {
  Node t = new_element("feComponentTransfer", {});
  for (const char* fn : {"feFuncR", "feFuncG", "feFuncB"}) t.children.push_back(make_primitive(fn, attrs));
  return t;
}

std::string image_filter_settings(const ImageFilterParams& p) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string s = "{\"grayscale\":";
  s += flag(p.grayscale);
  s += ",\"sepia\":";
  s += flag(p.sepia);
  s += ",\"invert\":";
  s += flag(p.invert);
  s += ",\"brightness\":" + format_filter_number(p.brightness);
  s += ",\"contrast\":" + format_filter_number(p.contrast);
  s += ",\"saturation\":" + format_filter_number(p.saturation);
  s += ",\"blur\":" + format_filter_number(p.blur);
  s += "}";
  return s;
}

CommandResult set_image_filter(Scene& scene, const std::vector<std::uint64_t>& elements,
                               const ImageFilterParams& params, const std::vector<std::string>& filter_ids) {
  CommandResult r;
  const std::vector<std::uint64_t> els = filter_targets(scene, elements, filter_ids.size(), r.error);
  if (!r.error.empty()) return r;
  const ImageFilterParams p = clamped(params);
  Transaction tx(scene, "Image Effects");
  if (p.remove || neutral(p)) {
    for (std::size_t i = 0; i < els.size(); ++i) {
      const std::string& id = filter_ids[i];
      const Node* n = find_node(scene.root(), els[i]);
      // A filter attribute that names some other filter is left alone. The test for the attribute
      // itself matters when the id is empty, since an element without a filter could then compare
      // equal.
      if (n != nullptr && url_ref_id(get_attr(*n, "filter")) == id && find_attr(*n, "filter") != nullptr)
        tx.setAttr(els[i], "filter", std::nullopt);
      // Elements outside the selection that share the filter keep it.
      remove_filter_if_unused(tx, scene, find_filter_by_id(scene.root(), id), id, 0);
    }
    return finish_filter_removal(tx);
  }
  return attach_filters(tx, scene, els, filter_ids, [&](const std::string& id) { return build_filter(p, id); });
}

}  // namespace svgscene
