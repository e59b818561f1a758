// Typographic attributes of the text the user is working on: the characters
// selected in the text being edited on the canvas, else the selected
// objects, else the edited text object as a whole. The first of these that
// takes a change ends it. Also the canvas's text keys on one named text, the
// font and variation previews, and the palettes' character and paragraph
// setters and attribute report.
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/debug_log.h"
#include "engine/error_report.h"
#include "engine/norv_skia_engine.h"
#include "engine/payload.h"
#include "scene/core/number_text.h"
#include "util/base64.h"
#include "util/main_queue.h"

namespace engine {

namespace {

// Has to stay the same text as the marker of the panel maps, since both are compared with values
// from the same editor reports.
constexpr const char* kMixedValue = " mixed";

// A number of the model's attribute report; missing or not a number is 0.
double attr_number(const Dict& attrs, const char* key) {
  // The 0 for anything unusable lets callers treat it as not set: a font size then falls back to
  // 16, and a flag reads as off.
  if (!attrs.is_object()) return 0;
  auto it = attrs.find(key);
  return it != attrs.end() && it->is_number() ? it->get<double>() : 0;
}

bool attr_flag(const Dict& attrs, const char* key) { return attr_number(attrs, key) != 0; }

// Rounded to hundredths, halves away from zero.
double hundredths(double v) { return std::round(100 * v) / 100; }

// A missing key and an empty value look the same to callers, which take both as nothing set.
std::string report_at(const StringMap& report, const char* key) {
  auto it = report.find(key);
  return it == report.end() ? std::string() : it->second;
}

bool is_one_of(const std::string& v, std::initializer_list<const char*> set) {
  for (const char* s : set)
    if (v == s) return true;
  return false;
}

// A decimal number that is the whole text.
std::optional<double> decimal_text(const std::string& s) {
  double d = 0;
  if (s.empty() || svgscene::scan_finite_decimal(s, d) != s.size()) return std::nullopt;
  return d;
}

// Numeric strings are not converted; such an option stays in the payload and goes on to the model
// with the rest.
std::optional<double> option_number(const Payload& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// No value means the option was not given, which applyDecorationsViaEditor must tell apart from
// false, a request to switch the style off.
std::optional<bool> option_flag(const Payload& options, const char* key) {
  auto it = options.find(key);
  return it == options.end() ? std::nullopt : anyToBool(&*it);
}

// Called last in an && chain, once the editor has taken the keys, so that refused keys stay for
// the model. True means that nothing is left to apply; erasing an absent key does no harm.
bool erase_and_empty(Payload& options, std::initializer_list<const char*> keys) {
  for (const char* k : keys) options.erase(k);
  return options.empty();
}

}  // namespace

// The limits of 6 and 288 hold back only a step that moves outward. 280 plus 20 stops at 288, and
// a base of 300 stays at 300 when stepped up, yet 300 minus 5 gives 295.
double steppedFontSize(double base, double delta) {
  const double candidate = hundredths(base + delta);
  if (candidate > 288 && delta > 0) return base <= 288 ? 288 : base;
  // The lower limit mirrors the upper: 7 minus 3 stops at 6, a base of 5 does not shrink further,
  // and 5 plus 0.5 may still grow to 5.5.
  if (candidate < 6 && delta < 0) return base > 6 ? 6 : base;
  return candidate;
}

// False covers an empty selection as well as a model that changed nothing, and many callers then
// turn to the edited text. The mirror is synced with the same ids that were edited.
bool NorvSkiaEngine::editSelectionText(const std::function<bool(const Keys& selection)>& call) {
  const Keys sel = selectionForEdit();
  if (sel.empty() || !call(sel)) return false;
  syncWebMirrorAfterCommit(sel);
  return true;
}

// Checks neither the id nor the master; the text-key methods that call it have tested both
// beforehand. Otherwise it follows the same order as editEditedText: edit, sync, repaint.
bool NorvSkiaEngine::editNamedText(const std::string& nid, const std::function<bool(const Keys& operand)>& call) {
  const Keys operand{nid};
  if (!call(operand)) return false;
  syncWebMirrorAfterCommit(operand);
  if (onTransformPreviewRepaint) onTransformPreviewRepaint();
  return true;
}

// ---------------------------------------------------------------------------
// Attributes of the selection or the edited text
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_set_font_family_a(const std::string& family, Done done) {
  // Every family set here also becomes the family of new text.
  rememberCurrentTextFontFamily(family);
  // Once the editor takes the family for its characters, the method ends here, so neither the
  // selected objects nor the whole edited text is written as well.
  if (textEditCharStyle && textEditCharStyle({{"ff", family}})) return done ? done() : void();
  // Not text only: a group or shape selected with the text takes the family
  // too, so that text added to it later inherits it. A preview still held
  // is rolled back first so that the change is the only step.
  const bool took = editSelectionText([&](const Keys& sel) {
    native_model->masterClearTextPreview();
    return native_model->masterSetTextAttr(sel, std::string("font-family"), family, false);
  });
  if (!took) applyFontFamilyToEditedText(family);
  if (done) done();
}

void NorvSkiaEngine::js_set_font_size_a(std::int64_t points, Done done) {
  const double size = static_cast<double>(points);
  // Remembered before a target is tried, so the size is kept even when nothing takes it. The nudge
  // below differs: it remembers a size after the model has accepted it.
  rememberCurrentTextFontSize(size);
  if (textEditCharStyle && textEditCharStyle({{"fs", formatEditorNumber(size)}})) return done ? done() : void();
  if (!editSelectionText(
          [&](const Keys& sel) { return native_model->masterSetTextAttrNum(sel, std::string("font-size"), size, false); }))
    textEditTargetSetFontSize(size);
  if (done) done();
}

void NorvSkiaEngine::js_nudge_font_size_a(double delta, std::function<void(NorvTextEditResult)> done) {
  NorvTextEditResult result;
  // The editor goes first and also claims a step that is stopped at a limit, in which case the
  // selection is left alone.
  result.handled = textEditNudgeFontSize(delta);
  if (!result.handled) {
    const Keys sel = selectionForEdit();
    if (!sel.empty()) {
      // One size is the base for the whole selection: a reading of 12 and a step of 2 write 14 to
      // all of it, so sizes that differed become equal.
      const double current = native_model->masterFirstTextFontSize(sel);
      const double base = current > 0 ? current : 16;
      const double next = steppedFontSize(base, delta);
      // At a limit there is nothing to write, so no edit is made, but the key still counts as
      // handled.
      if (next == base) {
        result.handled = true;
      } else if (native_model->masterSetTextAttrNum(sel, std::string("font-size"), next, false)) {
        syncWebMirrorAfterCommit(sel);
        rememberCurrentTextFontSize(next);
        result.handled = true;
      }
    }
  }
  if (done) done(result);
}

void NorvSkiaEngine::js_set_font_bold_italic_a(bool bold, bool italic, Done done) {
  auto finish = [&] {
    if (done) done();
  };
  // Both styles travel in one call, so the editor takes them together. Off is an empty string
  // here, while the model below is given "normal".
  if (textEditCharStyle && textEditCharStyle({{"fw", bold ? "bold" : ""}, {"fi", italic ? "italic" : ""}}))
    return finish();
  // The two results are stored before they are tested. Joined directly with ||, an accepted weight
  // would keep the italic edit from running.
  const bool weight = editSelectionText([&](const Keys& sel) {
    return native_model->masterSetTextAttr(sel, std::string("font-weight"), std::string(bold ? "bold" : "normal"),
                                           true);
  });
  const bool style = editSelectionText([&](const Keys& sel) {
    return native_model->masterSetTextAttr(sel, std::string("font-style"), std::string(italic ? "italic" : "normal"),
                                           true);
  });
  // The edited text is tried only when the selection took neither change; one accepted style is
  // enough to settle the target for both.
  if (weight || style) return finish();
  textEditTargetSetBold(bold);
  textEditTargetSetItalic(italic);
  finish();
}

void NorvSkiaEngine::js_set_text_tracking_a(double tracking, Done done) {
  if (!editSelectionText([&](const Keys& sel) {
        return native_model->masterSetTextAttr(sel, std::string("letter-spacing"),
                                               formatEditorNumber(tracking) + "px", true);
      }))
    textEditTargetSetLetterSpacing(tracking);
  if (done) done();
}

void NorvSkiaEngine::js_set_text_anchor_a(const std::string& anchor, Done done) {
  // An unknown anchor is dropped without an edit, and the selection is the only target. The
  // callback runs in either case.
  if (is_one_of(anchor, {"start", "middle", "end"}))
    editSelectionText(
        [&](const Keys& sel) { return native_model->masterSetTextAttr(sel, std::string("text-anchor"), anchor, true); });
  if (done) done();
}

void NorvSkiaEngine::js_set_text_align_a(const std::string& code, Done done) {
  if (textEditParaStyle && textEditParaStyle({{"align", code}})) return done ? done() : void();
  if (!editSelectionText([&](const Keys& sel) { return native_model->masterSetTextParaAlign(sel, code); }))
    applyParaAlignToEditedText(code);
  if (done) done();
}

void NorvSkiaEngine::js_set_text_leading_a(double leading, Done done) {
  if (textEditParaStyle && textEditParaStyle({{"lead", formatEditorNumber(leading)}})) return done ? done() : void();
  if (!editSelectionText([&](const Keys& sel) {
        return native_model->masterSetTextAttrNum(sel, std::string("data-norv-leading"), leading, true);
      }))
    textEditTargetSetLeading(leading);
  if (done) done();
}

void NorvSkiaEngine::js_set_text_word_spacing_a(double spacing, Done done) {
  if (!editSelectionText([&](const Keys& sel) {
        return native_model->masterSetTextAttr(sel, std::string("word-spacing"), formatEditorNumber(spacing) + "px",
                                               true);
      }))
    textEditTargetSetWordSpacing(spacing);
  if (done) done();
}

void NorvSkiaEngine::js_set_text_case_a(const std::string& mode, Done done) {
  if (is_one_of(mode, {"upper", "lower", "title", "sentence"})) {
    // The editor's case change comes first, and the selection is reached when the hook is unset or
    // declines.
    if (!(textEditChangeCase && textEditChangeCase(mode)))
      editSelectionText([&](const Keys& sel) { return native_model->masterSetTextCase(sel, mode); });
  }
  if (done) done();
}

void NorvSkiaEngine::js_set_font_variation_a(const std::string& settings, std::function<void(bool)> done) {
  // The result is carried through all three targets, so the callback learns whether any of them
  // took the settings.
  bool took = textEditCharStyle && textEditCharStyle({{"vf", settings}});
  if (!took) {
    // Empty settings are no value: the attribute goes.
    const std::optional<std::string> value = settings.empty() ? std::nullopt : std::optional<std::string>(settings);
    took = editSelectionText([&](const Keys& sel) {
      return native_model->masterSetTextAttr(sel, std::string("font-variation-settings"), value, false);
    });
    if (!took) took = applyFontVariationsToEditedText(value);
  }
  if (done) done(took);
}

// ---------------------------------------------------------------------------
// Metric steps and the canvas's text keys
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_text_metric_nudge_a(const std::string& key, bool absolute, double value,
                                            std::function<void(NorvTextEditResult)> done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    const Dict attrs = native_model->masterTextAttrs(sel);
    // A selection without text is left untouched, though the key is still reported as handled at
    // the end.
    if (attr_flag(attrs, "isText")) {
      Dict options = Dict::object();
      if (key == "tracking") {
        // With a tracking of 10 and a value of 5, the absolute form sets 5 and the relative form
        // 15.
        options["tracking"] = absolute ? value : attr_number(attrs, "tracking") + value;
      } else if (key == "leading") {
        // A leading is always stepped from the one in effect.
        const double leading = hundredths(attr_number(attrs, "leadingComputed") + value);
        // A step that would bring the leading to zero or below adds no option, and the empty
        // options then skip the edit. From 14.4, a step of -2 gives 12.4.
        if (leading > 0) options["leading"] = leading;
      }
      if (!options.empty() && native_model->masterSetTextChar(sel, options)) syncWebMirrorAfterCommit(sel);
    }
  }
  NorvTextEditResult result;
  result.handled = true;  // so that no other handler takes the key
  if (done) done(result);
}

void NorvSkiaEngine::js_text_edit_style_a(const std::string& nid, const std::string& key, Done done) {
  auto finish = [&] {
    if (done) done();
  };
  if (nid.empty() || !haveMasterAfterRecovery() || (key != "bold" && key != "italic")) return finish();
  const bool isBold = key == "bold";
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  // A report means that the editor has characters to style, so their state decides the toggle. If
  // the editor declines, the whole object is toggled below from the model's state instead.
  if (!report.empty()) {
    // A run that is not uniformly bold (or italic) becomes so.
    const StringMap style = isBold ? StringMap{{"fw", report_at(report, "fw") == "bold" ? "" : "bold"}}
                                   : StringMap{{"fi", report_at(report, "fi") == "italic" ? "" : "italic"}};
    if (textEditCharStyle && textEditCharStyle(style)) return finish();
  }
  const Dict attrs = native_model->masterTextAttrs({nid});
  const bool on = attr_flag(attrs, isBold ? "bold" : "italic");
  editNamedText(nid, [&](const Keys& k) {
    // When the style is on, both attributes go back to the same word, "normal"; otherwise each
    // gets its own.
    return native_model->masterSetTextAttr(k, std::string(isBold ? "font-weight" : "font-style"),
                                           std::string(on ? "normal" : isBold ? "bold" : "italic"), true);
  });
  finish();
}

void NorvSkiaEngine::js_text_edit_metric_a(const std::string& nid, const std::string& key, double delta, Done done) {
  auto finish = [&] {
    if (done) done();
  };
  if (nid.empty() || !haveMasterAfterRecovery()) return finish();
  if (key == "size") {
    // Also true when the editor's size is already at its limit, which keeps the whole text from
    // being resized after it.
    if (textEditNudgeFontSize(delta)) return finish();
    const double size = attr_number(native_model->masterTextAttrs({nid}), "size");
    const double base = size > 0 ? size : 16;
    const double next = steppedFontSize(base, delta);
    // A step that changes nothing makes no edit: at a size of 6, a delta of -1 returns 6 again.
    if (next != base)
      editNamedText(nid, [&](const Keys& k) { return native_model->masterSetTextAttrNum(k, "font-size", next, false); });
  } else if (key == "leading") {
    const Dict attrs = native_model->masterTextAttrs({nid});
    const StringMap para = textEditParaReport ? textEditParaReport() : StringMap{};
    // A missing or mixed leading offers no base for the paragraph, so the step is taken from the
    // model's computed leading further down.
    if (auto it = para.find("lead"); it != para.end() && it->second != kMixedValue) {
      // "auto" holds no number, so the computed leading is its base: with 19.2 in effect, a delta
      // of 1 asks for an explicit 20.2.
      const double base = it->second == "auto" ? attr_number(attrs, "leadingComputed")
                                               : decimal_text(it->second).value_or(0);
      const double v = hundredths(base + delta);
      // Ends the command here, so a step refused for the paragraph is not tried again on the whole
      // text.
      if (v <= 0) return finish();
      if (textEditParaStyle && textEditParaStyle({{"lead", formatEditorNumber(v)}})) return finish();
    }
    // Reached when the editor gave no usable leading or declined the change; the same rule against
    // zero and negative results applies.
    const double v = hundredths(attr_number(attrs, "leadingComputed") + delta);
    if (v > 0)
      editNamedText(nid,
                    [&](const Keys& k) { return native_model->masterSetTextAttrNum(k, "data-norv-leading", v, true); });
  } else if (key == "tracking") {
    const Dict attrs = native_model->masterTextAttrs({nid});
    if (textEditNudgeTracking(delta)) return finish();
    Dict options = Dict::object();
    // The editor had no single tracking to step, so the model's own value is the base: 10 and a
    // delta of 5 set 15.
    options["tracking"] = attr_number(attrs, "tracking") + delta;
    editNamedText(nid, [&](const Keys& k) { return native_model->masterSetTextChar(k, options); });
  }
  finish();
}

void NorvSkiaEngine::js_text_edit_para_align_a(const std::string& nid, const std::string& code, Done done) {
  // An empty code is ignored rather than passed on as a way to clear the alignment.
  if (!nid.empty() && !code.empty() && haveMasterAfterRecovery()) {
    if (!(textEditParaStyle && textEditParaStyle({{"align", code}})))
      editNamedText(nid, [&](const Keys& k) { return native_model->masterSetTextParaAlign(k, code); });
  }
  if (done) done();
}

void NorvSkiaEngine::js_text_edit_reset_tracking_a(const std::string& nid, Done done) {
  // The editor's setter returns true for tracking that is already zero, so the model's reset runs
  // only when the editor could not deal with the request.
  if (!nid.empty() && haveMasterAfterRecovery() && !textEditSetTracking(0))
    editNamedText(nid, [&](const Keys& k) { return native_model->masterResetTextTracking(k); });
  if (done) done();
}

// ---------------------------------------------------------------------------
// Font and variation previews
// ---------------------------------------------------------------------------

Keys NorvSkiaEngine::fontPreviewTargets() {
  // The selection takes precedence over the text being edited. With neither, callers receive an
  // empty list and pass it on to the model.
  Keys targets = native_model->hasMaster() ? native_model->masterSelectionNids() : Keys{};
  if (!targets.empty()) return targets;
  if (std::optional<std::string> nid = editedTextNid()) return {*nid};
  norv_debug_log("FONTPREV", "no target: empty selection and no live text edit");
  return {};
}

void NorvSkiaEngine::js_font_preview_apply_now(const std::string& family) {
  if (!native_model->hasMaster()) return reportDeadPathIfDiagnostics("skia:js_font_preview_apply_now(_:)");
  // Characters selected in the text being edited show it on their own.
  if (textEditCharPreview && textEditCharPreview({{"ff", family}})) return;
  native_model->masterSetTextAttrPreview(fontPreviewTargets(), std::string("font-family"), family, false);
  repaint_preview();
}

void NorvSkiaEngine::js_font_preview_end_now(const std::optional<std::string>& family) {
  if (!native_model->hasMaster()) return reportDeadPathIfDiagnostics("skia:js_font_preview_end_now(_:)");
  // The preview on the characters is cleared on both ways out, whether a family was chosen or the
  // preview was cancelled.
  if (textEditCharPreviewClear) textEditCharPreviewClear();
  // No family and an empty family both mean cancel: the preview is dropped and nothing is
  // committed.
  if (!family || family->empty()) {
    native_model->masterClearTextPreview();
    return repaint_preview();
  }
  // The chosen family stays on show until the commit lands.
  if (editedTextNid())
    native_model->masterClearTextPreview();
  else
    native_model->masterSetTextAttrPreview(fontPreviewTargets(), std::string("font-family"), *family, false);
  repaint_preview();
  // The commit runs from the queue, after this call has returned. The task owns a copy of the
  // name, because the parameter is a reference that may be gone by then, and the weak pointer lets
  // it do nothing if the engine has been destroyed.
  if (auto q = kb::MainQueue::current())
    q->post([weak = weak_from_this(), f = *family] {
      if (auto self = weak.lock()) self->js_set_font_family_a(f);
    });
}

void NorvSkiaEngine::js_font_variation_preview_now(const std::string& settings) {
  if (!native_model->hasMaster()) return;
  // The settings are shown on the objects through the model; the character preview that the family
  // uses is not involved.
  native_model->masterSetTextAttrPreview(fontPreviewTargets(), std::string("font-variation-settings"), settings, false);
  repaint_preview();
}

void NorvSkiaEngine::js_font_variation_preview_end_now(const std::optional<std::string>& settings) {
  if (!native_model->hasMaster()) return;
  native_model->masterClearTextPreview();
  // Only a missing value cancels here. Empty settings are still committed, and
  // js_set_font_variation_a turns them into removal of the attribute.
  if (!settings) return repaint_preview();
  if (auto q = kb::MainQueue::current())
    q->post([weak = weak_from_this(), s = *settings] {
      if (auto self = weak.lock()) self->js_set_font_variation_a(s);
    });
}

// ---------------------------------------------------------------------------
// The palettes' character and paragraph setters and attribute report
// ---------------------------------------------------------------------------

bool NorvSkiaEngine::setBaselineViaEditor(double value) {
  if (!std::isfinite(value)) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  // Without a report there are no characters to set, and false leaves the baseline option in place
  // for the model.
  if (report.empty()) return false;
  const std::string current = report_at(report, "bs");
  if (value != 0) {
    const std::string text = formatEditorNumber(value);
    if (text == current) return true;
    return textEditCharStyle && textEditCharStyle({{"bs", text}});
  }
  // "super", "sub" and the mixed marker differ from "0", so a value of 0 is sent for them and
  // brings the characters back to the plain baseline.
  if (current.empty() || current == "0") return true;
  return textEditCharStyle && textEditCharStyle({{"bs", "0"}});
}

bool NorvSkiaEngine::applyDecorationsViaEditor(const Payload& options) {
  const std::optional<bool> underline = option_flag(options, "underline");
  const std::optional<bool> strike = option_flag(options, "strike");
  const std::optional<bool> super = option_flag(options, "super");
  const std::optional<bool> sub = option_flag(options, "sub");
  std::optional<std::string> caps;
  if (auto it = options.find("caps"); it != options.end() && it->is_string()) caps = it->get<std::string>();
  // With none of its options given there is nothing to claim, and js_text_set_char_a carries on
  // with the rest.
  if (!underline && !strike && !super && !sub && !caps) return false;
  const StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  if (report.empty()) return false;
  auto unless_mixed = [&](const char* key) {
    const std::string v = report_at(report, key);
    return v == kMixedValue ? std::string() : v;
  };
  StringMap style;
  if (underline || strike) {
    const std::string current = unless_mixed("td");
    std::vector<std::string> tokens;
    for (std::size_t start = 0; start <= current.size();) {
      std::size_t end = current.find(' ', start);
      if (end == std::string::npos) end = current.size();
      std::string word = current.substr(start, end - start);
      // "none" stands for an empty list; kept as a word, it would end up beside a real decoration,
      // as in "none underline".
      if (!word.empty() && word != "none") tokens.push_back(std::move(word));
      start = end + 1;
    }
    auto include = [&](const char* token, std::optional<bool> on) {
      if (!on) return;
      // Removing the word before adding it keeps it from appearing twice. From "underline",
      // switching strike on gives "underline line-through"; switching underline off then leaves
      // "line-through".
      std::erase(tokens, std::string(token));
      if (*on) tokens.emplace_back(token);
    };
    include("underline", underline);
    include("line-through", strike);
    std::string next;
    for (const std::string& t : tokens) next += (next.empty() ? "" : " ") + t;
    if (next.empty()) next = "none";
    // An empty text and "none" mean the same, so going from one to the other is not sent as a
    // change.
    if (next != current && !(next == "none" && current.empty())) style["td"] = next;
  }
  if (super || sub) {
    const std::string current = unless_mixed("bs");
    // Starting from the current value protects a numeric baseline: switching superscript off turns
    // "super" into "0" but leaves "3" as it is. When both are asked for, superscript wins.
    std::string wanted = current;
    if (super.value_or(false))
      wanted = "super";
    else if (sub.value_or(false))
      wanted = "sub";
    else if (current == "super" || current == "sub")
      wanted = "0";
    if (wanted != current) style["bs"] = wanted;
  }
  // Capitals are spread over two keys, and choosing one form clears the other. Going from small
  // capitals to all capitals sends "uppercase" for one key and "normal" for the other.
  if (caps) {
    const std::string tt = unless_mixed("tt");
    const std::string fv = unless_mixed("fv");
    if (*caps == "all") {
      if (tt != "uppercase") style["tt"] = "uppercase";
    } else if (!tt.empty() && tt != "none") {
      style["tt"] = "none";
    }
    if (*caps == "small") {
      if (fv != "small-caps") style["fv"] = "small-caps";
    } else if (!fv.empty() && fv != "normal") {
      style["fv"] = "normal";
    }
  }
  // A style already in effect counts as taken, so the caller removes these options instead of
  // applying them again through the model.
  if (style.empty()) return true;
  return textEditCharStyle && textEditCharStyle(style);
}

void NorvSkiaEngine::js_text_set_char_a(const Payload& received, Done done) {
  auto finish = [&] {
    if (done) done();
  };
  if (!received.is_object()) return finish();
  // Works on a copy because options the editor takes are erased from it; what remains goes to the
  // selection or the edited text. With a family and a size, the editor may take the family while
  // the size still goes to the model.
  Payload options = received;
  if (auto it = options.find("family"); it != options.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
    if (textEditCharStyle && textEditCharStyle({{"ff", it->get<std::string>()}}) && erase_and_empty(options, {"family"}))
      return finish();
  if (auto v = option_number(options, "baseline"); v && setBaselineViaEditor(*v) && erase_and_empty(options, {"baseline"}))
    return finish();
  if (auto v = option_number(options, "tracking"); v && textEditSetTracking(*v) && erase_and_empty(options, {"tracking"}))
    return finish();
  // The five options stand or fall together: if the editor declines, they all stay in the payload
  // and reach the model below.
  if (applyDecorationsViaEditor(options) && erase_and_empty(options, {"underline", "strike", "super", "sub", "caps"}))
    return finish();
  if (editSelectionText([&](const Keys& sel) { return native_model->masterSetTextChar(sel, options); })) return finish();
  if (applyCharOptionsToEditedText(options)) return finish();
  // An everyday edit with nothing to take it: kept local unless the user
  // asked for diagnostics.
  reportDeadPathIfDiagnostics("skia:js_text_set_char_a(_:)");
  finish();
}

void NorvSkiaEngine::js_text_set_para_a(const Payload& options, Done done) {
  auto finish = [&] {
    if (done) done();
  };
  const StringMap style = paragraphOptionsToEditorAttributes(options);
  // Unlike the character setter, this one does not split the request: an editor that accepts the
  // mapped style ends it.
  if (!style.empty() && textEditParaStyle && textEditParaStyle(style)) return finish();
  // The model's setters are given an object even when the payload was of another kind.
  const Dict opts = options.is_object() ? options : Dict::object();
  if (editSelectionText([&](const Keys& sel) { return native_model->masterSetTextPara(sel, opts); })) return finish();
  // The error is raised only for want of a master. With one present, a request that no text takes
  // ends quietly.
  if (!applyParaOptionsToEditedText(opts) && !native_model->hasMaster())
    reportError("js_text_set_para: no master model", "NorvSkiaEngine.js_text_set_para_a", "native-text");
  finish();
}

void NorvSkiaEngine::js_text_get_attrs_a(const std::function<void(Payload)>& done) {
  const std::string target = editedTextNid().value_or(std::string());
  Keys nids = native_model->hasMaster() ? native_model->masterSelectionNids() : Keys{};
  // The edited text is described when nothing is selected; a selection comes first even while a
  // text is being edited.
  if (nids.empty() && !target.empty()) nids = {target};
  Payload attributes = native_model->masterTextAttrs(nids);
  if (!attributes.is_object()) attributes = Payload::object();
  StringMap report = textEditCharReport ? textEditCharReport() : StringMap{};
  // The model's character report fills in only when no text is being edited, so during an edit it
  // does not pass for the editor's own report.
  if (report.empty() && target.empty() && !nids.empty()) {
    const Dict fromModel = native_model->masterTextCharReport(nids);
    if (fromModel.is_object())
      for (const auto& [k, v] : fromModel.items())
        if (v.is_string()) report[k] = v.get<std::string>();
  }
  // The reports go on after the model's attributes, because they overwrite the values they know
  // and leave the others.
  if (!report.empty()) characterReportToPanel(report, attributes);
  if (const StringMap para = textEditParaReport ? textEditParaReport() : StringMap{}; !para.empty())
    paragraphReportToPanel(para, attributes);
  if (textEditSampleText)
    if (std::optional<std::string> sample = textEditSampleText(); sample && !sample->empty())
      attributes["sampleText"] = *sample;
  if (done) done(std::move(attributes));
}

}  // namespace engine
