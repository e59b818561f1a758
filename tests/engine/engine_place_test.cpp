// Placing images and SVG: the page size the placement centres on, the
// wrapper's numbers and escaping, the se namespace, and imports that insert
// nothing.
#include <gtest/gtest.h>

#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/vocabulary.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

struct QuietManager : testing::QuietDocManager {
};

// Setup leaves the document out, because each test picks the root attributes it needs and passes
// them to boot().
class PlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    engine->gui_delegatex_store = manager;
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }
  // The attributes are pasted straight after the xmlns value, so a non-empty string has to begin
  // with a space.
  void boot(const std::string& rootAttrs) {
    engine->bootMaster("<svg xmlns=\"http://www.w3.org/2000/svg\"" + rootAttrs +
                       "><g class=\"layer\"><title>L</title><rect id=\"r\" width=\"1\" height=\"1\"/></g></svg>");
  }
  // Needs a booted document, since the serialised text is used without a check.
  std::string svg() { return *engine->native_model->serializeMaster(); }
  // The value of `name` in the first <image> element, "<none>" when absent.
  std::string imageAttr(const std::string& name) {
    const std::string out = svg();
    const std::size_t at = out.find("<image"), end = out.find("/>", at);
    if (at == std::string::npos) return "<no image>";
    // The leading space makes the whole name match: a search for "href" does not stop at
    // "xlink:href".
    const std::string key = " " + name + "=\"";
    const std::size_t k = out.find(key, at);
    // A match beyond the end of the tag belongs to a later element, so it counts as absent here.
    if (k == std::string::npos || k > end) return "<none>";
    const std::size_t v = k + key.size();
    return out.substr(v, out.find('"', v) - v);
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<QuietManager> manager = std::make_shared<QuietManager>();
};

TEST_F(PlaceTest, PageSizeComesFromTheRootElementWithItsFallbacks) {
  struct Row {
    const char* attrs;
    double w, h;
  };
  // Plain and px sizes win over the viewBox, with or without spaces around them. Percent and mm
  // sizes give way to it, so 210mm by 297mm reads as 595 by 842. A viewBox with three numbers or a
  // negative width is ignored, which leaves 612 by 792.
  const Row rows[] = {
      {R"( width="800px" height="600px")", 800, 600},
      {R"( width=" 800 " height="600" viewBox="0 0 10 10")", 800, 600},
      {R"( width="100%" height="100%" viewBox="0,0 640 480")", 640, 480},
      {R"( width="210mm" height="297mm" viewBox="0 0 595 842")", 595, 842},
      {R"( viewBox="0 0 640")", 612, 792},
      {R"( viewBox="0 0 -5 10")", 612, 792},
      {"", 612, 792},
      // Only the root counts: a later element's width is not the page's.
      {R"(><rect width="50" height="60"/><g)", 612, 792},
  };
  for (const Row& r : rows) {
    std::string attrs = r.attrs;
    // The last row is no attribute list but a marker for a separate document. Its root has only
    // stroke-width, which must not be taken for a width, and its rect has a real width, which must
    // not be taken for the page's.
    if (attrs.rfind("><", 0) == 0) {
      engine->bootMaster(R"(<svg xmlns="http://www.w3.org/2000/svg" stroke-width="3"><rect width="50" height="60"/></svg>)");
    } else {
      boot(attrs);
    }
    const auto [w, h] = engine->documentPageSize();
    EXPECT_EQ(w, r.w) << r.attrs;
    EXPECT_EQ(h, r.h) << r.attrs;
  }
}

TEST_F(PlaceTest, PlacedImageIsSizedCentredAndEscapedInOneStep) {
  boot(R"( width="800" height="600")");
  engine->js_place_image_a("data:a&b\"c>d<e", 200, 100, std::string("/x/a&b.png"), std::string("a&b.png"),
                           std::nullopt, false, 0, 0, true);
  // Centred on the page: x is (800 - 200) / 2 = 300 and y is (600 - 100) / 2 = 250.
  EXPECT_EQ(imageAttr("x"), "300");
  EXPECT_EQ(imageAttr("y"), "250");
  EXPECT_EQ(imageAttr("width"), "200");
  // The ampersand, the quote and the less-than sign are escaped, while the greater-than sign stays
  // as it is.
  EXPECT_EQ(imageAttr("xlink:href"), "data:a&amp;b&quot;c>d&lt;e");
  EXPECT_EQ(imageAttr("se:link-href"), "/x/a&amp;b.png") << svg();
  EXPECT_EQ(imageAttr("se:link-name"), "a&amp;b.png");
  EXPECT_EQ(imageAttr("se:preview-scaled"), "<none>");
  EXPECT_EQ(imageAttr("id").find("norv_place_tmp"), std::string::npos) << "the wrapper's id is replaced";
  EXPECT_EQ(engine->native_model->undoLabel(), "Place Image");
  // The se prefix is bound to the vocabulary's namespace.
  EXPECT_NE(svg().find(std::string("xmlns:se=\"") + std::string(svgscene::kEditorNamespace) + "\""),
            std::string::npos);

  // Sizes of 0 and -5 are both replaced by 100. The image is centred on the given point 40, 50
  // this time, so x is 40 - 50 = -10 and y is 50 - 50 = 0.
  engine->js_place_image_a("data:z", 0, -5, std::nullopt, std::string(), std::nullopt, true, 40, 50, false);
  const std::string out = svg();
  // imageAttr reads only the first image, so the second one is found here by searching on from
  // just past the first.
  const std::size_t second = out.find("<image", out.find("<image") + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(out.find(R"(x="-10" y="0" width="100" height="100")", second), std::string::npos) << out.substr(second);
}

TEST_F(PlaceTest, ImportsThatInsertNothingLeaveNoStep) {
  boot("");
  const std::string before = svg();
  const std::string label = engine->native_model->undoLabel();
  engine->js_import_svg_a("");
  engine->js_import_svg_a(R"(<svg xmlns="http://www.w3.org/2000/svg"></svg>)");
  EXPECT_EQ(svg(), before);
  EXPECT_EQ(engine->native_model->undoLabel(), label);
  // The same call with one circle does leave a label, which shows that the two imports above were
  // passed over for being empty.
  engine->js_import_svg_a(R"(<svg xmlns="http://www.w3.org/2000/svg"><circle r="4"/></svg>)");
  EXPECT_EQ(engine->native_model->undoLabel(), "Import SVG");
}

}  // namespace
}  // namespace engine
