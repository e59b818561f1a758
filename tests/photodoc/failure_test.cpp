// What runs out of memory changes nothing: each engine allocation in turn is
// made to fail. And every record kind that spills reads back what it wrote.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "photodoc/doc_view.h"
#include "photodoc/history/document_changes.h"
#include "photodoc/history/layer_changes.h"
#include "photodoc/history/pixel_tx.h"
#include "raster/document/alloc.h"
#include "tests/support/test_support.h"

namespace {

using namespace photodoc;

// Arms the engine's allocator so that the nth allocation from here fails, and disarms it with 0 at
// the end of the scope. Anything a test needs intact must be built before this object, or its
// allocations are counted too.
struct FailNth {
  explicit FailNth(std::uint64_t n) { tessel_alloc_fail_nth(n); }
  ~FailNth() { tessel_alloc_fail_nth(0); }
  bool fired() const { return tessel_alloc_failure_fired() != 0; }
};

TEST(OutOfMemory, ViewFailuresLeaveTheLayerAlone) {
  auto d = new_document(Mode::RGB, 8, 8, true, 72);
  d->selection.rect = {1, 1, 5, 5};
  d->selection.mask = make_plane8(4, 4, 200);
  PixelLayer* l = d->active_pixel_layer();
  // Kept to compare identity, not contents: after a failed view the layer must still hold the very
  // same array.
  const TesselVMArray* red = l->planes[0].array();
  std::set<std::string> seen;
  // Fails the first allocation, then the second, and so on. The loop ends with the first n that is
  // larger than the number of allocations made, and that undisturbed attempt has to succeed.
  for (std::uint64_t n = 1;; ++n) {
    FailNth fail(n);
    TesselDocView v = TesselDocView::make(*d, l, TesselDocView::colour_and_transparency, true);
    if (!fail.fired()) {
      EXPECT_TRUE(v.attached);
      break;
    }
    EXPECT_FALSE(v.attached);
    seen.insert(v.error);
    EXPECT_EQ(l->planes[0].array(), red);
    EXPECT_TRUE(l->has_transparency_data());
  }
  // These two messages show that the sweep reached both the template document and the selection
  // mask, not just the first allocation.
  EXPECT_TRUE(seen.count("tessel_image_document_create(template) failed"));
  EXPECT_TRUE(seen.count("tessel_vmarray_create(selection mask) failed"));
}

TEST(OutOfMemory, GrowAndNewDocumentAreAllOrNothing) {
  for (std::uint64_t n = 1;; ++n) {
    // Built afresh in each round and before arming, so that only the allocations of grow_to_cover
    // are counted.
    auto d = new_document(Mode::RGB, 10, 10, true, 72);
    PixelLayer* l = d->active_pixel_layer();
    const TesselVMArray* green = l->planes[1].array();
    FailNth fail(n);
    const bool grown = PixelLayer::grow_to_cover(*l, {0, 0, 10, 20}, d->mode);
    if (!fail.fired()) {
      EXPECT_TRUE(grown);
      break;
    }
    EXPECT_FALSE(grown);
    // Growing from 10 to 20 columns needs new arrays for several planes. If any of them fails, the
    // bounds and the old arrays must stay, or the planes would no longer match the bounds.
    EXPECT_EQ(l->bounds, (IRect{0, 0, 10, 10}));
    EXPECT_EQ(l->planes[1].array(), green);
  }
  for (std::uint64_t n = 1;; ++n) {
    // Here the document itself is under test, so arming comes first; a failure at any point must
    // give a null pointer and not a partly filled document.
    FailNth fail(n);
    auto d = new_document(Mode::CMYK, 10, 10, true, 72);
    if (!fail.fired()) {
      ASSERT_TRUE(d);
      EXPECT_TRUE(d->validate());
      break;
    }
    EXPECT_FALSE(d);
  }
}

// Spills one record into a file, then reads it back.
template <class R>
void round_trip(R& record, const std::filesystem::path& path) {
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileSink sink(fd);
    ASSERT_TRUE(record.spill(sink));
    ::close(fd);
  }
  EXPECT_TRUE(record.is_spilled());
  const int fd = ::open(path.c_str(), O_RDONLY);
  FileSource src(fd);
  // The sink puts a file header before the first record, so it has to be read before unspill can
  // find the record.
  ASSERT_TRUE(src.read_header());
  ASSERT_TRUE(record.unspill(src));
  ::close(fd);
  EXPECT_FALSE(record.is_spilled());
}

TEST(SpillRecords, GeometryComesBackWhole) {
  tavelle::test::TempDir dir;
  auto d = new_document(Mode::RGB, 30, 20, false, 72);
  PixelLayer* bg = d->background_layer();
  bg->planes[2].fill_rect({3, 4, 5, 6}, 17);
  bg->mask.emplace();
  bg->mask->bounds = {0, 0, 2, 2};
  bg->mask->plane = make_plane8(2, 2, 99);
  AlphaChannel a;
  a.name = "Alpha 1";
  a.plane = make_plane8(30, 20, 5);
  d->alphas.push_back(std::move(a));
  d->selection.rect = {1, 1, 3, 3};
  d->selection.mask = make_plane8(2, 2, 128);
  auto g = DocumentGeometryChange::capture_before(*d);
  const std::uint64_t full = g->bytes();
  // 904 bytes is the size of this record without planes. More than that shows that it holds plane
  // data which can be spilled.
  ASSERT_GT(full, 904u);
  {
    const int fd = ::open((dir / "g.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileSink sink(fd);
    ASSERT_TRUE(g->spill(sink));
    ::close(fd);
  }
  // Spilling releases the planes from memory, and bytes() falls back to the fixed part; reading
  // them back restores the full count.
  EXPECT_EQ(g->bytes(), 904u);
  g->unapply(*d);  // nothing happens while spilled
  EXPECT_EQ(d->rows, 30);
  const int fd = ::open((dir / "g.bin").c_str(), O_RDONLY);
  FileSource src(fd);
  ASSERT_TRUE(src.read_header());
  ASSERT_TRUE(g->unspill(src));
  ::close(fd);
  EXPECT_EQ(g->bytes(), full);
  // Exchange it in: the same document again, planes now from the file.
  bg->planes[2].fill(0);
  d->alphas[0].plane.fill(0);
  // The planes were zeroed just before, so 17 and 5 can only come from the file.
  g->unapply(*d);
  EXPECT_EQ(bg->planes[2].row(3)[4], 17);
  EXPECT_EQ(bg->mask->plane.row(1)[1], 99);
  EXPECT_EQ(d->alphas[0].plane.row(29)[19], 5);
  EXPECT_EQ(d->selection.mask->row(0)[0], 128);
  EXPECT_TRUE(d->validate());
}

TEST(SpillRecords, BoundsAndTilesComeBack) {
  tavelle::test::TempDir dir;
  auto d = new_document(Mode::Grayscale, 10, 10, true, 72);
  PixelLayer* l = d->active_pixel_layer();
  l->planes[0].fill(44);
  auto b = LayerBoundsChange::capture_before(*l);
  // One more column needs new arrays, so the record must keep the old planes and not just the old
  // bounds.
  ASSERT_TRUE(PixelLayer::grow_to_cover(*l, {0, 0, 10, 11}, d->mode));
  ASSERT_TRUE(b->capture_after(*l));
  ASSERT_TRUE(b->holds_planes());
  round_trip(*b, dir / "b.bin");
  b->unapply(*d);
  EXPECT_EQ(l->bounds, (IRect{0, 0, 10, 10}));
  EXPECT_EQ(l->planes[0].row(9)[9], 44);
  EXPECT_TRUE(l->has_transparency_data());

  TileSwapChange t(l->id, make_plane_ref(LayerColorPlane));
  ASSERT_EQ(t.capture(*d, {0, 0, 10, 10}), 1);
  round_trip(t, dir / "t.bin");
  // 4-byte count, then the tile's bytes and an empty record for its missing twin.
  EXPECT_EQ(tavelle::test::read_bytes(dir / "t.bin").size(), 8u + (8 + 4) + (8 + 100) + 8);
  l->planes[0].fill(1);
  t.unapply(*d);
  EXPECT_EQ(l->planes[0].row(5)[5], 44);
}

TEST(SpillRecords, CountMismatchFailsAndKeepsTheRecordSpilled) {
  tavelle::test::TempDir dir;
  auto d = new_document(Mode::Grayscale, 300, 300, false, 72);
  TileSwapChange one(1, make_plane_ref(LayerColorPlane));
  TileSwapChange four(1, make_plane_ref(LayerColorPlane));
  // One sample touches a single tile, while 300 × 300 spans two tile rows and two tile columns,
  // hence four.
  one.capture(*d, {0, 0, 1, 1});
  four.capture(*d, {0, 0, 300, 300});
  {
    const int fd = ::open((dir / "x.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileSink sink(fd);
    ASSERT_TRUE(one.spill(sink));
    ASSERT_TRUE(four.spill(sink));
    ::close(fd);
  }
  const int fd = ::open((dir / "x.bin").c_str(), O_RDONLY);
  FileSource src(fd);
  ASSERT_TRUE(src.read_header());
  // The stored count of 1 does not match the four tiles this record expects, so the read is
  // refused.
  EXPECT_FALSE(four.unspill(src));  // the file starts with one's single tile
  ::close(fd);
  EXPECT_TRUE(four.is_spilled());
  // The pixels are still out of memory, so the record must go on reporting itself as spilled with
  // no resident bytes.
  EXPECT_EQ(four.bytes(), 0u);
}

}  // namespace
