/*
 * Checks the step from stamps to document nodes: building a brush group, inserting it as an
 * undoable command, and turning it back into a plain stroked path. The builder works without a
 * scene and returns a detached group with one child per stamp; the commands put such nodes under a
 * parent and may replace an existing one. The spine travels along in attributes of the group,
 * which is what lets a later removal restore a path. Refused calls must leave the text, the
 * history and the id counter as they were, so the tests compare serialized bytes before and after.
 */
#include "scene/effects/brush_stroke.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

PolylineSampler brush_stroke_line_x(double length) { return PolylineSampler({{0, 0}, {length, 0}}); }

// Spacing 50 on the spine of 100 used below gives three stamps, at 0, 50 and 100.
BrushDef brush(const std::string& markup, double spacing = 50) {
  BrushDef def;
  def.markup = markup;
  def.spacing = spacing;
  def.follow = false;
  return def;
}

// The centre (5,5) is the anchor, hence translate(-5,-5) in the expected markup.
const BrushBBox kBrushStrokeBox{0, 0, 10, 10};

// Hands out "n1", "n2", ... and counts its calls.
struct Ids {
  int calls = 0;
  IdGenerator gen() {
    // The function refers to this object, so the counter has to outlive it. Tests declare their
    // own counter, so numbering starts at n1.
    return [this] { return kb::concat("n", std::to_string(++calls)); };
  }
};

TEST(BuildBrushStrokeTest, WritesTheGroupAndItsStamps) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  // The fields are the spine path, the brush id, the brush definition and the id wished for the
  // group. The last is empty here, so the generator is asked once.
  const BrushSpineInfo info{"M0 0L100 0", "b7", "{\"id\":\"b7\"}", ""};
  const BrushStrokeGroup g =
      build_brush_stroke(s, kBrushStrokeBox, brush(R"~(<rect id="r" width="10" height="10"/>)~"), ids.gen(), &info);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.stamps, 3);
  EXPECT_EQ(ids.calls, 1);
  // The artwork's id "r" is missing from the copies, since three stamps would otherwise repeat it
  // in one document. The quotes of the definition are escaped because it is stored inside an
  // attribute.
  EXPECT_EQ(serialize_node(g.group),
            R"~(<g id="n1" style="pointer-events:inherit" class="norv-brush-stroke" data-norv-brush-spine="M0 0L100 0" )~"
            R"~(data-norv-brush-id="b7" data-norv-brush-def="{&quot;id&quot;:&quot;b7&quot;}">)~"
            R"~(<g transform="translate(0,0) translate(-5,-5)"><rect width="10" height="10"/></g>)~"
            R"~(<g transform="translate(50,0) translate(-5,-5)"><rect width="10" height="10"/></g>)~"
            R"~(<g transform="translate(100,0) translate(-5,-5)"><rect width="10" height="10"/></g></g>)~");
  // The group belongs to no scene yet, so it has no node id; 0 stands for none.
  EXPECT_EQ(g.group.nid, 0u);
}

TEST(BuildBrushStrokeTest, InfoIdIsUsedAndEmptyAttributesAreLeftOut) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  // Brush id and definition are empty and their attributes must be left out; the fourth field is
  // the wished id, so the generator is not called.
  const BrushSpineInfo info{"M0 0L100 0", "", "", "keep"};
  const BrushStrokeGroup g = build_brush_stroke(s, kBrushStrokeBox, brush("<circle r='5'/>"), ids.gen(), &info);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(ids.calls, 0);
  std::vector<std::string> names;
  for (const Attr& a : g.group.attrs) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "style", "class", "data-norv-brush-spine"}));
  EXPECT_EQ(get_attr(g.group, "id"), "keep");

  // Without an info there are no brush attributes at all.
  const BrushStrokeGroup bare = build_brush_stroke(s, kBrushStrokeBox, brush("<circle r='5'/>"), ids.gen());
  ASSERT_TRUE(bare.ok);
  // What remains is id, style and class.
  EXPECT_EQ(bare.group.attrs.size(), 3u);
}

TEST(BuildBrushStrokeTest, MarkupWithoutElementsIsNoArtwork) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  // These fragments are empty or parse to nodes that are not elements, and a stamp needs at least
  // one element to show.
  for (const char* markup : {"just text", "<!-- a comment -->", "<![CDATA[x]]>", ""}) {
    SCOPED_TRACE(markup);
    EXPECT_FALSE(build_brush_stroke(s, kBrushStrokeBox, brush(markup), ids.gen()).ok);
  }
  // The id is requested after the artwork has been accepted, so failed builds leave no holes in
  // the numbering.
  EXPECT_EQ(ids.calls, 0);

  // The second artwork yields nothing: one artwork remains and every stamp
  // shows it, whatever the cycle mode.
  BrushDef def = brush("");
  def.markups = {"<rect/>", "<!-- none -->"};
  def.cycleMode = brush_cycle_cycle;
  const BrushStrokeGroup g = build_brush_stroke(s, kBrushStrokeBox, def, ids.gen());
  ASSERT_TRUE(g.ok);
  for (const Node& stamp : g.group.children) {
    ASSERT_EQ(stamp.children.size(), 1u);
    EXPECT_EQ(stamp.children[0].name, "rect");
  }
}

TEST(BuildBrushStrokeTest, ArtworkChoicePerStamp) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  BrushDef def = brush("");
  // One markup may hold several elements; they form a single artwork and are stamped together.
  def.markups = {"<rect/>", "<circle/><path/>"};
  // Joins the element names within a stamp, so that both the choice and the order of its children
  // can be compared.
  auto names = [&](const BrushStrokeGroup& g) {
    std::vector<std::string> out;
    for (const Node& stamp : g.group.children) {
      std::string n;
      for (const Node& c : stamp.children) n += c.name + ";";
      out.push_back(n);
    }
    return out;
  };
  // Stamps 0, 1 and 2 take artworks 0, 1 and 0.
  def.cycleMode = brush_cycle_cycle;
  EXPECT_EQ(names(build_brush_stroke(s, kBrushStrokeBox, def, ids.gen())),
            (std::vector<std::string>{"rect;", "circle;path;", "rect;"}));
  // In this mode the stamps hold the elements of both artworks, in the order of the list.
  def.cycleMode = brush_cycle_all;
  EXPECT_EQ(names(build_brush_stroke(s, kBrushStrokeBox, def, ids.gen())),
            (std::vector<std::string>(3, "rect;circle;path;")));
}

TEST(BuildBrushStrokeTest, OpacityIsWrittenOnlyBelowOne) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  BrushDef def = brush("<rect/>", 25);
  // Five stamps fade from 1 to 0.25. The middle one lies at half the spine: 1 - 0.75 * 0.5 =
  // 0.625.
  def.fadeStart = 1;
  def.fadeEnd = 0.25;
  const BrushStrokeGroup g = build_brush_stroke(s, kBrushStrokeBox, def, ids.gen());
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.group.children.size(), 5u);
  // A missing attribute already means opaque, so a value of 1 is not written.
  EXPECT_EQ(find_attr(g.group.children[0], "opacity"), nullptr);
  EXPECT_EQ(get_attr(g.group.children[2], "opacity"), "0.625");
  EXPECT_EQ(get_attr(g.group.children[4], "opacity"), "0.25");
}

TEST(BuildBrushStrokeTest, ArtworkIdsAreDroppedAndPaintIsApplied) {
  Ids ids;
  const PolylineSampler s = brush_stroke_line_x(100);
  // Red is the one concrete colour of the artwork, so it is replaced where it stands, in the
  // style. The artwork has no stroke of its own and is given none.
  const BrushPaint paint{"#123456", "none"};
  const BrushStrokeGroup g =
      build_brush_stroke(s, kBrushStrokeBox, brush(R"~(<path id="p" d="M0 0" style="fill:red"/>)~"), ids.gen(), nullptr, nullptr,
                         &paint);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(serialize_node(g.group.children[0].children[0]), R"~(<path d="M0 0" style="fill:#123456"/>)~");
}

TEST(BuildBrushStrokeTest, NoStampsNoGroup) {
  Ids ids;
  // A spine of length 0 and a box without size both yield no stamps, and a group without children
  // is not returned.
  EXPECT_FALSE(build_brush_stroke(brush_stroke_line_x(0), kBrushStrokeBox, brush("<rect/>"), ids.gen()).ok);
  EXPECT_FALSE(build_brush_stroke(brush_stroke_line_x(100), {0, 0, 0, 0}, brush("<rect/>"), ids.gen()).ok);
  EXPECT_EQ(ids.calls, 0);

  // Too many stamps: refused with the reason.
  const BrushStrokeGroup g = build_brush_stroke(brush_stroke_line_x(1e6), kBrushStrokeBox, brush("<rect/>", 0.5), ids.gen());
  EXPECT_FALSE(g.ok);
  // The message of the stamp placement is handed on unchanged, so the caller can show why nothing
  // was drawn.
  EXPECT_EQ(g.message, too_many_stamps_message());
  EXPECT_EQ(ids.calls, 0);
}

constexpr const char* kBrushStrokeDoc =
    R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><path id="old" d="M0 0L10 0"/></g></svg>)~";

TEST(BrushStrokeCommandTest, InsertsReplacesAndUndoesToTheOriginalBytes) {
  struct Case {
    const char* name;
    std::string label;
    bool replace;
    bool select;
    const char* expected_label;
  };
  // The two cases cross the options: inserting with selection and the default label, then
  // replacing without selection under a label of its own.
  for (const Case& c : {Case{"default label", "", false, true, "Brush Stroke"},
                        Case{"own label, replacing", "Redraw", true, false, "Redraw"}}) {
    SCOPED_TRACE(c.name);
    Scene scene(parse_document(kBrushStrokeDoc));
    const std::string original = text_of(scene);
    const std::uint64_t old = nid_of(scene, "old");
    // The selection is set before the command so that undo has an earlier state to return to.
    scene.selection_ = {old};
    Ids ids;
    const PolylineSampler s = brush_stroke_line_x(100);
    // Index 0 asks for the first place under the layer, and a replace id of 0 means that no node
    // is removed.
    const BrushStrokeResult r = brush_stroke(scene, nid_of(scene, "layer"), 0, s, kBrushStrokeBox, brush("<rect/>"), ids.gen(),
                                             c.select, c.replace ? old : 0, c.label);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.stamps, 3);
    EXPECT_EQ(r.label, c.expected_label);
    EXPECT_EQ(scene.undoLabel(), c.expected_label);
    // The returned node id must be that of the inserted group, which carries the generated id n1.
    EXPECT_EQ(nid_of(scene, "n1"), r.nid);
    EXPECT_EQ(nid_of(scene, "old") != 0, !c.replace);
    // Without the select option the selection is not touched, also when the old path is replaced.
    EXPECT_EQ(scene.selection_, c.select ? std::vector<std::uint64_t>{r.nid} : std::vector<std::uint64_t>{old});
    const std::string after = text_of(scene);
    // The opening tag of the layer is 14 characters long, so the group must begin directly behind
    // it.
    EXPECT_EQ(after.find("<g id=\"n1\""), after.find("<g id=\"layer\">") + 14);  // first child of the layer

    scene.undo();
    // One undo has to take back both the insertion and the removal, down to the same bytes.
    EXPECT_EQ(text_of(scene), original);
    EXPECT_EQ(scene.selection_, std::vector<std::uint64_t>{old});
    scene.redo();
    // Redo brings back the same text, including the id n1, so it must not draw a fresh id.
    EXPECT_EQ(text_of(scene), after);
  }
}

TEST(BrushStrokeCommandTest, RefusalsChangeNothing) {
  Scene scene(parse_document(kBrushStrokeDoc));
  const std::string original = text_of(scene);
  const std::uint64_t layer = nid_of(scene, "layer");
  const std::uint64_t old = nid_of(scene, "old");
  Ids ids;
  // No artwork.
  EXPECT_FALSE(brush_stroke(scene, layer, 0, brush_stroke_line_x(100), kBrushStrokeBox, brush("<!---->"), ids.gen(), true, old, "").ok);
  // No such parent: the node to replace stays.
  EXPECT_FALSE(brush_stroke(scene, 9999, 0, brush_stroke_line_x(100), kBrushStrokeBox, brush("<rect/>"), ids.gen(), true, old, "").ok);
  // Too many stamps.
  const BrushStrokeResult big =
      brush_stroke(scene, layer, 0, brush_stroke_line_x(1e6), kBrushStrokeBox, brush("<rect/>", 0.5), ids.gen(), true, old, "");
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error, too_many_stamps_message());
  EXPECT_EQ(text_of(scene), original);
  // An empty history shows that the refused calls left no undo step that would do nothing.
  EXPECT_EQ(scene.history().size(), 0u);
}

// A group with a spine attribute is enough to be recognized as a brush stroke; brush id and
// definition are absent here.
constexpr const char* kBrushDoc =
    R"~(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><g id="bs" class="norv-brush-stroke" )~"
    R"~(transform="translate(5,5)" data-norv-brush-spine="M0 0L100 0"><g><rect/></g></g></g></svg>)~";

TEST(RemoveBrushTest, ReplacesTheGroupByAStrokedPath) {
  struct Case {
    const char* name;
    StrokePaint paint;
    std::string id;
    std::string expected;
  };
  // Round caps and joins are part of the result in all cases.
  const std::string tail = R"~( stroke-linecap="round" stroke-linejoin="round")~";
  // The paint fields are stroke, fill, width, stroke opacity and opacity. The first concrete
  // colour of stroke and fill is used, with black as the last resort. In the second case a width
  // of 0 and a stroke opacity of 0 both become 1, and the opacity 1.5 is limited to 1.
  const std::vector<Case> cases = {
      {"stroke colour", {"red", "blue", 2.5, 0.5, 0.25}, "",
       R"~(<path id="n1" d="M0 0L100 0" fill="none" stroke="red" stroke-width="2.5" stroke-opacity="0.5")~" + tail +
           R"~( opacity="0.25" style="pointer-events:inherit" transform="translate(5,5)"/>)~"},
      {"stroke none: the fill colour", {" NONE ", "blue", 0, 0, 1.5}, "kept",
       R"~(<path id="kept" d="M0 0L100 0" fill="none" stroke="blue" stroke-width="1" stroke-opacity="1")~" + tail +
           R"~( opacity="1" style="pointer-events:inherit" transform="translate(5,5)"/>)~"},
      {"no colours: black", {"", "transparent", -1, 1, 1}, "",
       R"~(<path id="n1" d="M0 0L100 0" fill="none" stroke="#000000" stroke-width="1" stroke-opacity="1")~" + tail +
           R"~( opacity="1" style="pointer-events:inherit" transform="translate(5,5)"/>)~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(parse_document(kBrushDoc));
    const std::string original = text_of(scene);
    Ids ids;
    BrushSpineInfo info;
    // The spine is read from the group's attributes; the removal works from this record.
    ASSERT_TRUE(spine_brush_info(node_of(scene, "bs"), info));
    // An empty id makes the command generate n1, while "kept" is used as it is.
    info.id = c.id;
    const std::uint64_t layer = nid_of(scene, "layer");
    // The list passes extra attributes for the new path, which are written last. The transform
    // goes this way so that the path lands where the group was.
    const RemoveBrushResult r = remove_brush(scene, layer, 0, nid_of(scene, "bs"), info, c.paint, ids.gen(), true,
                                             {{"transform", "translate(5,5)"}}, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.label, "Remove Brush");
    EXPECT_EQ(r.spine, "M0 0L100 0");
    EXPECT_EQ(scene.selection_, std::vector<std::uint64_t>{r.nid});
    EXPECT_EQ(nid_of(scene, "bs"), 0u);
    EXPECT_EQ(serialize_node(*find_node(scene.root(), r.nid)), c.expected);
    const std::string after = text_of(scene);
    scene.undo();
    EXPECT_EQ(text_of(scene), original);
    scene.redo();
    EXPECT_EQ(text_of(scene), after);
  }
}

TEST(RemoveBrushTest, RefusalsChangeNothing) {
  Scene scene(parse_document(kBrushDoc));
  const std::string original = text_of(scene);
  const std::uint64_t layer = nid_of(scene, "layer");
  const std::uint64_t bs = nid_of(scene, "bs");
  const BrushSpineInfo info{"M0 0L100 0", "", "", ""};
  Ids ids;
  const StrokePaint paint;
  // The five calls each break one argument: no parent, no brush node, no spine, an unknown brush
  // node and an unknown parent.
  EXPECT_FALSE(remove_brush(scene, 0, 0, bs, info, paint, ids.gen(), true, {}, "").ok);
  EXPECT_FALSE(remove_brush(scene, layer, 0, 0, info, paint, ids.gen(), true, {}, "").ok);
  EXPECT_FALSE(remove_brush(scene, layer, 0, bs, BrushSpineInfo{}, paint, ids.gen(), true, {}, "").ok);
  EXPECT_FALSE(remove_brush(scene, layer, 0, 9999, info, paint, ids.gen(), true, {}, "").ok);
  EXPECT_FALSE(remove_brush(scene, 9999, 0, bs, info, paint, ids.gen(), true, {}, "").ok);
  // The checks come before the id is generated, so a refusal does not use one up.
  EXPECT_EQ(ids.calls, 0);
  EXPECT_EQ(text_of(scene), original);
  EXPECT_EQ(scene.history().size(), 0u);

  // The same arguments with nothing broken succeed, which shows that the refusals above came from
  // the altered argument alone.
  const RemoveBrushResult r = remove_brush(scene, layer, 0, bs, info, paint, ids.gen(), false, {}, "Undo Brush");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(scene.undoLabel(), "Undo Brush");
}

}  // namespace
}  // namespace svgscene
