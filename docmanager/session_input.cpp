/*
 * Turns recorded JSON events into calls on a canvas view and its document manager, answering each
 * with an empty string or an error text. replay reads the modifiers, then acts on the first event
 * field it finds: pointer, key and text input become canvas events, while tool choices, commands
 * and waits go to the manager. The window object shares the pointer position and held modifiers
 * with the canvas, so the pointer and key paths set them before delivering anything. Whether the
 * button is down is kept from one call to the next, so events have to be replayed in their
 * recorded order.
 */
#include "docmanager/session_input.h"

#include <chrono>
#include <cmath>

#include "docmanager/norv_doc_manager.h"
#include "engine/pasteboard.h"
#include "util/manual_queue.h"

namespace docmanager {

using Json = nlohmann::ordered_json;
using canvas::KeyEvent;
namespace keys = canvas::keys;

namespace {

// Qt key names (with or without "Key_") to the canvas's key codes and the
// characters the key types.
struct KeyName {
  const char* name;
  int code;
  const char* chars;
};
// Names match exactly, case included. Return and Enter both type "\r" and differ only in key code;
// a key with an empty string types nothing and is told by its code alone.
constexpr KeyName kKeyNames[] = {
    {"Backspace", keys::kKeyDelete, "\x7F"}, {"Delete", keys::kKeyForwardDelete, ""},
    {"Down", keys::kKeyDown, ""},             {"Enter", keys::kKeyEnter, "\r"},
    {"Equal", keys::kKeyEquals, "="},         {"Escape", keys::kKeyEscape, "\x1B"},
    {"Left", keys::kKeyLeft, ""},             {"Minus", keys::kKeyMinus, "-"},
    {"Plus", keys::kKeypadPlus, "+"},         {"Return", keys::kKeyReturn, "\r"},
    {"Right", keys::kKeyRight, ""},           {"Space", keys::kKeySpace, " "},
    {"Tab", keys::kKeyTab, "\t"},             {"Up", keys::kKeyUp, ""},
};

// A key event for a Qt key name; none for a name we do not know.
std::optional<KeyEvent> key_event(const std::string& raw, canvas::ModifierFlags mods) {
  // "Key_Left" and "Left" both look up "Left", and "Key_A" becomes the single character "A"
  // handled below.
  const std::string name = raw.rfind("Key_", 0) == 0 ? raw.substr(4) : raw;
  KeyEvent ev;
  ev.modifiers = mods;
  for (const KeyName& k : kKeyNames)
    if (name == k.name) {
      ev.keyCode = k.code;
      ev.characters = ev.charactersIgnoringModifiers = k.chars;
      return ev;
    }
  if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20 && static_cast<unsigned char>(name[0]) < 0x7F) {
    const bool shift = canvas::has_mod(mods, canvas::kModShift);
    char c = name[0];
    // A letter's case comes from Shift alone, not from the recorded name: "Key_C" gives "c"
    // without Shift and "C" with it. SessionInput::key relies on this when it compares with
    // lower-case letters. Digits and punctuation stay as recorded.
    if (std::isalpha(static_cast<unsigned char>(c)))
      c = shift ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only T and U get a key code here; other characters keep the event's default code and are
    // told by their text.
    if (c == 'T' || c == 't') ev.keyCode = keys::kKeyT;
    if (c == 'U' || c == 'u') ev.keyCode = keys::kKeyU;
    ev.characters = ev.charactersIgnoringModifiers = std::string(1, c);
    return ev;
  }
  return std::nullopt;
}

// The length of the UTF-8 character at s[i] (1 for a stray byte).
std::size_t utf8_len(const std::string& s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3;
  // 0xF0 >> 3 is 30, so 4.
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the string counts as one byte, so the caller's index cannot
  // run past the end.
  return i + n <= s.size() ? n : 1;
}

}  // namespace

// A null list means no modifiers, and a repeated entry changes nothing because the flags are or-ed
// together. After an error, out still holds the flags gathered before the bad entry, so use it
// only when the returned text is empty.
std::string parse_key_mods(const Json& mods, canvas::ModifierFlags& out) {
  out = 0;
  if (mods.is_null()) return {};
  if (!mods.is_array()) return "\"mods\" must be a list";
  for (const Json& m : mods) {
    if (!m.is_string()) return "\"mods\" entries must be texts";
    const std::string& s = m.get_ref<const std::string&>();
    if (s == "ctrl")
      out |= canvas::kModCommand;
    else if (s == "shift")
      out |= canvas::kModShift;
    else if (s == "alt")
      out |= canvas::kModOption;
    else if (s == "meta")
      out |= canvas::kModControl;
    else
      return "unknown modifier \"" + s + "\"";
  }
  return {};
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

bool SessionWindow::sendAction(std::string_view action, std::string_view argument, std::string_view) {
  // The responder chain ends at the document manager; actions it does not
  // offer yet are remembered and dropped.
  const NorvCommand cmd = NorvCommand::from_sent(action, argument);
  if (manager && manager->responds_to(cmd)) {
    NorvMenuRouter router([this] { return std::vector<NorvResponder*>{manager}; });
    return router.dispatch(cmd);
  }
  std::string a(action);
  unhandledActions.push_back(argument.empty() ? a : a + " " + std::string(argument));
  return false;
}

// The pasteboard is read afresh on each call and nothing is cached, so hasType, which calls this,
// reflects the contents at that moment.
std::optional<std::string> SessionWindow::text(std::string_view mime) const {
  return engine::Pasteboard::general()->stringForType(std::string(mime));
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

std::string SessionInput::replay(const Json& event) {
  canvas::ModifierFlags mods = 0;
  // Modifiers are checked before the kind of event is known, so a bad list rejects even an event
  // that would not use them, such as a wait.
  if (auto it = event.find("mods"); it != event.end())
    if (std::string e = parse_key_mods(*it, mods); !e.empty()) return e;
  // The order of these tests is the precedence: an event with both "mouse" and "key" is replayed
  // as a mouse event and its key is ignored.
  if (auto it = event.find("mouse"); it != event.end()) {
    auto x = event.find("x"), y = event.find("y");
    if (!it->is_string() || x == event.end() || y == event.end() || !x->is_number() || !y->is_number())
      return "a mouse event needs \"mouse\", \"x\" and \"y\"";
    const double vx = x->get<double>(), vy = y->get<double>();
    if (!std::isfinite(vx) || !std::isfinite(vy)) return "mouse coordinates must be finite";
    return mouse(it->get<std::string>(), vx, vy, mods);
  }
  if (auto it = event.find("key"); it != event.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) return "\"key\" must be a key name";
    return key(it->get<std::string>(), mods);
  }
  if (auto it = event.find("text"); it != event.end()) {
    if (!it->is_string()) return "\"text\" must be a text";
    return text(it->get<std::string>());
  }
  if (auto it = event.find("tool"); it != event.end()) {
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) return "\"tool\" must be a tool id";
    manager_.select_tool(it->get<std::string>());
    return {};
  }
  if (auto it = event.find("command"); it != event.end()) {
    if (!it->is_string()) return "\"command\" must be a command name";
    const std::string name = it->get<std::string>();
    // A menu action ("x_toggle_show_grid", with "represented" for items
    // that carry one) goes through the router as its menu item would.
    if (name.rfind("x_", 0) == 0) {
      NorvCommand cmd(name);
      if (auto r = event.find("represented"); r != event.end()) {
        if (!r->is_string()) return "\"represented\" must be a text";
        cmd.represented = r->get<std::string>();
      }
      NorvMenuRouter router([this] { return std::vector<NorvResponder*>{&manager_}; });
      // Asking first separates the two errors: an action the manager does not respond to is
      // unknown, while one it responds to but the router does not carry out is reported as
      // disabled.
      if (!manager_.responds_to(cmd)) return "unknown command \"" + name + "\"";
      if (!router.dispatch(cmd)) return "command \"" + name + "\" is disabled";
      return {};
    }
    if (!manager_.exec_command(name)) return "unknown command \"" + name + "\"";
    return {};
  }
  if (auto it = event.find("wait"); it != event.end()) {
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
      return "\"wait\" must be a number of milliseconds of at least 0";
    // Only a manual queue's clock can be moved from here. With another kind of queue the wait is
    // refused; it does not sleep.
    auto* manual = dynamic_cast<kb::ManualQueue*>(manager_.queue().get());
    if (!manual) return "waiting needs the manual clock";
    const auto ms = std::chrono::duration<double, std::milli>(it->get<double>());
    // The wait is held as a double until this cast, so fractions count: 1.5 ms advances the clock
    // by 1,500,000 ns.
    manual->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(ms));
    return {};
  }
  return "unknown event";
}

std::string SessionInput::mouse(const std::string& phase, double x, double y, canvas::ModifierFlags mods) {
  canvas::MouseEvent ev;
  ev.location = {x, y};
  ev.modifiers = mods;
  // Events carry the time of the manual clock the waits move, so replayed
  // strokes keep their timing.
  if (auto* manual = dynamic_cast<kb::ManualQueue*>(manager_.queue().get()))
    ev.timestamp = std::chrono::duration<double>(manual->clock().now().time_since_epoch()).count();
  // Set before the view is called, because the canvas can ask the window for the pointer and
  // modifiers while it handles the event.
  window_.mouse = ev.location;
  window_.modifiers = mods;
  if (phase == "down") {
    buttonDown_ = true;
    view_.mouseDown(ev);
  } else if (phase == "drag") {
    // A drag without a preceding "down" reaches the canvas as a plain move, so it cannot start a
    // stroke by itself.
    if (buttonDown_)
      view_.mouseDragged(ev);
    else
      view_.mouseMoved(ev);
  } else if (phase == "up") {
    buttonDown_ = false;
    view_.mouseUp(ev);
  } else {
    return "unknown mouse phase \"" + phase + "\"";
  }
  return {};
}

std::string SessionInput::key(const std::string& name, canvas::ModifierFlags mods) {
  std::optional<KeyEvent> ev = key_event(name, mods);
  if (!ev) return "unknown key \"" + name + "\"";
  window_.modifiers = mods;
  // The canvas's own chords have first claim; one it takes ends here, with no keyDown or keyUp.
  if (view_.performKeyEquivalent(*ev)) return {};
  // The Edit menu: its clipboard items reach the canvas (the first
  // responder), Select All the canvas's selection command.
  const bool cmdOnly = mods == canvas::kModCommand;
  // The modifiers must equal Command exactly, so Ctrl+Shift+V is not a paste and goes on to
  // keyDown. Without Shift, key_event has already made the letter lower case.
  const std::string& ch = ev->charactersIgnoringModifiers;
  if (cmdOnly && (ch == "x" || ch == "c" || ch == "v" || ch == "a")) {
    if (ch == "x") view_.cut();
    if (ch == "c") view_.copy();
    if (ch == "v") view_.paste();
    if (ch == "a") view_.menuSelectAll();
    return {};
  }
  view_.keyDown(*ev);
  canvas::KeyEvent up = *ev;
  view_.keyUp(up);
  // The key has been released by now, so the window reports no held modifiers until the next event
  // sets them.
  window_.modifiers = 0;
  return {};
}

// Each character becomes one keyDown with no key code, modifiers or keyUp, and it skips the chords
// and Edit menu that key() tries first. "é" is two bytes but arrives as a single event.
std::string SessionInput::text(const std::string& characters) {
  for (std::size_t i = 0; i < characters.size();) {
    const std::size_t n = utf8_len(characters, i);
    KeyEvent ev;
    ev.characters = ev.charactersIgnoringModifiers = characters.substr(i, n);
    view_.keyDown(ev);
    i += n;
  }
  return {};
}

}  // namespace docmanager
