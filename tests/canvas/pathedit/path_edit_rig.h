// What the path-edit test fixtures share: a script-driven canvas with the
// direct-selection tool chosen, and short ways to enter path edit and read
// its state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "canvas/pathedit/raw_segs.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {

class PathEditRig : public ::testing::Test {
 protected:
  void load(const std::string& body) {
    s.load(body);
    s.view().setActiveTool("directselect");
  }
  NorvSkiaView& v() { return s.view(); }
  const pathedit::PathEditState& pe() { return v().pathEditState(); }
  std::string label() { return s.scene().undoLabel(); }
  void enter(const std::string& id) { v().enterPathEditNode(s.id(id)); }
  ScriptRig s;
};

}  // namespace canvas::test
