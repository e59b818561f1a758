#include "tests/canvas/canvas_test_support.h"

#include <cstdlib>

#include "scene/core/geometry.h"
#include "tests/support/image_compare.h"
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

MouseEvent mouse_at_world(NorvSkiaView& view, svgscene::Point world, double backingScale) {
  const svgscene::Point d = svgscene::map_point(view.cameraMatrix(), world);
  MouseEvent e;
  e.location = {d.x / backingScale, d.y / backingScale};
  e.clickCount = 1;
  return e;
}

::testing::AssertionResult frame_matches_golden(ViewRig& rig, const std::string& name, double backingScale) {
  rig->presentFromCache();
  rig.queue->runPending();
  const auto& s = rig->cpuLayer()->contents;
  if (!s) return ::testing::AssertionFailure() << "no frame";
  return tavelle::test::matches_golden(*s->makeImageSnapshot(),
                                       "canvas/" + name + "@" + std::to_string(int(backingScale)) + "x.png", 3);
}

std::vector<std::uint32_t> presented_pixels(NorvSkiaView& v) {
  const auto& surface = v.cpuLayer()->contents;
  std::vector<std::uint32_t> out;
  if (!surface) return out;
  const std::uint32_t* p = surface->pixels();
  const std::size_t row = static_cast<std::size_t>(surface->rowBytes() / 4);
  for (int y = 0; y < surface->height(); ++y)
    out.insert(out.end(), p + static_cast<std::size_t>(y) * row, p + static_cast<std::size_t>(y) * row + surface->width());
  return out;
}

}  // namespace canvas::test
