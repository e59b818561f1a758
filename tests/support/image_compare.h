#pragma once
// Reference-image comparison for drawing tests.
//
// Goldens are PNG files under tests/data/. A comparison passes when every
// premultiplied channel of every pixel is within the tolerance. On failure an
// "expected | actual | diff" PNG is written to image-failures/ in the current
// folder (the build tree under ctest), or to $TAVELLE_TEST_OUTPUT_DIR.
// TAVELLE_UPDATE_GOLDENS=1 rewrites the golden from the actual image instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "gfx/image.h"

namespace tavelle::test {

struct ImageDiff {
  bool same_size = true;
  int differing_pixels = 0;  // pixels with a channel beyond the tolerance
  int max_delta = 0;         // largest channel difference seen
};

ImageDiff compare_images(const gfx::Image& expected, const gfx::Image& actual, int tolerance);

// Folder for failure artefacts (created on demand).
std::filesystem::path image_failure_dir();

// Side-by-side expected | actual | diff image (diff: differing pixels in red
// over a faint copy of the expected image).
gfx::ImagePtr make_diff_sheet(const gfx::Image& expected, const gfx::Image& actual, int tolerance);

::testing::AssertionResult images_match(const gfx::Image& expected, const gfx::Image& actual, int tolerance,
                                        std::string_view name);

// `golden` is relative to tests/data/ ("gfx/dash_caps.png").
::testing::AssertionResult matches_golden(const gfx::Image& actual, std::string_view golden, int tolerance = 2);

}  // namespace tavelle::test
