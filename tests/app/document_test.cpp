/*
 * Exercises a document through its whole life: opening, editing, saving, closing, reverting and
 * printing. Each test works with a real document and canvas view, while the window is a fake that
 * gives prepared replies and the main queue is run by hand. Saving and printing hand work to
 * another thread and report back on that queue, so a test must keep running it until the answer
 * arrives. The files a test changes are made in a temporary folder, which leaves the shared
 * fixtures untouched.
 */
#include "app/document/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/document/document_responder.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/session_input.h"
#include "engine/pasteboard.h"
#include "tests/support/test_fonts.h"
#include "tests/support/test_support.h"
#include "util/base64.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace norvdoc {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tavelle::test::read_bytes;
using tavelle::test::write_bytes;

// Registered while globals are initialised, before the tests run; the variable exists only to make
// that call.
[[maybe_unused]] ::testing::Environment* const kFonts = tavelle::test::add_test_fonts_environment();

// A window that answers the document's questions from prepared replies.
struct FakeWindow : DocumentWindowPort {
  std::vector<std::pair<std::string, std::string>> alerts;
  std::vector<fs::path> save_panels;
  // Left empty, this stands for a cancelled save panel.
  std::optional<fs::path> save_panel_reply;
  // The dialog is kept unanswered until the test calls answer on it, so a test can act while the
  // question is still open.
  std::optional<NorvSaveChangesDialogModel> question;
  int questions = 0;
  std::vector<std::string> printed;
  void show_alert(const std::string& m, const std::string& i) override { alerts.emplace_back(m, i); }
  std::optional<fs::path> run_save_panel(const fs::path& suggested) override {
    save_panels.push_back(suggested);
    return save_panel_reply;
  }
  void run_save_changes_dialog(NorvSaveChangesDialogModel model) override {
    ++questions;
    question = std::move(model);
  }
  std::optional<std::string> print_pdf(const std::string& pdf, const std::string&) override {
    printed.push_back(pdf);
    // No text means no printing error.
    return std::nullopt;
  }
  bool run_page_layout() override { return true; }
  void edited_changed(bool) override {}
};

class DocumentRig : public ::testing::Test {
 protected:
  // Defaults, main queue and pasteboard are shared by the whole process; new ones for each test
  // keep state from leaking between tests.
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
    kb::MainQueue::setCurrent(queue);
    engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
  }
  void TearDown() override {
    // The view was given a plain pointer to session, so it is detached before the members go. The
    // view is null in tests that never opened a document.
    if (view) view->setPlatform(nullptr);
    kb::MainQueue::setCurrent(nullptr);
  }

  void open(const fs::path& file) {
    auto d = Document::open(file, photo, queue);
    // A failed ASSERT here returns from this helper only, not from the calling test; it does keep
    // boot from running without a document.
    ASSERT_TRUE(d.ok()) << d.error().message;
    boot(d.value());
  }
  void boot(std::shared_ptr<Document> d) {
    doc = std::move(d);
    doc->set_window(&window);
    // The clock lives inside the queue. This pointer shares the queue's ownership, so the clock
    // cannot disappear while the view uses it.
    view = std::make_shared<canvas::NorvSkiaView>(1000, 800, queue, std::shared_ptr<kb::Clock>(queue, &queue->clock()));
    // The view gets its platform, backend and scene mode before the manager boots the document
    // into it.
    view->setPlatform(&session);
    view->setupRenderBackend();
    view->setSceneMode(true);
    doc->manager().defer_window_reveal();
    doc->manager().boot_native_document(view);
    queue->runPending();
    queue->advance(2500ms);  // past the boot dirty window
  }
  void play(const std::string& json) {
    docmanager::SessionInput input(doc->manager(), *view, session);
    // replay returns an error text, which is empty when the whole input was accepted.
    EXPECT_EQ(input.replay(nlohmann::ordered_json::parse(json)), "");
    queue->runPending();
  }
  // Runs the main queue until fn says done (the save worker answers there).
  void run_until(const std::function<bool()>& fn) {
    // Sleeps only when the queue had nothing to run, so the worker gets time without slowing a
    // busy queue. After 5000 rounds it gives up and the last check fails. fn is called many times
    // and must have no side effects.
    for (int i = 0; i < 5000 && !fn(); ++i)
      if (queue->runPending() == 0) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(fn());
  }
  // A copy of the fixture opened and edited, whose file then turns into a
  // folder: nothing can replace it any more.
  void open_edited_unsaveable() {
    fs::copy_file(fixture, tmp / "d.svg");
    open(tmp / "d.svg");
    edit();
    fs::remove(tmp / "d.svg");
    // A file cannot be renamed over a folder, not even by root, so the save fails without relying
    // on permissions.
    fs::create_directory(tmp / "d.svg");
  }
  void edit() {
    // Select all and Delete empties the drawing, and the assertion makes sure that the tests built
    // on it really start from an edited document.
    play(R"({"command":"selectAll"})");
    play(R"({"key":"Delete"})");
    ASSERT_TRUE(doc->is_edited());
  }

  // Members are destroyed in reverse order: view and doc go before the session, window, photo port
  // and queue they were given.
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  NoPhotoModelPort photo;
  FakeWindow window;
  docmanager::SessionWindow session;
  std::shared_ptr<Document> doc;
  std::shared_ptr<canvas::NorvSkiaView> view;
  tavelle::test::TempDir tmp;
  const fs::path fixture = tavelle::test::data_path("docmanager/two-layers.svg");
};

TEST_F(DocumentRig, SvgOpensAsAVectorDocumentCleanAndTitled) {
  open(fixture);
  EXPECT_TRUE(doc->saves_in_place());
  EXPECT_FALSE(doc->is_edited());
  EXPECT_EQ(doc->display_name(), "two-layers.svg");
  // The zoom figure is not fixed by the test, so only the text before and after it is compared.
  EXPECT_EQ(doc->window_title().rfind("two-layers.svg @ ", 0), 0u) << doc->window_title();
  EXPECT_NE(doc->window_title().find("% (RGB/Preview) \xE2\x80\x94 CPU"), std::string::npos) << doc->window_title();
}

TEST_F(DocumentRig, ReadingRefusalsCarryTheUsersMessage) {
  write_bytes(tmp / "tiny.svg", "<sv");
  auto d = Document::open(tmp / "tiny.svg", photo, queue);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "This file is neither an image nor an SVG/PDF page.");
  // The bytes begin with the PNG signature but hold no picture. The file is therefore taken for an
  // image and fails with the image message, not with the one for unknown files.
  write_bytes(tmp / "photo.png", "\x89PNG\r\n\x1a\n0000");
  auto p = Document::open(tmp / "photo.png", photo, queue);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message.rfind("Could not open this image: ", 0), 0u);
  auto missing = Document::open(tmp / "none.svg", photo, queue);
  EXPECT_FALSE(missing);
}

// A file cut off while it was written opens with what was read, says so,
// and Save asks for a new name instead of writing the loss over it.
TEST_F(DocumentRig, TruncatedFileOpensEditedAndSaveAsksForANewName) {
  // The text stops inside an attribute on its fourth line, which is the line the notice names.
  const std::string cut =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">\n"
      "<rect id=\"kept\" width=\"10\" height=\"10\"/>\n<g>\n<rect width=\"2";
  write_bytes(tmp / "cut.svg", cut);
  open(tmp / "cut.svg");
  ASSERT_TRUE(doc->damage_notice());
  // The literal is split because a "c" right after \x9C would be read as another hexadecimal
  // digit.
  EXPECT_EQ(*doc->damage_notice(),
            "The document \xE2\x80\x9C" "cut.svg\xE2\x80\x9D is damaged: it was read up to line 4.");
  EXPECT_TRUE(doc->is_edited());
  EXPECT_FALSE(doc->saves_in_place());
  // Starts as true so that the false from the cancelled panel can be seen. The answer comes before
  // save returns, so the queue need not run.
  bool saved = true;
  doc->save([&](bool ok) { saved = ok; });
  EXPECT_EQ(window.save_panels.size(), 1u) << "Save runs Save As";
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_bytes(tmp / "cut.svg"), cut);

  // A whole file says nothing.
  open(fixture);
  EXPECT_FALSE(doc->damage_notice());
}

TEST_F(DocumentRig, SaveWritesTheEditAtomicallyKeepsTheModeAndClearsTheMark) {
  fs::copy_file(fixture, tmp / "d.svg");
  ::chmod((tmp / "d.svg").c_str(), 0640);
  open(tmp / "d.svg");
  edit();
  bool saved = false;
  doc->save([&](bool ok) { saved = ok; });
  // This callback must never run: the ignored press gets no answer, not even false.
  doc->save([&](bool) { ADD_FAILURE() << "a second press while saving is ignored"; });
  run_until([&] { return saved; });
  EXPECT_FALSE(doc->is_edited());
  const std::string text = read_bytes(tmp / "d.svg");
  // The node ids the editor works with must not end up in the user's file.
  EXPECT_EQ(text.find("data-norv-nid"), std::string::npos);
  EXPECT_EQ(text.find("rect1"), std::string::npos) << "the deletion was saved";
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "d.svg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only d.svg may remain in the folder, which also shows that the replacement file was moved or
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(DocumentRig, FailedSaveAlertsWithTheSystemMessageAndKeepsFileAndMark) {
  open_edited_unsaveable();
  // An optional keeps "not answered yet" apart from "answered false".
  std::optional<bool> result;
  doc->save([&](bool ok) { result = ok; });
  run_until([&] { return result.has_value(); });
  EXPECT_FALSE(*result);
  ASSERT_EQ(window.alerts.size(), 1u);
  EXPECT_EQ(window.alerts[0].first, "The document \xE2\x80\x9C" "d.svg\xE2\x80\x9D could not be saved.");
  // The wording comes from the system, so the check is only that there is some.
  EXPECT_FALSE(window.alerts[0].second.empty());
  EXPECT_TRUE(doc->is_edited());
  EXPECT_TRUE(fs::is_directory(tmp / "d.svg"));
}

TEST_F(DocumentRig, Latin1FileOpensAndSavesInItsOwnEncoding) {
  // An ISO-8859-1 file: é, è, à, ± and ° are single bytes.
  fs::copy_file(tavelle::test::data_path("app/latin1.svg"), tmp / "latin1.svg");
  open(tmp / "latin1.svg");
  EXPECT_FALSE(doc->is_edited());
  EXPECT_NE(doc->core().svg_string().find("Caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me \xC2\xB1 5\xC2\xB0"), std::string::npos)
      << "read as text, not as bytes";
  play(R"({"command":"selectAll"})");
  // Moves the drawing instead of deleting it as edit() does, because the accented text must
  // survive to be compared.
  play(R"({"key":"Right"})");
  ASSERT_TRUE(doc->is_edited());
  bool saved = false;
  doc->save([&](bool ok) { saved = ok; });
  run_until([&] { return saved; });
  const std::string bytes = read_bytes(tmp / "latin1.svg");
  EXPECT_NE(bytes.find("encoding=\"ISO-8859-1\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Caf\xE9 \xE0 la cr\xE8me \xB1 5\xB0"), std::string::npos) << "written back as Latin-1";
  // \xC3 begins the UTF-8 form of the accented letters here, so finding it would mean that the
  // text was written in the wrong encoding.
  EXPECT_EQ(bytes.find("\xC3"), std::string::npos) << "no UTF-8 sequences";
  EXPECT_NE(bytes, read_bytes(tavelle::test::data_path("app/latin1.svg"))) << "the nudge was saved";
}

TEST_F(DocumentRig, SourceSvgOfAPdfOpensAsVectorAndSaveNeverOverwritesThePdf) {
  const std::string svg = read_bytes(fixture);
  // The drawing travels in the PDF as base64 on a comment line between two marker lines, which is
  // where the document finds it.
  const std::string pdf = "%PDF-1.4\n%NORVANE-SOURCE-SVG-BEGIN\n%" + kb::base64_encode(svg) +
                          "\n%NORVANE-SOURCE-SVG-END\n%%EOF\n";
  write_bytes(tmp / "art.ai", pdf);
  open(tmp / "art.ai");
  EXPECT_FALSE(doc->saves_in_place());
  EXPECT_FALSE(doc->is_edited()) << "opening is no edit";
  edit();
  window.save_panel_reply = std::nullopt;  // cancelled
  bool answered = false;
  // A cancelled panel answers before save returns, hence the check on the next lines without
  // running the queue.
  doc->save([&](bool ok) {
    answered = true;
    EXPECT_FALSE(ok);
  });
  EXPECT_TRUE(answered);
  ASSERT_EQ(window.save_panels.size(), 1u);
  // The suggested name keeps the folder and stem and changes the extension, so that accepting it
  // cannot hit the PDF.
  EXPECT_EQ(window.save_panels[0], tmp / "art.svg");
  EXPECT_EQ(read_bytes(tmp / "art.ai"), pdf);
  window.save_panel_reply = tmp / "art.svg";
  bool saved = false;
  doc->save([&](bool ok) { saved = ok; });
  run_until([&] { return saved; });
  EXPECT_EQ(read_bytes(tmp / "art.ai"), pdf);
  // Saving under the new name makes art.svg the document's file, and later saves go straight to
  // it.
  EXPECT_TRUE(doc->saves_in_place());
  EXPECT_EQ(doc->file(), tmp / "art.svg");
}

TEST_F(DocumentRig, ClosingAnEditedDocumentAsksOnce) {
  // The percent sign and quotes must appear unchanged in the question, which would fail if the
  // name were used as a format or escaped.
  fs::copy_file(fixture, tmp / "50% \"q\".svg");
  open(tmp / "50% \"q\".svg");
  std::vector<bool> replies;
  auto reply = [&](bool ok) { replies.push_back(ok); };
  doc->can_close(reply);  // clean: closes at once
  EXPECT_EQ(replies, std::vector<bool>{true});
  edit();
  const std::string before = read_bytes(tmp / "50% \"q\".svg");

  replies.clear();
  doc->can_close(reply);
  ASSERT_TRUE(window.question);
  EXPECT_EQ(window.question->question(), "Do you want to save the changes you made to \"50% \"q\"\"?");
  // This call answers false immediately, and cancelling the open question adds the other false.
  doc->can_close(reply);  // a second close while asking is refused
  EXPECT_EQ(window.questions, 1);
  window.question->answer(NorvSaveChangesAnswer::cancel);
  EXPECT_EQ(replies, (std::vector<bool>{false, false}));

  replies.clear();
  doc->can_close(reply);
  window.question->answer(NorvSaveChangesAnswer::dont_save);
  EXPECT_EQ(replies, std::vector<bool>{true});
  EXPECT_EQ(read_bytes(tmp / "50% \"q\".svg"), before) << "Don't Save writes nothing";

  replies.clear();
  // Don't Save only gave permission to close. The document was not closed and still has its edit,
  // so it asks again.
  doc->can_close(reply);
  window.question->answer(NorvSaveChangesAnswer::save);
  // Unlike the other two answers, Save replies only once the file has been written.
  run_until([&] { return !replies.empty(); });
  EXPECT_EQ(replies, std::vector<bool>{true});
  EXPECT_NE(read_bytes(tmp / "50% \"q\".svg"), before);
}

TEST_F(DocumentRig, FailedSaveForClosingKeepsTheDocument) {
  open_edited_unsaveable();
  std::vector<bool> replies;
  doc->can_close([&](bool ok) { replies.push_back(ok); });
  window.question->answer(NorvSaveChangesAnswer::save);
  run_until([&] { return !replies.empty(); });
  // Closing is refused when the save fails; a true here would let the window go and lose the edit.
  // The user sees one alert.
  EXPECT_EQ(replies, std::vector<bool>{false});
  EXPECT_EQ(window.alerts.size(), 1u);
}

TEST_F(DocumentRig, RevertHandsTheFileTextToTheRebootPort) {
  fs::copy_file(fixture, tmp / "d.svg");
  open(tmp / "d.svg");
  EXPECT_FALSE(doc->can_revert()) << "no re-boot port yet";
  std::vector<std::string> rebooted;
  // Reverting depends on this callback, because the document hands over the file's text and leaves
  // the reloading to it. Without it can_revert is false.
  doc->reboot_after_vector_revert = [&](const std::string& svg) { rebooted.push_back(svg); };
  edit();
  ASSERT_TRUE(doc->revert());
  ASSERT_EQ(rebooted.size(), 1u);
  // The text is that of the file on disk, not the edited drawing; it equals the fixture because
  // the edit was never saved.
  EXPECT_EQ(rebooted[0], read_bytes(fixture));
  EXPECT_FALSE(doc->is_edited());
}

TEST_F(DocumentRig, PrintingGivesTheExportedPdfOrTheRenderingMessage) {
  // This document was never booted into a view, so there is nothing to render and the failure is
  // reported before print returns.
  auto fresh = Document::make_new(queue);
  fresh->set_window(&window);
  std::optional<kb::Status> none;
  fresh->print([&](kb::Status st) { none = std::move(st); });
  ASSERT_TRUE(none.has_value());
  ASSERT_FALSE(*none);
  EXPECT_EQ(none->error().message, "Native print rendering failed.");

  open(fixture);
  std::optional<kb::Status> printed;
  doc->print([&](kb::Status st) { printed = std::move(st); });
  run_until([&] { return printed.has_value(); });
  ASSERT_TRUE(*printed);
  ASSERT_EQ(window.printed.size(), 1u);
  EXPECT_EQ(window.printed[0].rfind("%PDF-", 0), 0u);
  EXPECT_NE(window.printed[0].find("/Type /Page"), std::string::npos);
}

// The PDF is made off the main thread: Print waits its turn in the menu, and
// Cancel prints nothing and reports no failure.
TEST_F(DocumentRig, PrintRunsAsCancellableWork) {
  open(fixture);
  DocumentResponder r(doc, [] {});
  std::optional<kb::Status> outcome;
  doc->print([&](kb::Status st) { outcome = std::move(st); });
  ASSERT_TRUE(doc->long_work());
  EXPECT_FALSE(r.validate("printDocument").enabled) << "one print at a time";
  doc->long_work()->cancel();
  run_until([&] { return outcome.has_value(); });
  // Cancelling counts as success, so the caller shows no alert.
  EXPECT_TRUE(*outcome);
  EXPECT_TRUE(window.printed.empty());
  EXPECT_TRUE(window.alerts.empty());
  EXPECT_TRUE(r.validate("printDocument").enabled);
  // The finished work is released, and this is what makes printing available again.
  EXPECT_FALSE(doc->long_work());
}

// A document closed while it prints forgets the work: nothing reaches the
// gone window.
TEST_F(DocumentRig, ClosingWhilePrintingTellsNobody) {
  open(fixture);
  bool told = false;
  doc->print([&](kb::Status) { told = true; });
  doc->close();
  EXPECT_FALSE(doc->long_work());
  // Something that must not happen cannot be waited for, so the queue runs for at least 200 ms to
  // give the worker time to deliver a late result.
  for (int i = 0; i < 200; ++i) {
    queue->runPending();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(told);
  EXPECT_TRUE(window.printed.empty());
}

TEST_F(DocumentRig, ResponderValidatesFromTheDocument) {
  open(fixture);
  DocumentResponder r(doc, [] {});
  EXPECT_FALSE(r.validate("undo").enabled);
  EXPECT_FALSE(r.validate("copy").enabled) << "nothing selected";
  EXPECT_TRUE(r.validate("saveDocument").enabled);
  EXPECT_FALSE(r.validate("revertDocumentToSaved").enabled);
  // The undo item follows these titles: it is disabled before they are set, then enabled and shown
  // with the given text.
  r.set_edit_titles("Undo Move", "Redo");
  EXPECT_TRUE(r.validate("undo").enabled);
  EXPECT_EQ(r.validate("undo").title, "Undo Move");
  EXPECT_TRUE(r.validate("x_zoom_in").enabled);
  EXPECT_FALSE(r.responds_to("newDocument")) << "the application's";
}

}  // namespace
}  // namespace norvdoc
