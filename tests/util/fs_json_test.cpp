/*
 * Tests helpers that name, copy, delete and rename files, and the JSON layer that writes plain
 * structs to files and reads them back. The small structs in the middle supply free to_json and
 * from_json functions, which the encoder finds through the argument type. Cloning is tested with
 * the same pair, since it goes through JSON as well. The last test replaces the global main queue
 * and has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/fs_utility.h"
#include "util/jsonable.h"
#include "util/manual_queue.h"
#include "util/queue_util.h"

namespace fs = std::filesystem;
using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

TEST(KBFSUtility, UniqueFileNames) {
  TempDir t;
  // An existing name that ends in a slash is made as a folder, the others as files. The number
  // goes before the last extension, so a.tar.gz becomes a.tar_1.gz, and it counts past taken
  // names: with a.svg and a_1.svg present the result is a_2.svg.
  const struct {
    std::vector<const char*> existing;
    const char* asked;
    const char* expected;
  } rows[] = {
      {{}, "a.svg", "a.svg"},
      {{"a.svg"}, "a.svg", "a_1.svg"},
      {{"a.svg", "a_1.svg"}, "a.svg", "a_2.svg"},
      {{"notes", "notes_1"}, "notes", "notes_2"},
      {{"a.tar.gz"}, "a.tar.gz", "a.tar_1.gz"},
      {{"pics/"}, "pics/", "pics_1"},
  };
  for (const auto& r : rows) {
    // A new folder for each row, so files of one row cannot push up the number in another.
    TempDir d;
    for (std::string name : r.existing) {
      if (name.ends_with('/')) fs::create_directory(d / name);
      else write_bytes(d / name, "x");
    }
    EXPECT_EQ(KBFSUtility::kb_unique_file_url(d / r.asked), d / r.expected) << r.asked;
  }
  // A dangling link occupies its name too.
  fs::create_symlink(t / "nowhere", t / "b.svg");
  // fs::exists follows links and calls a dangling one absent, so the name has to be checked
  // without following it.
  EXPECT_EQ(KBFSUtility::kb_unique_file_url(t / "b.svg"), t / "b_1.svg");
}

TEST(KBFSUtility, DuplicateCopiesToTheNextFreeName) {
  TempDir t;
  write_bytes(t / "a.svg", "<svg/>");
  write_bytes(t / "a_1.svg", "other");
  EXPECT_EQ(KBFSUtility::kb_duplicate(t / "a.svg"), t / "a_2.svg");
  EXPECT_EQ(read_bytes(t / "a_2.svg"), "<svg/>");
  EXPECT_EQ(read_bytes(t / "a_1.svg"), "other");

  // Written out instead of EXPECT_THROW because the text of the error is checked too.
  try {
    KBFSUtility::kb_duplicate(std::nullopt);
    FAIL() << "no error";
  } catch (const KBGenericError& e) {
    EXPECT_EQ(e.errorDescription(), "missing url");
  }
  EXPECT_THROW(KBFSUtility::kb_duplicate(t / "missing.svg"), fs::filesystem_error);

  fs::create_directories(t / "set" / "inner");
  write_bytes(t / "set" / "inner" / "f.svg", "deep");
  // A folder is copied with everything below it, and its number goes at the end as there is no
  // extension.
  EXPECT_EQ(KBFSUtility::kb_duplicate(t / "set"), t / "set_1");
  EXPECT_EQ(read_bytes(t / "set_1" / "inner" / "f.svg"), "deep");
}

TEST(KBFSUtility, DeleteAndRename) {
  TempDir t;
  // Deleting something that is not there counts as done, whereas renaming it, at the end of this
  // test, is an error.
  EXPECT_NO_THROW(KBFSUtility::kb_delete_file_url(t / "nothing"));
  fs::create_directories(t / "dir" / "sub");
  write_bytes(t / "dir" / "sub" / "f", "x");
  KBFSUtility::kb_delete_file_url(t / "dir");
  EXPECT_FALSE(fs::exists(t / "dir"));

  write_bytes(t / "old.svg", "old");
  write_bytes(t / "taken.svg", "taken");
  KBFSUtility::kb_rename_file_url(t / "old.svg", "new name.svg");
  EXPECT_EQ(read_bytes(t / "new name.svg"), "old");
  EXPECT_FALSE(fs::exists(t / "old.svg"));
  // Never replaces another file, never leaves the folder.
  EXPECT_THROW(KBFSUtility::kb_rename_file_url(t / "new name.svg", "taken.svg"), fs::filesystem_error);
  // A plain POSIX rename would silently replace the target, so both files are read to show that
  // neither changed.
  EXPECT_EQ(read_bytes(t / "taken.svg"), "taken");
  EXPECT_EQ(read_bytes(t / "new name.svg"), "old");
  // An empty name, the folder itself, its parent and a path that leads out of the folder are all
  // refused.
  for (const char* bad : {"", ".", "..", "../escape.svg"})
    EXPECT_THROW(KBFSUtility::kb_rename_file_url(t / "new name.svg", bad), fs::filesystem_error) << bad;
  EXPECT_THROW(KBFSUtility::kb_rename_file_url(t / "missing", "x"), fs::filesystem_error);
}

namespace {

struct Doc : KBJsonable<Doc> {
  std::string name;
  double size = 0;
  std::vector<int> tags;
};
void to_json(kb::Json& j, const Doc& d) { j = kb::Json{{"name", d.name}, {"size", d.size}, {"tags", d.tags}}; }
// at() throws on a missing key and get_to() on a wrong type; the decode errors tested below depend
// on both.
void from_json(const kb::Json& j, Doc& d) {
  j.at("name").get_to(d.name);
  j.at("size").get_to(d.size);
  j.at("tags").get_to(d.tags);
}

// Encodes as an array, so it is valid JSON that cannot be given as a dictionary.
struct ListDoc : KBJsonable<ListDoc> {};
void to_json(kb::Json& j, const ListDoc&) { j = kb::Json::array({1, 2}); }

// Overrides only json_string; the file writer must follow it.
struct Shouting : KBJsonable<Shouting> {
  std::string json_string() const override { return "{\"LOUD\":true}"; }
};
// Differs from json_string() on purpose, so the file shows which of the two the writer used.
void to_json(kb::Json& j, const Shouting&) { j = kb::Json{{"quiet", true}}; }

// Runs fn and returns the kind of the kjsonable_error it throws; an exception of another type
// passes through and fails the test. If nothing is thrown, the failure is recorded first, so the
// test fails even where url_missing, the filler value returned, was the expected kind.
kjsonable_error::Case json_case(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const kjsonable_error& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no kjsonable_error";
  return kjsonable_error::Case::url_missing;
}

}  // namespace

TEST(KBJsonable, EncodesWritesAndReadsBack) {
  TempDir t;
  Doc d;
  d.name = "caf\xc3\xa9";
  d.size = 2.5;
  d.tags = {3, 1};
  // Compact text with the fields in the order to_json lists them, and the accented letter as raw
  // UTF-8 instead of an escape.
  EXPECT_EQ(d.json_data(), "{\"name\":\"caf\xc3\xa9\",\"size\":2.5,\"tags\":[3,1]}");
  EXPECT_EQ(d.json_string(), d.json_data());
  EXPECT_EQ(d.json_dictionary()["size"], 2.5);

  d.write_json_data(t / "doc.json");
  Doc back = KBJsonableUtility::from_json_url<Doc>(t / "doc.json");
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.tags, d.tags);

  Shouting s;
  s.write_json_string(t / "loud.json");
  EXPECT_EQ(read_bytes(t / "loud.json"), "{\"LOUD\":true}");
}

TEST(KBJsonable, Errors) {
  TempDir t;
  EXPECT_EQ(json_case([] { ListDoc().json_dictionary(); }), kjsonable_error::Case::json_serialize);
  EXPECT_EQ(json_case([] { Doc().write_json_data(std::nullopt); }), kjsonable_error::Case::url_missing);
  EXPECT_EQ(json_case([] { Doc().write_json_string(std::nullopt); }), kjsonable_error::Case::url_missing);
  EXPECT_EQ(json_case([] { KBJsonableUtility::from_json_url<Doc>(std::nullopt); }),
            kjsonable_error::Case::url_missing);
  // A missing file is url_missing, not a read error.
  EXPECT_EQ(json_case([&] { KBJsonableUtility::from_json_url<Doc>(t / "missing.json"); }),
            kjsonable_error::Case::url_missing);

  // Broken or mis-shaped JSON is a decode error, and the file stays as it was.
  for (const char* text : {"{\"name\": \"x\", ", "{\"name\": 1, \"size\": 2, \"tags\": []}", "[]"}) {
    write_bytes(t / "bad.json", text);
    // Decoding reports a different exception type from the cases above, so json_case cannot be
    // used here.
    EXPECT_THROW(KBJsonableUtility::from_json_url<Doc>(t / "bad.json"), kb::PlatformError) << text;
    EXPECT_EQ(read_bytes(t / "bad.json"), text);
  }
  // A failed encode leaves the old file whole.
  write_bytes(t / "keep.json", "{\"good\":1}");
  Doc broken;
  // The byte 0xff never occurs in UTF-8, so encoding throws. It has to do so before keep.json is
  // replaced.
  broken.name = "\xff";
  EXPECT_ANY_THROW(broken.write_json_data(t / "keep.json"));
  EXPECT_EQ(read_bytes(t / "keep.json"), "{\"good\":1}");
  // The two files are bad.json and keep.json; a temporary left by the failed write would make
  // three.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1 + 1);
}

TEST(KBClonableUtility, DeepCopyOrNone) {
  Doc d;
  d.name = "n";
  d.tags = {1, 2};
  auto c = KBClonableUtility::clone(d);
  ASSERT_TRUE(c);
  // Changes the source after cloning: a shared list would show the 3 in the clone too.
  d.tags.push_back(3);
  EXPECT_EQ(c->tags, (std::vector<int>{1, 2}));

  Doc nan_doc;
  nan_doc.size = std::nan("");  // written as null, which does not read back as a number
  // The failure to read back is turned into an empty result and does not reach the caller as an
  // exception.
  EXPECT_FALSE(KBClonableUtility::clone(nan_doc));
}

TEST(KBQueueUtil, RunsAtOnceOnMainThreadElsePosts) {
  // This queue runs work only when told to, so the test decides when posted work happens.
  auto q = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(q);
  bool ran = false;
  KBQueueUtil::kb_mt([&] { ran = true; });
  EXPECT_TRUE(ran);

  bool ran_off = false;
  // get() waits for the other thread, so the post is complete before the checks, and ran_off is
  // written on this thread by runPending().
  std::async(std::launch::async, [&] { KBQueueUtil::kb_mt([&] { ran_off = true; }); }).get();
  EXPECT_FALSE(ran_off);
  // Just one job: the first call ran directly and left nothing in the queue.
  EXPECT_EQ(q->runPending(), 1u);
  EXPECT_TRUE(ran_off);
  // If left in place, later tests would post into this queue.
  kb::MainQueue::setCurrent(nullptr);
}
