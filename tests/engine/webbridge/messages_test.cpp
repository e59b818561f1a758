// The page's messages: dispatch order, payload descriptions, the text-edit
// state, confined file writes, exported pictures, dropped addresses, shape
// dialogs and measurements.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "engine/webbridge/safe_fetch.h"
#include "gfx/codec.h"
#include "tests/engine/webbridge/bridge_fixture.h"
#include "tests/support/test_support.h"
#include "util/base64.h"
#include "util/file_io.h"

namespace engine::test {

// Gives the bridge a throwaway data folder so that the page's file writes can be checked on the
// real file system.
class Messages : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The root lies one level below the temporary folder, so a path that climbs out with ".."
    // would land where the tests can still look for it.
    bridge->page_files_root = tmp.path() / "data";
  }
  tavelle::test::TempDir tmp;
};

// A picture can be a megabyte long, so the log gets its size in place of its text: 1 << 20 is
// 1048576 bytes.
TEST_F(Messages, LargeSvgIsLoggedByItsByteCount) {
  const std::string svg(1 << 20, 'x');
  bridge->dispatch_page_message("msg", {{"svg_string_saved", svg}});
  EXPECT_TRUE(logged("JS msg [svg saved 1048576 bytes]"));
  EXPECT_EQ(gui->events, std::vector<std::string>{"svg 1048576"});
  // The description lists keys alphabetically whatever order they were given in, because the JSON
  // object keeps them sorted, and turns a newline into a space to keep one log line.
  EXPECT_EQ(NorvEditorJS::describe_payload({{"b", "x\ny"}, {"a", 1}}), "{ a = 1; b = x y }");
}

// A message with several known keys goes to the first that takes it, in the
// dispatcher's order (not the keys' alphabetical one); a value of the wrong
// shape passes the message on.
TEST_F(Messages, SeveralKeysGoToTheFirstThatTakesTheMessage) {
  bridge->dispatch_page_message("msg", {{"svg_string_saved", "abc"}, {"shape_dialog", {{"kind", "rect"}}}});
  EXPECT_EQ(gui->events, std::vector<std::string>{"svg 3"});
  gui->events.clear();
  // The number 5 is no SVG text, so the first handler declines and the shape dialog takes the
  // message; its absent x and y count as 0.
  bridge->dispatch_page_message("msg", {{"svg_string_saved", 5}, {"shape_dialog", {{"kind", "rect"}}}});
  EXPECT_EQ(gui->events, std::vector<std::string>{"shape_dialog rect 0.000000 0.000000"});
  gui->events.clear();
  // When no handler takes the message it is dropped without any event.
  bridge->dispatch_page_message("msg", {{"unheard_of", 1}, {"svg_string_saved", 5}});
  EXPECT_TRUE(gui->events.empty());
}

TEST_F(Messages, TextEditSelectionWithoutLengthCountsZeroAndTicks) {
  bridge->dispatch_page_message("msg", {{"text_edit_started", true}});
  bridge->dispatch_page_message("msg", {{"text_edit_sel", {{"has", true}, {"len", 4}}}});
  EXPECT_EQ(bridge->text_edit_state.text_length, 4);
  // A selection message describes the whole state: without "len" the length goes back to 0 instead
  // of keeping the 4 from before.
  bridge->dispatch_page_message("msg", {{"text_edit_sel", {{"has", true}}}});
  EXPECT_TRUE(bridge->text_edit_state.is_text_editing);
  EXPECT_TRUE(bridge->text_edit_state.text_has_selection);
  EXPECT_EQ(bridge->text_edit_state.text_length, 0);
  // The tick goes up with each selection message, even when the selection flag is unchanged, and
  // once more when editing ends below.
  EXPECT_EQ(bridge->text_edit_state.text_sel_tick, 2);
  bridge->dispatch_page_message("msg", {{"text_edit_ended", true}});
  EXPECT_FALSE(bridge->text_edit_state.text_has_selection);
  EXPECT_EQ(bridge->text_edit_state.text_sel_tick, 3);
}

TEST_F(Messages, ShapeDialogAndMeasureTranslateTheirPayloads) {
  bridge->dispatch_page_message("msg", {{"shape_dialog", {{"kind", "areatext"}}}});
  // Coordinates must be real JSON numbers: the text "9" counts as 0, while 4 is taken as it is.
  bridge->dispatch_page_message("msg", {{"shape_dialog", {{"kind", "rect"}, {"x", "9"}, {"y", 4}}}});
  // A kind that is not text opens no dialog, so the list below holds two events for three
  // messages.
  bridge->dispatch_page_message("msg", {{"shape_dialog", {{"kind", 3}}}});
  EXPECT_EQ(gui->events, (std::vector<std::string>{"shape_dialog areatext 0.000000 0.000000",
                                                    "shape_dialog rect 0.000000 4.000000"}));
}

TEST_F(Messages, RulerGeometryNeedsAllElevenNumbers) {
  nlohmann::json g = {{"cx", 0}, {"cy", 40}, {"cw", 100}, {"ch", 100}, {"wx", 0}, {"wy", 50}, {"ww", 300}, {"wh", 400},
                      {"contentX", 0}, {"contentY", 10}, {"zoom", 2}};
  bridge->dispatch_page_message("msg", {{"norv_ruler_geom", g}});
  // With one of the eleven values gone the geometry cannot be used, so the second message must add
  // no event to the first one's.
  g.erase("contentY");
  bridge->dispatch_page_message("msg", {{"norv_ruler_geom", g}});
  EXPECT_EQ(gui->events, std::vector<std::string>{"ruler_geom"});
}

// The page names the path, so each write is confined to the data folder. The test goes through
// plain writes, paths that must be refused, links planted inside the folder, and undecodable data.
TEST_F(Messages, FileWritesStayInsideTheDataFolder) {
  auto reply = [&](const std::string& path, const std::string& data) {
    return nlohmann::json::parse(bridge->write_file_reply(path, kb::base64_encode(data)));
  };
  auto ok = reply("exports/a/b.txt", "hello");
  EXPECT_EQ(ok["ok"], true);
  EXPECT_EQ(ok["bytes"], 5);
  // Neither exports nor a was made by the test, so the write has to create the missing folders
  // itself.
  EXPECT_EQ(kb::read_file(tmp.path() / "data/exports/a/b.txt").value_or(""), "hello");
  // Rewriting replaces the whole file.
  EXPECT_EQ(reply("exports/a/b.txt", "hi")["ok"], true);
  EXPECT_EQ(kb::read_file(tmp.path() / "data/exports/a/b.txt").value_or(""), "hi");
  // The refused forms are an absolute path, a home path, climbing out at the start or in the
  // middle, an empty or dot segment, an empty path, and a folder without a file name.
  for (const char* bad : {"/etc/passwd", "~/.bashrc", "../escape.txt", "a/../../x", "a//b", "", "a/./b", "dir/"}) {
    auto r = reply(bad, "x");
    EXPECT_EQ(r["ok"], false) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "escape.txt"));
  // A link planted inside the folder is not followed.
  std::filesystem::create_directories(tmp.path() / "outside");
  // The data folder exists by now because the writes above created it; the link could not be
  // placed otherwise.
  ASSERT_EQ(symlink((tmp.path() / "outside").c_str(), (tmp.path() / "data/link").c_str()), 0);
  EXPECT_EQ(reply("link/x.txt", "x")["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "outside/x.txt"));
  // A link in the last position is handled differently from a linked folder: the write succeeds
  // but puts a new file in the link's place, so the link's target is not created.
  ASSERT_EQ(symlink((tmp.path() / "outside/target.txt").c_str(), (tmp.path() / "data/file.txt").c_str()), 0);
  EXPECT_EQ(reply("file.txt", "y")["ok"], true);  // the link itself is replaced
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "outside/target.txt"));
  // Undecodable Base64 writes nothing.
  auto inv = nlohmann::json::parse(bridge->write_file_reply("c.txt", "@@@"));
  EXPECT_EQ(inv["error"], "invalid base64");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data/c.txt"));
  bridge->dispatch_page_message("msg", {{"norv_write_file", {{"path", "d.txt"}, {"b64", kb::base64_encode("z")}}}});
  EXPECT_TRUE(logged("norv_write_file -> {\"ok\":true,\"bytes\":1,\"path\":\"d.txt\"}"));
}

TEST_F(Messages, OversizedFileWriteIsRefused) {
  // One byte over the limit is the smallest size that has to be refused, and no partial file may
  // stay behind.
  const std::string big(NorvEditorJS::kMaxPageFileBytes + 1, 'a');
  auto r = nlohmann::json::parse(bridge->write_file_reply("big.bin", kb::base64_encode(big)));
  EXPECT_EQ(r["ok"], false);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data/big.bin"));
}

// Other schemes are dropped without even asking the user. An https address leads to a question,
// and the fetch starts only if the answer is yes.
TEST_F(Messages, DroppedAddressIsHttpsOnlyAndAsksFirst) {
  int fetched = 0;
  // Replaces the real download, so the test needs no network and can count the attempts.
  bridge->fetcher = [&](const std::string&, std::size_t) -> kb::Result<std::string> {
    ++fetched;
    return std::string("abc");
  };
  bridge->dispatch_page_message("msg", {{"feedback_chat_drop_url", "http://example.com/a.png"}});
  bridge->dispatch_page_message("msg", {{"feedback_chat_drop_url", "file:///etc/passwd"}});
  EXPECT_TRUE(gui->events.empty());
  bridge->dispatch_page_message("msg", {{"feedback_chat_drop_url", "https://example.com/a.png"}});
  EXPECT_EQ(gui->events, std::vector<std::string>{"ask https://example.com/a.png"});
  gui->allow_fetch = true;
  bridge->dispatch_page_message("msg", {{"feedback_chat_drop_url", "https://example.com/b.png?x=1"}});
  // The fetched data comes back through the queue at a moment the test cannot know, so it runs the
  // queue every millisecond, up to 2000 times or about two seconds.
  for (int i = 0; i < 2000 && gui->events.back().rfind("attachment", 0) != 0; ++i) {
    queue->runPending();
    usleep(1000);
  }
  // The attachment is named after the last part of the path without the query, and 3 is the length
  // of the "abc" that was fetched.
  EXPECT_EQ(gui->events.back(), "attachment b.png 3");
  // The count stays at 1 because the first https address was asked about but not allowed.
  EXPECT_EQ(fetched, 1);
}

TEST(SafeFetch, PrivateAndLoopbackAddressesAreRefused) {
  // Besides the private and loopback ranges this covers link-local, unspecified, shared carrier
  // and IPv6 local addresses, and an IPv4 loopback written in IPv6 form, which has to be judged by
  // the address inside it.
  for (const char* a : {"127.0.0.1", "10.1.2.3", "192.168.0.1", "172.16.5.4", "169.254.169.254", "0.0.0.0", "::1",
                        "fe80::1", "fd00::1", "::ffff:127.0.0.1", "100.64.0.1"})
    EXPECT_TRUE(is_private_address(a)) << a;
  // Public addresses guard against a check that simply refuses everything.
  for (const char* a : {"93.184.216.34", "8.8.8.8", "2606:2800:220:1::1"}) EXPECT_FALSE(is_private_address(a)) << a;
  EXPECT_TRUE(is_fetchable_url("https://example.com/x"));
  EXPECT_FALSE(is_fetchable_url("http://example.com/x"));
  // The scheme alone is not enough: an address with an empty host is refused.
  EXPECT_FALSE(is_fetchable_url("https:///x"));
  // A loopback host is refused at connect time, whatever the name says.
  EXPECT_FALSE(safe_fetch("https://127.0.0.1:1/x", 100).ok());
}

TEST_F(Messages, ExportedPictureGoesToDownloadsUnderThePixelCap) {
  gui->downloads = tmp.path() / "Downloads";
  std::filesystem::create_directories(*gui->downloads);
  // Two by two pixels at four bytes each make the 16 bytes.
  const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  auto png = gfx::EncodePngRGBA(2, 2, px, 8);
  ASSERT_TRUE(png.ok());
  bridge->dispatch_page_message("msg", {{"exported_png", "data:image/png;base64," + kb::base64_encode(*png)}});
  EXPECT_TRUE(std::filesystem::exists(*gui->downloads / "image.png"));
  // A header that claims more pixels than an export may have writes nothing.
  std::string huge = *png;
  // IHDR width and height sit at bytes 16..23.
  const std::uint8_t dims[8] = {0, 0, 0x7F, 0xFF, 0, 0, 0x7F, 0xFF};
  // Offset 16 follows the 8-byte PNG signature and the chunk's 4-byte length and 4-byte type. Each
  // side becomes 0x7FFF = 32767, a claim of over a billion pixels, while the file itself stays
  // tiny.
  huge.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
  bridge->dispatch_page_message("msg", {{"exported_png", kb::base64_encode(huge)}});
  EXPECT_FALSE(std::filesystem::exists(*gui->downloads / "image 2.png"));
}

}  // namespace engine::test
