// The Layers palette's operations through the engine: the list with its
// default colours, create, move, selection from ids and malformed answers.
#include "engine/payload.h"
#include "tests/engine/engine_fixture.h"

namespace engine {
namespace {

// Writes the layers in document order, so the last name is the topmost layer. Each one holds a
// rect numbered from zero: for {"A", "B"} layer A holds o0 and layer B holds o1.
std::string layers_doc(std::initializer_list<const char*> names) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)";
  int n = 0;
  for (const char* name : names)
    s += std::string("<g class=\"layer\"><title>") + name + "</title><rect id=\"o" + std::to_string(n++) +
         "\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></g>";
  return s + "</svg>";
}

class EngineLayers : public testing::EngineFixture {
 protected:
  // The local list is filled through a reference, so this relies on the engine calling back before
  // js_get_layers_a returns.
  std::vector<NorvLayer> layers() {
    std::vector<NorvLayer> out;
    engine->js_get_layers_a([&](std::vector<NorvLayer> l) { out = std::move(l); });
    return out;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const NorvLayer& l : layers()) out.push_back(l.name);
    return out;
  }
};

TEST_F(EngineLayers, TwelveLayersTakeTheirPositionColoursTopmostFirst) {
  boot(layers_doc({"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10", "L11"}).c_str());
  // The list runs from the top down while the names count from the bottom up, so layer Ln stands
  // at index 11 - n.
  const std::vector<NorvLayer> list = layers();
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0].name, "L11");
  EXPECT_EQ(list[11 - 9].name, "L9");
  // The default colour follows the position from the bottom and comes round again: L9 has the same
  // colour as L0, and L10 goes on with another one.
  EXPECT_EQ(list[11 - 9].color, "#4F80FF");
  EXPECT_EQ(list[11 - 10].color, "#E03B3B");
  EXPECT_EQ(list[11 - 0].color, "#4F80FF");
  // The list leaves objects and thumbnails empty, although every layer here holds a rect.
  EXPECT_TRUE(list[0].objects.empty());
  EXPECT_TRUE(list[0].thumb_svg.empty());
}

TEST_F(EngineLayers, CreateWithAnEmptyNameFillsTheGapAndBecomesCurrent) {
  boot(layers_doc({"Layer 1", "Layer 3"}).c_str());
  // Layer 1 and Layer 3 are taken, so the first free number is 2.
  engine->js_layer_create_a("");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Create Layer");
  const std::vector<NorvLayer> list = layers();
  ASSERT_EQ(list.size(), 3u);
  // Counting the marks also catches the layer that was current before and kept its mark.
  int current = 0;
  for (const NorvLayer& l : list)
    if (l.current) {
      ++current;
      EXPECT_EQ(l.name, "Layer 2");
    }
  EXPECT_EQ(current, 1);
}

TEST_F(EngineLayers, MoveByZeroIsNoStepAndBeyondTheTopStopsThere) {
  boot(layers_doc({"A", "B", "C"}).c_str());
  // Neither a distance of zero nor an unknown name may leave an undo step.
  engine->js_layer_move_a("A", 0);
  engine->js_layer_move_a("nobody", 1);
  EXPECT_EQ(steps(), 0);
  engine->js_layer_move_a("A", 10);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Move Layer");
  // A started at the bottom, two places below the top, so the move by 10 is cut to 2. Read from
  // the top down the order is then A, C, B.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "B"}));
  engine->js_layer_move_a("A", 1);  // already on top
  EXPECT_EQ(steps(), 1);
}

TEST_F(EngineLayers, EditsAreOneStepEachAndSelectingALayerIsNone) {
  boot(layers_doc({"A", "B"}).c_str());
  engine->js_layer_select_a("A");
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(commitLines(), 0u);
  // Index 1 is A, because B lies above it and is listed first.
  EXPECT_TRUE(layers()[1].current);
  engine->js_layer_set_visible_a("A", false);
  engine->js_layer_set_locked_a("B", true);
  // The options write the lock as well, so B, locked by the call before, ends up unlocked.
  engine->js_layer_set_options_a("B", "Bee", "#00FF00", true, false);
  EXPECT_EQ(steps(), 3);
  EXPECT_EQ(label(), "Layer Options");
  const std::vector<NorvLayer> list = layers();
  EXPECT_EQ(list[0].name, "Bee");
  EXPECT_EQ(list[0].color, "#00FF00");
  EXPECT_FALSE(list[0].locked);
  EXPECT_FALSE(list[1].visible);
  engine->js_layers_reverse_a();
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Bee"}));
  engine->js_layer_merge_all_a();
  EXPECT_EQ(layers().size(), 1u);
  // Three edits, the reversal and the merge make five steps.
  EXPECT_EQ(steps(), 5);
}

TEST_F(EngineLayers, ElementsByIdAndTheSelectionTheyMake) {
  boot(layers_doc({"A", "B"}).c_str());
  std::vector<Keys> applied;
  engine->onApplySelectionNids = [&](const Keys& k) { applied.push_back(k); };

  select({"o0"});
  engine->js_select_element_ids_a({"o0"}, true);  // already selected: unchanged, still handed on
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], keys({"o0"}));
  // The flag adds to the selection, so o0 stays and o1 joins it, while the unknown id is dropped.
  engine->js_select_element_ids_a({"o1", "nobody"}, true);
  EXPECT_EQ(applied.back(), (Keys{key("o0"), key("o1")}));
  // When no id is known the selection is left as it was and not handed on, so the count of calls
  // stays at two.
  engine->js_select_element_ids_a({"nobody"}, false);
  EXPECT_EQ(applied.size(), 2u);
  engine->js_layer_select_all_a("B");
  EXPECT_EQ(applied.back(), keys({"o1"}));
  EXPECT_EQ(steps(), 0);

  // An empty id list changes nothing and must not leave an empty step.
  engine->js_element_set_visible_a({}, false);
  EXPECT_EQ(steps(), 0);
  engine->js_element_set_visible_a({"o0"}, false);
  EXPECT_EQ(label(), "Hide");
  engine->js_element_set_locked_a({"o1"}, true);
  EXPECT_EQ(label(), "Lock");
  EXPECT_EQ(steps(), 2);
}

TEST_F(EngineLayers, LayerListDecoding) {
  // An object instead of an array, broken JSON and arrays of non-objects are no answer.
  for (const char* bad : {R"({"name":"A"})", "[1,2]", "[{\"name\":", ""}) EXPECT_FALSE(decodeLayerList(bad)) << bad;
  auto list = decodeLayerList(R"([{"name":"A","visible":"no","current":true},{}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].name, "A");
  EXPECT_TRUE((*list)[0].visible);  // a value of another type takes the default
  EXPECT_TRUE((*list)[0].current);
  EXPECT_EQ((*list)[1].color, "#4F80FF");
  EXPECT_TRUE(decodeLayerList("[]")->empty());

  // Without a master the engine answers empty results.
  EXPECT_TRUE(layers().empty());
  // The map starts with an entry so that an empty map afterwards proves the engine really
  // answered.
  std::map<std::string, std::vector<double>> boxes{{"x", {}}};
  engine->js_layer_bboxes_a([&](auto b) { boxes = std::move(b); });
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EngineLayers, BoxesLeaveTheGuidesLayerOut) {
  boot(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)"
      R"(<g id="norv_guides_layer" class="layer"><title>Guides</title><line id="g1" x1="5" y1="0" x2="5" y2="200"/></g>)"
      R"(</svg>)");
  // The guides layer has the class of a layer, yet it is kept out of the layer list as well as out
  // of the boxes and previews.
  EXPECT_TRUE(layers().empty());
  std::map<std::string, std::vector<double>> boxes{{"x", {}}};
  engine->js_layer_bboxes_a([&](auto b) { boxes = std::move(b); });
  EXPECT_TRUE(boxes.empty());
  std::map<std::string, std::string> previews{{"x", ""}};
  engine->js_mesh_previews_a([&](auto p) { previews = std::move(p); });
  EXPECT_TRUE(previews.empty());
}

TEST_F(EngineLayers, MeshPreviewsArePassedOnKeyedByElement) {
  boot(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>A</title>)"
       R"(<rect x="10" y="10" width="50" height="40" fill="#ff0000"/></g></svg>)");
  // The rect has no id yet, so it is reached through select-all and not through the id-based
  // select helper.
  const Keys all = model().masterSelectAllNids(std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  model().masterSceneOpaquePtr()->selection_ = model().masterNodeIdsForNids(all);
  engine->js_apply_mesh_gradient_a(Dict{{"rows", 1}, {"cols", 1}});
  ASSERT_EQ(steps(), 1);
  std::map<std::string, std::string> previews;
  engine->js_mesh_previews_a([&](auto p) { previews = std::move(p); });
  ASSERT_EQ(previews.size(), 1u);
  // The mesh gives the element an id; the preview is keyed by it.
  const std::string id = previews.begin()->first;
  EXPECT_NE(svg().find("id=\"" + id + "\""), std::string::npos) << id;
  EXPECT_NE(previews.begin()->second.find("norv_mesh_clip_0"), std::string::npos) << previews.begin()->second;
  EXPECT_NE(previews.begin()->second.find("data:image/png;base64,"), std::string::npos);
  std::map<std::string, std::vector<double>> boxes;
  engine->js_layer_bboxes_a([&](auto b) { boxes = std::move(b); });
  ASSERT_EQ(boxes.count(id), 1u);
  // A box is x, y, width and height. The mesh leaves the rect's own box of 10, 10, 50, 40 as it
  // was.
  EXPECT_EQ(boxes[id], (std::vector<double>{10, 10, 50, 40}));
}

}  // namespace
}  // namespace engine
