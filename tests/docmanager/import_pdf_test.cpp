// Import PDF: the page picker's grid and keys, thumbnails on the worker
// delivered on the main queue, and the import flow with its failures.
#include <fstream>

#include <gtest/gtest.h>

#include "docmanager/bring_in.h"
#include "docmanager/pdf_page_picker.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/pdf_fixture.h"
#include "util/klogger.h"

namespace docmanager {
namespace {

namespace fs = std::filesystem;

// Seven pages in three columns need 3 rows, the last holding a single cell.
TEST(PagePickerModel, SevenPagesInThreeColumnsAndTheArrowKeys) {
  PagePickerModel p(7);
  EXPECT_EQ(p.columns(), 3);
  EXPECT_EQ(p.rows(), 3);
  EXPECT_EQ(p.selected_index(), 0);
  EXPECT_EQ(p.grid_width(), 440);
  EXPECT_EQ(p.grid_height(), 560);
  EXPECT_EQ(p.document_width(), 456);
  // Index 6 lies in column 6 % 3 = 0 and row 6 / 3 = 2. Its y of 380 makes the row pitch 190, and
  // the remaining 180 up to the grid height of 560 is the cell itself.
  const PickerRect last = p.cell_frame(6);
  EXPECT_EQ(last.x, 0);
  EXPECT_EQ(last.y, 380);
  struct Move {
    std::int64_t from, dx, dy, to;
    bool moved;
  };
  // The target index is from + dx + 3 * dy. Inside 0 to 6 it is taken, so 2 + 1 = 3 wraps into the
  // next row; outside, as with 5 + 3 = 8, the selection stays and the move returns false.
  const Move moves[] = {
      {5, 0, 1, 5, false},   // index 8 does not exist
      {2, 1, 0, 3, true},    // right runs on into the next row
      {1, 0, -1, 1, false},  // up from the first row
      {3, -1, 0, 2, true},   // left back through the row end
      {3, 0, 1, 6, true},
      {6, 1, 0, 6, false},
  };
  for (const Move& mv : moves) {
    // Selecting the start first makes each case independent of the one before.
    p.select_page(mv.from);
    EXPECT_EQ(p.move_selection(mv.dx, mv.dy), mv.moved) << mv.from;
    EXPECT_EQ(p.selected_index(), mv.to) << mv.from;
  }
}

// The click count decides: 1 only selects, 2 and more commit, so a triple click commits twice in
// total.
TEST(PagePickerModel, ClicksSelectAndEveryPressOfAMultiClickCommits) {
  PagePickerModel p(4);
  int commits = 0;
  std::vector<std::int64_t> changed;
  p.on_commit = [&] { ++commits; };
  p.on_cell_changed = [&](std::int64_t i) { changed.push_back(i); };
  p.mouse_down(2, 1);
  EXPECT_EQ(p.selected_index(), 2);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(changed, (std::vector<std::int64_t>{0, 2}));  // the old cell loses its highlight
  p.mouse_down(2, 2);
  p.mouse_down(2, 3);
  EXPECT_EQ(commits, 2);
  // An index past the last cell is dropped before the click count matters, so it neither commits
  // nor moves the selection.
  p.mouse_down(9, 2);  // no such cell
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(p.selected_index(), 2);

  // With no pages the selected index is still 0, so that value alone does not prove that a page
  // exists.
  PagePickerModel empty(0);
  EXPECT_EQ(empty.rows(), 0);
  EXPECT_EQ(empty.selected_index(), 0);
  EXPECT_FALSE(empty.move_selection(1, 0));
}

TEST(PagePickerModel, ThumbnailsArriveOnTheMainQueueInPageOrder) {
  auto main = std::make_shared<kb::ManualQueue>();
  auto p = std::make_shared<PagePickerModel>(3);
  std::vector<std::int64_t> arrived;
  p->on_cell_changed = [&](std::int64_t i) { arrived.push_back(i); };
  p->load_thumbnails(pdftest::make_pdf({{612, 792}, {792, 612}, {100, 100}}), main);
  // Waits for the worker, so the empty thumbnail below is due to the undelivered result and not to
  // unfinished rendering.
  p->flush_thumbnail_jobs();
  EXPECT_FALSE(p->thumbnail(0)) << "set only on the main queue";
  main->runPending();
  EXPECT_EQ(arrived, (std::vector<std::int64_t>{0, 1, 2}));
  ASSERT_TRUE(p->thumbnail(0));
  ASSERT_TRUE(p->thumbnail(1));
  // A page is fitted into 120 by 150 with its proportions kept. For 612 by 792 the height limits:
  // 150 / 792 gives a width near 116. The second page lies on its side and is limited by its width
  // of 120.
  EXPECT_LE(p->thumbnail(0)->width(), 120);
  EXPECT_EQ(p->thumbnail(0)->height(), 155 - 5);  // 792 pt into 150
  EXPECT_EQ(p->thumbnail(1)->width(), 120);
  // A picker gone before its thumbnails ran: the jobs do nothing.
  auto gone = std::make_shared<PagePickerModel>(2);
  gone->load_thumbnails(pdftest::make_pdf({{100, 100}, {100, 100}}), main);
  // Jobs and deliveries may still be pending here, so neither may rely on the picker being there.
  gone.reset();
  main->runPending();
}

class ImportPdfTest : public DocRig {
 protected:
  // Binary mode keeps the PDF bytes as they are, and the temporary stream closes at the end of its
  // statement, so the file is complete before its path is returned.
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = tmp / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

TEST_F(ImportPdfTest, TheChosenPageOpensAsANewDocumentAndTheOriginalStays) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  const std::string before = *e().native_model->serializeMaster();
  // Each page has a width of its own, so the width of the opened document tells which page was
  // taken.
  const fs::path five = write("five.pdf", pdftest::make_pdf({{100, 100}, {200, 100}, {333, 111}, {400, 100}, {500, 100}}));
  // The index counts from 0, so this is the third page, the one 333 wide.
  host->chosenPageIndex = 2;
  import_pdf_file(m(), five.string());
  queue->runPending();
  EXPECT_EQ(host->pageChoices, 1);
  EXPECT_EQ(host->pageChoiceTitle, "Import PDF");
  EXPECT_EQ(host->pageChoiceText, "This PDF has 5 pages. Choose the page to open.");
  ASSERT_TRUE(host->pagePicker);
  EXPECT_EQ(host->pagePicker->page_count(), 5);
  ASSERT_EQ(host->openedDocuments.size(), 1u);
  EXPECT_NE(host->openedDocuments[0].find("width=\"333pt\""), std::string::npos);
  // The import opens a document of its own, so the one already open must serialise exactly as
  // before.
  EXPECT_EQ(*e().native_model->serializeMaster(), before);

  // Cancelled: nothing, no message.
  host->chosenPageIndex.reset();
  import_pdf_file(m(), five.string());
  queue->runPending();
  EXPECT_EQ(host->openedDocuments.size(), 1u);
  EXPECT_EQ(host->errors, 0);

  // One page: no page choice.
  import_pdf_file(m(), write("one.pdf", pdftest::make_pdf({{300, 200}})).string());
  queue->runPending();
  // The picker was asked for the first import and for the cancelled one. The single page added
  // nothing, which is why the count stays at 2.
  EXPECT_EQ(host->pageChoices, 2);
  EXPECT_EQ(host->openedDocuments.size(), 2u);
}

TEST_F(ImportPdfTest, FailuresAndTheRasterFallback) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  import_pdf_file(m(), (tmp / "missing.pdf").string());
  // A file that cannot be read is reported straight away, before the queue runs, whereas a damaged
  // one is reported only after it has run.
  EXPECT_EQ(host->lastError, "Cannot read the PDF");
  // Readable but no PDF: the converter and the fallback both fail.
  import_pdf_file(m(), write("junk.pdf", "%PDF-1.7 nothing here").string());
  queue->runPending();
  EXPECT_EQ(host->lastError, "Could not read this PDF page.");
  EXPECT_TRUE(host->openedDocuments.empty());

  // A converter that cannot rebuild the page: the page comes as an image.
  struct NoVector final : pdfpages::PdfDocument {
    // The double passes everything to the real document except the vector form of a page, so only
    // that step fails and the page size, rendering and colour vote stay genuine.
    std::unique_ptr<pdfpages::PdfDocument> real;
    int page_count() const override { return real->page_count(); }
    std::optional<pdfpages::PdfPageSize> page_size(int i) const override { return real->page_size(i); }
    gfx::ImagePtr render_page(int i, double s) const override { return real->render_page(i, s); }
    std::optional<std::string> page_svg(int) const override { return std::nullopt; }
    int color_vote(int i) const override { return real->color_vote(i); }
  };
  // The opener is shared by the whole process, so the original is kept and put back.
  const PdfOpener saved = pdf_opener();
  pdf_opener() = [](std::string bytes) -> std::unique_ptr<pdfpages::PdfDocument> {
    auto real = pdfpages::open_pdf(std::move(bytes));
    // Null has to be passed on, since wrapping it would turn an unreadable file into a document
    // that crashes on its first call.
    if (!real) return nullptr;
    auto out = std::make_unique<NoVector>();
    out->real = std::move(real);
    return out;
  };
  import_pdf_file(m(), write("raster.pdf", pdftest::make_pdf({{612, 792}})).string());
  queue->runPending();
  // Restored before the assertions, because a failing ASSERT leaves the test at once and later
  // tests would inherit the replacement.
  pdf_opener() = saved;
  ASSERT_EQ(host->openedDocuments.size(), 1u);
  // A match at position 0 means that the text starts with this tag. The image document keeps the
  // page's size of 612 by 792.
  EXPECT_EQ(host->openedDocuments[0].rfind("<svg width=\"612\" height=\"792\"", 0), 0u);
  EXPECT_NE(host->openedDocuments[0].find("data-norv-color-mode=\"rgb\""), std::string::npos);
}

}  // namespace
}  // namespace docmanager
