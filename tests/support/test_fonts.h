#pragma once
// The private font configuration of the tests: DejaVu, Liberation and Inter
// only, with fixed generic-family aliases, so no test depends on the fonts
// of the machine it runs on.
#include <memory>

#include <gtest/gtest.h>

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

// Registers, once per process, a global test environment that installs the
// private fonts before the first test runs. A test executable in which
// anything may reach the default font manager (the text engine, the
// renderer) calls it from one file-scope initialiser, so no test ever loads
// the machine's font configuration.
inline ::testing::Environment* add_test_fonts_environment() {
  class TestFontsEnvironment : public ::testing::Environment {
   public:
    void SetUp() override { ASSERT_NE(test_font_manager(), nullptr); }
  };
  static ::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new TestFontsEnvironment);
  return env;
}

}  // namespace tavelle::test
