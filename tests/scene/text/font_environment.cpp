// Every test of this executable that draws or measures text (the renderer
// makes its text engine over the process's default font manager) uses the
// private test fonts, never the machine's.
#include <gtest/gtest.h>

#include "tests/support/test_fonts.h"

namespace {

class TestFontsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(tavelle::test::test_font_manager(), nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kTestFonts =
    ::testing::AddGlobalTestEnvironment(new TestFontsEnvironment);

}  // namespace
