/*
 * Checks that an image element can be replaced by a group of traced paths. The conversion loads
 * the picture, runs one of two tracers, takes the elements out of the SVG text the tracer returns,
 * and puts them into a g whose transform places them where the image was. Relative picture names
 * are looked up in the folder passed last. Failures are reported as text and must leave the
 * document and the undo history untouched.
 */
#include "scene/structure/image/convert_to_vector.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/structure/image/tracers.h"
#include "tests/scene/structure/image/image_test_util.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::images_folder;
using test::nid_of;
using test::node_of;
using test::png_data_uri;
using ConvertToVectorIds = std::vector<std::string>;

// Selects the tracer that does not run the script files. A default TraceOptions uses the library
// and driver scripts instead.
TraceOptions native() {
  TraceOptions o;
  o.engine = 1;
  return o;
}

std::string convert_to_vector_lib() { return tracer_library_script_path(test::resources_folder()); }
std::string drv() { return tracer_driver_script_path(test::resources_folder()); }

std::string convert_to_vector_doc_with(const std::string& image_attrs) {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="L"><rect id="below"/><image id="img" )~" + image_attrs +
         R"~(/><rect id="above"/></g></svg>)~";
}

TEST(ConvertToVector, PlacementTransformText) {
  // The paths are in picture pixels, so the scale is the drawn size over the picture size:
  // 100/200=0.5 and 50/100=0.5, or 300/200=1.5 and 100/100=1. With just a height of 50, the width
  // follows in the same proportion. The image's own transform has to come first, because x, y and
  // the size apply inside it.
  struct Case {
    std::string attrs, transform;
  } cases[] = {
      {R"~(x="10" y="20" width="100" height="50" href="grey_200x100.png")~", "translate(10,20) scale(0.5,0.5)"},
      {R"~(x="10" y="20" width="100" height="50" transform="rotate(30)" href="grey_200x100.png")~",
       "rotate(30) translate(10,20) scale(0.5,0.5)"},
      {R"~(width="300" height="100" href="grey_200x100.png")~", "translate(0,0) scale(1.5,1)"},
      // Without a size the picture's own applies, as an SVG viewer draws it.
      {R"~(x="1" href="grey_200x100.png")~", "translate(1,0) scale(1,1)"},
      {R"~(height="50" xlink:href="grey_200x100.png")~", "translate(0,0) scale(0.5,0.5)"},
      {R"~(width="auto" height="auto" href="grey_200x100.png")~", "translate(0,0) scale(1,1)"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(convert_to_vector_doc_with(c.attrs)));
    const TraceResult r = convert_image_to_vector(s, nid_of(s, "img"), native(), convert_to_vector_lib(), drv(), images_folder());
    ASSERT_TRUE(r.ok) << c.attrs << ": " << r.error;
    const Node* g = find_node(s.root(), r.nid);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(get_attr(*g, "transform"), c.transform) << c.attrs;
  }
}

TEST(ConvertToVector, ReplacesImageInPlaceAsOneUndoStep) {
  const std::string attrs = R"~(x="0" y="0" width="8" height="8" href=")~" + png_data_uri("two_colour_8x8.png") + "\"";
  const std::string original = convert_to_vector_doc_with(attrs);
  Scene s(parse_document(original));
  // Selects a different element first, so that undo has a selection to restore that differs from
  // both the image and the new group.
  s.selection_ = {nid_of(s, "below")};
  // The picture is embedded in the href, so no folder is needed.
  const TraceResult r = convert_image_to_vector(s, nid_of(s, "img"), native(), convert_to_vector_lib(), drv());
  ASSERT_TRUE(r.ok) << r.error;
  // The group stands between the same neighbours as the image did, which keeps the drawing order.
  // It has no id, so it is listed by its tag name.
  EXPECT_EQ(child_ids(s, "L"), (ConvertToVectorIds{"below", "[g]", "above"}));
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{r.nid});
  EXPECT_EQ(s.undoLabel(), "Convert to Vector");
  const Node& g = *find_node(s.root(), r.nid);
  // The exact number of paths is up to the tracer. The test asks for at least one per colour and
  // for a count that agrees with the tree.
  EXPECT_GE(r.path_count, 2u);
  EXPECT_EQ(r.path_count, count_path_elements(g));
  // rfind with position 0 can match at the start only, so this is a test for a prefix.
  EXPECT_EQ(serialize_node(g).rfind("<g transform=\"translate(0,0) scale(1,1)\"><path ", 0), 0u) << serialize_node(g);
  EXPECT_NE(r.svg.find("<svg"), std::string::npos);

  s.undo();
  EXPECT_EQ(serialize_document(s.document()), original);
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "below")});
  s.redo();
  EXPECT_EQ(child_ids(s, "L"), (ConvertToVectorIds{"below", "[g]", "above"}));
}

TEST(ConvertToVector, ScriptTracerToo) {
  Scene s(parse_document(convert_to_vector_doc_with(R"~(width="16" height="16" href="two_colour_8x8.png")~")));
  // Default options send the picture through the script tracer. Its 8 pixels are drawn 16 wide,
  // hence a scale of 2.
  const TraceResult r = convert_image_to_vector(s, nid_of(s, "img"), TraceOptions{}, convert_to_vector_lib(), drv(), images_folder());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GE(r.path_count, 2u);
  EXPECT_EQ(get_attr(*find_node(s.root(), r.nid), "transform"), "translate(0,0) scale(2,2)");
}

TEST(ConvertToVector, Failures) {
  struct Case {
    // Errors in reading the picture carry the prefix "decode: " and name the full path that was
    // tried. A zero or negative size is refused, since the scale would collapse or mirror the
    // result.
    std::string attrs, error;
  } cases[] = {
      {R"~(width="10" height="10" href="")~", "image has no href"},
      {R"~(width="10" height="10")~", "image has no href"},
      {R"~(width="10" height="10" href="missing.png")~", "decode: cannot read " + images_folder() + "/missing.png"},
      {R"~(width="10" height="10" href="data:image/svg+xml,%3Csvg%3E")~", "decode: non-base64 data URI unsupported"},
      {R"~(width="0" height="10" href="grey_200x100.png")~", "image has zero size"},
      {R"~(width="-5" href="grey_200x100.png")~", "image has zero size"},
  };
  for (const Case& c : cases) {
    const std::string text = convert_to_vector_doc_with(c.attrs);
    Scene s(parse_document(text));
    const TraceResult r = convert_image_to_vector(s, nid_of(s, "img"), native(), convert_to_vector_lib(), drv(), images_folder());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error) << c.attrs;
    EXPECT_FALSE(s.canUndo());
    EXPECT_EQ(serialize_document(s.document()), text);
  }
  Scene s(parse_document(convert_to_vector_doc_with(R"~(href="grey_200x100.png")~")));
  EXPECT_EQ(convert_image_to_vector(s, nid_of(s, "below"), native(), convert_to_vector_lib(), drv()).error, "node is not an <image>");
  // An unknown id gets the same answer as a node of another type, so callers have one error to
  // handle.
  EXPECT_EQ(convert_image_to_vector(s, 999999, native(), convert_to_vector_lib(), drv()).error, "node is not an <image>");
  const TraceResult bad_script =
      convert_image_to_vector(s, nid_of(s, "img"), TraceOptions{}, "/nonexistent/lib.js", drv(), images_folder());
  EXPECT_EQ(bad_script.error, "trace: cannot read /nonexistent/lib.js");
}

TEST(ConvertToVector, TracerOutputWithoutSvgRoot) {
  // The folder must live until the end of the test, as the scripts are read from it during each
  // conversion.
  tavelle::test::TempDir dir;
  const std::string lib_path = (dir / "lib.js").string(), drv_path = (dir / "drv.js").string();
  tavelle::test::write_bytes(lib_path, "var ImageTracer = {};");
  tavelle::test::write_bytes(drv_path, "var NORV_TRACE = {run: function(){ return globalThis.__out; }};");
  struct Case {
    const char* out;
    bool ok;
  } cases[] = {{"<g><path d='M0 0'/></g>", false},
               {"<?xml version='1.0'?><!-- c --><svg><path d='M0 0H1V1Z'/>text<!--x--><circle r='1'/></svg>", true}};
  for (const Case& c : cases) {
    Scene s(parse_document(convert_to_vector_doc_with(R"~(width="2" height="2" href="rgba8_2x2.png")~")));
    // Replaces the tracer with one that returns a fixed text. That text goes into a JavaScript
    // string in double quotes, which is why the cases use single quotes for their attributes.
    tavelle::test::write_bytes(drv_path, std::string("var NORV_TRACE = {run: function(){ return \"") + c.out + "\"; }};");
    const TraceResult r = convert_image_to_vector(s, nid_of(s, "img"), TraceOptions{}, lib_path, drv_path,
                                                  images_folder());
    EXPECT_EQ(r.ok, c.ok) << r.error;
    // The raw tracer output is returned in both cases, so a failed conversion can still be
    // examined.
    EXPECT_EQ(r.svg, c.out);
    if (!c.ok) {
      EXPECT_EQ(r.error, "tracer produced no <svg>");
    } else {
      const Node& g = *find_node(s.root(), r.nid);
      // Only the child elements of the svg move into the group, and the loose text and the comment
      // are left out. The single quotes stay as the tracer wrote them.
      EXPECT_EQ(serialize_node(g),
                R"~(<g transform="translate(0,0) scale(1,1)"><path d='M0 0H1V1Z'/><circle r='1'/></g>)~");
      // The circle is kept but not counted, because just path elements are.
      EXPECT_EQ(r.path_count, 1u);
    }
  }
}

TEST(CloneWithoutNids, ClearsEveryIdKeepsAttributes) {
  Scene s(parse_document(R"~(<svg><g id="a" class="k"><rect id="b"/>t</g></svg>)~"));
  const Node copy = clone_clearing_nids(node_of(s, "a"));
  // Node ids are not part of the serialized text, so equal text shows that names, attributes and
  // children were copied, and the walk below checks the ids separately.
  EXPECT_EQ(serialize_node(copy), serialize_node(node_of(s, "a")));
  walk_preorder(copy, [](const Node& n, std::size_t) {
    EXPECT_EQ(n.nid, 0u);
    return true;
  });
}

}  // namespace
}  // namespace svgscene
