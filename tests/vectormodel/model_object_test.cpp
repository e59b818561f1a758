// The master model object: defaults, the current paint and font, the
// preview slot across scene replacement and saving, and the guard that
// keeps a failing operation's half-done edit out of the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "scene/core/transaction.h"
#include "util/klogger.h"
#include "vectormodel/model_failures.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::ModelFrame;
using svgscene::Node;

// Checks the model object through its public calls and through ModelFrame: which paint and font
// values the setters accept, what becomes of an open preview when the scene is saved, replaced or
// dropped, and how no_throw contains a failing operation. The preview tests start with a green
// fill already open over a blue rect, so blue afterwards means it was rolled back. The guard tests
// throw in the middle of an edit, then compare the whole serialized text with the text from before
// and look for the reason in the shared log.
constexpr const char* kModelObjectDoc =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\"><title>L</title>"
    "<rect id=\"r\" fill=\"blue\" data-norv-nid=\"1\"/></g></svg>";

// Resolves the key "1" written in the markup above, so the model must have a master. A key that is
// not found gives 0.
std::uint64_t rect_of(NorvSkiaModel& m) { return norv_node_id_for_key(m.masterSceneOpaquePtr()->root(), "1"); }

// ---------------------------------------------------------------------------
// Current paint and font
// ---------------------------------------------------------------------------

TEST(ModelObject, FreshModelDefaults) {
  const NorvSkiaModel m;
  EXPECT_FALSE(m.hasMaster());
  // The getters return texts, so "#fff" and "#ffffff" would not compare equal here even though
  // they name the same colour.
  EXPECT_EQ(m.currentShapeFill(), "#fff");
  EXPECT_EQ(m.currentShapeStroke(), "#000");
  EXPECT_EQ(m.currentTextFill(), "#000000");
  EXPECT_EQ(m.currentTextStroke(), "#000");
  EXPECT_EQ(m.currentShapeStrokeWidth(), std::nullopt);
  EXPECT_EQ(m.currentTextFontSize(), std::nullopt);
  EXPECT_EQ(m.currentTextFontFamily(), "Helvetica");
  EXPECT_EQ(m.currentLayer(), "");
}

TEST(ModelObject, PaintTextsAreTrimmedAndBlankOrAbsentOnesIgnored) {
  NorvSkiaModel m;
  m.setCurrentShapePaintFill("  #f00\n", std::nullopt);
  EXPECT_EQ(m.currentShapeFill(), "#f00");
  EXPECT_EQ(m.currentShapeStroke(), "#000");
  // Nothing is left of the fill after trimming, so the earlier "#f00" stays, while the stroke in
  // the same call is still taken.
  m.setCurrentShapePaintFill(" \t\r\n", "\tRed Blue ");
  EXPECT_EQ(m.currentShapeFill(), "#f00");
  EXPECT_EQ(m.currentShapeStroke(), "Red Blue");  // stored unvalidated, case kept
  m.setCurrentTextPaintFill("none", "");
  EXPECT_EQ(m.currentTextFill(), "none");
  EXPECT_EQ(m.currentTextStroke(), "#000");
  // Text and shape paints are separate.
  EXPECT_EQ(m.currentShapeFill(), "#f00");
}

TEST(ModelObject, StrokeWidthAndFontSizeAcceptOnlySensibleNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A width must be finite and not negative; a font size must be finite and above zero. Zero
  // therefore passes as a width and fails as a size, and -0.0 behaves the same because it compares
  // equal to 0.
  struct Case {
    double value;
    bool width_ok;
    bool size_ok;
  } cases[] = {{0, true, false},   {-0.0, true, false}, {2.5, true, true},  {-1, false, false},
               {inf, false, false}, {-inf, false, false}, {nan, false, false}, {1e-9, true, true}};
  for (const Case& c : cases) {
    NorvSkiaModel m;
    m.setCurrentShapeStrokeWidth(c.value);
    m.setCurrentTextFontSize(c.value);
    EXPECT_EQ(m.currentShapeStrokeWidth().has_value(), c.width_ok) << c.value;
    EXPECT_EQ(m.currentTextFontSize().has_value(), c.size_ok) << c.value;
    if (c.width_ok) {
      EXPECT_EQ(*m.currentShapeStrokeWidth(), c.value);
    }
  }
  NorvSkiaModel m;
  m.setCurrentShapeStrokeWidth(3);
  m.setCurrentShapeStrokeWidth(-1);
  // A refused value leaves the last accepted one in place instead of clearing it.
  EXPECT_EQ(m.currentShapeStrokeWidth(), 3.0);
}

TEST(ModelObject, FontFamilyTakesAnyNonEmptyTextUntrimmed) {
  NorvSkiaModel m;
  m.setCurrentTextFontFamily(std::nullopt);
  m.setCurrentTextFontFamily("");
  EXPECT_EQ(m.currentTextFontFamily(), "Helvetica");
  // The outer spaces are kept, unlike with the paint texts.
  m.setCurrentTextFontFamily(" DejaVu Sans ");
  EXPECT_EQ(m.currentTextFontFamily(), " DejaVu Sans ");
}

// ---------------------------------------------------------------------------
// The preview slot when the scene is replaced or saved
// ---------------------------------------------------------------------------

struct PreviewFixture : ::testing::Test {
  NorvSkiaModel m;
  // Leaves the preview open on purpose, so each test begins with a green fill that is in the tree
  // but not in the history.
  void SetUp() override {
    ASSERT_TRUE(m.loadMasterSVG(kModelObjectDoc));
    svgscene::Transaction* tx = ModelFrame::beginPreview(m, "paint-preview");
    ASSERT_NE(tx, nullptr);
    tx->setAttr(rect_of(m), "fill", "green");
    ASSERT_TRUE(ModelFrame::previewOpen(m));
  }
};

TEST_F(PreviewFixture, SaveTextLeavesThePreviewOutAndEndsIt) {
  // The rollback has to come before the text is written, or the uncommitted green would end up in
  // the saved document.
  const auto saved = m.serializeMasterForSave();
  ASSERT_TRUE(saved.has_value());
  EXPECT_NE(saved->find("fill=\"blue\""), std::string::npos) << *saved;
  EXPECT_EQ(saved->find("green"), std::string::npos) << *saved;
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_FALSE(m.isDirty());
}

TEST_F(PreviewFixture, LoadingAnotherDocumentEndsThePreviewOnTheOldScene) {
  // The open transaction refers to the old scene, so it has to end before that scene is replaced.
  ASSERT_TRUE(m.loadMasterSVG("<svg><g id=\"l2\"><title>M</title><circle id=\"c\"/></g></svg>"));
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  EXPECT_EQ(ModelFrame::preview(m), nullptr);
  // Nothing of the old preview may reach the new scene's history.
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.undo());
  // With the slot empty this call does nothing; it must not reach into the new scene.
  ModelFrame::endPreview(m);
}

TEST_F(PreviewFixture, DiscardEndsThePreviewAndLaterClearsAreHarmless) {
  m.discardMaster();
  EXPECT_FALSE(ModelFrame::previewOpen(m));
  ModelFrame::endPreview(m);
  // Without a master there is no scene to open a transaction on, so the result is null and callers
  // have to check it.
  EXPECT_EQ(ModelFrame::beginPreview(m, "paint-preview"), nullptr);
  EXPECT_FALSE(ModelFrame::commitPreview(m, "Fill Color"));
}

TEST_F(PreviewFixture, AbsentLoadKeepsTheSceneAndThePreview) {
  // An absent text is refused before the current scene or its preview is touched.
  EXPECT_FALSE(m.loadMasterSVG(std::nullopt));
  EXPECT_TRUE(ModelFrame::previewOpen(m));
  ModelFrame::endPreview(m);
  EXPECT_EQ(svgscene::get_attr(*m.masterSceneOpaquePtr()->findNode(rect_of(m)), "fill"), "blue");
}

TEST_F(PreviewFixture, ModelDestroyedWithAnOpenPreviewFreesEverything) {
  // A second model lets the destruction happen inside the test. The fixture's own model also still
  // has its preview open when it is torn down afterwards.
  auto other = std::make_unique<NorvSkiaModel>();
  ASSERT_TRUE(other->loadMasterSVG(kModelObjectDoc));
  svgscene::Transaction* tx = ModelFrame::beginPreview(*other, "move-preview");
  ASSERT_NE(tx, nullptr);
  tx->setAttr(rect_of(*other), "x", "5");
  other.reset();  // the sanitiser tree catches a transaction outliving its scene
  SUCCEED();
}

// ---------------------------------------------------------------------------
// A failing operation leaves nothing outside the history
// ---------------------------------------------------------------------------

TEST(ModelGuard, ThrowingEditIsRolledBackAndReportedAsFailure) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kModelObjectDoc));
  const std::string before = *m.serializeMaster();
  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to plain function pointers. The thrown
    // int does not derive from std::exception and needs a catch-all handler.
    void (*raise)();
  } cases[] = {
      {"runtime error", [] { throw std::runtime_error("conversion failed"); }},
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"odd value", [] { throw 42; }},
  };
  for (const Case& c : cases) {
    // The first argument is what no_throw returns when the body throws. By then unwinding has
    // destroyed tx without a commit, which rolls its changes back.
    const bool ok = no_throw(false, [&] {
      svgscene::Scene* scene = ModelFrame::beginEdit(m);
      svgscene::Transaction tx(*scene, "Fill Color");
      tx.setAttr(rect_of(m), "fill", "red");
      // A second write makes the edit half done in two attributes, so the rollback has to restore
      // a fill and remove a stroke.
      tx.setAttr(rect_of(m), "stroke", "red");
      c.raise();
      tx.commit();
      return true;
    });
    EXPECT_FALSE(ok) << c.what;
    // Comparing the full text also catches a leftover attribute that a check of the fill alone
    // would miss.
    EXPECT_EQ(m.serializeMaster(), before) << c.what;
    EXPECT_FALSE(m.canUndo()) << c.what;
    EXPECT_FALSE(m.isDirty()) << c.what;
    EXPECT_FALSE(m.masterSceneOpaquePtr()->inTransaction()) << c.what;
  }
}

// Whether the shared log holds an entry whose message ends with `tail`.
bool logged_ending(std::string_view tail) {
  // A log that cannot be read counts as having no match, so the calling test fails rather than
  // passing unseen.
  const auto entries = ALog().retrieve_log_entries();
  if (!entries.ok()) return false;
  for (const KLogEntry& e : *entries) {
    if (std::string_view(e.composedMessage).ends_with(tail)) return true;
  }
  return false;
}

// The function's name is part of the log text expected below, so renaming it means changing that
// text too. The same holds for the next function.
void operation_that_throws(const char* message) {
  no_throw_void([&] { throw std::runtime_error(message); });
}

bool operation_that_throws_a_number() {
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit the bool fallback.
  return no_throw(false, []() -> bool { throw 42; });
}

TEST(ModelGuard, ACaughtFailureIsLoggedWithTheOperationAndItsReason) {
  // The log is shared and searched as a whole, so the reason carries a distinctive ending that
  // other entries are unlikely to have.
  operation_that_throws("the reason 7f3a");
  EXPECT_TRUE(logged_ending("{anonymous}::operation_that_throws failed: the reason 7f3a"));
  EXPECT_FALSE(operation_that_throws_a_number());
  EXPECT_TRUE(logged_ending("{anonymous}::operation_that_throws_a_number failed: unknown exception"));
}

TEST(ModelGuard, OperationNamesDropReturnTypeParametersAndOwnNamespace) {
  const struct {
    // Spaces inside angle brackets do not end the return type: in the norv_pairs case the cut
    // comes after the last "> ", not after "int,". The vectormodel prefix is dropped but ns::
    // stays, a lambda suffix goes, and an empty name gets a general text.
    std::string_view function_name, name;
  } cases[] = {
      {"bool vectormodel::NorvSkiaModel::masterApplyMesh(const Keys&, std::optional<std::__cxx11::basic_string<char> >)",
       "NorvSkiaModel::masterApplyMesh"},
      {"vectormodel::NorvSkiaModel::masterGroup(const Keys&)::<lambda()>", "NorvSkiaModel::masterGroup"},
      {"std::vector<std::pair<int, int> > vectormodel::norv_pairs(int)", "norv_pairs"},
      {"std::map<int, int> ns::f<std::map<int, int> >(T)", "ns::f<std::map<int, int> >"},
      {"void run()", "run"},
      {"plain", "plain"},
      {"", "master model operation"},
  };
  for (const auto& c : cases) EXPECT_EQ(norv_operation_name(c.function_name), c.name) << c.function_name;
}

TEST(ModelGuard, ThrowingPreviewBodyLeavesNoPreviewChanges) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kModelObjectDoc));
  const std::string before = *m.serializeMaster();
  no_throw_void([&] {
    // The model owns this transaction, so unwinding does not destroy it, unlike the local one in
    // the rolled-back edit test.
    svgscene::Transaction* tx = ModelFrame::beginPreview(m, "paint-preview");
    tx->setAttr(rect_of(m), "fill", "red");
    throw std::runtime_error("bad colour");
  });
  // The preview stays open (a preview is meant to outlive the call) but it is
  // rolled back, not committed, by the next operation.
  EXPECT_FALSE(m.undo());
  // The undo above returned false because no step was committed, yet it put the fill back from red
  // to blue.
  EXPECT_EQ(m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

}  // namespace
}  // namespace vectormodel
