// Text on a path and small text queries of the master model: the type
// controls ask for the first text's size and whether the selection is area
// text or text on a path, and the Type on a Path options (start and end
// along the path, flip, alignment to the path, spacing, effect) are read
// and written here; the canvas writes them too while the user drags the
// start, end and flip handles.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gfx/contour_measure.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/core/gfx_bridge.h"    // to_sk_path
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

namespace {

// The text, its textPath child and the path it follows (null when the
// reference names no element).
struct TextPathParts {
  std::uint64_t text = 0;
  std::uint64_t textPath = 0;
  // Points into the scene the parts were collected from, so it holds only while that tree stays
  // unchanged. The two nids can be looked up again later.
  const svgscene::Node* path = nullptr;
};

// Looks at direct children only and takes the first match. The name is compared by its local part.
const svgscene::Node* text_path_child(const svgscene::Node& text) {
  for (const svgscene::Node& c : text.children)
    if (c.is_element() && svgscene::local_name(c.name) == "textPath") return &c;
  return nullptr;
}

// Exactly one key that names a text object.
const svgscene::Node* single_text(const svgscene::Scene& scene, const Keys& keys) {
  const NorvTextTargets targets = norv_collect_text_targets(scene, keys);
  // Both counts must be one. Several resolved keys are refused even if they yield one text, and so
  // is one key that yields several texts.
  if (targets.resolved.size() != 1 || targets.texts.size() != 1) return nullptr;
  return svgscene::find_node(scene.root(), targets.texts.front());
}

// Absent when the keys do not name exactly one text or that text has no textPath child. A textPath
// whose reference leads nowhere still gives parts, with a null path, so its other options stay
// readable and writable.
std::optional<TextPathParts> norv_text_path_parts(const svgscene::Scene& scene, const Keys& keys) {
  const svgscene::Node* text = single_text(scene, keys);
  if (text == nullptr) return std::nullopt;
  const svgscene::Node* tp = text_path_child(*text);
  if (tp == nullptr) return std::nullopt;
  TextPathParts parts{text->nid, tp->nid, nullptr};
  const auto& ref = svgscene::get_attr(*tp, "href");  // "xlink:href" too
  // Needs a "#" and at least one character after it. A bare "#" or a reference that starts with
  // anything else leaves the path null.
  if (ref.size() >= 2 && ref.front() == '#')
    parts.path = norv_element_by_id(scene.root(), std::string_view(ref).substr(1));
  return parts;
}

// The total length of the element's geometry, every contour as drawn (not
// closed by force); 0 without an element or geometry.
double norv_path_length(const svgscene::Node* element) {
  if (element == nullptr) return 0;
  const gfx::Path path = svgscene::to_sk_path(svgscene::shape_path_data(*element), 0);
  gfx::ContourMeasureIter iter(path, false, 1);
  double total = 0;
  while (const auto contour = iter.next()) total += contour->length();
  // Callers take 0 as an unknown length, and the setter then skips its upper limits.
  return std::isfinite(total) ? total : 0;
}

// An offset along the path: a number in user units, or a percentage of the
// path's length; 0 when it is not finite.
double offset_value(std::string_view text, double length) {
  // With a length of 400, "25%" gives 25 * 0.01 * 400 = 100, while "25" stays 25. Without a path
  // the length is 0, so a percentage comes out as 0.
  double v = svgscene::read_leading_number(text, 0);
  if (text.find('%') != std::string_view::npos) v = v * 0.01 * length;
  return std::isfinite(v) ? v : 0;
}

// The alignment name read back from a baseline when no name is stored.
std::string align_from_baseline(std::string_view baseline) {
  // Accepts more spellings than the setter writes: "hanging", "ideographic" and "middle" are read
  // as well. Anything else, a missing attribute included, is plain baseline.
  if (baseline == "text-before-edge" || baseline == "hanging") return "ascender";
  if (baseline == "text-after-edge" || baseline == "ideographic") return "descender";
  if (baseline == "central" || baseline == "middle") return "center";
  return "baseline";
}

// Three answers: true, false, or absent when the key is missing or holds neither a boolean nor a
// number, in which case the caller falls back to its default or leaves the attribute alone.
// Numbers count so that the 1 or 0 the options getter gives for "flip" can be passed back.
std::optional<bool> opt_flag(const Dict& opts, const char* key) {
  const auto it = opts.find(key);
  if (it == opts.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return std::nullopt;
}

// Hundredths, halves away from zero, in shortest form ("12.35" for 12.345).
std::string hundredths_text(double v) { return svgscene::format_number_g(std::round(v * 100) / 100); }

}  // namespace

double NorvSkiaModel::masterFirstTextFontSize(const Keys& keys) const {
  return no_throw(0.0, [&] {
    const svgscene::Scene* scene = norvTextSceneForNids(keys);
    if (scene == nullptr) return 0.0;
    const NorvTextTargets targets = norv_collect_text_targets(*scene, keys);
    // Must come before the front() below, which needs at least one text.
    if (!targets.found) return 0.0;
    const svgscene::Node* first = svgscene::find_node(scene->root(), targets.texts.front());
    if (first == nullptr) return 0.0;
    const double size = svgscene::attr_number(*first, "font-size", 0);
    return std::isfinite(size) && size > 0 ? size : 0.0;
  });
}

bool NorvSkiaModel::masterSelectionIsAreaText(const Keys& keys) const {
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    const svgscene::Node* text = single_text(*_st->doc.master, keys);
    // The mere presence of the attribute decides; its value is not looked at.
    return text != nullptr && svgscene::find_attr(*text, "data-norv-area") != nullptr;
  });
}

bool NorvSkiaModel::masterSelectionIsTextOnPath(const Keys& keys) const {
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    const svgscene::Node* text = single_text(*_st->doc.master, keys);
    // A textPath child is enough, even when the path it refers to cannot be found.
    return text != nullptr && text_path_child(*text) != nullptr;
  });
}

std::optional<Dict> NorvSkiaModel::masterTextOnPathOptions(const Keys& keys) const {
  return no_throw(std::optional<Dict>(), [&]() -> std::optional<Dict> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const std::optional<TextPathParts> parts = norv_text_path_parts(*_st->doc.master, keys);
    if (!parts) return std::nullopt;
    const svgscene::Node* tp = svgscene::find_node(_st->doc.master->root(), parts->textPath);
    if (tp == nullptr) return std::nullopt;
    const double length = norv_path_length(parts->path);

    const auto& start_text = svgscene::get_attr(*tp, "startOffset");
    const double start = start_text.empty() ? 0 : offset_value(start_text, length);
    std::string align = svgscene::get_attr(*tp, "data-norv-tp-align");
    // The stored name wins; the baseline is consulted only when there is none.
    if (align.empty()) align = align_from_baseline(svgscene::get_attr(*tp, "dominant-baseline"));
    double spacing = svgscene::attr_number(*tp, "letter-spacing", 0);
    if (!std::isfinite(spacing)) spacing = 0;
    const auto& end_text = svgscene::get_attr(*tp, "data-norv-tp-end");
    // -1 means no end is set, since 0 is a valid offset. The value is not read through
    // offset_value, which would turn a non-finite number into 0 and so report an end at the start
    // of the path.
    double end = -1;
    if (!end_text.empty()) {
      end = svgscene::read_leading_number(end_text, 0);
      if (end_text.find('%') != std::string::npos) end = end * 0.01 * length;
      if (!std::isfinite(end) || end < 0) end = -1;
    }
    std::string effect = svgscene::get_attr(*tp, "data-norv-tp-effect");
    if (effect.empty()) effect = "rainbow";

    Dict d = Dict::object();
    d["isTextPath"] = 1;
    d["align"] = norv_text_result(align).value_or("baseline");
    d["flip"] = svgscene::get_attr(*tp, "data-norv-tp-flip") == "1" ? 1 : 0;
    d["startOffset"] = start;
    d["endOffset"] = end;
    d["pathLength"] = length;
    d["spacing"] = spacing;
    d["effect"] = norv_text_result(effect).value_or("rainbow");
    d["canFlip"] = parts->path != nullptr ? 1 : 0;
    return d;
  });
}

// Changes only the options present in opts. Default values are stored by removing the attribute,
// which the getter reads back as the same default.
bool NorvSkiaModel::masterSetTextOnPathOptions(const Keys& keys, const Dict& opts) {
  if (!opts.is_object() || opts.empty()) return false;
  return no_throw(false, [&] {
    // Tested before beginEdit so that a refused selection starts no edit.
    if (_st->doc.master == nullptr || !norv_text_path_parts(*_st->doc.master, keys)) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    // Collected again because the nids and the path pointer must belong to the scene being edited.
    const std::optional<TextPathParts> parts = norv_text_path_parts(*scene, keys);
    if (!parts) return false;
    const bool can_flip = parts->path != nullptr && parts->path->nid != 0;
    // The length and can_flip are taken from the path before the first setAttr, so the pointer is
    // not used once the tree changes.
    const double length = norv_path_length(parts->path);
    const std::uint64_t tp = parts->textPath;

    const std::optional<std::string> label = norv_opt_text(opts, "label");
    svgscene::Transaction tx(*scene, label && !label->empty() ? *label : std::string("Type on a Path Options"));

    if (std::optional<double> t = norv_opt_number(opts, "startOffset")) {
      // A negative start survives only with allowOverhang, while the upper limit applies either
      // way. On a path of length 200, 250 becomes 200, and -15 becomes 0, or stays -15 with
      // overhang.
      const bool overhang = opt_flag(opts, "allowOverhang").value_or(false);
      if (!std::isfinite(*t) || (*t < 0 && !overhang)) *t = 0;
      if (length > 0 && *t > length) *t = length;
      if (*t == 0)
        tx.setAttr(tp, "startOffset", std::nullopt);
      else
        tx.setAttr(tp, "startOffset", hundredths_text(*t));
    }
    if (const std::optional<double> t = norv_opt_number(opts, "endOffset")) {
      // An end at or past the path's length is the same as no end, so the attribute goes, as it
      // does for the -1 the getter reports. On a length of 200, 200 removes it and 120.456 is
      // stored as "120.46".
      if (!std::isfinite(*t) || *t < 0 || (length > 0 && *t >= length))
        tx.setAttr(tp, "data-norv-tp-end", std::nullopt);
      else
        tx.setAttr(tp, "data-norv-tp-end", hundredths_text(*t));
    }
    // Skipped when the path is missing; the remaining options are still applied.
    if (const std::optional<bool> flip = opt_flag(opts, "flip"); flip && can_flip)
      tx.setAttr(tp, "data-norv-tp-flip", *flip ? std::optional<std::string_view>("1") : std::nullopt);
    if (const std::optional<std::string> align = norv_opt_text(opts, "align")) {
      // Stays absent for "baseline" and for unknown names, which removes both attributes below.
      // They must change together, because the getter trusts the stored name over the baseline and
      // a stale one would hide the new alignment.
      std::optional<std::string_view> baseline;
      if (*align == "ascender")
        baseline = "text-before-edge";
      else if (*align == "descender")
        baseline = "text-after-edge";
      else if (*align == "center")
        baseline = "central";
      tx.setAttr(tp, "dominant-baseline", baseline);
      tx.setAttr(tp, "data-norv-tp-align", baseline ? std::optional<std::string_view>(*align) : std::nullopt);
    }
    // Negative spacing is kept, and unlike the offsets the value is not rounded to hundredths.
    if (std::optional<double> w = norv_opt_number(opts, "spacing")) {
      if (!std::isfinite(*w)) *w = 0;
      if (*w == 0)
        tx.setAttr(tp, "letter-spacing", std::nullopt);
      else
        tx.setAttr(tp, "letter-spacing", svgscene::format_number_g(*w));
    }
    if (const std::optional<std::string> effect = norv_opt_text(opts, "effect")) {
      if (effect->empty() || *effect == "rainbow")
        tx.setAttr(tp, "data-norv-tp-effect", std::nullopt);
      else
        tx.setAttr(tp, "data-norv-tp-effect", *effect);
    }
    tx.commit();
    // Means the selection was accepted, not that an attribute changed: opts holding only unknown
    // keys also end here.
    return true;
  });
}

}  // namespace vectormodel
