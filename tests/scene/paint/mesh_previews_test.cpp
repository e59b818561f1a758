/*
 * Checks the JSON object that maps mesh-painted shapes to SVG preview fragments.
 * mesh_previews_json walks the shapes of a document, finds the mesh behind the fill or stroke,
 * hands it with the shape's box to a renderer callback, and wraps the returned href in a clipped,
 * transformed image. Most tests pass a fake or inline renderer, so the markup can be checked
 * without drawing anything. The last ones use the real image code and decode the PNG to check its
 * size and corner colours.
 */
#include "scene/paint/mesh_previews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/paint/mesh_commands.h"
#include "scene/render/image_loading.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::text_of;

// One 1x1 mesh, any box: the renderer maps its corners onto the shape's box.
constexpr const char* kMesh =
    R"~(<meshgradient id="m" x="0" y="0" gradientUnits="userSpaceOnUse"><meshrow><meshpatch>)~"
    R"~(<stop path="L 1 0" stop-color="#ff0000"/><stop path="L 1 1" stop-color="#00ff00"/>)~"
    R"~(<stop path="L 0 1" stop-color="#0000ff"/><stop path="L 0 0" stop-color="#ffffff"/>)~"
    R"~(</meshpatch></meshrow></meshgradient>)~";

// Puts the shared mesh "m" into defs ahead of the given shapes, which can then refer to it as
// url(#m).
std::string mesh_previews_doc(const std::string& body) { return "<svg><defs>" + std::string(kMesh) + "</defs>" + body + "</svg>"; }

// A renderer that records its calls and returns a fixed href.
struct FakeRenderer {
  // The boxes received, in call order; the length tells how many shapes reached the renderer.
  std::vector<Rect> boxes;
  std::string href = "data:x";
  // The callback holds a pointer to this object, so the object has to outlive every use of the
  // callback.
  MeshPreviewRenderer fn() {
    return [this](const Node& mesh, const Rect& box) {
      EXPECT_EQ(local_name(mesh.name), "meshgradient");
      boxes.push_back(box);
      return href;
    };
  }
};

// Keeps the keys in written order, which the tests on key order rely on, and throws if the text is
// not valid JSON.
nlohmann::ordered_json parse(const std::string& text) { return nlohmann::ordered_json::parse(text); }

// A url that leads nowhere is skipped like a plain colour. An unset renderer also gives an empty
// object, even if a shape does have a mesh.
TEST(MeshPreviews, NoMeshGivesEmptyObject) {
  Scene s(parse_document(R"~(<svg><rect width="5" height="5" fill="red"/><rect width="5" height="5" fill="url(#nope)"/></svg>)~"));
  FakeRenderer r;
  EXPECT_EQ(mesh_previews_json(s.root(), r.fn()), "{}");
  EXPECT_TRUE(r.boxes.empty());
  Scene m(parse_document(mesh_previews_doc(R"~(<rect width="5" height="5" fill="url(#m)"/>)~")));
  EXPECT_EQ(mesh_previews_json(m.root(), MeshPreviewRenderer{}), "{}");
}

// Pins the whole fragment: a group placed by the shape's transform, a clip path that reuses the
// shape by id, and the image cut by that clip.
TEST(MeshPreviews, ExactFragment) {
  Scene s(parse_document(mesh_previews_doc(R"~(<rect id="r1" x="1.5" y="2" width="10.2" height="5" fill="url(#m)"/>)~")));
  const std::string before = text_of(s);
  FakeRenderer r;
  const std::string json = mesh_previews_json(s.root(), r.fn());
  EXPECT_EQ(json,
            R"~({"r1":"<g data-norv-mesh=\"1\" data-norv-mesh-shape=\"r1\" pointer-events=\"none\" )~"
            R"~(transform=\"matrix(1 0 0 1 0 0)\"><clipPath id=\"norv_mesh_clip_0\" clipPathUnits=\"userSpaceOnUse\" )~"
            R"~(data-norv-mesh=\"1\"><use xlink:href=\"#r1\"/></clipPath><image width=\"11\" height=\"5\" x=\"1.5\" )~"
            R"~(y=\"2\" xlink:href=\"data:x\" data-norv-mesh=\"1\" pointer-events=\"none\" )~"
            R"~(clip-path=\"url(#norv_mesh_clip_0)\"/></g>"})~");
  ASSERT_EQ(r.boxes.size(), 1u);
  // The renderer gets the exact box, 1.5 + 10.2 = 11.7, while the image width in the fragment is
  // rounded up from 10.2 to 11.
  EXPECT_EQ(r.boxes[0], (Rect{1.5, 2, 11.7, 7}));
  EXPECT_EQ(text_of(s), before);  // reads only
}

TEST(MeshPreviews, KeysNumbersAndPaintChoice) {
  Scene s(parse_document(mesh_previews_doc(
      R"~(<rect width="4" height="4" fill="url(#m)"/>)~"
      R"~(<rect id="plain" width="4" height="4" fill="blue"/>)~"
      R"~(<circle id="c" r="2" fill="url(#m)"/>)~"
      R"~(<path d="M0 0H3V3z" fill="red" stroke="url(#m)"/>)~"
      R"~(<text fill="url(#m)">t</text><line x2="9" stroke="url(#m)"/>)~")));
  FakeRenderer r;
  const auto j = parse(mesh_previews_json(s.root(), r.fn()));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // A shape without an id gets a name from the running number of previews. The circle keeps its id
  // but still uses up number 1, so the path becomes 2. The blue rect has no preview and takes no
  // number.
  EXPECT_EQ(keys, (std::vector<std::string>{"norv_mesh_shape_0", "c", "norv_mesh_shape_2"}));
  EXPECT_NE(j["c"].get<std::string>().find("id=\"norv_mesh_clip_1\""), std::string::npos);
  EXPECT_NE(j["norv_mesh_shape_2"].get<std::string>().find("xlink:href=\"#norv_mesh_shape_2\""), std::string::npos);
  // Text and a zero-height line have no box: never handed to the renderer.
  EXPECT_EQ(r.boxes.size(), 3u);
}

// The fill mesh is chosen even though m2 has an empty patch and the stroke mesh is complete; the
// renderer runs once for the shape.
TEST(MeshPreviews, FillMeshWinsOverStrokeMesh) {
  Scene s(parse_document(
      "<svg><defs>" + std::string(kMesh) +
      R"~(<meshgradient id="m2"><meshrow><meshpatch/></meshrow></meshgradient></defs>)~"
      R"~(<rect width="4" height="4" fill="url(#m2)" stroke="url(#m)"/></svg>)~"));
  std::vector<std::string> seen;
  mesh_previews_json(s.root(), [&](const Node& mesh, const Rect&) {
    seen.push_back(get_attr(mesh, "id"));
    return std::string("x");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"m2"}));
}

// The group carries the full transform down from the root. The use element inside the clip would
// apply the shape's own transform a second time, so it gets the inverse of that part: 0.5 for
// scale(2).
TEST(MeshPreviews, SizesAndTransforms) {
  Scene s(parse_document(mesh_previews_doc(
      R"~(<rect id="small" width="0.3" height="0.3" fill="url(#m)"/>)~"
      R"~(<rect id="scaled" width="10" height="10" transform="scale(2)" fill="url(#m)"/>)~"
      R"~(<g transform="translate(5,7)"><rect id="moved" width="10" height="10" fill="url(#m)"/>)~"
      R"~(<rect id="both" width="1" height="1" transform="rotate(90)" fill="url(#m)"/></g>)~"
      R"~(<rect id="singular" width="1" height="1" transform="scale(0)" fill="url(#m)"/>)~")));
  FakeRenderer r;
  const auto j = parse(mesh_previews_json(s.root(), r.fn()));
  const std::string small = j["small"], scaled = j["scaled"], moved = j["moved"], both = j["both"],
                    singular = j["singular"];
  // Sizes round up to whole units, so 0.3 still gives an image of 1 by 1.
  EXPECT_NE(small.find("width=\"1\" height=\"1\" x=\"0\" y=\"0\""), std::string::npos);
  EXPECT_NE(scaled.find("transform=\"matrix(2 0 0 2 0 0)\""), std::string::npos);
  EXPECT_NE(scaled.find("<use xlink:href=\"#scaled\" transform=\"matrix(0.5 0 0 0.5 0 0)\"/>"), std::string::npos);
  EXPECT_NE(moved.find("transform=\"matrix(1 0 0 1 5 7)\""), std::string::npos);
  // The shift comes from the parent group, not from the shape, so there is nothing to cancel in
  // the clip.
  EXPECT_NE(moved.find("<use xlink:href=\"#moved\"/>"), std::string::npos);
  EXPECT_NE(both.find("transform=\"matrix(0 1 -1 0 5 7)\""), std::string::npos);
  // Only the shape's own rotation is inverted here; the parent's shift by 5 and 7 stays in the
  // group matrix alone.
  EXPECT_NE(both.find("transform=\"matrix(0 -1 1 0 0 0)\""), std::string::npos);
  // scale(0) has no inverse, so the identity matrix is written in its place.
  EXPECT_NE(singular.find("<use xlink:href=\"#singular\" transform=\"matrix(1 0 0 1 0 0)\"/>"), std::string::npos);
}

// An empty href means no preview. The first rect is rendered and dropped without using its number,
// so the second one becomes shape 0 and clip 0.
TEST(MeshPreviews, EmptyImageSkipsWithoutAdvancingNumber) {
  Scene s(parse_document(mesh_previews_doc(R"~(<rect width="4" height="4" fill="url(#m)"/><rect width="8" height="8" fill="url(#m)"/>)~")));
  int calls = 0;
  const auto j = parse(mesh_previews_json(s.root(), [&](const Node&, const Rect& box) {
    ++calls;
    return box.xmax < 5 ? std::string() : std::string("img");
  }));
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(j.size(), 1u);
  const std::string frag = j["norv_mesh_shape_0"];
  EXPECT_NE(frag.find("norv_mesh_clip_0"), std::string::npos);
  EXPECT_NE(frag.find("width=\"8\""), std::string::npos);
}

// The id passes through two layers of escaping. Inside the fragment it is escaped as XML, and the
// JSON layer around it is undone by the parser, so the key is the plain id.
TEST(MeshPreviews, IdsThatWouldBreakMarkupAreEscaped) {
  Scene s(parse_document(mesh_previews_doc(R"~(<rect id="a&quot;b&lt;" width="4" height="4" fill="url(#m)"/>)~")));
  const std::string json = mesh_previews_json(s.root(), [](const Node&, const Rect&) { return std::string("x"); });
  const auto j = parse(json);
  ASSERT_TRUE(j.contains("a\"b<"));
  const std::string frag = j["a\"b<"];
  EXPECT_NE(frag.find("data-norv-mesh-shape=\"a&quot;b&lt;\""), std::string::npos);
  EXPECT_EQ(frag.find("a\"b"), std::string::npos);
}

// Bad bytes can come from an id or from the renderer's href. Both are replaced by U+FFFD, since
// the parser would throw on invalid UTF-8.
TEST(MeshPreviews, InvalidUtf8InIdsKeepsTheJsonValid) {
  Scene s(parse_document(mesh_previews_doc("<rect id=\"m\xFF\" width=\"4\" height=\"4\" fill=\"url(#m)\"/>")));
  const std::string json =
      mesh_previews_json(s.root(), [](const Node&, const Rect&) { return std::string("img\xC3"); });
  const auto j = parse(json);
  ASSERT_TRUE(j.contains("m\xEF\xBF\xBD"));
  const std::string frag = j["m\xEF\xBF\xBD"];
  EXPECT_NE(frag.find("xlink:href=\"#m\xEF\xBF\xBD\""), std::string::npos);
  EXPECT_NE(frag.find("xlink:href=\"img\xEF\xBF\xBD\""), std::string::npos);
}

TEST(MeshPreviews, Helpers) {
  EXPECT_EQ(format_matrix_blanks(Mat3{}), "matrix(1 0 0 1 0 0)");
  // Negative zero is written as 0, and very small or large numbers use an exponent.
  EXPECT_EQ(format_matrix_blanks(Mat3{0.1, -0.0, 1e-7, 3, -2.5, 1e21}), "matrix(0.1 0 1e-07 3 -2.5 1e+21)");
  EXPECT_EQ(json_escape(std::string("a\"b\\c\td\ne\rf\x08g\x1f\x7f\xc3\xa9" "\0", 18)),
            "a\\\"b\\\\c\\td\\ne\\rf\\u0008g\\u001f\x7f\xc3\xa9\\u0000");
  Scene s(parse_document(
      R"~(<svg><defs><clipPath><circle r="1"/></clipPath><pattern><polygon/></pattern></defs><g><image/><use/><polyline/><ellipse/><line/><text/><path/><rect/></g><symbol><tspan/></symbol></svg>)~"));
  std::vector<const Node*> shapes;
  // Shapes are collected in document order, including those inside defs, clipPath and pattern.
  // Image, use and tspan are not collected.
  collect_shape_elements(s.root(), shapes);
  std::vector<std::string> names;
  for (const Node* n : shapes) names.push_back(n->name);
  EXPECT_EQ(names, (std::vector<std::string>{"circle", "polygon", "polyline", "ellipse", "line", "text", "path", "rect"}));
}

// Decodes a PNG data URI back to pixels. It returns null if decoding fails, so callers assert on
// the pointer before using it.
gfx::ImagePtr decode_uri(const std::string& uri) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(uri.compare(0, prefix.size(), prefix), 0);
  auto img = gfx::DecodeImage(decode_base64_lenient(uri.substr(prefix.size())));
  EXPECT_TRUE(img);
  return img ? img.value() : nullptr;
}

TEST(MeshPreviewImage, OnePixelPerUnitThenCapped) {
  Scene s(parse_document(mesh_previews_doc("")));
  const Node& mesh = test::node_of(s, "m");
  struct Case {
    Rect box;
    int max_side;
    int w, h;
  };
  // One pixel per unit, rounded up, until the longer side passes the limit; then both sides shrink
  // by the same factor. 1000 by 500 with a limit of 64 gives 64 by 32. 100000 by 10 would shrink
  // to less than a pixel in height, so that side is held at 1.
  const Case cases[] = {
      {{0, 0, 10.2, 5}, 2048, 11, 5},
      {{3, 4, 3.3, 4.3}, 2048, 1, 1},
      {{0, 0, 1000, 500}, 64, 64, 32},
      {{0, 0, 100000, 10}, kMeshPreviewMaxSide, kMeshPreviewMaxSide, 1},
      {{-50000, 0, 50000, 100000}, 16, 16, 16},
  };
  for (const Case& c : cases) {
    const auto img = decode_uri(mesh_preview_image(mesh, c.box, c.max_side));
    ASSERT_TRUE(img) << c.box.xmax;
    EXPECT_EQ(img->width(), c.w) << c.box.xmax;
    EXPECT_EQ(img->height(), c.h) << c.box.xmax;
  }
  // Scaled down, the corners keep their colours.
  const auto img = decode_uri(mesh_preview_image(mesh, {0, 0, 4000, 4000}, 32));
  ASSERT_TRUE(img);
  // The first and third stops of kMesh are the top left and bottom right corners, so red and blue
  // are expected at opposite ends of the 32 by 32 image.
  const gfx::PMColor tl = img->pixel(0, 0), br = img->pixel(31, 31);
  EXPECT_GT((tl >> 16) & 0xff, 200u);  // red corner
  EXPECT_GT(br & 0xff, 200u);          // blue corner
  EXPECT_LT((br >> 16) & 0xff, 60u);
  // No mesh, no box: nothing.
  EXPECT_EQ(mesh_preview_image(mesh, Rect{}), "");
  // The svg element is not a mesh, so no image is made even though the box is fine.
  EXPECT_EQ(mesh_preview_image(s.root().children.front(), {0, 0, 5000, 5000}, 16), "");
}

// Runs the real renderer on a box far above the size limit. The image element keeps the full
// 100000 units, while the PNG inside is limited to kMeshPreviewMaxSide and is stretched when
// shown.
TEST(MeshPreviewImage, HugeShapeStillGetsAPreview) {
  Scene s(parse_document(mesh_previews_doc(R"~(<rect id="big" width="100000" height="100000" fill="url(#m)"/>)~")));
  const auto j = parse(mesh_previews_json(s.root(), mesh_preview_renderer()));
  ASSERT_TRUE(j.contains("big"));
  const std::string frag = j["big"];
  EXPECT_NE(frag.find("<image width=\"100000\" height=\"100000\" x=\"0\" y=\"0\""), std::string::npos);
  const auto at = frag.find("data:image/png;base64,");
  ASSERT_NE(at, std::string::npos);
  // Cuts the URI out of the parsed fragment, up to the quote that closes the attribute.
  const auto img = decode_uri(frag.substr(at, frag.find('"', at) - at));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), kMeshPreviewMaxSide);
  EXPECT_EQ(img->height(), kMeshPreviewMaxSide);
}

}  // namespace
}  // namespace svgscene
