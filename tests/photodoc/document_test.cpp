// Planes, twins, layers, the layer tree, new documents, validation and the
// whole-document depth conversions.
#include <gtest/gtest.h>

#include "photodoc/document.h"
#include "raster/document/vmarray.h"

namespace {

using namespace photodoc;

// A refused size gives back a plane without data rather than an error, so callers have to ask
// has_data(). The width limit is inclusive: 30720 columns pass and 30721 do not. Zero rows are
// refused, and so is a zero fourth argument.
TEST(Planes, MakePlaneLimitsAndFill) {
  EXPECT_TRUE(make_plane8(2, 30720, 0).has_data());
  EXPECT_FALSE(make_plane8(2, 30721, 0).has_data());
  EXPECT_FALSE(make_plane8(0, 10, 0).has_data());
  EXPECT_FALSE(make_plane8(3, 3, 0, 0).has_data());
  Plane8 p = make_plane8(3, 5, 7);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(p.row(r)[c], 7);
  }
  // Rectangles are top, left, bottom, right with the last two exclusive. Bottom 9 is cut to 3, so
  // rows 1 and 2 and columns 1 and 2 change: (2,2) becomes 9 while (2,3) and (0,1) keep 7.
  p.fill_rect({1, 1, 9, 3}, 9);  // clipped to the plane
  EXPECT_EQ(p.row(2)[2], 9);
  EXPECT_EQ(p.row(2)[3], 7);
  EXPECT_EQ(p.row(0)[1], 7);
}

TEST(Planes, TileGridCutsEdgeTiles) {
  Plane8 p = make_plane8(300, 600, 0);
  // The tile column comes first, then the tile row, on a 256-sample grid. Column 2 starts at 512
  // and is cut at 600, row 1 starts at 256 and is cut at 300, which leaves 44 rows of 88 samples.
  EXPECT_EQ(p.tile_rect(2, 1), (IRect{256, 512, 300, 600}));
  // Column 3 would start at 768, past the 600 columns, and row 2 at 512, past the 300 rows. Both
  // give an empty rectangle, and reading such a tile gives no bytes.
  EXPECT_EQ(p.tile_rect(3, 0), IRect{});
  EXPECT_EQ(p.tile_rect(0, 2), IRect{});
  EXPECT_EQ(p.read_tile(2, 1).size(), 44u * 88u);
  EXPECT_TRUE(p.read_tile(3, 0).empty());
  EXPECT_TRUE(Plane8().read_tile(0, 0).empty());
  DeepPlane d = make_deep_plane(300, 600, 1);
  // The size is in bytes, not samples: two for each 16-bit sample, so 2 × 44 × 88 = 7744.
  EXPECT_EQ(d.read_tile(2, 1).size(), 2u * 44u * 88u);
}

TEST(Planes, SampleMappingsAreExact) {
  EXPECT_EQ(widen_sample(0), 0);
  // Widening multiplies by 257, which maps 255 exactly to 65535; 128 × 257 = 32896.
  EXPECT_EQ(widen_sample(128), 32896);
  EXPECT_EQ(widen_sample(255), 65535);
  // Narrowing keeps the high byte and does not round: 65279 is 254 × 256 + 255 and still gives
  // 254. Since v × 257 has v as its high byte, widening and then narrowing returns each 8-bit
  // value unchanged.
  const std::pair<std::uint16_t, std::uint8_t> narrow[] = {
      {65535, 255}, {65280, 255}, {65279, 254}, {32895, 128}, {32767, 127}, {256, 1}, {255, 0}};
  for (auto [wide, byte] : narrow) EXPECT_EQ(narrow_sample(wide), byte) << wide;
  for (int v = 0; v < 256; ++v) EXPECT_EQ(narrow_sample(widen_sample(static_cast<std::uint8_t>(v))), v);
}

TEST(Planes, CopyRectMovesDownWithinOnePlane) {
  Plane8 p = make_plane8(20, 4, 0);
  for (int r = 0; r < 20; ++r) p.fill_rect({r, 0, r + 1, 4}, static_cast<std::uint8_t>(r));
  // Source rows 0..9 and target rows 5..14 overlap. A plain top-down copy would overwrite row 5
  // with 0 before reading it for row 10, which has to end up as 5.
  copy_plane_rect(p, p, {0, 0, 10, 4}, 5, 0);
  for (int r = 5; r < 15; ++r) EXPECT_EQ(p.row(r)[0], r - 5) << r;
  // A source reaching above the plane: the clipped rectangle's own corner lands at the target.
  Plane8 src = make_plane8(100, 100, 0);
  for (int r = 0; r < 100; ++r) src.fill_rect({r, 0, r + 1, 100}, static_cast<std::uint8_t>(r));
  Plane8 dst = make_plane8(30, 30, 255);
  // Clipping leaves source rows 0..9, and row 0 lands on target row 3, not on row 8 as it would if
  // the five missing rows were still counted. Row 12 therefore gets 9, and row 13 keeps its 255.
  copy_plane_rect(dst, src, {-5, 0, 10, 10}, 3, 0);
  EXPECT_EQ(dst.row(3)[0], 0);
  EXPECT_EQ(dst.row(12)[0], 9);
  EXPECT_EQ(dst.row(13)[0], 255);
}

TEST(Layers, NewLayerDefaults) {
  PixelLayer l;
  EXPECT_TRUE(l.visible);
  EXPECT_EQ(l.opacity, 255);
  EXPECT_EQ(l.blend, 0);
  EXPECT_TRUE(l.vectorMaskEnabled);
  EXPECT_FALSE(l.mask);
  EXPECT_FALSE(l.effects.dropShadow.enabled);
  EXPECT_EQ(l.effects.bevel.altitude, 30);
  EXPECT_EQ(l.effects.outerGlow.b, 190);
  EXPECT_TRUE(l.effects.satin.invert);
  EXPECT_EQ(l.effects, LayerEffects{});
  LayerEffects e;
  // One changed number inside one nested effect must make the whole set unequal, so the comparison
  // has to reach into each effect's own fields.
  e.gradientOverlay.angle = 91;
  EXPECT_FALSE(e == LayerEffects{});
}

TEST(Layers, TwinsFollowTheProxyAndNoticeReplacedArrays) {
  PixelLayer l;
  // A layer without planes has nothing to derive from, and the call says so with false.
  EXPECT_FALSE(l.derive_deep_from_proxy());
  ASSERT_TRUE(l.reset_planes({0, 0, 4, 4}, 3, true, 200, 10));
  l.transparency->reset(nullptr);  // present but without data
  ASSERT_TRUE(l.derive_deep_from_proxy());
  EXPECT_FALSE(l.deep_transparency);
  // The proxy sample 200 is widened to 200 × 257 = 51400. The transparency without data gets no
  // twin, yet the call still succeeds.
  EXPECT_EQ(l.deep_planes[0].row(3)[3], 200 * 257);
  EXPECT_TRUE(l.deep_sources_current());
  // The new plane has the same size, but it is another array than the one the twin was derived
  // from, so the twin counts as stale.
  l.planes[1] = make_plane8(4, 4, 1);
  EXPECT_FALSE(l.deep_sources_current());
  // With no twins left nothing can be out of date, so the check is true again.
  l.drop_deep_planes();
  EXPECT_TRUE(l.deep_sources_current());
}

// A small fixture: A, G and D at the root, B and C inside the group G. D is inserted before B and
// C, so ids run A 1, G 2, D 3, B 4, C 5 and differ from the visiting order.
struct Tree {
  LayerStack stack;
  std::uint64_t a, g, b, c, d;
  Tree() {
    auto named = [](LayerPtr p, const char* n) {
      p->name = n;
      return p;
    };
    LayerPtr l = named(std::make_unique<PixelLayer>(), "A");
    a = stack.insert(0, l, -1);
    l = named(std::make_unique<GroupLayer>(), "G");
    g = stack.insert(0, l, -1);
    l = named(std::make_unique<PixelLayer>(), "D");
    d = stack.insert(0, l, -1);
    l = named(std::make_unique<PixelLayer>(), "B");
    b = stack.insert(g, l, -1);
    l = named(std::make_unique<PixelLayer>(), "C");
    c = stack.insert(g, l, -1);
  }
  // Joins the names in for_each order, so a whole tree shape can be compared as one string.
  std::string order() const {
    std::string s;
    stack.for_each([&](const Layer& l) { s += l.name; });
    return s;
  }
};

TEST(LayerStack, IdsGrowAndAreNeverReused) {
  LayerStack s;
  for (std::uint64_t want = 1; want <= 3; ++want) {
    LayerPtr l = std::make_unique<PixelLayer>();
    // Parent 0 means the root and index -1 means the end. A successful insert takes the layer out
    // of the caller's pointer and returns its id.
    EXPECT_EQ(s.insert(0, l, -1), want);
    EXPECT_FALSE(l);
  }
  // Removing the highest id does not free it: the next layer gets 4, not 3.
  EXPECT_TRUE(s.remove(3));
  LayerPtr l = std::make_unique<PixelLayer>();
  EXPECT_EQ(s.insert(0, l, -1), 4u);
  l = std::make_unique<PixelLayer>();
  // A layer that already has an id keeps it, and last_id rises to match, so the next fresh id is
  // 11.
  l->id = 10;
  EXPECT_EQ(s.insert(0, l, 0), 10u);
  EXPECT_EQ(s.last_id, 10u);
  EXPECT_EQ(s.index_of(10), 0);
  l = std::make_unique<PixelLayer>();
  // An index past the end is cut to the end. The root holds 10, 1, 2, 4 by now, so the new layer
  // lands at index 4.
  EXPECT_EQ(s.insert(0, l, 99), 11u);
  EXPECT_EQ(s.index_of(11), 4);
  // Under a pixel layer: refused, the layer stays with the caller.
  l = std::make_unique<PixelLayer>();
  EXPECT_EQ(s.insert(1, l, -1), 0u);
  EXPECT_TRUE(l);
  // Id 0 names no layer; insert also returns it to signal refusal.
  EXPECT_EQ(s.find(0), nullptr);
  EXPECT_EQ(s.index_of(77), -1);
}

TEST(LayerStack, VisitOrderCountsAndMoves) {
  Tree t;
  // Children are visited before the group that holds them, hence B and C before G.
  EXPECT_EQ(t.order(), "ABCGD");
  EXPECT_EQ(t.stack.count(), 5u);
  t.stack.find(t.b)->visible = false;
  EXPECT_EQ(t.stack.count_visible(), 4u);
  t.stack.find(t.b)->visible = true;
  t.stack.find(t.g)->visible = false;
  // Hiding the group also takes B and C out of the count although their own flags are still set,
  // which leaves A and D.
  EXPECT_EQ(t.stack.count_visible(), 2u);
  EXPECT_EQ(t.stack.parent_of(t.c)->id, t.g);
  // A group cannot become its own parent, and an unknown id is refused as well.
  EXPECT_FALSE(t.stack.move(t.g, t.g, 0));
  EXPECT_FALSE(t.stack.move(t.a, t.a + 100, 0));
  EXPECT_TRUE(t.stack.move(t.d, t.g, 0));
  EXPECT_EQ(t.order(), "ADBCG");
  EXPECT_EQ(t.stack.parent_of(t.d)->id, t.g);
}

TEST(LayerStack, GroupCannotEnterItsOwnSubtree) {
  Tree t;
  LayerPtr inner = std::make_unique<GroupLayer>();
  // The inner group h sits inside g. Moving g below h would make a loop cut off from the root, so
  // the move is refused and the tree stays as it was.
  const std::uint64_t h = t.stack.insert(t.g, inner, -1);
  EXPECT_FALSE(t.stack.move(t.g, h, 0));
  EXPECT_EQ(t.stack.parent_of(h)->id, t.g);
}

TEST(NewDocument, ContentsPerMode) {
  // A resolution of 0 falls back to 72.
  auto rgb = new_document(Mode::RGB, 4, 5, false, 0);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->dpi, 72);
  PixelLayer* bg = rgb->background_layer();
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->name, "Background");
  EXPECT_EQ(bg->id, 1u);
  EXPECT_EQ(rgb->active, 1u);
  EXPECT_EQ(bg->planes.size(), 3u);
  EXPECT_FALSE(bg->transparency);
  EXPECT_EQ(bg->planes[2].row(3)[4], 255);

  // A transparent document starts with an ordinary layer of zero samples and a zero transparency
  // plane, in place of the white Background.
  auto clear = new_document(Mode::RGB, 4, 5, true, 300);
  PixelLayer* l1 = clear->active_pixel_layer();
  EXPECT_EQ(l1->name, "Layer 1");
  EXPECT_EQ(l1->planes[0].row(0)[0], 0);
  ASSERT_TRUE(l1->has_transparency_data());
  EXPECT_EQ(l1->transparency->row(3)[4], 0);

  auto lab = new_document(Mode::Lab, 2, 2, false, 72);
  const PixelLayer* lb = lab->background_layer();
  // White in Lab is full lightness with both colour planes at their neutral 128.
  EXPECT_EQ(lb->planes[0].row(0)[0], 255);
  EXPECT_EQ(lb->planes[1].row(0)[0], 128);
  EXPECT_EQ(lb->planes[2].row(1)[1], 128);

  // Indexed mode gets a Background even when transparency is asked for.
  auto indexed = new_document(Mode::Indexed, 2, 2, true, 72);
  EXPECT_EQ(indexed->background_layer()->planes[0].row(0)[0], 255);

  EXPECT_FALSE(new_document(Mode::RGB, 32768, 1, false, 72));
  EXPECT_FALSE(new_document(Mode::RGB, 1, 30721, false, 72));
  EXPECT_NE(rgb->serial, clear->serial);
}

TEST(NewDocument, WhiteValueAndWholeImage) {
  std::array<std::uint8_t, 768> t{};
  // The table holds three runs of 256 entries, one for each component. Entries 10 and 20 are both
  // white, and the lower index is returned.
  for (int i : {10, 20}) t[i] = t[256 + i] = t[512 + i] = 255;
  EXPECT_EQ(white_value(Mode::Indexed, 0, t.data()), 10);
  EXPECT_EQ(white_value(Mode::Lab, 1, nullptr), 128);
  Selection s;
  s.rect = {0, 0, 3, 3};
  // A rectangle that covers the canvas without a mask is the whole image. With a mask, a single
  // sample below 255 is enough to make it partial.
  EXPECT_TRUE(Selection::is_whole_image(s, 3, 3));
  s.mask = make_plane8(3, 3, 255);
  s.mask->row(2)[2] = 254;
  EXPECT_FALSE(Selection::is_whole_image(s, 3, 3));
  EXPECT_EQ(probe_engine(), 3);
}

// Turns validate's result and message into one string, so each test line compares the exact text.
std::string validation(const PhotoDocument& d) {
  std::string m;
  return d.validate(&m) ? "ok" : m;
}

TEST(Validate, DocumentChecksInOrder) {
  auto d = new_document(Mode::RGB, 10, 10, false, 72);
  EXPECT_EQ(validation(*d), "ok");
  // Both sizes are wrong here. Emptiness is checked before width, so it is the one reported.
  d->rows = 0;
  d->cols = 40000;
  EXPECT_EQ(validation(*d), "empty canvas");
  d->rows = 10;
  d->cols = 30721;
  EXPECT_EQ(validation(*d), "canvas wider than 30720 px");
  d->cols = 10;
  d->active = 7;
  EXPECT_EQ(validation(*d), "active layer id does not exist");
  // Active id 0 means no active layer and passes, which lets the selection checks speak next.
  d->active = 0;
  d->selection.rect = {0, 0, 11, 10};
  EXPECT_EQ(validation(*d), "selection rect outside the canvas");
  d->selection.rect = {};
  // A mask that is present counts even when it has no data, so an empty rect beside it is an
  // error.
  d->selection.mask = Plane8();
  EXPECT_EQ(validation(*d), "selection mask without a rect");
  d->selection.mask.reset();
  d->depth = 12;
  EXPECT_EQ(validation(*d), "depth must be 8 or 16 bits per channel");
  d->depth = 8;
  // Both channels are 3 × 3 on a 10 × 10 canvas; the message names the first.
  for (const char* name : {"Alpha 1", "Alpha 2"}) {
    AlphaChannel a;
    a.name = name;
    a.plane = make_plane8(3, 3, 0);
    d->alphas.push_back(std::move(a));
  }
  EXPECT_EQ(validation(*d), "alpha channel 'Alpha 1' is not canvas-sized");
}

TEST(Validate, LaterFailingCheckOfLaterLayerWins) {
  auto d = new_document(Mode::RGB, 10, 10, false, 72);
  auto bad = std::make_unique<PixelLayer>();
  bad->name = "Layer 1";
  // Empty bounds, and no planes where RGB needs three.
  LayerPtr l = std::move(bad);
  d->layers.insert(0, l, -1);
  EXPECT_EQ(validation(*d), "wrong colour plane count (Layer 1)");
  auto worse = std::make_unique<PixelLayer>();
  worse->name = "Layer 2";
  worse->reset_planes({0, 0, 10, 10}, 3, false, 0, 0);
  // Layer 1 is still wrong, but the message of the later layer replaces its own. Inside one layer
  // it works alike: the empty bounds of Layer 1 gave way to its plane count.
  worse->transparency = make_plane8(2, 2, 0);
  l = std::move(worse);
  d->layers.insert(0, l, -1);
  EXPECT_EQ(validation(*d), "alpha plane size != bounds (Layer 2)");
}

TEST(Validate, BackgroundAndSingleLayerModes) {
  auto d = new_document(Mode::RGB, 4, 4, false, 72);
  LayerPtr g = std::make_unique<GroupLayer>();
  const std::uint64_t gid = d->layers.insert(0, g, 0);
  LayerPtr bg = d->layers.remove(1);
  // The layer goes back in with its id 1, which insert keeps, so the active id still exists and
  // only the Background's place is at fault.
  d->layers.insert(gid, bg, -1);
  EXPECT_EQ(validation(*d), "Background is not the bottom root layer");
  EXPECT_EQ(d->background_layer(), nullptr);

  auto idx = new_document(Mode::Indexed, 4, 4, false, 72);
  LayerPtr grp = std::make_unique<GroupLayer>();
  const std::uint64_t gi = idx->layers.insert(0, grp, -1);
  LayerPtr only = idx->layers.remove(1);
  // Clears the flag so that the Background rule cannot be what is reported. The group counts as a
  // layer too, which makes two.
  static_cast<PixelLayer&>(*only).is_background = false;
  idx->layers.insert(gi, only, -1);
  EXPECT_EQ(validation(*idx), "Indexed documents hold exactly one layer");

  auto bm = new_document(Mode::Bitmap, 4, 4, false, 72);
  bm->background_layer()->mask.emplace();
  bm->background_layer()->mask->bounds = {0, 0, 4, 4};
  // The mask is complete and matches its bounds, so what remains to object to is that a Bitmap
  // layer has one at all.
  bm->background_layer()->mask->plane = make_plane8(4, 4, 255);
  EXPECT_EQ(validation(*bm), "Bitmap layer cannot have a mask");
}

TEST(Depth, ConvertAndRepairTwins) {
  auto d = new_document(Mode::RGB, 3, 3, true, 72);
  EXPECT_FALSE(convert_depth(*d, 12));
  // Asking for the depth the document already has succeeds.
  EXPECT_TRUE(convert_depth(*d, 8));
  ASSERT_TRUE(convert_depth(*d, 16));
  EXPECT_EQ(validation(*d), "ok");
  PixelLayer* l = d->active_pixel_layer();
  EXPECT_EQ(ensure_deep_consistent(*d), 0u);
  l->planes[0] = make_plane8(3, 3, 2);
  // The count is of layers that had to be repaired. A second call finds nothing to do and returns
  // 0.
  EXPECT_EQ(ensure_deep_consistent(*d), 1u);
  EXPECT_EQ(l->deep_planes[0].row(1)[1], 2 * 257);
  EXPECT_EQ(ensure_deep_consistent(*d), 0u);
  l->deep_transparency.reset();
  EXPECT_EQ(validation(*d), "deep alpha present iff alpha is (Layer 1)");
  ASSERT_TRUE(convert_depth(*d, 8));
  EXPECT_TRUE(l->deep_planes.empty());
  // An 8-bit document has no twins to derive, so no layer is counted.
  EXPECT_EQ(rederive_deep_from_proxy(*d), 0u);
  // Merely being present is enough to fail: this twin holds no samples.
  l->deep_transparency.emplace();
  EXPECT_EQ(validation(*d), "8-bit document: layer carries deep planes (Layer 1)");
}

}  // namespace
