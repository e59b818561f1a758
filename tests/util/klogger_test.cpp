/*
 * Checks a logger that filters messages by level, puts a tag in front and passes them to a log,
 * and that can export recent entries to a text file. The fixture chains a fake clock, a private
 * log and a logger, and texts() reads back what arrived at the end of that chain. Time moves when
 * a test advances the clock, which makes time filters and file names predictable. The export tests
 * redirect the root folder first, so their files land in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/klogger.h"
#include "util/paths.h"
#include "util/time_format.h"

namespace fs = std::filesystem;
using tavelle::test::TempDir;

namespace {

class KLoggerTest : public ::testing::Test {
 protected:
  // clock is set by its own initialiser before this runs, although it is declared further down.
  KLoggerTest() : log(clock) { log.setEchoToStderr(false); }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto& e : log.entries().value()) out.push_back(e.composedMessage);
    return out;
  }

  // The order of these three matters: the log is built from the clock and the logger refers to the
  // log.
  std::shared_ptr<kb::FakeClock> clock = std::make_shared<kb::FakeClock>();
  kb::UnifiedLog log;
  KLogger logger{log};
};

// In rising order of severity, so a threshold cuts off the front of the list.
constexpr klog_level kAll[] = {klog_level::debug,    klog_level::info,  klog_level::base, klog_level::warning,
                               klog_level::error,    klog_level::critical, klog_level::fault};

}  // namespace

TEST_F(KLoggerTest, LevelsTagsAndLogTypes) {
  // Seven levels share five log types: warning is stored as error, and critical as fault. Only the
  // tag in the text keeps those pairs apart, and base has no tag.
  const struct {
    klog_level level;
    const char* text;
    kb::LogType type;
  } rows[] = {
      {klog_level::debug, "DEBUG m", kb::LogType::debug},   {klog_level::info, "INFO m", kb::LogType::info},
      {klog_level::base, "m", kb::LogType::default_},       {klog_level::warning, "WARN m", kb::LogType::error},
      {klog_level::error, "ERR m", kb::LogType::error},     {klog_level::critical, "CRIT m", kb::LogType::fault},
      {klog_level::fault, "FAULT m", kb::LogType::fault},
  };
  for (const auto& r : rows) {
    log.clear();
    logger.generic_log("m", r.level);
    auto entries = log.entries().value();
    ASSERT_EQ(entries.size(), 1u) << r.text;
    EXPECT_EQ(entries[0].composedMessage, r.text);
    EXPECT_EQ(entries[0].type, r.type) << r.text;
  }
  // The message is an argument, never a format.
  log.clear();
  // Used as a printf format, this text would ask for arguments that do not exist.
  logger.generic_log("100%s %d", klog_level::warning);
  EXPECT_EQ(texts(), std::vector<std::string>{"WARN 100%s %d"});
}

TEST_F(KLoggerTest, PrdDropsDebugAndInfoDevKeepsAll) {
  EXPECT_EQ(logger.env(), kapp_env::dev);
  EXPECT_EQ(logger.logLevel(), klog_level::debug);
  for (auto l : kAll) logger.generic_log("x", l);
  EXPECT_EQ(texts().size(), 7u);

  log.clear();
  // Raises the threshold to base, which drops the first two of the seven levels and leaves five.
  logger.configure(kapp_env::prd);
  EXPECT_EQ(logger.logLevel(), klog_level::base);
  for (auto l : kAll) logger.generic_log("x", l);
  EXPECT_EQ(texts(), (std::vector<std::string>{"x", "WARN x", "ERR x", "CRIT x", "FAULT x"}));

  log.clear();
  logger.configure(kapp_env::dev);
  logger.xdebug("d");
  EXPECT_EQ(texts(), std::vector<std::string>{"DEBUG d"});
}

TEST_F(KLoggerTest, NamedOperationsUseTheirLevels) {
  logger.xdebug("a");
  // Some levels have two names: log_verbose writes as xdebug does, log_warn as xwarning, log_error
  // as xerror.
  logger.log_verbose("b");
  logger.xinfo("c");
  logger.xbase("d");
  logger.log_info("e");  // base, not info
  logger.xwarning("f");
  logger.log_warn("g");
  logger.xerror("h");
  logger.log_error("i");
  logger.xcritical("j");
  logger.xfault("k");
  EXPECT_EQ(texts(), (std::vector<std::string>{"DEBUG a", "DEBUG b", "INFO c", "d", "e", "WARN f", "WARN g", "ERR h",
                                               "ERR i", "CRIT j", "FAULT k"}));
}

TEST_F(KLoggerTest, DisabledLogTypeWritesNothing) {
  // This switch sits in the log, not in the logger, and works on one type at a time, so info still
  // passes.
  log.setEnabled(kb::LogType::debug, false);
  logger.xdebug("gone");
  logger.xinfo("kept");
  EXPECT_EQ(texts(), std::vector<std::string>{"INFO kept"});
}

TEST(KLogLevel, RawValuesAndEnvironments) {
  // Raw values run from 0 to 6; a number on either side gives none instead of the nearest level.
  EXPECT_EQ(klog_level_from_raw(6), klog_level::fault);
  EXPECT_EQ(klog_level_from_raw(0), klog_level::debug);
  EXPECT_FALSE(klog_level_from_raw(7));
  EXPECT_FALSE(klog_level_from_raw(-1));
  EXPECT_EQ(kapp_env_from_raw("prd"), kapp_env::prd);
  EXPECT_EQ(kapp_env_from_raw("dev"), kapp_env::dev);
  // The match is case-sensitive.
  EXPECT_FALSE(kapp_env_from_raw("PRD"));
  EXPECT_EQ(raw_value(kapp_env::prd), "prd");
  // Compares addresses: repeated calls must return the same logger.
  EXPECT_EQ(&ALog(), &ALog());
}

TEST_F(KLoggerTest, RetrieveFromDateWithPredicate) {
  logger.xbase("old");
  clock->advance(std::chrono::seconds(10));
  // The clock does not move after this, so new1 and new2 carry exactly this time. That new2 is
  // found shows that the start time is included; new1 is dropped by the predicate.
  const auto mid = clock->wallNow();
  logger.xbase("new1");
  logger.xerror("new2");
  auto all = logger.retrieve_log_entries();
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 3u);
  auto filtered = logger.retrieve_log_entries(mid, [](const KLogEntry& e) { return e.type == kb::LogType::error; });
  ASSERT_TRUE(filtered.ok());
  ASSERT_EQ(filtered->size(), 1u);
  EXPECT_EQ((*filtered)[0].composedMessage, "ERR new2");
}

TEST_F(KLoggerTest, ExportWritesLastHourToSupportLogs) {
  TempDir t;
  kb::ScopedPathsRoot root(t.path());
  logger.xbase("two hours ago");
  // Puts the first entry outside the one-hour window of the export.
  clock->advance(std::chrono::hours(2));
  logger.xbase("recent");
  const auto now = clock->wallNow();

  auto file = logger.return_log_entries_fileUrl();
  ASSERT_TRUE(file);
  const fs::path expected = t.path() / "data" / "Tavelle" / "supportLogs" /
                            kb::format_local_time(now, "MMddyyyy-HHmmss") / "log.txt";
  EXPECT_EQ(*file, expected);
  // The export logs three probe messages of its own before it collects, so they follow the recent
  // entry. Each entry ends with a space and two line feeds.
  EXPECT_EQ(tavelle::test::read_bytes(*file),
            "recent \n\nERR Testing Error \n\nINFO Testing normal \n\nDEBUG Testing debug \n\n");
  // Logged after the file was written, so this line is in the log but not in that file.
  EXPECT_EQ(texts().back(), "INFO Log created at: file://" + expected.string());

  // Within the same second a second export replaces the file.
  ASSERT_TRUE(logger.return_log_entries_fileUrl());
  // The clock has not moved, so the folder name is the same, and the new file now includes the
  // closing line of the first export.
  EXPECT_NE(tavelle::test::read_bytes(*file).find("Log created at"), std::string::npos);
}

TEST_F(KLoggerTest, ExportWithPrdKeepsOnlyTheErrorProbe) {
  TempDir t;
  kb::ScopedPathsRoot root(t.path());
  // At this threshold the info and debug probes are dropped before they reach the log.
  logger.configure(kapp_env::prd);
  auto file = logger.return_log_entries_fileUrl();
  ASSERT_TRUE(file);
  EXPECT_EQ(tavelle::test::read_bytes(*file), "ERR Testing Error \n\n");
}

TEST_F(KLoggerTest, ExportWithNoEntriesWritesEmptyFile) {
  TempDir t;
  kb::ScopedPathsRoot root(t.path());
  // With all five types off not even the probes are stored, yet a file must still be made.
  for (auto type : {kb::LogType::debug, kb::LogType::info, kb::LogType::default_, kb::LogType::error,
                    kb::LogType::fault})
    log.setEnabled(type, false);
  auto file = logger.return_log_entries_fileUrl();
  ASSERT_TRUE(file);
  EXPECT_TRUE(fs::exists(*file));
  EXPECT_EQ(fs::file_size(*file), 0u);
}

TEST_F(KLoggerTest, ExportFailureLogsAndReturnsNone) {
  TempDir t;
  // A regular file stands where the root folder should be, so no folder can be created below it.
  tavelle::test::write_bytes(t / "blocker", "a file where a folder must go");
  kb::ScopedPathsRoot root(t / "blocker");
  EXPECT_FALSE(logger.return_log_entries_fileUrl());
  auto all = texts();
  ASSERT_FALSE(all.empty());
  // The caller only gets an empty result; the reason is in the last log line.
  EXPECT_TRUE(all.back().starts_with("ERR Error! ")) << all.back();
}
