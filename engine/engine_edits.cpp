// Edits of the selection behind the canvas's keys and editor actions:
// nudge, delete, duplicate, the paint shortcuts, copy, cut and paste.
#include <algorithm>

#include "engine/norv_skia_engine.h"
#include "util/klogger.h"

namespace engine {

namespace {

// Grapheme clusters are approximated by code points followed by their
// combining marks; enough for a log line's length and prefix.
std::size_t count_chars(const std::string& s) {
  // Continuation bytes in UTF-8 have the form 10xxxxxx, so counting the other bytes counts code
  // points: "é" takes two bytes and adds 1.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The cut falls just before the byte that would start one code point too many, so a multi-byte
// character is never split. For "aéb" and a count of 2 the loop stops at index 3 and returns the
// three bytes of "aé".
std::string first_chars(const std::string& s, std::size_t count) {
  std::size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == count) break;
      ++n;
    }
  }
  return s.substr(0, i);
}

// As a template it takes any callable that can be tested for emptiness, and it skips an empty one.
template <class F>
void call(const F& f) {
  if (f) f();
}

}  // namespace

void NorvSkiaEngine::js_nudge_selected_a(double dx, double dy, bool large, Done done) {
  const Keys sel = selectionForEdit();
  // A large nudge multiplies both offsets by 10, so dx = 1 moves by 10 and dy = 0 stays 0.
  const double k = large ? 10 : 1;
  if (!sel.empty() && native_model->masterNudgeSelection(sel, dx * k, dy * k)) syncWebMirrorAfterCommit(sel);
  call(done);
}

void NorvSkiaEngine::js_delete_selected_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterDeleteSelection(sel)) syncWebMirrorAfterCommit(sel);
  call(done);
}

void NorvSkiaEngine::js_duplicate_selected_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    Keys copies = native_model->masterDuplicateSelection(sel);
    // The copies, not the originals, go to the sync, since they are what this edit made. An empty
    // list means that nothing was duplicated and skips it.
    if (!copies.empty()) syncWebMirrorAfterCommit(copies);
  }
  call(done);
}

void NorvSkiaEngine::js_duplicate_selected_offset_a(double dx, double dy, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    // The same flow as the plain duplicate, with the offset handed to the model in the same call,
    // so no separate move follows.
    Keys copies = native_model->masterDuplicateSelection(sel, dx, dy);
    if (!copies.empty()) syncWebMirrorAfterCommit(copies);
  }
  call(done);
}

void NorvSkiaEngine::js_duplicate_move_a(double dx, double dy, std::function<void(bool)> done) {
  // The first argument is what sets this apart from js_move_selected_a, which calls the same
  // helper with false and the label "Move".
  const bool made = moveSelectionRecording(true, "Duplicate", dx, dy);
  if (done) done(made);
}

void NorvSkiaEngine::js_switch_paint_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterSwitchPaint(sel)) syncWebMirrorAfterCommit(sel);
  call(done);
}

void NorvSkiaEngine::js_paint_default_a(Done done) {
  // Reads the selection afresh on each call, because the commit and sync for the stroke run before
  // the fill is applied. It returns false for an empty selection or a refused colour, and the
  // caller uses that to decide how the paint is remembered.
  auto apply = [&](const char* target, const char* value) {
    const Keys sel = selectionForEdit();
    if (sel.empty()) return false;
    // The paint goes to the ids the model picks for the current paint family, while the sync below
    // still gets the selection the user made.
    Keys targets = native_model->masterPaintTargetNids(sel, gpu_paint_family);
    if (!native_model->masterSetColor(targets, std::string(target), std::string(value))) return false;
    syncWebMirrorAfterCommit(sel);
    return true;
  };
  // The stroke goes first, then the fill, each as its own master call. The model gets the colours
  // without "#", the remembered paint gets them with it.
  const bool stroke = apply("stroke", "000000");
  const bool fill = apply("fill", "ffffff");
  // The last argument is true when the colour reached no object, for example with nothing
  // selected. The paint is remembered in both cases.
  rememberCurrentPaint("stroke", "#000000", !stroke);
  rememberCurrentPaint("fill", "#ffffff", !fill);
  call(done);
}

void NorvSkiaEngine::js_set_paint_none_a(Done done) {
  // Normalizes the shared target to one of two names, so an unset or unknown value clears the
  // fill.
  const std::string target = gpu_active_paint_target == "stroke" ? "stroke" : "fill";
  bool applied = false;
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    Keys targets = native_model->masterPaintTargetNids(sel, gpu_paint_family);
    if (native_model->masterSetColor(targets, target, std::string("none"))) {
      // Set only after the model accepts the change; an empty selection or a refusal leaves it
      // false, which is passed on in inverted form below.
      applied = true;
      syncWebMirrorAfterCommit(sel);
    }
  }
  rememberCurrentPaint(target, "none", !applied);
  call(done);
}

void NorvSkiaEngine::js_copy_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    auto text = native_model->masterCopySelectionSVG(sel);
    // The pasteboard is written only with real text, so a copy that yields nothing keeps what was
    // there before.
    if (text && !text->empty()) writeSVGToPasteboard(pasteboard ? *pasteboard : *Pasteboard::general(), *text);
  }
  call(done);
}

void NorvSkiaEngine::js_cut_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty()) {
    // Cutting is one master call that returns the text of the cut objects. Writing the pasteboard
    // and committing both depend on that text being present and not empty.
    auto text = native_model->masterCutSelectionSVG(sel);
    if (text && !text->empty()) {
      writeSVGToPasteboard(pasteboard ? *pasteboard : *Pasteboard::general(), *text);
      commitAndSync("commit");
    }
  }
  call(done);
}

void NorvSkiaEngine::js_gpu_paste_a(std::optional<svgscene::Point> center, Done done) {
  // The pasteboard is read only once a master is available, since there would be nowhere to paste.
  if (haveMasterAfterRecovery()) {
    if (auto text = readSVGFromPasteboard(pasteboard ? *pasteboard : *Pasteboard::general())) {
      Keys ids = native_model->masterPasteSVG(*text, std::nullopt, std::string("top"), std::nullopt, center,
                                              std::string("Paste elements"));
      if (!ids.empty()) {
        commitAndSync("commit");
      } else {
        // The log gets the length in code points and at most the first 80 of them, so a large
        // clipboard does not flood it.
        ALog().xwarning("gpuPaste: clipboard SVG inserted no nodes (len=" + std::to_string(count_chars(*text)) +
                        ", head=" + first_chars(*text, 80) + ")");
      }
    }
  }
  call(done);
}

void NorvSkiaEngine::js_selected_nids_a(std::function<void(Keys)> done) {
  Keys ids = native_model->masterSelectionNids();
  // Drops empty ids and keeps the order of the rest: "a", "", "b" becomes "a", "b".
  ids.erase(std::remove(ids.begin(), ids.end(), std::string()), ids.end());
  if (done) done(std::move(ids));
}

void NorvSkiaEngine::js_select_all_a(Done done) {
  if (haveMasterAfterRecovery()) {
    // No layer name is given here, whereas js_cycle_element_a passes the current layer's name to
    // the same call.
    Keys keys = native_model->masterSelectAllNids(std::nullopt);
    if (onApplySelectionNids) onApplySelectionNids(keys);
  }
  call(done);
}

void NorvSkiaEngine::js_cycle_element_a(bool forward, Done done) {
  if (native_model->hasMaster()) {
    Keys all = native_model->masterSelectAllNids(native_model->masterCurrentLayerName());
    if (!all.empty()) {
      const Keys sel = native_model->masterSelectionNids();
      // Cycling starts from the first selected object. An empty selection and an object that is
      // not in the list both give end(), which is handled first below because end() must not be
      // dereferenced.
      auto it = sel.empty() ? all.end() : std::find(all.begin(), all.end(), sel.front());
      std::string next;
      // The order wraps at both ends. For A, B, C, going forward from C gives A and going back
      // from A gives C; without a starting point, forward gives A and back gives C.
      if (it == all.end())
        next = forward ? all.front() : all.back();
      else if (forward)
        next = std::next(it) == all.end() ? all.front() : *std::next(it);
      else
        next = it == all.begin() ? all.back() : *std::prev(it);
      if (onApplySelectionNids) onApplySelectionNids({next});
    }
  }
  call(done);
}

}  // namespace engine
