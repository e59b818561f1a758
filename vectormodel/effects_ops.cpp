// Blur, drop shadow and image effects of the master model. Each effect owns
// one filter element named after the object's own id ("<id>_blur",
// "norv_dropshadow_<id>", "norv_imgfx_<id>"), so applying it again edits the
// same filter instead of adding another. The image effects keep their
// settings on the filter element, and the effect controls read them back
// from there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>


#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/paint/blur_shadow.h"
#include "scene/paint/image_filters.h"
#include "util/string_ext.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;

namespace {

constexpr std::string_view kShadowPrefix = "norv_dropshadow_";
constexpr std::string_view kImageEffectsPrefix = "norv_imgfx_";
constexpr std::string_view kBlurSuffix = "_blur";
constexpr std::string_view kImageEffectsAttr = "data-norv-imgfx";

enum class FilterKind { shadow, image_effects };

bool is_filter_element(const Node& n) { return n.is_element() && svgscene::local_name(n.name) == "filter"; }

// Whether an element that is not a filter element carries `id`.
bool id_held_by_non_filter(const Node& root, std::string_view id) {
  bool held = false;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (held) return false;
    if (n.is_element() && !is_filter_element(n) && svgscene::get_attr(n, "id") == id) held = true;
    return !held;
  });
  return held;
}

bool is_kind(const Node& filter, FilterKind kind) {
  if (kind == FilterKind::image_effects) return svgscene::find_attr(filter, kImageEffectsAttr) != nullptr;
  return svgscene::find_child_by_tag(filter, "feDropShadow") != 0;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// "<wanted>_2", "<wanted>_3", ...: the first no element of the document
// carries and this call has not handed out yet.
std::string fresh_filter_id(const svgscene::Scene& scene, const std::string& wanted,
                            std::unordered_set<std::string>& handed_out) {
  std::unordered_set<std::string> used;
  svgscene::collect_element_ids(scene.root(), used);
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = wanted + "_" + std::to_string(n);
    if (used.count(candidate) == 0 && handed_out.insert(candidate).second) return candidate;
  }
}

// The id of the filter the effect of `kind` gives `element`: normally
// `wanted`. The filter commands replace a filter element of that id, but an
// element of another kind carrying it (a shape the user named
// "norv_imgfx_a", say) would be left beside the new filter with the same
// id; such an object's effect takes a fresh id instead, and keeps it on
// later calls while its "filter" still points at that filter.
std::string owned_filter_id(const svgscene::Scene& scene, const Node& element, const std::string& wanted,
                            FilterKind kind, std::unordered_set<std::string>& handed_out) {
  const Node& root = scene.root();
  if (!id_held_by_non_filter(root, wanted)) return wanted;
  const std::string ref = svgscene::url_ref_id(svgscene::get_attr(element, "filter"));
  if (starts_with(ref, wanted + "_") && !id_held_by_non_filter(root, ref)) {
    const std::uint64_t f = svgscene::find_filter_by_id(root, ref);
    const Node* filter = f != 0 ? svgscene::find_node(root, f) : nullptr;
    if (filter != nullptr && is_kind(*filter, kind)) return ref;
  }
  return fresh_filter_id(scene, wanted, handed_out);
}

// The filter id `set_blur` should create for `element` when it makes a new
// filter: "<id>_blur" unless some element already carries that id (another
// object's shape, or a blur filter this object no longer points at), which
// would then be doubled.
std::string blur_filter_id(const svgscene::Scene& scene, const Node& element, const std::string& wanted,
                           double deviation) {
  const Node& root = scene.root();
  const std::uint64_t f = svgscene::find_filter_by_id(root, svgscene::url_ref_id(svgscene::get_attr(element, "filter")));
  const Node* filter = f != 0 ? svgscene::find_node(root, f) : nullptr;
  // An existing blur filter is edited in place; no filter is made.
  if (filter != nullptr && svgscene::find_child_by_tag(*filter, "feGaussianBlur") != 0) return wanted;
  if (!(deviation > 0)) return wanted;
  std::unordered_set<std::string> used;
  svgscene::collect_element_ids(root, used);
  if (used.count(wanted) == 0) return wanted;
  std::unordered_set<std::string> handed_out;
  return fresh_filter_id(scene, wanted, handed_out);
}

// The elements of the resolved ids with the filter ids the effect owns; none
// when any object is missing or has no id (the effect then fails as a
// whole and writes nothing).
struct Targets {
  NodeIds nids;
  std::vector<std::string> filter_ids;
};

std::optional<Targets> effect_targets(const svgscene::Scene& scene, const NodeIds& nids, std::string_view prefix,
                                      FilterKind kind) {
  Targets t;
  std::unordered_set<std::string> handed_out;
  for (const std::uint64_t nid : nids) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr) return std::nullopt;
    const auto& id = svgscene::get_attr(*n, "id");
    if (id.empty()) return std::nullopt;
    t.nids.push_back(nid);
    t.filter_ids.push_back(owned_filter_id(scene, *n, std::string(prefix) + id, kind, handed_out));
  }
  return t;
}

Dict default_image_filter() {
  Dict d = Dict::object();
  for (const char* key : {"active", "grayscale", "sepia", "invert", "brightness", "contrast", "saturation", "blur"})
    d[key] = 0;
  return d;
}

}  // namespace

bool NorvSkiaModel::masterSetBlur(const Keys& keys, double stdDev) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const Node* n = svgscene::find_node(scene.root(), nids.front());
    if (n == nullptr) return false;
    const auto& id = svgscene::get_attr(*n, "id");
    if (id.empty()) return false;
    const std::string filter_id = blur_filter_id(scene, *n, id + std::string(kBlurSuffix), stdDev);
    return norv_command_ok(svgscene::set_blur(scene, nids.front(), filter_id, stdDev));
  });
}

bool NorvSkiaModel::masterDropShadow(const Keys& keys, double dx, double dy, double blur,
                                     const std::optional<std::string>& color, double opacity, bool remove) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const std::optional<Targets> t = effect_targets(scene, nids, kShadowPrefix, FilterKind::shadow);
    if (!t) return false;
    svgscene::DropShadowParams p;
    p.dx = dx;
    p.dy = dy;
    p.blur = blur;
    p.color = (color && kb::is_valid_utf8(*color)) ? *color : std::string("#000000");
    p.opacity = opacity;
    p.remove = remove;
    return norv_command_ok(svgscene::set_drop_shadow(scene, t->nids, p, t->filter_ids));
  });
}

bool NorvSkiaModel::masterImageFilter(const Keys& keys, bool grayscale, bool sepia, bool invert, double brightness,
                                      double contrast, double saturation, double blur, bool remove) {
  return norv_keyed_edit(*this, keys, [&](svgscene::Scene& scene, const NodeIds& nids) {
    const std::optional<Targets> t = effect_targets(scene, nids, kImageEffectsPrefix, FilterKind::image_effects);
    if (!t) return false;
    svgscene::ImageFilterParams p;
    p.grayscale = grayscale;
    p.sepia = sepia;
    p.invert = invert;
    p.brightness = brightness;
    p.contrast = contrast;
    p.saturation = saturation;
    p.blur = blur;
    p.remove = remove;
    return norv_command_ok(svgscene::set_image_filter(scene, t->nids, p, t->filter_ids));
  });
}

Dict NorvSkiaModel::masterGetImageFilter(const Keys& keys) const {
  return no_throw(default_image_filter(), [&]() -> Dict {
    Dict result = default_image_filter();
    const svgscene::Scene* scene = _st->doc.master.get();
    if (scene == nullptr) return result;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return result;
    const Node& root = scene->root();
    const Node* n = svgscene::find_node(root, nids.front());
    if (n == nullptr) return result;
    const auto& id = svgscene::get_attr(*n, "id");
    if (id.empty()) return result;
    const std::string wanted = std::string(kImageEffectsPrefix) + id;
    const auto& filter_attr = svgscene::get_attr(*n, "filter");
    if (filter_attr.find("#" + wanted) == std::string::npos) return result;
    const Node* fx = norv_element_by_id(root, wanted);
    // When another kind of element carries the id, the effect lives under
    // the fresh id the setter gave it, which the "filter" names.
    if (fx == nullptr || !is_filter_element(*fx)) {
      const std::string ref = svgscene::url_ref_id(filter_attr);
      if (starts_with(ref, wanted + "_"))
        if (const Node* alt = norv_element_by_id(root, ref); alt != nullptr && is_filter_element(*alt)) fx = alt;
    }
    if (fx == nullptr) return result;
    const auto& record = svgscene::get_attr(*fx, kImageEffectsAttr);
    if (record.empty()) return result;
    const Dict parsed = Dict::parse(record, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) return result;
    result["active"] = 1;
    for (const char* key : {"grayscale", "sepia", "invert", "brightness", "contrast", "saturation", "blur"}) {
      const auto it = parsed.find(key);
      if (it != parsed.end() && (it->is_number() || it->is_boolean())) result[key] = *it;
    }
    return result;
  });
}

}  // namespace vectormodel
