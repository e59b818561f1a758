// Undoable selection mask commands: the plain command, the floating kinds
// (kept, committed, emptied, trimmed with and without dropping), undo and
// redo alternating many times, ownership of the float, refusals and
// allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "raster/document/alloc.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "raster/selection/selection_mask_command.h"
#include "tests/raster/selection_test_support.h"

using raster_test::at;
using sel_test::P;

namespace {

// Lets a unique_ptr free commands through the library. A command has to go before its document, so
// tests declare the document first and the pointer after it, which makes the pointer the first to
// be destroyed.
struct CommandDeleter {
  void operator()(TesselSelectionMaskCommand* c) const { tessel_selection_mask_command_free(c); }
};
using CommandPtr = std::unique_ptr<TesselSelectionMaskCommand, CommandDeleter>;

// What undo and redo must reproduce: the image and the selection.
struct View {
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> selection;
  // Compares both vectors byte by byte. The float and the dirty flag are not part of a view, so
  // tests check those on their own.
  bool operator==(const View&) const = default;
};

// Reads channel 0 alone; a test that changes several channels has to compare the others itself.
View view(const TesselImageDocument* d) { return View{sel_test::channel(d, 0), sel_test::selection_coverage(d)}; }

// A 12 x 100 grey document with an active float lifted (pixels kept) from
// rows 2..8, columns 10..50, its pixels set to 240 and composited. The
// selection is soft on its right column when `soft`.
sel_test::DocPtr doc_with_float(bool soft) {
  sel_test::DocPtr d = sel_test::make_doc(12, 100);
  // Rows 2..7 by columns 10..49 give 6 * 40 bytes; 8 and 50 are exclusive.
  std::vector<std::uint8_t> mask(6 * 40, 255);
  // Mask column 39 is document column 49, the last one selected. At 140 it is partly covered, so
  // blending there mixes the float with the image.
  if (soft)
    for (int r = 0; r < 6; ++r) mask[r * 40 + 39] = 140;
  EXPECT_EQ(TESSEL_OK, tessel_image_document_select_mask(d.get(), P(2, 10), P(8, 50), mask.data(), mask.size()));
  // The 1 keeps the lifted pixels in the image, which is why no fill values are passed.
  EXPECT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  // Setting the float's plane does not show in the channel until blend_float writes it there.
  // Using 240 lets tests tell floating pixels from the document's own pattern.
  tessel_vmarray_set_u8(d->float_planes[0], 240);
  EXPECT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  // Setting up the float may have marked the document. Clearing the mark lets a test see what the
  // command itself does to it.
  d->dirty = 0;
  return d;
}

// Undo then redo, `times` times, each landing on the state it should.
void alternate(TesselSelectionMaskCommand* cmd, const TesselImageDocument* d, const View& before, const View& after,
               int times = 5) {
  // Each pass ends with a redo, so the command is in its redone state on return. A failed ASSERT
  // leaves this helper but not the test that called it.
  for (int i = 0; i < times; ++i) {
    ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd)) << "undo " << i;
    ASSERT_EQ(before, view(d)) << "after undo " << i;
    ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_redo(cmd)) << "redo " << i;
    ASSERT_EQ(after, view(d)) << "after redo " << i;
  }
}

}  // namespace

// With no float in the document the command records just the selection before and after. The saved
// masks stay with the command, and the document receives copies.
TEST(SelectionMaskCommand, PlainUndoesAndRedoesWithFreshClones) {
  sel_test::DocPtr d = sel_test::make_doc(10, 100);
  // Coverage 200 is not full, so this selection has a mask that undo must be able to bring back.
  std::vector<std::uint8_t> first = sel_test::box_coverage(d.get(), 1, 1, 5, 50, 200);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), first.data(), first.size(), 0));
  const View before = view(d.get());
  const std::vector<std::uint8_t> more = sel_test::box_coverage(d.get(), 3, 40, 9, 99);
  // The out pointer starts with an address that is no command. It is not read through; the call
  // has to overwrite it.
  TesselSelectionMaskCommand* raw = reinterpret_cast<TesselSelectionMaskCommand*>(&first);  // stale on purpose
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), more.data(), more.size(),
                                                                            TESSEL_SELECTION_ADD, &raw));
  CommandPtr cmd(raw);
  EXPECT_EQ(TESSEL_SELECTION_COMMAND_PLAIN, cmd->kind);
  const View after = view(d.get());
  // If the command had changed nothing, the alternation below would pass without proving anything.
  EXPECT_NE(before, after);
  alternate(cmd.get(), d.get(), before, after);
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
  // The document gets its own copy of the saved mask, a new one each time.
  ASSERT_NE(nullptr, d->selection_mask);
  // If both sides held the same plane, it would be freed once with the document and once with the
  // command.
  EXPECT_NE(cmd->before_mask, d->selection_mask);
  // A second undo in a row is accepted. It sets the same state again from another copy of the
  // saved mask.
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
  EXPECT_NE(cmd->before_mask, d->selection_mask);
  EXPECT_EQ(raster_test::plane_bytes(cmd->before_mask), raster_test::plane_bytes(d->selection_mask));
  EXPECT_EQ(0, d->dirty);  // a selection-only command
}

// A refused command must set the out pointer to null, so a caller that frees it or tests it does
// not meet an old address.
TEST(SelectionMaskCommand, RefusalsLeaveTheDocumentAndNullTheOut) {
  sel_test::DocPtr d = sel_test::make_doc(10, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(4, 4)));
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 2, 2);
  const std::vector<std::uint8_t> zero(1000, 0);
  // Its address serves as a non-null starting value, which shows that the call really wrote null.
  int dummy = 0;
  struct Case {
    const char* what;
    const std::uint8_t* bytes;
    std::uint64_t length;
    std::int32_t mode;
  };
  // The document has 10 * 100 = 1000 pixels, so 999 bytes are one short. The modes run from 0 to
  // 3, which puts 4 and -1 just outside on either side.
  const Case cases[] = {
      {"null bytes", nullptr, 1000, 0},
      {"short", cover.data(), 999, 0},
      {"mode 4", cover.data(), 1000, 4},
      {"mode -1", cover.data(), 1000, -1},
      {"replace by nothing", zero.data(), 1000, TESSEL_SELECTION_REPLACE},
      {"add nothing to nothing", zero.data(), 1000, TESSEL_SELECTION_ADD - 1},
  };
  for (const Case& k : cases) {
    TesselSelectionMaskCommand* out = reinterpret_cast<TesselSelectionMaskCommand*>(&dummy);
    EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
              tessel_image_document_perform_selection_mask_command(d.get(), k.bytes, k.length, k.mode, &out))
        << k.what;
    EXPECT_EQ(nullptr, out) << k.what;
    EXPECT_EQ(s, raster_test::snapshot(d.get())) << k.what;
  }
  // The bytes and the mode are fine here; with nowhere to put the command, the call refuses
  // instead of making one the caller could not free.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_perform_selection_mask_command(d.get(), cover.data(), 1000, 0, nullptr));
  TesselSelectionMaskCommand* out = nullptr;
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_image_document_perform_selection_mask_command(nullptr, cover.data(), 1000, 0, &out));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_selection_mask_command_undo(nullptr));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_selection_mask_command_redo(nullptr));
  // Freeing null does nothing, so cleanup code need not check first.
  tessel_selection_mask_command_free(nullptr);
}

// The new selection lies away from the float. The float goes dormant instead of being dropped, and
// the command becomes its owner so that undo can make it active again.
TEST(SelectionMaskCommand, FloatKeptByAReplace) {
  sel_test::DocPtr d = doc_with_float(true);
  const View before = view(d.get());
  // Rows 9..10 and columns 60..89 share no pixel with the float at rows 2..7, columns 10..49.
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 9, 60, 11, 90);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), cover.data(), cover.size(),
                                                                            TESSEL_SELECTION_REPLACE, &raw));
  CommandPtr cmd(raw);
  EXPECT_EQ(TESSEL_SELECTION_COMMAND_FLOAT_KEPT, cmd->kind);
  EXPECT_EQ(cmd.get(), d->float_command_owner);
  // Dormant means that the float's data is still there while float_active is 0; has_float_data
  // reports it all the same.
  EXPECT_EQ(0, d->float_active);
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  const View after = view(d.get());
  // The float was already blended into the channel, so putting it to sleep does not alter the
  // image.
  EXPECT_EQ(before.image, after.image);
  // This ends with a redo, so the float is dormant again for the deselect and the free that
  // follow.
  alternate(cmd.get(), d.get(), before, after);
  // A deselect while the command owns the float keeps it.
  tessel_image_document_deselect(d.get());
  EXPECT_EQ(1, tessel_image_document_has_float_data(d.get()));
  // Freeing the command while the float is dormant frees the float.
  cmd.reset();
  EXPECT_EQ(0, tessel_image_document_has_float_data(d.get()));
  EXPECT_EQ(nullptr, d->float_command_owner);
}

// The opposite of freeing a command whose float is dormant: after an undo the float is in use by
// the document, so the command may drop its claim but not the float.
TEST(SelectionMaskCommand, FreeingWhileTheFloatIsActiveOnlyLetsGo) {
  sel_test::DocPtr d = doc_with_float(false);
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 1, 1);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), cover.data(), cover.size(),
                                                                            TESSEL_SELECTION_ADD, &raw));
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(raw));  // float selected again
  EXPECT_EQ(1, tessel_image_document_has_float(d.get()));
  // The raw pointer is freed by hand because the document has to be examined afterwards.
  tessel_selection_mask_command_free(raw);
  EXPECT_EQ(1, tessel_image_document_has_float(d.get()));
  // The owner field must not keep the address of a command that is gone, since later commands
  // compare themselves with it.
  EXPECT_EQ(nullptr, d->float_command_owner);
}

// Here the lift removed the pixels from the image and put a fill value in their place. The
// intersect then commits the float, and undo has to bring back the image and selection from
// before.
TEST(SelectionMaskCommand, CutFloatIsCommitted) {
  sel_test::DocPtr d = sel_test::make_doc(12, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 10), P(8, 50)));
  const std::uint8_t fill = 0;
  // The 0 before the fill asks for a cut, so a fill value is required, one for the single channel.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 0, &fill, 1));
  const View before = view(d.get());
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 12, 30);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), cover.data(), cover.size(),
                                                                            TESSEL_SELECTION_INTERSECT, &raw));
  CommandPtr cmd(raw);
  EXPECT_EQ(TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED, cmd->kind);
  const View after = view(d.get());
  EXPECT_EQ(P(2, 10), d->selection_top_left);
  // The old selection covers columns 10..49 and the new box columns 0..29, so columns 10..29
  // remain; the rows stay 2..7.
  EXPECT_EQ(P(8, 30), d->selection_bottom_right);
  alternate(cmd.get(), d.get(), before, after);
  // Nothing in this test resets the flag, so neither the command nor its undo and redo runs have
  // marked the document.
  EXPECT_EQ(0, d->dirty);
}

// An intersect that shares nothing with the float leaves no selection, and the options decide what
// happens to the floating pixels. The command must undo both outcomes.
TEST(SelectionMaskCommand, IntersectMissingTheFloatEmptiesIt) {
  for (int options : {0, 1}) {
    SCOPED_TRACE(options);
    sel_test::DocPtr d = doc_with_float(true);
    const View before = view(d.get());
    // A new document of the same size supplies the pattern as it was before the float was blended
    // in.
    const std::vector<std::uint8_t> original = sel_test::channel(sel_test::make_doc(12, 100).get(), 0);
    const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 9, 60, 11, 90);
    TesselSelectionMaskCommand* raw = nullptr;
    ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command_with_options(
                             d.get(), cover.data(), cover.size(), TESSEL_SELECTION_INTERSECT, options, &raw));
    CommandPtr cmd(raw);
    EXPECT_EQ(TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED, cmd->kind);
    EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
    const View after = view(d.get());
    // Options 0: the floating pixels go and what was under them comes back;
    // options 1: they stay in the image.
    EXPECT_EQ(options ? before.image : original, after.image);
    // The mark follows the pixels: options 0 changes them back to the pattern, while options 1
    // leaves the image as it was. This relies on doc_with_float having cleared the flag.
    EXPECT_EQ(options ? 0 : 1, d->dirty);
    alternate(cmd.get(), d.get(), before, after);
  }
}

// Subtracting part of the selection cuts the float down to what is left and keeps it active. Undo
// exchanges the trimmed float and the whole one, so either can be brought back from the command.
TEST(SelectionMaskCommand, SubtractTrimsTheFloat) {
  for (int options : {0, 1}) {
    SCOPED_TRACE(options);
    sel_test::DocPtr d = doc_with_float(true);
    const View before = view(d.get());
    // Take away the left half of the float (columns 10..29).
    const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 12, 30);
    TesselSelectionMaskCommand* raw = nullptr;
    ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command_with_options(
                             d.get(), cover.data(), cover.size(), TESSEL_SELECTION_SUBTRACT, options, &raw));
    CommandPtr cmd(raw);
    EXPECT_EQ(TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED, cmd->kind);
    // Columns 10..29 are taken away, so the float now starts at column 30 and keeps its rows 2..7.
    EXPECT_EQ(P(2, 30), d->float_top_left);
    EXPECT_EQ(P(8, 50), d->float_bottom_right);
    EXPECT_EQ(1, d->float_active);
    EXPECT_EQ(P(2, 30), d->selection_top_left);
    const View after = view(d.get());
    // The cut-away half: gone (options 0) or left in the image (options 1).
    EXPECT_EQ(options ? 240 : sel_test::pattern(0, 4, 15), after.image[4 * 100 + 15]);
    EXPECT_EQ(240, after.image[4 * 100 + 35]);
    // Column 49 has coverage 140. Blending the float again over an image that already shows it
    // would shift this pixel, so an equal value means the trim started from the pixels underneath.
    EXPECT_EQ(before.image[4 * 100 + 49], after.image[4 * 100 + 49]);  // soft edge blended once
    // The alternation ends redone, so the trimmed float is in the document when the undo below
    // runs.
    alternate(cmd.get(), d.get(), before, after);
    // Undo and redo change pixels, so each marks the document.
    d->dirty = 0;
    // The flag is cleared before each call, so the undo and the redo have to set it independently.
    ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
    EXPECT_EQ(1, d->dirty);
    d->dirty = 0;
    ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_redo(cmd.get()));
    EXPECT_EQ(1, d->dirty);
    // The record holds the state that is not in the document.
    EXPECT_EQ(P(2, 10), cmd->alt_top_left);
    ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
    EXPECT_EQ(P(2, 30), cmd->alt_top_left);
    EXPECT_EQ(before, view(d.get()));
    // The whole float is back.
    EXPECT_EQ(40, d->float_planes[0]->row_bytes);
  }
}

// A command whose float now belongs to someone else must not act on it. Undo and redo compare the
// document's owner field with the command and refuse when they differ.
TEST(SelectionMaskCommand, AnotherOwnerMakesUndoRefuse) {
  sel_test::DocPtr d = doc_with_float(false);
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 0, 1, 1);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), cover.data(), cover.size(),
                                                                            TESSEL_SELECTION_ADD, &raw));
  CommandPtr cmd(raw);
  // Any address other than the command's own will do as a foreign owner; nothing reads through it.
  int other = 0;
  d->float_command_owner = &other;
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_selection_mask_command_undo(cmd.get()));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_selection_mask_command_redo(cmd.get()));
  // Takes the foreign address out before the command and the document are destroyed, because it
  // points at a local int and not at a command.
  d->float_command_owner = nullptr;
}

// The float was lifted from channel 0, but the command addresses channel -1. The float cannot
// follow the new selection there, so it is committed first and the command records a plain
// selection change.
TEST(SelectionMaskCommand, AnotherChannelCommitsTheFloatAndUndoesPlainly) {
  sel_test::DocPtr d = sel_test::make_doc(6, 40, 3, TESSEL_MODE_RGB);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(4, 20)));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), 0, 1, nullptr, 0));
  tessel_vmarray_set_u8(d->float_planes[0], 5);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
  // Taken after the blend, so it includes the floating pixels. Committing must leave exactly this
  // picture.
  const std::vector<std::uint8_t> shown = sel_test::channel(d.get(), 0);
  const std::vector<std::uint8_t> cover = sel_test::box_coverage(d.get(), 0, 30, 6, 40);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command_in_channel_with_options(
                           d.get(), cover.data(), cover.size(), TESSEL_SELECTION_REPLACE, -1, 0, &raw));
  CommandPtr cmd(raw);
  EXPECT_EQ(TESSEL_SELECTION_COMMAND_PLAIN, cmd->kind);
  EXPECT_EQ(0, tessel_image_document_has_float_data(d.get()));  // committed
  EXPECT_EQ(shown, sel_test::channel(d.get(), 0));
  const View after = view(d.get());
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
  // The old rectangle at (1, 1) comes back, although the float lifted from it has been committed.
  EXPECT_EQ(P(1, 1), d->selection_top_left);
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_redo(cmd.get()));
  EXPECT_EQ(after, view(d.get()));
}

// Select inverse as an undoable command. It gives a plain command when there is no float, and an
// emptied float when the float's selection covers the whole document.
TEST(SelectInverseCommand, WithAndWithoutAFloat) {
  sel_test::DocPtr d = sel_test::make_doc(5, 100);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_select_inverse_command(d.get(), &raw));
  CommandPtr cmd(raw);
  // Nothing was selected, so the inverse is all 5 x 100 pixels, and undoing it returns to no
  // selection.
  EXPECT_EQ(P(5, 100), d->selection_bottom_right);
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  cmd.reset();

  // A float whose selection covers the whole document: the inverse is
  // empty, so the float is trimmed away instead.
  sel_test::DocPtr f = sel_test::make_doc(5, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_all(f.get()));
  ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(f.get(), 0, 1, nullptr, 0));
  // Outside the command the inverse of a full selection is refused. Here it succeeds, because
  // emptying the float is a change that can be undone.
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_select_inverse_command(f.get(), &raw));
  cmd.reset(raw);
  EXPECT_EQ(TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED, cmd->kind);
  EXPECT_EQ(0, tessel_image_document_has_selection(f.get()));
  ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(cmd.get()));
  EXPECT_EQ(1, tessel_image_document_has_float(f.get()));
  // The pointer was declared before this second document, so leaving it to the end of the scope
  // would destroy the document first.
  cmd.reset();  // commands go before their documents
}

// Selecting from a plane that holds nothing would be a refused replace. With the previous coverage
// supplied, the command subtracts that instead, so the result is an undoable deselect.
TEST(AlphaMaskCommand, NothingLeftSubtractsThePrevious) {
  sel_test::DocPtr d = sel_test::make_doc(4, 100);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(1, 1), P(3, 30)));
  TesselVMArray* plane = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_vmarray_create(4, 100, 1, &plane));
  std::vector<std::uint8_t> previous = sel_test::selection_coverage(d.get());
  TesselSelectionMaskCommand* raw = nullptr;
  // The previous coverage must have one byte for each of the 4 * 100 pixels; 7 bytes are refused.
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT,
            tessel_selection_edges_perform_alpha_mask_command(d.get(), plane, previous.data(), 7, &raw));
  ASSERT_EQ(TESSEL_OK,
            tessel_selection_edges_perform_alpha_mask_command(d.get(), plane, previous.data(), previous.size(), &raw));
  CommandPtr cmd(raw);
  EXPECT_EQ(0, tessel_image_document_has_selection(d.get()));
  // Fills rows 0..1 and columns 50..59, so the plane now has something to select.
  tessel_vmarray_set_u8_rect(plane, P(0, 50), P(2, 60), 255);
  // As the plane is no longer empty, the previous coverage is not needed and may be null with
  // length 0.
  ASSERT_EQ(TESSEL_OK, tessel_selection_edges_perform_alpha_mask_command(d.get(), plane, nullptr, 0, &raw));
  // Frees the first command once the second exists, while the document is still there.
  cmd.reset(raw);
  EXPECT_EQ(P(0, 50), d->selection_top_left);
  // The plane stayed with the caller through both commands and is released here, before the last
  // command is freed.
  tessel_vmarray_free(plane);
}

// Lets the allocations of each kind of command fail one after another. Whatever had been done up
// to that point must be undone: same content, same channel planes and no command returned.
TEST(SelectionMaskCommand, AllocationFailuresGiveMinusTwoAndChangeNothing) {
  struct Case {
    const char* what;
    bool with_float;
    std::int32_t mode;
    int options;
  };
  const Case cases[] = {
      {"plain", false, TESSEL_SELECTION_ADD, 0},
      {"float kept", true, TESSEL_SELECTION_ADD, 0},
      {"float trimmed", true, TESSEL_SELECTION_SUBTRACT, 0},
      {"float trimmed, dropped", true, TESSEL_SELECTION_SUBTRACT, 1},
      {"float emptied", true, TESSEL_SELECTION_INTERSECT, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sel_test::DocPtr d = k.with_float ? doc_with_float(true) : sel_test::make_doc(12, 100);
    if (!k.with_float) {
      // The same rows 2..7 and columns 10..49 as the float's selection, so one set of boxes serves
      // both kinds of document.
      ASSERT_EQ(TESSEL_OK, tessel_image_document_select_rect(d.get(), P(2, 10), P(8, 50)));
    }
    const sel_test::Content before = sel_test::content(d.get());
    // Equal bytes are not enough here: replacing the plane by an identical copy would leave a host
    // holding the wrong pointer.
    const TesselVMArray* lent = d->channel_arrays[0];
    // The intersect box misses the float and so empties it. The other box overlaps columns 10..29,
    // which trims the float on a subtract and keeps it dormant on an add.
    const std::vector<std::uint8_t> cover = k.mode == TESSEL_SELECTION_INTERSECT
                                                ? sel_test::box_coverage(d.get(), 9, 60, 11, 90)
                                                : sel_test::box_coverage(d.get(), 0, 0, 12, 30);
    // Counts the runs so that the check at the end can tell whether any allocation failed at all.
    int runs = 0;
    raster_test::for_each_allocation_failure(
        [&] {
          ++runs;
          TesselSelectionMaskCommand* out = nullptr;
          const TesselError rc = tessel_image_document_perform_selection_mask_command_with_options(
              d.get(), cover.data(), cover.size(), k.mode, k.options, &out);
          if (rc != TESSEL_OK) {
            EXPECT_EQ(nullptr, out);
          }
          // Failed runs pass null, which free accepts. Freeing the command of the last run here
          // keeps it from outliving the document.
          tessel_selection_mask_command_free(out);  // only the last run succeeds
          return rc;
        },
        [&](int n) {
          EXPECT_EQ(before, sel_test::content(d.get())) << "allocation " << n;
          // A host may have lent the channel planes: they stay the same planes.
          EXPECT_EQ(lent, d->channel_arrays[0]) << "allocation " << n;
        });
    // A single run would mean the command succeeded at once, and the comparisons for failed runs
    // would not have been made.
    EXPECT_GT(runs, 1);
  }
}

// Undoing a plain command copies its saved mask, and that copy can fail. The new mask has to exist
// before the old selection is given up.
TEST(SelectionMaskCommand, PlainUndoThatCannotCopyItsMaskChangesNothing) {
  sel_test::DocPtr d = sel_test::make_doc(10, 100);
  // Coverage 200 forces a mask. A bare rectangle would leave undo with no saved mask to copy.
  std::vector<std::uint8_t> soft = sel_test::box_coverage(d.get(), 1, 1, 5, 50, 200);
  ASSERT_EQ(TESSEL_OK, tessel_image_document_update_selection_mask(d.get(), soft.data(), soft.size(), 0));
  const std::vector<std::uint8_t> more = sel_test::box_coverage(d.get(), 3, 40, 9, 99);
  TesselSelectionMaskCommand* raw = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_perform_selection_mask_command(d.get(), more.data(), more.size(),
                                                                            TESSEL_SELECTION_ADD, &raw));
  CommandPtr cmd(raw);
  // Holds the state after the command, which a failed undo has to leave as it is.
  const raster_test::DocumentSnapshot s = raster_test::snapshot(d.get());
  raster_test::for_each_allocation_failure([&] { return tessel_selection_mask_command_undo(cmd.get()); },
                                           [&](int n) { EXPECT_EQ(s, raster_test::snapshot(d.get())) << n; });
  // The last run succeeds, so the selection is finally the one from before the command.
  EXPECT_EQ(soft, sel_test::selection_coverage(d.get()));
}

// Mixes lifts, moves and commands at random and undoes and redoes each command where it stands, to
// reach combinations that the single tests do not.
TEST(SelectionMaskCommand, RandomSequencesUndoAndRedoExactly) {
  // The fixed seed makes a failure come back when the same build runs again.
  std::mt19937 rng(20261219);
  // Collects the kinds met in all rounds, for the check after the loop.
  std::set<std::uint32_t> kinds;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // Rounds 2, 5, 8 and 11 use three channels, the others a single grey one.
    const bool rgb = round % 3 == 2;
    sel_test::DocPtr d = sel_test::make_doc(16, 61, rgb ? 3 : 1, rgb ? TESSEL_MODE_RGB : TESSEL_MODE_MONOCHROME);
    auto random_cover = [&] {
      // The box cannot be empty and stays within 16 x 61. With top 13, for example, bottom is 13 +
      // 1 + (0..2), so 14..16.
      const int top = static_cast<int>(rng() % 14), left = static_cast<int>(rng() % 55);
      const int bottom = top + 1 + static_cast<int>(rng() % (16 - top)), right = left + 1 + static_cast<int>(rng() % (61 - left));
      const bool soft = rng() % 2;
      return sel_test::coverage(d.get(), [=](std::int32_t r, std::int32_t c) -> std::uint8_t {
        if (r < top || r >= bottom || c < left || c >= right) return 0;
        // A soft box has 150 in its last column, so even a box one column wide stays above the 128
        // that counts as selected.
        return soft && c == right - 1 ? 150 : 255;
      });
    };
    // Declared after the document, so the commands are also freed before it when a failed ASSERT
    // leaves the test early.
    std::vector<CommandPtr> done;
    for (int step = 0; step < 10; ++step) {
      SCOPED_TRACE(step);
      // Values 0 and 1 ask for a lift or a move. If the document is not ready for that, the step
      // falls through to a command, as it does for 2..5.
      const int what = static_cast<int>(rng() % 6);
      if (what == 0 && tessel_image_document_has_selection(d.get()) && !tessel_image_document_has_float(d.get())) {
        const std::uint8_t values[3] = {10, 20, 30};
        const int keep = static_cast<int>(rng() % 2);
        ASSERT_EQ(TESSEL_OK, tessel_image_document_float_selection(d.get(), rgb ? -1 : 0, keep, values, 3));
        // Each plane gets its own value, 200, 201 or 202, so planes restored in the wrong order
        // would show.
        for (int i = 0; i < (rgb ? 3 : 1); ++i) tessel_vmarray_set_u8(d->float_planes[i], static_cast<std::uint8_t>(200 + i));
        ASSERT_EQ(TESSEL_OK, tessel_image_document_blend_float(d.get()));
        // Lifts and moves are not recorded as commands. This is why each command is undone and
        // redone at once and not later, when the document may have moved on.
        continue;
      }
      if (what == 1 && tessel_image_document_has_float(d.get())) {
        // Rows run from -4 to 15 and columns from -10 to 59, so a float may hang over an edge of
        // the document.
        ASSERT_EQ(TESSEL_OK, tessel_image_document_move_float(
                                 d.get(), P(static_cast<int>(rng() % 20) - 4, static_cast<int>(rng() % 70) - 10), 0));
        continue;
      }
      const std::vector<std::uint8_t> cover = random_cover();
      const std::int32_t mode = static_cast<std::int32_t>(rng() % 4);
      const int options = static_cast<int>(rng() % 2);
      const View before = view(d.get());
      // A view covers channel 0 alone; RGB rounds need each channel compared.
      std::vector<std::vector<std::uint8_t>> before_all;
      for (int ch = 0; ch < d->channels; ++ch) before_all.push_back(sel_test::channel(d.get(), ch));
      TesselSelectionMaskCommand* raw = nullptr;
      const TesselError rc = tessel_image_document_perform_selection_mask_command_with_options(
          d.get(), cover.data(), cover.size(), mode, options, &raw);
      // Random input may be refused. That is accepted as long as it is an invalid argument, no
      // command comes back and the view is unchanged.
      if (rc != TESSEL_OK) {
        ASSERT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, rc);
        ASSERT_EQ(nullptr, raw);
        ASSERT_EQ(before, view(d.get()));
        continue;
      }
      // The list takes ownership before the assertions below, any of which may leave the test.
      done.emplace_back(raw);
      kinds.insert(raw->kind);
      const View after = view(d.get());
      std::vector<std::vector<std::uint8_t>> after_all;
      for (int ch = 0; ch < d->channels; ++ch) after_all.push_back(sel_test::channel(d.get(), ch));
      // Each pass ends with a redo, so the next step goes on from the state after the command.
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_undo(raw)) << "kind " << raw->kind;
        ASSERT_EQ(before.selection, sel_test::selection_coverage(d.get())) << "kind " << raw->kind;
        for (int ch = 0; ch < d->channels; ++ch) ASSERT_EQ(before_all[ch], sel_test::channel(d.get(), ch)) << "kind " << raw->kind;
        ASSERT_EQ(TESSEL_OK, tessel_selection_mask_command_redo(raw)) << "kind " << raw->kind;
        ASSERT_EQ(after.selection, sel_test::selection_coverage(d.get())) << "kind " << raw->kind;
        for (int ch = 0; ch < d->channels; ++ch) ASSERT_EQ(after_all[ch], sel_test::channel(d.get(), ch)) << "kind " << raw->kind;
      }
    }
    while (!done.empty()) done.pop_back();  // newest first, all before the document
  }
  // The kinds are plain, kept, committed, emptied and trimmed. If the random steps stopped
  // reaching one of them, this test would quietly cover less.
  EXPECT_EQ(5u, kinds.size()) << "the sequences should meet every kind of command";
}

// Checks the helpers behind the commands directly: restoring a document from a clone, shifting a
// rectangle, and matching planes and floats to what they belong to.
TEST(SelectionCommandHelpers, SnapshotRestoreAndRectangles) {
  sel_test::DocPtr d = doc_with_float(true);
  TesselImageDocument* snap = nullptr;
  ASSERT_EQ(TESSEL_OK, tessel_image_document_clone(d.get(), &snap));
  const sel_test::Content before = sel_test::content(d.get());
  // The float, the selection and the pixels are each destroyed, so the restore has to bring back
  // all three from the clone.
  tessel_image_document_free_float(d.get());
  tessel_image_document_deselect(d.get());
  tessel_vmarray_set_u8(d->channel_arrays[0], 0);
  ASSERT_EQ(TESSEL_OK, tessel_selection_command_restore_document_snapshot(d.get(), snap));
  EXPECT_EQ(before, sel_test::content(d.get()));
  EXPECT_EQ(TESSEL_ERROR_INVALID_ARGUMENT, tessel_selection_command_restore_document_snapshot(d.get(), nullptr));
  // The restore leaves the clone with the caller, who still has to free it.
  tessel_image_document_free(snap);

  // The offsets are rows first, then columns: (1, 2) moves by -1 and 5 to (0, 7), and (3, 4) to
  // (2, 9).
  const TesselRect r = tessel_selection_command_rect_offset(P(1, 2), P(3, 4), -1, 5);
  EXPECT_EQ(P(0, 7), r.top_left);
  EXPECT_EQ(P(2, 9), r.bottom_right);
  // A missing saved mask stands for a fully selected rectangle, so it matches. A missing float
  // array has no pixels to offer and does not.
  EXPECT_EQ(1, tessel_selection_command_saved_mask_matches_rect(nullptr, P(0, 0), P(1, 1)));
  EXPECT_EQ(0, tessel_selection_command_float_array_matches_rect(nullptr, P(0, 0), P(1, 1)));
  // The restored mask is the soft 6 x 40 one, the same size as the selection's bounds.
  EXPECT_EQ(1, tessel_selection_command_float_array_matches_rect(d->selection_mask, d->selection_top_left,
                                                                 d->selection_bottom_right));
  EXPECT_EQ(0, tessel_selection_command_float_matches(nullptr));
}
