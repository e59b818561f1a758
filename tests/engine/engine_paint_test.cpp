// Solid paint and its routing, the live colour preview, gradients with
// their slider previews (sharing the model's one held preview with the
// colour preview), patterns and meshes.
#include "engine/lm_settings.h"
#include "tests/engine/engine_fixture.h"

namespace engine {
namespace {

// The rect has a solid fill and a solid stroke in different colours, so a change to one can be
// told from the other; the switch test relies on this when it looks for #0000ff in the fill. The
// text element is there for the tests that edit text.
constexpr const char* kPaintDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200"><g class="layer"><title>Layer 1</title>)"
    R"(<rect id="r" x="50" y="50" width="100" height="100" fill="#ff0000" stroke="#0000ff"/>)"
    R"(<text id="t" x="10" y="180" font-size="12">Hi</text>)"
    R"(</g></svg>)";

// Only the second stop's offset varies. A test can pass a different number to each call and then
// search the serialised text for it, which shows which payload reached the document.
Dict gradient_payload(double secondOffset) {
  return Dict{{"target", "fill"},
              {"type", "linear"},
              {"angle", 45.0},
              {"stops", Dict::array({Dict{{"offset", 0.0}, {"color", "#000000"}, {"opacity", 1.0}},
                                     Dict{{"offset", secondOffset}, {"color", "#ffffff"}, {"opacity", 1.0}}})}};
}

// Starts each test from default settings and the same booted document, and counts the repaints
// that previews ask for.
class EnginePaint : public testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // The settings object is shared and outlives a single test. Without this reset a current paint
    // set by an earlier test would still be there, and checks such as paint_fill_shape being
    // nullopt would depend on the order in which tests run.
    LmPrefUIObj::shared().settings = LmSettings{};
    boot(kPaintDoc);
    engine->onTransformPreviewRepaint = [this] { ++repaints; };
  }
  int repaints = 0;
};

TEST_F(EnginePaint, HexFillIsOneStepAndTheCurrentPaintKeepsTheSign) {
  select({"r"});
  engine->js_set_paint_a("fill", "#1A2B3C");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Fill Color");
  EXPECT_NE(svg().find("fill=\"#1A2B3C\""), std::string::npos) << svg();
  EXPECT_EQ(LmPrefUIObj::shared().settings.paint_fill_shape, "#1A2B3C");
  EXPECT_TRUE(manager->paintRefreshes.empty());  // committed: no refresh from the current paint

  // The keyword is accepted in upper case but stored as "none", whereas the hex value above keeps
  // the case it was given in.
  engine->js_set_paint_a("stroke", "NONE");
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(label(), "Stroke Color");
  EXPECT_EQ(LmPrefUIObj::shared().settings.paint_stroke_shape, "none");

  // Four refused forms: a colour name, five digits, hex digits without the sign, and an empty
  // string. The count stays at 2, the fill and the stroke set above, so a refused value leaves no
  // step behind.
  for (const char* refused : {"red", "#12345", "abcd", ""}) engine->js_set_paint_a("fill", refused);
  EXPECT_EQ(steps(), 2);
}

TEST_F(EnginePaint, WithNothingSelectedTheColourOnlyBecomesTheCurrentPaint) {
  // Channels run from 0 to 1 and are scaled to 255 and rounded: 0.5 gives 127.5, which becomes
  // 128, or 80 in hex, hence #FF8000.
  engine->js_set_colorx_a("fill", KBColorRGBA{1, 0.5, 0, 1});
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(LmPrefUIObj::shared().settings.paint_fill_shape, "#FF8000");
  ASSERT_EQ(manager->paintRefreshes.size(), 1u);
  EXPECT_EQ(manager->paintRefreshes[0], "#FF8000/-");
  engine->js_set_colorx_a("fill", std::nullopt);  // no colour: nothing at all
  EXPECT_EQ(manager->paintRefreshes.size(), 1u);
}

TEST_F(EnginePaint, AFillWhileEditingTextGoesToTheEditedCharacters) {
  std::vector<StringMap> styles;
  // Returning true tells the engine that the editor has taken the style, and the colour then goes
  // no further. The rect is selected below on purpose, to show that it is passed over.
  engine->textEditCharStyle = [&](const StringMap& s) {
    styles.push_back(s);
    return true;
  };
  select({"r"});
  engine->js_set_paint_a("fill", "#112233");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0], (StringMap{{"fill", "#112233"}, {"fsw", ""}}));
  EXPECT_EQ(steps(), 0);  // the selection is not touched

  // A stroke is not offered to the text editor.
  engine->js_set_paint_a("stroke", "#445566");
  EXPECT_EQ(styles.size(), 1u);
  // The rect is still selected, so the stroke takes the ordinary route and makes the first step of
  // this test.
  EXPECT_EQ(steps(), 1);
}

TEST_F(EnginePaint, ColourFallsBackToTheEditedTextObjectAsOneStep) {
  const std::string text = key("t");
  engine->textEditTargetNid = [&]() -> std::optional<std::string> { return text; };
  engine->textEditCharStyle = [](const StringMap&) { return false; };
  // Nothing is selected here, so the step can come only from the text object that
  // textEditTargetNid names.
  engine->js_set_paint_a("stroke", "#445566");
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(commitLines(), 1u);
  EXPECT_EQ(repaints, 1);
  EXPECT_NE(svg().find("stroke=\"#445566\""), std::string::npos) << svg();
}

TEST_F(EnginePaint, PreviewsLeaveTheUndoCursorAndTheFinalColourIsOneStep) {
  select({"r"});
  const std::string before = svg();
  // While this flag is set, js_set_colorx_a only previews: the serialised text shows the colour,
  // but the undo cursor stays where it is.
  engine->paintPreviewActive = true;
  for (double g : {0.1, 0.2, 0.3}) engine->js_set_colorx_a("fill", KBColorRGBA{0, g, 1, 1});
  EXPECT_EQ(steps(), 0);
  // The last green value is 0.3, and 0.3 * 255 = 76.5 rounds to 77, or 4D in hex. With blue at 1
  // the result is #004DFF.
  EXPECT_NE(svg().find("#004DFF"), std::string::npos) << svg();  // the latest only
  EXPECT_EQ(repaints, 3);
  // A preview must not become the current paint either, or a cancelled drag would leave its colour
  // behind in the settings.
  EXPECT_TRUE(LmPrefUIObj::shared().settings.paint_fill_shape == std::nullopt);

  // The colour window's end: the preview is rolled back, the colour set once.
  engine->paintPreviewActive = false;
  // The order matters. The flag is cleared first so that the next colour call commits instead of
  // previewing again, and the held preview is dropped before that call so that the step starts
  // from the original document.
  model().masterClearColorPreview();
  EXPECT_EQ(svg(), before);
  engine->js_set_colorx_a("fill", KBColorRGBA{0, 0.3, 1, 1});
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Fill Color");
}

TEST_F(EnginePaint, ASliderDragOfManyPreviewsEndsInOneStep) {
  select({"r"});
  // Each call replaces the preview before it, so five calls still leave the cursor at 0.
  for (double offset : {0.2, 0.4, 0.6, 0.8, 1.0}) engine->previewGradient(gradient_payload(offset));
  EXPECT_EQ(steps(), 0);
  EXPECT_NE(svg().find("linearGradient"), std::string::npos);
  // 0.9 is not one of the previewed offsets, so finding it in the text below proves that the
  // finishing payload was written and not the last preview.
  EXPECT_TRUE(engine->finishGradientPreview(gradient_payload(0.9)));
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Fill Color");
  EXPECT_EQ(commitLines(), 1u);
  EXPECT_NE(svg().find("offset=\"0.9\""), std::string::npos) << svg();

  // Cancel: the preview goes, the document stays as it was.
  const std::string after = svg();
  engine->previewGradient(gradient_payload(0.1));
  // No payload means cancel. The answer is false because nothing was committed, and the step count
  // stays at 1 from the drag above.
  EXPECT_FALSE(engine->finishGradientPreview(std::nullopt));
  EXPECT_EQ(svg(), after);
  EXPECT_EQ(steps(), 1);
}

TEST_F(EnginePaint, FinishingWithNothingHeldAnswersFalse) {
  EXPECT_FALSE(engine->finishGradientPreview(gradient_payload(1)));  // nothing selected: no preview
  EXPECT_FALSE(engine->finishGradientPreview(std::nullopt));
  EXPECT_EQ(steps(), 0);
}

TEST_F(EnginePaint, ColourAndGradientPreviewsShareOneHeldPreview) {
  select({"r"});
  const std::string before = svg();
  engine->paintPreviewActive = true;
  engine->js_set_colorx_a("fill", KBColorRGBA{0, 1, 0, 1});
  EXPECT_NE(svg().find("#00FF00"), std::string::npos);
  // A gradient preview replaces the colour preview...
  engine->previewGradient(gradient_payload(1));
  EXPECT_EQ(svg().find("#00FF00"), std::string::npos) << svg();
  // ...and a colour preview replaces the gradient's.
  engine->js_set_colorx_a("fill", KBColorRGBA{0, 0, 0, 1});
  EXPECT_EQ(svg().find("linearGradient"), std::string::npos) << svg();
  engine->paintPreviewActive = false;
  // One clear is enough after both kinds of preview, because the model holds a single preview; the
  // text returns to what it was before the first of them.
  model().masterClearColorPreview();
  EXPECT_EQ(svg(), before);
  EXPECT_FALSE(engine->finishGradientPreview(std::nullopt));
  EXPECT_EQ(steps(), 0);
}

TEST_F(EnginePaint, GradientEditAndReadBack) {
  // Starts as an empty object, not as nullopt, so the check below proves that the callback ran and
  // delivered no value. A callback that was never called would leave the object in place.
  std::optional<Dict> read = Dict::object();
  engine->js_get_gradient_fill_a("fill", [&](std::optional<Dict> d) { read = std::move(d); });
  EXPECT_FALSE(read);  // nothing selected
  select({"r"});
  engine->js_set_gradient_fill_a(gradient_payload(1));
  EXPECT_EQ(steps(), 1);
  engine->js_get_gradient_fill_a("fill", [&](std::optional<Dict> d) { read = std::move(d); });
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["type"], "linear");
  EXPECT_EQ((*read)["stops"].size(), 2u);
}

TEST_F(EnginePaint, EmptyChildrenMeanTheDefaultDotsTile) {
  select({"r"});
  engine->js_set_pattern_fill_a(Dict{{"children", Dict::array()}});
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Fill Color");
  const std::string withDefaults = svg();

  // A second engine boots the same text and gets the dots tile spelled out. Equal serialised text
  // then shows that empty children stand for dots in #000000 at size 12, without this test having
  // to list the pattern's markup.
  NorvSkiaEngine explicitEngine;
  explicitEngine.bootMaster(kPaintDoc);
  auto& m = *explicitEngine.native_model;
  // The fixture's select() works on its own engine, so the selection of this one is set by hand:
  // element id to nid, then nid to node id.
  m.masterSceneOpaquePtr()->selection_ = m.masterNodeIdsForNids(m.masterNidsForElementIds({"r"}));
  explicitEngine.js_set_pattern_fill_a(Dict{{"tile", "dots"}, {"color", "#000000"}, {"size", 12}});
  EXPECT_EQ(m.serializeMaster().value_or(""), withDefaults);
  EXPECT_NE(withDefaults.find("<pattern"), std::string::npos);
}

TEST_F(EnginePaint, ChildShapeTileAndMesh) {
  select({"r"});
  // A child shape is a flat array: the tag name first, then attribute names and values in turn,
  // here cx 5, cy 5 and r 3.
  engine->js_set_pattern_fill_a(
      Dict{{"children", Dict::array({Dict::array({"circle", "cx", "5", "cy", "5", "r", "3"})})},
           {"cellW", 10},
           {"cellH", 10}});
  EXPECT_EQ(steps(), 1);
  EXPECT_NE(svg().find("<circle"), std::string::npos);

  std::string answer = "unset";
  // Zero rows are raised to 1, as the read-back below shows, so the call still makes a mesh and a
  // step instead of being refused.
  engine->js_apply_mesh_gradient_a(Dict{{"rows", 0}}, [&](std::string a) { answer = a; });
  EXPECT_EQ(answer, "mesh");
  EXPECT_EQ(steps(), 2);
  std::optional<Dict> mesh;
  engine->js_get_mesh_gradient_a("fill", [&](std::optional<Dict> d) { mesh = std::move(d); });
  ASSERT_TRUE(mesh);
  EXPECT_EQ((*mesh)["rows"], 1);  // the model's lower bound
  engine->js_set_mesh_corner_color_a(0, 0, "#00ff00", "fill");
  EXPECT_EQ(steps(), 3);
  EXPECT_EQ(label(), "Mesh corner colour");

  // Without a selection the callback still runs. It overwrites the earlier "mesh" with an empty
  // answer, which is how a caller learns that no mesh was made.
  model().masterSceneOpaquePtr()->selection_.clear();
  engine->js_apply_mesh_gradient_a(Dict{{"rows", 2}}, [&](std::string a) { answer = a; });
  EXPECT_EQ(answer, "");
}

TEST_F(EnginePaint, WithTheGradientToolTheColourGoesToTheSelectedStop) {
  select({"r"});
  engine->js_set_gradient_fill_a(gradient_payload(1));
  ASSERT_EQ(steps(), 1);
  engine->gpu_active_tool = "gradienttool";
  // Index 1 is the second stop of the payload, white until the next call. The tool, too, has to be
  // the gradient tool for the colour to go to a stop.
  NorvSkiaEngine::selectedGradientStopIndex = 1;
  engine->js_set_paint_a("fill", "#00FF00");
  EXPECT_EQ(steps(), 2);
  EXPECT_EQ(engine->selectedGradientStopColor("fill").value_or(""), "#00FF00");
  EXPECT_NE(svg().find("url(#"), std::string::npos) << "still a gradient fill: " << svg();
  EXPECT_EQ(LmPrefUIObj::shared().settings.paint_fill_shape, "#00FF00");
  // "none" is no stop colour: it becomes the solid fill.
  engine->js_set_paint_a("fill", "none");
  EXPECT_EQ(steps(), 3);
  EXPECT_EQ(svg().find("url(#"), std::string::npos) << svg();
  // The index is a static member shared by all engines, so it is put back to 0 for the tests that
  // run after this one.
  NorvSkiaEngine::selectedGradientStopIndex = 0;
}

TEST_F(EnginePaint, SwitchFillAndStroke) {
  engine->js_panel_switch_paint_a();
  EXPECT_EQ(steps(), 0);
  select({"r"});
  engine->js_panel_switch_paint_a();
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(label(), "Switch fill and stroke");
  // #0000ff was the rect's stroke in kPaintDoc, so finding it as the fill shows that the two
  // changed places.
  EXPECT_NE(svg().find("fill=\"#0000ff\""), std::string::npos) << svg();
}

}  // namespace
}  // namespace engine
