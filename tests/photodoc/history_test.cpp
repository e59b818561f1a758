// The undo history: commits, walks, the clean mark, the memory limit, the
// resident budget with step files, and the unloadable-step rule; pixel
// transactions and their tile records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "photodoc/history/document_changes.h"
#include "photodoc/history/layer_changes.h"
#include "photodoc/history/pixel_tx.h"
#include "tests/support/test_support.h"

namespace {

using namespace photodoc;

// Keeps a copy of each event's dirty list, because the tests look at it after the callback has
// returned. The callbacks hold this object's address, so it must stay in place once attached.
struct Recorder {
  std::vector<std::pair<HistoryEvent, DirtyList>> events;
  std::vector<std::string> messages;
  void attach(History& h) {
    h.set_callback([this](HistoryEvent e, const DirtyList& d) { events.emplace_back(e, d); });
    h.set_message_callback([this](const std::string& m) { messages.push_back(m); });
  }
};

class HistoryTest : public ::testing::Test {
 protected:
  // The document is transparent, so its layer has three colour planes and a transparency plane;
  // the tile and byte counts below are built on four planes.
  HistoryTest() : doc(new_document(Mode::RGB, 300, 400, true, 72)) {
    rec.attach(history);
    layer = doc->active_pixel_layer();
  }

  // One step that paints `value` into a rectangle of the layer's first plane.
  void paint(std::uint8_t value, IRect r = {0, 0, 10, 10}, const char* label = "Paint") {
    // The order matters: the capture saves the old pixels and has to come before the fill.
    // mark_dirty adds the painted rectangle to the step's own list, beside the rectangles reported
    // by the tile records.
    PixelTx tx = history.begin(*doc, label);
    tx.capture_layer(layer->id, r);
    layer->planes[0].fill_rect(r, value);
    tx.mark_dirty(layer->id, r);
    tx.commit();
  }
  std::uint8_t at(int r = 0, int c = 0) const { return layer->planes[0].row(r)[c]; }

  std::unique_ptr<PhotoDocument> doc;
  History history;
  Recorder rec;
  PixelLayer* layer = nullptr;
};

TEST_F(HistoryTest, CommitWithoutRecordsIsDropped) {
  paint(5);
  history.undo(*doc);
  rec.events.clear();
  History::Step* s = history.open_step("Nothing");
  ASSERT_TRUE(s);
  // A dirty mark alone is not a record. The commit returns false, sends no event and, above all,
  // leaves the undone "Paint" available for redo.
  s->mark_dirty(0, {});
  EXPECT_FALSE(history.commit_open_step());
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(history.cursor(), 0u);
  EXPECT_EQ(history.redo_label(), "Paint");
}

TEST_F(HistoryTest, UndoRedoRestoreExactBytesAndReportRects) {
  paint(5, {0, 0, 10, 10}, "First");
  paint(9, {5, 5, 20, 20}, "Second");
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.events[1].first, HistoryEvent::Commit);
  EXPECT_EQ(history.undo_label(), "Second");
  ASSERT_TRUE(history.undo(*doc));
  // (6,6) lies inside both rectangles, so it runs through 0, 5 and 9 and shows which step is in
  // force.
  EXPECT_EQ(at(6, 6), 5);
  EXPECT_EQ(rec.events.back().first, HistoryEvent::Undo);
  // Before and after: four planes' tile records, then the step's own rect.
  EXPECT_EQ(rec.events.back().second.size(), 10u);
  ASSERT_TRUE(history.undo(*doc));
  EXPECT_EQ(at(6, 6), 0);
  EXPECT_FALSE(history.undo(*doc));
  ASSERT_TRUE(history.redo(*doc));
  ASSERT_TRUE(history.redo(*doc));
  EXPECT_EQ(at(6, 6), 9);
  EXPECT_FALSE(history.redo(*doc));
  rec.events.clear();
  // Jumping to the current position succeeds but sends no event. Position 3 lies beyond the two
  // steps and is refused.
  EXPECT_TRUE(history.jump_to(*doc, 2));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(history.jump_to(*doc, 3));
  EXPECT_TRUE(history.jump_to(*doc, 0));
  EXPECT_EQ(at(6, 6), 0);
  EXPECT_EQ(rec.events.back().first, HistoryEvent::Jump);
  // Undone steps keep their labels in the list, so the whole history can be shown at any cursor.
  EXPECT_EQ(history.labels(), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(HistoryTest, CommitAfterUndosDropsRedoSideAndItsCleanMark) {
  paint(1);
  paint(2);
  paint(3);
  history.undo(*doc);
  history.undo(*doc);
  history.redo(*doc);
  // The cursor went 3, 2, 1 and back to 2, so the mark sits in the part that the next commit
  // drops.
  history.mark_clean();  // at cursor 2
  history.undo(*doc);
  history.undo(*doc);
  EXPECT_TRUE(history.is_dirty());
  paint(4);
  // At cursor 0 all three old steps belong to the redo side and go. The state marked clean can no
  // longer be reached, so the mark becomes -1 and the document stays dirty until it is marked
  // again.
  EXPECT_EQ(history.step_count(), 1u);
  EXPECT_EQ(history.clean_mark(), -1);
  EXPECT_TRUE(history.is_dirty());
  history.mark_clean();
  EXPECT_FALSE(history.is_dirty());
}

TEST_F(HistoryTest, WalksRefuseWhileAStepIsOpen) {
  paint(1);
  // Left open on purpose. Test locals are destroyed before the fixture's members, so the rollback
  // in the destructor still finds the document and the history.
  PixelTx tx = history.begin(*doc, "Open");
  rec.events.clear();
  EXPECT_FALSE(history.undo(*doc));
  EXPECT_FALSE(history.redo(*doc));
  EXPECT_FALSE(history.jump_to(*doc, 0));
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(HistoryTest, NestedBeginIsRefusedAndLeavesTheOpenStep) {
  PixelTx outer = history.begin(*doc, "Outer");
  ASSERT_TRUE(outer.is_open());
  PixelTx inner = history.begin(*doc, "Inner");
  EXPECT_FALSE(inner.is_open());
  // A refused transaction can still be called. Its captures save nothing and return 0, and its
  // commit must not close the step that belongs to the outer one.
  EXPECT_EQ(inner.capture_layer(layer->id, {0, 0, 5, 5}), 0);
  RasterChangePtr r = std::make_unique<ActiveLayerChange>(1, 0);
  // push takes the pointer by reference and empties it only when it accepts the record, so a
  // refused record is not lost.
  inner.push(r);
  EXPECT_TRUE(r);  // stays with the caller
  // The lower-level call obeys the same rule: while one step is open, a second is refused with a
  // null pointer.
  EXPECT_EQ(history.open_step("Also"), nullptr);
  inner.commit();
  EXPECT_TRUE(outer.is_open());
  outer.capture_layer(layer->id, {0, 0, 5, 5});
  layer->planes[0].fill(8);
  outer.commit();
  EXPECT_EQ(history.undo_label(), "Outer");
}

TEST_F(HistoryTest, MemoryLimitBelowOneStepKeepsTheNewest) {
  // Each step saves one tile of each of four planes, far more than 100 bytes. Each commit
  // therefore drops the previous step, but the newest is kept even though it is over the limit by
  // itself.
  history.set_memory_limit(100);
  for (int i = 1; i <= 3; ++i) {
    paint(static_cast<std::uint8_t>(i), {0, 0, 10, 10}, i == 3 ? "Third" : "Paint");
    EXPECT_EQ(history.step_count(), 1u);
  }
  EXPECT_EQ(history.undo_label(), "Third");
  // The history starts clean at position 0. Dropping the oldest step makes that state unreachable.
  EXPECT_EQ(history.clean_mark(), -1);
  ASSERT_TRUE(history.undo(*doc));
  // The pixels are those painted by the second step, although that step is no longer in the
  // history.
  EXPECT_EQ(at(), 2);
  // Lowering the limit never drops the redo side.
  history.set_memory_limit(1);
  EXPECT_EQ(history.step_count(), 1u);
}

TEST_F(HistoryTest, ResidentBudgetSpillsOldLargeStepsAndReadsThemBack) {
  tavelle::test::TempDir dir;
  history.set_spill_dir(dir.path().string());
  history.set_spill_min_bytes(300000);  // a whole layer is 4 × 120000 bytes, one tile of each plane 4 × 65536
  // A budget of one byte asks for everything to be spilled, so what stays in memory shows the
  // other two rules at work: the distance from the cursor and the minimum size.
  history.set_resident_budget(1);
  paint(1, {0, 0, 300, 400}, "Big 1");
  // One sample still saves a whole tile of each plane, 4 × 65536 = 262144 bytes, which is below
  // the minimum of 300000. The big steps hold 480000.
  paint(2, {0, 0, 1, 1}, "Small");
  paint(3, {0, 0, 300, 400}, "Big 2");
  paint(4, {0, 0, 300, 400}, "Big 3");
  paint(5, {0, 0, 300, 400}, "Big 4");
  // "Big 1" and "Big 2" are old enough (two steps on each side of the cursor
  // stay) and large enough; "Small" is below the minimum.
  EXPECT_EQ(history.spilled_step_count(), 2u);
  ASSERT_TRUE(std::filesystem::exists(dir / "step-1.bin"));
  // The header is the four letters PHSP followed by four bytes for the version, lowest byte first,
  // here 1.
  EXPECT_EQ(tavelle::test::read_bytes(dir / "step-1.bin").substr(0, 8), std::string("PHSP\1\0\0\0", 8));
  EXPECT_GT(history.spilled_bytes(), 300u * 400u);
  EXPECT_EQ(history.footprint_bytes(), history.resident_bytes() + history.spilled_bytes());
  // Walking to the start needs both spilled steps back from disk. The empty message list
  // afterwards shows that no read failed.
  ASSERT_TRUE(history.jump_to(*doc, 0));
  EXPECT_EQ(at(150, 200), 0);
  EXPECT_TRUE(rec.messages.empty());
  ASSERT_TRUE(history.jump_to(*doc, 5));
  EXPECT_EQ(at(150, 200), 5);
  // Spilled files go with the history.
  history.clear();
  // Step files belong to the history: clearing it must remove them, or they would pile up in the
  // folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(HistoryTest, DeletedStepFileDropsTheStepAndOlderOnes) {
  tavelle::test::TempDir dir;
  history.set_spill_dir(dir.path().string());
  history.set_spill_min_bytes(1000);
  history.set_resident_budget(1);
  for (int i = 1; i <= 4; ++i) paint(static_cast<std::uint8_t>(i), {0, 0, 300, 400});
  history.mark_clean();  // clean at 4
  // Four steps with the cursor at 4: the last two are too close to it, so the steps at index 0 and
  // 1 are on disk.
  ASSERT_EQ(history.spilled_step_count(), 2u);
  const std::string path = history.step(1)->spill_path;
  ASSERT_FALSE(path.empty());
  std::filesystem::remove(path);
  // Undoing the two resident steps does not touch the missing file and brings the cursor to 2.
  ASSERT_TRUE(history.undo(*doc));
  ASSERT_TRUE(history.undo(*doc));
  rec.events.clear();
  // The failed step cannot be passed, so everything older is out of reach as well. Both are
  // dropped, and positions shift down by two: the cursor from 2 to 0 and the clean mark from 4 to
  // 2.
  EXPECT_FALSE(history.undo(*doc));  // step 1 (the second) cannot be read back
  // A walk that changed nothing in the document must not report a change.
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(history.cursor(), 0u);
  EXPECT_EQ(history.step_count(), 2u);
  EXPECT_EQ(history.clean_mark(), 2);
  ASSERT_FALSE(rec.messages.empty());
  EXPECT_EQ(rec.messages.back(), "unspill: cannot open " + path + ": No such file or directory");
  // Nothing is left before the cursor, so a further undo simply returns false.
  EXPECT_FALSE(history.undo(*doc));
}

TEST_F(HistoryTest, TruncatedStepFileIsCorruptWithItsLabel) {
  tavelle::test::TempDir dir;
  history.set_spill_dir(dir.path().string());
  history.set_spill_min_bytes(1000);
  history.set_resident_budget(1);
  paint(1, {0, 0, 300, 400}, "Brush Stroke");
  for (int i = 2; i <= 4; ++i) paint(static_cast<std::uint8_t>(i), {0, 0, 300, 400});
  const std::string path = history.step(0)->spill_path;
  ASSERT_FALSE(path.empty());
  // A single missing byte at the very end must be noticed, and before any part of the step is
  // applied to the document.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
  // Undoes the steps at index 3, 2 and 1. The last of these comes back from its own undamaged
  // file, so the trouble starts only at index 0.
  ASSERT_TRUE(history.jump_to(*doc, 1));
  EXPECT_FALSE(history.undo(*doc));
  EXPECT_EQ(rec.messages.back(), "unspill: " + path + " is truncated or corrupt (step 'Brush Stroke')");
  // The damaged step was the oldest, so it alone is dropped and three remain to redo. Its file
  // goes with it.
  EXPECT_EQ(history.step_count(), 3u);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(at(), 1);  // nothing was applied from the damaged file
}

TEST_F(HistoryTest, BadHeaderIsCorruptToo) {
  tavelle::test::TempDir dir;
  history.set_spill_dir(dir.path().string());
  history.set_spill_min_bytes(1000);
  history.set_resident_budget(1);
  for (int i = 1; i <= 4; ++i) paint(static_cast<std::uint8_t>(i), {0, 0, 300, 400});
  const std::string path = history.step(0)->spill_path;
  std::string bytes = tavelle::test::read_bytes(path);
  // Byte 4 is the first after the four letters, the low byte of the version. The reader accepts no
  // version but its own, and reports this in the same words as a file that was cut short.
  bytes[4] = 2;  // version 2
  tavelle::test::write_bytes(path, bytes);
  EXPECT_FALSE(history.jump_to(*doc, 0));
  EXPECT_EQ(rec.messages.back(), "unspill: " + path + " is truncated or corrupt (step 'Paint')");
}

TEST_F(HistoryTest, NewSpillFolderBringsEveryStepHomeFirst) {
  tavelle::test::TempDir dir, other;
  history.set_spill_dir(dir.path().string());
  history.set_spill_min_bytes(1000);
  history.set_resident_budget(1);
  for (int i = 1; i <= 4; ++i) paint(static_cast<std::uint8_t>(i), {0, 0, 300, 400});
  ASSERT_EQ(history.spilled_step_count(), 2u);
  // Makes one of the two reads fail, to show that changing the folder follows the same rule as a
  // failed undo.
  std::filesystem::remove(history.step(1)->spill_path);
  history.set_resident_budget(0);
  // The steps on disk belong to the old folder, so they are read back before the switch. The older
  // step's file is removed as well, which leaves the old folder empty.
  history.set_spill_dir(other.path().string());
  // Step 1 could not come home: it and the older step are gone.
  EXPECT_EQ(history.step_count(), 2u);
  EXPECT_EQ(history.spilled_step_count(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(history.spill_dir(), other.path().string());
}

// Uses the history directly, without a transaction: the test applies the record itself, and
// pushing it only hands it to the open step.
TEST_F(HistoryTest, AbortUnappliesTheOpenStep) {
  paint(1);
  History::Step* s = history.open_step("Hide");
  const LayerProps before = capture_layer_props(*layer);
  LayerProps after = before;
  after.visible = false;
  auto r = std::make_unique<LayerPropsChange>(layer->id, before, after);
  r->apply(*doc);
  s->push(std::move(r));
  EXPECT_FALSE(layer->visible);
  // Aborting takes back the records already pushed, which makes the layer visible again, and
  // closes the step without adding it. The one step left is the earlier paint.
  history.abort_open_step(*doc);
  EXPECT_TRUE(layer->visible);
  EXPECT_EQ(rec.events.back().first, HistoryEvent::Cancel);
  // The step held nothing but a property record, and the flag describes a cancelled step as well
  // as a committed one.
  EXPECT_TRUE(history.last_props_only());
  EXPECT_FALSE(history.has_open_step());
  EXPECT_EQ(history.step_count(), 1u);
}

TEST_F(HistoryTest, ClearReportsAnEmptyList) {
  paint(1);
  history.mark_clean();
  history.clear();
  EXPECT_EQ(history.step_count(), 0u);
  // The mark was at position 1. After clearing, the current state is position 0, and the mark goes
  // there, so clean_mark() is 0 and not -1.
  EXPECT_EQ(history.clean_mark(), 0);
  EXPECT_EQ(rec.events.back().first, HistoryEvent::Clear);
  EXPECT_TRUE(rec.events.back().second.empty());
}

// ---------------------------------------------------------------------------
// Transactions
// ---------------------------------------------------------------------------

TEST(PixelTx, TileGridOfACapture) {
  auto doc = new_document(Mode::Grayscale, 700, 1000, false, 72);
  History h;
  PixelTx tx = h.begin(*doc, "Fill");
  // 700 rows need three tile rows and 1000 columns need four tile columns, hence 12 tiles. The
  // return value counts newly saved tiles, so repeating the same capture gives 0.
  EXPECT_EQ(tx.capture_plane(1, make_plane_ref(LayerColorPlane), {0, 0, 700, 1000}), 12);
  EXPECT_EQ(tx.capture_plane(1, make_plane_ref(LayerColorPlane), {0, 0, 700, 1000}), 0);
  // A plane index the layer does not have is not an error; nothing is saved. An empty rectangle
  // gives 0 in the same way.
  EXPECT_EQ(tx.capture_plane(1, make_plane_ref(LayerColorPlane, 5), {0, 0, 700, 1000}), 0);
  EXPECT_EQ(tx.capture_plane(1, make_plane_ref(LayerColorPlane), {}), 0);
  tx.commit();
  const auto& tiles = static_cast<const TileSwapChange&>(*h.step(0)->records[0]).tiles();
  ASSERT_EQ(tiles.size(), 12u);
  // The last tile starts at row 512 and column 768 and is cut by the plane to 188 × 232.
  EXPECT_EQ(tiles.back().rect, (IRect{512, 768, 700, 1000}));
  EXPECT_EQ(tiles.back().rect.width(), 232);
  EXPECT_EQ(tiles.back().rect.height(), 188);
  // Edge tiles are stored at their cut size, so the 12 tiles add up to exactly one byte per
  // sample.
  EXPECT_EQ(h.step(0)->records[0]->bytes(), 700u * 1000u);
}

TEST(PixelTx, UndoRedoOfManyTilesRestoreEverySample) {
  auto doc = new_document(Mode::Grayscale, 700, 1000, true, 72);
  PixelLayer* l = doc->active_pixel_layer();
  for (int r = 0; r < 700; ++r) {
    // A pattern that changes along rows and columns, so a tile restored to the wrong place would
    // show up as wrong samples.
    for (int c = 0; c < 1000; ++c) l->planes[0].row(r)[c] = static_cast<std::uint8_t>(r * 31 + c * 7);
  }
  ASSERT_TRUE(convert_depth(*doc, 16));
  // The sample lies outside the stroke but inside the last captured tile, so the record saves and
  // restores it too.
  l->deep_planes[0].row(650)[990] = 1;  // a sample the proxy cannot give
  auto before = [&](int r, int c) { return static_cast<std::uint8_t>(r * 31 + c * 7); };
  History h;
  PixelTx tx = h.begin(*doc, "Stroke");
  // The stroke touches all 12 tiles of the grid, on the grey plane and on transparency. The 16-bit
  // twins are saved within the same tiles and are not counted separately.
  EXPECT_EQ(tx.capture_layer(l->id, {100, 100, 600, 900}), 2 * 12);
  l->planes[0].fill_rect({100, 100, 600, 900}, 3);
  l->transparency->fill_rect({100, 100, 600, 900}, 200);
  tx.commit();
  ASSERT_TRUE(h.undo(*doc));
  // Counts the mismatches and checks once, so that a failure does not print up to 700000 lines.
  int wrong = 0;
  for (int r = 0; r < 700; ++r) {
    for (int c = 0; c < 1000; ++c) wrong += l->planes[0].row(r)[c] != before(r, c);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(l->transparency->row(699)[999], 0);
  EXPECT_EQ(l->deep_planes[0].row(650)[990], 1);
  ASSERT_TRUE(h.redo(*doc));
  EXPECT_EQ(l->planes[0].row(599)[899], 3);
  EXPECT_EQ(l->deep_planes[0].row(100)[100], 3 * 257);
  // Commit widens the captured rectangle, not the whole tiles around it. Otherwise this sample
  // would have been replaced by its widened proxy value and redo would bring that back.
  EXPECT_EQ(l->deep_planes[0].row(650)[990], 1);
}

TEST(PixelTx, ClippedCaptureAndMovedPlane) {
  auto doc = new_document(Mode::Grayscale, 300, 300, true, 72);
  History h;
  PixelLayer* l = doc->active_pixel_layer();
  PixelTx tx = h.begin(*doc, "Edit");
  // The part above and to the left of the plane is cut away, which leaves rows and columns 0..9 in
  // a single tile.
  EXPECT_EQ(tx.capture_plane(l->id, make_plane_ref(LayerColorPlane), {-50, -50, 10, 10}), 1);
  l->bounds = offset(l->bounds, 3, 0);  // the plane moved: its tiles are new keys
  // Capture rectangles are in document coordinates. This one covers plane rows 0..6, which the
  // first capture already saved, but at the old position of the plane, so the tile is saved again.
  EXPECT_EQ(tx.capture_plane(l->id, make_plane_ref(LayerColorPlane), {3, 0, 10, 10}), 1);
  tx.commit();
  const auto& rec = static_cast<const TileSwapChange&>(*h.step(0)->records[0]);
  // The bounds enclose the captured rectangles after cutting, not as they were asked for: the -50
  // does not appear. The second rectangle lies inside the first.
  EXPECT_EQ(rec.captured_bounds(), (IRect{0, 0, 10, 10}));
}

TEST(PixelTx, DestroyedOpenTransactionRollsBack) {
  auto doc = new_document(Mode::RGB, 20, 20, true, 72);
  History h;
  Recorder rec;
  rec.attach(h);
  PixelLayer* l = doc->active_pixel_layer();
  {
    PixelTx tx = h.begin(*doc, "Broken");
    tx.capture_layer(l->id, {0, 0, 20, 20});
    l->planes[2].fill(99);
    l->transparency->fill(255);
    // Adds a record of another kind to the same step, to show that the rollback covers more than
    // pixels.
    tx.apply_and_push(std::make_unique<ActiveLayerChange>(doc->active, 0));
    EXPECT_EQ(doc->active, 0u);
  }
  EXPECT_EQ(l->planes[2].row(5)[5], 0);
  EXPECT_EQ(l->transparency->row(5)[5], 0);
  EXPECT_EQ(doc->active, l->id);
  EXPECT_EQ(h.step_count(), 0u);
  EXPECT_FALSE(h.has_open_step());
  // The whole rollback is reported as one event, not as one for each record.
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].first, HistoryEvent::Cancel);
  // Closed transactions: cancel and destruction change nothing.
  PixelTx done = h.begin(*doc, "Done");
  done.capture_layer(l->id, {0, 0, 1, 1});
  // Nothing was painted between the capture and the commit.
  done.commit();
  done.cancel();
  EXPECT_EQ(h.step_count(), 1u);  // identical pixels still make a step
}

TEST(PixelTx, SixteenBitCommitWidensTheCapturedArea) {
  auto doc = new_document(Mode::Grayscale, 20, 20, false, 72);
  ASSERT_TRUE(convert_depth(*doc, 16));
  PixelLayer* bg = doc->background_layer();
  // 1000 is not a multiple of 257, so it cannot have come from widening and can be told from any
  // derived sample.
  bg->deep_planes[0].fill(1000);  // samples that do not come from the proxy
  History h;
  PixelTx tx = h.begin(*doc, "Fill");
  tx.capture_layer(bg->id, {0, 0, 5, 5});
  bg->planes[0].fill_rect({0, 0, 5, 5}, 7);
  tx.commit();
  // Commit brings the twins up to date from the proxy, because the edit wrote only the 8-bit side.
  // (5,5) is just outside the captured area and keeps its own value.
  EXPECT_EQ(bg->deep_planes[0].row(4)[4], 7 * 257);
  EXPECT_EQ(bg->deep_planes[0].row(5)[5], 1000);
  ASSERT_TRUE(h.undo(*doc));
  EXPECT_EQ(bg->planes[0].row(4)[4], 255);
  // Undo uses the saved 16-bit samples. Widening the restored proxy value 255 would give 65535
  // instead.
  EXPECT_EQ(bg->deep_planes[0].row(4)[4], 1000);  // the exact saved samples
  ASSERT_TRUE(h.redo(*doc));
  EXPECT_EQ(bg->deep_planes[0].row(4)[4], 7 * 257);

  PixelTx own = h.begin(*doc, "Own 16-bit path");
  own.capture_layer(bg->id, {0, 0, 5, 5});
  bg->deep_planes[0].fill_rect({0, 0, 5, 5}, 4242);
  // Tells commit that the twins were written directly. Without it the widening would replace 4242
  // by the proxy's 7 × 257 = 1799.
  own.deep_written = true;
  own.commit();
  EXPECT_EQ(bg->deep_planes[0].row(1)[1], 4242);
}

// Every byte of a layer's planes and twins, for comparing whole states.
std::vector<std::uint8_t> layer_bytes(const PixelLayer& l) {
  // Reads each row through row(), so it does not depend on how the rows lie in memory. The 16-bit
  // samples are added as raw bytes in the machine's own order, which is enough for comparing
  // states within one run.
  std::vector<std::uint8_t> out;
  auto add8 = [&](const Plane8& p) {
    for (std::int32_t r = 0; r < p.rows(); ++r) out.insert(out.end(), p.row(r), p.row(r) + p.cols());
  };
  auto add16 = [&](const DeepPlane& p) {
    for (std::int32_t r = 0; r < p.rows; ++r) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(p.row(r));
      out.insert(out.end(), b, b + 2 * p.cols);
    }
  };
  for (const Plane8& p : l.planes) add8(p);
  if (l.transparency) add8(*l.transparency);
  for (const DeepPlane& p : l.deep_planes) add16(p);
  if (l.deep_transparency) add16(*l.deep_transparency);
  return out;
}

// Large records are copied and exchanged on several threads where no two of
// their tiles can overlap, and in tile order where they can (the plane moved
// between two captures, by a whole tile or by a few rows, so that tiles saved
// at the old place overlap those saved at the new one): either way undo and
// redo give every sample exactly as on one thread.
TEST(PixelTx, LargeRecordsOnWorkerThreadsMatchOneThread) {
  // The two row counts are part of the expected tile numbers. With -256, the first capture covers
  // plane rows 0..511, two tile rows, and the second the whole plane, four. With -3, document row
  // 253 is plane row 256, so the second capture covers tile rows 1 to 3, three in all.
  struct Case {
    const char* name;
    std::int32_t move_rows;  // 0: one capture of the whole layer
    IRect first, second;     // document coordinates before and after the move
    int first_rows, second_rows;  // tile rows saved
  };
  const Case cases[] = {
      {"one capture", 0, {}, {0, 0, 1024, 1300}, 0, 4},
      {"moved by a tile", -256, {0, 0, 512, 1300}, {-256, 0, 768, 1300}, 2, 4},
      // The old tiles sit 3 rows into the cells of row 0 and overlap the new
      // tiles of row 1, whose cells they do not share.
      {"moved off the grid", -3, {0, 0, 256, 1300}, {253, 0, 1021, 1300}, 1, 3},
  };
  for (const Case& c : cases) {
    // Indexed by the thread setting, 0 for the default number of workers and 1 for a single
    // thread, so the two runs can be compared after the inner loop.
    std::vector<std::uint8_t> undone[2], redone[2];
    for (unsigned threads : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? ", one thread" : ", workers"));
      auto doc = new_document(Mode::RGB, 1024, 1300, true, 72);
      PixelLayer* l = doc->active_pixel_layer();
      // The same seed for each run gives both runs the same pixels; otherwise comparing them would
      // mean nothing.
      std::uint32_t x = 99;
      for (Plane8* p : {&l->planes[0], &l->planes[1], &l->planes[2], &*l->transparency}) {
        for (std::int32_t r = 0; r < p->rows(); ++r) {
          for (std::int32_t col = 0; col < p->cols(); ++col) {
            x = x * 1664525u + 1013904223u;
            // The high byte is used because the low bits of such a generator repeat after very few
            // steps.
            p->row(r)[col] = static_cast<std::uint8_t>(x >> 24);
          }
        }
      }
      ASSERT_TRUE(convert_depth(*doc, 16));
      // Low bytes the proxies cannot give back.
      for (DeepPlane& d : l->deep_planes) {
        for (std::int32_t r = 0; r < d.rows; ++r) {
          std::uint16_t* row = d.row(r);
          for (std::int32_t col = 0; col < d.cols; ++col) {
            // Keeps the high byte, so each twin still narrows to its proxy, and changes only what
            // widening would have lost.
            row[col] = static_cast<std::uint16_t>((row[col] & 0xFF00) | ((r + col) & 0xFF));
          }
        }
      }
      const std::vector<std::uint8_t> original = layer_bytes(*l);
      History h;
      h.set_max_threads(threads);
      PixelTx tx = h.begin(*doc, "Edit");
      if (c.move_rows != 0) {
        // Four planes, six tile columns (1300 needs five whole tiles and a rest) and the expected
        // number of tile rows.
        EXPECT_EQ(tx.capture_layer(l->id, c.first), 4 * c.first_rows * 6);
        l->bounds = offset(l->bounds, c.move_rows, 0);
      }
      EXPECT_EQ(tx.capture_layer(l->id, c.second), 4 * c.second_rows * 6);
      // The second colour plane is captured but not painted, so the record also holds tiles whose
      // 8-bit pixels did not change.
      for (Plane8* p : {&l->planes[0], &l->planes[2], &*l->transparency}) p->fill_rect({100, 200, 1000, 1250}, 9);
      tx.commit();
      // Taken after the commit, because the commit itself still rewrites the twins.
      const std::vector<std::uint8_t> edited = layer_bytes(*l);
      ASSERT_TRUE(h.undo(*doc));
      undone[threads] = layer_bytes(*l);
      // Without a move the saved tiles are the whole before-image; after one,
      // tiles saved at the old place land where the plane now puts them.
      if (c.move_rows == 0) {
        EXPECT_TRUE(undone[threads] == original);
      }
      ASSERT_TRUE(h.redo(*doc));
      redone[threads] = layer_bytes(*l);
      EXPECT_TRUE(redone[threads] == edited);
      ASSERT_TRUE(h.undo(*doc));
      // Undo and redo exchange pixels with the saved tiles. Where tiles overlap, a wrong order
      // could lose samples in the first round, and a second undo would then give a different
      // state.
      EXPECT_TRUE(layer_bytes(*l) == undone[threads]);
    }
    // Results are compared between the thread settings, not with the original, since after a move
    // undo does not give the original bytes.
    EXPECT_TRUE(undone[0] == undone[1]);
    EXPECT_TRUE(redone[0] == redone[1]);
  }
}

// ---------------------------------------------------------------------------
// Document-wide records and layer records
// ---------------------------------------------------------------------------

TEST(DepthStep, SixteenToEightAndBackIsExact) {
  auto doc = new_document(Mode::RGB, 4, 4, true, 72);
  History h;
  std::string msg;
  EXPECT_FALSE(convert_depth_step(*doc, h, 12, &msg));
  EXPECT_EQ(msg, "depth must be 8 or 16 bits per channel");
  // The document already has 8 bits, so this succeeds without adding an empty step to the history.
  EXPECT_TRUE(convert_depth_step(*doc, h, 8, &msg));
  EXPECT_EQ(h.step_count(), 0u);
  ASSERT_TRUE(convert_depth_step(*doc, h, 16, &msg));
  EXPECT_EQ(h.undo_label(), "Convert to 16 Bits/Channel");
  PixelLayer* l = doc->active_pixel_layer();
  // 12345 lies between 48 × 257 = 12336 and 49 × 257, so it can only return if the record keeps
  // the 16-bit planes themselves. The same holds for 321 in the transparency twin.
  l->deep_planes[1].row(2)[3] = 12345;
  l->deep_transparency->row(0)[0] = 321;
  ASSERT_TRUE(convert_depth_step(*doc, h, 8, &msg));
  EXPECT_TRUE(l->deep_planes.empty());
  ASSERT_TRUE(h.undo(*doc));
  EXPECT_EQ(doc->depth, 16);
  EXPECT_EQ(l->deep_planes[1].row(2)[3], 12345);
  EXPECT_EQ(l->deep_transparency->row(0)[0], 321);
  EXPECT_TRUE(doc->validate());
  // The second undo takes back the conversion to 16 bits, which leaves no twins at all.
  ASSERT_TRUE(h.undo(*doc));
  EXPECT_EQ(doc->depth, 8);
  EXPECT_TRUE(l->deep_planes.empty());
  ASSERT_TRUE(h.redo(*doc));
  EXPECT_EQ(l->deep_planes[0].row(0)[0], 0);
  PixelTx open = h.begin(*doc, "Open");
  // The conversion needs a step of its own and is refused while another is open; the message gives
  // the reason.
  EXPECT_FALSE(convert_depth_step(*doc, h, 8, &msg));
  EXPECT_EQ(msg, "a History step is already open");
}

TEST(LayerRecords, BoundsMoveHoldsNoPlanes) {
  auto doc = new_document(Mode::RGB, 10, 10, true, 72);
  PixelLayer* l = doc->active_pixel_layer();
  auto r = LayerBoundsChange::capture_before(*l);
  l->bounds = offset(l->bounds, 2, 3);
  // The record compares the layer with what it saw before. The planes are the same, so it drops
  // them and keeps the two bounds, 112 bytes, instead of holding on to pixel data for a mere move.
  EXPECT_TRUE(r->capture_after(*l));
  EXPECT_FALSE(r->holds_planes());
  EXPECT_EQ(r->bytes(), 112u);
  r->unapply(*doc);
  EXPECT_EQ(l->bounds, (IRect{0, 0, 10, 10}));
}

TEST(LayerRecords, EmptyGeometryIs904AndNeverSpills) {
  PhotoDocument doc;
  doc.rows = 5;
  doc.cols = 5;
  auto r = DocumentGeometryChange::capture_before(doc);
  EXPECT_TRUE(r->complete());
  // The fixed size of the record when there is not a single layer, channel or selection to save.
  EXPECT_EQ(r->bytes(), 904u);
  tavelle::test::TempDir dir;
  const int fd = ::open((dir / "g.bin").c_str(), O_WRONLY | O_CREAT, 0600);
  FileSink sink(fd);
  // There are no planes to write, so spill returns false, and the caller must not count the record
  // as spilled.
  EXPECT_FALSE(r->spill(sink));
  ::close(fd);
}

TEST(LayerRecords, GeometryCropUndoRedo) {
  auto doc = new_document(Mode::RGB, 10, 12, false, 72);
  History h;
  Recorder rec;
  rec.attach(h);
  PixelLayer* bg = doc->background_layer();
  bg->planes[0].fill_rect({4, 4, 5, 5}, 9);
  AlphaChannel a;
  a.name = "Alpha 1";
  a.plane = make_plane8(10, 12, 50);
  doc->alphas.push_back(std::move(a));
  PixelTx tx = h.begin(*doc, "Crop");
  // The record is taken before the first change, since it saves the whole old geometry. The crop
  // is then made by hand, directly on the document.
  tx.push(DocumentGeometryChange::capture_before(*doc));
  // The crop itself: 4..8 × 4..10.
  PixelLayer cropped;
  cropped.reset_planes({0, 0, 4, 6}, 3, false, 0, 0);
  // The rectangle is 4 rows by 6 columns starting at (4,4), so the sample painted 9 there ends up
  // at (0,0).
  for (int i = 0; i < 3; ++i) copy_plane_rect(cropped.planes[static_cast<std::size_t>(i)], bg->planes[static_cast<std::size_t>(i)], {4, 4, 8, 10}, 0, 0);
  bg->planes = std::move(cropped.planes);
  bg->bounds = {0, 0, 4, 6};
  doc->alphas[0].plane = make_plane8(4, 6, 50);
  // Layers, channels and canvas must all have their new sizes before the document is valid again.
  doc->rows = 4;
  doc->cols = 6;
  tx.commit();
  ASSERT_TRUE(doc->validate());
  ASSERT_TRUE(h.undo(*doc));
  EXPECT_EQ(doc->rows, 10);
  EXPECT_EQ(bg->bounds, (IRect{0, 0, 10, 12}));
  EXPECT_EQ(bg->planes[0].row(4)[4], 9);
  EXPECT_EQ(doc->alphas[0].plane.rows(), 10);
  // The first rectangle reported covers the restored canvas of 10 × 12, not just the cropped area,
  // so a view redraws everything.
  EXPECT_EQ(rec.events.back().second.front().second, (IRect{0, 0, 10, 12}));
  // No state after the crop was ever handed over. Undo exchanges the saved geometry with the
  // current one, so the record then holds the cropped state for redo.
  ASSERT_TRUE(h.redo(*doc));
  EXPECT_EQ(doc->cols, 6);
  EXPECT_EQ(bg->planes[0].row(0)[0], 9);
  EXPECT_TRUE(doc->validate());
}

TEST(LayerRecords, InsertRemoveReorderKeepIdsAndPlaces) {
  auto doc = new_document(Mode::RGB, 4, 4, false, 72);
  History h;
  auto add = [&](const char* name) {
    auto p = std::make_unique<PixelLayer>();
    p->name = name;
    p->reset_planes(doc->canvas(), 3, true, 0, 0);
    PixelTx tx = h.begin(*doc, "New Layer");
    // Until it is applied, the record owns the new layer, and again after an undo. That is how
    // redo can bring back the same layer with the same id.
    auto rec = std::make_unique<LayerInsertChange>(std::move(p), 0, -1);
    // The plain pointer stays usable because the record moves into the history and is not
    // destroyed. The id is read at the end, since the stack gives it out when the record is
    // applied.
    LayerInsertChange* raw = rec.get();
    tx.apply_and_push(std::move(rec));
    tx.commit();
    return raw->layer_id();
  };
  const std::uint64_t a = add("A");
  EXPECT_EQ(a, 2u);
  h.undo(*doc);
  EXPECT_EQ(doc->layers.find(a), nullptr);
  h.redo(*doc);
  EXPECT_NE(doc->layers.find(a), nullptr);
  const std::uint64_t b = add("B");
  doc->active = a;
  {
    PixelTx tx = h.begin(*doc, "Delete Layer");
    tx.apply_and_push(std::make_unique<LayerRemoveChange>(*doc, a));
    tx.commit();
  }
  // Deleting the active layer leaves no active layer, because an id that does not exist would make
  // the document invalid.
  EXPECT_EQ(doc->active, 0u);
  h.undo(*doc);
  EXPECT_EQ(doc->layers.index_of(a), 1);
  // Undo puts the layer back at its old index, between Background and B, but does not make it
  // active again.
  EXPECT_EQ(doc->active, 0u);
  {
    PixelTx tx = h.begin(*doc, "Move Layer");
    // Index 99 is cut to the end, which gives Background, B, A. Undo returns A to the remembered
    // index 1.
    tx.apply_and_push(std::make_unique<LayerReorderChange>(*doc, a, 0, 99));
    tx.commit();
  }
  EXPECT_EQ(doc->layers.index_of(a), 2);
  h.undo(*doc);
  EXPECT_EQ(doc->layers.index_of(a), 1);
  EXPECT_EQ(doc->layers.index_of(b), 2);
}

TEST(LayerRecords, PropsChangeIsPropsOnly) {
  auto doc = new_document(Mode::RGB, 4, 4, false, 72);
  History h;
  Layer* bg = doc->background_layer();
  LayerProps before = capture_layer_props(*bg);
  // Changing one plain field and one inside a nested effect shows that both kinds are compared,
  // applied and restored.
  LayerProps after = before;
  EXPECT_EQ(before, after);
  after.opacity = 10;
  after.effects.stroke.size = 4;
  EXPECT_FALSE(before == after);
  PixelTx tx = h.begin(*doc, "Opacity");
  tx.apply_and_push(std::make_unique<LayerPropsChange>(bg->id, before, after));
  tx.commit();
  EXPECT_EQ(bg->opacity, 10);
  // Tells a listener that the last event touched layer properties and no pixels.
  EXPECT_TRUE(h.last_props_only());
  h.undo(*doc);
  EXPECT_EQ(bg->opacity, 255);
  // The stroke's default size is 3, so the nested value is restored along with the opacity.
  EXPECT_EQ(bg->effects.stroke.size, 3);
}

}  // namespace
