// Commands that reach the text being edited on the canvas, where the caret
// lives in the canvas's text editor rather than in the scene selection:
// whole-object setters on the edited text object (one undo step each),
// character-style nudges handed to the text editor, fallback edits of the
// palettes, and the maps between the palettes' attribute dictionaries and
// the text editor's short keys.
#include <cmath>

#include "engine/norv_skia_engine.h"
#include "engine/payload.h"
#include "scene/core/number_text.h"

namespace engine {

namespace {

// A report value equal to this text stands for characters that differ on that key; the panel maps
// below turn it into a flag or skip the value, and it must not reach a panel as a real setting.
constexpr const char* kMixed = " mixed";

// A decimal number that is the whole text (no white space around it).
std::optional<double> number_text_value(const std::string& s) {
  double d = 0;
  // The scan has to account for the full length, so "12" is read while "12px", the mixed marker
  // and an empty text all give no number.
  if (s.empty() || svgscene::scan_finite_decimal(s, d) != s.size()) return std::nullopt;
  return d;
}

// The report's value for a key, when present.
const std::string* report_value(const StringMap& report, const char* key) {
  auto it = report.find(key);
  // The pointer leads into the report itself, so the report must outlive it; callers keep theirs
  // in a local for that reason.
  return it == report.end() ? nullptr : &it->second;
}

// The panel's indent and spacing keys and the editor's, in sending order.
constexpr std::pair<const char*, const char*> kParagraphKeys[] = {
    {"indentLeft", "il"}, {"indentRight", "ir"}, {"indentFirst", "ifi"}, {"spaceBefore", "sb"}, {"spaceAfter", "sa"}};

}  // namespace

// ---------------------------------------------------------------------------
// Whole-object setters on the edited text
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaEngine::editedTextNid() const {
  // An unset hook and an empty id both come out as no value, so callers have one test for whether
  // a text is being edited.
  if (!textEditTargetNid) return std::nullopt;
  std::optional<std::string> nid = textEditTargetNid();
  if (!nid || nid->empty()) return std::nullopt;
  return nid;
}

// Common path of the whole-object setters. It returns false, with no sync and no repaint, when no
// text is being edited, when there is no master, or when the call reports no change; callers use
// that to learn whether the edited text took the edit. The mirror is synced before the repaint is
// requested.
bool NorvSkiaEngine::editEditedText(const std::function<bool(const Keys& operand)>& call) {
  const std::optional<std::string> nid = editedTextNid();
  if (!nid || !haveMasterAfterRecovery()) return false;
  const Keys operand{*nid};
  if (!call(operand)) return false;
  syncWebMirrorAfterCommit(operand);
  if (onTransformPreviewRepaint) onTransformPreviewRepaint();
  return true;
}

bool NorvSkiaEngine::textEditTargetSetFontSize(double size) {
  return editEditedText([&](const Keys& k) { return native_model->masterSetTextAttrNum(k, "font-size", size, false); });
}

bool NorvSkiaEngine::textEditTargetSetBold(bool on) {
  return editEditedText(
      [&](const Keys& k) { return native_model->masterSetTextAttr(k, "font-weight", on ? "bold" : "normal", true); });
}

bool NorvSkiaEngine::textEditTargetSetItalic(bool on) {
  return editEditedText(
      [&](const Keys& k) { return native_model->masterSetTextAttr(k, "font-style", on ? "italic" : "normal", true); });
}

// The spacing is sent as text with its unit, so 1.5 becomes "1.5px", whereas font size and leading
// go through the numeric setter.
bool NorvSkiaEngine::textEditTargetSetLetterSpacing(double spacing) {
  return editEditedText([&](const Keys& k) {
    return native_model->masterSetTextAttr(k, "letter-spacing", formatSVGNumber(spacing) + "px", true);
  });
}

bool NorvSkiaEngine::textEditTargetSetLeading(double leading) {
  return editEditedText(
      [&](const Keys& k) { return native_model->masterSetTextAttrNum(k, "data-norv-leading", leading, true); });
}

bool NorvSkiaEngine::textEditTargetSetWordSpacing(double spacing) {
  return editEditedText([&](const Keys& k) {
    return native_model->masterSetTextAttr(k, "word-spacing", formatSVGNumber(spacing) + "px", true);
  });
}

// ---------------------------------------------------------------------------
// Character-style nudges through the text editor
// ---------------------------------------------------------------------------

namespace {

// Sends a change of a single key. An unset hook gives the same false as a refusal, which leaves
// the caller free to try another target.
bool apply_char_style(const std::function<bool(const StringMap&)>& hook, const char* key, double value) {
  return hook && hook(StringMap{{key, formatSVGNumber(value)}});
}

}  // namespace

// True means the step is dealt with, not that something changed. A missing size, or a mixed one,
// is not a number and gives false, so js_nudge_font_size_a and js_text_edit_metric_a go on to the
// model.
bool NorvSkiaEngine::textEditNudgeFontSize(double delta) {
  if (delta == 0) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  const std::string* fs = report_value(report, "fs");
  const std::optional<double> read = fs ? number_text_value(*fs) : std::nullopt;
  if (!read) return false;
  // A size of zero or less cannot serve as a base, so 16 stands in: a step of 2 then gives 18.
  const double current = *read > 0 ? *read : 16;
  const double next = steppedFontSize(current, delta);
  // At a bound the step leaves the size alone, as 288 plus 1 does. It still counts as handled, or
  // the caller would go on to resize the whole object.
  if (next == current) return true;
  return apply_char_style(textEditCharStyle, "fs", next);
}

// Turns the step into an absolute value: a report of "20" and a delta of 10 ask
// textEditSetTracking for 30. Mixed tracking has no single base and gives false.
bool NorvSkiaEngine::textEditNudgeTracking(double delta) {
  if (delta == 0) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  const std::string* ts = report_value(report, "ts");
  const std::optional<double> read = ts ? number_text_value(*ts) : std::nullopt;
  if (!read) return false;
  return textEditSetTracking(*read + delta);
}

// False sends the caller on to the model; true covers both a change the editor took and a value
// already in effect.
bool NorvSkiaEngine::textEditSetTracking(double value) {
  if (!std::isfinite(value)) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  if (report.empty()) return false;
  const std::string* ts = report_value(report, "ts");
  const std::string current = ts ? *ts : std::string();
  if (value != 0) {
    // The comparison is made on text, with the formatter that apply_char_style also uses, so an
    // equal value is recognised and no needless change is sent.
    if (current == formatSVGNumber(value)) return true;
    return apply_char_style(textEditCharStyle, "ts", value);
  }
  // The mixed marker is neither empty nor "0", so a run with differing tracking does get the 0 and
  // becomes uniform.
  if (current.empty() || current == "0") return true;
  return apply_char_style(textEditCharStyle, "ts", 0);
}

// ---------------------------------------------------------------------------
// Fallback edits of the palettes on the edited text
// ---------------------------------------------------------------------------

bool NorvSkiaEngine::applyCharOptionsToEditedText(const Dict& options) {
  return editEditedText([&](const Keys& k) { return native_model->masterSetTextChar(k, options); });
}

bool NorvSkiaEngine::applyParaOptionsToEditedText(const Dict& options) {
  return editEditedText([&](const Keys& k) { return native_model->masterSetTextPara(k, options); });
}

bool NorvSkiaEngine::applyColorToEditedText(const std::string& target, const std::string& colour) {
  return editEditedText([&](const Keys& k) { return native_model->masterSetColor(k, target, colour); });
}

bool NorvSkiaEngine::applyFontFamilyToEditedText(const std::string& family) {
  return editEditedText([&](const Keys& k) {
    // A held preview is dropped before the family is written. Doing it inside the call means it
    // happens once an edited text and a master are known to exist.
    native_model->masterClearTextPreview();
    return native_model->masterSetTextAttr(k, "font-family", family, false);
  });
}

bool NorvSkiaEngine::applyParaAlignToEditedText(const std::string& code) {
  return editEditedText([&](const Keys& k) { return native_model->masterSetTextParaAlign(k, code); });
}

bool NorvSkiaEngine::applyFontVariationsToEditedText(const std::optional<std::string>& settings) {
  // The optional is passed on as it is: js_set_font_variation_a hands over no value for empty
  // settings, which takes the attribute away.
  return editEditedText(
      [&](const Keys& k) { return native_model->masterSetTextAttr(k, "font-variation-settings", settings, false); });
}

bool NorvSkiaEngine::applySwatchToEditedText(const std::string& target, const std::string& swatchId,
                                             const std::string& colour) {
  return editEditedText([&](const Keys& k) { return native_model->masterSwatchApply(k, target, swatchId, colour); });
}

// ---------------------------------------------------------------------------
// Attribute maps between the palettes and the text editor
// ---------------------------------------------------------------------------

StringMap paragraphOptionsToEditorAttributes(const Payload& options) {
  StringMap out;
  // An empty map tells js_text_set_para_a that there is nothing for the editor, and it goes
  // straight to the model.
  if (!options.is_object()) return out;
  if (auto it = options.find("align");
      it != options.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
    out["align"] = it->get<std::string>();
  for (const auto& [panel, editor] : kParagraphKeys) {
    auto it = options.find(panel);
    const std::optional<double> v = anyToDouble(it == options.end() ? nullptr : &*it);
    // A value that does not convert or is not finite is left out of the map instead of being sent
    // as 0, so one unusable field does not stop the others.
    if (v && std::isfinite(*v)) out[editor] = formatSVGNumber(*v);
  }
  // A boolean or a number is accepted, with any nonzero number meaning on; other kinds, such as a
  // string, leave the key out.
  if (auto it = options.find("hyphenate"); it != options.end()) {
    if (it->is_boolean())
      out["hy"] = it->get<bool>() ? "1" : "0";
    else if (it->is_number())
      out["hy"] = it->get<double>() != 0 ? "1" : "0";
  }
  return out;
}

// Lays the report over what the panel already holds. js_text_get_attrs_a fills the panel from the
// model first, so a value that is absent or mixed in the report leaves the model's value in place.
void characterReportToPanel(const StringMap& report, Payload& panel) {
  if (!panel.is_object()) panel = Payload::object();
  auto value = [&](const char* key) { return report_value(report, key); };
  // Null stands for both absent and mixed, so a marker is not taken for a font name or a style.
  auto plain = [&](const char* key) -> const std::string* {
    const std::string* v = value(key);
    return v && *v != kMixed ? v : nullptr;
  };
  auto mixed = [&](const char* key) {
    const std::string* v = value(key);
    return v && *v == kMixed;
  };
  // The flag is always written, and once true it stays true.
  auto set_mixed_flag = [&](const char* flag, const char* key) {
    auto it = panel.find(flag);
    const bool already = it != panel.end() && it->is_number() && it->get<double>() != 0;
    panel[flag] = mixed(key) || already ? 1 : 0;
  };

  if (const std::string* ff = plain("ff"); ff && !ff->empty()) panel["family"] = *ff;
  set_mixed_flag("familyMixed", "ff");
  if (const std::string* fs = plain("fs"))
    if (auto n = number_text_value(*fs); n && *n > 0) panel["size"] = *n;
  set_mixed_flag("sizeMixed", "fs");
  // The editor is sent an empty string for not bold, so every plain value but the exact word
  // "bold" shows as 0; italic below works the same way.
  if (const std::string* fw = plain("fw")) panel["bold"] = *fw == "bold" ? 1 : 0;
  set_mixed_flag("boldMixed", "fw");
  if (const std::string* fi = plain("fi")) panel["italic"] = *fi == "italic" ? 1 : 0;
  set_mixed_flag("italicMixed", "fi");
  if (const std::string* td = plain("td")) {
    bool underline = false, strike = false;
    std::size_t start = 0;
    // The decorations are words split at spaces. For "underline line-through" the words start at 0
    // and 10, and the next start, 23, lies past the length of 22 and ends the loop. An empty text
    // passes once with an empty word and clears both flags.
    while (start <= td->size()) {
      std::size_t end = td->find(' ', start);
      if (end == std::string::npos) end = td->size();
      const std::string_view word(td->data() + start, end - start);
      underline = underline || word == "underline";
      strike = strike || word == "line-through";
      start = end + 1;
    }
    panel["underline"] = underline ? 1 : 0;
    panel["strike"] = strike ? 1 : 0;
  } else if (mixed("td")) {
    panel["underlineMixed"] = 1;
    panel["strikeMixed"] = 1;
  }
  // This key carries either a word or a number. "super" sets superscript and leaves the panel's
  // baseline alone, since it does not parse; "3" clears both script flags and sets the baseline to
  // 3.
  if (const std::string* bs = plain("bs")) {
    panel["superscript"] = *bs == "super" ? 1 : 0;
    panel["subscript"] = *bs == "sub" ? 1 : 0;
    if (auto n = number_text_value(*bs)) panel["baseline"] = *n;
  } else if (mixed("bs")) {
    panel["scriptMixed"] = 1;
    panel["baselineMixed"] = 1;
  }
  if (const std::string* ts = plain("ts"))
    if (auto n = number_text_value(*ts)) panel["tracking"] = *n;
  set_mixed_flag("trackingMixed", "ts");
  if (const std::string* vf = plain("vf")) panel["variations"] = *vf;
  set_mixed_flag("variationsMixed", "vf");
  // Capitals depend on two keys, so a mix in either leaves no single answer and "caps" keeps its
  // earlier value. The return skips whatever follows, so code added for other keys belongs above
  // this test.
  if (mixed("tt") || mixed("fv")) {
    panel["capsMixed"] = 1;
    return;
  }
  const std::string* tt = value("tt");
  const std::string* fv = value("fv");
  // Uppercase wins over small capitals when both are set, and absent keys end in "none".
  panel["caps"] = tt && *tt == "uppercase" ? "all" : fv && *fv == "small-caps" ? "small" : "none";
}

void paragraphReportToPanel(const StringMap& report, Payload& panel) {
  if (!panel.is_object()) panel = Payload::object();
  if (const std::string* align = report_value(report, "align")) {
    if (*align == kMixed) {
      // The empty code replaces an alignment the model may have put here, so the panel shows none
      // as chosen. The mixed indents and spacings below are merely skipped and raise no flag.
      panel["align"] = "";
      panel["alignMixed"] = 1;
    } else {
      panel["align"] = *align;
    }
  }
  for (const auto& [key, editor] : kParagraphKeys) {
    const std::string* v = report_value(report, editor);
    if (v && *v != kMixed)
      if (auto n = number_text_value(*v)) panel[key] = *n;
  }
  if (const std::string* hy = report_value(report, "hy"); hy && *hy != kMixed) panel["hyphenate"] = *hy == "1" ? 1 : 0;
}

}  // namespace engine
