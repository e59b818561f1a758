// Image trace and Object Mosaic through the master model: the settings
// record built from the caller's values, a two-colour picture traced (by the
// native and the script tracer) into a group in the image's place or pasted
// as new artwork, the mosaic's tile grid, colours and caps, the world size
// the mosaic dialog is told, undo labels and exact undo, and the replay rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "tests/support/test_support.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/string_ext.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/trace_ops.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// A PNG data URI of a width × height picture: the left half red, the right
// half blue (or all red), opaque.
std::string png_uri(int width, int height, bool two_colours = true) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool left = !two_colours || x < width / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      p[3] = 255;
    }
  const kb::Result<std::string> png = gfx::EncodePngRGBA(width, height, px.data(), static_cast<std::size_t>(width) * 4);
  EXPECT_TRUE(png.ok());
  return "data:image/png;base64," + to_base64(png.ok() ? *png : std::string());
}

std::string trace_ops_fixture(const std::string& href, const char* image_attrs = " x=\"10\" y=\"20\" width=\"100\" height=\"50\"",
                    const char* group_transform = nullptr) {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
      "<g id=\"L1\"><title>L1</title><rect id=\"r\" data-norv-nid=\"1\" width=\"5\" height=\"5\"/>";
  if (group_transform != nullptr) s += std::string("<g id=\"grp\" transform=\"") + group_transform + "\">";
  s += "<image id=\"img\" data-norv-nid=\"2\"" + std::string(image_attrs) + " xlink:href=\"" + href + "\"/>";
  if (group_transform != nullptr) s += "</g>";
  s += "</g></svg>";
  return s;
}

const Node* trace_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  const Node& root = detail::ModelFrame::master(m)->root();
  return svgscene::find_node(root, norv_nid_for_key(root, key));
}

std::size_t count_named(const Node& n, std::string_view local) {
  std::size_t c = n.is_element() && svgscene::local_name(n.name) == local ? 1 : 0;
  for (const Node& k : n.children) c += count_named(k, local);
  return c;
}

// Points the resource folder somewhere for one test and restores the search.
struct ResourceFolder {
  explicit ResourceFolder(std::string folder) { norv_set_resource_folder(std::move(folder)); }
  ~ResourceFolder() { norv_set_resource_folder(std::nullopt); }
};

std::string source_resources() { return tavelle::test::source_path("resources").string(); }

TEST(TraceOps, SettingsRecord) {
  const svgscene::TraceOptions d =
      norv_make_trace_options(std::nullopt, 0, -1, -3, 0, -1, std::nullopt, 0, -1, 0);
  EXPECT_EQ(d.mode, 0);
  EXPECT_EQ(d.colors, 16);
  EXPECT_EQ(d.pathomit, 8);
  EXPECT_EQ(d.blur, 0);
  EXPECT_EQ(d.ltres, 1);
  EXPECT_EQ(d.qtres, 1);
  EXPECT_EQ(d.engine, 0);
  EXPECT_EQ(d.colorPrecision, 6);
  EXPECT_EQ(d.filterSpeckle, 4);
  EXPECT_EQ(d.cornerThreshold, 60);
  EXPECT_EQ(d.layerDifference, 16);
  EXPECT_EQ(d.spliceThreshold, 45);
  EXPECT_EQ(d.lengthThreshold, 4.0);
  EXPECT_EQ(d.maxIterations, 10);
  EXPECT_EQ(d.pathPrecision, 8);
  EXPECT_EQ(d.curveMode, 0);
  EXPECT_EQ(d.hierarchy, 0);

  const svgscene::TraceOptions s =
      norv_make_trace_options(std::string("bw"), 3, 0, 2, 0.5, 2, std::string("hq"), 4, 0, 90);
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.colors, 3);
  EXPECT_EQ(s.pathomit, 0);
  EXPECT_EQ(s.blur, 2);
  EXPECT_EQ(s.ltres, 0.5);
  EXPECT_EQ(s.qtres, 2);
  EXPECT_EQ(s.engine, 1);
  EXPECT_EQ(s.colorPrecision, 4);
  EXPECT_EQ(s.filterSpeckle, 0);
  EXPECT_EQ(s.cornerThreshold, 90);

  const struct {
    const char* mode;
    int expect;
  } modes[] = {{"gray", 1}, {"bw", 2}, {"grey", 0}, {"Gray", 0}, {"color", 0}, {"", 0}};
  for (const auto& c : modes)
    EXPECT_EQ(norv_make_trace_options(std::string(c.mode), 0, 0, 0, 0, 0, std::nullopt, 0, 0, 0).mode, c.expect) << c.mode;
  EXPECT_EQ(norv_make_trace_options(std::nullopt, 0, 0, 0, 0, 0, std::string("HQ"), 0, 0, 0).engine, 0);
  // Values beyond 32 bits are clamped, not wrapped into negatives.
  EXPECT_EQ(norv_make_trace_options(std::nullopt, std::int64_t{1} << 40, 0, 0, 0, 0, std::nullopt, 0, 0, 0).colors,
            2147483647);
}

TEST(TraceOps, ResourcePath) {
  {
    ResourceFolder folder("/opt/res");
    EXPECT_EQ(norv_editor_resource_path("js/lib/imagetracer.js"), "/opt/res/pallum/js/lib/imagetracer.js");
  }
  {
    ResourceFolder folder("");
    EXPECT_EQ(norv_editor_resource_path("js/lib/imagetracer.js"), "");
  }
}

TEST(TraceOps, TraceSelectedImageReplacesItByAGroup) {
  for (const char* engine : {"hq", "script"}) {
    SCOPED_TRACE(engine);
    ResourceFolder folder(source_resources());
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(20, 10))));
    const std::string before = *m.serializeMaster();
    // The rect is passed over: the first image of the list is traced.
    const Keys keys = m.masterTraceSelectedImage({"1", "2"}, std::string("color"), 2, 0, 0, 1, 1,
                                                 std::string(engine), 0, 0, 0);
    ASSERT_EQ(keys.size(), 1u);
    const Node* group = trace_ops_by_key(m, keys[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->name, "g");
    EXPECT_GE(count_named(*group, "path"), 2u);  // one shape per colour at least
    EXPECT_EQ(norv_element_by_id(detail::ModelFrame::master(m)->root(), "img"), nullptr);
    EXPECT_EQ(detail::ModelFrame::master(m)->selection_, NodeIds{group->nid});
    test::expect_undo_step(m, before, "Convert to Vector", false);
  }
}

TEST(TraceOps, TraceFailuresChangeNothing) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(20, 10))));
  const std::string before = *m.serializeMaster();
  {
    ResourceFolder folder("/nonexistent/tavelle-resources");
    EXPECT_EQ(m.masterTraceSelectedImage({"2"}, std::nullopt, 2, 0, 0, 1, 1, std::nullopt, 0, 0, 0), Keys{});
    EXPECT_EQ(m.masterTraceImage(png_uri(20, 10), std::nullopt, 2, 0, 0, 1, 1, std::nullopt, 0, 0, 0, std::nullopt),
              Keys{});
  }
  {
    ResourceFolder folder("");
    EXPECT_EQ(m.masterTraceSelectedImage({"2"}, std::nullopt, 2, 0, 0, 1, 1, std::string("HQ"), 0, 0, 0), Keys{});
  }
  EXPECT_EQ(m.masterTraceSelectedImage({"1"}, std::nullopt, 2, 0, 0, 1, 1, std::string("hq"), 0, 0, 0), Keys{});
  for (const char* text : {"", "data:image/png;base64,AAAA", "not/a/file.png", "relative.png"}) {
    EXPECT_EQ(m.masterTraceImage(std::string(text), std::nullopt, 2, 0, 0, 1, 1, std::string("hq"), 0, 0, 0,
                                 std::nullopt),
              Keys{})
        << text;
  }
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

TEST(TraceOps, TraceImagePastesTheArtwork) {
  ResourceFolder folder("");  // the native tracer needs no scripts
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(20, 10))));
  const std::string before = *m.serializeMaster();
  const Keys keys = m.masterTraceImage(png_uri(20, 10), std::string("color"), 2, 0, 0, 1, 1, std::string("hq"), 0, 0,
                                       0, svgscene::Point{300, 400});
  ASSERT_FALSE(keys.empty());
  std::size_t paths = 0;
  svgscene::Rect box;
  for (const std::string& k : keys) {
    const Node* n = trace_ops_by_key(m, k);
    ASSERT_NE(n, nullptr);
    paths += count_named(*n, "path");
    box.add_rect(norv_subtree_world_bounds(*detail::ModelFrame::master(m), *n));
  }
  EXPECT_GE(paths, 2u);
  // Centred on the point.
  EXPECT_NEAR((box.xmin + box.xmax) / 2, 300, 1e-6);
  EXPECT_NEAR((box.ymin + box.ymax) / 2, 400, 1e-6);
  test::expect_undo_step(m, before, "Image Trace", false);
}

TEST(TraceOps, MosaicTargetReportsTheWorldSize) {
  const struct {
    const char* transform;
    double w, h;
  } cases[] = {{nullptr, 100, 50}, {"scale(2)", 200, 100}, {"rotate(90)", 50, 100}};
  for (const auto& c : cases) {
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(4, 2), " x=\"10\" y=\"20\" width=\"100\" height=\"50\"", c.transform)));
    const std::optional<Dict> d = m.masterMosaicTarget({"1", "2"});
    ASSERT_TRUE(d.has_value());
    EXPECT_NEAR((*d)["width"].get<double>(), c.w, 1e-9);
    EXPECT_NEAR((*d)["height"].get<double>(), c.h, 1e-9);
  }
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(4, 2), " width=\"0\" height=\"50\"")));
  EXPECT_EQ(m.masterMosaicTarget({"1", "2"}), std::nullopt);
  EXPECT_EQ(m.masterMosaicTarget({"1"}), std::nullopt);
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterMosaicTarget({"1"}), std::nullopt);
}

// The tiles of the mosaic group: x, y, width, height, fill of each.
std::vector<std::string> tiles(const Node& group) {
  std::vector<std::string> out;
  for (const Node& t : group.children) {
    if (!t.is_element()) continue;
    out.push_back(svgscene::get_attr(t, "x") + " " + svgscene::get_attr(t, "y") + " " + svgscene::get_attr(t, "width") +
                  " " + svgscene::get_attr(t, "height") + " " + svgscene::get_attr(t, "fill"));
  }
  return out;
}

TEST(TraceOps, ObjectMosaicGrid) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(trace_ops_fixture(png_uri(40, 20), " x=\"0\" y=\"0\" width=\"100\" height=\"50\" transform=\"translate(3,4)\"")));
  const std::string before = *m.serializeMaster();
  const Keys keys = m.masterObjectMosaic({"1", "2"}, 4, 2, 2, 2, false, false);
  ASSERT_EQ(keys.size(), 1u);
  const Node* group = trace_ops_by_key(m, keys[0]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(svgscene::get_attr(*group, "transform"), "translate(3,4)");
  EXPECT_EQ(tiles(*group), (std::vector<std::string>{
                               "0 0 23.5 24 #ff0000", "25.5 0 23.5 24 #ff0000", "51 0 23.5 24 #0000ff",
                               "76.5 0 23.5 24 #0000ff", "0 26 23.5 24 #ff0000", "25.5 26 23.5 24 #ff0000",
                               "51 26 23.5 24 #0000ff", "76.5 26 23.5 24 #0000ff"}));
  // Every tile carries a key of its own; only the group's is answered.
  for (const Node& t : group->children) EXPECT_FALSE(svgscene::get_attr(t, "data-norv-nid").empty());
  // The image stays, directly above the group.
  EXPECT_NE(norv_element_by_id(detail::ModelFrame::master(m)->root(), "img"), nullptr);
  EXPECT_EQ(detail::ModelFrame::master(m)->selection_, NodeIds{group->nid});
  test::expect_undo_step(m, before, "Object Mosaic", false);
}

TEST(TraceOps, ObjectMosaicOptionsAndCaps) {
  const std::string red = trace_ops_fixture(png_uri(40, 20, false), " width=\"100\" height=\"50\"");
  {
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(red));
    const Keys keys = m.masterObjectMosaic({"2"}, 1, 1, 0, 0, true, true);
    ASSERT_EQ(keys.size(), 1u);
    // 0.2126 × 255 rounds to 54.
    EXPECT_EQ(tiles(*trace_ops_by_key(m, keys[0])), std::vector<std::string>{"0 0 100 50 #363636"});
    EXPECT_EQ(norv_element_by_id(detail::ModelFrame::master(m)->root(), "img"), nullptr);
  }
  const struct {
    std::int64_t wide, high;
    std::size_t tiles;
  } caps[] = {{0, 1, 1}, {-5, 1, 1}, {150, 1, 100}, {std::int64_t{1} << 40, 2, 200}};
  for (const auto& c : caps) {
    SCOPED_TRACE(c.wide);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(red));
    const std::string before = *m.serializeMaster();
    const Keys keys = m.masterObjectMosaic({"2"}, c.wide, c.high, 0, 0, false, false);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(tiles(*trace_ops_by_key(m, keys[0])).size(), c.tiles);
    test::expect_undo_step(m, before, "Object Mosaic", false);
  }
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(red));
  const std::string before = *m.serializeMaster();
  // Tiles that do not fit, no image, a picture that does not decode.
  EXPECT_EQ(m.masterObjectMosaic({"2"}, 4, 2, 40, 0, false, false), Keys{});
  EXPECT_EQ(m.masterObjectMosaic({"1"}, 4, 2, 0, 0, false, false), Keys{});
  EXPECT_EQ(m.masterObjectMosaic({}, 4, 2, 0, 0, false, false), Keys{});
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
  NorvSkiaModel broken;
  ASSERT_TRUE(broken.loadMasterSVG(trace_ops_fixture("data:image/png;base64,AAAA", " width=\"100\" height=\"50\"")));
  EXPECT_EQ(broken.masterObjectMosaic({"2"}, 4, 2, 0, 0, false, false), Keys{});
  EXPECT_FALSE(broken.canUndo());
}

TEST(TraceOps, ReplayRows) {
  ResourceFolder folder("");
  const std::string svg = trace_ops_fixture(png_uri(20, 10));
  test::expect_replay_rows(
      svg.c_str(),
      {
          {R"({"op":"masterTraceSelectedImage:mode:colors:pathomit:blur:ltres:qtres:engine:colorPrecision:filterSpeckle:cornerThreshold:","args":[["2"],"color",2,0,0,1,1,"hq",0,0,0]})",
           R"(["2"])", true},
          {R"({"op":"masterTraceImage:mode:colors:pathomit:blur:ltres:qtres:engine:colorPrecision:filterSpeckle:cornerThreshold:centerAt:","args":["",null,2,0,0,1,1,"hq",0,0,0,null]})",
           "[]", false},
          {R"({"op":"masterMosaicTarget:","args":[["2"]]})", R"({"width":100.0,"height":50.0})", false},
          {R"({"op":"masterObjectMosaic:tilesWide:tilesHigh:spacingX:spacingY:grayscale:deleteRaster:","args":[["2"],2,1,0,0,false,true]})",
           R"(["2"])", true},
          {R"({"op":"masterObjectMosaic:tilesWide:tilesHigh:spacingX:spacingY:grayscale:deleteRaster:","args":[["2"],2.5,1,0,0,false,true]})",
           "null", false},
      });
}

}  // namespace
}  // namespace vectormodel
