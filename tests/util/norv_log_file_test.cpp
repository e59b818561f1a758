/*
 * Checks a log writer that puts each line into a file for this launch, into latest.log beside it
 * and into a copy in an external folder. Tests build it from options that point into a temporary
 * folder, log some lines and call flush() before reading, so that the lines have reached the
 * files. A fake clock fixes the time stamps and the launch file names. The remaining tests prepare
 * the folders beforehand, with old files, blocked paths or links, because creating the writer is
 * what chooses the folders and prunes them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/concat.h"
#include "util/norv_log_file.h"
#include "util/time_format.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

namespace {

// Splits at line feeds. Text after the last one is not returned but reported as a failure, so a
// half-written line cannot pass unseen.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::string text = read_bytes(p), line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_TRUE(line.empty()) << "last line without line feed: " << line;
  return out;
}

class NorvLogFileTest : public ::testing::Test {
 protected:
  // Keeps the three target folders inside the temporary folder. A test can block or prepare one of
  // them before create(), or change a field of the returned options.
  NorvLogFile::Options options() {
    NorvLogFile::Options o;
    o.support_dir = dir / "support";
    o.fallback_dir = dir / "tmp";
    o.external_dir = dir / "norvane-debug";
    o.clock = clock;
    // Gives the header its v1.4 (88).
    o.bundle = kb::Bundle(kb::Json{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "88"}});
    o.print_paths = false;
    return o;
  }
  // The time a line logged now would carry; call it before advancing the clock.
  std::string stamp() { return kb::format_local_time(clock->wallNow(), "HH:mm:ss.SSS"); }
  fs::path logs() { return dir / "support" / "NorvaneMac" / "logs"; }

  TempDir dir;
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>();
};

}  // namespace

TEST_F(NorvLogFileTest, RepeatsCollapseIntoACountLine) {
  auto f = NorvLogFile::create(options());
  const std::string launch = kb::format_local_time(clock->wallNow(), "yyyyMMdd-HHmmss");
  const std::string s1 = stamp();
  // The first message is written at once and the other four are only counted. Nothing more appears
  // until a different message arrives.
  for (int i = 0; i < 5; ++i) {
    f->log("OPEN", "doc.svg");
    clock->advance(1s);
  }
  const std::string s2 = stamp();
  // Ends the run, so the count line is written now, just before this one, and carries the time
  // five seconds after the first.
  f->log("AI", "done");
  f->log("AI", "tail");
  f->log("AI", "tail");  // a run still going on: never summarised
  f->flush();

  // Eight calls leave four lines after the header. The x5 counts the whole run, including the
  // message already written in full.
  const std::vector<std::string> expected = {
      "=== NorvaneMac launch " + launch + " \xe2\x80\x94 v1.4 (88) ===",
      s1 + " [OPEN] doc.svg",
      s2 + " [OPEN] doc.svg (x5)",  // stamped with the message that ended the run
      s2 + " [AI] done",
      s2 + " [AI] tail",
  };
  EXPECT_EQ(f->launch_path(), logs() / ("launch-" + launch + ".log"));
  EXPECT_EQ(f->latest_path(), (logs() / "latest.log").string());
  EXPECT_EQ(f->external_path(), dir / "norvane-debug" / "latest.log");
  EXPECT_EQ(lines_of(f->launch_path()), expected);
  EXPECT_EQ(lines_of(f->latest_path()), expected);
  EXPECT_EQ(lines_of(f->external_path()), expected);
}

TEST_F(NorvLogFileTest, SameMessageUnderTwoTagsIsNotCollapsed) {
  auto f = NorvLogFile::create(options());
  f->log("JS", "x");
  f->log("JSERR", "x");
  f->log("JS", "x");
  f->flush();
  auto lines = lines_of(f->launch_path());
  // The header and all three messages: a repeat needs the same tag as well as the same text.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[3].ends_with(" [JS] x"));
}

TEST_F(NorvLogFileTest, HeaderWithoutBuildReadsQuestionMark) {
  auto o = options();
  o.bundle = kb::Bundle(kb::Json{{"CFBundleShortVersionString", "2.0"}});
  auto f = NorvLogFile::create(o);
  f->flush();
  EXPECT_TRUE(lines_of(f->launch_path()).at(0).ends_with(" \xe2\x80\x94 v2.0 (?) ==="));
}

TEST_F(NorvLogFileTest, KeepsTheTwentyNewestLaunchFiles) {
  fs::create_directories(logs());
  // File number i is dated i hours after this point, so a higher number is newer. Even number 24
  // is 76 hours old, older than the launch file about to be made.
  const auto base = fs::file_time_type::clock::now() - 100h;
  for (int i = 0; i < 25; ++i) {
    fs::path p = logs() / ("launch-old" + std::to_string(i) + ".log");
    write_bytes(p, "old");
    fs::last_write_time(p, base + std::chrono::hours(i));
  }
  // None of these names has the form of a launch file. They are dated before all the old launch
  // files, so pruning by age alone would take them first.
  for (const char* keep : {"latest.log", "notes.txt", "launch-x.txt", ".launch-hidden.log", "other.log"}) {
    write_bytes(logs() / keep, "keep");
    fs::last_write_time(logs() / keep, base - 200h);
  }
  // Pruning happens here. With the new launch file there are 26, and the limit of 20 removes the
  // six oldest, numbers 0 to 5.
  auto f = NorvLogFile::create(options());
  f->flush();
  // The new launch file plus the 19 newest old ones.
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(fs::exists(logs() / ("launch-old" + std::to_string(i) + ".log")), i >= 6) << i;
  EXPECT_TRUE(fs::exists(f->launch_path()));
  for (const char* keep : {"notes.txt", "launch-x.txt", ".launch-hidden.log", "other.log"})
    EXPECT_EQ(read_bytes(logs() / keep), "keep") << keep;
  EXPECT_NE(read_bytes(logs() / "latest.log"), "keep");  // latest.log is emptied and rewritten, not pruned
}

TEST_F(NorvLogFileTest, TwoLaunchesInOneSecondKeepSeparateFiles) {
  auto first = NorvLogFile::create(options());
  first->log("APP", "first launch");
  first->flush();
  // The clock has not moved, so the name made from the time is already taken and another must be
  // found.
  auto second = NorvLogFile::create(options());
  second->log("APP", "second launch");
  second->flush();
  ASSERT_NE(first->launch_path(), second->launch_path());
  // The other name must keep the launch- prefix and the .log ending, or pruning would pass over
  // it.
  EXPECT_TRUE(second->launch_path().filename().string().starts_with("launch-"));
  EXPECT_EQ(second->launch_path().extension(), ".log");
  // Header and one line: the second launch did not write into the first one's file.
  EXPECT_EQ(lines_of(first->launch_path()).size(), 2u);
  EXPECT_TRUE(lines_of(first->launch_path()).back().ends_with("first launch"));
  EXPECT_TRUE(lines_of(second->launch_path()).back().ends_with("second launch"));
}

TEST_F(NorvLogFileTest, UnusableSupportFolderFallsBackToTemporaryFolder) {
  // A file in this place makes it impossible to create the logs folder below it.
  write_bytes(dir / "support", "a file, not a folder");
  auto f = NorvLogFile::create(options());
  f->log("APP", "hello");
  f->flush();
  EXPECT_EQ(f->logs_dir(), dir / "tmp" / "NorvaneMac" / "logs");
  EXPECT_TRUE(lines_of(f->latest_path()).back().ends_with("[APP] hello"));
}

TEST_F(NorvLogFileTest, ExternalCopyIsPrivateAndNeverFollowsLinks) {
  // A link planted as the external folder: no external copy, other files fine.
  fs::create_directory(dir / "elsewhere");
  // Writing through this link would put the log into a folder chosen by whoever made the link.
  fs::create_directory_symlink(dir / "elsewhere", dir / "norvane-debug");
  {
    auto f = NorvLogFile::create(options());
    f->log("APP", "x");
    f->flush();
    // An empty path tells the caller that there is no external copy; the other two files go on as
    // usual.
    EXPECT_TRUE(f->external_path().empty());
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(lines_of(f->launch_path()).size(), 2u);
    EXPECT_EQ(lines_of(f->latest_path()).size(), 2u);
  }
  fs::remove(dir / "norvane-debug");

  // A link planted as latest.log is replaced by a file; its target is untouched.
  fs::create_directory(dir / "norvane-debug", dir.path());
  write_bytes(dir / "victim", "precious");
  // Opening this name for writing in the ordinary way would follow the link and overwrite victim.
  fs::create_symlink(dir / "victim", dir / "norvane-debug" / "latest.log");
  auto f = NorvLogFile::create(options());
  f->log("APP", "y");
  f->flush();
  EXPECT_EQ(read_bytes(dir / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(f->external_path()));
  EXPECT_EQ(lines_of(f->external_path()).size(), 2u);
  struct stat st;
  ASSERT_EQ(::stat((dir / "norvane-debug").c_str(), &st), 0);
  // Only the owner may enter or list the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NorvLogFileTest, LinesFromManyThreadsAllArrive) {
  auto f = NorvLogFile::create(options());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each pair of tag and number occurs once, so no line can be taken for a repeat and folded
      // away, whatever order the threads run in.
      for (int i = 0; i < 20; ++i) f->log(kb::concat("T", std::to_string(t)), std::to_string(i));
    });
  // All log calls must have returned before flush(), or late lines would be missing from the
  // count.
  for (auto& t : threads) t.join();
  f->flush();
  // One header and 4 times 20 messages.
  EXPECT_EQ(lines_of(f->launch_path()).size(), 1u + 80u);
}
