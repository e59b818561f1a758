#include "tests/canvas/canvas_test_support.h"

#include <cstdlib>

#include "tests/support/test_fonts.h"
#include "util/paths.h"

namespace canvas::test {

namespace {
// Every canvas test measures text with the private test fonts only.
[[maybe_unused]] ::testing::Environment* const g_fonts = tavelle::test::add_test_fonts_environment();

// The canvas's own logs go to a private folder of the test run, and the
// photo performance log stays off (frames of the tests are slow on purpose
// builds and would fill it).
struct PrivateLogs {
  PrivateLogs() {
    ::setenv("NORV_PHOTO_PERF", "0", 1);
    kb::Paths::setRootOverride(dir.path());
  }
  tavelle::test::TempDir dir;
};
[[maybe_unused]] PrivateLogs g_private_logs;
}  // namespace

std::uint64_t nid_of(const svgscene::Node& root, const std::string& id) {
  std::uint64_t found = 0;
  svgscene::walk_preorder(root, [&](const svgscene::Node& n, std::size_t) {
    if (!found && n.is_element() && svgscene::get_attr(n, "id") == id) found = n.nid;
    return !found;
  });
  return found;
}

}  // namespace canvas::test
