/*
 * Tests hatching with a repeated motif, from the tile grid up to the commands.
 * `hatch_tile_transforms` lays out the tiles, `build_hatch_group` wraps them in a clipped group
 * that can carry its own source data, and `apply_hatch` inserts such groups above shapes or
 * rebuilds old ones. `remove_hatch` takes them out again. Groups are recognised by a class or a
 * data attribute, and the stored data is what lets a rebuild start from the group alone.
 */
#include "scene/effects/motif_hatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/core/writer.h"
#include "tests/scene/effects/effects_test_util.h"

namespace svgscene {
namespace {

using test::id_gen;
using test::ids_of;
using test::nid_of;
using test::node_of;
using test::text_of;

HatchDef square_motif() {
  HatchDef def;
  def.markup = R"svg(<rect id="m" width="10" height="10" fill="blue"/>)svg";
  return def;
}

// The fields are x, y, width and height, not two corners.
constexpr HatchRect kTarget{0, 0, 100, 100};
constexpr HatchRect kMotif{0, 0, 10, 10};

TEST(MotifHatch, TileLayoutOfTheSquareExample) {
  const std::vector<std::string> tiles = hatch_tile_transforms(kTarget, kMotif, square_motif());
  // The grid is centred on the target, with tile centres at 0, 10 and so on up to 100 on each
  // axis, which makes 11 x 11 = 121. A tile centred at -10 would cover -15 to -5 and miss the
  // target, so the ring of 48 out of 169 goes.
  ASSERT_EQ(tiles.size(), 121u);  // 13 x 13 cells, the outer ring culled
  // The right-hand translate applies first and moves the motif's centre to the origin; the left
  // one then carries it to its grid point.
  EXPECT_EQ(tiles.front(), "translate(0,0) translate(-5,-5)");
  EXPECT_EQ(tiles.back(), "translate(100,100) translate(-5,-5)");
  EXPECT_EQ(tiles[1], "translate(10,0) translate(-5,-5)");  // row order

  HatchDef turned = square_motif();
  turned.angle = 45;
  turned.scale = 2;
  const std::vector<std::string> rotated = hatch_tile_transforms(kTarget, kMotif, turned);
  ASSERT_FALSE(rotated.empty());
  bool centred = false;
  for (const std::string& t : rotated) {
    // Read from the right: centre the motif, scale it, turn it, then place it. Centring has to
    // come first, or the motif would swing around its corner.
    EXPECT_NE(t.find(") rotate(45) scale(2) translate(-5,-5)"), std::string::npos) << t;
    // `rfind` with position 0 tests for a prefix. With any angle or scale, one tile has to stay on
    // the target's centre.
    centred = centred || t.rfind("translate(50,50) ", 0) == 0;
  }
  EXPECT_TRUE(centred);
}

TEST(MotifHatch, TileLayoutSteps) {
  struct Case {
    HatchRect target;
    HatchRect motif;
    double spacing;
    std::size_t want;  // tiles
    // Null where no tile is expected.
    const char* first;
  };
  // In the first case steps of 0.5 around x = 0.5 give centres 0, 0.5 and 1. In the second, x
  // centres -5, 5 and 15 meet y centres 0, 0.5 and 1, which makes 9; the outer columns only touch
  // the target's edge and still count. At step 0.05 the square would need about 2000 x 2000 cells,
  // and the layout then returns nothing rather than a part. One flat side of a target is fine, but
  // two are not.
  const Case cases[] = {
      // A motif 0.1 wide steps 0.5 in x.
      {{0, 0, 1, 0}, {0, 0, 0.1, 0.1}, 0, 3, "translate(0,0) translate(-0.05,-0.05)"},
      // A line motif (no height) still tiles, y step 0.5.
      {{0, 0, 10, 1}, {0, 0, 10, 0}, 0, 9, "translate(-5,0) translate(-5,0)"},
      // Tile numbers keep three decimals.
      {{0, 0, 2.0 / 3.0, 0}, {0, 0, 1, 1}, 1, 1, "translate(0.333,0) translate(-0.5,-0.5)"},
      // Spacing below 0.05 steps 0.05: far more than 20000 cells.
      {kTarget, kMotif, 0.01, 0, nullptr},
      {{0, 0, 0, 0}, kMotif, 0, 0, nullptr},
      {kTarget, {0, 0, -1, 0}, 0, 0, nullptr},
      {{0, 0, INFINITY, 1}, kMotif, 0, 0, nullptr},
      {{0, 0, 1e300, 1e300}, kMotif, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    HatchDef def = square_motif();
    def.spacing = c.spacing;
    const std::vector<std::string> tiles = hatch_tile_transforms(c.target, c.motif, def);
    SCOPED_TRACE(c.target.w);
    EXPECT_EQ(tiles.size(), c.want);
    // The size check does not stop the test, so `front` needs its own guard against an empty list.
    if (c.first != nullptr && !tiles.empty()) {
      EXPECT_EQ(tiles.front(), c.first);
    }
  }
  // Not finite or non-positive scale and angle fall back to 1 and 0.
  HatchDef odd = square_motif();
  odd.scale = -2;
  odd.angle = NAN;
  EXPECT_EQ(hatch_tile_transforms(kTarget, kMotif, odd), hatch_tile_transforms(kTarget, kMotif, square_motif()));
}

TEST(MotifHatch, MarkupsAndGroupShape) {
  HatchDef def;
  def.markup = "<circle/>";
  EXPECT_EQ(hatch_markups(def), std::vector<std::string>{"<circle/>"});
  def.markups = {"", "<a/>", "", "<b/>"};
  // The single markup is still set here, so this shows that the list wins over it, with its empty
  // entries left out.
  EXPECT_EQ(hatch_markups(def), (std::vector<std::string>{"<a/>", "<b/>"}));
  EXPECT_TRUE(hatch_markups(HatchDef{}).empty());

  int n = 0;
  // A counter makes the ids predictable: the group draws id1 and its clip path id2.
  const IdGenerator ids = [&n] { return "id" + std::to_string(++n); };
  HatchDef two;
  // Three entries test the clean-up: the id is dropped because the motif is repeated and ids must
  // be unique, text without elements adds nothing, and loose blanks vanish on writing. What
  // remains shares one tile group.
  two.markups = {R"svg(<path id="p" d="M0 0"/>)svg", "no elements", R"svg(<circle r="1"   />)svg"};
  HatchInfo info;
  info.src = "M0 0H100V100Z";
  info.hatch_id = "h";
  info.even_odd = true;
  const HatchGroup g = build_hatch_group("M0 0H100V100Z", kTarget, kMotif, two, ids, &info);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.tiles, 121);
  const std::string text = serialize_node(g.group);
  const std::string head =
      R"svg(<g id="id1" class="norv-hatch-fill" clip-path="url(#id2)" style="pointer-events:inherit" )svg"
      R"svg(data-norv-hatch-src="M0 0H100V100Z" data-norv-hatch-id="h" data-norv-hatch-eo="1">)svg"
      R"svg(<clipPath id="id2" clipPathUnits="userSpaceOnUse"><path d="M0 0H100V100Z" clip-rule="evenodd"/></clipPath>)svg"
      R"svg(<g transform="translate(0,0) translate(-5,-5)"><path d="M0 0"/><circle r="1"/></g>)svg";
  // Only the start is compared, up to the end of the first tile; the other 120 follow it.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(is_hatch_group(g.group));
  HatchInfo back;
  ASSERT_TRUE(read_hatch_info(g.group, back));
  EXPECT_EQ(back.src, info.src);
  EXPECT_EQ(back.hatch_id, "h");
  // No definition was given, and none is written to the group.
  EXPECT_TRUE(back.definition.empty());
  EXPECT_TRUE(back.even_odd);
  EXPECT_EQ(back.element_id, "id1");

  // Without info: no hatch attributes, but still a hatch group by its class.
  const HatchGroup plain = build_hatch_group("M0 0", kTarget, kMotif, square_motif(), ids, nullptr);
  ASSERT_TRUE(plain.ok);
  EXPECT_TRUE(is_hatch_group(plain.group));
  HatchInfo untouched;
  untouched.src = "keep";
  EXPECT_FALSE(read_hatch_info(plain.group, untouched));
  // A failed read must leave the caller's struct as it was.
  EXPECT_EQ(untouched.src, "keep");

  // An empty outline, a missing id generator and a motif without elements each make the build
  // fail.
  EXPECT_FALSE(build_hatch_group("", kTarget, kMotif, square_motif(), ids, nullptr).ok);
  EXPECT_FALSE(build_hatch_group("M0 0", kTarget, kMotif, square_motif(), IdGenerator{}, nullptr).ok);
  HatchDef none;
  none.markup = "just text";
  EXPECT_FALSE(build_hatch_group("M0 0", kTarget, kMotif, none, ids, nullptr).ok);
}

TEST(MotifHatch, HatchGroupRecognition) {
  // The source attribute is enough, even on an element that is not a group.
  EXPECT_TRUE(is_hatch_group(make_element("path", {{"data-norv-hatch-src", "M0 0"}})));
  // The class has to match as a whole word, not as the start of a longer one.
  EXPECT_FALSE(is_hatch_group(make_element("g", {{"class", "norv-hatch-fills"}})));
  HatchInfo info;
  EXPECT_TRUE(read_hatch_info(make_element("g", {{"data-norv-hatch-src", "M0 0"}, {"data-norv-hatch-eo", "true"}}), info));
  // The flag is set only by the "1" that the builder writes.
  EXPECT_FALSE(info.even_odd);
}

// Builds a request to add a new hatch above the shape; `replace` keeps its default. The outline is
// given twice, once to clip with and once as the source to store in the group.
HatchTarget target_for(const Scene& s, const char* id) {
  HatchTarget t;
  t.nid = nid_of(s, id);
  t.outline = "M0 0H100V100H0Z";
  t.rect = kTarget;
  t.info.src = t.outline;
  t.info.hatch_id = "dots";
  t.info.definition = R"json({"id":"dots"})json";
  return t;
}

TEST(MotifHatch, ApplyInsertsAboveTheShapeAndUndoRestoresBytes) {
  Scene s(parse_document(R"svg(<svg><rect id="a" width="100" height="100"/><rect id="b"/></svg>)svg"));
  const std::string before = text_of(s);
  const HatchApplyResult r = apply_hatch(s, {target_for(s, "a")}, kMotif, square_motif(), id_gen(s), "");
  ASSERT_TRUE(r.ok);
  // An empty label falls back to the default name.
  EXPECT_EQ(r.label, "Apply Hatch");
  EXPECT_EQ(r.tiles, 121);
  EXPECT_EQ(r.skipped, 0);
  ASSERT_EQ(r.nids.size(), 1u);
  const Node* svg = &s.root().children[0];
  ASSERT_EQ(svg->children.size(), 3u);
  EXPECT_EQ(svg->children[1].nid, r.nids[0]);  // directly above the shape
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Apply Hatch");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(MotifHatch, ReapplyRebuildsInPlaceKeepingTheId) {
  Scene s(parse_document(R"svg(<svg><rect id="a" width="100" height="100"/></svg>)svg"));
  (void)apply_hatch(s, {target_for(s, "a")}, kMotif, square_motif(), id_gen(s), "");
  std::uint64_t old = s.root().children[0].children[1].nid;
  // These are copies, since the rebuild takes the old group out of the scene.
  const std::string group_id = get_attr(*s.findNode(old), "id");
  const std::string old_clip = get_attr(*s.findNode(old), "clip-path");
  // Taken after the first hatch, so the undo at the end must return to that state and not to the
  // bare shape.
  const std::string before = text_of(s);

  // The selection holds the shape and its hatch group.
  HatchTarget again = target_for(s, "a");
  HatchTarget rebuild;
  rebuild.nid = old;
  rebuild.replace = true;
  ASSERT_TRUE(read_hatch_info(*s.findNode(old), rebuild.info));
  // The rebuild uses the outline stored in the group and never looks at the shape.
  rebuild.outline = rebuild.info.src;
  rebuild.rect = kTarget;
  rebuild.info.hatch_id = "new";
  HatchDef def = square_motif();
  def.spacing = 20;
  const HatchApplyResult r = apply_hatch(s, {again, rebuild}, kMotif, def, id_gen(s), "Hatch Again");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.label, "Hatch Again");
  ASSERT_EQ(r.nids.size(), 2u);
  const Node& svg = s.root().children[0];
  ASSERT_EQ(svg.children.size(), 3u);
  EXPECT_EQ(svg.children[1].nid, r.nids[0]);  // a new group above the shape
  EXPECT_EQ(svg.children[2].nid, r.nids[1]);  // the old one rebuilt where it was
  EXPECT_EQ(s.findNode(old), nullptr);
  const Node& rebuilt = svg.children[2];
  // The group's id stays so that references to it keep working, while its clip path gets a new
  // one.
  EXPECT_EQ(get_attr(rebuilt, "id"), group_id);
  EXPECT_NE(get_attr(rebuilt, "clip-path"), old_clip);
  EXPECT_EQ(get_attr(rebuilt, "data-norv-hatch-id"), "new");
  // One step takes back both the added and the rebuilt group.
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(MotifHatch, ApplyFailuresChangeNothing) {
  Scene s(parse_document(R"svg(<svg><rect id="a" width="100" height="100"/></svg>)svg"));
  const std::string before = text_of(s);
  const std::size_t steps = s.undoCursor();
  // Every target fails: rolled back, no undo step.
  HatchTarget gone = target_for(s, "a");
  // No node has nid 0, so this target cannot be found.
  gone.nid = 0;
  HatchTarget dense = target_for(s, "a");
  HatchDef tight = square_motif();
  // At this spacing the layout returns no tiles, so the second target fails as well.
  tight.spacing = 0.01;
  HatchApplyResult r = apply_hatch(s, {gone, dense}, kMotif, tight, id_gen(s), "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_TRUE(r.nids.empty());
  EXPECT_EQ(r.label, "Apply Hatch");
  EXPECT_FALSE(apply_hatch(s, {}, kMotif, square_motif(), id_gen(s), "").ok);
  EXPECT_FALSE(apply_hatch(s, {target_for(s, "a")}, kMotif, square_motif(), IdGenerator{}, "").ok);

  // A motif of many elements on many targets: refused as a whole.
  HatchDef heavy;
  for (int k = 0; k < 200; ++k) heavy.markup += R"svg(<rect width="10" height="10"/>)svg";
  // 200 elements in 121 tiles make 24200 per target, and 30 targets bring that to 726000.
  std::vector<HatchTarget> many(30, target_for(s, "a"));
  r = apply_hatch(s, many, kMotif, heavy, id_gen(s), "");
  EXPECT_FALSE(r.ok);
  // The limit is checked for the whole request, and the message sets this failure apart from
  // skipped targets.
  EXPECT_EQ(r.error, kHatchTooLargeMessage);
  EXPECT_EQ(text_of(s), before);
  EXPECT_EQ(s.undoCursor(), steps);

  // One failing target among good ones only counts.
  r = apply_hatch(s, {gone, target_for(s, "a")}, kMotif, square_motif(), id_gen(s), "");
  EXPECT_TRUE(r.ok);
  // The missing node is counted, and the other target still gets its hatch in the same call.
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.nids.size(), 1u);
}

TEST(MotifHatch, RemoveSelectsTheShapeBelow) {
  Scene s(parse_document(
      R"svg(<svg><g id="first" class="norv-hatch-fill"/><rect id="a"/><g id="h1" data-norv-hatch-src="M0 0"/>)svg"
      R"svg(<g id="h2" class="x norv-hatch-fill"/><path id="p"/></svg>)svg"));
  const std::string before = text_of(s);
  // Neither element is a hatch group, so there is nothing to remove.
  EXPECT_FALSE(remove_hatch(s, ids_of(s, {"a", "p"}), "").ok);
  const CommandResult r = remove_hatch(s, ids_of(s, {"first", "h1", "h2", "p"}), "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.label, "Remove Hatch");
  // The plain path p is in the selection but is neither removed nor counted.
  EXPECT_EQ(r.changed, 3);
  // first has nothing below it; h2 sits on h1, itself a hatch group.
  EXPECT_EQ(r.nids, ids_of(s, {"a"}));
  EXPECT_EQ(s.selection_, r.nids);
  const Node& svg = s.root().children[0];
  // The shapes a and p remain. Of the three removed groups only h1 had a shape directly below, so
  // a becomes the selection.
  ASSERT_EQ(svg.children.size(), 2u);
  EXPECT_EQ(s.undoLabel(), "Remove Hatch");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

}  // namespace
}  // namespace svgscene
