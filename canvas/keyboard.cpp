// Keys on the canvas: chords seen before the menus (performKeyEquivalent),
// single-key tool shortcuts, nudges and stacking keys, zoom keys, Escape and
// Return, and the space-bar hand. Most effects go to the host through its
// callbacks or as menu actions along the responder chain.
#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "canvas/cursor_factories.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_internal.h"

namespace canvas {

namespace {

// The cast to unsigned char is required because std::tolower is undefined for negative values,
// which bytes of non-ASCII text can be.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_arrow_key(int k) {
  return k == keys::kKeyLeft || k == keys::kKeyRight || k == keys::kKeyUp || k == keys::kKeyDown;
}

// The single-key tool shortcuts, sorted by key.
struct ToolKey {
  std::string_view key;
  std::string_view tool;
};
// Keep the keys in byte order, which puts digits before the backslash and the backslash before
// lower-case letters, because tool_for_key searches by halving. The count must match the entries:
// a larger one would leave empty keys at the end and break the order.
constexpr std::array<ToolKey, 29> kToolKeys = {{
    {"1", "select"},       {"2", "fhpath"},     {"3", "line"},    {"4", "rect"},       {"5", "ellipse"},
    {"6", "path"},         {"7", "text"},       {"8", "zoom"},    {"9", "eyedropper"}, {"\\", "line"},
    {"a", "directselect"}, {"b", "spray"},      {"c", "scissor"}, {"e", "eyedropper"}, {"g", "polygon"},
    {"h", "xhand"},        {"i", "eyedropper"}, {"l", "ellipse"}, {"m", "rect"},       {"n", "ellipse"},
    {"o", "ellipse"},      {"p", "path"},       {"q", "fhpath"},  {"r", "rect"},       {"s", "star"},
    {"t", "text"},         {"v", "select"},     {"y", "fhpath"},  {"z", "zoom"},
}};

std::string_view tool_for_key(std::string_view key) {
  // lower_bound yields the first key not below the wanted one, so the equality test must follow.
  // For "d" it lands on "e", and the result is an empty view.
  auto it = std::lower_bound(kToolKeys.begin(), kToolKeys.end(), key,
                             [](const ToolKey& a, std::string_view k) { return a.key < k; });
  return it != kToolKeys.end() && it->key == key ? it->tool : std::string_view();
}

// The text-alignment chords (with Command and Shift) and the codes they send.
std::string_view alignment_code(std::string_view key) {
  if (key == "l") return "l";
  if (key == "c") return "c";
  if (key == "r") return "r";
  if (key == "j") return "jl";
  if (key == "f") return "ja";
  return {};
}

}  // namespace

// Returns true when the chord is used up here and false when it is left for others. Only chords
// with Command get past the first test, so the later tests do not check it again.
bool NorvSkiaView::performKeyEquivalent(const KeyEvent& ev) {
  // (Photo documents take their Delete and clipboard chords first once they
  // reach the canvas.)
  if (!scene_ || !sceneMode_ || !has_mod(ev.modifiers, kModCommand)) return false;
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption),
             ctrl = has_mod(ev.modifiers, kModControl);
  // A focused toolkit text view keeps undo, redo and the alignment chords for itself; the zoom
  // chords below work regardless.
  const bool textView = platform_ && platform_->firstResponderIsTextView();
  const std::string ch = lower(ev.charactersIgnoringModifiers);
  // Returns true even without a platform, so a recognised chord counts as handled either way.
  auto send = [&](std::string_view action, std::string_view arg = {}, std::string_view title = {}) {
    if (platform_) platform_->sendAction(action, arg, title);
    return true;
  };
  if (ch == "z" && !ctrl && !opt && !textView) {
    if (shift)
      redo();
    else
      undo();
    return true;
  }
  // The plus sign shares its key with "=" on most layouts: with or without
  // Shift that key zooms in, as it does in every Linux program.
  if (ch == "+" || ch == "=" || ev.keyCode == keys::kKeypadPlus || ev.keyCode == keys::kKeyEquals) {
    zoomInStep();
    return true;
  }
  // Shift with the minus key zooms out only if it types "-" or "_"; when a layout puts another
  // character there, the key code alone does not match.
  if (ch == "-" || ch == "_" || ev.keyCode == keys::kKeypadMinus || (ev.keyCode == keys::kKeyMinus && !shift)) {
    zoomOutStep();
    return true;
  }
  if (ch == "0") {
    if (opt)
      fitPage();
    else
      zoomActualSize();
    return true;
  }
  if (shift) {
    if (ch == "d") return send("x_transform_again_copy");
    if (ch == "g") return send("x_ungroup");
    if (!ctrl && !opt && !textView && !alignment_code(ch).empty()) {
      // While text is being edited only the editor is offered the chord. If it declines, the
      // selection is not tried and the chord goes unhandled.
      if (textEdit_) {
        if (handleTextEditKeyDown(ev)) return true;
      } else {
        // One text element anywhere in the selection is enough. An id that no longer resolves to a
        // node is passed over.
        const bool textSelected = std::any_of(selection_.begin(), selection_.end(), [&](std::uint64_t id) {
          const svgscene::Node* n = svgscene::find_node(scene_->root(), id);
          return n && n->tag == svgscene::ElementKind::text;
        });
        if (textSelected) return send("x_text_align:", alignment_code(ch), "Alignment");
      }
    }
  } else if (!opt) {
    if (ch == "1") return send("x_toggle_tools_palette");
    if (ch == "2") return send("x_toggle_control_palette");
  }
  // The key code is tested beside the character, so the chord still matches when Control changes
  // the text delivered for the key.
  if (ctrl && !shift && !opt && (ch == "t" || ev.keyCode == keys::kKeyT)) return send("x_toggle_show_transparency");
  if (ctrl && opt && !shift && (ch == "u" || ev.keyCode == keys::kKeyU))
    return send("x_change_case:", "upper", "UPPERCASE");
  return false;
}

// A chain of stages in which the first one to take the key returns. The order matters: text
// editing must see Space, Return and letters before they act as canvas keys, and the arrow and
// Delete stages must come before modified keys are dropped.
void NorvSkiaView::keyDown(const KeyEvent& ev) {
  if (!scene_ || !sceneMode_) return;
  const bool shift = has_mod(ev.modifiers, kModShift), opt = has_mod(ev.modifiers, kModOption),
             ctrl = has_mod(ev.modifiers, kModControl), cmd = has_mod(ev.modifiers, kModCommand);
  const int k = ev.keyCode;
  // 3. Text editing sees keys first.
  if (textEdit_ && handleTextEditKeyDown(ev)) return;
  // 4. Space-bar hand.
  if (k == keys::kKeySpace) {
    // Key repeats while the bar is held are swallowed, so the hand is set up once per press.
    if (ev.isRepeat || spacePanning_) return;
    // This only arms the hand. mouseDown starts the drag when it finds the flag set, and keyUp
    // clears both.
    spacePanning_ = true;
    currentCursor_ = cursors::system(SystemCursor::openHand);
    if (platform_) platform_->setCursor(currentCursor_);
    return;
  }
  const bool finishKey = k == keys::kKeyReturn || k == keys::kKeyEscape || k == keys::kKeyEnter;
  // 5. A pen path ends open.
  if (pen_.active) {
    // Finishing the pen uses up the key, so the same Escape does not also clear the selection.
    // Other keys fall through to the stages below while the pen stays active.
    if (finishKey) {
      penFinalizeClosed(false, false);
      return;
    }
  } else if (finishKey) {
    // 6. Escape, Return and Enter leave, in order: thread loading, a pending
    // creation, path edit, then the selection and the isolated group.
    if (k == keys::kKeyEscape && scissorLockActive()) {
      clearScissorLock();
      clearScissorHover();
    }
    if (threadLoadFrom_ != 0 || threadLoadDrag_) {
      exitThreadLoadMode();
      return;
    }
    if (shape_.creating || shape_.lineArmed) {
      shape_.abandonCreation();
      endLiveInfo();
      cacheDirtyFull_ = true;
    } else if (pathEdit_) {
      exitPathEdit();
      return;
    } else {
      // The state is emptied before the scene is synced and the change is announced, so listeners
      // already see an empty selection.
      isolationGroup_ = 0;
      selection_.clear();
      syncSceneSelection();
      emitSelectionChanged();
    }
    renderNow();
    return;
  }
  // 7. Arrow keys.
  if (is_arrow_key(k)) {
    const double s = shift ? 10 : 1;
    // View y grows downwards, so Up is negative: Shift+Up gives dx 0 and dy -10.
    const double dx = k == keys::kKeyLeft ? -s : k == keys::kKeyRight ? s : 0;
    const double dy = k == keys::kKeyUp ? -s : k == keys::kKeyDown ? s : 0;
    // Command with an arrow ends here in any case. Left, Right and an empty selection do nothing
    // rather than fall through to a nudge.
    if (cmd) {
      if (!selection_.empty() && platform_) {
        if (k == keys::kKeyUp) platform_->sendAction(shift ? "x_bring_to_front" : "x_bring_forward", {}, {});
        if (k == keys::kKeyDown) platform_->sendAction(shift ? "x_send_to_back" : "x_send_backward", {}, {});
      }
      return;
    }
    if (ctrl) {
      // Left counts as positive: Control+Left passes 1, Control+Shift+Right passes -5.
      if ((k == keys::kKeyLeft || k == keys::kKeyRight) && !pathEdit_ && selection_.size() == 1 && callbacks.onRotate)
        callbacks.onRotate((k == keys::kKeyLeft ? 1 : -1) * (shift ? 5 : 1));
      return;
    }
    // Applies to a single selected text without Shift. With any other element the key falls
    // through to the duplicate step below, as Option+Shift does for a text.
    if (opt && !shift && !pathEdit_ && selection_.size() == 1 && callbacks.onTextMetricNudge) {
      const svgscene::Node* n = svgscene::find_node(scene_->root(), selection_.front());
      if (n && n->tag == svgscene::ElementKind::text) {
        if (k == keys::kKeyUp || k == keys::kKeyDown)
          callbacks.onTextMetricNudge("leading", k == keys::kKeyUp ? -2 : 2);
        else
          callbacks.onTextMetricNudge("tracking", k == keys::kKeyLeft ? -20 : 20);
        return;
      }
    }
    // The copy gets the full step, 1 or 10, in dx and dy. In path edit this is skipped, and Option
    // with an arrow moves the selected nodes like a plain arrow.
    if (opt && !pathEdit_ && !selection_.empty() && callbacks.onDuplicateMove) {
      callbacks.onDuplicateMove(dx, dy);
      return;
    }
    if (pathEdit_) {
      nudgeSelectedNodes(dx, dy);
      return;
    }
    // The host receives only a direction and the Shift flag, not the distance: dx = -10 becomes 0
    // - 1 = -1.
    if (!selection_.empty() && callbacks.onNudge) callbacks.onNudge((dx > 0) - (dx < 0), (dy > 0) - (dy < 0), shift);
    return;
  }
  // 8. Delete.
  if (k == keys::kKeyDelete || k == keys::kKeyForwardDelete) {
    if (pathEdit_)
      deletePathEditNodes();
    else if (callbacks.onEditorAction)
      callbacks.onEditorAction("delete");
    return;
  }
  // 9. Character keys.
  const std::string typed = ev.charactersIgnoringModifiers;
  // Lowering makes Caps Lock harmless, so the Shift flag alone separates the shifted commands. The
  // typed form is kept for the plus and minus tests.
  const std::string ch = lower(typed);
  auto action = [&](const char* a) {
    if (callbacks.onEditorAction) callbacks.onEditorAction(a);
  };
  auto tool = [&](std::string_view t) {
    if (callbacks.onSelectTool) callbacks.onSelectTool(std::string(t));
  };
  if (ctrl || opt || cmd) return;  // Tab goes on to the focus chain; other chords are dropped
  // These three come before the Shift block, so they work with or without Shift.
  if (ch == "x") return action("paint:switch");
  if (ch == "d") return action("paint:default");
  if (ch == "/") return action("paint:none");
  if (typed == "+" || (typed == "=" && shift)) return tool("addanchor");
  if (typed == "-") return tool("delanchor");
  // The closing return keeps shifted letters away from the single-key table: Shift+C gives
  // "convertanchor" instead of "scissor", and Shift+V does nothing.
  if (shift) {
    if (ch == "c") return tool("convertanchor");
    if (ch == "o") {
      if (callbacks.onCycleElement) callbacks.onCycleElement(true);
      return;
    }
    if (ch == "p") {
      if (callbacks.onCycleElement) callbacks.onCycleElement(false);
      return;
    }
    if (ch == "r") return action("toggle:rulers");
    return;
  }
  if (ch == "w") return action("toggle:outline");
  if (ch == "f") {
    fitSelection();
    return;
  }
  if (const std::string_view t = tool_for_key(ch); !t.empty()) tool(t);
}

// Unlike keyDown, this does not ask for scene mode, so a hand armed earlier is still released if
// the mode changed while the bar was down. Clearing the drag flag also stops a pan in progress,
// even with the button held.
void NorvSkiaView::keyUp(const KeyEvent& ev) {
  if (!scene_ || ev.keyCode != keys::kKeySpace) return;
  spacePanning_ = spacePanDragging_ = false;
  currentCursor_ = cursors::system(SystemCursor::arrow);
  if (platform_) platform_->setCursor(currentCursor_);
}

}  // namespace canvas
