#include "docmanager/session_input.h"

#include <chrono>
#include <cmath>

#include "canvas/norv_skia_view.h"
#include "docmanager/norv_doc_manager.h"
#include "util/manual_queue.h"

namespace docmanager {

using Json = nlohmann::ordered_json;

std::string parse_key_mods(const Json& mods, KeyMods& out) {
  out = {};
  if (mods.is_null()) return {};
  if (!mods.is_array()) return "\"mods\" must be a list";
  for (const Json& m : mods) {
    if (!m.is_string()) return "\"mods\" entries must be texts";
    const std::string& s = m.get_ref<const std::string&>();
    if (s == "ctrl")
      out.ctrl = true;
    else if (s == "shift")
      out.shift = true;
    else if (s == "alt")
      out.alt = true;
    else if (s == "meta")
      out.meta = true;
    else
      return "unknown modifier \"" + s + "\"";
  }
  return {};
}

std::string SessionInput::replay(const Json& event) {
  KeyMods mods;
  if (auto it = event.find("mods"); it != event.end())
    if (std::string e = parse_key_mods(*it, mods); !e.empty()) return e;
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
    if (!manager_.exec_command(it->get<std::string>())) return "unknown command \"" + it->get<std::string>() + "\"";
    return {};
  }
  if (auto it = event.find("wait"); it != event.end()) {
    if (!it->is_number() || it->get<double>() < 0 || !std::isfinite(it->get<double>()))
      return "\"wait\" must be a number of milliseconds of at least 0";
    auto* manual = dynamic_cast<kb::ManualQueue*>(manager_.queue().get());
    if (!manual) return "waiting needs the manual clock";
    const auto ms = std::chrono::duration<double, std::milli>(it->get<double>());
    manual->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(ms));
    return {};
  }
  return "unknown event";
}

std::string SessionInput::mouse(const std::string& phase, double, double, const KeyMods&) {
  if (phase != "down" && phase != "drag" && phase != "up") return "unknown mouse phase \"" + phase + "\"";
  return "mouse events are not available on this canvas yet";
}

std::string SessionInput::key(const std::string& rawName, const KeyMods& mods) {
  std::string name = rawName.rfind("Key_", 0) == 0 ? rawName.substr(4) : rawName;
  if (name.size() == 1) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  // Canvas chords: undo and redo go through the canvas's undo routing.
  if (mods.ctrl && !mods.alt && !mods.meta && name == "Z") {
    manager_.route_undo_redo(!mods.shift);
    return {};
  }
  // The Edit menu's key equivalents.
  if (mods.ctrl && !mods.alt && !mods.meta && !mods.shift) {
    if (name == "X") return manager_.exec_command("cut"), std::string();
    if (name == "C") return manager_.exec_command("copy"), std::string();
    if (name == "V") return manager_.exec_command("paste"), std::string();
    if (name == "A") return manager_.exec_command("selectAll"), std::string();
  }
  // The canvas's own keys.
  auto& cb = view_.callbacks;
  if (!mods.ctrl && !mods.meta && (name == "Delete" || name == "Backspace")) {
    if (cb.onEditorAction) cb.onEditorAction("delete");
    return {};
  }
  const double dx = name == "Left" ? -1 : name == "Right" ? 1 : 0;
  const double dy = name == "Up" ? -1 : name == "Down" ? 1 : 0;
  if (!mods.ctrl && !mods.meta && (dx != 0 || dy != 0)) {
    if (mods.alt) {
      const double k = mods.shift ? 10 : 1;
      if (cb.onDuplicateMove) cb.onDuplicateMove(dx * k, dy * k);
    } else if (cb.onNudge) {
      cb.onNudge(dx, dy, mods.shift);
    }
    return {};
  }
  return {};
}

std::string SessionInput::text(const std::string&) { return "text input is not available on this canvas yet"; }

}  // namespace docmanager
