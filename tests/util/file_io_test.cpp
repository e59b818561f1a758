// Writers of files the user named: the destination check every writer shares
// and the clean-up of temporaries a killed save left behind.
#include "util/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A process id that runs no more: a child that has exited and been reaped.
pid_t dead_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(WriteDestination, LinksAreWrittenThroughAndFilesKeepTheirBits) {
  TempDir t;
  const fs::path dir = t.path();
  write_bytes(dir / "kept.svg", "old");
  ::chmod((dir / "kept.svg").c_str(), 0640);
  write_bytes(dir / "real.svg", "old");
  fs::create_symlink("real.svg", dir / "link.svg");  // relative, through a second link
  fs::create_symlink(dir / "link.svg", dir / "link2.svg");
  fs::create_symlink("missing.svg", dir / "dangling.svg");

  struct Case {
    const char* name;
    const char* written;  // the file that holds the bytes afterwards
    mode_t mode;
  } cases[] = {
      {"new.svg", "new.svg", 0644},
      {"kept.svg", "kept.svg", 0640},
      {"link2.svg", "real.svg", 0644},
      {"dangling.svg", "missing.svg", 0644},  // the link's file is made
  };
  for (const Case& c : cases) {
    auto dest = kb::check_write_destination(dir / c.name);
    ASSERT_TRUE(dest) << c.name << ": " << dest.error().message;
    EXPECT_EQ(fs::weakly_canonical(dest->path), fs::weakly_canonical(dir / c.written)) << c.name;
    ASSERT_TRUE(kb::write_file_to_destination(dir / c.name, std::string("new ") + c.name)) << c.name;
    EXPECT_EQ(read_bytes(dir / c.written), std::string("new ") + c.name) << c.name;
    EXPECT_EQ(mode_of(dir / c.written), c.mode) << c.name;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.svg"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.svg"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.svg"));
}

TEST(WriteDestination, RefusalsNameTheFileAndLeaveItAlone) {
  TempDir t;
  const fs::path dir = t.path();
  write_bytes(dir / "locked.svg", "keep");
  ::chmod((dir / "locked.svg").c_str(), 0444);
  // Another user's read-only file, where we may hand it over.
  if (::geteuid() == 0) (void)::chown((dir / "locked.svg").c_str(), 65534, 65534);
  fs::create_directory(dir / "folder.svg");
  fs::create_symlink("loop-b.svg", dir / "loop-a.svg");
  fs::create_symlink("loop-a.svg", dir / "loop-b.svg");

  const std::pair<const char*, std::string> cases[] = {
      {"locked.svg",
       "The file \xE2\x80\x9Clocked.svg\xE2\x80\x9D could not be saved because you don\xE2\x80\x99t have permission."},
      {"folder.svg", "The file \xE2\x80\x9C" "folder.svg\xE2\x80\x9D is not a regular file."},
      {"loop-a.svg", "The file \xE2\x80\x9Cloop-a.svg\xE2\x80\x9D could not be written: Too many levels of symbolic links."},
      {"no-such-folder/x.svg", "The file \xE2\x80\x9Cx.svg\xE2\x80\x9D could not be written: No such file or directory."},
  };
  for (const auto& [name, message] : cases) {
    const kb::Status st = kb::write_file_to_destination(dir / name, "new");
    ASSERT_FALSE(st) << name;
    EXPECT_EQ(st.error().message, message) << name;
  }
  EXPECT_EQ(read_bytes(dir / "locked.svg"), "keep");
  // Nothing but what was there: no temporary left, none named in a message.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST(StaleTemporaries, OnlyOurOwnFilesOfDeadWritersGo) {
  TempDir t;
  const fs::path dir = t.path();
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  write_bytes(dir / "d.svg", "doc");
  const std::pair<std::string, bool> cases[] = {
      {"d.svg.tmp-" + dead + "-990586557", true},
      {"d.svg.tmp-" + dead + "-1", true},
      {"d.svg.tmp-" + alive + "-5", false},    // a writer still running
      {"d.svg.tmp-" + dead + "-7x", false},    // not our pattern
      {"d.svg.tmp-" + dead, false},
      {"e.svg.tmp-" + dead + "-1", false},     // another document's
      {"d.svg.tmp-" + dead + "-8", false},     // a link (made below)
  };
  // The link case by its whole name: a dead pid may itself end in 8.
  const std::string link = "d.svg.tmp-" + dead + "-8";
  for (const auto& [name, gone] : cases)
    if (name != link) write_bytes(dir / name, "partial");
  fs::create_symlink("d.svg", dir / link);
  EXPECT_EQ(kb::remove_stale_temporaries(dir / "d.svg"), 2);
  for (const auto& [name, gone] : cases) EXPECT_EQ(!fs::exists(fs::symlink_status(dir / name)), gone) << name;
  EXPECT_EQ(read_bytes(dir / "d.svg"), "doc");
  EXPECT_EQ(kb::remove_stale_temporaries(dir / "none" / "d.svg"), 0);  // no folder: nothing to do
}

}  // namespace
