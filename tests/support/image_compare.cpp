/*
 * Checks a drawn image against a stored one and reports the outcome as a gtest result. The golden
 * check finds and decodes the expected file, then hands both images to the matcher, which counts
 * differing pixels. Only when that count or the sizes fail does it build the three-panel sheet and
 * save it as a PNG. With the update variable set, the golden is written and no comparison takes
 * place.
 */
#include "tests/support/image_compare.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "tests/support/test_support.h"

namespace tavelle::test {

namespace {
// Takes byte i (0 to 3), lowest first: channel(0xFF102030, 1) is 0x20. The result is signed so
// that callers can subtract two channels and take the absolute value.
int channel(uint32_t px, int i) { return static_cast<int>((px >> (8 * i)) & 0xFF); }

// Flattens a golden name so that the artefact needs no subfolder: "gfx/dash_caps.png" becomes
// "gfx_dash_caps".
std::string file_stem(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '/' || c == '\\' || c == ' ') c = '_';
  if (s.size() > 4 && s.substr(s.size() - 4) == ".png") s.resize(s.size() - 4);
  return s;
}
}  // namespace

ImageDiff compare_images(const gfx::Image& expected, const gfx::Image& actual, int tolerance) {
  ImageDiff d;
  // On a size mismatch no pixel is read and differing_pixels stays 0, so callers must look at
  // same_size before they trust the count.
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    d.same_size = false;
    return d;
  }
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const uint32_t a = expected.pixel(x, y), b = actual.pixel(x, y);
      int worst = 0;
      for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(channel(a, i) - channel(b, i)));
      // Updated even for pixels within the tolerance; only the count below depends on it.
      d.max_delta = std::max(d.max_delta, worst);
      if (worst > tolerance) ++d.differing_pixels;
    }
  }
  return d;
}

std::filesystem::path image_failure_dir() {
  std::filesystem::path dir;
  if (const char* env = std::getenv("TAVELLE_TEST_OUTPUT_DIR"); env && *env)
    dir = env;
  else
    dir = std::filesystem::current_path() / "image-failures";
  // The error code keeps this from throwing. If the folder cannot be made, the later write reports
  // the failure.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

gfx::ImagePtr make_diff_sheet(const gfx::Image& expected, const gfx::Image& actual, int tolerance) {
  const int w = std::max(expected.width(), actual.width());
  const int h = std::max(expected.height(), actual.height());
  const int gap = 2;
  // For images 100 and 120 wide, w is 120, the sheet is 364 wide and the panels start at 0, 122
  // and 244.
  const int sheet_w = 3 * w + 2 * gap;
  std::vector<uint32_t> px(static_cast<size_t>(sheet_w) * static_cast<size_t>(h), 0xFF808080u);
  auto put = [&](int ox, int x, int y, uint32_t v) { px[static_cast<size_t>(y) * sheet_w + ox + x] = v; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t e = expected.pixel(x, y), a = actual.pixel(x, y);
      put(0, x, y, e);
      put(w + gap, x, y, a);
      int worst = 0;
      for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(channel(e, i) - channel(a, i)));
      // A position that only one of the images covers is drawn red whatever its pixel values.
      const bool inside = x < expected.width() && y < expected.height() && x < actual.width() && y < actual.height();
      uint32_t v;
      if (!inside || worst > tolerance) {
        v = 0xFFFF0000u;
      } else {
        // faint copy of the expected image over white
        const gfx::Color c = gfx::UnpremultiplyColor(e);
        const unsigned a8 = gfx::ColorGetA(c);
        // Keeps a quarter of the contrast against white: opaque black gives 255 - 255 / 4 = 192,
        // and alpha 0 gives plain white.
        auto faint = [&](unsigned ch) { return 255 - gfx::MulDiv255(255 - ch, a8) / 4; };
        v = gfx::ColorSetARGB(255, faint(gfx::ColorGetR(c)), faint(gfx::ColorGetG(c)), faint(gfx::ColorGetB(c)));
      }
      put(2 * (w + gap), x, y, v);
    }
  }
  return gfx::Image::MakeRasterCopy(sheet_w, h, px.data(), static_cast<size_t>(sheet_w) * 4);
}

::testing::AssertionResult images_match(const gfx::Image& expected, const gfx::Image& actual, int tolerance,
                                        std::string_view name) {
  const ImageDiff d = compare_images(expected, actual, tolerance);
  if (d.same_size && d.differing_pixels == 0) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure();
  if (!d.same_size) {
    result << name << ": size " << actual.width() << "x" << actual.height() << " differs from expected "
           << expected.width() << "x" << expected.height();
  } else {
    result << name << ": " << d.differing_pixels << " pixels differ by more than " << tolerance
           << " (largest difference " << d.max_delta << ")";
  }
  // If the sheet or its encoding fails, the message just lacks a path; the assertion still fails.
  if (auto sheet = make_diff_sheet(expected, actual, tolerance)) {
    const auto path = image_failure_dir() / (file_stem(name) + ".expected-actual-diff.png");
    if (auto png = gfx::EncodePng(*sheet)) {
      write_bytes(path, *png);
      result << "; wrote " << path.string();
    }
  }
  return result;
}

::testing::AssertionResult matches_golden(const gfx::Image& actual, std::string_view golden, int tolerance) {
  const auto path = data_path(golden);
  const char* update = std::getenv("TAVELLE_UPDATE_GOLDENS");
  if (update && std::string_view(update) == "1") {
    // Encoding comes before any file access, so a failed encode leaves the old golden in place.
    auto png = gfx::EncodePng(actual, 9);
    if (!png) return ::testing::AssertionFailure() << "cannot encode " << golden << ": " << png.error().message;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    write_bytes(path, *png);
    return ::testing::AssertionSuccess() << "updated " << path.string();
  }
  std::error_code ec;
  // An error while looking the file up also counts as missing.
  if (!std::filesystem::exists(path, ec)) {
    return ::testing::AssertionFailure() << "golden " << path.string()
                                         << " is missing; run with TAVELLE_UPDATE_GOLDENS=1 to create it";
  }
  const std::string bytes = read_bytes(path);
  auto expected = gfx::DecodeImage(bytes);
  if (!expected) return ::testing::AssertionFailure() << "cannot decode golden " << golden << ": " << expected.error().message;
  return images_match(**expected, actual, tolerance, golden);
}

}  // namespace tavelle::test
