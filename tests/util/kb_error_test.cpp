/*
 * Checks how errors of different kinds are reduced to a code, a domain and a text, and how the
 * view model KBErrorVM takes in, shows and clears an error. The conversion functions accept the
 * library's own errors, standard exceptions and exception pointers. The view model puts its work
 * on the main queue, so the fixture installs a queue that is run by hand: a test calls
 * handleError, looks at the unchanged state, runs the queue and looks again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/jsonable.h"
#include "util/kb_error.h"
#include "util/kb_error_vm.h"
#include "util/klogger.h"
#include "util/manual_queue.h"

TEST(KBGenericError, DescriptionsCodesAndDomains) {
  // The expected code follows the kind of error, not its content: 0 for a message, 1 for a message
  // with a code, 2 for a wrapped error. The second row therefore expects 1 although 42 was passed
  // in.
  const struct {
    KBGenericError error;
    std::string description;
    int code;
    std::string text;
  } rows[] = {
      {KBGenericError::errorWithMessage("Export failed"), "Export failed", 0, "errorWithMessage(\"Export failed\")"},
      {KBGenericError::errorWithMessageAndCode("x", 42), "x", 1, "errorWithMessageAndCode(\"x\", 42)"},
      {KBGenericError::errorWithNSError(kb::PlatformError("NSCocoaErrorDomain", 260, "The file doesn't exist.")),
       "The file doesn't exist.", 2,
       "errorWithNSError(Error Domain=NSCocoaErrorDomain Code=260 \"The file doesn't exist.\")"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.error.errorDescription(), r.description);
    EXPECT_STREQ(r.error.what(), r.description.c_str());
    EXPECT_EQ(kb_error_code(r.error), r.code);
    EXPECT_EQ(kb_error_domain(r.error), "Kitbase.KBGenericError");
    EXPECT_EQ(kb_error_text(r.error), r.text);
    EXPECT_FALSE(r.error.failureReason());
    EXPECT_FALSE(r.error.recoverySuggestion());
    EXPECT_FALSE(r.error.helpAnchor());
  }
  EXPECT_EQ(rows[1].error.payloadCode(), 42);  // kept, but not the bridged code
}

TEST(KBGenericError, OtherErrorsBridgeToo) {
  std::filesystem::filesystem_error fs_err("cannot open", std::make_error_code(std::errc::no_such_file_or_directory));
  // The code comes from the error_code inside the exception, and a POSIX errno keeps its number.
  EXPECT_EQ(kb_error_code(fs_err), ENOENT);
  EXPECT_EQ(kb_error_domain(fs_err), "NSPOSIXErrorDomain");

  kjsonable_error json(kjsonable_error::Case::json_serialize);
  EXPECT_EQ(kb_error_code(json), 1);
  EXPECT_EQ(kb_error_domain(json), "Kitbase.kjsonable_error");

  std::runtime_error plain("plain");
  // An ordinary standard exception carries no code, so it gets 1, with its type name as the
  // domain.
  EXPECT_EQ(kb_error_code(plain), 1);
  EXPECT_EQ(kb_error_domain(plain), "std::runtime_error");
  EXPECT_EQ(kb_localized_description(std::make_exception_ptr(plain)), "plain");
  // An exception pointer can hold anything, here an int with no what() to ask, so a fixed text is
  // used.
  EXPECT_EQ(kb_error_text(std::make_exception_ptr(42)), "unknown error");
}

namespace {

class KBErrorVMTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so vm already exists when the queue becomes current;
  // handleError has to look the queue up when it is called.
  void SetUp() override { kb::MainQueue::setCurrent(queue); }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }

  // The log is shared by the whole process and may hold the same line from earlier, so tests
  // compare the count before and after.
  size_t logCount(const std::string& text) {
    size_t n = 0;
    for (auto& e : kb::UnifiedLog::shared().entries().value())
      if (e.composedMessage == text) ++n;
    return n;
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<KBErrorVM> vm = KBErrorVM::create();
};

std::exception_ptr generic(const std::string& m) {
  return std::make_exception_ptr(KBGenericError::errorWithMessage(m));
}

}  // namespace

TEST_F(KBErrorVMTest, StartsEmptyWithFixedMessagePrefix) {
  EXPECT_FALSE(vm->currentError());
  EXPECT_FALSE(vm->showErrorAlert());
  EXPECT_EQ(vm->errorMessage(), "An unknown error occurred \n ");
}

TEST_F(KBErrorVMTest, HandleErrorRunsLaterOnMainQueueAndLogs) {
  // A null error is ignored: nothing is even posted.
  vm->handleError(nullptr);
  EXPECT_EQ(queue->pendingCount(), 0u);

  const std::string line = "ERR handleError errorWithMessage(\"first vm failure\")";
  const size_t before = logCount(line);
  vm->handleError(generic("first vm failure"));
  // Asynchronous even though this is the main thread.
  EXPECT_FALSE(vm->currentError());
  // Queued behind the first error. Both jobs run in order, so the later error is the one left
  // showing, while the first still has its line in the log.
  vm->handleError(generic("second"));
  queue->runPending();
  EXPECT_EQ(kb_localized_description(vm->currentError()), "second");
  EXPECT_TRUE(vm->showErrorAlert());
  EXPECT_EQ(vm->errorMessage(), "An unknown error occurred \n second");
  EXPECT_EQ(logCount(line), before + 1);

  // Clearing takes effect at once, without another run of the queue.
  vm->clearError();
  EXPECT_FALSE(vm->currentError());
  EXPECT_FALSE(vm->showErrorAlert());
}

TEST_F(KBErrorVMTest, ReleasedViewModelStillLogs) {
  const std::string line = "ERR handleError errorWithMessage(\"orphan\")";
  const size_t before = logCount(line);
  vm->handleError(generic("orphan"));
  // The fixture gives up its pointer while the job is still waiting, and the log line must come
  // out all the same.
  vm.reset();
  queue->runPending();
  EXPECT_EQ(logCount(line), before + 1);
}

TEST_F(KBErrorVMTest, AnnouncesBeforeEachStoreAndDismissKeepsError) {
  std::vector<std::string> seen;
  // Records the state at the moment of each announcement, which is how the test can tell that the
  // old value is still in place.
  auto sub = vm->objectWillChange().subscribe([&] {
    seen.push_back(std::string(vm->currentError() ? "error" : "none") + "/" + (vm->showErrorAlert() ? "T" : "F"));
  });
  // One call stores two fields, the error first and the alert flag second. The observer sees
  // none/F, then error/F because the error is in but the flag is not yet raised.
  vm->setCurrentError(generic("x"));
  // Two announcements, each before its field changed.
  EXPECT_EQ(seen, (std::vector<std::string>{"none/F", "error/F"}));
  vm->setShowErrorAlert(false);  // the alert was dismissed
  EXPECT_TRUE(vm->currentError());
}
