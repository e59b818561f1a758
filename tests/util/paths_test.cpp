/*
 * Checks where the application's folders are placed and how private folders are made. A scoped
 * root override moves every folder under a temporary directory; without one, the XDG variables,
 * the home folder and TMPDIR decide. The remaining tests check that private folders end up with
 * mode 0700 and that links, plain files and unsuitable subfolder names are refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.h"
#include "util/paths.h"
#include "tests/util/util_test_helpers.h"

namespace fs = std::filesystem;
using tavelle::test::ScopedEnv;
using tavelle::test::TempDir;

namespace {

// Uses lstat so that a symbolic link reports its own mode, not that of its target. The mask drops
// the file type bits and keeps the permission, setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

}  // namespace

TEST(Paths, RootOverrideMovesEveryFolder) {
  TempDir t;
  kb::ScopedPathsRoot root(t.path());
  EXPECT_EQ(kb::Paths::appSupport().value(), t.path() / "data" / "Tavelle");
  EXPECT_EQ(kb::Paths::config().value(), t.path() / "config" / "tavelle");
  auto tmp = kb::Paths::tempDir();
  ASSERT_TRUE(tmp.ok()) << tmp.error().message;
  EXPECT_EQ(*tmp, t.path() / "tmp" / ("tavelle-" + std::to_string(geteuid())));
  EXPECT_EQ(mode_of(*tmp), 0700u);
}

TEST(Paths, XdgVariablesAndHomeFallback) {
  // An override still in force could decide the folders in place of the variables set below.
  ASSERT_FALSE(kb::Paths::rootOverride());
  {
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv conf("XDG_CONFIG_HOME", "/x/conf");
    EXPECT_EQ(kb::Paths::appSupport().value(), fs::path("/x/data/Tavelle"));
    EXPECT_EQ(kb::Paths::config().value(), fs::path("/x/conf/tavelle"));
  }
  {
    // Relative values do not count; the home folder's defaults apply.
    ScopedEnv home("HOME", "/h/me");
    ScopedEnv data("XDG_DATA_HOME", "relative");
    // A null value unsets the variable, so this block covers both ways to reach the default: a
    // relative value for data and a missing one for config.
    ScopedEnv conf("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(kb::Paths::appSupport().value(), fs::path("/h/me/.local/share/Tavelle"));
    EXPECT_EQ(kb::Paths::config().value(), fs::path("/h/me/.config/tavelle"));
  }
}

TEST(Paths, TempDirUnderTmpdirWhenNoRoot) {
  TempDir t;
  ScopedEnv tmpdir("TMPDIR", t.path().c_str());
  auto dir = kb::Paths::tempDir();
  ASSERT_TRUE(dir.ok()) << dir.error().message;
  EXPECT_EQ(dir->parent_path(), t.path());
  EXPECT_EQ(mode_of(*dir), 0700u);
}

TEST(Paths, PrivateDirRefusesLinksAndTightensMode) {
  TempDir t;
  // A symbolic link planted where the folder should be is refused, even when
  // it points at a folder of ours.
  fs::create_directory(t / "real");
  fs::create_directory_symlink(t / "real", t / "link");
  auto st = kb::Paths::ensurePrivateDir(t / "link");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message.find("link"), std::string::npos);

  // A plain file is refused.
  tavelle::test::write_bytes(t / "file", "x");
  EXPECT_FALSE(kb::Paths::ensurePrivateDir(t / "file").ok());

  // An existing folder of ours that others can enter is made private.
  fs::create_directory(t / "open");
  ::chmod((t / "open").c_str(), 0777);
  // chmod sets 0777 outright, whereas the mode from create_directory is cut by the umask. Finding
  // 0700 afterwards shows that the call changed an existing folder.
  ASSERT_TRUE(kb::Paths::ensurePrivateDir(t / "open").ok());
  EXPECT_EQ(mode_of(t / "open"), 0700u);
}

TEST(Paths, TempSubdirIsPrivateAndRejectsPathNames) {
  TempDir t;
  kb::ScopedPathsRoot root(t.path());
  auto sub = kb::Paths::tempSubdir("norvane-debug");
  ASSERT_TRUE(sub.ok()) << sub.error().message;
  EXPECT_EQ(sub->filename(), "norvane-debug");
  EXPECT_EQ(mode_of(*sub), 0700u);
  // Each of these would lead to the temp folder itself, its parent or a nested path instead of one
  // direct child.
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(kb::Paths::tempSubdir(bad).ok()) << bad;
}
