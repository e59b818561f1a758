/*
 * Tests the folders built in the user's home from bundled resources, and the choice of free file
 * names. Every test starts with two temporary directories, one standing in for the home and one
 * for the bundle, and static overrides point the code under test at them. The folder tests call
 * create_urls() and read the result from disk, because its contract lies in which copies are
 * refreshed and which survive a repeated call.
 */
#include "app/user_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"
#include "util/paths.h"

namespace {

using tavelle::test::TempDir;

struct FoldersFixture : ::testing::Test {
  TempDir home;
  TempDir bundle;
  // Must stay below home: members are initialised in declaration order, so home.path() is valid
  // here, and this override is destroyed before the directory it names.
  kb::ScopedPathsRoot root{home.path()};
  void SetUp() override {
    std::filesystem::create_directories(bundle.path() / "pallum" / "js");
    std::ofstream(bundle.path() / "pallum" / "js" / "main.js") << "v1";
    std::filesystem::create_directories(bundle.path() / "resourcex" / "sample");
    std::ofstream(bundle.path() / "resourcex" / "sample" / "sample.svg") << "<svg/>";
    NorvURLUtility::set_resources_directory_override(bundle.path());
  }
  // The override is static state that outlives the fixture, so without this reset later tests
  // would still look in this bundle.
  void TearDown() override { NorvURLUtility::set_resources_directory_override(std::nullopt); }
};

TEST_F(FoldersFixture, DataFolderPallumRefreshedSampleCopiedOnce) {
  ASSERT_TRUE(NorvURLUtility::create_urls());
  const auto data = home.path() / "data" / "Tavelle" / "NorvData";
  EXPECT_TRUE(std::filesystem::is_directory(data / "EditorPref"));
  EXPECT_EQ(tavelle::test::read_bytes(data / "pallum" / "js" / "main.js"), "v1");
  EXPECT_EQ(NorvURLUtility::pallum_url(), data / "pallum");
  const auto sample = home.path() / "Documents" / "sample" / "sample.svg";
  EXPECT_EQ(tavelle::test::read_bytes(sample), "<svg/>");

  // Second launch: pallum replaced, the user's sample untouched; a stray file
  // in the old pallum copy is gone.
  std::ofstream(data / "pallum" / "stray.txt") << "x";
  std::ofstream(bundle.path() / "pallum" / "js" / "main.js") << "v2";
  // Differs from the bundled "<svg/>", so a second copy over it would show.
  std::ofstream(sample) << "<svg>mine</svg>";
  ASSERT_TRUE(NorvURLUtility::create_urls());
  EXPECT_EQ(tavelle::test::read_bytes(data / "pallum" / "js" / "main.js"), "v2");
  EXPECT_FALSE(std::filesystem::exists(data / "pallum" / "stray.txt"));
  EXPECT_EQ(tavelle::test::read_bytes(sample), "<svg>mine</svg>");

  // Deleted sample comes back.
  std::filesystem::remove_all(home.path() / "Documents" / "sample");
  ASSERT_TRUE(NorvURLUtility::create_urls());
  EXPECT_TRUE(std::filesystem::exists(sample));
}

TEST_F(FoldersFixture, PallumLinkIsRemovedNotFollowed) {
  const auto data = home.path() / "data" / "Tavelle" / "NorvData";
  std::filesystem::create_directories(data);
  TempDir elsewhere;
  std::ofstream(elsewhere / "keep.txt") << "keep";
  std::filesystem::create_directory_symlink(elsewhere.path(), data / "pallum");
  ASSERT_TRUE(NorvURLUtility::create_urls());
  // Had the old folder been cleared through the link, this file would be gone.
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "keep.txt"));
  EXPECT_FALSE(std::filesystem::is_symlink(data / "pallum"));
}

TEST_F(FoldersFixture, UniqueUrl) {
  const auto dir = home.path();
  EXPECT_EQ(VostFSUtility::unique_url(dir / "picture.png"), dir / "picture.png");
  std::ofstream(dir / "picture.png") << "";
  std::ofstream(dir / "picture_1.png") << "";
  // The plain name and _1 are both taken, so the counter moves on to 2; the number goes before the
  // extension.
  EXPECT_EQ(VostFSUtility::unique_url(dir / "picture.png"), dir / "picture_2.png");
  std::ofstream(dir / "notes") << "";
  EXPECT_EQ(VostFSUtility::unique_url(dir / "notes"), dir / "notes_1");
}

}  // namespace
