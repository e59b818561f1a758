/*
 * Tests what a dying process leaves behind in its pending crash file. The fatal cases run in a
 * forked child that installs the handlers and then crashes, while the parent waits, checks the
 * ending signal and reads the file. The formatting helpers and the recorded-exception readers are
 * called directly in the test process, because they do not end it.
 */
#include "app/crash_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <csignal>
#include <stdexcept>

#include "tests/support/test_support.h"
#include "util/paths.h"

namespace {

using tavelle::test::read_bytes;
using tavelle::test::TempDir;

// Runs fn in a child process whose Application Support lives under root;
// returns the signal that ended it (0 when it exited).
int run_child(const std::filesystem::path& root, void (*fn)()) {
  pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so the parent's paths stay as they were.
    kb::Paths::setRootOverride(root);
    // The status 3 reaches the caller as -3, which cannot be mistaken for a signal number.
    if (!NorvCrashCapture::install_crash_handlers()) _exit(3);
    fn();
    // _exit skips the exit handlers and the unwritten output buffers that the child copied from
    // the test runner.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

std::filesystem::path crash_file(const TempDir& dir) {
  return dir.path() / "data" / "Tavelle" / "NorvaneMac" / "pending_crash.txt";
}

void segfault() { raise(SIGSEGV); }

[[noreturn]] void throw_uncaught() noexcept(false) {
  // The newline and tab are deliberate: the one-line summary must turn them into spaces, while the
  // detailed reason must keep them.
  throw std::runtime_error("disk\non fire\tagain");
}
void uncaught() {
  // Escaping a noexcept function ends the program through the terminate handler.
  [&]() noexcept { throw_uncaught(); }();
}

// An int has no message to read, so the report can only give its type, with an empty reason.
[[noreturn]] void throw_int_now() noexcept(false) { throw 42; }
void throw_int() {
  [&]() noexcept { throw_int_now(); }();
}

TEST(CrashCapture, FatalSignalLeavesTheSignalFormAndEndsWithTheSignal) {
  TempDir dir;
  EXPECT_EQ(run_child(dir.path(), segfault), SIGSEGV);
  const std::string text = read_bytes(crash_file(dir));
  // rfind with position 0 compares the start of the text only, so a result of 0 means the file
  // begins with this form.
  EXPECT_EQ(text.rfind("NATIVE SIGNAL 11\n\nsignal backtrace:\n", 0), 0u) << text;
  // Frame text differs between machines, so the check is only that something of useful length
  // follows the header.
  EXPECT_GT(text.size(), std::string("NATIVE SIGNAL 11\n\nsignal backtrace:\n").size() + 10) << "no frames";
  EXPECT_EQ(text.find("LAST OBJC EXCEPTION"), std::string::npos);
}

TEST(CrashCapture, UncaughtExceptionWritesItsTypeThenTheAbortForm) {
  TempDir dir;
  EXPECT_EQ(run_child(dir.path(), uncaught), SIGABRT);
  const std::string text = read_bytes(crash_file(dir));
  // The recording and the signal may fall on either side of a second's tick.
  const std::string s = text.substr(0, text.find('\n'));
  EXPECT_TRUE(s == "NATIVE SIGNAL 6 \xE2\x80\x94 objc exception 0s before: std::runtime_error: disk on fire again" ||
              s == "NATIVE SIGNAL 6 \xE2\x80\x94 objc exception 1s before: std::runtime_error: disk on fire again")
      << text;
  EXPECT_NE(text.find("s before the signal)\nname: std::runtime_error\nreason: disk\non fire\tagain\nthread: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nLAST OBJC EXCEPTION (thrown "), std::string::npos);
  EXPECT_NE(text.find("throw backtrace:\n"), std::string::npos);
  EXPECT_NE(text.find("\nsignal backtrace:\n"), std::string::npos);
}

TEST(CrashCapture, NonStandardThrownObjectIsNamedByItsType) {
  TempDir dir;
  EXPECT_EQ(run_child(dir.path(), throw_int), SIGABRT);
  const std::string text = read_bytes(crash_file(dir));
  EXPECT_NE(text.find("s before: non-std::exception<int>: \n"), std::string::npos) << text;
}

TEST(CrashCapture, UnwritableFolderStillEndsWithTheSignal) {
  TempDir dir;
  const auto folder = dir.path() / "data" / "Tavelle" / "NorvaneMac";
  std::filesystem::create_directories(folder);
  // The folder can be read but not written, so the handler cannot create its file. It must still
  // let the signal end the process.
  chmod(folder.c_str(), 0500);
  EXPECT_EQ(run_child(dir.path(), segfault), SIGSEGV);
  // Write permission comes back so that the temporary folder can be removed.
  chmod(folder.c_str(), 0700);
  // Root ignores permission bits and could create the file anyway, so its absence is checked only
  // for other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(std::filesystem::exists(crash_file(dir)));
  }
}

TEST(CrashCapture, ExceptionForm) {
  // An empty reason is written as "(nil)", so the line is never left blank.
  EXPECT_EQ(NorvCrashCapture::exception_form("std::bad_alloc", "", "f1\nf2"),
            "NATIVE EXCEPTION\nname: std::bad_alloc\nreason: (nil)\nuserInfo: {}\ncall stack:\nf1\nf2");
}

// The limit counts characters, not bytes: 30 pieces of 10 characters make 300, although they take
// 330 bytes. The type and colon are not counted, and the ellipsis appears only after a cut.
TEST(CrashCapture, SummaryFlattensAndCutsAtThreeHundredCharacters) {
  std::string reason;
  for (int i = 0; i < 100; ++i) reason += "é\nxxxxxxxx";  // 10 characters, 11 bytes each
  const std::string s = norv_crash_summary("E", reason);
  const std::string expected_body = [&] {
    std::string b;
    for (int i = 0; i < 30; ++i) b += "é xxxxxxxx";
    return b;
  }();
  EXPECT_EQ(s, "E: " + expected_body + "…");
  EXPECT_EQ(norv_crash_summary("E", ""), "E: ");
}

TEST(CrashCapture, WriteDecimal) {
  // LONG_MIN is the hard case, since its positive counterpart does not fit in a long.
  const long values[] = {0, 7, -1, 1234567890, LONG_MAX, LONG_MIN};
  for (long v : values) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    NorvCrashCapture::write_decimal(fds[1], v);
    // With the write end closed, the read returns at once even if nothing was written; otherwise
    // it would block.
    close(fds[1]);
    char buf[64] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), std::to_string(v));
  }
}

TEST(CrashCapture, RecordedExceptionReaders) {
  // The record belongs to the whole process, so it is cleared before and after to keep the tests
  // independent. Without one, the summary is null and the age is -1.
  NorvCrashContextReset();
  EXPECT_EQ(NorvCrashContextLastSummary(), nullptr);
  EXPECT_EQ(NorvCrashContextSecondsSinceLast(), -1);
  NorvCrashContextRecord("std::logic_error", "bad", "main", "(none)", "frame");
  EXPECT_STREQ(NorvCrashContextLastSummary(), "std::logic_error: bad");
  EXPECT_STREQ(NorvCrashContextLastDetails(),
               "name: std::logic_error\nreason: bad\nthread: main\nwindows: (none)\nthrow backtrace:\nframe\n");
  EXPECT_GE(NorvCrashContextSecondsSinceLast(), 0);
  // Long details are cut to the buffer, NUL included.
  NorvCrashContextRecord("E", std::string(40000, 'r'), "main", "-", "");
  EXPECT_EQ(std::strlen(NorvCrashContextLastDetails()), kNorvCrashDetailsBytes - 1);
  NorvCrashContextReset();
}

}  // namespace
