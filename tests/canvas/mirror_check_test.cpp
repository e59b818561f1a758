// Mirror mode: the attribute write-back by "data-norv-nid" and the check of
// the other editor's answer.
#include <gtest/gtest.h>

#include "canvas/mirror_check.h"
#include "scene/core/reader.h"
#include "tests/canvas/canvas_test_support.h"
#include "util/unified_log.h"

namespace canvas::test {

namespace {

// A change made on the canvas is sent to a second editor by nid, and the document that editor
// returns is compared with the canvas's own values. applyNativeSetAttr changes the selected nodes,
// reports their nids through onNativeSetAttr and leaves a check pending; the next loadSVGString
// settles it. Both sides are reduced to signatures by attrSignature, so differences in spelling do
// not count. The verdict is read from the process-wide log, which the fixture clears before each
// test. In this document a and b carry nids while c has none.
constexpr const char* kDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">)"
    R"(<rect id="a" data-norv-nid="11" x="0" y="0" width="10" height="10"/>)"
    R"(<rect id="b" data-norv-nid="12" x="20" y="0" width="10" height="10"/>)"
    R"(<rect id="c" x="40" y="0" width="10" height="10"/></svg>)";

// Looks for a part of a message. If the log cannot be read the answer is false, so an expected
// message then counts as missing.
bool log_has(const std::string& needle) {
  auto entries = kb::UnifiedLog::shared().entries();
  if (!entries) return false;
  for (const auto& e : *entries)
    if (e.composedMessage.find(needle) != std::string::npos) return true;
  return false;
}

struct SetAttrCall {
  NidList nids;
  std::string name, value;
};

}  // namespace

TEST(AttrSignature, NumbersWithThreeDecimalsOtherValuesLowerCase) {
  svgscene::Document d = svgscene::parse_document(R"(<g opacity=".5" fill="#FFAA00" stroke="" x="1e1" y="5px"/>)");
  const svgscene::Node& g = d.root.children.at(0);
  EXPECT_EQ(attrSignature(g, {"opacity"}), "opacity=0.500|");
  // Parts follow the order of the names asked for, and the empty stroke is left out altogether.
  // 1e1 is a number and becomes 10.000, while 5px is not and stays as text.
  EXPECT_EQ(attrSignature(g, {"fill", "stroke", "x", "y"}), "fill=#ffaa00|x=10.000|y=5px|");
}

class MirrorCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests write to the same log, and their messages would otherwise satisfy log_has here.
    kb::UnifiedLog::shared().clear();
    rig.load(kDoc);
    rig->callbacks.onNativeSetAttr = [this](const NidList& n, const std::string& a, const std::string& v) {
      calls.push_back({n, a, v});
    };
  }
  // The other editor's answer: the document with these replacements.
  void answer(const std::string& from, const std::string& to) {
    std::string svg = kDoc;
    // Changes the first match only. The text must occur in kDoc, as replace throws when find has
    // come back empty-handed.
    svg.replace(svg.find(from), from.size(), to);
    rig->loadSVGString(svg);
    // Runs the work that is still queued, so the caller can look at the log straight away.
    rig.queue->runPending();
  }
  // Adds the element with this id to the selection.
  void add_to_selection(const char* id) {
    // Goes by the element's id, because one without a nid cannot be named in setSelectionByNids.
    std::vector<std::uint64_t> sel = rig->selection();
    sel.push_back(nid_of(rig->boundScene()->root(), id));
    ViewAccess::setSelection(*rig, sel);
  }
  ViewRig rig;
  std::vector<SetAttrCall> calls;
};

TEST_F(MirrorCheck, OpacityWrittenAsPointFiveIsAccepted) {
  rig->setSelectionByNids({"11", "12"});
  rig->applyNativeSetAttr("opacity", "0.5", "0.5");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].nids, (NidList{"11", "12"}));
  EXPECT_TRUE(rig->checksumPending());
  std::string svg = kDoc;
  // The 5 is the length of x="0", and the 6 below that of x="20", so the attribute is put back
  // with opacity behind it. Both ".5" and "0.50" become 0.500 in the signature.
  svg.replace(svg.find("x=\"0\""), 5, "x=\"0\" opacity=\".5\"");
  svg.replace(svg.find("x=\"20\""), 6, "x=\"20\" opacity=\"0.50\"");
  rig->loadSVGString(svg);
  EXPECT_FALSE(rig->checksumPending());
  EXPECT_TRUE(log_has("[SkiaProto][CHECKSUM] OK \u2014 2 node(s) value-identical native vs JS (attr)"));
}

TEST_F(MirrorCheck, FillInLowerCaseIsAcceptedAndMissingNodesDiverge) {
  rig->setSelectionByNids({"11", "12"});
  rig->applyNativeSetAttr("fill", "#FFAA00", "#FFAA00");
  std::string svg = kDoc;
  svg.replace(svg.find("x=\"0\""), 5, "x=\"0\" fill=\"#ffaa00\"");
  svg.replace(svg.find("x=\"20\""), 6, "x=\"20\" fill=\"#FFAA00\"");
  rig->loadSVGString(svg);
  EXPECT_TRUE(log_has("OK \u2014 2 node(s) value-identical native vs JS (attr)"));
  rig->setSelectionByNids({"11", "12"});
  rig->applyNativeSetAttr("fill", "#FFAA00", "#FFAA00");
  // Node 12 is gone and node 11 returns without its fill. Each counts as diverged, hence 2 against
  // 0.
  answer(R"(<rect id="b" data-norv-nid="12" x="20" y="0" width="10" height="10"/>)", "");
  EXPECT_TRUE(log_has("*** nid=12 MISSING in JS mirror ***"));
  EXPECT_TRUE(log_has("2 node(s) DIVERGED / 0 ok"));  // nid 11 came back without the fill
  EXPECT_TRUE(log_has("native: fill=#ffaa00|"));
}

TEST_F(MirrorCheck, UnseededObjectsStayLocal) {
  rig->setSelectionByNids({"11", "12"});
  add_to_selection("c");  // the element without a "data-norv-nid"
  ASSERT_EQ(rig->selection().size(), 3u);
  rig->applyNativeSetAttr("opacity", "0.5", "0.5");
  ASSERT_EQ(calls.size(), 1u);
  // The third object is selected too but has no nid to send, so it is dropped from the call and
  // does not block the other two.
  EXPECT_EQ(calls[0].nids, (NidList{"11", "12"}));
  EXPECT_TRUE(log_has("not seeded (no data-norv-nid) \u2014 set_attr stays LOCAL"));
}

TEST_F(MirrorCheck, NoSeededObjectSendsNothingAndLeavesNoCheck) {
  rig.load(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><rect id="r" width="50" height="50"/></svg>)");
  add_to_selection("r");
  ASSERT_EQ(rig->selection().size(), 1u);
  rig->applyNativeSetAttr("opacity", "0.5", "0.5");
  EXPECT_TRUE(calls.empty());
  // Nothing was sent, so no answer will come; a check left pending here would be settled against
  // an unrelated load.
  EXPECT_FALSE(rig->checksumPending());
}

}  // namespace canvas::test
