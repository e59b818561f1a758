/*
 * Exercises the key-value store kb::Defaults against a real JSON file in a temporary folder. The
 * fixture gives each test an empty folder and a path at which no file exists yet, and the test
 * builds one or more stores over that path. Results are checked by opening the file again, by
 * parsing its raw bytes or through a second store, so the state on disk counts as much as the
 * state in memory. The last test works without the fixture on the shared standard store, whose
 * root folder must be redirected before the store is first asked for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/defaults.h"
#include "util/paths.h"

namespace fs = std::filesystem;
using kb::Defaults;
using kb::Json;
using tavelle::test::TempDir;

namespace {

class DefaultsTest : public ::testing::Test {
 protected:
  // Must stay above file, which is built from it: members are initialised in the order they are
  // declared.
  TempDir dir;
  fs::path file = dir / "defaults.json";
};

}  // namespace

TEST_F(DefaultsTest, EveryKindSurvivesReloadFromDisk) {
  // The odd 123 milliseconds would show a store that keeps whole seconds only.
  const kb::WallTime when{std::chrono::milliseconds(1700000000123)};
  // Holds 0 and 255, which neither a C string nor plain UTF-8 text could carry.
  const kb::Bytes bytes{0, 1, 2, 255, 'a'};
  {
    // The block ends this store before the next one opens, so the values checked below come from
    // the file.
    Defaults d(file);
    ASSERT_TRUE(d.setBool("NorvFlag", true).ok());
    ASSERT_TRUE(d.setInt("norv_count", -42).ok());
    ASSERT_TRUE(d.setDouble("lv.tool.size", 2.5).ok());
    ASSERT_TRUE(d.setString("settings", "{\"a\":1}").ok());
    ASSERT_TRUE(d.setData("blob", bytes).ok());
    ASSERT_TRUE(d.setDate("FirstLaunchDate", when).ok());
    ASSERT_TRUE(d.setArray("list", Json::array({1, "two"})).ok());
    ASSERT_TRUE(d.setDictionary("dict", Json{{"z", 1}, {"a", 2}}).ok());
  }
  Defaults d(file);
  EXPECT_EQ(d.boolValue("NorvFlag"), true);
  EXPECT_EQ(d.intValue("norv_count"), -42);
  EXPECT_EQ(d.doubleValue("lv.tool.size"), 2.5);
  EXPECT_EQ(d.stringValue("settings"), "{\"a\":1}");
  EXPECT_EQ(d.dataValue("blob"), bytes);
  ASSERT_TRUE(d.dateValue("FirstLaunchDate"));
  // Compared within a microsecond, which leaves room for rounding in the stored form.
  EXPECT_NEAR(std::chrono::duration<double>(*d.dateValue("FirstLaunchDate") - when).count(), 0.0, 1e-6);
  EXPECT_EQ(d.arrayValue("list"), Json::array({1, "two"}));
  // Key order of dictionaries is kept.
  EXPECT_EQ(d.dictionaryValue("dict")->dump(), "{\"z\":1,\"a\":2}");

  // Kinds do not leak into each other.
  EXPECT_FALSE(d.stringValue("NorvFlag"));
  EXPECT_FALSE(d.dateValue("blob"));
  EXPECT_FALSE(d.dictionaryValue("blob"));
  EXPECT_FALSE(d.dataValue("missing"));
  // Numbers do convert between kinds: 2.5 read as an integer loses its fraction and gives 2.
  EXPECT_EQ(d.intValue("lv.tool.size"), 2);
  EXPECT_EQ(d.boolOr("missing", true), true);
}

TEST_F(DefaultsTest, FileIsPlainJsonReadableByAnotherProcess) {
  Defaults d(file);
  ASSERT_TRUE(d.setString("norv_mcp_enabled", "yes").ok());
  auto parsed = Json::parse(tavelle::test::read_bytes(file));
  EXPECT_EQ(parsed["norv_mcp_enabled"], "yes");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the file itself: no temporary files left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(DefaultsTest, ObserversPerKeyAndForAllKeysUntilUnsubscribed) {
  Defaults d(file);
  std::vector<std::string> per_key, all;
  auto a = d.observe("k", [&](const std::string& key, const Json& v) { per_key.push_back(key + "=" + v.dump()); });
  auto b = d.observeAll([&](const std::string& key, const Json& v) { all.push_back(key + "=" + v.dump()); });
  ASSERT_TRUE(d.setInt("k", 1).ok());
  ASSERT_TRUE(d.setInt("other", 2).ok());
  // Observers are told of a removal as a change to null, hence k=null below.
  ASSERT_TRUE(d.remove("k").ok());
  EXPECT_EQ(per_key, (std::vector<std::string>{"k=1", "k=null"}));
  EXPECT_EQ(all, (std::vector<std::string>{"k=1", "other=2", "k=null"}));
  a.cancel();
  ASSERT_TRUE(d.setInt("k", 3).ok());
  // The cancelled observer stays at two calls while the other one goes from three to four.
  EXPECT_EQ(per_key.size(), 2u);
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(DefaultsTest, ReloadPicksUpAnotherWriterAndNotifiesChangedKeysOnly) {
  Defaults mine(file);
  ASSERT_TRUE(mine.setInt("same", 1).ok());
  ASSERT_TRUE(mine.setInt("changed", 1).ok());
  ASSERT_TRUE(mine.setInt("gone", 1).ok());
  std::vector<std::string> seen;
  // Subscribed after the three sets above, so seen holds only what comes later.
  auto sub = mine.observeAll([&](const std::string& key, const Json& v) { seen.push_back(key + "=" + v.dump()); });
  {
    Defaults theirs(file);
    ASSERT_TRUE(theirs.setInt("changed", 2).ok());
    ASSERT_TRUE(theirs.remove("gone").ok());
    ASSERT_TRUE(theirs.setInt("new", 3).ok());
  }
  mine.reload();
  // The key same is absent because its value did not change. Removals are announced last: gone
  // follows new, although it was removed before new was added.
  EXPECT_EQ(seen, (std::vector<std::string>{"changed=2", "new=3", "gone=null"}));
  EXPECT_EQ(mine.intValue("changed"), 2);
  EXPECT_FALSE(mine.contains("gone"));
}

TEST_F(DefaultsTest, MalformedFileGivesEmptyStoreAndIsKeptUntilNextSet) {
  const struct {
    const char* name;
    // A std::string with an explicit length, because the binary case begins with a zero byte that
    // would end a C string.
    std::string text;
  } cases[] = {
      {"truncated", "{\"a\": 1, \"b\": "},
      {"not an object", "[1, 2, 3]"},
      {"binary", std::string("\x00\xff\xfe{", 4)},
      {"too deep", std::string(2000, '[') + std::string(2000, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavelle::test::write_bytes(file, c.text);
    // Clears the copy left by the previous case, so the one found below must come from this load.
    fs::remove(fs::path(file.string() + ".bad"));
    Defaults d(file);
    EXPECT_TRUE(d.snapshot().empty());
    EXPECT_EQ(tavelle::test::read_bytes(file), c.text);  // untouched by loading
    EXPECT_EQ(tavelle::test::read_bytes(file.string() + ".bad"), c.text);
    ASSERT_TRUE(d.setInt("fresh", 1).ok());
    // The first set replaces the malformed text with a file holding just the new key; the .bad
    // copy stays as the only record of the old content.
    EXPECT_EQ(Json::parse(tavelle::test::read_bytes(file)), Json({{"fresh", 1}}));
    EXPECT_EQ(tavelle::test::read_bytes(file.string() + ".bad"), c.text);
  }
}

TEST_F(DefaultsTest, RejectsValuesOfTheWrongShape) {
  Defaults d(file);
  EXPECT_FALSE(d.setArray("a", Json::object()).ok());
  EXPECT_FALSE(d.setDictionary("d", Json::array()).ok());
  // JSON has no way to write NaN, so the setter has to refuse it.
  EXPECT_FALSE(d.setDouble("n", std::nan("")).ok());
  EXPECT_FALSE(d.contains("a"));
  // A string that is not UTF-8 cannot be written as JSON: reported, not lost silently.
  EXPECT_FALSE(d.setString("s", "\xff\xfe").ok());
}

TEST(DefaultsStandard, LivesInTheConfigFolder) {
  TempDir t;
  // Must come before standard(), so that the store is placed below the temporary folder.
  kb::ScopedPathsRoot root(t.path());
  // Drops a shared store that an earlier test may have made under another root.
  Defaults::setStandard(nullptr);
  auto d = Defaults::standard();
  EXPECT_EQ(d->filePath(), t.path() / "config" / "tavelle" / "defaults.json");
  ASSERT_TRUE(d->setBool("x", true).ok());
  EXPECT_TRUE(fs::exists(d->filePath()));
  // Later tests must not be handed a store whose folder is deleted when t goes.
  Defaults::setStandard(nullptr);
}
