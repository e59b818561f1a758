/*
 * Runs set_image_filter on small parsed documents and checks the filter markup it writes, the
 * filter attribute on the shapes, and the text of the whole document. Most edits go through
 * run_undoable with the label "Image Effects", while calls that must leave the document alone go
 * through run_unchanged. The apply helper covers the plain path from one set of parameters to one
 * serialized filter, and the later tests keep a scene alive to apply, replace, share and remove
 * filters. Filter ids are supplied by the caller, so the tests know the name to look up
 * afterwards.
 */
#include "scene/paint/image_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"
#include "tests/scene/paint/paint_command_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::run_undoable;
using test::run_unchanged;

// Filters a fresh one-rect document and returns the markup of the new filter element. The id "F"
// is passed in, so both the url(#F) reference and the lookup of the filter node rely on it.
std::string apply(const ImageFilterParams& p) {
  Scene s(parse_document(R"~(<svg><rect id="a"/></svg>)~"));
  CommandResult r;
  run_undoable(s, "Image Effects", [&] { r = set_image_filter(s, {nid_of(s, "a")}, p, {"F"}); });
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(get_attr(node_of(s, "a"), "filter"), "url(#F)");
  return serialize_node(node_of(s, "F"));
}

// Looks for a fragment in the output, so one parameter set may appear in two rows that check
// different parts.
TEST(ImageFilter, PrimitivesPerSetting) {
  struct Case {
    ImageFilterParams p;
    const char* markup;
  };
  // The values are positional: grayscale, sepia, invert, brightness, contrast, saturation, blur,
  // remove. Contrast pivots on mid grey, so intercept = (1 - slope) / 2: slope 2.9543726 gives
  // -0.97718631, and slope 0 gives 0.5. Saturation s is written as 1 + s, so -1 becomes 0 and 0.5
  // becomes 1.5. Brightness 3 is limited to 1 both in the stored settings and in the intercept.
  const Case cases[] = {
      {{true, false, false, 0, 0, 0, 0, false},
       R"~(<filter id="F" color-interpolation-filters="sRGB" data-norv-imgfx="{&quot;grayscale&quot;:true,&quot;sepia&quot;:false,&quot;invert&quot;:false,&quot;brightness&quot;:0,&quot;contrast&quot;:0,&quot;saturation&quot;:0,&quot;blur&quot;:0}"><feColorMatrix type="matrix" values="0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0"/></filter>)~"},
      {{false, false, false, 0.2, 0, 0, 0, false},
       R"~(<feComponentTransfer><feFuncR type="linear" slope="1" intercept="0.2"/><feFuncG type="linear" slope="1" intercept="0.2"/><feFuncB type="linear" slope="1" intercept="0.2"/></feComponentTransfer>)~"},
      {{false, false, false, 0, 0.5, 0, 0, false}, R"~(slope="2.9543726" intercept="-0.97718631")~"},
      {{false, false, false, 0, -1, 0, 0, false}, R"~(slope="0" intercept="0.5")~"},
      {{false, false, false, 0, 0, -1, 0, false}, R"~(<feColorMatrix type="saturate" values="0"/>)~"},
      {{false, false, false, 0, 0, 0.5, 0, false}, R"~(<feColorMatrix type="saturate" values="1.5"/>)~"},
      {{false, false, false, 3, 0, 0, 0, false}, R"~(&quot;brightness&quot;:1,)~"},
      {{false, false, false, 3, 0, 0, 0, false}, R"~(intercept="1")~"},
      {{false, false, false, 0, 0, 0, 4, false},
       R"~(x="-50%" y="-50%" width="200%" height="200%" data-norv-imgfx=)~"},
      {{false, false, false, 0, 0, 0, 4, false}, R"~(<feGaussianBlur stdDeviation="4"/></filter>)~"},
      {{false, false, true, 0, 0, 0, 0, false}, R"~(<feFuncR type="table" tableValues="1 0"/>)~"},
  };
  for (const Case& c : cases) {
    const std::string out = apply(c.p);
    EXPECT_NE(out.find(c.markup), std::string::npos) << out;
  }
  // The enlarged filter region depends on the blur size: 4 gets the -50% margins, 2 does not.
  EXPECT_EQ(apply({false, false, false, 0, 0, 0, 2, false}).find("x=\"-50%\""), std::string::npos);
}

// The search strings are listed in the expected chain order: brightness, contrast, saturation,
// grayscale, sepia, invert, blur. "slope=\"1." with its dot can only match contrast, because
// brightness writes slope="1" with the quote straight after the digit.
TEST(ImageFilter, AllActiveKeepsChainOrder) {
  const std::string out = apply({true, true, true, 0.1, 0.1, 0.1, 1, false});
  std::vector<std::size_t> at;
  for (const char* p : {"intercept=\"0.1\"", "slope=\"1.", "type=\"saturate\"", "0.21 0.72", "0.393", "tableValues",
                        "feGaussianBlur"})
    at.push_back(out.find(p));
  // A missing primitive must stop the test here, since npos is the largest value and could still
  // pass the sort check in last place.
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << out;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << out;
}

TEST(ImageFilter, ReapplyReplacesAndNeutralRemoves) {
  Scene s(parse_document(R"~(<svg><rect id="a"/><rect id="b"/></svg>)~"));
  const std::uint64_t a = nid_of(s, "a");
  ImageFilterParams gray;
  gray.grayscale = true;
  (void)set_image_filter(s, {a}, gray, {"F"});
  ImageFilterParams sep;
  sep.sepia = true;
  run_undoable(s, "Image Effects", [&] { (void)set_image_filter(s, {a}, sep, {"F"}); });
  const std::string t = test::text_of(s);
  // Equal first and last positions mean the id is not there twice, so the sepia filter took the
  // place of the grayscale one under the same id.
  EXPECT_EQ(t.find("id=\"F\""), t.rfind("id=\"F\""));
  EXPECT_EQ(t.find("0.21 0.72"), std::string::npos);
  // Default parameters are neutral and act as a removal: the filter element and the attribute both
  // go, while the defs that held the filter stays behind empty.
  const std::string out = run_undoable(s, "Image Effects", [&] { (void)set_image_filter(s, {a}, {}, {"F"}); });
  EXPECT_EQ(out, R"~(<svg><defs></defs><rect id="a"/><rect id="b"/></svg>)~");
  // A neutral request on a shape without a filter succeeds and changes nothing.
  run_unchanged(s, [&] { EXPECT_TRUE(set_image_filter(s, {nid_of(s, "b")}, {}, {"G"}).ok); });
}

// Only a is selected, yet b still refers to F. Deleting the filter along with a's attribute would
// leave b with a dangling reference.
TEST(ImageFilter, RemovalKeepsFilterSharedWithUnselectedElement) {
  Scene s(parse_document(
      R"~(<svg><defs><filter id="F"><feColorMatrix/></filter></defs><rect id="a" filter="url(#F)"/><rect id="b" filter="url(#F)"/></svg>)~"));
  ImageFilterParams rm;
  rm.remove = true;
  run_undoable(s, "Image Effects", [&] { (void)set_image_filter(s, {nid_of(s, "a")}, rm, {"F"}); });
  EXPECT_NE(nid_of(s, "F"), 0u);
  EXPECT_EQ(get_attr(node_of(s, "b"), "filter"), "url(#F)");
}

TEST(ImageFilter, Refusals) {
  Scene s(parse_document(R"~(<svg><rect id="a"/><rect id="b"/><rect id="c"/></svg>)~"));
  const std::vector<std::uint64_t> els{nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "c")};
  ImageFilterParams p;
  p.invert = true;
  // Three shapes need three ids. With two, the call refuses as a whole instead of filtering the
  // first two shapes.
  run_unchanged(s, [&] { EXPECT_EQ(set_image_filter(s, els, p, {"x", "y"}).error, "not enough filter ids"); });
  // The id count is checked for a removal as well, although a removal creates no filter.
  p.remove = true;
  run_unchanged(s, [&] { EXPECT_EQ(set_image_filter(s, els, p, {"x", "y"}).error, "not enough filter ids"); });
  // A nid that belongs to no element is dropped from the selection, which leaves it empty even
  // though one was passed.
  run_unchanged(s, [&] { EXPECT_EQ(set_image_filter(s, {12345}, p, {"x"}).error, "empty selection"); });
}

}  // namespace
}  // namespace svgscene
