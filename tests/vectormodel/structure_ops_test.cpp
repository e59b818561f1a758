// Object structure operations of the master model: what each command leaves
// in the document, the keys handed back, the refusals that change nothing,
// the capability answers, one labelled undo step back to the exact text, and
// a replay row for every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/structure/crop_marks.h"
#include "tests/support/process_env.h"
#include "tests/vectormodel/model_test_util.h"
#include "util/concat.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// Two layers and the guides layer on top. p3 has three subpaths, p1 one; g1
// is a translucent, translated group; fr/tx are an area-text frame and its
// text; bl is a blend group without a recorded step count.
constexpr const char* kStructureOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">\n"
    "<g id=\"L1\" data-norv-nid=\"1\"><title>Bottom</title>\n"
    "<rect id=\"r1\" data-norv-nid=\"2\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#f00\"/>\n"
    "<rect id=\"r2\" data-norv-nid=\"3\" x=\"50\" y=\"10\" width=\"20\" height=\"20\" fill=\"#0f0\" stroke=\"#000\"/>\n"
    "<path id=\"p3\" data-norv-nid=\"4\" d=\"M0 0L5 0L5 5Z M10 10L15 10L15 15Z M20 20L25 20L25 25Z\" fill=\"#00f\"/>\n"
    "<path id=\"p1\" data-norv-nid=\"5\" d=\"M0 0L5 0L5 5Z\" fill=\"#00f\"/>\n"
    "<g id=\"g1\" data-norv-nid=\"6\" opacity=\"0.5\" transform=\"translate(10,0)\">"
    "<rect id=\"gr\" data-norv-nid=\"7\" x=\"0\" y=\"0\" width=\"5\" height=\"5\" opacity=\"0.5\"/>"
    "<circle id=\"gc\" data-norv-nid=\"8\" cx=\"3\" cy=\"3\" r=\"2\" transform=\"scale(2)\"/></g>\n"
    "<line id=\"ln\" data-norv-nid=\"9\" x1=\"0\" y1=\"40\" x2=\"30\" y2=\"40\" stroke=\"#000\"/>\n"
    "</g>\n"
    "<g id=\"L2\" data-norv-nid=\"10\"><title>Top</title>\n"
    "<rect id=\"fr\" data-norv-nid=\"11\" x=\"100\" y=\"100\" width=\"50\" height=\"40\" data-norv-area-text=\"#tx\"/>\n"
    "<text id=\"tx\" data-norv-nid=\"12\" x=\"100\" y=\"100\" data-norv-area=\"50,40\""
    " data-norv-area-shape=\"#fr\">Hi</text>\n"
    "<g id=\"bl\" data-norv-nid=\"13\" data-norv-blendobj=\"1\">"
    "<rect id=\"b1\" data-norv-nid=\"14\" x=\"0\" y=\"200\" width=\"10\" height=\"10\"/>"
    "<rect id=\"b2\" data-norv-nid=\"15\" x=\"100\" y=\"200\" width=\"10\" height=\"10\"/></g>\n"
    "</g>\n"
    "<g id=\"norv_guides_layer\" data-norv-nid=\"16\"><title>Guides</title></g>\n"
    "</svg>";

// The master is dereferenced unchecked, so these helpers need a model with a loaded document.
const Node& structure_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }

// An unknown key yields node number 0 and then a null result. Tests assert on the result before
// they use it, because a command could hand back a key that leads nowhere.
const Node* structure_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  const std::uint64_t nid = norv_nid_for_key(structure_ops_root_of(m), key);
  return nid == 0 ? nullptr : svgscene::find_node(structure_ops_root_of(m), nid);
}

// Looks up by the id attribute, not by key, and gives null when the element is gone; several tests
// use that to show that a source object was removed.
const Node* structure_ops_by_id(NorvSkiaModel& m, const char* id) { return norv_element_by_id(structure_ops_root_of(m), id); }

// The ids of the element children of the element with `id`, in order.
std::vector<std::string> structure_ops_child_ids(NorvSkiaModel& m, const char* id) {
  // Titles are left out so that a layer's list holds only its objects. A missing parent gives an
  // empty list, just like one without children, so callers that take the front or back need to
  // know that the layer has content.
  std::vector<std::string> out;
  const Node* n = structure_ops_by_id(m, id);
  if (n == nullptr) return out;
  for (const Node& c : n->children)
    if (c.is_element() && svgscene::local_name(c.name) != "title") out.push_back(svgscene::get_attr(c, "id"));
  return out;
}

// Supplies a loaded model and its text before any command. The alias below gives the suite its
// name. Tests that need a second model load the same fixture text and can compare with the same
// saved text.
struct Fixture : ::testing::Test {
  NorvSkiaModel m;
  std::string before;
  void SetUp() override {
    ASSERT_TRUE(m.loadMasterSVG(std::string(kStructureOpsFixture)));
    // Without a current layer, commands that need a target fall back to the topmost layer that is
    // not the guides layer. Tests that name a layer do so explicitly.
    detail::StateSeam::of(m).doc.currentLayer.clear();
    before = *m.serializeMaster();
  }
  // A null label stands for no history step, so this checks that a refused command left both the
  // text and the history alone.
  void expect_unchanged() { test::expect_undo_step(m, before, nullptr); }
};

using StructureOps = Fixture;

// Refusal first, then success on the same model, which works because the refusal must leave
// nothing behind.
TEST_F(StructureOps, CompoundMakeMergesIntoTheLowerObjectsPlace) {
  EXPECT_TRUE(m.masterCompoundMake({"2", "99"}).empty()) << "one resolvable key is not enough";
  expect_unchanged();

  // The keys are passed with the upper object first on purpose: paint and position must follow the
  // drawing order and not the order of the keys.
  const Keys made = m.masterCompoundMake({"3", "2"});
  ASSERT_EQ(made.size(), 1u);
  const Node* path = structure_ops_by_key(m, made[0]);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(svgscene::local_name(path->name), "path");
  EXPECT_EQ(svgscene::get_attr(*path, "fill-rule"), "evenodd");
  EXPECT_EQ(svgscene::get_attr(*path, "fill"), "#f00") << "paint of the bottom object";
  const std::string d = svgscene::get_attr(*path, "d");
  // Each rectangle contributes one subpath, hence two M commands in the merged data.
  EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2) << d;
  EXPECT_EQ(structure_ops_by_id(m, "r1"), nullptr);
  EXPECT_EQ(structure_ops_by_id(m, "r2"), nullptr);
  // r1 was the first object in its layer, so the compound path has to be first as well.
  EXPECT_EQ(structure_ops_child_ids(m, "L1").front(), svgscene::get_attr(*path, "id")) << "in the lower rectangle's place";
  test::expect_undo_step(m, before, "Make compound path");
}

TEST_F(StructureOps, CompoundReleaseSplitsEverySubpathInOrder) {
  EXPECT_TRUE(m.masterCompoundRelease({"5"}).empty()) << "a single subpath";
  EXPECT_TRUE(m.masterCompoundRelease({"2"}).empty()) << "not a path";
  expect_unchanged();

  // Key 5 is passed along but ignored, so p1 must survive. The three new keys come in the order of
  // the subpaths.
  const Keys parts = m.masterCompoundRelease({"4", "5"});
  ASSERT_EQ(parts.size(), 3u) << "the first key only";
  const char* starts[] = {"M0 0", "M10 10", "M20 20"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Node* p = structure_ops_by_key(m, parts[i]);
    ASSERT_NE(p, nullptr);
    // rfind with position 0 can only match at the very start, which makes this a test for the
    // beginning of the text.
    EXPECT_EQ(svgscene::get_attr(*p, "d").rfind(starts[i], 0), 0u) << svgscene::get_attr(*p, "d");
    EXPECT_EQ(svgscene::get_attr(*p, "fill"), "#00f");
  }
  EXPECT_NE(structure_ops_by_id(m, "p1"), nullptr);
  EXPECT_EQ(structure_ops_by_id(m, "p3"), nullptr);
  test::expect_undo_step(m, before, "Release compound path");
}

// Builds a path with 65 subpaths, more than the release accepts. It must be refused as a whole,
// not split up to the limit.
TEST_F(StructureOps, CompoundReleaseRefusesMoreSubpathsThanItsIdBatch) {
  std::string d;
  for (int i = 0; i < 65; ++i) d += kb::concat("M", std::to_string(i), " 0l1 1z");
  std::string svg = kStructureOpsFixture;
  // The search text runs on into the second subpath because p1 starts with the same triangle; this
  // way only p3 can match. The length replaced is that of p3's complete path data.
  svg.replace(svg.find("M0 0L5 0L5 5Z M10"), std::string("M0 0L5 0L5 5Z M10 10L15 10L15 15Z M20 20L25 20L25 25Z").size(),
              d);
  NorvSkiaModel big;
  ASSERT_TRUE(big.loadMasterSVG(svg));
  const std::string text = *big.serializeMaster();
  EXPECT_TRUE(big.masterCompoundRelease({"4"}).empty());
  test::expect_undo_step(big, text, nullptr);
}

// The step count is held between 1 and 256. The very large values check that clamping happens on
// the full 64 bits: 1<<40 has only zeros in its low 32 bits, so narrowing it first would record 1
// instead of 256.
TEST_F(StructureOps, BlendStepsAreClampedAndCapsReportThem) {
  struct Case {
    std::int64_t steps;
    const char* recorded;
  } cases[] = {{0, "1"}, {1000, "256"}, {5, "5"}, {-4'000'000'000'000LL, "1"}, {1LL << 40, "256"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    NorvSkiaModel mm;
    ASSERT_TRUE(mm.loadMasterSVG(std::string(kStructureOpsFixture)));
    const Keys g = mm.masterBlendMake({"2", "3"}, c.steps);
    ASSERT_EQ(g.size(), 1u);
    const Node* group = structure_ops_by_key(mm, g[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(svgscene::get_attr(*group, "data-norv-blendobj-steps"), c.recorded);
    test::expect_undo_step(mm, before, "Make Blend");
  }
  // Two keys are not enough by themselves: the group does not count as a blendable object, which
  // leaves only one.
  EXPECT_TRUE(m.masterBlendMake({"2", "6"}, 4).empty()) << "a rectangle and a group: one blendable object";
  expect_unchanged();

  // The fixture's blend group has no recorded step count, so 8 is the default reported for it. A
  // step count of -1 means that the keys hold no blend, which is also the answer for a plain group
  // and for an unknown key.
  EXPECT_EQ(m.masterBlendCaps({"13"}), (Dict{{"make", false}, {"release", true}, {"steps", 8}}));
  EXPECT_EQ(m.masterBlendCaps({"2", "3"}), (Dict{{"make", true}, {"release", false}, {"steps", -1}}));
  EXPECT_EQ(m.masterBlendCaps({"6"}), (Dict{{"make", false}, {"release", false}, {"steps", -1}}));
  EXPECT_EQ(m.masterBlendCaps({"99"}), (Dict{{"make", false}, {"release", false}, {"steps", -1}}));
}

TEST_F(StructureOps, BlendOptionsAndRelease) {
  EXPECT_TRUE(m.masterBlendSetSteps({"2"}, 3).empty()) << "no blend among the keys";
  expect_unchanged();
  // Key 2 is no blend; it is passed over and left out of the answer without making the command
  // fail.
  EXPECT_EQ(m.masterBlendSetSteps({"2", "13"}, 3), Keys{"13"});
  EXPECT_EQ(test::master_attr(m, "bl", "data-norv-blendobj-steps"), OptText("3"));
  // Reads the count back through the capability answer, so the attribute written above and the
  // value reported from it are shown to agree.
  EXPECT_EQ(m.masterBlendCaps({"13"})["steps"], 3);
  test::expect_undo_step(m, before, "Blend Options");

  // A second model keeps the release apart from the history that the options step left in the
  // first one.
  NorvSkiaModel r;
  ASSERT_TRUE(r.loadMasterSVG(std::string(kStructureOpsFixture)));
  EXPECT_EQ(r.masterBlendRelease({"13"}), (Keys{"14", "15"}));
  EXPECT_EQ(structure_ops_by_id(r, "bl"), nullptr);
  // The blend's two objects keep their keys and move up to where the group stood, after the frame
  // and its text.
  EXPECT_EQ(structure_ops_child_ids(r, "L2"), (std::vector<std::string>{"fr", "tx", "b1", "b2"}));
  test::expect_undo_step(r, before, "Release Blend");
}

// A document holds at most one set of crop marks: making a new set removes the old one within the
// same step. The commands answer with the keys they were given, not with the key of the marks.
TEST_F(StructureOps, CropMarksReplaceEachOtherAndAnswerTheCallersKeys) {
  EXPECT_EQ(m.masterCropMarksCaps({"2"}), (Dict{{"make", true}, {"release", false}}));
  const Keys keys{"2", "3"};
  EXPECT_EQ(m.masterCropMarksMake(keys), keys);
  // The text with the first set is kept because the undo of the second make has to bring exactly
  // that set back.
  const std::string once = *m.serializeMaster();
  EXPECT_EQ(m.undoLabel(), "Make Crop Marks");
  EXPECT_EQ(m.masterCropMarksMake({"9"}), Keys{"9"});
  int groups = 0;
  // Counts the groups over the whole tree. Returning true from the callback lets the walk go on
  // into the children.
  svgscene::walk_preorder(structure_ops_root_of(m), [&](const Node& n, std::size_t) {
    groups += svgscene::is_crop_marks_group(n) ? 1 : 0;
    return true;
  });
  EXPECT_EQ(groups, 1) << "the second set replaces the first";

  const Node* marks = svgscene::find_crop_marks_group(structure_ops_root_of(m));
  ASSERT_NE(marks, nullptr);
  // The key is copied out of the node before the undo below changes the tree.
  const std::string mark_key = svgscene::get_attr(*marks, "data-norv-nid");
  EXPECT_FALSE(mark_key.empty()) << "the new marks got keys";
  EXPECT_EQ(m.masterCropMarksCaps({mark_key}), (Dict{{"make", false}, {"release", true}}));
  EXPECT_TRUE(m.masterCropMarksMake({mark_key}).empty()) << "crop marks around crop marks";

  // A single undo must both remove the new marks and restore the old ones; if the replacement were
  // two steps, the text would not match yet.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), once);
  // Release takes no keys since there is at most one set to remove, and it reports by its result
  // whether there was one.
  ASSERT_TRUE(m.masterCropMarksRelease());
  EXPECT_EQ(svgscene::find_crop_marks_group(structure_ops_root_of(m)), nullptr);
  EXPECT_EQ(m.undoLabel(), "Release Crop Marks");
  EXPECT_FALSE(m.masterCropMarksRelease()) << "none left";
}

TEST_F(StructureOps, CropMarksBoxCoversAnAreaTextsFrame) {
  // The area text alone: its frame (100,100)-(150,140) is the box.
  EXPECT_EQ(m.masterCropMarksMake({"12"}), Keys{"12"});
  // The frame runs from 100 to 100+50=150 across and from 100 to 100+40=140 down. The marks stand
  // outside it, so their joined bounds must go beyond it on all four sides.
  const Node* marks = svgscene::find_crop_marks_group(structure_ops_root_of(m));
  ASSERT_NE(marks, nullptr);
  svgscene::Rect box;
  for (const Node& c : marks->children)
    if (c.is_element()) box.add_rect(norv_subtree_world_bounds(*detail::ModelFrame::master(m), c));
  EXPECT_LT(box.xmin, 100);
  EXPECT_GT(box.xmax, 150);
  EXPECT_LT(box.ymin, 100);
  EXPECT_GT(box.ymax, 140);
  test::expect_undo_step(m, before, "Make Crop Marks");
}

TEST(StructureOpsDepth, CropMarksAroundDeepNestingDoNotRecurse) {
  // 6000 levels on a stack of 192 KiB leave about 32 bytes a level, too little for a function that
  // calls itself once per level. Any recursion in the crop marks path would therefore overflow.
  const int depth = 6000;
  std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><g id=\"L\" "
                    "data-norv-nid=\"1\"><g id=\"deep\" data-norv-nid=\"2\">";
  for (int i = 0; i < depth; ++i) doc += "<g>";
  doc += "<text x=\"100\" y=\"100\" data-norv-area=\"50,40\">Hi</text>";
  for (int i = 0; i < depth; ++i) doc += "</g>";
  doc += "</g></g></svg>";
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(doc));
  detail::StateSeam::of(m).doc.currentLayer.clear();
  Keys made;
  // Only the command runs on the small stack; loading and the checks use the normal one. The
  // lambda writes its answer to a variable outside, to be compared afterwards.
  EXPECT_TRUE(tavelle::test::run_on_small_stack(192 * 1024, [&] { made = m.masterCropMarksMake({"2"}); }));
  EXPECT_EQ(made, Keys{"2"});
  const Node* marks = svgscene::find_crop_marks_group(structure_ops_root_of(m));
  ASSERT_NE(marks, nullptr);
  svgscene::Rect box;
  for (const Node& c : marks->children)
    if (c.is_element()) box.add_rect(norv_subtree_world_bounds(*detail::ModelFrame::master(m), c));
  EXPECT_GT(box.ymax, 140) << "the deep area text's frame counts";
}

TEST(StructureOpsLocale, CropMarksReadAFractionalFrameUnderADecimalCommaLocale) {
  // Declared first so that loading, the command and the measuring all run under the changed
  // locale. Where the comma is the decimal sign, the C library's number parsing stops at the point
  // in "50.5" and reads 50, which then upsets the reading of the height after it.
  tavelle::test::DecimalCommaLocale comma;
  // The test depends on a locale installed on the machine, so without one it is skipped instead of
  // passing without having checked anything.
  if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale installed";
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\"><g id=\"L\" data-norv-nid=\"1\">"
      "<text id=\"tx\" data-norv-nid=\"2\" x=\"100\" y=\"100\" data-norv-area=\"50.5,40.5\">Hi</text></g></svg>"));
  detail::StateSeam::of(m).doc.currentLayer.clear();
  ASSERT_EQ(m.masterCropMarksMake({"2"}), Keys{"2"});
  const Node* marks = svgscene::find_crop_marks_group(structure_ops_root_of(m));
  ASSERT_NE(marks, nullptr);
  svgscene::Rect box;
  for (const Node& c : marks->children)
    if (c.is_element()) box.add_rect(norv_subtree_world_bounds(*detail::ModelFrame::master(m), c));
  // The limits are the frame's exact edges, 100+50.5 and 100+40.5. Marks around a frame of height
  // 0 would stay well above the second one.
  EXPECT_GT(box.xmax, 150.5) << "the frame's width read whole";
  EXPECT_GT(box.ymax, 140.5) << "the frame's height read, not 0";
}

TEST_F(StructureOps, GroupGoesToTheLayerAndBringsAreaPartners) {
  // An unknown layer and no current layer: the topmost layer that is not
  // the guides layer; the text brings its frame.
  const Keys g = m.masterGroup({"12", "2"}, std::string("No such layer"));
  ASSERT_EQ(g.size(), 1u);
  const Node* group = structure_ops_by_key(m, g[0]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(structure_ops_child_ids(m, "L2").back(), svgscene::get_attr(*group, "id"));
  // The text was named first and its frame not at all, yet the group holds r1, frame and text in
  // drawing order. Grouping the text without its frame would separate two objects that refer to
  // each other by id.
  EXPECT_EQ(structure_ops_child_ids(m, svgscene::get_attr(*group, "id").str().c_str()), (std::vector<std::string>{"r1", "fr", "tx"}));
  test::expect_undo_step(m, before, "Group Elements");

  NorvSkiaModel named;
  ASSERT_TRUE(named.loadMasterSVG(std::string(kStructureOpsFixture)));
  // One object is enough for a group, unlike for a compound path or a mask. The layer is found by
  // its title, and the new group becomes the topmost object there.
  const Keys g2 = named.masterGroup({"3"}, std::string("Bottom"));
  ASSERT_EQ(g2.size(), 1u);
  EXPECT_EQ(structure_ops_child_ids(named, "L1").back(), svgscene::get_attr(*structure_ops_by_key(named, g2[0]), "id"));
}

TEST_F(StructureOps, UngroupPassesOpacityAndTransformToChildren) {
  EXPECT_TRUE(m.masterUngroup({"2"}).empty()) << "no group among the keys";
  expect_unchanged();
  // The rectangle is not a group; it stays as it is but remains in the answer, ahead of the freed
  // children although its key was passed second.
  EXPECT_EQ(m.masterUngroup({"6", "2"}), (Keys{"2", "7", "8"}));
  // The look must not change when the group disappears, so its opacity is multiplied into each
  // child: 0.5*0.5=0.25 for the rectangle, and 0.5 for the circle, which had none of its own.
  EXPECT_EQ(test::master_attr(m, "gr", "opacity"), OptText("0.25"));
  EXPECT_EQ(test::master_attr(m, "gc", "opacity"), OptText("0.5"));
  EXPECT_EQ(test::master_attr(m, "gr", "transform"), OptText("matrix(1,0,0,1,10,0)"));
  // The group's transform is applied after the child's: translate(10,0) times scale(2) keeps the
  // shift at 10. The reverse order would give 20.
  EXPECT_EQ(test::master_attr(m, "gc", "transform"), OptText("matrix(2,0,0,2,10,0)"));
  EXPECT_EQ(structure_ops_by_id(m, "g1"), nullptr);
  test::expect_undo_step(m, before, "Ungroup Elements");
}

TEST_F(StructureOps, ClipMakeUsesTheTopmostObjectAndCreatesDefs) {
  EXPECT_TRUE(m.masterClipMake({"2"}).empty()) << "one object";
  expect_unchanged();
  // Establishes that there is no defs element yet, since otherwise the check on the clip's parent
  // would not show that the command creates one.
  int defs = 0;
  svgscene::walk_preorder(structure_ops_root_of(m), [&](const Node& n, std::size_t) {
    defs += n.is_element() && n.name == "defs" ? 1 : 0;
    return true;
  });
  ASSERT_EQ(defs, 0) << "the fixture has no defs";
  // The line is named first but drawn last, so it becomes the clipping shape; the order of the
  // keys plays no part.
  const Keys g = m.masterClipMake({"9", "2", "3"});
  ASSERT_EQ(g.size(), 1u);
  const Node* group = structure_ops_by_key(m, g[0]);
  ASSERT_NE(group, nullptr);
  const std::string gid = svgscene::get_attr(*group, "id");
  EXPECT_EQ(structure_ops_child_ids(m, gid.c_str()), (std::vector<std::string>{"r1", "r2"}));
  // The group refers to its clip twice, by the bare id in data-norv-mask and by the url in
  // clip-path. The two have to name the same element.
  const std::string clip_id = svgscene::get_attr(*group, "data-norv-mask");
  EXPECT_EQ(svgscene::get_attr(*group, "clip-path"), "url(#" + clip_id + ")");
  const Node* clip = structure_ops_by_id(m, clip_id.c_str());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(structure_ops_child_ids(m, clip_id.c_str()), std::vector<std::string>{"ln"});
  EXPECT_EQ(svgscene::local_name(svgscene::find_parent(structure_ops_root_of(m), clip->nid)->name), "defs");
  // Group and clip are both created in one step, so their new ids must not come out equal.
  EXPECT_NE(svgscene::get_attr(*group, "id"), clip_id);
  test::expect_undo_step(m, before, "Make mask");
}

TEST_F(StructureOps, ClipReleaseAndCaps) {
  // Both flags start as true, so that a false afterwards proves that the call wrote it.
  bool make = true;
  bool release = true;
  m.masterClipCaps({"2", "3"}, &make, &release);
  EXPECT_TRUE(make);
  EXPECT_FALSE(release);
  // Each flag pointer may be null independently of the other.
  m.masterClipCaps({"2", "3"}, nullptr, nullptr);  // null flags: nothing written, no failure
  m.masterClipCaps({"2", "3"}, nullptr, &release);
  EXPECT_FALSE(release);

  // Key 3 is the upper of the two rectangles and becomes the clipping shape, which is why it leads
  // the answer of the release below.
  const Keys g = m.masterClipMake({"2", "3"});
  ASSERT_EQ(g.size(), 1u);
  const std::string made = *m.serializeMaster();
  m.masterClipCaps(g, &make, &release);
  EXPECT_FALSE(make);
  EXPECT_TRUE(release);
  EXPECT_TRUE(m.masterClipRelease({"2"}).empty()) << "not a clipped group";
  // Compared with the text after the make and not with the fixture's, because the refusal has to
  // leave the mask in place.
  EXPECT_EQ(*m.serializeMaster(), made);
  EXPECT_EQ(m.masterClipRelease(g), (Keys{"3", "2"})) << "clipping shape first, then the content";
  EXPECT_EQ(m.undoLabel(), "Release mask");
  // Takes back the release alone; the mask made before it is still applied.
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), made);
}

TEST_F(StructureOps, SymbolCreateOfAFlatLineTakesItsPlace) {
  // The line runs from (0,40) to (30,40) and has a height of 0. A viewBox without height would
  // keep the symbol from being drawn, so the height is raised to 1.
  const Keys u = m.masterSymbolCreate({"9"});
  ASSERT_EQ(u.size(), 1u);
  const Node* use = structure_ops_by_key(m, u[0]);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(svgscene::local_name(use->name), "use");
  // The line was the last object in its layer, so the use element has to be last too.
  EXPECT_EQ(structure_ops_child_ids(m, "L1").back(), svgscene::get_attr(*use, "id"));
  const std::string href = svgscene::href(*use);
  // The reference must point into the same document; the text after the # is the symbol's id.
  ASSERT_EQ(href.rfind('#', 0), 0u);
  const Node* symbol = structure_ops_by_id(m, href.substr(1).c_str());
  ASSERT_NE(symbol, nullptr);
  const std::string box = svgscene::get_attr(*symbol, "viewBox");
  // The height is the last of the four viewBox numbers, hence the text after the last blank.
  EXPECT_EQ(box.substr(box.rfind(' ') + 1), "1") << box;
  bool titled = false;
  for (const Node& c : symbol->children)
    if (c.is_element() && svgscene::local_name(c.name) == "title") titled = norv_node_text_content(c) == "Symbol";
  EXPECT_TRUE(titled);
  test::expect_undo_step(m, before, "Create Symbol");
}

// Nothing was loaded. Lists come back empty and capability answers keep all their fields, with
// everything off and the steps at -1, so a caller can read them without checking for a document
// first.
TEST(StructureOpsNoDocument, EverythingAnswersItsEmptyValue) {
  NorvSkiaModel m;
  const Keys k{"1", "2"};
  EXPECT_TRUE(m.masterCompoundMake(k).empty());
  EXPECT_TRUE(m.masterCompoundRelease(k).empty());
  EXPECT_TRUE(m.masterBlendMake(k, 3).empty());
  EXPECT_TRUE(m.masterBlendSetSteps(k, 3).empty());
  EXPECT_TRUE(m.masterBlendRelease(k).empty());
  EXPECT_EQ(m.masterBlendCaps(k), (Dict{{"make", false}, {"release", false}, {"steps", -1}}));
  EXPECT_TRUE(m.masterCropMarksMake(k).empty());
  EXPECT_FALSE(m.masterCropMarksRelease());
  EXPECT_EQ(m.masterCropMarksCaps(k), (Dict{{"make", false}, {"release", false}}));
  EXPECT_TRUE(m.masterGroup(k, std::nullopt).empty());
  EXPECT_TRUE(m.masterUngroup(k).empty());
  EXPECT_TRUE(m.masterClipMake(k).empty());
  EXPECT_TRUE(m.masterClipRelease(k).empty());
  // Preset to true to show that the flags are written even without a document.
  bool make = true;
  bool release = true;
  m.masterClipCaps(k, &make, &release);
  EXPECT_FALSE(make);
  EXPECT_FALSE(release);
  EXPECT_TRUE(m.masterSymbolCreate(k).empty());
}

// New objects start at key 17 because the fixture ends at 16. That 17 recurs in many rows relies
// on each row starting from the freshly loaded fixture. The clip capabilities return through
// pointers in C++ but as an object here, so their row passes only the keys. In the last row the
// step count is a text, which is refused and edits nothing.
TEST(StructureOpsReplay, EveryOperationHasARow) {
  const std::vector<test::ReplayRow> rows = {
      {R"({"op":"masterCompoundMake:","args":[["2","3"]]})", R"(["17"])", true},
      {R"({"op":"masterCompoundRelease:","args":[["4"]]})", R"(["17","18","19"])", true},
      {R"({"op":"masterBlendMake:steps:","args":[["2","3"],2]})", R"(["17"])", true},
      {R"({"op":"masterBlendSetSteps:steps:","args":[["13"],2]})", R"(["13"])", true},
      {R"({"op":"masterBlendRelease:","args":[["13"]]})", R"(["14","15"])", true},
      {R"({"op":"masterBlendCaps:","args":[["13"]]})", R"({"make":false,"release":true,"steps":8})", false},
      {R"({"op":"masterCropMarksMake:","args":[["2"]]})", R"(["2"])", true},
      {R"({"op":"masterCropMarksRelease","args":[]})", "false", false},
      {R"({"op":"masterCropMarksCaps:","args":[["2"]]})", R"({"make":true,"release":false})", false},
      {R"({"op":"masterGroup:currentLayer:","args":[["2"],"Bottom"]})", R"(["17"])", true},
      {R"({"op":"masterUngroup:","args":[["6"]]})", R"(["7","8"])", true},
      {R"({"op":"masterClipMake:","args":[["2","3"]]})", R"(["17"])", true},
      {R"({"op":"masterClipRelease:","args":[["2"]]})", "[]", false},
      {R"({"op":"masterClipCaps:make:release:","args":[["2","3"]]})", R"({"make":true,"release":false})", false},
      {R"({"op":"masterSymbolCreate:","args":[["2"]]})", R"(["17"])", true},
      {R"({"op":"masterBlendMake:steps:","args":[["2","3"],"many"]})", "null", false},
  };
  test::expect_replay_rows(kStructureOpsFixture, rows);
}

}  // namespace
}  // namespace vectormodel
