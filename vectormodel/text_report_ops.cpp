// Text and paint reports of the master model: the character and paragraph
// palettes, the control palette, the area-text frame handles and the fill
// and stroke proxy read the selected text objects and the current paint
// here. Nothing is edited and no undo step is added.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/text/char_report.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

namespace {

constexpr std::size_t kSampleBytes = 512;

// The answer of masterTextAttrs when there is no text object to read.
Dict base_text_attrs() {
  Dict d = Dict::object();
  // These defaults cover every key that fill_from_text writes except sampleText, so a reader finds
  // the rest whether or not a text object is selected.
  d["isText"] = 0;
  d["family"] = "Helvetica";
  d["size"] = 24;
  d["isArea"] = 0;
  d["isTextPath"] = 0;
  // Holds the word "auto" or a number, depending on the text; leadingComputed is a number in both
  // cases.
  d["leading"] = "auto";
  d["leadingComputed"] = 0;
  d["tracking"] = 0;
  d["kerning"] = "auto";
  d["baseline"] = 0;
  d["hscale"] = 100;
  d["vscale"] = 100;
  d["align"] = "l";
  d["indentLeft"] = 0;
  d["indentRight"] = 0;
  d["indentFirst"] = 0;
  d["spaceBefore"] = 0;
  d["spaceAfter"] = 0;
  d["hyphenate"] = 0;
  d["bold"] = 0;
  d["italic"] = 0;
  d["variations"] = "";
  d["familyMixed"] = 0;
  d["sizeMixed"] = 0;
  d["boldMixed"] = 0;
  d["italicMixed"] = 0;
  d["variationsMixed"] = 0;
  d["caps"] = "none";
  // Neither fill_from_text nor masterTextAttrs writes caps or these keys afterwards, so they keep
  // the values set here in every answer.
  for (const char* key : {"baselineMixed", "capsMixed", "scriptMixed", "strike", "strikeMixed", "subscript",
                          "superscript", "underline", "underlineMixed"})
    d[key] = 0;
  return d;
}

double number_attr(const svgscene::Node& node, std::string_view name, double fallback) {
  return svgscene::attr_number(node, name, fallback);
}

// A scale in percent: 100 unless a finite number above 0.
double percent_attr(const svgscene::Node& node, std::string_view name) {
  const double v = number_attr(node, name, 100);
  return std::isfinite(v) && v > 0 ? v : 100;
}

// Text into the dictionary only when the caller can take it as text.
void set_text(Dict& d, const char* key, const std::string& value) {
  // A refused text leaves the dictionary as it was: a key with a default keeps it, and a key
  // without one, such as sampleText, stays absent.
  if (std::optional<std::string> text = norv_text_result(value)) d[key] = std::move(*text);
}

// The first 512 bytes of the text, never cutting a UTF-8 character; "" when
// the cut would leave nothing.
std::string sample_of(const std::string& text) {
  if (text.size() <= kSampleBytes) return text;
  // text[cut] is the first byte to be dropped, which exists because the text is longer than the
  // limit. While it is a continuation byte (10xxxxxx) the cut would split a character, so it moves
  // back to the lead byte. With three-byte characters throughout, 512 steps back to 510 and 170
  // whole characters remain.
  std::size_t cut = kSampleBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The exact word counts: a weight of "700" is reported as not bold, just as "oblique" below is not
// italic.
bool is_bold(const svgscene::Node& n) { return svgscene::get_attr(n, "font-weight") == "bold"; }
bool is_italic(const svgscene::Node& n) { return svgscene::get_attr(n, "font-style") == "italic"; }
bool has_text_path_child(const svgscene::Node& n) {
  // Looks at direct children alone, and ignores a namespace prefix on the element name.
  for (const svgscene::Node& c : n.children)
    if (c.is_element() && svgscene::local_name(c.name) == "textPath") return true;
  return false;
}

// Overwrites the defaults in d with the values of one text object. It expects d to come from
// base_text_attrs, because empty or refused texts are skipped and rely on the default already
// there.
void fill_from_text(Dict& d, const svgscene::Node& n) {
  d["isText"] = 1;
  const std::string sample = sample_of(norv_node_text_content(n));
  if (!sample.empty()) set_text(d, "sampleText", sample);
  if (const auto& family = svgscene::get_attr(n, "font-family"); !family.empty()) set_text(d, "family", family);
  // The corrected size is also the basis of the automatic leading below, so it has to be finite
  // and positive before that is worked out.
  double size = number_attr(n, "font-size", 24);
  if (!std::isfinite(size) || size <= 0) size = 24;
  d["size"] = size;
  // Presence is enough here, even with an empty value, while masterAreaTextBox needs a value it
  // can read a size from.
  d["isArea"] = svgscene::find_attr(n, "data-norv-area") != nullptr ? 1 : 0;
  d["isTextPath"] = has_text_path_child(n) ? 1 : 0;

  // The text and the number are both needed: an absent attribute, the word "auto" and a value that
  // reads as 0 all mean automatic leading.
  const auto& leading_text = svgscene::get_attr(n, "data-norv-leading");
  const double leading = number_attr(n, "data-norv-leading", 0);
  if (!leading_text.empty() && leading_text != "auto" && leading != 0) {
    d["leading"] = leading;
    d["leadingComputed"] = leading;
  } else {
    d["leading"] = "auto";
    // Automatic leading is 1.2 times the size, rounded to two decimals: a size of 13.37 gives
    // 16.044, reported as 16.04.
    d["leadingComputed"] = std::round(size * 1.2 * 100) / 100;
  }
  d["tracking"] = number_attr(n, "data-norv-tracking", 0);
  if (const auto& kerning = svgscene::get_attr(n, "data-norv-kerning"); !kerning.empty())
    set_text(d, "kerning", kerning);
  d["baseline"] = number_attr(n, "data-norv-baseline", 0);
  d["hscale"] = percent_attr(n, "data-norv-hscale");
  d["vscale"] = percent_attr(n, "data-norv-vscale");
  // An explicit alignment wins. Without one it is derived from text-anchor, where "start", an
  // absent value and anything unknown become "l".
  if (const auto& align = svgscene::get_attr(n, "data-norv-align"); !align.empty()) {
    set_text(d, "align", align);
  } else {
    const auto& anchor = svgscene::get_attr(n, "text-anchor");
    d["align"] = anchor == "middle" ? "c" : anchor == "end" ? "r" : "l";
  }
  d["indentLeft"] = number_attr(n, "data-norv-indent-left", 0);
  d["indentRight"] = number_attr(n, "data-norv-indent-right", 0);
  d["indentFirst"] = number_attr(n, "data-norv-indent-first", 0);
  d["spaceBefore"] = number_attr(n, "data-norv-space-before", 0);
  d["spaceAfter"] = number_attr(n, "data-norv-space-after", 0);
  // Truncated towards zero; a value beyond 64 bits cannot be a flag anyway.
  const double hyphenate = number_attr(n, "data-norv-hyphenate", 0);
  // The limit of 9e18 lies just below the 64-bit maximum of about 9.22e18; converting a double
  // outside that range, or one that is not finite, is undefined behaviour. A value of 1.7 becomes
  // 1 and 0.9 becomes 0.
  d["hyphenate"] = std::isfinite(hyphenate) && std::fabs(hyphenate) < 9e18 ? static_cast<std::int64_t>(hyphenate) : 0;
  d["bold"] = is_bold(n) ? 1 : 0;
  d["italic"] = is_italic(n) ? 1 : 0;
  if (const std::string v = norv_attr_or_style(n, "font-variation-settings"); !v.empty()) set_text(d, "variations", v);
}

// The frame size of "data-norv-area": "W" or "W,H", each at least 1 (a part
// that is not a finite number counts as 0 first).
void report_area_size(std::string_view text, double& w, double& h) {
  // from_chars leaves its output untouched when it fails, so both sizes start from a known 0.
  w = 0;
  h = 0;
  const char* const end = text.data() + text.size();
  const auto [after_w, ec_w] = std::from_chars(text.data(), end, w);
  if (ec_w != std::errc() || !std::isfinite(w)) w = 0;
  // The height is read only after a width that parsed and a comma directly behind it. "120,80"
  // gives 120 and 80, "120" gives 120 and 1, and "abc,50" gives 1 and 1.
  if (ec_w == std::errc() && after_w != end && *after_w == ',') {
    const auto [after_h, ec_h] = std::from_chars(after_w + 1, end, h);
    (void)after_h;
    if (ec_h != std::errc() || !std::isfinite(h)) h = 0;
  }
  // Raised last, so absent, failed, zero and negative parts all end up as 1.
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
}

}  // namespace

bool NorvSkiaModel::masterIsAreaTextWithFrame(const std::optional<std::string>& key) const {
  // Any exception inside becomes the first argument, so a failure reads as "no frame".
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr || !key || key->empty()) return false;
    // An id of 0 means that the key names no node, so the search is skipped.
    const std::uint64_t nid = norv_node_id_for_key(_st->doc.master->root(), *key);
    const svgscene::Node* node = nid == 0 ? nullptr : svgscene::find_node(_st->doc.master->root(), nid);
    if (node == nullptr || !norv_is_text_element(*node)) return false;
    return norv_area_partner(*_st->doc.master, *node, "data-norv-area-shape") != nullptr;
  });
}

std::optional<std::string> NorvSkiaModel::masterAreaTextBox(const std::optional<std::string>& key) const {
  return no_throw(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr || !key || key->empty()) return std::nullopt;
    const svgscene::Node& root = _st->doc.master->root();
    const std::uint64_t nid = norv_node_id_for_key(root, *key);
    const svgscene::Node* node = nid == 0 ? nullptr : svgscene::find_node(root, nid);
    if (node == nullptr || !norv_is_text_element(*node)) return std::nullopt;
    const auto& area = svgscene::get_attr(*node, "data-norv-area");
    if (area.empty()) return std::nullopt;
    double w = 0, h = 0;
    report_area_size(area, w, h);
    const double x = svgscene::attr_number(*node, "x", 0);
    const double y = svgscene::attr_number(*node, "y", 0);
    // The frame starts at the text's x and y in its own coordinates. All four corners are mapped
    // and then enclosed, because a rotated frame is no longer upright: 100 by 50 turned a quarter
    // is reported as 50 wide and 100 high.
    const svgscene::Mat3 m = svgscene::accumulated_transform(root, nid);
    svgscene::Rect box;
    for (const auto& [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x + w, y + h}, std::pair{x, y + h}})
      box.add_point({m.a * px + m.c * py + m.e, m.b * px + m.d * py + m.f});
    if (box.empty()) return std::nullopt;
    // Exact comparison without tolerance. A transform attribute on the text clears the flag even
    // if it changes nothing, such as a translation by 0.
    const bool identity = svgscene::find_attr(*node, "transform") == nullptr && m.a == 1 && m.b == 0 && m.c == 0 &&
                          m.d == 1 && m.e == 0 && m.f == 0;
    Dict out = Dict::object();
    out["x"] = box.xmin;
    out["y"] = box.ymin;
    out["w"] = box.xmax - box.xmin;
    out["h"] = box.ymax - box.ymin;
    out["identity"] = identity ? 1 : 0;
    return out.dump();
  });
}

Dict NorvSkiaModel::currentPaintForFamily(const std::optional<std::string>& family) const {
  Dict d = Dict::object();
  // Exactly "text" selects the text paints; no family or any other name selects the shape paints.
  const bool text = family && *family == "text";
  d["fill"] = text ? _st->paint.textFill : _st->paint.shapeFill;
  d["stroke"] = text ? _st->paint.textStroke : _st->paint.shapeStroke;
  return d;
}

Dict NorvSkiaModel::masterTextAttrs(const Keys& keys) const {
  return no_throw(base_text_attrs(), [&] {
    Dict d = base_text_attrs();
    // This scene need not be the master scene, so the nodes below are looked up in the scene
    // returned here.
    const svgscene::Scene* scene = norvTextSceneForNids(keys);
    if (scene == nullptr) return d;
    const NorvTextTargets targets = norv_collect_text_targets(*scene, keys);
    // front() on an empty list is undefined, so this test has to come before it.
    if (!targets.found) return d;
    const svgscene::Node* first = svgscene::find_node(scene->root(), targets.texts.front());
    if (first == nullptr) return d;
    // The values describe the first text; the further ones only raise the mixed flags.
    fill_from_text(d, *first);
    if (targets.texts.size() < 2) return d;

    // Each text is compared with the first one that can be found. That is enough, since texts that
    // all equal the reference also equal each other.
    const svgscene::Node* ref = nullptr;
    for (const std::uint64_t nid : targets.texts) {
      const svgscene::Node* n = svgscene::find_node(scene->root(), nid);
      if (n == nullptr) continue;
      if (ref == nullptr) {
        ref = n;
        continue;
      }
      if (svgscene::get_attr(*n, "font-family") != svgscene::get_attr(*ref, "font-family")) d["familyMixed"] = 1;
      // An absent size compares as 0, not as the 24 that is reported for it, so a text without a
      // size and one set to 24 count as mixed.
      if (number_attr(*n, "font-size", 0) != number_attr(*ref, "font-size", 0)) d["sizeMixed"] = 1;
      if (is_bold(*n) != is_bold(*ref)) d["boldMixed"] = 1;
      if (is_italic(*n) != is_italic(*ref)) d["italicMixed"] = 1;
      if (norv_attr_or_style(*n, "font-variation-settings") != norv_attr_or_style(*ref, "font-variation-settings"))
        d["variationsMixed"] = 1;
    }
    return d;
  });
}

Dict NorvSkiaModel::masterTextCharReport(const Keys& keys) const {
  return no_throw(Dict::object(), [&] {
    Dict out = Dict::object();
    // Always the master scene: the photo text scene has no character runs.
    if (_st->doc.master == nullptr) return out;
    const NorvTextTargets targets = norv_collect_text_targets(*_st->doc.master, keys);
    if (!targets.found) return out;
    std::map<std::string, std::string> merged;
    bool first = true;
    for (const std::uint64_t nid : targets.texts) {
      const svgscene::Node* n = svgscene::find_node(_st->doc.master->root(), nid);
      if (n == nullptr) continue;
      const std::map<std::string, std::string> report = svgscene::text_char_report(*n);
      if (first) {
        merged = report;
        first = false;
        continue;
      }
      // The first report decides which keys are answered. A key missing from a later report counts
      // as empty there, so it turns a non-empty value into the mixed marker. Once marked, a value
      // stays marked, even if later texts agree with each other.
      for (auto& [key, value] : merged) {
        const auto it = report.find(key);
        const std::string other = it == report.end() ? std::string() : it->second;
        if (value != svgscene::kMixedStyleValue && value != other) value = std::string(svgscene::kMixedStyleValue);
      }
    }
    for (const auto& [key, value] : merged) {
      std::optional<std::string> k = norv_text_result(key);
      std::optional<std::string> v = norv_text_result(value);
      // A pair goes out only when both its key and its value can be taken as text.
      if (k && v) out[*k] = std::move(*v);
    }
    return out;
  });
}

}  // namespace vectormodel
