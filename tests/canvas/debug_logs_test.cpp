// The canvas debug logs: a private folder, no symbolic links followed, and
// the photo performance switch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "canvas/debug_logs.h"
#include "tests/support/test_support.h"
#include "util/paths.h"

namespace canvas {
namespace {

namespace fs = std::filesystem;

// The two-iterator string constructor copies the bytes up to the end of the stream. A file that
// can't be opened gives an empty string, so a missing log fails a comparison with expected text
// instead of stopping the test.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DebugLogs, PhotoPerfSwitch) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{nullptr, true}, {"0", false}, {"0ff", false}, {"1", true}, {"yes", true}, {"", true}};
  // A null value stands for an unset switch and counts as on, and so does an empty string. "0ff"
  // starts with a zero and is off like "0", so matching the whole string against "0" would fail
  // this table.
  for (Case c : cases) EXPECT_EQ(photoPerfEnabledFrom(c.value), c.on) << (c.value ? c.value : "unset");
}

TEST(DebugLogs, FolderIsPrivateAndProtoLogStartsEmpty) {
  tavelle::test::TempDir tmp;
  kb::ScopedPathsRoot root(tmp.path());
  {
    // This instance ends with its scope before the next one is created, so the two stand for
    // separate runs. The final check finds just the second line, which shows that a new run
    // empties skiaproto.log.
    DebugLogs logs;
    logs.protoLog("[SkiaProto] first run");
  }
  DebugLogs logs;
  logs.protoLog("[SkiaProto] second run");
  auto dir = logs.folder();
  ASSERT_TRUE(dir);
  struct stat st;
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(slurp(*dir / "skiaproto.log"), "[SkiaProto] second run\n");
}

TEST(DebugLogs, APlantedLinkIsNotFollowed) {
  tavelle::test::TempDir tmp;
  const fs::path folder = tmp / "logs";
  fs::create_directory(folder);
  const fs::path victim = tmp / "precious.txt";
  tavelle::test::write_bytes(victim, "keep me");
  fs::create_symlink(victim, folder / "skiaproto.log");
  fs::create_symlink(victim, folder / "photoperf.log");
  // The "1" keeps the photo log switched on. With "0" nothing would be written at all, and the
  // check on the victim would pass without testing the link.
  DebugLogs logs(folder, "1");
  logs.protoLog("must not land in the victim");
  logs.photoPerfLog("nor this");
  EXPECT_EQ(slurp(victim), "keep me");
}

TEST(DebugLogs, PhotoPerfAppendsSessionsAndCutsLongLines) {
  tavelle::test::TempDir tmp;
  for (int run = 0; run < 2; ++run) {
    DebugLogs logs(tmp.path(), nullptr);
    logs.photoPerfLog(std::string(2000, 'x'));
  }
  const std::string text = slurp(tmp / "photoperf.log");
  std::size_t headers = 0;
  for (std::size_t at = text.find("===== PhotoPerf session"); at != std::string::npos;
       at = text.find("===== PhotoPerf session", at + 1))
    ++headers;
  EXPECT_EQ(headers, 2u);
  // The 2000 characters are cut to 1023 and a newline. This line proves that 1023 of them survive,
  // the next that a run of 1024 doesn't.
  EXPECT_NE(text.find(std::string(1023, 'x') + "\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1024, 'x')), std::string::npos);

  DebugLogs off(tmp / "off", "0");
  off.photoPerfLog("silent");
  EXPECT_FALSE(fs::exists(tmp / "off" / "photoperf.log"));
}

}  // namespace
}  // namespace canvas
