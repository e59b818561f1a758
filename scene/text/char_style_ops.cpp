// The character palette's operations on the edited text: the report of the
// selected graphemes' settings, applying a style map, and the live preview.
#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_editor.h"

namespace svgscene {

namespace {

// Same text as kMixedStyleValue in char_report.h, which consumers compare exactly, so the two have
// to change together.
constexpr std::string_view kMixed = " mixed";

// Sets (non-empty value) or removes (empty value) the map's keys on
// graphemes [from, to); charStyles_ must already cover them.
void apply_map(std::vector<CharStyle>& styles, std::size_t from, std::size_t to,
               const std::map<std::string, std::string>& map) {
  for (std::size_t i = from; i < to && i < styles.size(); ++i) {
    for (const auto& [key, value] : map) {
      if (value.empty()) {
        // Erasing instead of storing an empty value leaves an empty map once the last setting is
        // gone, and hasCharStyles() counts only empty maps as unstyled.
        styles[i].erase(key);
      } else {
        styles[i][key] = value;
      }
    }
  }
}

}  // namespace

// Each key listed here also needs a default in element_char_report(), because charStyleReport()
// fetches it with at(), which throws when the key is absent.
const std::vector<std::string_view>& char_style_report_keys() {
  static const std::vector<std::string_view> keys = {"fill", "ff", "fs", "fw", "fi", "td",
                                                     "bs",   "tt", "fv", "ts", "vf"};
  return keys;
}

std::map<std::string, std::string> element_char_report(const Node* n) {
  std::map<std::string, std::string> r = {{"fill", ""}, {"ff", ""}, {"fs", "16"}, {"fw", "normal"},
                                          {"fi", "normal"}, {"td", ""}, {"bs", ""}, {"tt", ""},
                                          {"fv", ""}, {"ts", "0"}, {"vf", ""}};
  if (!n) return r;
  r["fill"] = get_attr(*n, "fill");
  r["ff"] = get_attr(*n, "font-family");
  const double fs = attr_number(*n, "font-size", 0);
  // A size that is 0, unreadable or not finite leaves the default "16" in place. This has to run
  // before the letter-spacing step below, which reads the size back from the report.
  if (fs != 0 && std::isfinite(fs)) r["fs"] = format_style_number(fs);
  if (const auto& fw = get_attr(*n, "font-weight"); !fw.empty()) r["fw"] = fw;
  if (const auto& fi = get_attr(*n, "font-style"); !fi.empty()) r["fi"] = fi;
  r["td"] = style_decl_or_attr(*n, "text-decoration");
  r["bs"] = normalize_baseline_shift(style_decl_or_attr(*n, "baseline-shift"));
  // The numeric baseline attribute counts only when baseline-shift normalises to nothing; 0 leaves
  // the entry empty.
  if (r["bs"].empty()) {
    const double b = attr_number(*n, "data-norv-baseline", 0);
    if (b != 0 && std::isfinite(b)) r["bs"] = format_style_number(b);
  }
  r["tt"] = style_decl_or_attr(*n, "text-transform");
  r["fv"] = style_decl_or_attr(*n, "font-variant");
  std::string ts;
  // The tracking attribute wins over letter-spacing merely by being present: if it holds no finite
  // number, letter-spacing is still not consulted and the result is "0". A readable value is
  // rounded to two decimals, so 12.346 becomes 12.35.
  if (const auto& tracking = get_attr(*n, "data-norv-tracking"); !tracking.empty()) {
    const double v = read_leading_number(tracking, std::nan(""));
    if (std::isfinite(v)) ts = format_number_6(std::round(v * 100) / 100);
  } else if (const std::string ls = style_decl_or_attr(*n, "letter-spacing"); !ls.empty()) {
    ts = tracking_from_letter_spacing(ls, read_leading_number(r["fs"], 16));
  }
  r["ts"] = ts.empty() ? "0" : ts;
  r["vf"] = style_decl_or_attr(*n, "font-variation-settings");
  return r;
}

// Accepts the two ends in either order and widens a bare caret to one grapheme. With three
// graphemes and a caret at 3, hi becomes 4, is clamped to 3, and lo then steps back to 2, so the
// last grapheme is reported. Empty text gives the element's own settings.
std::map<std::string, std::string> TextEditor::charStyleReport(std::uint64_t a, std::uint64_t b) const {
  const Node* el = scene_ ? find_node(std::as_const(*scene_).root(), elementId_) : nullptr;
  const std::map<std::string, std::string> base = element_char_report(el);
  std::uint64_t lo = std::min(a, b);
  std::uint64_t hi = std::max(a, b);
  if (hi <= lo) hi = lo + 1;
  hi = std::min<std::uint64_t>(hi, graphemeCount());
  if (hi == 0) return base;
  if (hi <= lo) lo = hi - 1;

  std::map<std::string, std::string> report;
  for (std::uint64_t i = lo; i < hi; ++i) {
    const CharStyle* own = i < charStyles_.size() ? &charStyles_[i] : nullptr;
    for (const std::string_view key_view : char_style_report_keys()) {
      const std::string key(key_view);
      std::string v;
      if (own) {
        if (const auto it = own->find(key); it != own->end()) v = it->second;
      }
      // Falling back before comparing makes a grapheme that inherits a value equal to one that
      // sets the same value itself, so the two do not read as mixed.
      if (v.empty()) v = base.at(key);
      if (i == lo) {
        report[key] = std::move(v);
      } else if (std::string& cur = report[key]; cur != kMixed && cur != v) {
        // The marker is sticky: the values red, blue, red stay mixed, because the third grapheme
        // is no longer compared with the first.
        cur = std::string(kMixed);
      }
    }
  }
  return report;
}

bool TextEditor::applyCharStyle(std::uint64_t start, std::uint64_t end, const std::map<std::string, std::string>& style) {
  if (!editable_) return false;
  // A running preview is rolled back first, so the style lands on the saved settings and not on
  // the previewed ones. This happens even if the range then turns out to be empty and the call
  // returns false.
  if (charStylePreview_) {
    charStyles_ = std::move(charStylesPreSave_);
    charStylesPreSave_.clear();
    charStylePreview_ = false;
    goalXValid_ = false;
  }
  const std::size_t n = graphemeCount();
  const std::size_t e = static_cast<std::size_t>(std::min<std::uint64_t>(end, n));
  if (start >= e) return false;
  ensureSession();
  goalXValid_ = false;
  // The style list may be empty or shorter than the text, and apply_map() stops at its end, so it
  // is grown to one entry per grapheme first.
  if (charStyles_.size() < n) charStyles_.resize(n);
  apply_map(charStyles_, static_cast<std::size_t>(std::min<std::uint64_t>(start, n)), e, style);
  normalizeCharStyles();
  writeBack();
  return true;
}

bool TextEditor::previewCharStyle(std::uint64_t start, std::uint64_t end, const std::map<std::string, std::string>& style,
                                  Transaction& preview) {
  // Refused while the editor has a session of its own, since session_ is borrowed below and
  // emplacing into it would destroy the one in progress.
  if (!editable_ || session_ || style.empty() || (area_ && !areaMeasure_)) return false;
  // The changes land in the caller's transaction, which must be an open one
  // on this editor's scene.
  if (!preview.isOpen() || preview.scene() != scene_) return false;
  const std::size_t n = graphemeCount();
  const std::size_t e = static_cast<std::size_t>(std::min<std::uint64_t>(end, n));
  if (start >= e) return false;

  if (charStylePreview_) {
    // Starting again from the saved styles means that previewing red and then bold shows only
    // bold. The saved copy is taken once, on the first preview, and stays until an apply or a
    // clear.
    charStyles_ = charStylesPreSave_;  // previews never stack
  } else {
    charStylesPreSave_ = charStyles_;
    charStylePreview_ = true;
  }
  if (charStyles_.size() < n) charStyles_.resize(n);
  apply_map(charStyles_, static_cast<std::size_t>(std::min<std::uint64_t>(start, n)), e, style);
  normalizeCharStyles();

  // writeBack() runs with the caller's transaction standing in as the session. It is moved back
  // afterwards and session_ is emptied, so the caller keeps ownership and the next preview passes
  // the guard above.
  session_.emplace(std::move(preview));
  writeBack();
  preview = std::move(*session_);
  session_.reset();
  goalXValid_ = false;
  return true;
}

// Restores only the editor's own style list; nothing is written to the scene here, and the
// transaction that received the previewed changes stays with the caller.
void TextEditor::clearCharStylePreview() {
  if (!charStylePreview_) return;
  charStyles_ = std::move(charStylesPreSave_);
  charStylesPreSave_.clear();
  charStylePreview_ = false;
  goalXValid_ = false;
}

}  // namespace svgscene
