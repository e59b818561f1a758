#pragma once
// The fixture fonts under tests/data/fonts/colr (a COLR version 0 font and a
// font without underline and strike-out metrics), over a private fontconfig
// configuration of their own with DejaVu Sans as fallback.
#include "gfx/font_manager.h"
#include "tests/support/test_support.h"

namespace tavelle::test {

inline gfx::FontManagerPtr fixture_font_manager() {
  static gfx::FontManagerPtr mgr = gfx::FontManager::MakeFromConfigFile(data_path("fonts/colr/fonts.conf").string());
  return mgr;
}

inline constexpr const char* kColrFamily = "Tavelle COLR Test";
inline constexpr const char* kBareFamily = "Tavelle Bare Test";

}  // namespace tavelle::test
