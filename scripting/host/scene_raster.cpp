// Gradient definitions and the raster functions of `__scene`: size, pixels,
// placement and region averages of an image element's own bitmap.
#include <nlohmann/json.hpp>

#include "scene/core/path_geometry.h"
#include "scene/paint/gradient_commands.h"
#include "scene/structure/image/raster_sampling.h"
#include "scripting/host/run_ctx.h"

namespace svgscene {

namespace {

// An absent field or one of another type leaves out as it was, so a number written as a string,
// such as "5", counts as not given.
void read_number_field(const nlohmann::json& o, const char* key, std::optional<double>& out) {
  auto it = o.find(key);
  if (it != o.end() && it->is_number()) out = it->get<double>();
}

// A missing, non-string or unknown type falls back to linear, so the type alone does not make the
// call fail.
GradientKind gradient_kind(const nlohmann::json& o) {
  auto it = o.find("type");
  if (it == o.end() || !it->is_string()) return GradientKind::linear;
  const std::string t = it->get<std::string>();
  if (t == "radial") return GradientKind::radial;
  if (t == "sweep") return GradientKind::sweep;
  if (t == "conical") return GradientKind::conical;
  return GradientKind::linear;
}

// The scene's image element behind the handle that this run may sample.
const Node* sampled_image(RunCtx& ctx, std::uint64_t h) {
  // The other raster functions all come through here for their image, so the rules on which images
  // a run may sample stay in one place.
  const Ref r = resolve(ctx, h);
  if (r.kind != Ref::Kind::scene || !r.node->is_element() || local_name(r.node->name.view()) != "image")
    return nullptr;
  if (ctx.service) {
    // A script a model service wrote must not point an image at a local
    // file and read its pixels back: only what the document already showed.
    const std::string_view link = href(*r.node).view();
    const bool embedded = link.substr(0, 5) == "data:";
    // The key joins node id and link, as in "12", a newline and "photo.png". A link is therefore
    // accepted on the node that carried it when the set was filled, not on another node that is
    // given the same link.
    if (!embedded && !ctx.start_images.count(std::to_string(r.id) + '\n' + std::string(link))) return nullptr;
  }
  return r.node;
}

// Relative links resolve against no folder (refused): the host does not
// know the document's folder, and the working directory is never used.
constexpr std::string_view kNoBaseFolder;

}  // namespace

std::optional<std::string> scene_gradient_def(RunCtx& ctx, std::string_view json) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so fails the next test.
  const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
  if (!o.is_object() || !ctx.transaction) return std::nullopt;
  GradientSpec spec;
  spec.kind = gradient_kind(o);
  read_number_field(o, "startRadius", spec.start_radius);
  read_number_field(o, "endRadius", spec.end_radius);
  read_number_field(o, "focusOffset", spec.focus_offset);
  // Unlike the optional coordinates around it, the angle has a definite default, so it is read
  // into a local optional first and becomes 0 when absent.
  std::optional<double> angle;
  read_number_field(o, "angle", angle);
  spec.angle = angle.value_or(0);
  if (auto it = o.find("spreadMethod"); it != o.end() && it->is_string()) spec.spread = it->get<std::string>();
  read_number_field(o, "x1", spec.x1);
  read_number_field(o, "y1", spec.y1);
  read_number_field(o, "x2", spec.x2);
  read_number_field(o, "y2", spec.y2);
  read_number_field(o, "cx", spec.cx);
  read_number_field(o, "cy", spec.cy);
  read_number_field(o, "r", spec.r);
  read_number_field(o, "fx", spec.fx);
  read_number_field(o, "fy", spec.fy);
  if (auto it = o.find("stops"); it != o.end() && it->is_array()) {
    for (const auto& s : *it) {
      // Entries that are not objects are skipped before stops are counted: a list of one object
      // and one number has one stop, too few for a gradient.
      if (!s.is_object()) continue;
      GradientStop stop;
      stop.color = "#000000";
      if (auto v = s.find("offset"); v != s.end() && v->is_number()) stop.offset = v->get<double>();
      if (auto v = s.find("color"); v != s.end() && v->is_string()) stop.color = v->get<std::string>();
      if (auto v = s.find("opacity"); v != s.end() && v->is_number()) stop.opacity = v->get<double>();
      spec.stops.push_back(std::move(stop));
    }
  }
  // Checked before an id is taken, so a rejected definition does not use one up.
  if (spec.stops.size() < 2) return std::nullopt;
  const std::string id = scene_next_id(ctx);
  const PaintCommandResult r = insert_gradient_def(ctx.scene->root(), *ctx.transaction, spec, id);
  if (!r.ok || r.def_id.empty()) return std::nullopt;
  // The id handed back is the one the command reports, not the one proposed to it, and an empty
  // one counts as failure.
  return r.def_id;
}

std::optional<std::pair<int, int>> scene_raster_size(RunCtx& ctx, std::uint64_t h) {
  const Node* n = sampled_image(ctx, h);
  if (!n) return std::nullopt;
  const PixelSize s = image_pixel_size(*n, kNoBaseFolder);
  if (!s.ok) return std::nullopt;
  return std::make_pair(s.width, s.height);
}

// Coordinates are floored to the pixel that contains them: 3.9 reads pixel 3, while -0.2 becomes
// -1 and gives null.
std::optional<Rgba> scene_raster_pixel(RunCtx& ctx, std::uint64_t h, double x, double y) {
  const Node* n = sampled_image(ctx, h);
  if (!n || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const double fx = std::floor(x), fy = std::floor(y);
  // The limit of 1e9 keeps both values below the largest 32-bit int, about 2.147e9, so the casts
  // below cannot overflow. The image's real size is left to image_pixel_at.
  if (fx < 0 || fy < 0 || fx > 1e9 || fy > 1e9) return std::nullopt;
  const PixelSample s = image_pixel_at(*n, static_cast<int>(fx), static_cast<int>(fy), kNoBaseFolder);
  if (!s.ok) return std::nullopt;
  return Rgba{double(s.r), double(s.g), double(s.b), s.alpha};
}

// The pair's order matters: world to pixel first, pixel to world second, as fn_raster_matrix
// writes them out.
std::optional<std::pair<Mat3, Mat3>> scene_raster_matrix(RunCtx& ctx, std::uint64_t h) {
  const Node* n = sampled_image(ctx, h);
  if (!n) return std::nullopt;
  const ImagePixelMap m = image_pixel_map(*ctx.scene, *n, kNoBaseFolder);
  if (!m.ok) return std::nullopt;
  return std::make_pair(m.world_to_pixel, m.pixel_to_world);
}

// The region is either a rect or the outline of a node, and a usable rect wins when both are
// given. An array with fewer than four items does not count as a rect, so node is tried next.
std::optional<Rgba> scene_raster_average(RunCtx& ctx, std::uint64_t h, std::string_view json) {
  const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
  if (!o.is_object()) return std::nullopt;
  const Node* image = sampled_image(ctx, h);
  if (!image) return std::nullopt;
  PathData region;
  if (auto it = o.find("rect"); it != o.end() && it->is_array() && it->size() > 3) {
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) v[i] = (*it)[i].is_number() ? (*it)[i].get<double>() : 0;
    // Non-numeric items were read as 0, so a bad width or height ends here as well as a zero or
    // negative one.
    if (!(v[2] > 0 && v[3] > 0)) return std::nullopt;
    region = rect_path(v[0], v[1], v[2], v[3], 0, 0);
  } else if (auto nit = o.find("node"); nit != o.end() && nit->is_number()) {
    const double hv = nit->get<double>();
    if (!(hv >= 1) || !std::isfinite(hv)) return std::nullopt;
    const Ref r = resolve(ctx, static_cast<std::uint64_t>(hv));
    if (r.kind != Ref::Kind::scene) return std::nullopt;
    region = shape_path_data(*r.node);
    if (!region.segs.empty()) {
      // The outline is in the node's own coordinates, so its transforms are applied before it is
      // laid over the image.
      transform_path(region, scene_matrix(ctx, r.id));
    } else {
      // A node without an outline of its own is represented by its bounding box, which is used
      // without the transform applied above.
      const Rect box = handle_bbox(ctx, r.id);
      if (box.empty()) return std::nullopt;
      region = rect_path(box.xmin, box.ymin, box.xmax - box.xmin, box.ymax - box.ymin, 0, 0);
    }
  } else {
    return std::nullopt;
  }
  bool even_odd = false;
  if (auto it = o.find("evenOdd"); it != o.end() && it->is_boolean()) even_odd = it->get<bool>();
  int samples = 32;
  if (auto it = o.find("samples"); it != o.end() && it->is_number()) {
    const double s = it->get<double>();
    // Accepts values from 1 up to but not including 1e6 and drops the fraction, so 12.7 gives 12.
    // Others, such as 0 or -5, return to the default of 32 and do not fail the call.
    samples = s >= 1 && s < 1e6 ? static_cast<int>(s) : 32;
  }
  const PixelSample s = image_region_average(*ctx.scene, *image, region, even_odd, samples, kNoBaseFolder);
  if (!s.ok) return std::nullopt;
  return Rgba{double(s.r), double(s.g), double(s.b), s.alpha};
}

}  // namespace svgscene
