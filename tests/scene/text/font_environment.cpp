// Every test of this executable that draws or measures text (the renderer
// makes its text engine over the process's default font manager) uses the
// private test fonts, never the machine's.
#include "tests/support/test_fonts.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kTestFonts = tavelle::test::add_test_fonts_environment();
}  // namespace
