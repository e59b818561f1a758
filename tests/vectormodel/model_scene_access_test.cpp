// Scene access and selection queries: the scene that holds a list of keys
// (master or the registered photo paths scene, held weakly), the keys of
// the selection and the selection panel report.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "scene/core/reader.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::StateSeam;

// Three ways a node can stand to its key: "l" and "a" have plain keys "1" and "2", "b" has none,
// and "c" carries the single byte 0xff, which is not valid UTF-8. The selection tests depend on
// exactly this mix.
constexpr const char* kMaster =
    "<svg><g id=\"l\" data-norv-nid=\"1\"><title>L</title>"
    "<rect id=\"a\" data-norv-nid=\"2\" fill=\"red\" width=\"4\" height=\"4\"/>"
    "<rect id=\"b\" width=\"4\" height=\"4\"/>"
    "<rect id=\"c\" data-norv-nid=\"\xff\" width=\"4\" height=\"4\"/></g></svg>";

// Key "2" also exists in the master fixture while "50" exists only here, so a lookup shows which
// scene answered. The caller must keep the returned pointer, because the model holds the scene
// weakly.
std::shared_ptr<svgscene::Scene> photo_scene() {
  return std::make_shared<svgscene::Scene>(svgscene::parse_document(
      "<svg><g><title>P</title><text data-norv-nid=\"2\">x</text><path data-norv-nid=\"50\"/></g></svg>"));
}

// Gives the node id of the element with this id attribute, or 0 when there is none. The ids are
// looked up because they are assigned on loading and cannot be written into the tests.
std::uint64_t nid_of(const svgscene::Scene& s, std::string_view id) {
  std::uint64_t found = 0;
  svgscene::walk_preorder(s.root(), [&](const svgscene::Node& n, std::size_t) {
    if (n.is_element() && svgscene::get_attr(n, "id") == id) found = n.nid;
    return found == 0;
  });
  return found;
}

TEST(SceneForKeys, MasterFirstThenPhotoSceneElseMaster) {
  NorvSkiaModel m;
  const auto photo = photo_scene();
  m.setPhotoTextSceneOpaquePtr(photo);
  // No master yet: the photo scene when it holds a key, else none.
  EXPECT_EQ(m.norvTextSceneForNids({"50"}), photo.get());
  // Without a master there is no fallback: a photo scene that lacks the key is not returned.
  EXPECT_EQ(m.norvTextSceneForNids({"99"}), nullptr);

  ASSERT_TRUE(m.loadMasterSVG(kMaster));
  svgscene::Scene* master = m.masterSceneOpaquePtr();
  EXPECT_EQ(m.norvTextSceneForNids({"50"}), photo.get());
  // The empty and the unknown key are passed over; one key that matches is enough to pick the
  // photo scene.
  EXPECT_EQ(m.norvTextSceneForNids({"", "99", "50"}), photo.get());
  // "50" comes first and is only in the photo scene, yet "2" decides: scenes are tried in turn,
  // not keys.
  EXPECT_EQ(m.norvTextSceneForNids({"50", "2"}), master);  // found in both: master wins
  EXPECT_EQ(m.norvTextSceneForNids({}), master);
  EXPECT_EQ(m.norvTextSceneForNids({"99"}), master);

  // The canvas binds the master scene again: the registration is cleared.
  m.setPhotoTextSceneOpaquePtr({});
  EXPECT_EQ(m.norvTextSceneForNids({"50"}), master);
}

TEST(SceneForKeys, PhotoSceneDestroyedWithoutUnregisteringIsNotUsed) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(kMaster));
  auto photo = photo_scene();
  m.setPhotoTextSceneOpaquePtr(photo);
  ASSERT_EQ(m.norvTextSceneForNids({"50"}), photo.get());
  photo.reset();  // the owner forgot to clear the registration
  // Resetting the only owner expires the weak reference, so "50" is treated like any key found
  // nowhere and the master answers.
  EXPECT_EQ(m.norvTextSceneForNids({"50"}), m.masterSceneOpaquePtr());
  EXPECT_EQ(StateSeam::of(m).doc.photoTextScene.lock(), nullptr);
}

TEST(SelectionKeys, SelectionOrderSkippingGoneUnkeyedAndInvalidKeys) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterSelectionNids(), Keys{});
  ASSERT_TRUE(m.loadMasterSVG(kMaster));
  svgscene::Scene& s = *m.masterSceneOpaquePtr();
  EXPECT_EQ(m.masterSelectionNids(), Keys{});
  // Traced in order: "b" has no key and is dropped, "a" gives "2", 987654 matches no node and is
  // dropped, "l" gives "1", and "c" stays in the list as an empty string.
  s.selection_ = {nid_of(s, "b"), nid_of(s, "a"), 987654, nid_of(s, "l"), nid_of(s, "c")};
  EXPECT_EQ(m.masterSelectionNids(), (Keys{"2", "1", ""}));
}

TEST(SelectionKeys, NodeIdsOfKeysInKeyOrder) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterNodeIdsForNids({"2"}), NodeIds{});
  ASSERT_TRUE(m.loadMasterSVG(kMaster));
  const svgscene::Scene& s = *m.masterSceneOpaquePtr();
  // The unknown "7" leaves no gap, and the repeated "2" yields its node twice, so the result may
  // be shorter than the key list but is not deduplicated.
  EXPECT_EQ(m.masterNodeIdsForNids({"2", "7", "1", "2"}), (NodeIds{nid_of(s, "a"), nid_of(s, "l"), nid_of(s, "a")}));
}

TEST(SelectionPanel, ReportsOfKeysAndOfTheSelection) {
  NorvSkiaModel m;
  EXPECT_EQ(m.selectedPanelJSONWithPathEdit(false), std::nullopt);
  EXPECT_EQ(m.selectedPanelJSONForNids({"2"}, false), std::nullopt);
  ASSERT_TRUE(m.loadMasterSVG(kMaster));
  const auto empty = m.selectedPanelJSONForNids({"99", ""}, false);
  ASSERT_TRUE(empty.has_value());
  // Once a document is loaded, keys that match nothing give a report saying so, not an absent
  // value. Both sides are parsed, so member order does not matter.
  EXPECT_EQ(nlohmann::json::parse(*empty), nlohmann::json::parse(R"({"has_selection":false,"multiselected":0})"));
  EXPECT_EQ(m.selectedPanelJSONWithPathEdit(true), empty);  // nothing selected

  const auto by_key = m.selectedPanelJSONForNids({"2"}, false);
  ASSERT_TRUE(by_key.has_value());
  const auto report = nlohmann::json::parse(*by_key);
  EXPECT_EQ(report.value("has_selection", false), true) << *by_key;
  m.masterSceneOpaquePtr()->selection_ = {nid_of(*m.masterSceneOpaquePtr(), "a")};
  // Here the raw texts are compared: selecting "a" must give the same report, byte for byte, as
  // asking for its key "2".
  EXPECT_EQ(m.selectedPanelJSONWithPathEdit(false), by_key);
}

}  // namespace
}  // namespace vectormodel
