#pragma once
// A test fixture for the master model's text operations: every text measures
// 10 units per byte whatever its font, so widths and anchor moves are known
// numbers, and area text is laid out by the area-text engine.
#include <gtest/gtest.h>

#include <string>

#include "scene/text/area/area_lines.h"
#include "scene/text/text_editor.h"
#include "vectormodel/area_measure.h"

namespace vectormodel::test {

class TextOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    norv_set_area_measure_override(
        [](const std::string& text, const svgscene::AreaFont&) { return 10.0 * static_cast<double>(text.size()); });
    svgscene::install_area_text_layout();
  }
  void TearDown() override {
    norv_set_area_measure_override(nullptr);
    svgscene::set_area_thread_layouter(nullptr);
  }
};

}  // namespace vectormodel::test
