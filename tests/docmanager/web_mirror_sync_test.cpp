// The second canvas window's write-back to a web mirror and its binding:
// without a mirror each write-back logs its outcome false (the dead path
// once a run), with one the page call carries the canvas's values.
#include <gtest/gtest.h>

#include "docmanager/web_mirror_sync.h"
#include "engine/webbridge/fake_page.h"
#include "engine/webbridge/norv_editor_js.h"
#include "tests/docmanager/doc_rig.h"
#include "util/klogger.h"
#include "util/unified_log.h"

namespace docmanager {

namespace {

// Each match is cut from where the prefix starts, so whatever the log composes in front of it
// stays out of the comparisons. A store without entries gives an empty list, which then fails an
// equality check instead of crashing.
std::vector<std::string> debug_lines(const std::string& prefix) {
  std::vector<std::string> out;
  auto entries = kb::UnifiedLog::shared().entries();
  if (!entries) return out;
  for (const auto& e : *entries)
    if (auto at = e.composedMessage.find(prefix); at != std::string::npos) out.push_back(e.composedMessage.substr(at));
  return out;
}

// Adds the boolean of each report to n, so only a dead-path report that also names the path counts
// as one.
int dead_path_reports(const std::string& path) {
  int n = 0;
  for (const auto& r : engine::recordedErrorReports()) n += r.category == "dead-path" && r.message.find(path) != std::string::npos;
  return n;
}

}  // namespace

class GpuMirrorSync : public DocRig {
 protected:
  void SetUp() override {
    DocRig::SetUp();
    ALog().setLogLevel(klog_level::debug);
    kb::UnifiedLog::shared().setEnabled(kb::LogType::debug, true);
    // The clear comes before the document is opened, so whatever opening logs stays in the store.
    // The tests therefore pick their lines by prefix and do not compare the whole log.
    kb::UnifiedLog::shared().clear();
    open(tavelle::test::data_path("docmanager/two-layers.svg"));
  }
  std::weak_ptr<NorvDocManager> weak() { return m().weak_from_this(); }
};

TEST_F(GpuMirrorSync, WithoutMirrorEveryWriteBackLogsFalseAndTheDeadPathOnce) {
  apply_native_move(weak(), {"1", "2", "3"}, 10, 0);
  // The same move again: the outcome line appears twice, while the dead path must still be
  // reported once.
  apply_native_move(weak(), {"1", "2", "3"}, 10, 0);
  EXPECT_EQ(debug_lines("apply_native_move "),
            (std::vector<std::string>(2, "apply_native_move 3 nid(s) delta=(10.0,0.0) ok=false")));
  EXPECT_EQ(dead_path_reports("skia:js_apply_native_move_a(_:_:_:)"), 1);
  apply_native_resize(weak(), {"1"}, 2, 0.5, 0, 0);
  EXPECT_EQ(debug_lines("apply_native_resize "),
            std::vector<std::string>{"apply_native_resize 1 nid(s) s=(2.0,0.5) anchor=(0.0,0.0) ok=false"});
  apply_native_text_edit(weak(), "7", "h\u00e9llo", 2);  // five characters, six bytes
  EXPECT_EQ(debug_lines("apply_native_text_edit "),
            std::vector<std::string>{"apply_native_text_edit nid=7 len=5 caret=2 ok=false"});
  apply_native_path_edit(weak(), "9", "0,1", "ctrl", 2, 1.5, -1, true, "Move Handle");
  EXPECT_EQ(debug_lines("apply_native_path_edit "),
            std::vector<std::string>{"apply_native_path_edit nid=9 segs=[0,1] ctrl#2 d=(1.5,-1.0) linked=true "
                                     "'Move Handle' ok=false"});
}

TEST_F(GpuMirrorSync, WithMirrorThePageCallCarriesTheValues) {
  auto page = std::make_shared<engine::FakePage>(queue);
  auto mirror = std::make_shared<engine::NorvEditorJS>(queue);
  mirror->wk_view = page;
  mirror->editor_loaded();
  queue->runPending();
  // Loading the editor may already have run scripts in the page. Dropping them makes index 0 the
  // first write-back below.
  page->scripts.clear();
  e().webview = mirror;
  page->answer("main.js_apply_native_move", true);
  page->answer("main.js_apply_native_resize", "yes");  // not a Boolean: false
  apply_native_move(weak(), {"1", "2", "3"}, 10, 0);
  apply_native_resize(weak(), {"1"}, 2, 2, 0, 0);
  apply_native_set_attr(weak(), {"4"}, "fill", "a'b\nc");
  // The write-backs go through the queue, so it must run before the scripts and the outcome lines
  // are read.
  queue->runPending();
  // Three write-backs give indexes 0 to 2. The resize at index 1 is checked through its log line
  // only.
  ASSERT_EQ(page->scripts.size(), 3u);
  // ["1","2","3"]
  EXPECT_EQ(page->scripts[0], "main.js_apply_native_move(wkutil.b64DecodeUnicode('WyIxIiwiMiIsIjMiXQ=='), 10.0, 0.0)");
  // ["4"], the name quoted, the value decoded from Base64 ("a'b\nc").
  EXPECT_EQ(page->scripts[2],
            "main.js_apply_native_set_attr(wkutil.b64DecodeUnicode('WyI0Il0='), 'fill', "
            "wkutil.b64DecodeUnicode('YSdiCmM='))");
  EXPECT_EQ(debug_lines("apply_native_move ").back(), "apply_native_move 3 nid(s) delta=(10.0,0.0) ok=true");
  EXPECT_EQ(debug_lines("apply_native_resize ").back(),
            "apply_native_resize 1 nid(s) s=(2.0,2.0) anchor=(0.0,0.0) ok=false");
  e().webview.reset();
}

TEST_F(GpuMirrorSync, ReleasedManagerDoesNothing) {
  // A default-made weak pointer locks to null, just as one does whose manager has been destroyed.
  std::weak_ptr<NorvDocManager> gone;
  apply_native_move(gone, {"1"}, 1, 1);
  attach_gpu_window(gone);
  EXPECT_TRUE(debug_lines("apply_native_move").empty());
}

TEST(GpuMirrorKeys, GuideKeyAndGraphemes) {
  EXPECT_EQ(guide_dialog_key("v", "g3"), "guide:v:g3");
  // The e and its combining accent form one grapheme, then come a and the emoji: four code points,
  // eight UTF-8 bytes, three graphemes.
  EXPECT_EQ(grapheme_length("e\u0301a\U0001F600"), 3);
  EXPECT_EQ(grapheme_length(""), 0);
}

}  // namespace docmanager
