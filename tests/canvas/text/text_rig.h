// What the text-editing tests share: a master-bound canvas on a script rig
// with the host callbacks that editing reports through recorded, and short
// ways to type and read the session.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/canvas/script_rig.h"

namespace canvas::test {

// A number as short text ("5", "-2.5").
inline std::string num(double v) {
  // The conversion writes six decimals, so 5 arrives as "5.000000". Dropping the zeros leaves
  // "5.", and then the point goes too; since the zeros stop at the point, 10 does not shrink to 1.
  std::string t = std::to_string(v);
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// Tests call load() first and then edit() or a click to open a session, feed it with type(), key()
// or handled(), and compare the text, the undo label or the recorded host calls.
class TextRig : public ::testing::Test {
 protected:
  void load(const std::string& body, const std::string& viewBox = "0 0 400 300") {
    s.load(body, viewBox);
    // Loading again installs the callbacks anew but does not reset the counters or the call log.
    v().callbacks.onMasterCommit = [this] { ++commits; };
    v().callbacks.onNativeRequestSelectTool = [this] { ++selectToolRequests; };
    v().callbacks.onTextEditMetric = [this](const std::string& nid, const std::string& metric, double value) {
      calls.push_back("metric " + nid + " " + metric + " " + num(value));
    };
    v().callbacks.onTextEditStyle = [this](const std::string& nid, const std::string& style) {
      calls.push_back("style " + nid + " " + style);
    };
    v().callbacks.onTextEditParaAlign = [this](const std::string& nid, const std::string& code) {
      calls.push_back("align " + nid + " " + code);
    };
    v().callbacks.onTextEditResetTracking = [this](const std::string& nid) { calls.push_back("reset " + nid); };
  }
  NorvSkiaView& v() { return s.view(); }
  // Needs an open session, since the pointer is dereferenced unchecked; content() may also be
  // called without one.
  svgscene::TextEditor& ed() { return *v().textEditor(); }
  std::string content() { return v().textEditor() ? ed().content_ : std::string("<no session>"); }
  std::string label() { return s.scene().undoLabel(); }
  void type(const std::string& text) {
    // Sends one key event per byte, so the text should be ASCII; a longer character would arrive
    // in pieces.
    for (char c : text) {
      KeyEvent k;
      k.characters = k.charactersIgnoringModifiers = std::string(1, c);
      v().keyDown(k);
    }
  }
  void key(int code, ModifierFlags mods = 0, const std::string& chars = {}) {
    KeyEvent k;
    k.keyCode = code;
    k.modifiers = mods;
    k.characters = k.charactersIgnoringModifiers = chars;
    v().keyDown(k);
  }
  bool handled(const std::string& chars, ModifierFlags mods, int code = keys::kKeyOther) {
    KeyEvent k;
    k.keyCode = code;
    k.modifiers = mods;
    k.characters = k.charactersIgnoringModifiers = chars;
    // Goes past keyDown straight to the session's handler to learn whether it takes the key.
    return v().handleTextEditKeyDown(k);
  }
  void edit(const std::string& id) { v().enterTextEditNode(s.id(id), {}, false); }
  ScriptRig s;
  int commits = 0;
  int selectToolRequests = 0;
  std::vector<std::string> calls;
};

}  // namespace canvas::test
