#pragma once
// The fixture fonts under tests/data/fonts/colr (a COLR version 0 font and a
// font without underline and strike-out metrics) and tests/data/fonts/baseline
// (a font with a BASE table), over a private fontconfig
// configuration of their own with DejaVu Sans as fallback.
#include <string>

#include "gfx/font_manager.h"
#include "tests/support/test_support.h"

namespace tavelle::test {

inline gfx::FontManagerPtr fixture_font_manager() {
  static gfx::FontManagerPtr mgr = [] {
    // Written with absolute folders: fontconfig reads the folders once, at
    // load time, so the file may go afterwards.
    TempDir dir;
    const std::string conf =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <dir>" + data_path("fonts/colr").string() + "</dir>\n"
        "  <dir>" + data_path("fonts/baseline").string() + "</dir>\n"
        "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
        "  <cachedir>/tmp/tavelle-test-fontconfig-cache</cachedir>\n"
        "  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\"><string>DejaVu Sans</string></edit></match>\n"
        "</fontconfig>\n";
    write_bytes(dir / "fonts.conf", conf);
    return gfx::FontManager::MakeFromConfigFile((dir / "fonts.conf").string());
  }();
  return mgr;
}

inline constexpr const char* kColrFamily = "Tavelle COLR Test";
inline constexpr const char* kBareFamily = "Tavelle Bare Test";
// 1000 units per em, ascent 800, descent 200, x-height 500; BASE baselines
// hanging 700, ideographic -120, ideographic top 880, math 300, roman 0.
inline constexpr const char* kBaselineFamily = "Tavelle Baseline Test";

}  // namespace tavelle::test
