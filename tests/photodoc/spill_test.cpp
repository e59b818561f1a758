// Step files under a fault-injecting writer: short writes, interrupted calls,
// a full disk before and after payloads were freed, records beyond 2^30
// bytes; plane blocks; and the spill folders of the photo model.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "photodoc/history/pixel_tx.h"
#include "photodoc/history/spill_file.h"
#include "photodoc/history/spill_folder.h"
#include "tests/support/test_support.h"

namespace {

using namespace photodoc;

// The fixture holds a 300 by 300 document whose second plane carries a known pattern, and a
// history that reports into messages. A test installs its fake writer first and then calls
// fill_history(), because the spill pass runs inside that call. Jumping to step 0 afterwards shows
// whether the pattern survived.
class SpillTest : public ::testing::Test {
 protected:
  SpillTest() : doc(new_document(Mode::RGB, 300, 300, false, 72)) {
    history.set_message_callback([this](const std::string& m) { messages.push_back(m); });
    bg = doc->background_layer();
    for (int r = 0; r < 300; ++r) {
      // The pattern is written straight into the plane, outside any transaction, so it is the
      // state at step 0. Values wrap at 256: row 10, column 3 holds 10 * 7 + 3 = 73.
      for (int c = 0; c < 300; ++c) bg->planes[1].row(r)[c] = static_cast<std::uint8_t>(r * 7 + c);
    }
  }
  // Captures the old pixels before the fill overwrites them; after the fill there would be nothing
  // left to undo to.
  void paint(std::uint8_t v) {
    PixelTx tx = history.begin(*doc, "Paint " + std::to_string(v));
    tx.capture_layer(bg->id, doc->canvas());
    for (Plane8& p : bg->planes) p.fill(v);
    tx.commit();
  }
  // Four steps; the history then offers the oldest to the step file.
  void fill_history() {
    history.set_spill_dir(dir.path().string());
    // The floor has to lie below the size of a step: one plane alone is 90,000 bytes.
    history.set_spill_min_bytes(1000);
    for (int i = 1; i <= 3; ++i) paint(static_cast<std::uint8_t>(i));
    // Set last, so that the pass it starts finds all three paints already in the history.
    history.set_resident_budget(1);  // runs the pass: step 0 is the only candidate
  }

  // Declared first and therefore destroyed last, so the folder outlives the history that keeps
  // step files in it.
  tavelle::test::TempDir dir;
  std::unique_ptr<PhotoDocument> doc;
  History history;
  // Not owned. The tests read through it after jump_to(), which relies on undo changing this layer
  // object and not replacing it.
  PixelLayer* bg = nullptr;
  std::vector<std::string> messages;
};

TEST_F(SpillTest, ShortWritesAndInterruptionsStillWriteEveryByte) {
  int calls = 0;
  history.set_writev_for_testing([&](int fd, const struct iovec* iov, int n) -> ssize_t {
    // Odd calls fail with EINTR and even ones write, so each bit of progress is preceded by an
    // interruption that has to be retried.
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    // At most 5 bytes, from the first range only.
    (void)n;
    // The return value is usually less than the ranges add up to, so the caller has to resume in
    // the middle of a range.
    return ::write(fd, iov[0].iov_base, std::min<std::size_t>(iov[0].iov_len, 5));
  });
  fill_history();
  // The empty check matters because back() on an empty vector is undefined.
  ASSERT_EQ(history.spilled_step_count(), 1u) << (messages.empty() ? "" : messages.back());
  // A thousand calls carry at most 500 * 5 = 2,500 bytes, far less than one plane.
  EXPECT_GT(calls, 1000);
  ASSERT_TRUE(history.jump_to(*doc, 0));
  // The last pixel of the plane: 2093 + 299 = 2392, which is 88 after wrapping.
  EXPECT_EQ(bg->planes[1].row(299)[299], static_cast<std::uint8_t>(299 * 7 + 299));
  EXPECT_EQ(bg->planes[1].row(10)[3], static_cast<std::uint8_t>(73));
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpillTest, DiskFullKeepsThePayloadAndSaysWhy) {
  history.set_writev_for_testing([](int, const struct iovec*, int) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  fill_history();
  EXPECT_EQ(history.spilled_step_count(), 0u);
  ASSERT_FALSE(messages.empty());
  // The message ends with the system's wording for ENOSPC, so the error number has to survive
  // until the text is built.
  EXPECT_EQ(messages.back(), "spill: write failed for " + (dir / "step-1.bin").string() + ": No space left on device");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // With no step file on disk, this undo is served from the payload still in memory.
  ASSERT_TRUE(history.jump_to(*doc, 0));
  EXPECT_EQ(bg->planes[1].row(10)[3], 73);
}

TEST_F(SpillTest, DiskFullAfterAFreedPayloadReadsItBack) {
  // The first record of the step (a tile record) gets through; the disk fills
  // during the second.
  std::uint64_t budget = 0;
  // The call that crosses the budget is still written whole, and the next one fails. With 100 left
  // and 120 wanted, 120 bytes go out and the budget drops to 0.
  history.set_writev_for_testing([&](int fd, const struct iovec* iov, int n) -> ssize_t {
    std::uint64_t want = 0;
    for (int i = 0; i < n; ++i) want += iov[i].iov_len;
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t w = ::writev(fd, iov, n);
    // Comparing before subtracting keeps the unsigned budget from wrapping to a huge value.
    budget = want >= budget ? 0 : budget - want;
    return w;
  });
  // Comes to 131,124 bytes. It has to be set before fill_history(), since a budget of 0 fails the
  // first write.
  budget = 8 + 8 + 4 + 2 * (8 + 65536) + 2 * 8;  // header, the count, then about two tiles
  fill_history();
  EXPECT_EQ(history.spilled_step_count(), 0u);
  // The step survives because its freed part could be read back; compare
  // LostPayloadRemovesTheStep, where the count drops to 2.
  EXPECT_EQ(history.step_count(), 3u);
  ASSERT_TRUE(history.jump_to(*doc, 0));
  EXPECT_EQ(bg->planes[1].row(10)[3], 73);
}

TEST_F(SpillTest, LostPayloadRemovesTheStep) {
  // Writes that claim success but store nothing, then a full disk: what was
  // freed cannot come back, and a step that would write garbage is removed.
  int calls = 0;
  history.set_writev_for_testing([&](int, const struct iovec* iov, int n) -> ssize_t {
    if (++calls > 10) {  // the header and the nine flushes of the first tile record
      errno = ENOSPC;
      return -1;
    }
    ssize_t all = 0;
    for (int i = 0; i < n; ++i) all += static_cast<ssize_t>(iov[i].iov_len);
    return all;
  });
  fill_history();
  // Also guards the index below: size() - 2 would wrap around with fewer than two messages.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_NE(messages[messages.size() - 2].find("write failed AND the partial payload could not be reloaded — the step "
                                               "'Paint 1' lost data"),
            std::string::npos);
  EXPECT_EQ(history.step_count(), 2u);
  // The cursor moves down with the removed step, from 3 to 2. The oldest step was dropped, so the
  // next undo is still "Paint 3".
  EXPECT_EQ(history.cursor(), 2u);
  EXPECT_EQ(history.undo_label(), "Paint 3");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileSink, RecordsBeyondAGibibyteArePiecedButStayOne) {
  const std::uint64_t len = (std::uint64_t{1} << 30) + 10;
  // Address space only: the counting writer never reads the bytes.
  void* big = ::mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(big, MAP_FAILED);
  std::uint64_t total = 0, largest = 0, prefix = 0;
  int calls = 0;
  FileSink sink(-1, [&](int, const struct iovec* iov, int n) -> ssize_t {
    ++calls;
    std::uint64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      largest = std::max<std::uint64_t>(largest, iov[i].iov_len);
      // Picks out the eight bytes that start at offset 8 of the stream, right behind the file
      // header: the length prefix of the record. Bytes from earlier calls are in total, those from
      // earlier ranges of this call in sum.
      if (iov[i].iov_len == 8 && total + sum == 8) std::memcpy(&prefix, iov[i].iov_base, 8);
      sum += iov[i].iov_len;
    }
    total += sum;
    return static_cast<ssize_t>(sum);
  });
  ASSERT_TRUE(sink.begin_record(len));
  ASSERT_TRUE(sink.write(big, len));
  ASSERT_TRUE(sink.end_record());
  ::munmap(big, len);
  // File header, one length prefix and the payload. A second prefix for the second piece would add
  // 8 more.
  EXPECT_EQ(total, 8 + 8 + len);
  EXPECT_EQ(prefix, len);
  EXPECT_LE(largest, std::uint64_t{1} << 30);
  EXPECT_GE(calls, 3);
  // Two bytes into a record announced as one have to be refused, and the sink then stays failed.
  EXPECT_FALSE(sink.begin_record(1) && sink.write("xy", 2));  // more than the record holds
  EXPECT_TRUE(sink.failed());
}

TEST(FileSink, WriteThatStoresNothingIsAnIoError) {
  FileSink sink(-1, [](int, const struct iovec*, int) -> ssize_t { return 0; });
  // No record was begun, so the constructor itself has already tried to write the header. A result
  // of 0 becomes an error, where a plain retry loop would spin forever.
  EXPECT_TRUE(sink.failed());
  EXPECT_EQ(sink.error_number(), EIO);
}

TEST(PlaneRecord, EmptyPlaneIsOneHeaderAndStridesAreDropped) {
  tavelle::test::TempDir dir;
  const auto path = dir / "p.bin";
  Plane8 p = make_plane8(3, 16000, 0);  // one row a page: the stride is 30720
  ASSERT_GT(p.stride(), p.cols());
  // Each row gets its own value, 10, 11 and 12, so rows that are swapped or shifted on reading
  // show up.
  for (int r = 0; r < 3; ++r) p.fill_rect({r, 0, r + 1, 16000}, static_cast<std::uint8_t>(10 + r));
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FileSink sink(fd);
    ASSERT_TRUE(write_plane_record(sink, Plane8()));
    ASSERT_TRUE(write_plane_record(sink, p));
    ::close(fd);
  }
  const std::string bytes = tavelle::test::read_bytes(path);
  // The file header, a 12-byte size record for the empty plane, then a size record and 48,000
  // pixel bytes for the other. Writing whole strides would take 3 * 30720 = 92,160 bytes.
  EXPECT_EQ(bytes.size(), 8u + (8 + 12) + (8 + 12) + (8 + 3 * 16000));
  const int fd = ::open(path.c_str(), O_RDONLY);
  FileSource src(fd);
  ASSERT_TRUE(src.read_header());
  // Starts as a real 1 by 1 plane, so reading the empty record has to clear it.
  Plane8 a = make_plane8(1, 1, 0), b;
  ASSERT_TRUE(read_plane_record(src, a));
  EXPECT_FALSE(a.array());
  ASSERT_TRUE(read_plane_record(src, b));
  ::close(fd);
  EXPECT_EQ(b.rows(), 3);
  EXPECT_EQ(b.row(2)[15999], 12);
}

TEST(SpillFolder, PrivateFolderPerHistory) {
  tavelle::test::TempDir dir;
  auto a = make_spill_folder(dir.path());
  auto b = make_spill_folder(dir.path());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.value(), b.value());
  const std::string prefix = "TavelleUndo-" + std::to_string(::getpid()) + "-";
  // Searching backwards from position 0 can match only there, which makes this a starts-with test.
  EXPECT_EQ(a.value().filename().string().rfind(prefix, 0), 0u);
  struct stat st {};
  // lstat describes the entry itself, so a symbolic link to a private folder would not pass for
  // one.
  ASSERT_EQ(::lstat(a.value().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  History h;
  const auto folder = wire_history_memory_policy(h, dir.path());
  EXPECT_EQ(h.spill_dir(), folder.string());
  // 32 MiB.
  EXPECT_EQ(h.spill_min_bytes(), 33554432u);
  History none;
  // With no parent folder the result is an empty path, and the history keeps its empty spill
  // folder.
  EXPECT_TRUE(wire_history_memory_policy(none, dir / "missing").empty());
  EXPECT_TRUE(none.spill_dir().empty());
}

TEST(SpillFolder, SweepRemovesOnlyFoldersOfGoneProcesses) {
  tavelle::test::TempDir dir;
  // A process id that cannot run: beyond the kernel's largest.
  const auto gone = dir / "TavelleUndo-2147483647-1-abc";
  const auto mine = dir / ("TavelleUndo-" + std::to_string(::getpid()) + "-1-abc");
  const auto alive = dir / "TavelleUndo-1-1-abc";  // init runs (or answers "not permitted")
  // Process id 0 needs its own rule: kill(0, 0) addresses the caller's process group and succeeds,
  // which would look like a running owner.
  const auto zero = dir / "TavelleUndo-0-1";
  const auto target = dir / "keep";
  for (const auto& p : {gone, mine, alive, zero, target}) std::filesystem::create_directory(p);
  // A file inside means the sweep has to delete the folder with its contents.
  tavelle::test::write_bytes(gone / "step-1.bin", "x");
  tavelle::test::write_bytes(target / "precious", "x");
  // The name carries the id of a process that cannot run, but the entry is a link. Neither it nor
  // its target may be touched.
  const auto link = dir / "TavelleUndo-2147483646-1-link";
  std::filesystem::create_directory_symlink(target, link);
  // Counts gone and zero; the link is not included.
  EXPECT_EQ(sweep_stale_spill_folders(dir.path()), 2);
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_FALSE(std::filesystem::exists(zero));
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(alive));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(target / "precious"));
}

}  // namespace
