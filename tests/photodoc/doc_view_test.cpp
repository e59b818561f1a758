// The engine document view: what it lends, what it refuses, how detach takes
// back mode and size changes, and growing a layer before a view.
#include <gtest/gtest.h>

#include "photodoc/doc_view.h"
#include "raster/document/vmarray.h"

namespace {

using namespace photodoc;

// Lends a layer's planes to the engine through a view, changes the view's record as the engine
// would, and checks what the layer and document hold after detach. The record points at the
// planes' own arrays, so handles are compared by address to show that nothing was copied. A view
// gives its arrays back on detach or on destruction, which is why inner scopes end one loan before
// the next begins. The last tests cover enlarging a layer's planes while its old pixels keep their
// document position.
std::unique_ptr<PhotoDocument> rgb_layer_doc(std::int32_t rows = 8, std::int32_t cols = 6) {
  return new_document(Mode::RGB, rows, cols, true, 72);
}

TEST(DocView, LendsColourAndTransparencyInPlace) {
  auto d = rgb_layer_doc();
  PixelLayer* l = d->active_pixel_layer();
  // Noted before the loan, so the same address can be looked for in the record and again in the
  // layer afterwards.
  TesselVMArray* red = l->planes[0].array();
  TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_and_transparency, false);
  ASSERT_TRUE(v.attached) << v.error;
  // Three colour planes and then the transparency, which takes the last slot, index 3.
  EXPECT_EQ(v.record.channels, 4);
  EXPECT_EQ(v.record.mode, TESSEL_MODE_RGB);
  EXPECT_EQ(v.record.rows, 8);
  EXPECT_EQ(v.record.cols, 6);
  EXPECT_EQ(v.record.channel_arrays[0], red);
  EXPECT_EQ(v.record.channel_arrays[3], l->transparency->array());
  // Resolution is fixed point with 16 fraction bits, so 72 is stored as 72 × 65536.
  EXPECT_EQ(v.record.style.resolution, 72u << 16);
  v.record.channel_arrays[0]->data[0] = 42;  // the kernel writes in place
  v.detach();
  EXPECT_EQ(l->planes[0].array(), red);
  EXPECT_EQ(l->planes[0].row(0)[0], 42);
  EXPECT_TRUE(l->has_transparency_data());
  // A second detach writes back nothing.
  v.detach();
  EXPECT_EQ(l->planes.size(), 3u);
  EXPECT_EQ(l->planes[0].array(), red);
}

TEST(DocView, LabStaysLabThroughEngineMode7) {
  auto d = new_document(Mode::Lab, 4, 4, false, 72);
  TesselDocView v = TesselDocView::make(*d, d->background_layer(), TesselDocView::colour_planes, false);
  ASSERT_TRUE(v.attached);
  EXPECT_EQ(v.record.mode, TESSEL_MODE_MULTICHANNEL);
  v.detach();
  // The record's mode alone would read as multichannel. Since it comes back as it was lent, detach
  // must leave the document's mode alone.
  EXPECT_EQ(d->mode, Mode::Lab);
  EXPECT_EQ(d->background_layer()->planes.size(), 3u);
}

TEST(DocView, GreyResultTurnsTheDocumentGrayscale) {
  auto d = rgb_layer_doc();
  PixelLayer* l = d->active_pixel_layer();
  // These addresses are needed later, when the record's slots are overwritten.
  TesselVMArray* green = l->planes[1].array();
  TesselVMArray* alpha = l->transparency->array();
  {
    TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_and_transparency, false);
    ASSERT_TRUE(v.attached);
    // An engine mode change to one grey channel and the transparency; the
    // engine frees what it drops.
    TesselImageDocument& r = v.record;
    // Red and blue are freed while their slots still point at them. Green and the transparency are
    // kept and move to slots 0 and 1, so each of the four lent arrays is either freed or returned
    // once.
    tessel_vmarray_free(r.channel_arrays[0]);
    tessel_vmarray_free(r.channel_arrays[2]);
    r.channel_arrays[0] = green;
    r.channel_arrays[1] = alpha;
    r.channel_arrays[2] = r.channel_arrays[3] = nullptr;
    // With two channels lent back, the first is colour and the last is still the transparency,
    // because the view was made with both.
    r.channels = 2;
    r.mode = TESSEL_MODE_MONOCHROME;
  }  // destruction detaches
  EXPECT_EQ(d->mode, Mode::Grayscale);
  // The layer shrinks from three planes to one and takes over the green array itself, not a copy.
  ASSERT_EQ(l->planes.size(), 1u);
  EXPECT_EQ(l->planes[0].array(), green);
  EXPECT_EQ(l->transparency->array(), alpha);
}

TEST(DocView, ReplacedArrayIsAdoptedAndEnlargedBackgroundResizesTheCanvas) {
  auto d = new_document(Mode::Grayscale, 4, 4, false, 72);
  PixelLayer* bg = d->background_layer();
  TesselDocView v = TesselDocView::make(*d, bg, TesselDocView::colour_planes, false);
  ASSERT_TRUE(v.attached);
  TesselVMArray* bigger = nullptr;
  ASSERT_EQ(tessel_vmarray_create(6, 5, 1, &bigger), TESSEL_OK);
  // The old array is freed here, as the engine would do. The new one belongs to the plane after
  // detach, so the test never frees it.
  tessel_vmarray_free(v.record.channel_arrays[0]);
  v.record.channel_arrays[0] = bigger;
  // The record's size has to follow the new array, because detach takes the layer's bounds from
  // it. As this layer is the background, the canvas becomes 6 × 5 too.
  v.record.rows = 6;
  v.record.cols = 5;
  v.detach();
  EXPECT_EQ(bg->planes[0].array(), bigger);
  EXPECT_EQ(bg->bounds, (IRect{0, 0, 6, 5}));
  EXPECT_EQ(d->rows, 6);
  EXPECT_EQ(d->cols, 5);
}

TEST(DocView, RefusalsKeepTheTargetsPlanes) {
  auto d = rgb_layer_doc();
  PixelLayer* l = d->active_pixel_layer();
  const struct {
    std::int32_t target;
    int alpha;
    const char* text;
  } cases[] = {
      {TesselDocView::layer_mask, -1, "layer has no mask"},
      {TesselDocView::alpha_channel, 0, "alpha channel index out of range"},
      {9, -1, "nothing to lend"},
  };
  for (const auto& c : cases) {
    TesselDocView v = TesselDocView::make(*d, l, c.target, false, c.alpha);
    EXPECT_FALSE(v.attached);
    EXPECT_EQ(v.error, c.text);
  }
  TesselDocView none = TesselDocView::make(*d, nullptr, TesselDocView::colour_planes, false);
  EXPECT_EQ(none.error, "no layer");

  // Seventeen planes are one too many; sixteen go.
  auto m = new_document(Mode::Multichannel, 2, 2, true, 72);
  PixelLayer* ml = m->active_pixel_layer();
  while (ml->planes.size() < 16) ml->planes.push_back(make_plane8(2, 2, 0));
  // Sixteen colour planes plus the transparency make 17. The refusal must leave the layer whole,
  // since the same planes are lent successfully right after without the transparency.
  TesselDocView seventeen = TesselDocView::make(*m, ml, TesselDocView::colour_and_transparency, false);
  EXPECT_EQ(seventeen.error, "more than TESSEL_MAX_CHANNELS planes");
  TesselDocView sixteen = TesselDocView::make(*m, ml, TesselDocView::colour_planes, false);
  EXPECT_TRUE(sixteen.attached) << sixteen.error;
  sixteen.detach();
  EXPECT_EQ(ml->planes.size(), 16u);

  // Plane 0 fits the 8 × 6 bounds and plane 1 does not. A refusal at the second plane must not
  // leave the first one lent, so no handles remain and plane 0 still has its data.
  l->planes[1] = make_plane8(3, 3, 0);
  TesselDocView mismatch = TesselDocView::make(*d, l, TesselDocView::colour_planes, false);
  EXPECT_EQ(mismatch.error, "plane size does not match the lent bounds");
  EXPECT_TRUE(mismatch.lent_handles.empty());
  EXPECT_TRUE(l->planes[0].has_data());
}

TEST(DocView, RowLimitOfTheEngine) {
  Plane8 tall = make_plane8(40000, 2, 0);
  auto d = rgb_layer_doc();
  // The view is declared after its plane and so is destroyed first, while the plane is still there
  // to take its array back.
  TesselDocView v = TesselDocView::make_for_plane(*d, tall, 0, 0, false);
  EXPECT_EQ(v.error, "shell fails tessel_image_document_valid_size (rows/cols > 32767?)");
  EXPECT_TRUE(tall.has_data());
  // 32767 rows is the largest height accepted.
  Plane8 ok = make_plane8(32767, 2, 0);
  TesselDocView w = TesselDocView::make_for_plane(*d, ok, 0, 0, false);
  EXPECT_TRUE(w.attached) << w.error;
}

TEST(DocView, SelectionOutsideSelectsNothing) {
  auto d = rgb_layer_doc();
  PixelLayer* l = d->active_pixel_layer();
  {
    TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_planes, true);
    ASSERT_TRUE(v.attached);
    // No selection means no mask, and then the whole layer is affected.
    EXPECT_EQ(v.record.selection_mask, nullptr);
    EXPECT_EQ(v.affected_rect(), l->bounds);
  }
  l->bounds = {0, 0, 8, 6};
  // Order is top, left, bottom, right with the end excluded: rows 2 to 4 and columns 1 to 3.
  d->selection.rect = {2, 1, 5, 4};
  {
    TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_planes, true);
    ASSERT_TRUE(v.attached);
    EXPECT_EQ(v.affected_rect(), (IRect{2, 1, 5, 4}));
  }
  // Move the layer away from the selection.
  l->bounds = {100, 100, 108, 106};
  TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_planes, true);
  ASSERT_TRUE(v.attached);
  // A selection that misses the layer must not look like no selection. A null mask would let the
  // engine change everything, so a mask of zeros is lent and the affected rectangle is empty.
  EXPECT_TRUE(v.selection_empty);
  ASSERT_NE(v.record.selection_mask, nullptr);
  EXPECT_EQ(v.record.selection_mask->data[0], 0);
  EXPECT_EQ(v.affected_rect(), IRect{});
}

TEST(GrowToCover, MarginUnionAndLimits) {
  auto d = new_document(Mode::RGB, 100, 100, true, 72);
  PixelLayer* l = d->active_pixel_layer();
  l->planes[0].fill_rect({0, 0, 1, 1}, 77);
  TesselVMArray* before = l->planes[0].array();
  EXPECT_TRUE(PixelLayer::grow_to_cover(*l, {10, 10, 20, 20}, d->mode));
  // The request lies inside the bounds, so the call succeeds without new arrays.
  EXPECT_EQ(l->planes[0].array(), before);
  ASSERT_TRUE(PixelLayer::grow_to_cover(*l, {0, 0, 100, 110}, d->mode));
  // Only the right side was short, yet the union (0, 0, 100, 110) is widened by 64 on each side.
  // The old corner pixel moves to row 64, column 64 of the new plane, and added ground is 0.
  EXPECT_EQ(l->bounds, (IRect{-64, -64, 164, 174}));
  EXPECT_EQ(l->planes[0].row(64)[64], 77);
  EXPECT_EQ(l->planes[0].row(63)[64], 0);
  ASSERT_TRUE(l->transparency);
  // From -64 to 164 is 228 rows; the transparency grows along with the colour.
  EXPECT_EQ(l->transparency->rows(), 228);

  PixelLayer empty;
  // A layer without planes gets those its mode calls for, plus a transparency. Multichannel is
  // refused for such a layer.
  ASSERT_TRUE(PixelLayer::grow_to_cover(empty, {0, 0, 10, 20}, Mode::RGB));
  EXPECT_EQ(empty.planes.size(), 3u);
  EXPECT_TRUE(empty.transparency);
  EXPECT_EQ(empty.bounds, (IRect{-64, -64, 74, 84}));
  PixelLayer multi;
  EXPECT_FALSE(PixelLayer::grow_to_cover(multi, {0, 0, 10, 20}, Mode::Multichannel));

  PixelLayer wide;
  // The margins add 128, so this would be 30721 wide and is refused before any plane is made. One
  // column less gives exactly 30720 and succeeds on the same layer.
  EXPECT_FALSE(PixelLayer::grow_to_cover(wide, {0, 0, 1, 30721 - 128}, Mode::Grayscale));
  EXPECT_TRUE(wide.planes.empty());
  EXPECT_TRUE(PixelLayer::grow_to_cover(wide, {0, 0, 1, 30720 - 128}, Mode::Grayscale));
}

TEST(GrowToCover, TwinsGrowWithThePlanes) {
  auto d = new_document(Mode::RGB, 10, 10, false, 72);
  ASSERT_TRUE(convert_depth(*d, 16));
  PixelLayer* l = d->background_layer();
  // Written only to the deep plane, so finding it after growing shows that the deep pixels were
  // moved themselves and not rebuilt from 8 bits.
  l->deep_planes[0].row(0)[0] = 1234;
  ASSERT_TRUE(PixelLayer::grow_to_cover(*l, {0, 0, 10, 11}, d->mode));
  ASSERT_TRUE(l->deep_planes_match());
  EXPECT_EQ(l->deep_planes[0].row(64)[64], 1234);
  // Growing gives the 8-bit planes a new size, and the deep ones must still count as up to date
  // with them.
  EXPECT_TRUE(l->deep_sources_current());
}

}  // namespace
