// The renderer's pass: which elements draw, statistics, subsets, caches and
// dirty regions, element effects and shape drawing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/render/element_effects.h"
#include "scene/render/render_context.h"
#include "scene/render/scene_renderer.h"
#include "scene/render/shape_drawing.h"
#include "tests/support/test_support.h"
#include "tests/scene/render/render_test_util.h"
#include "util/cancel_token.h"
#include "util/unified_log.h"

namespace svgscene {
namespace {

using test::render_text;

// Exercises the scene renderer end to end: most tests wrap a fragment in a 100 by 100 document,
// draw it on a raster surface and check single pixels, counters or caches. Drawn 100 pixels wide,
// one user unit is one pixel, so coordinates in the markup are also the pixels to read. Tests that
// need only a picture and its statistics use render_text; those that look at bounds, paths or
// dirty regions hold a SceneRenderer themselves and keep the document or scene alive beside it.
// For edits, the renderer is added as an observer of the scene before the transaction commits.
std::string scene_renderer_svg100(std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" +
         std::string(body) + "</svg>";
}

// Colours read as 0xAARRGGBB, and a pixel nothing touched on a transparent surface reads 0. The
// image must exist: render_doc leaves it null when no surface could be made.
gfx::Color px(const test::Rendered& r, int x, int y) { return r.image->getColor(x, y); }

// Builds a fresh id index on each call and returns 0 when the id is absent, so a misspelt id shows
// up as node 0 and not as a failure here.
std::uint64_t scene_renderer_nid_of(const Node& root, std::string_view id) {
  IdIndex ids;
  build_id_index(root, ids);
  auto it = ids.find(std::string(id));
  return it == ids.end() ? 0 : it->second->nid;
}

// ---------------------------------------------------------------------------
// Which elements draw

struct DrawCase {
  // Also becomes the gtest case name, so it has to be unique and limited to letters, digits and
  // underscores.
  const char* name;
  const char* body;
  bool red_at_center;  // a red 100x100 rect inside is drawn
};

class DrawRules : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawRules, CenterPixel) {
  const test::Rendered r = render_text(scene_renderer_svg100(GetParam().body), 100);
  ASSERT_TRUE(r.image);
  // The surface starts transparent, so the false cases demand a wholly untouched pixel, not just
  // one that is not red.
  EXPECT_EQ(px(r, 50, 50), GetParam().red_at_center ? 0xFFFF0000u : 0u) << GetParam().body;
}

// A string literal, so it joins the neighbouring literals at compile time; it is undefined again
// after the table.
#define RED "<rect width=\"100\" height=\"100\" fill=\"red\"/>"
// Neighbouring rows pin down differences that are easy to lose. A style declaration matches
// display and none in any letter case, while the attribute value NONE does not hide. Style wins
// over the attribute of the same name. A visible child still draws inside a hidden group, but
// nothing draws under display none. Unknown elements draw their children as a group would, whereas
// defs, symbol, clipPath, gradients, title and metadata do not. An opacity of -1 acts as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawRules,
    ::testing::Values(
        DrawCase{"plain", RED, true},
        DrawCase{"style_display_upper", "<g style=\"DISPLAY :  NONE \">" RED "</g>", false},
        DrawCase{"display_attr_upper", "<g display=\"NONE\">" RED "</g>", true},
        DrawCase{"style_beats_attr", "<g style=\"display:inline\" display=\"none\">" RED "</g>", true},
        DrawCase{"display_attr_none", "<g display=\"none\">" RED "</g>", false},
        DrawCase{"guides_id", "<g id=\"norv_guides_layer\">" RED "</g>", false},
        DrawCase{"guides_attr", "<g data-norv-guides-layer=\"\">" RED "</g>", false},
        DrawCase{"clip_path_in_tree", "<clipPath>" RED "</clipPath>", false},
        DrawCase{"defs", "<defs>" RED "</defs>", false},
        DrawCase{"gradient_in_tree", "<linearGradient>" RED "</linearGradient>", false},
        DrawCase{"symbol_unreferenced", "<symbol>" RED "</symbol>", false},
        DrawCase{"unknown_foo", "<foo>" RED "</foo>", true},
        DrawCase{"anchor", "<a>" RED "</a>", true},
        DrawCase{"switch", "<switch>" RED "</switch>", true},
        DrawCase{"title", "<title>" RED "</title>", false},
        DrawCase{"metadata", "<metadata>" RED "</metadata>", false},
        DrawCase{"hidden", "<rect width=\"100\" height=\"100\" fill=\"red\" visibility=\"hidden\"/>", false},
        DrawCase{"hidden_inherited_visible_child",
                 "<g visibility=\"hidden\"><rect width=\"100\" height=\"100\" fill=\"red\" visibility=\"visible\"/></g>",
                 true},
        DrawCase{"fill_none", "<rect width=\"100\" height=\"100\" fill=\"none\"/>", false},
        DrawCase{"inline_fill_wins", "<rect width=\"100\" height=\"100\" style=\"fill:RED\" fill=\"blue\"/>", true},
        DrawCase{"current_color", "<rect width=\"100\" height=\"100\" color=\"red\" fill=\"currentColor\"/>", true},
        DrawCase{"opacity_zero", "<rect width=\"100\" height=\"100\" fill=\"red\" opacity=\"-1\"/>", false}),
    [](const auto& info) { return std::string(info.param.name); });
#undef RED

// A document without an svg element is accepted: the pass counts nothing and leaves the canvas
// save stack as deep as it found it. A null canvas is accepted too and gives zero elements.
TEST(SceneRenderer, EmptySceneDrawsNothingAndKeepsSaveCount) {
  const Document doc = parse_document("<html><body/></html>");
  auto surface = gfx::Surface::MakeRaster(10, 10);
  SceneRenderer r(&doc.root);
  const int before = surface->getCanvas()->getSaveCount();
  const RenderStats s = r.render(surface->getCanvas(), Rect{});
  EXPECT_EQ(s.elements, 0);
  EXPECT_EQ(s.unresolved_total, 0);
  EXPECT_EQ(surface->getCanvas()->getSaveCount(), before);
  EXPECT_EQ(r.render(nullptr, Rect{}).elements, 0);
}

// Unsupported content is not dropped silently: it adds to the total and to a count kept under a
// reason key.
TEST(SceneRenderer, TextPathOutsideTextIsCounted) {
  const test::Rendered r = render_text(scene_renderer_svg100("<textPath>x</textPath>"), 10);
  EXPECT_EQ(r.stats.unresolved_total, 1);
  EXPECT_EQ(r.stats.unresolved.at("text-advanced"), 1);
}

TEST(SceneRenderer, ViewportClipsTheDrawing) {
  const Document doc = parse_document(scene_renderer_svg100("<rect width=\"100\" height=\"100\" fill=\"red\"/>"));
  auto surface = gfx::Surface::MakeRaster(100, 100);
  SceneRenderer r(&doc.root);
  // Rect holds left, top, right and bottom, so this viewport is the left half of the surface. The
  // empty Rect that other tests pass leaves the drawing unclipped.
  r.render(surface->getCanvas(), Rect{0, 0, 50, 100});
  EXPECT_EQ(surface->getColor(25, 50), 0xFFFF0000u);
  EXPECT_EQ(surface->getColor(75, 50), 0u);
}

// ---------------------------------------------------------------------------
// Statistics goldens: counters of a pass over a fixture, compared as text.

std::string stats_text(const RenderStats& s) {
  std::ostringstream o;
  // Labels and their order are part of the golden file, so a renamed, moved or added counter here
  // means rewriting that file.
  o << "elements " << s.elements << "\ndrawn " << s.drawn << "\nimages " << s.images << "\ntext_runs "
    << s.text_runs << "\ngroups " << s.groups << "\nuses " << s.uses << "\nclips " << s.clips << "\ngradients "
    << s.gradients << "\npatterns " << s.patterns << "\nmeshes " << s.meshes << "\nmarkers " << s.markers
    << "\nfilters " << s.filters << "\nmasks " << s.masks << "\nstroke_align_clips " << s.stroke_align_clips
    << "\nnonscaling_strokes " << s.nonscaling_strokes << "\nlayers " << s.layers << "\nunresolved_total "
    << s.unresolved_total << "\n";
  // One line per reason, in the iteration order of the map, which the golden therefore depends on
  // as well.
  for (const auto& [k, n] : s.unresolved) o << "unresolved " << k << " " << n << "\n";
  return o.str();
}

TEST(SceneRenderer, StatsGolden) {
  const std::string svg = tavelle::test::read_bytes(tavelle::test::data_path("scene/render/stats.svg"));
  const test::Rendered r = render_text(svg, 100);
  const std::string actual = stats_text(r.stats);
  const auto golden = tavelle::test::data_path("scene/render/stats.golden.txt");
  // Only the exact value 1 rewrites the golden. The test then skips, so an updating run is not
  // reported as a comparison that passed.
  if (const char* u = std::getenv("TAVELLE_UPDATE_GOLDENS"); u && std::string(u) == "1") {
    tavelle::test::write_bytes(golden, actual);
    GTEST_SKIP() << "golden rewritten";
  }
  EXPECT_EQ(actual, tavelle::test::read_bytes(golden));
}

// ---------------------------------------------------------------------------
// Subsets

TEST(SceneRenderer, SubsetOnlyModes) {
  // On the surface, a covers x 10 to 20 and y 0 to 10, b covers x 10 to 20 and y 20 to 30, both
  // moved by their group, and c covers x 50 to 60 at the top.
  const Document doc = parse_document(scene_renderer_svg100(
      "<g id=\"g\" transform=\"translate(10,0)\"><rect id=\"a\" width=\"10\" height=\"10\" fill=\"red\"/>"
      "<rect id=\"b\" y=\"20\" width=\"10\" height=\"10\" fill=\"blue\"/></g>"
      "<g id=\"h\"><rect id=\"c\" x=\"50\" width=\"10\" height=\"10\" fill=\"green\"/></g>"));
  SceneRenderer r(&doc.root);
  // Each call gets a fresh surface but shares one renderer, so pixels are separate while caches
  // carry over between calls. No paint order is passed, so the node set and the mode alone pick
  // what draws.
  auto draw = [&](NidSet set, int mode) {
    auto surface = gfx::Surface::MakeRaster(100, 100);
    r.render_subset(surface->getCanvas(), &set, mode, Rect{}, nullptr, 0, 0);
    return surface->makeImageSnapshot();
  };
  // Mode 2 with a group id draws the whole group.
  auto g = draw({scene_renderer_nid_of(doc.root, "g")}, 2);
  EXPECT_EQ(g->getColor(15, 5), 0xFFFF0000u);
  EXPECT_EQ(g->getColor(15, 25), 0xFF0000FFu);
  EXPECT_EQ(g->getColor(55, 5), 0u);
  // Mode 2 with one rect inside an unlisted group: only it, inside the group's transform.
  auto b = draw({scene_renderer_nid_of(doc.root, "b")}, 2);
  EXPECT_EQ(b->getColor(15, 5), 0u);
  // Without the group's translation b would cover x 0 to 10 and miss this pixel.
  EXPECT_EQ(b->getColor(15, 25), 0xFF0000FFu);
  // Mode 1 leaves the listed nodes out.
  auto not_g = draw({scene_renderer_nid_of(doc.root, "g")}, 1);
  EXPECT_EQ(not_g->getColor(15, 5), 0u);
  EXPECT_EQ(not_g->getColor(55, 5), 0xFF008000u);
  // Partial passes keep the bounds of the last full pass.
  auto full = gfx::Surface::MakeRaster(100, 100);
  r.render(full->getCanvas(), Rect{});
  const std::size_t n = r.bounds_cache().size();
  // Three entries for the three rects; the groups add none of their own.
  EXPECT_EQ(n, 3u);
  // This pass draws b alone, so a partial pass that rebuilt the cache would leave fewer than three
  // entries.
  draw({scene_renderer_nid_of(doc.root, "b")}, 2);
  EXPECT_EQ(r.bounds_cache().size(), n);
}

// ---------------------------------------------------------------------------
// Scene changes: caches and dirty regions

TEST(SceneRenderer, SceneChangesGrowDirtyRegionAndDropPaths) {
  Scene scene(parse_document(scene_renderer_svg100(
      "<defs><linearGradient id=\"lg\"/></defs>"
      "<rect id=\"r\" x=\"10\" y=\"10\" width=\"10\" height=\"10\" stroke=\"black\" stroke-width=\"2\"/>")));
  SceneRenderer r(&scene.root());
  // Dirty regions and dropped paths come from commit notifications, so the renderer has to be
  // registered before the first transaction.
  scene.addObserver(&r);
  auto surface = gfx::Surface::MakeRaster(100, 100);
  r.render(surface->getCanvas(), Rect{});
  const std::uint64_t rect = scene_renderer_nid_of(scene.root(), "r");
  // The full pass must have cached the path, or the later check that it is gone would prove
  // nothing.
  ASSERT_EQ(r.path_cache().count(rect), 1u);
  // The rect spans 10 to 20 both ways, and half of the stroke width of 2 widens each side by 1.
  EXPECT_EQ(r.bounds_cache().at(rect), (Rect{9, 9, 21, 21}));
  {
    Transaction tx(scene, "Move", false);
    tx.setAttr(rect, "x", std::string("50"));
    tx.commit();
  }
  // The commit alone drops the stale path; no render runs in between.
  EXPECT_EQ(r.path_cache().count(rect), 0u);
  EXPECT_FALSE(r.dirty_all());
  // The union of the old (9, 9, 21, 21) and the moved rect's (50, 10, 60, 20) is (9, 9, 60, 21).
  EXPECT_EQ(r.take_dirty_region(), (Rect{9, 9, 60, 21}));  // old bounds with stroke + new geometry
  // Taking the region also clears it, so a second call without a change in between is empty.
  EXPECT_TRUE(r.take_dirty_region().empty());
  // A node that was never drawn and has no geometry dirties the whole view.
  {
    Transaction tx(scene, "Grad", false);
    tx.setAttr(scene_renderer_nid_of(scene.root(), "lg"), "x1", std::string("0.5"));
    tx.commit();
  }
  EXPECT_TRUE(r.dirty_all());
  // Called for its side effect: taking the region resets the flag for the whole view too.
  r.take_dirty_region();
  EXPECT_FALSE(r.dirty_all());
  // The renderer is destroyed before the scene, being declared after it, so it is removed first
  // and the scene keeps no pointer to a dead observer.
  scene.removeObserver(&r);
}

// A change that touches every object of a drawing (a nudge of everything)
// finds each touched node through the scene's index: the work grows with
// the objects, not with their square.
TEST(SceneRenderer, AChangeTouchingEveryObjectWalksNoTreePerObject) {
  constexpr int kObjects = 2000;
  std::string body;
  for (int i = 0; i < kObjects; ++i)
    body += "<rect x=\"" + std::to_string(i % 90) + "\" y=\"1\" width=\"2\" height=\"2\"/>";
  Scene scene(parse_document(scene_renderer_svg100(body)));
  SceneRenderer r(&scene.root());
  scene.addObserver(&r);
  std::vector<std::uint64_t> rects;
  // Walks only the direct children of the svg element, where the rects are, and keeps their ids in
  // document order.
  for (const Node& n : findSvgRoot(scene.root())->children)
    if (n.is_element()) rects.push_back(n.nid);
  ASSERT_EQ(rects.size(), static_cast<std::size_t>(kObjects));
  // The counter has already grown through earlier work, so only the difference across the
  // transaction is meaningful.
  const std::uint64_t before = detail::walk_visits;
  {
    Transaction tx(scene, "Nudge", false);
    // The edits share one transaction, so a single commit has to deal with 2000 changed nodes.
    for (const std::uint64_t id : rects) tx.setAttr(id, "y", std::string("5"));
    tx.commit();
  }
  // The bound is 20 visits per object, 40,000 in total. Searching the tree anew for each rect
  // would take about 2000 times 2000 / 2, or two million.
  EXPECT_LT(detail::walk_visits - before, 20u * kObjects);
  // Nothing has been rendered, so there are no old bounds to add and only the new geometry counts:
  // x runs from 0 to 89 + 2 = 91 and y from 5 to 7.
  EXPECT_EQ(r.take_dirty_region(), (Rect{0, 5, 91, 7}));
  scene.removeObserver(&r);
}

// Log lines of this process that contain `needle`.
int scene_renderer_log_lines(std::string_view needle) {
  int n = 0;
  // The log is shared by the whole process, so a test that expects an exact number of lines has to
  // clear it before its pass.
  for (const auto& e : kb::UnifiedLog::shared().entries().value())
    if (e.composedMessage.find(needle) != std::string::npos) ++n;
  return n;
}

TEST(SceneRenderer, ACancelledPassStopsAtTheNextElementAndRedrawsEverythingNext) {
  // The token reaches the pass through the caller's scope or the render call
  // itself; a root with effects of its own draws through a group, and its
  // cancelled pass must dirty the view all the same.
  struct Case {
    const char* name;
    // True hands the token to render itself; false installs it around the call with a CancelScope.
    bool through_argument;
    // Pasted straight after the height attribute, hence the leading space when it is not empty.
    const char* root_attrs;
  };
  const Case cases[] = {
      {"scope", false, ""},
      {"argument", true, ""},
      {"argument, root with opacity", true, " opacity=\"1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    // A hundred columns one pixel wide: the number drawn can be counted, and a given x shows
    // whether its own rect was reached.
    for (int i = 0; i < 100; ++i)
      body += "<rect x=\"" + std::to_string(i) + "\" y=\"0\" width=\"1\" height=\"100\" fill=\"red\"/>";
    const Document doc = parse_document("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"" +
                                        std::string(c.root_attrs) + ">" + body + "</svg>");
    SceneRenderer r(&doc.root);
    auto surface = gfx::Surface::MakeRaster(100, 100);
    RenderStats stats;
    kb::UnifiedLog::shared().clear();
    {
      kb::CancelToken token;
      // The expected count of ten hangs on how often the pass polls, so a change in polling per
      // element shifts it.
      token.cancel_after_polls(11);  // ten elements draw
      if (c.through_argument) {
        stats = r.render(surface->getCanvas(), Rect{}, &token);
      } else {
        // The scope closes with this branch, so the check below finds no installed token whichever
        // way it was passed.
        kb::CancelScope scope(token);
        stats = r.render(surface->getCanvas(), Rect{});
      }
      EXPECT_FALSE(kb::cancel_requested()) << "the pass's token must not outlive it";
    }
    EXPECT_TRUE(stats.cancelled);
    EXPECT_EQ(stats.drawn, 10);
    // Ten rects fill only columns 0 to 9, so column 50 is still transparent.
    EXPECT_EQ(surface->makeImageSnapshot()->getColor(50, 50), 0u);
    EXPECT_EQ(scene_renderer_log_lines("render: cancelled before <rect"), 1) << "once per pass, not per element";
    EXPECT_TRUE(r.dirty_all()) << "the partial picture must not be kept as the frame";
    // Clears the flag left by the cancelled pass, so the final check sees only what the complete
    // pass does.
    r.take_dirty_region();
    // The same renderer runs again without a token, showing that the cancelled state does not
    // stick to it.
    stats = r.render(surface->getCanvas(), Rect{});
    EXPECT_FALSE(stats.cancelled);
    EXPECT_EQ(stats.drawn, 100);
    EXPECT_FALSE(r.dirty_all());
  }
}

TEST(SceneRenderer, RefusedElementsAreLoggedOnceAndTheRestDraws) {
  // Two runs of groups nested past the depth limit, then a rect that draws.
  std::string deep;
  // Five levels past the constant keeps the nesting too deep whatever the limit is set to.
  for (int i = 0; i < kMaxDrawDepth + 5; ++i) deep += "<g>";
  deep += "<rect width=\"1\" height=\"1\"/>";
  for (int i = 0; i < kMaxDrawDepth + 5; ++i) deep += "</g>";
  const Document doc = parse_document(scene_renderer_svg100(
      deep + deep + "<rect x=\"50\" y=\"50\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>"));
  SceneRenderer r(&doc.root);
  auto surface = gfx::Surface::MakeRaster(100, 100);
  kb::UnifiedLog::shared().clear();
  const RenderStats stats = r.render(surface->getCanvas(), Rect{});
  // The counter goes up for each refused run, while the log line below appears once for the pass.
  EXPECT_EQ(stats.unresolved.at("depth-limit"), 2);
  // The number is spelled out in the text, so this string has to follow the limit the renderer
  // reports.
  EXPECT_EQ(scene_renderer_log_lines("is nested deeper than 256 levels"), 1);
  EXPECT_EQ(surface->makeImageSnapshot()->getColor(55, 55), 0xff0000ffu);
}

TEST(SceneRenderer, SubtreeWorldBboxAndInvalidation) {
  const Document doc = parse_document(scene_renderer_svg100(
      "<g id=\"g\" transform=\"translate(10,20)\"><rect width=\"5\" height=\"5\" transform=\"scale(2)\"/>"
      "<text>t</text></g>"));
  SceneRenderer r(&doc.root);
  // The rect scaled by 2 is 10 by 10 and the group moves it to x 10 to 20 and y 20 to 30. The text
  // adds nothing to the box, and no pass has run beforehand.
  EXPECT_EQ(r.subtree_world_bbox(scene_renderer_nid_of(doc.root, "g")), (Rect{10, 20, 20, 30}));
  // An id that no node has gives an empty rectangle, not an error.
  EXPECT_TRUE(r.subtree_world_bbox(987654).empty());
  // Entries are planted straight into the cache; their keys need not belong to nodes of the
  // document.
  r.image_cache()[5] = CachedImage{"a.png", nullptr};
  r.image_cache()[6] = CachedImage{"data:image/png;base64,xx", nullptr};
  r.image_cache()[7] = CachedImage{"DATA:image/png;base64,xx", nullptr};
  r.image_cache()[8] = CachedImage{"dat", nullptr};
  // Embedded data URIs stay, whatever the case of the scheme, since they have no outside file to
  // reload. The two dropped are a.png and dat, the latter shorter than the data: prefix it is
  // tested against.
  EXPECT_EQ(r.drop_linked_images(), 2);
  EXPECT_EQ(r.image_cache().size(), 2u);
  // Two entries remain but neither holds a decoded image, and the text is empty in that state.
  EXPECT_EQ(r.texture_stats(), "");
  // Two by three pixels at 4 bytes each take 24 bytes, with rows of 8 bytes.
  const std::string white(24, '\xff');
  r.image_cache()[6].image = gfx::Image::MakeFromRGBA(2, 3, reinterpret_cast<const uint8_t*>(white.data()), 8);
  EXPECT_EQ(r.texture_stats(), "images=1 textured=0 ~0MB last=2x3");
  r.invalidate_node(6);
  // Invalidating a node also removes its cached image, so the next pass has to obtain it again.
  EXPECT_EQ(r.image_cache().count(6), 0u);
  EXPECT_EQ(r.drop_gpu_images(), 0);
}

// ---------------------------------------------------------------------------
// Effects

TEST(ElementEffects, BlendModeResolution) {
  struct Case {
    const char* attrs;
    // The expected return value, which says whether a layer is needed; the mode is compared only
    // when this is true.
    bool layer;
    gfx::BlendMode mode;
  } cases[] = {
      {"data-norv-blend=\"SRC-OVER\" mix-blend-mode=\"multiply\"", false, gfx::BlendMode::kSrcOver},
      {"data-norv-blend=\"bogus\" mix-blend-mode=\"multiply\"", true, gfx::BlendMode::kMultiply},
      {"data-norv-blend=\" Xor \"", true, gfx::BlendMode::kXor},
      {"mix-blend-mode=\"Normal\"", false, gfx::BlendMode::kSrcOver},
      {"mix-blend-mode=\"plus-lighter\"", false, gfx::BlendMode::kSrcOver},
      {"style=\"mix-blend-mode:screen\" mix-blend-mode=\"multiply\"", true, gfx::BlendMode::kScreen},
      {"style=\"data-norv-blend:xor\"", false, gfx::BlendMode::kSrcOver},
  };
  // The data attribute wins when it names a known mode, even src-over, which then means no layer
  // despite the multiply beside it. An unknown name falls through to mix-blend-mode, where style
  // beats the attribute. The data attribute is not picked up from style, and plus-lighter asks for
  // no layer.
  for (const Case& c : cases) {
    // The g is parsed without an svg around it, so it is the first child of the document root.
    const Document doc = parse_document(std::string("<g ") + c.attrs + "/>");
    gfx::BlendMode mode = gfx::BlendMode::kSrcOver;
    EXPECT_EQ(resolve_blend_mode(doc.root.children[0], mode), c.layer) << c.attrs;
    if (c.layer) {
      EXPECT_EQ(mode, c.mode) << c.attrs;
    }
  }
}

// Percentages and plain numbers both work, results are clamped to 0 to 1, a missing value means 1
// and a style declaration beats the attribute.
TEST(ElementEffects, Opacity) {
  struct Case {
    const char* attrs;
    double o;
  } cases[] = {{"opacity=\"50%\"", 0.5}, {"opacity=\"0.5\"", 0.5}, {"opacity=\"2\"", 1},
               {"opacity=\"-1\"", 0},    {"", 1},                  {"style=\"opacity:0.25\" opacity=\"0.5\"", 0.25}};
  for (const Case& c : cases) {
    const Document doc = parse_document(std::string("<g ") + c.attrs + "/>");
    EXPECT_DOUBLE_EQ(element_opacity(doc.root.children[0]), c.o) << c.attrs;
  }
}

TEST(ElementEffects, MissingFilterIsNotedOnlyWhenFiltering) {
  const std::string svg = scene_renderer_svg100("<rect width=\"10\" height=\"10\" filter=\"url(#missing)\"/>");
  EXPECT_EQ(render_text(svg, 10).stats.unresolved.at("filter-unresolved"), 1);
  // render_doc sets quality 2 and then runs this hook, so the 0 holds for the pass. Filters are
  // not attempted at that level, so the missing reference goes unnoticed.
  const auto q0 = render_text(svg, 10, false, [](SceneRenderer& r) { r.quality_ = 0; });
  EXPECT_EQ(q0.stats.unresolved_total, 0);
}

// The squares overlap from 40 to 60 both ways, so pixel (50, 50) tells replacement from blending.
TEST(ElementEffects, KnockoutLaterChildReplacesEarlier) {
  const std::string body =
      "<g data-knockout=\"TRUE\"><rect width=\"60\" height=\"60\" fill=\"red\" opacity=\"0.5\"/>"
      "<rect x=\"40\" y=\"40\" width=\"60\" height=\"60\" fill=\"blue\" opacity=\"0.5\"/></g>";
  const test::Rendered k = render_text(scene_renderer_svg100(body), 100);
  // Overlap shows the later child only: half-transparent blue.
  const gfx::Color overlap = px(k, 50, 50);
  // Half of 255 is about 128: the red below adds neither alpha nor colour.
  EXPECT_NEAR(gfx::ColorGetA(overlap), 128, 1);
  EXPECT_EQ(gfx::ColorGetR(overlap), 0u);
  EXPECT_EQ(k.stats.layers, 1 + 2 * 2 + 2);  // knockout layer, 2 per child, 2 opacity layers
  // In export mode the children blend normally.
  const test::Rendered e = render_text(scene_renderer_svg100(body), 100, false, [](SceneRenderer& r) { r.export_mode_ = true; });
  // With ordinary blending red shows through and alpha reaches 0.5 + 0.5 * 0.5 = 0.75, about 191,
  // which the bound of 180 tells apart from 128.
  EXPECT_GT(gfx::ColorGetR(px(e, 50, 50)), 0u);
  EXPECT_GT(gfx::ColorGetA(px(e, 50, 50)), 180u);
  // One child: a plain group.
  const test::Rendered one = render_text(
      scene_renderer_svg100("<g data-norv-knockout=\"on\"><rect width=\"60\" height=\"60\" fill=\"red\"/></g>"), 100);
  // A lone child has no sibling to knock out, so no layers are spent on it.
  EXPECT_EQ(one.stats.layers, 0);
}

// ---------------------------------------------------------------------------
// Shapes

TEST(ShapeDrawing, StrokeAlignment) {
  // The left edge lies at x = 20 and the stroke is 4 wide, so the band covers 20 to 24 inside, 16
  // to 20 outside and 18 to 22 when centred. The sampled columns fall on either side of those
  // limits.
  auto band = [](const char* align) {
    return render_text(scene_renderer_svg100(std::string("<rect x=\"20\" y=\"20\" width=\"60\" height=\"60\" fill=\"none\" "
                                          "stroke=\"black\" stroke-width=\"4\" data-norv-stroke-align=\"") +
                              align + "\"/>"),
                       100);
  };
  const test::Rendered in = band("Inside");
  EXPECT_EQ(gfx::ColorGetA(px(in, 21, 50)), 255u);  // inside the edge
  EXPECT_EQ(gfx::ColorGetA(px(in, 23, 50)), 255u);
  EXPECT_EQ(gfx::ColorGetA(px(in, 18, 50)), 0u);  // nothing outside
  // Alignment is done with a clip, counted once per aligned stroke; the centred stroke further
  // down needs none.
  EXPECT_EQ(in.stats.stroke_align_clips, 1);
  const test::Rendered out = band("outside");
  EXPECT_EQ(gfx::ColorGetA(px(out, 21, 50)), 0u);
  EXPECT_EQ(gfx::ColorGetA(px(out, 17, 50)), 255u);
  const test::Rendered centre = band("middle");
  EXPECT_EQ(gfx::ColorGetA(px(centre, 18, 50)), 255u);
  EXPECT_EQ(gfx::ColorGetA(px(centre, 21, 50)), 255u);
  EXPECT_EQ(gfx::ColorGetA(px(centre, 23, 50)), 0u);
  EXPECT_EQ(centre.stats.stroke_align_clips, 0);
  const test::Rendered zero = render_text(
      scene_renderer_svg100("<rect width=\"60\" height=\"60\" fill=\"none\" stroke=\"black\" stroke-width=\"0\" "
             "data-norv-stroke-align=\"inside\"/>"),
      100);
  // A stroke of width 0 paints nothing, so no alignment clip is set up for it.
  EXPECT_EQ(zero.stats.stroke_align_clips, 0);
}

TEST(ShapeDrawing, NonScalingStrokeKeepsDeviceWidth) {
  const test::Rendered r = render_text(
      scene_renderer_svg100("<g transform=\"scale(4)\"><line x1=\"0\" y1=\"12.5\" x2=\"25\" y2=\"12.5\" stroke=\"black\" "
             "stroke-width=\"2\" vector-effect=\"non-scaling-stroke\"/></g>"),
      100);
  EXPECT_EQ(r.stats.nonscaling_strokes, 1);
  // The line lies at 12.5 * 4 = 50 and stays 2 pixels wide, covering rows 49 and 50. Had the
  // stroke been scaled it would be 8 wide, from 46 to 54, and would also ink rows 47 and 52
  // checked below.
  EXPECT_EQ(gfx::ColorGetA(px(r, 50, 49)), 255u);
  EXPECT_EQ(gfx::ColorGetA(px(r, 50, 50)), 255u);
  EXPECT_EQ(gfx::ColorGetA(px(r, 50, 47)), 0u);
  EXPECT_EQ(gfx::ColorGetA(px(r, 50, 52)), 0u);
}

TEST(ShapeDrawing, MissingPaintFallsBackAndIsNoted) {
  const test::Rendered r =
      render_text(scene_renderer_svg100("<rect width=\"100\" height=\"100\" fill=\"url(#missing) lime\"/>"), 10);
  EXPECT_EQ(px(r, 5, 5), 0xFF00FF00u);
  // The failed reference is counted even though the fallback colour paints the shape.
  EXPECT_EQ(r.stats.unresolved.at("paint-unresolved"), 1);
}

TEST(ShapeDrawing, HiddenShapeStillRecordsBounds) {
  const Document doc = parse_document(
      scene_renderer_svg100("<rect id=\"r\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" visibility=\"hidden\"/>"));
  auto surface = gfx::Surface::MakeRaster(10, 10);
  SceneRenderer r(&doc.root);
  const RenderStats s = r.render(surface->getCanvas(), Rect{});
  EXPECT_EQ(s.drawn, 0);
  // Position plus size gives the right and bottom edges: 1 + 3 = 4 and 2 + 4 = 6. Bounds are
  // recorded for geometry even when nothing is painted.
  EXPECT_EQ(r.bounds_cache().at(scene_renderer_nid_of(doc.root, "r")), (Rect{1, 2, 4, 6}));
}

TEST(ShapeDrawing, OutlineModeDrawsInvisibleShapesWithoutMarkersOrLayers) {
  const test::Rendered r = render_text(
      scene_renderer_svg100("<rect x=\"10\" y=\"10\" width=\"80\" height=\"80\" fill=\"none\" opacity=\"0.5\" "
             "style=\"mix-blend-mode:multiply\"/>"),
      100, false, [](SceneRenderer& sr) {
        // Outline mode ignores the shape's own paint, so a shape with no fill and no stroke still
        // shows its edge.
        sr.outline_ = true;
        sr.outline_width_ = 2;
      });
  // The line of width 2 is centred on x = 10 and is fully opaque, so the opacity of 0.5 was not
  // applied.
  EXPECT_EQ(px(r, 10, 50), 0xFF000000u);
  EXPECT_EQ(px(r, 50, 50), 0u);
  EXPECT_EQ(r.stats.layers, 0);
  EXPECT_EQ(r.stats.drawn, 1);
}

TEST(ShapeDrawing, RecolourPreviewMapsPlainColours) {
  const Document doc = parse_document(scene_renderer_svg100(
      "<g id=\"g\"><rect width=\"50\" height=\"100\" fill=\"red\" fill-opacity=\"0.5\"/></g>"
      "<rect x=\"50\" width=\"50\" height=\"100\" fill=\"red\"/>"));
  auto surface = gfx::Surface::MakeRaster(100, 100);
  SceneRenderer r(&doc.root);
  // Only the group is listed, yet its child is recoloured, so the preview reaches down the
  // subtree. The mapping ignores its input and answers blue for any colour.
  r.set_recolor_preview({scene_renderer_nid_of(doc.root, "g")}, [](std::uint32_t) { return 0x000000FFu; });
  r.render(surface->getCanvas(), Rect{});
  const gfx::Color left = surface->getColor(25, 50);
  EXPECT_EQ(left & 0x00FFFFFFu, 0x0000FFu);
  // The mapped colour replaces only red, green and blue; the fill opacity of 0.5 still sets the
  // alpha to about 128.
  EXPECT_NEAR(gfx::ColorGetA(left), 128, 1);
  EXPECT_EQ(surface->getColor(75, 50), 0xFFFF0000u);
}

TEST(ShapeDrawing, TransformBounds) {
  EXPECT_TRUE(transform_bounds(Rect{}, Mat3{}).empty());
  // The matrix is a quarter turn that sends (x, y) to (-y, x), so a box 2 wide and 1 high becomes
  // 1 wide and 2 high, with x from -1 to 0.
  EXPECT_EQ(transform_bounds(Rect{0, 0, 2, 1}, Mat3{0, 1, -1, 0, 0, 0}), (Rect{-1, 0, 0, 2}));
}

// ---------------------------------------------------------------------------
// Bad input: no crash, bounded work

TEST(BadInput, NonFiniteAndHugeGeometry) {
  // Mixes overflowing coordinates, nan and inf sizes, a dash far too small to step along, a
  // transform that overflows and one that cannot be inverted. No pixels are compared; the pass
  // only has to finish.
  const test::Rendered r = render_text(
      scene_renderer_svg100("<path d=\"M 0 0 L 1e308 1e308 L -1e308 5 Z\" fill=\"red\" stroke=\"blue\" stroke-width=\"1e300\"/>"
             "<rect width=\"nan\" height=\"inf\"/>"
             "<circle cx=\"1e400\" cy=\"5\" r=\"1e200\" stroke=\"black\" stroke-dasharray=\"1e-300\"/>"
             "<g transform=\"scale(1e308) translate(1e308)\"><rect width=\"10\" height=\"10\"/></g>"
             "<g transform=\"scale(0)\"><rect width=\"10\" height=\"10\" stroke=\"red\" "
             "vector-effect=\"non-scaling-stroke\"/></g>"
             "<line x2=\"50\" y2=\"50\" stroke=\"black\" stroke-width=\"3\" stroke-miterlimit=\"nan\" "
             "stroke-dasharray=\"5 nan\"/>"),
      100);
  EXPECT_TRUE(r.image);
  // The root has eight elements below it: path, rect, circle, two groups with a rect each, and
  // line. Bad values must not keep them from being visited.
  EXPECT_GE(r.stats.elements, 8);
}

TEST(BadInput, DeepNestingIsCutOff) {
  std::string body;
  const int depth = 20000;
  for (int i = 0; i < depth; ++i) body += "<g>";
  body += "<rect width=\"10\" height=\"10\" fill=\"red\"/>";
  for (int i = 0; i < depth; ++i) body += "</g>";
  const test::Rendered r = render_text(scene_renderer_svg100(body), 10);
  // The subtree is refused once at the limit, so the thousands of groups below it add no further
  // counts.
  EXPECT_EQ(r.stats.unresolved.at("depth-limit"), 1);
  // The elements visited are bounded by the depth limit and not by the 20,000 levels of input.
  EXPECT_LE(r.stats.elements, kMaxDrawDepth + 1);
}

TEST(BadInput, ShallowNestingBelowTheCapDraws) {
  std::string body;
  // The counterpart to the deep case: 100 levels is below the limit, so the rect at the bottom
  // must draw with nothing noted.
  for (int i = 0; i < 100; ++i) body += "<g>";
  body += "<rect width=\"10\" height=\"10\" fill=\"red\"/>";
  for (int i = 0; i < 100; ++i) body += "</g>";
  const test::Rendered r = render_text(scene_renderer_svg100(body), 10);
  EXPECT_EQ(r.stats.drawn, 1);
  EXPECT_EQ(r.stats.unresolved_total, 0);
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

// Hostile path sizes, generated here (the files would be megabytes): a fill
// of 50 000 random curves, whose crossings stalled cairo's tessellator for
// good, and a stroke of 100 001 random segments (past the budget of the path
// operations, so its outline is never united). Both must draw whole, and a
// cancelled pass must stop inside the heavy path.
TEST(SceneRenderer, HeavyPathsDrawWholeAndStopWhenCancelled) {
  // A fixed seed makes the same path on each run. It must not be zero, since the xorshift steps
  // below would then yield zero for good.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto coordinate = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The remainder runs from 0 to 39999, so coordinates lie between 0 and 399.99, within the 400
    // by 400 drawing.
    return std::to_string(static_cast<int>(state % 40000) / 100.0);
  };
  struct Case {
    const char* name;
    const char* command;
    int count;
    const char* style;
  };
  const Case cases[] = {
      {"50 000-curve fill", "C", 50000, "fill=\"#204080\""},
      {"100 001-segment stroke", "L", 100001, "fill=\"none\" stroke=\"#204080\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = "M" + coordinate() + " " + coordinate();
    for (int i = 0; i < c.count; ++i) {
      d += c.command;
      // A cubic curve takes three points and a line one, so the fill case writes 150,000 points.
      for (int k = 0; k < (c.command[0] == 'C' ? 3 : 1); ++k) d += " " + coordinate() + " " + coordinate();
    }
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\"><path " +
                            std::string(c.style) + " d=\"" + d + "Z\"/></svg>";
    const test::Rendered drawn = test::render_text(svg, 400, true);
    ASSERT_TRUE(drawn.image);
    EXPECT_EQ(drawn.stats.drawn, 1);
    int inked = 0;
    for (int y = 0; y < 400; y += 4)
      for (int x = 0; x < 400; x += 4) inked += drawn.image->getColor(x, y) != gfx::kColorWhite;
    // Sampling each fourth pixel both ways gives 100 * 100 = 10,000 samples, of which more than
    // 5,000 must differ from the white ground.
    EXPECT_GT(inked, 100 * 100 / 2) << "the path covers most of the drawing";

    const Document doc = parse_document(svg);
    SceneRenderer r(&doc.root);
    // Left transparent, unlike the white one above, so a pixel value of 0 later proves that
    // nothing was painted.
    auto surface = gfx::Surface::MakeRaster(400, 400);
    kb::CancelToken token;
    token.cancel_after_polls(3);  // past the element, inside the path's batches
    const RenderStats stats = r.render(surface->getCanvas(), Rect{}, &token);
    EXPECT_TRUE(stats.cancelled);
    EXPECT_TRUE(r.dirty_all());
    // Batches finished before the cancellation must not reach the canvas, or half a path would
    // show.
    EXPECT_EQ(surface->makeImageSnapshot()->getColor(200, 200), 0u) << "a cancelled path draws nothing";
  }
}

}  // namespace
}  // namespace svgscene

namespace svgscene {
namespace {

TEST(SceneRenderer, EffectsBeyondTheSurfaceBudgetAreLeftOutAndLoggedOnce) {
  const std::string svg = scene_renderer_svg100(
      "<filter id=\"b\"><feGaussianBlur stdDeviation=\"3\"/></filter>"
      "<g id=\"blurred\" filter=\"url(#b)\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"30\" fill=\"#ff0000\"/></g>"
      "<rect id=\"also\" x=\"60\" y=\"60\" width=\"30\" height=\"30\" fill=\"#0000ff\" filter=\"url(#b)\"/>");
  struct Case {
    const char* name;
    std::uint64_t budget;
    bool filtered;
  };
  const Case cases[] = {{"the default budget", gfx::kRenderSurfaceBudgetBytes, true}, {"1 000 bytes", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kb::UnifiedLog::shared().clear();
    // The hook runs before the pass, so the budget applies from the first element on.
    const test::Rendered r = test::render_text(svg, 100, true, [&](SceneRenderer& sr) { sr.surface_budget_bytes_ = c.budget; });
    ASSERT_TRUE(r.image);
    // Just inside the rect's edge: blurred it is lighter than the fill.
    const gfx::Color edge = r.image->getColor(20, 35);
    // The comparison holds in both directions: the edge is pure red exactly when the blur was left
    // out.
    EXPECT_EQ(edge == 0xFFFF0000u, !c.filtered);
    // The centre is 15 units from each edge, five times the deviation of 3, so it stays pure red
    // even when blurred.
    EXPECT_EQ(r.image->getColor(35, 35), 0xFFFF0000u);
    EXPECT_EQ(r.image->getColor(75, 75), 0xFF0000FFu) << "the rest of the drawing goes on";
    const auto it = r.stats.unresolved.find("surface-budget");
    EXPECT_EQ(it != r.stats.unresolved.end(), !c.filtered);
    EXPECT_EQ(scene_renderer_log_lines("<g id=\"blurred\"> needs surfaces beyond the budget"), c.filtered ? 0 : 1);
    // Both filtered elements exceed the small budget, but only the first in document order is
    // named in the log.
    EXPECT_EQ(scene_renderer_log_lines("needs surfaces beyond the budget"), c.filtered ? 0 : 1) << "once per pass";
  }
}

TEST(SceneRenderer, HostileEffectSizesDrawWithinTheBudget) {
  const Document doc = parse_document(tavelle::test::read_bytes(tavelle::test::data_path("scene/hostile/blur-deviation-3e9.svg")));
  const test::Rendered r = test::render_doc(doc, 200, true);
  ASSERT_TRUE(r.image);
  // The effects themselves are not compared; the point is that the pass gets through them and goes
  // on to draw what follows.
  EXPECT_EQ(r.image->getColor(100, 100), 0xFF000080u) << "the plain circle after the hostile elements draws";
}

}  // namespace
}  // namespace svgscene
