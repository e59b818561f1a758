// The master model makes text engines (the font-axis query, text reports and
// layout) over the process's default font manager: every test here uses the
// private test fonts, never the machine's.
#include "tests/support/test_fonts.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kTestFonts = tavelle::test::add_test_fonts_environment();
}  // namespace
