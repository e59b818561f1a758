// Raster images to vector artwork: tracing a selected image in place,
// tracing image data handed over as text and pasting the result, and the
// Object Mosaic (an image sampled on a grid into coloured rectangles).
// Decoding, tracing and building the scene objects are the scene engine's;
// this file turns the caller's settings into the engines' and shapes the
// answers.
#include "vectormodel/trace_ops.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/structure/image/convert_to_vector.h"
#include "scene/structure/image/image_decode.h"
#include "scene/structure/image/tracers.h"
#include "scene/structure/object_mosaic.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace fs = std::filesystem;

namespace {

// Both paths are relative to the "pallum" folder that norv_editor_resource_path adds. The script
// tracer needs the two files together; the native one is run without them.
constexpr std::string_view kTracerScript = "js/lib/imagetracer.js";
constexpr std::string_view kTracerDriver = "js/lib/trace_driver.js";

// Saturates instead of wrapping: 5000000000 becomes 2147483647, where a plain cast would yield an
// unrelated number. The clamp has to run in 64 bits, before the narrowing.
std::int32_t to_int32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Guards the folder held by resource_override. As a local static it is created on first use, so it
// also works when called during the start-up of other static objects.
std::mutex& resource_mutex() {
  static std::mutex m;
  return m;
}

// Hands out a reference to shared state, so the caller must hold resource_mutex for as long as it
// uses it. No value means "search"; an empty string is a value and turns the search off.
std::optional<std::string>& resource_override() {
  static std::optional<std::string> folder;
  return folder;
}

std::string searched_resource_folder() {
  std::error_code ec;
  // Linux keeps a link to the running executable here. The error_code overload reports a failure
  // without throwing, and the answer is then "".
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  // The first existing folder wins. For /opt/app/bin/prog the order is /opt/app/bin/resources,
  // /opt/app/resources, then /opt/app/share/tavelle/resources. Nothing is remembered, so each call
  // searches again.
  for (const fs::path& candidate :
       {dir / "resources", dir.parent_path() / "resources", dir.parent_path() / "share" / "tavelle" / "resources"}) {
    // A candidate that cannot be examined yields false and is passed over like a missing one.
    if (fs::is_directory(candidate, ec)) return candidate.string();
  }
  return {};
}

// The first node of the list that is an image Object Mosaic can work on.
std::uint64_t first_mosaic_target(const svgscene::Scene& scene, const NodeIds& nids) {
  // List order decides between several images, and 0 says that none qualifies.
  for (const std::uint64_t nid : nids)
    if (svgscene::is_mosaic_target(scene, nid)) return nid;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

svgscene::TraceOptions norv_make_trace_options(const std::optional<std::string>& mode, std::int64_t colors,
                                               std::int64_t pathomit, std::int64_t blur, double ltres, double qtres,
                                               const std::optional<std::string>& engine, std::int64_t colorPrecision,
                                               std::int64_t filterSpeckle, std::int64_t cornerThreshold) {
  // Starts from the engine's defaults; a value out of range is skipped below, which leaves its
  // default in place.
  svgscene::TraceOptions o;
  const std::string m = mode.value_or("color");
  o.mode = m == "gray" ? 1 : m == "bw" ? 2 : 0;
  if (colors >= 1) o.colors = to_int32(colors);
  // A NaN fails this comparison as well, so it keeps the default too.
  if (ltres > 0) o.ltres = ltres;
  if (qtres > 0) o.qtres = qtres;
  // Here 0 is a setting of its own, unlike for colors, so only a negative number keeps the
  // default.
  if (pathomit >= 0) o.pathomit = to_int32(pathomit);
  // Blur is written in every case: a negative value turns it to 0 and does not fall back to the
  // default.
  o.blur = blur < 0 ? 0 : static_cast<double>(blur);
  o.engine = engine && *engine == "hq" ? 1 : 0;
  if (colorPrecision >= 1) o.colorPrecision = to_int32(colorPrecision);
  if (filterSpeckle >= 0) o.filterSpeckle = to_int32(filterSpeckle);
  if (cornerThreshold >= 1) o.cornerThreshold = to_int32(cornerThreshold);
  return o;
}

void norv_set_resource_folder(std::optional<std::string> folder) {
  // The lock lets the folder be changed while another thread reads it through
  // norv_resource_folder.
  const std::lock_guard<std::mutex> lock(resource_mutex());
  resource_override() = std::move(folder);
}

std::string norv_resource_folder() {
  {
    // The folder is copied out under the lock, and the block ends before the search, so the mutex
    // is not held during file system calls.
    const std::lock_guard<std::mutex> lock(resource_mutex());
    if (resource_override()) return *resource_override();
  }
  return searched_resource_folder();
}

std::string norv_editor_resource_path(std::string_view relative) {
  const std::string folder = norv_resource_folder();
  // Without this test an unknown folder would produce a path relative to the working directory.
  // `relative` must not start with a slash, as joining an absolute path discards the folder in
  // front of it.
  if (folder.empty()) return {};
  return (fs::path(folder) / "pallum" / fs::path(relative)).string();
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

Keys NorvSkiaModel::masterTraceSelectedImage(const Keys& keys, const std::optional<std::string>& mode,
                                             std::int64_t colors, std::int64_t pathomit, std::int64_t blur,
                                             double ltres, double qtres, const std::optional<std::string>& engine,
                                             std::int64_t colorPrecision, std::int64_t filterSpeckle,
                                             std::int64_t cornerThreshold) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    // The first key that names an image element is traced and the others are ignored. A namespace
    // prefix on the element name does not matter.
    std::uint64_t image = 0;
    for (const std::uint64_t nid : norv_nids_from_keys(*scene, keys)) {
      const svgscene::Node* n = svgscene::find_node(scene->root(), nid);
      if (n != nullptr && n->is_element() && svgscene::local_name(n->name) == "image") {
        image = nid;
        break;
      }
    }
    if (image == 0) return {};
    const svgscene::TraceOptions options = norv_make_trace_options(
        mode, colors, pathomit, blur, ltres, qtres, engine, colorPrecision, filterSpeckle, cornerThreshold);
    const std::string library = norv_editor_resource_path(kTracerScript);
    const std::string driver = norv_editor_resource_path(kTracerDriver);
    // Only the script tracer needs the resource files, so the "hq" engine still works when no
    // resource folder is known.
    if (options.engine != 1 && (library.empty() || driver.empty())) return {};
    const svgscene::TraceResult r = svgscene::convert_image_to_vector(*scene, image, options, library, driver);
    // An id of 0 names no node, so it counts as a failure even when the conversion reports
    // success.
    if (!r.ok || r.nid == 0) return {};
    return norv_keys_from_nids(*scene, {r.nid});
  });
}

Keys NorvSkiaModel::masterTraceImage(const std::optional<std::string>& image, const std::optional<std::string>& mode,
                                     std::int64_t colors, std::int64_t pathomit, std::int64_t blur, double ltres,
                                     double qtres, const std::optional<std::string>& engine,
                                     std::int64_t colorPrecision, std::int64_t filterSpeckle,
                                     std::int64_t cornerThreshold, const std::optional<svgscene::Point>& centerAt) {
  return no_throw(Keys{}, [&]() -> Keys {
    // The document is needed only for the paste at the end, but testing it first avoids decoding
    // and tracing for nothing.
    if (_st->doc.master == nullptr || !image || image->empty()) return {};
    const svgscene::DecodedImage decoded = svgscene::decode_image_source(*image);
    // The decoder's sides are unsigned while the tracers take signed 32-bit ones; a larger side
    // would turn negative in the casts below.
    constexpr std::uint32_t kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (!decoded.ok || decoded.width < 1 || decoded.height < 1 || decoded.width > kMaxSide ||
        decoded.height > kMaxSide)
      return {};
    const auto w = static_cast<std::int32_t>(decoded.width), h = static_cast<std::int32_t>(decoded.height);
    const svgscene::TraceOptions options = norv_make_trace_options(
        mode, colors, pathomit, blur, ltres, qtres, engine, colorPrecision, filterSpeckle, cornerThreshold);
    svgscene::TraceOutput traced;
    // Both tracers answer in the same form, so the check and the paste after this choice serve
    // either engine.
    if (options.engine == 1) {
      traced = svgscene::trace_rgba_native(decoded.rgba, w, h, options);
    } else {
      const std::string library = norv_editor_resource_path(kTracerScript);
      const std::string driver = norv_editor_resource_path(kTracerDriver);
      if (library.empty() || driver.empty()) return {};
      traced = svgscene::trace_rgba_script(decoded.rgba, w, h, options, library, driver);
    }
    // A trace that succeeds but yields no SVG has nothing to paste.
    if (!traced.ok || traced.svg.empty()) return {};
    // The document is first touched here; decoding and tracing work on pixels alone, so every
    // earlier return leaves it unchanged.
    return masterPasteSVG(traced.svg, std::nullopt, std::string("top"), std::nullopt, centerAt,
                          std::string("Image Trace"));
  });
}

std::optional<Dict> NorvSkiaModel::masterMosaicTarget(const Keys& keys) const {
  return no_throw(std::optional<Dict>{}, [&]() -> std::optional<Dict> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const svgscene::Scene& scene = *_st->doc.master;
    // Picks with the same function as masterObjectMosaic, so the size reported belongs to the
    // image that call would work on for the same keys.
    const std::uint64_t nid = first_mosaic_target(scene, norv_nids_from_keys(scene, keys));
    if (nid == 0) return std::nullopt;
    // Dereferencing the result relies on is_mosaic_target having accepted this id just before.
    const svgscene::Rect r = svgscene::image_box(*svgscene::find_node(scene.root(), nid));
    if (r.empty()) return std::nullopt;
    // The size is that of the upright box around the transformed corners, not the image's own. An
    // image of 100 by 50 turned by 45 degrees reports about 106.07 both ways.
    const svgscene::Mat3 m = svgscene::accumulated_transform(scene.root(), nid);
    svgscene::Rect b;
    for (const svgscene::Point p : {svgscene::Point{r.xmin, r.ymin}, svgscene::Point{r.xmax, r.ymin},
                                    svgscene::Point{r.xmin, r.ymax}, svgscene::Point{r.xmax, r.ymax}})
      b.add_point(svgscene::map_point(m, p));
    if (b.empty()) return std::nullopt;
    Dict out = Dict::object();
    out["width"] = b.xmax - b.xmin;
    out["height"] = b.ymax - b.ymin;
    return out;
  });
}

Keys NorvSkiaModel::masterObjectMosaic(const Keys& keys, std::int64_t tilesWide, std::int64_t tilesHigh,
                                       double spacingX, double spacingY, bool grayscale, bool deleteRaster) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    const std::uint64_t image = first_mosaic_target(*scene, nids);
    if (image == 0) return {};
    svgscene::MosaicParams params;
    // At most 100 tiles a side, whatever the caller asks.
    params.tiles_wide = static_cast<std::int32_t>(std::clamp<std::int64_t>(tilesWide, 1, 100));
    // A count of 0 or less becomes 1, so the grid has between 1 and 10,000 tiles.
    params.tiles_high = static_cast<std::int32_t>(std::clamp<std::int64_t>(tilesHigh, 1, 100));
    params.spacing_x = spacingX;
    params.spacing_y = spacingY;
    params.delete_raster = deleteRaster;
    // Colours are sampled before the mosaic is built, since building it with delete_raster set is
    // meant to take the image away. Both calls get the same params, so that the colours match the
    // grid; grayscale matters only to the sampling.
    const std::optional<std::vector<std::string>> colors =
        svgscene::mosaic_tile_colors(*scene, image, params, grayscale, {});
    if (!colors) return {};
    const svgscene::MosaicResult r =
        svgscene::object_mosaic(*scene, image, params, *colors, norv_id_generator(*scene));
    if (!r.ok) return {};
    // Of the keys of the nodes reported, only the first is answered. The empty test keeps front()
    // valid.
    const Keys all = norv_keys_from_nids(*scene, r.nids);
    if (all.empty()) return {};
    return {all.front()};
  });
}

}  // namespace vectormodel
