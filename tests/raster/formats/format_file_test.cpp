// Whole-file reading and writing: a missing and an empty file read alike,
// and a write that fails part-way leaves the old file whole and no
// temporary behind. Path helpers.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "raster/document/conventions.h"
#include "raster/formats/format_file.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavelle::test::TempDir;

// Takes over the string and frees it, so the path checks can be written on one line. A null result
// becomes "<null>", which keeps it distinct from an empty string.
std::string take(char* s) {
  std::string out = s ? s : "<null>";
  std::free(s);
  return out;
}

TEST(FormatFile, ReadsWholeFilesAndRefusesMissingAndEmptyAlike) {
  TempDir dir;
  // The buffer starts with a false pointer and size, so the checks below prove that a failed read
  // clears both. A caller could otherwise free or read a stale pointer.
  TesselByteBuffer buf{reinterpret_cast<uint8_t*>(1), 7};
  EXPECT_EQ(tessel_read_file_bytes((dir / "missing").c_str(), &buf), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(buf.data, nullptr);
  EXPECT_EQ(buf.size, 0u);
  tavelle::test::write_bytes(dir / "empty", "");
  EXPECT_EQ(tessel_read_file_bytes((dir / "empty").c_str(), &buf), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // A null path is a mistake by the caller and gets its own code, unlike a path that leads to no
  // usable file.
  EXPECT_EQ(tessel_read_file_bytes(nullptr, &buf), TESSEL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(tessel_read_file_bytes(dir.path().c_str(), &buf), TESSEL_ERROR_UNSUPPORTED_FORMAT);  // a folder

  const std::string content = "bytes\0with a zero";
  ASSERT_EQ(tessel_write_file_bytes((dir / "f").c_str(), reinterpret_cast<const uint8_t*>(content.data()),
                                    content.size()),
            TESSEL_OK);
  ASSERT_EQ(tessel_read_file_bytes((dir / "f").c_str(), &buf), TESSEL_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data), buf.size), content);
  // The bytes are handed over to the caller, who releases them with free.
  std::free(buf.data);
}

TEST(FormatFile, WriteRefusals) {
  TempDir dir;
  EXPECT_EQ(tessel_write_file_bytes(nullptr, nullptr, 0), TESSEL_ERROR_INVALID_ARGUMENT);
  // Null data is refused only when there are bytes to take from it; with a count of 0 it is
  // accepted, as shown below.
  EXPECT_EQ(tessel_write_file_bytes((dir / "x").c_str(), nullptr, 1), TESSEL_ERROR_INVALID_ARGUMENT);
  // Folders missing from the path are not created; the write fails instead.
  EXPECT_EQ(tessel_write_file_bytes((dir / "no/such/folder/x").c_str(), reinterpret_cast<const uint8_t*>("a"), 1),
            TESSEL_ERROR_IO);
  // n = 0 leaves an empty file.
  ASSERT_EQ(tessel_write_file_bytes((dir / "zero").c_str(), nullptr, 0), TESSEL_OK);
  EXPECT_EQ(fs::file_size(dir / "zero"), 0u);
}

// A write cut short by the file-size limit (which holds for every user, root
// included) must not touch the file it was to replace.
TEST(FormatFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path target = dir / "image.gif";
  tavelle::test::write_bytes(target, "the old content");
  // Sets the mode to 0640 so that the last check can tell kept permissions from freshly assigned
  // ones.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored,
  // the write call returns an error that the code under test can handle.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the soft
  // one again afterwards. 4096 lets the write of 100000 bytes begin but not finish.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string big(100000, 'x');
  // The result is kept and checked only after the limit and the handler are restored, since both
  // apply to the whole process and would affect later tests.
  const int rc = tessel_write_file_bytes(target.c_str(), reinterpret_cast<const uint8_t*>(big.data()), big.size());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(rc, TESSEL_ERROR_IO);
  EXPECT_EQ(tavelle::test::read_bytes(target), "the old content");
  int entries = 0;
  // The target is the only file the test made, so a second entry could only come from the failed
  // write.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "a temporary was left behind";

  // A successful replacement keeps the old file's permissions.
  ASSERT_EQ(tessel_write_file_bytes(target.c_str(), reinterpret_cast<const uint8_t*>("new"), 3), TESSEL_OK);
  EXPECT_EQ(tavelle::test::read_bytes(target), "new");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The extension is compared with the end of the path without regard to case, and its dot takes
// part: "image.pct" ends in "pct", not ".ct". A path shorter than the extension cannot match, and
// an empty extension matches any path.
TEST(FormatFile, PathHelpers) {
  EXPECT_TRUE(tessel_path_has_extension("/a/IMAGE.TGA", ".tga"));
  EXPECT_FALSE(tessel_path_has_extension("/a/image.pct", ".ct"));
  EXPECT_FALSE(tessel_path_has_extension(".ct", ".tct"));
  EXPECT_TRUE(tessel_path_has_extension("x", ""));
  EXPECT_FALSE(tessel_path_has_extension(nullptr, ".x"));

  // The root keeps its slash, since cutting it off would leave an empty path; a bare name yields
  // the current folder.
  EXPECT_EQ(take(tessel_directory_path_for_path("/file")), "/");
  EXPECT_EQ(take(tessel_directory_path_for_path("file")), ".");
  EXPECT_EQ(take(tessel_directory_path_for_path("/a/b/c.gif")), "/a/b");
  EXPECT_EQ(take(tessel_directory_path_for_path(nullptr)), "<null>");

  // Exactly one slash separates the parts, whether or not the folder ends in one. An empty folder
  // adds none, because "/b" would point to the root.
  EXPECT_EQ(take(tessel_join_directory_name("/a/", "b")), "/a/b");
  EXPECT_EQ(take(tessel_join_directory_name("/a", "b")), "/a/b");
  EXPECT_EQ(take(tessel_join_directory_name("", "b")), "b");
  EXPECT_EQ(take(tessel_join_directory_name(nullptr, "b")), "<null>");
}

}  // namespace
