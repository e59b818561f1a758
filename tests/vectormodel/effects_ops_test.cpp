// Blur, drop shadow and image effects of the master model: the filters they
// own, failure as a whole, the image-effects report, fresh filter ids where
// the derived one is taken, and undo back to the exact text.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/core/node.h"
#include "scene/core/transaction.h"
#include "scene/paint/blur_shadow.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// a and b carry ids, the third rect none.
constexpr const char* kPlain =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\"/>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"a\" data-norv-nid=\"1\" width=\"10\" height=\"10\"/>\n"
    "<rect id=\"b\" data-norv-nid=\"2\" width=\"10\" height=\"10\"/>\n"
    "<rect data-norv-nid=\"3\" width=\"5\" height=\"5\"/>\n"
    "</g></svg>";

// Elements of other kinds already named like the filters a's effects own,
// and a blur filter a no longer points at.
constexpr const char* kTakenIds =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\">"
    "<filter id=\"b_blur\"><feGaussianBlur stdDeviation=\"1\"/></filter></defs>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"a\" data-norv-nid=\"1\" width=\"10\" height=\"10\"/>\n"
    "<rect id=\"b\" data-norv-nid=\"2\" width=\"10\" height=\"10\"/>\n"
    "<circle id=\"a_blur\" r=\"1\"/><circle id=\"norv_dropshadow_a\" r=\"1\"/>"
    "<circle id=\"norv_imgfx_a\" r=\"1\"/><circle id=\"norv_imgfx_a_2\" r=\"1\"/>\n"
    "</g></svg>";

// Records written by hand: a's own, b pointing at a's filter, c's record
// not an object.
constexpr const char* kRecords =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs id=\"defs\">"
    "<filter id=\"norv_imgfx_a\" data-norv-imgfx='{\"grayscale\":true,\"blur\":2,\"sepia\":\"yes\"}'/>"
    "<filter id=\"norv_imgfx_c\" data-norv-imgfx=\"[]\"/>"
    "<filter id=\"norv_imgfx_d\" data-norv-imgfx=\"{broken\"/></defs>"
    "<g id=\"L\"><title>L</title>\n"
    "<rect id=\"a\" data-norv-nid=\"1\" filter=\"url(#norv_imgfx_a)\" width=\"1\" height=\"1\"/>\n"
    "<rect id=\"b\" data-norv-nid=\"2\" filter=\"url(#norv_imgfx_a)\" width=\"1\" height=\"1\"/>\n"
    "<rect id=\"c\" data-norv-nid=\"3\" filter=\"url(#norv_imgfx_c)\" width=\"1\" height=\"1\"/>\n"
    "<rect id=\"d\" data-norv-nid=\"4\" filter=\"url(#norv_imgfx_d)\" width=\"1\" height=\"1\"/>\n"
    "</g></svg>";

// Dereferences the master scene unchecked, so a scene must have been loaded first; the test
// without a master scene stays away from this helper. The reference points into the live scene and
// shows later edits.
const Node& effects_ops_root_of(NorvSkiaModel& m) { return detail::ModelFrame::master(m)->root(); }

// Gives nullopt both for a missing element and for a missing attribute, while an attribute that is
// present but empty gives an empty string. A null expectation on "id" can therefore state that a
// whole filter is gone.
OptText effects_ops_attr_of(NorvSkiaModel& m, std::string_view id, std::string_view name) {
  const Node* n = norv_element_by_id(effects_ops_root_of(m), id);
  if (n == nullptr) return std::nullopt;
  const svgscene::Attr* a = svgscene::find_attr(*n, name);
  if (a == nullptr) return std::nullopt;
  return a->value;
}

// How many elements carry each id.
std::map<std::string, int> id_counts(NorvSkiaModel& m) {
  // Elements without an id, or with an empty one, are not counted. The map's size is thus the
  // number of distinct ids in the whole tree, defs included, which later serves to count filters
  // added or removed.
  std::map<std::string, int> counts;
  svgscene::walk_preorder(effects_ops_root_of(m), [&](const Node& n, std::size_t) {
    if (n.is_element() && !svgscene::get_attr(n, "id").empty()) ++counts[svgscene::get_attr(n, "id")];
    return true;
  });
  return counts;
}

// Entries start at one, so only a duplicate can fail here. EXPECT rather than ASSERT lets one run
// name all the duplicated ids.
void expect_unique_ids(NorvSkiaModel& m) {
  for (const auto& [id, count] : id_counts(m)) EXPECT_EQ(count, 1) << "id " << id;
}

// The local name of the first child of the element with that id.
std::string first_child_tag(NorvSkiaModel& m, std::string_view id) {
  // The two fallbacks tell failures apart: "(none)" means no element has that id, an empty string
  // means it has no child element. Text children are skipped.
  const Node* n = norv_element_by_id(effects_ops_root_of(m), id);
  if (n == nullptr) return "(none)";
  for (const Node& c : n->children)
    if (c.is_element()) return std::string(svgscene::local_name(c.name));
  return "";
}

// Loading gives every drawable an id; objects meant to have none lose the
// ones it made ("svg_..."), outside the history.
void load(NorvSkiaModel& m, const char* fixture) {
  // ASSERT macros return from the function they stand in, which is why this helper has to be void.
  ASSERT_TRUE(m.loadMasterSVG(std::string(fixture)));
  svgscene::Scene& scene = *detail::ModelFrame::master(m);
  // The nids are gathered first and the ids removed afterwards, so the tree is not changed while
  // it is being walked. In kPlain this catches the third rect, nid 3.
  std::vector<std::uint64_t> made;
  svgscene::walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test: "svg_7" matches, "my_svg_7" does not.
    if (n.is_element() && svgscene::get_attr(n, "id").rfind("svg_", 0) == 0) made.push_back(n.nid);
    return true;
  });
  // The ids are removed in one transaction committed without undo. A recorded step here would be
  // mistaken for the operation's own by the later canUndo and undo checks.
  svgscene::Transaction tx(scene, "strip");
  for (const std::uint64_t nid : made) tx.setAttr(nid, "id", std::nullopt);
  tx.commitWithoutUndo();
  ASSERT_FALSE(m.canUndo());
}

// Going through text gives a plain nlohmann::json, whose objects compare without regard to member
// order. Types still count: 2 equals 2.0, but false does not equal 0, a difference the report
// tests rely on.
nlohmann::json unordered(const Dict& d) { return nlohmann::json::parse(d.dump()); }

// One attribute expected after the operation, looked up by the element's id rather than by its
// key.
struct EffectsOpsExpect {
  const char* id;
  const char* name;
  const char* value;  // null: absent
};

// One table row: an operation run on a newly loaded fixture, its return value, the undo label it
// leaves and the attributes expected afterwards. Result and label are separate because a call can
// succeed without editing, such as a blur of zero on an object that has none.
struct EffectsOpsCase {
  const char* what;
  const char* fixture;
  std::function<bool(NorvSkiaModel&)> op;
  bool result;
  const char* label;  // null: no step
  std::vector<EffectsOpsExpect> after;
  // Optional extra check, run while the edit is still in the scene; rows that leave it out get an
  // empty function, which the loop tests for before calling.
  std::function<void(NorvSkiaModel&)> check = nullptr;
};

TEST(EffectOperations, FiltersResultsLabelsAndUndo) {
  // A named empty colour, captured by reference in some of the rows below, so it has to outlive
  // the loop that calls them.
  const OptText none;
  // Keys are the fixtures' data-norv-nid values: "1" is a, "2" is b and "3" in kPlain is the rect
  // without an id. Blur acts on the first key alone, so {"3", "1"} fails although a could be
  // blurred. Shadow and image effects act on all keys, and one object without an id must leave the
  // others untouched. For taken ids the suffix counts up from 2: norv_imgfx_a and norv_imgfx_a_2
  // exist, so the filter becomes norv_imgfx_a_3.
  const EffectsOpsCase cases[] = {
      {"blur changes only the first object", kPlain,
       [](NorvSkiaModel& m) { return m.masterSetBlur({"1", "2"}, 2); }, true, "Blur",
       {{"a", "filter", "url(#a_blur)"}, {"b", "filter", nullptr}, {"a_blur", "x", nullptr}},
       [](NorvSkiaModel& m) { EXPECT_EQ(first_child_tag(m, "a_blur"), "feGaussianBlur"); }},
      {"blur of an object without id", kPlain, [](NorvSkiaModel& m) { return m.masterSetBlur({"3", "1"}, 2); },
       false, nullptr, {}},
      {"blur of zero without a blur", kPlain, [](NorvSkiaModel& m) { return m.masterSetBlur({"1"}, 0); }, true,
       nullptr, {}},
      {"blur of unknown keys", kPlain, [](NorvSkiaModel& m) { return m.masterSetBlur({"9"}, 2); }, false, nullptr,
       {}},

      {"shadow with an absent colour is black", kPlain,
       [&](NorvSkiaModel& m) { return m.masterDropShadow({"1", "2"}, 3, 4, 5, none, 50, false); }, true,
       "Drop Shadow",
       {{"a", "filter", "url(#norv_dropshadow_a)"}, {"b", "filter", "url(#norv_dropshadow_b)"}},
       [](NorvSkiaModel& m) {
         const Node* f = norv_element_by_id(effects_ops_root_of(m), "norv_dropshadow_a");
         ASSERT_NE(f, nullptr);
         // Also proves that the filter has a child, which front() below needs. It is an ASSERT so
         // that a mismatch leaves the lambda before that access.
         ASSERT_EQ(first_child_tag(m, "norv_dropshadow_a"), "feDropShadow");
         const Node& shadow = f->children.front();
         EXPECT_EQ(svgscene::get_attr(shadow, "flood-color"), "#000000");
         // Opacity goes in as a percentage and is stored as a fraction: 50 becomes 0.5.
         EXPECT_EQ(svgscene::get_attr(shadow, "flood-opacity"), "0.5");
         EXPECT_EQ(svgscene::get_attr(shadow, "dx"), "3");
       }},
      {"shadow colour without a UTF-8 form is black", kPlain,
       [](NorvSkiaModel& m) { return m.masterDropShadow({"1"}, 1, 1, 1, std::string("\xff\xfe"), 100, false); },
       true, "Drop Shadow", {},
       [](NorvSkiaModel& m) {
         const Node* f = norv_element_by_id(effects_ops_root_of(m), "norv_dropshadow_a");
         ASSERT_NE(f, nullptr);
         // The bytes 0xff and 0xfe cannot occur in UTF-8, so the colour passed in has no text form
         // and the result must match that of an absent colour.
         EXPECT_EQ(svgscene::get_attr(f->children.front(), "flood-color"), "#000000");
       }},
      {"shadow fails as a whole when one object has no id", kPlain,
       [](NorvSkiaModel& m) { return m.masterDropShadow({"1", "3", "2"}, 1, 1, 1, std::string("red"), 100, false); },
       false, nullptr, {{"a", "filter", nullptr}, {"b", "filter", nullptr}}},

      {"image effects", kPlain,
       [](NorvSkiaModel& m) { return m.masterImageFilter({"1"}, true, false, false, 0.2, 0, 0, 0, false); }, true,
       "Image Effects", {{"a", "filter", "url(#norv_imgfx_a)"}}},
      {"image effects fail as a whole when one object has no id", kPlain,
       [](NorvSkiaModel& m) { return m.masterImageFilter({"2", "3"}, true, false, false, 0, 0, 0, 0, false); },
       false, nullptr, {{"b", "filter", nullptr}}},
      {"neutral image effects on an object without any", kPlain,
       [](NorvSkiaModel& m) { return m.masterImageFilter({"1"}, false, false, false, 0, 0, 0, 0, false); }, true,
       nullptr, {}},
      {"image effects removed", kRecords,
       [](NorvSkiaModel& m) { return m.masterImageFilter({"3"}, true, false, false, 0, 0, 0, 0, true); }, true,
       "Image Effects", {{"c", "filter", nullptr}, {"norv_imgfx_c", "id", nullptr}}},

      // Derived ids that another element already carries.
      {"blur takes a fresh id beside a shape named a_blur", kTakenIds,
       [](NorvSkiaModel& m) { return m.masterSetBlur({"1"}, 2); }, true, "Blur",
       {{"a", "filter", "url(#a_blur_2)"}}, expect_unique_ids},
      {"blur takes a fresh id beside a filter no longer used", kTakenIds,
       [](NorvSkiaModel& m) { return m.masterSetBlur({"2"}, 2); }, true, "Blur",
       {{"b", "filter", "url(#b_blur_2)"}}, expect_unique_ids},
      {"shadow takes a fresh id", kTakenIds,
       [&](NorvSkiaModel& m) { return m.masterDropShadow({"1", "2"}, 1, 1, 1, none, 100, false); }, true,
       "Drop Shadow",
       {{"a", "filter", "url(#norv_dropshadow_a_2)"}, {"b", "filter", "url(#norv_dropshadow_b)"}},
       expect_unique_ids},
      {"image effects skip every taken id", kTakenIds,
       [](NorvSkiaModel& m) { return m.masterImageFilter({"1"}, false, true, false, 0, 0, 0, 0, false); }, true,
       "Image Effects", {{"a", "filter", "url(#norv_imgfx_a_3)"}}, expect_unique_ids},
  };
  for (const EffectsOpsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each row, so that neither edits nor history carry over from one row to the
    // next.
    NorvSkiaModel m;
    load(m, c.fixture);
    // Taken after load has stripped the generated ids, so this is exactly the text that undo has
    // to bring back.
    const std::string before = *m.serializeMaster();
    EXPECT_EQ(c.op(m), c.result);
    for (const EffectsOpsExpect& e : c.after) {
      const OptText v = effects_ops_attr_of(m, e.id, e.name);
      // For an attribute that should be absent, the message prints the value found instead, or
      // nothing if there was none.
      if (e.value == nullptr)
        EXPECT_FALSE(v.has_value()) << e.id << " " << e.name << "=" << v.value_or("");
      else
        EXPECT_EQ(v, OptText(e.value)) << e.id << " " << e.name;
    }
    // Has to run before the undo check below, since it inspects what the operation left in the
    // scene. A null label there means that no step may have been recorded.
    if (c.check) c.check(m);
    test::expect_undo_step(m, before, c.label, false);
  }
}

// Applying an effect again edits the filter it owns, also under a fresh id,
// and taking it off removes that filter.
TEST(EffectOperations, ReapplyingEditsTheOwnedFilter) {
  // The same sequence runs with the derived ids free and with them taken. An operation that looked
  // for its filter by the derived name alone would miss a_blur_2 in the second round.
  for (const char* fixture : {kPlain, kTakenIds}) {
    SCOPED_TRACE(fixture == kPlain ? "plain ids" : "taken ids");
    NorvSkiaModel m;
    load(m, fixture);
    // Baseline for counting filters: one that is added brings one new id, one that is removed
    // takes it away again.
    const std::size_t ids_before = id_counts(m).size();

    ASSERT_TRUE(m.masterSetBlur({"1"}, 2));
    ASSERT_TRUE(m.masterSetBlur({"1"}, 5));
    // Two blurs in a row add one id, not two, so the second call changed the existing filter
    // instead of making another.
    EXPECT_EQ(id_counts(m).size(), ids_before + 1);
    // The id is read out of the url(#...) reference because it differs by fixture: a_blur in the
    // first, a_blur_2 in the second.
    const std::string blur_id = svgscene::url_ref_id(*effects_ops_attr_of(m, "a", "filter"));
    // The value 5 has reached the filter: at 2 the first table expects a_blur to have no x
    // attribute, whereas here the filter carries an explicit width.
    EXPECT_EQ(effects_ops_attr_of(m, blur_id, "width"), OptText("200%"));  // a wide blur gets room
    // Zero takes the blur off. Both the reference on a and the filter itself must go, or the id
    // count would stay one too high.
    ASSERT_TRUE(m.masterSetBlur({"1"}, 0));
    EXPECT_FALSE(effects_ops_attr_of(m, "a", "filter").has_value());
    EXPECT_EQ(id_counts(m).size(), ids_before);

    // dx is 0 in the first round and 1 in the second, so the second call is a real change to an
    // existing shadow and not a repeat.
    for (int round = 0; round < 2; ++round)
      ASSERT_TRUE(m.masterDropShadow({"1"}, round, 1, 1, std::string("#f00"), 100, false));
    EXPECT_EQ(id_counts(m).size(), ids_before + 1);
    // The last argument asks for removal; the count then shows that the shadow's filter has left
    // the tree as well.
    ASSERT_TRUE(m.masterDropShadow({"1"}, 0, 0, 0, std::nullopt, 0, true));
    EXPECT_EQ(id_counts(m).size(), ids_before);

    // Invert and a contrast of 0.5 keep the first round from being neutral, so a filter is made.
    // Grayscale turns on only in the second round, so reading it back as true below proves that
    // the later settings replaced the earlier ones.
    for (int round = 0; round < 2; ++round)
      ASSERT_TRUE(m.masterImageFilter({"1"}, round == 1, false, true, 0, 0.5, 0, 0, false));
    EXPECT_EQ(id_counts(m).size(), ids_before + 1);
    EXPECT_EQ(unordered(m.masterGetImageFilter({"1"}))["grayscale"], true);
    ASSERT_TRUE(m.masterImageFilter({"1"}, false, false, false, 0, 0, 0, 0, true));
    EXPECT_EQ(id_counts(m).size(), ids_before);
    EXPECT_FALSE(effects_ops_attr_of(m, "a", "filter").has_value());
    expect_unique_ids(m);
  }
}

TEST(ImageFilterReport, ReadsTheObjectsOwnRecord) {
  // The report for an object without a usable record. Its switches are the number 0, not false,
  // and the comparison tells the two apart.
  const char* kDefaults =
      R"({"active":0,"grayscale":0,"sepia":0,"invert":0,"brightness":0,"contrast":0,"saturation":0,"blur":0})";
  struct Row {
    const char* what;
    const char* fixture;
    Keys keys;
    const char* expected;
  };
  // In kRecords a's sepia is the string "yes", so it stays 0 while grayscale and blur are read. b
  // refers to a's filter and must not report a's settings. With keys {"3", "1"} the broken record
  // of c decides, and a's good one is not used in its place.
  const Row rows[] = {
      {"own record; wrong-typed members keep their default", kRecords, {"1"},
       R"({"active":1,"grayscale":true,"sepia":0,"invert":0,"brightness":0,"contrast":0,"saturation":0,"blur":2})"},
      {"first object only", kRecords, {"3", "1"}, kDefaults},
      {"reference to another object's filter", kRecords, {"2"}, kDefaults},
      {"record that is not an object", kRecords, {"3"}, kDefaults},
      {"record that does not parse", kRecords, {"4"}, kDefaults},
      {"object without effects", kPlain, {"1"}, kDefaults},
      {"object without id", kPlain, {"3"}, kDefaults},
      {"unknown keys", kPlain, {"7"}, kDefaults},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    NorvSkiaModel m;
    load(m, r.fixture);
    EXPECT_EQ(unordered(m.masterGetImageFilter(r.keys)), nlohmann::json::parse(r.expected));
  }
  // A model with nothing loaded also answers with the defaults, not with an empty or null report.
  NorvSkiaModel empty;
  EXPECT_EQ(unordered(empty.masterGetImageFilter({"1"})), nlohmann::json::parse(kDefaults));
}

// Settings written by the setter read back, clamped as the filter holds them.
TEST(ImageFilterReport, SettingsReadBack) {
  NorvSkiaModel m;
  load(m, kPlain);
  // Contrast goes in as -3 and must read back as -1, the lower limit. Switches that have been
  // written read back as booleans, so grayscale is false here and not the default 0.
  ASSERT_TRUE(m.masterImageFilter({"2"}, false, true, true, 0.25, -3, 0.5, 4, false));
  EXPECT_EQ(unordered(m.masterGetImageFilter({"2"})),
            nlohmann::json::parse(R"({"active":1,"grayscale":false,"sepia":true,"invert":true,"brightness":0.25,)"
                                  R"("contrast":-1,"saturation":0.5,"blur":4})"));
}

// Without a loaded scene the three setters must return false instead of reaching for a scene that
// is not there.
TEST(EffectOperations, NoMasterSceneAnswersFalse) {
  NorvSkiaModel m;
  EXPECT_FALSE(m.masterSetBlur({"1"}, 2));
  EXPECT_FALSE(m.masterDropShadow({"1"}, 1, 1, 1, std::nullopt, 100, false));
  EXPECT_FALSE(m.masterImageFilter({"1"}, true, false, false, 0, 0, 0, 0, false));
}

// Every row runs through the replay runner on the fixture; undo of an edit
// gives back the text exactly.
TEST(EffectReplayRows, EveryRowRunsAndUndoes) {
  // A recorded call as JSON, the JSON result expected from it, and whether it leaves an undo step.
  struct Row {
    const char* line;
    const char* result;
    bool edits;
  };
  // The image filter row passes 0 for invert where its neighbours are true and false, so the
  // runner has to accept a number for a switch. The last row is a query and must not edit.
  const Row rows[] = {
      {R"({"op":"masterSetBlur:stdDev:","args":[["1"],1.5]})", "true", true},
      {R"({"op":"masterDropShadow:dx:dy:blur:color:opacity:remove:","args":[["1","2"],2,2,3,null,75,false]})", "true",
       true},
      {R"({"op":"masterImageFilter:grayscale:sepia:invert:brightness:contrast:saturation:blur:remove:",)"
       R"("args":[["2"],true,false,0,0.1,0,0,0,false]})",
       "true", true},
      {R"({"op":"masterGetImageFilter:","args":[["1"]]})",
       R"({"active":0,"grayscale":0,"sepia":0,"invert":0,"brightness":0,"contrast":0,"saturation":0,"blur":0})",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    NorvSkiaModel m;
    load(m, kPlain);
    const std::string before = *m.serializeMaster();
    const replay::Json line = replay::run_call(m, r.line);
    EXPECT_EQ(nlohmann::json::parse(line["result"].dump()), nlohmann::json::parse(r.result));
    // load leaves the history empty, so any step found here comes from the replayed call.
    EXPECT_EQ(m.canUndo(), r.edits);
    if (r.edits) {
      ASSERT_TRUE(m.undo());
    }
    // Applies to both kinds of row: after undo for an edit, and directly for the query, which must
    // not have touched the text.
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace
}  // namespace vectormodel
