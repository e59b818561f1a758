#pragma once
// The private font configuration of the tests: DejaVu, Liberation and Inter
// only, with fixed generic-family aliases, so no test depends on the fonts
// of the machine it runs on.
#include <memory>

#include "gfx/font_manager.h"
#include "tests/support/test_support.h"

namespace tavelle::test {

// One manager for the whole test process, made on first use; it is also
// installed as the process's default font manager.
inline gfx::FontManagerPtr test_font_manager() {
  static gfx::FontManagerPtr mgr = [] {
    auto m = gfx::FontManager::MakeFromConfigFile(data_path("fonts/fonts.conf").string());
    gfx::FontManager::SetDefault(m);
    return m;
  }();
  return mgr;
}

}  // namespace tavelle::test
