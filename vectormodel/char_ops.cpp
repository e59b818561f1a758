// Character formatting of whole text objects in the master model: the
// character palette's options (family, leading, tracking, kerning, baseline,
// scales, decoration, super- and subscript, caps), resetting tracking and
// Change Case. Element-wide values replace the per-character runs' own
// values of the same property, and text whose glyphs move is laid out again
// in the same step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/appearance_commands.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/text/change_case.h"
#include "vectormodel/model_helpers.h"  // norv_style_declaration
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/text_targets.h"

namespace vectormodel {

namespace {

// A flag option: a number is its truth value; a text is false when empty,
// "0" or "false" and true otherwise; true and false stand as they are. Any
// other value is no flag at all.
std::optional<bool> norv_opt_bool(const Dict& opts, const char* key) {
  const auto it = opts.find(key);
  if (it == opts.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    return !(s.empty() || s == "0" || s == "false");
  }
  return std::nullopt;
}

// The property as the character palette reads it: the inline style's
// declaration first (even when its value is blank), else the attribute.
// Unlike norv_attr_or_style, which prefers a non-empty attribute, this shows
// what the text is actually drawn with when both are present.
std::string norv_style_then_attr(const svgscene::Node& node, std::string_view property) {
  if (std::optional<std::string> declared = norv_style_declaration(node, property)) return *declared;
  return svgscene::get_attr(node, property);
}

// On adds the word at the end when absent; off removes its first occurrence.
void norv_toggle_token(std::vector<std::string>& words, const std::string& word, bool on) {
  const auto it = std::find(words.begin(), words.end(), word);
  if (on) {
    if (it == words.end()) words.push_back(word);
  } else if (it != words.end()) {
    words.erase(it);
  }
}

// The decoration words: split at blanks and tabs, "none" and repeats dropped.
std::vector<std::string> decoration_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) {
      std::string w(text.substr(i, j - i));
      if (w != "none" && std::find(words.begin(), words.end(), w) == words.end()) words.push_back(std::move(w));
    }
    i = j;
  }
  return words;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Sets or removes the presentation attribute on the node, if it still exists.
void write_presentation(svgscene::Transaction& tx, const svgscene::Scene& scene, std::uint64_t nid,
                        std::string_view name, std::optional<std::string_view> value) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node != nullptr) svgscene::set_presentation_attribute(tx, *node, name, value);
}

// The character options as read once from the dictionary.
struct CharOptions {
  std::optional<std::string> family;
  std::optional<std::string> leading;   // "auto" or a number text
  std::optional<std::string> tracking;  // thousandths of an em
  std::optional<std::string> letterSpacing;
  std::optional<std::string> kerning;
  std::optional<std::string> baseline;
  std::optional<std::optional<std::string>> hscale;  // an inner none removes the attribute
  std::optional<std::optional<std::string>> vscale;
  std::optional<bool> underline, strike, super, sub;
  std::optional<std::string> caps;

  bool decoration() const { return underline || strike; }
  bool shift() const { return super || sub; }
  bool appearance() const { return decoration() || shift() || caps; }
  bool movesGlyphs() const { return family || leading || tracking || baseline || hscale || kerning; }
};

// A scale option in percent: only a finite number above 0 counts; 100 (to
// within 1e-9) removes the attribute.
std::optional<std::optional<std::string>> scale_option(const Dict& opts, const char* key) {
  const std::optional<double> v = norv_opt_number(opts, key);
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  if (std::fabs(*v - 100) < 1e-9) return std::optional<std::string>();
  return std::optional<std::string>(svgscene::format_number_g(*v));
}

CharOptions read_char_options(const Dict& opts) {
  CharOptions o;
  o.family = norv_opt_text(opts, "family");
  if (const auto it = opts.find("leading"); it != opts.end()) {
    if (it->is_string() && it->get_ref<const std::string&>() == "auto")
      o.leading = "auto";
    else if (it->is_number())
      o.leading = svgscene::format_number_g(it->get<double>());
  }
  if (const std::optional<double> t = norv_opt_number(opts, "tracking")) {
    const double v = std::isfinite(*t) ? *t : 0.0;
    o.tracking = svgscene::format_number_g(v);
    o.letterSpacing = svgscene::format_number_g(v / 1000) + "em";
  }
  if (const std::optional<std::string> k = norv_opt_text(opts, "kerning")) o.kerning = *k == "off" ? "off" : "auto";
  if (const std::optional<double> b = norv_opt_number(opts, "baseline")) o.baseline = svgscene::format_number_g(*b);
  o.hscale = scale_option(opts, "hscale");
  o.vscale = scale_option(opts, "vscale");
  o.underline = norv_opt_bool(opts, "underline");
  o.strike = norv_opt_bool(opts, "strike");
  o.super = norv_opt_bool(opts, "super");
  o.sub = norv_opt_bool(opts, "sub");
  o.caps = norv_opt_text(opts, "caps");
  return o;
}

void write_plain(svgscene::Transaction& tx, std::uint64_t nid, const char* name, const std::optional<std::string>& v) {
  if (v) tx.setAttr(nid, name, *v);
}

void write_appearance(svgscene::Transaction& tx, const svgscene::Scene& scene, std::uint64_t nid,
                      const CharOptions& o) {
  const svgscene::Node* node = svgscene::find_node(scene.root(), nid);
  if (node == nullptr) return;

  if (o.decoration()) {
    std::vector<std::string> words = decoration_words(norv_style_then_attr(*node, "text-decoration"));
    if (o.underline) norv_toggle_token(words, "underline", *o.underline);
    if (o.strike) norv_toggle_token(words, "line-through", *o.strike);
    const std::string joined = join_words(words);
    write_presentation(tx, scene, nid, "text-decoration",
                       joined.empty() ? std::nullopt : std::optional<std::string_view>(joined));
  }

  if (o.shift()) {
    // Superscript wins over subscript.
    const bool on = (o.super && *o.super) || (o.sub && *o.sub);
    const std::string value = (o.super && *o.super) ? "super" : "sub";
    bool write = on;
    if (!on) {
      node = svgscene::find_node(scene.root(), nid);
      const std::string current = node != nullptr ? norv_style_then_attr(*node, "baseline-shift") : std::string();
      write = current == "super" || current == "sub";  // a numeric shift stays
    }
    if (write) {
      const std::optional<std::string_view> v = on ? std::optional<std::string_view>(value) : std::nullopt;
      write_presentation(tx, scene, nid, "baseline-shift", v);
      // Inline runs follow; line spans, which carry a position, do not.
      std::vector<std::uint64_t> runs;
      if ((node = svgscene::find_node(scene.root(), nid)) != nullptr) {
        for (const svgscene::Node& c : node->children)
          if (c.is_element() && svgscene::local_name(c.name) == "tspan" && svgscene::find_attr(c, "x") == nullptr &&
              svgscene::find_attr(c, "y") == nullptr)
            runs.push_back(c.nid);
      }
      for (const std::uint64_t run : runs) write_presentation(tx, scene, run, "baseline-shift", v);
    }
  }

  if (o.caps) {
    node = svgscene::find_node(scene.root(), nid);
    if (node == nullptr) return;
    const bool has_transform = !norv_style_then_attr(*node, "text-transform").empty();
    const bool has_variant = !norv_style_then_attr(*node, "font-variant").empty();
    if (*o.caps == "all") {
      write_presentation(tx, scene, nid, "text-transform", "uppercase");
      if (has_variant) write_presentation(tx, scene, nid, "font-variant", std::nullopt);
    } else if (*o.caps == "small") {
      if (has_transform) write_presentation(tx, scene, nid, "text-transform", std::nullopt);
      write_presentation(tx, scene, nid, "font-variant", "small-caps");
    } else {
      if (has_transform) write_presentation(tx, scene, nid, "text-transform", std::nullopt);
      if (has_variant) write_presentation(tx, scene, nid, "font-variant", std::nullopt);
    }
  }
}

// The master scene ready for an edit of the keys' text objects, any open
// preview rolled back first; null (nothing ended) without one.
svgscene::Scene* master_text_scene_for_edit(NorvSkiaModel& model, const Keys& keys, NorvTextTargets& targets) {
  const svgscene::Scene* current = detail::ModelFrame::master(model);
  if (current == nullptr || !norv_collect_text_targets(*current, keys).found) return nullptr;
  svgscene::Scene* scene = detail::ModelFrame::beginEdit(model);
  if (scene == nullptr) return nullptr;
  targets = norv_collect_text_targets(*scene, keys);
  return targets.found ? scene : nullptr;
}

}  // namespace

bool NorvSkiaModel::masterSetTextChar(const Keys& keys, const Dict& opts) {
  if (!opts.is_object() || opts.empty()) return false;
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = norv_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;
    const CharOptions o = read_char_options(opts);

    svgscene::Transaction tx(*scene, "Text character");
    for (const std::uint64_t nid : targets.texts) {
      if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
      write_plain(tx, nid, "font-family", o.family);
      write_plain(tx, nid, "data-norv-leading", o.leading);
      write_plain(tx, nid, "data-norv-tracking", o.tracking);
      write_plain(tx, nid, "letter-spacing", o.letterSpacing);
      write_plain(tx, nid, "data-norv-kerning", o.kerning);
      write_plain(tx, nid, "data-norv-baseline", o.baseline);
      if (o.hscale) tx.setAttr(nid, "data-norv-hscale", *o.hscale);
      if (o.vscale) tx.setAttr(nid, "data-norv-vscale", *o.vscale);
      if (o.appearance()) write_appearance(tx, *scene, nid, o);
    }

    std::vector<std::string> keys_to_clear;
    if (o.family) keys_to_clear.push_back("ff");
    if (o.tracking) keys_to_clear.push_back("ts");
    if (o.decoration()) keys_to_clear.push_back("td");
    if (o.shift()) keys_to_clear.push_back("bs");
    if (o.caps) {
      keys_to_clear.push_back("tt");
      keys_to_clear.push_back("fv");
    }
    norv_clear_char_style_keys(*scene, tx, targets.texts, keys_to_clear);

    // Vertical scale, decoration, shift and caps alone leave the lines where
    // they are.
    if (!tx.pending().empty() && o.movesGlyphs()) norv_relayout_text(*scene, tx, targets.texts);
    tx.commit();
    return true;
  });
}

bool NorvSkiaModel::masterResetTextTracking(const Keys& keys) {
  return no_throw(false, [&] {
    NorvTextTargets targets;
    svgscene::Scene* scene = master_text_scene_for_edit(*this, keys, targets);
    if (scene == nullptr) return false;
    svgscene::Transaction tx(*scene, "Reset tracking");
    for (const std::uint64_t nid : targets.texts) {
      if (svgscene::find_node(scene->root(), nid) == nullptr) continue;
      tx.setAttr(nid, "data-norv-tracking", "0");
      tx.setAttr(nid, "letter-spacing", "0px");
    }
    if (!tx.pending().empty()) norv_relayout_text(*scene, tx, targets.texts);
    tx.commit();
    return true;
  });
}

bool NorvSkiaModel::masterSetTextCase(const Keys& keys, const std::optional<std::string>& mode) {
  if (!mode || mode->empty() || !svgscene::is_case_mode(*mode)) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr || norv_nids_from_keys(*_st->doc.master, keys).empty()) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    svgscene::Transaction tx(*scene, "Change Case");
    NodeIds changed;
    const bool any = svgscene::change_case_nodes(*scene, nids, *mode, tx, &changed);
    if (any) norv_relayout_text(*scene, tx, changed);
    tx.commit();
    return any;
  });
}

}  // namespace vectormodel
