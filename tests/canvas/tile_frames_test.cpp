// Document tiles: a frame composed from tiles is the same, pixel for pixel,
// as the frame drawn whole, at several zooms and fractional pans, for
// documents with every kind of content the tiles cull or draw everywhere;
// after an edit only the tiles the change meets are drawn again and the
// frame still equals a whole redraw; a frame short of time shows what it
// has and the following frames complete it; the cache keeps to its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas/tile_cache.h"
#include "scene/core/reader.h"
#include "tests/canvas/script_rig.h"

namespace canvas::test {
namespace {

using detail::ViewAccess;

// The rasteriser's sub-row sampling of an anti-aliased edge depends on
// where the surface it draws into starts and ends, so an edge pixel of a
// tile may differ from the whole frame's by a few levels. Any other
// difference (an object missing, a tile misplaced or stale) changes many
// pixels by far more.
constexpr int kEdgeLevels = 24;
constexpr double kEdgeShare = 0.003;

std::string tile_test_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width) {
  if (a.size() != b.size() || a.empty()) return "sizes differ";
  std::size_t count = 0, first = 0, worstAt = 0;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (count++ == 0) first = i;
    for (int sh = 0; sh < 32; sh += 8) {
      const int d = std::abs(static_cast<int>((a[i] >> sh) & 0xff) - static_cast<int>((b[i] >> sh) & 0xff));
      if (d > worst) {
        worst = d;
        worstAt = i;
      }
    }
  }
  if (worst <= kEdgeLevels && static_cast<double>(count) <= kEdgeShare * static_cast<double>(a.size())) return "";
  return std::to_string(count) + " pixels differ, first at " + std::to_string(first % width) + "," +
         std::to_string(first / width) + ", by up to " + std::to_string(worst) + " levels at " +
         std::to_string(worstAt % width) + "," + std::to_string(worstAt / width);
}

// Shapes with wide mitred strokes across tile edges, plain groups (culled
// object by object) and groups with effects (culled whole), text, and
// content whose ink cannot be bounded ahead (filters, markers, references,
// styled text), which every tile draws.
const struct {
  const char* name;
  const char* body;
} kTileDocs[] = {
    {"shapes and groups",
     R"svg(<rect x="10" y="10" width="380" height="280" fill="#eee"/>)svg"
     R"svg(<g transform="translate(7.3 3.1)"><circle cx="120" cy="110" r="60" fill="#0a0" stroke="#030" stroke-width="9"/>)svg"
     R"svg(<g><path d="M 150 90 L 260 160 L 170 170 Z" fill="#fc0" stroke="#036" stroke-width="14" stroke-miterlimit="10"/></g></g>)svg"
     R"svg(<g opacity="0.5"><rect x="200" y="40" width="150" height="90" fill="#c00"/><rect x="240" y="70" width="40" height="150" fill="#00c"/></g>)svg"
     R"svg(<polyline points="20,280 60,200 100,280 140,200" fill="none" stroke="#909" stroke-width="7" stroke-linecap="square"/>)svg"
     R"svg(<line x1="0" y1="150" x2="400" y2="151" stroke="#000" stroke-width="0.7"/>)svg"},
    {"text",
     R"svg(<text x="40" y="60" font-size="30" fill="#123">Tiles of text</text>)svg"
     R"svg(<text x="380" y="200" font-size="24" text-anchor="end" stroke="#f00">Right aligned</text>)svg"
     R"svg(<text x="200" y="260" font-size="20" style="font-weight:bold">Styled <tspan dy="-6">raised</tspan></text>)svg"},
    {"unbounded content",
     R"svg(<defs><filter id="b"><feGaussianBlur stdDeviation="6"/></filter>)svg"
     R"svg(<marker id="m" markerWidth="10" markerHeight="10" refX="5" refY="5"><circle cx="5" cy="5" r="5" fill="#f0f"/></marker>)svg"
     R"svg(<symbol id="s"><rect width="40" height="40" fill="#0cc"/></symbol></defs>)svg"
     R"svg(<rect x="60" y="60" width="120" height="80" fill="#06c" filter="url(#b)"/>)svg"
     R"svg(<path d="M 200 50 L 300 120 L 350 60" fill="none" stroke="#333" stroke-width="2" marker-mid="url(#m)" marker-end="url(#m)"/>)svg"
     R"svg(<use href="#s" x="250" y="200"/><g style="mix-blend-mode:multiply"><circle cx="280" cy="210" r="30" fill="#fa0"/></g>)svg"},
};

struct TileZoom {
  double factor;
  svgscene::Point pan;  // view points, fractional on purpose
};
constexpr TileZoom kTileZooms[] = {{1, {0.37, 0.61}}, {2.7, {-131.25, 40.8}}, {0.45, {12.5, -7.3}}};

class TileFramesTest : public ::testing::Test {
 protected:
  TileFramesTest() : s(2, 520, 390) {}
  // The frame drawn whole, then composed from tiles in one frame.
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> bothFrames() {
    s.view().setTileThreshold(0);
    ViewAccess::dropDocPicture(s.view());
    s.view().renderNow();
    auto whole = presented_pixels(s.view());
    s.view().setTileThreshold(1);
    s.view().setTileFrameBudget(1e9);
    s.view().renderNow();
    auto tiled = presented_pixels(s.view());
    return {whole, tiled};
  }
  int width() { return s.view().cpuLayer()->contents->width(); }
  ScriptRig s;
};

TEST_F(TileFramesTest, TiledFramesEqualWholeFramesAtSeveralZooms) {
  for (const auto& doc : kTileDocs) {
    s.load(doc.body);
    for (const TileZoom& z : kTileZooms) {
      s.view().zoomAroundView({200, 150}, z.factor);
      s.view().panByViewDelta(z.pan);
      s.rig.queue->runPending();
      auto [whole, tiled] = bothFrames();
      ASSERT_NE(s.view().tileFrames(), nullptr);
      EXPECT_EQ(tile_test_difference(whole, tiled, width()), "") << doc.name << " at zoom x" << z.factor;
    }
  }
}

TEST_F(TileFramesTest, APanReusesTilesAndAnEditRedrawsOnlyTheTilesItMeets) {
  std::string body;
  for (int i = 0; i < 40; ++i)
    body += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(10 * (i % 8) * 5) + "\" y=\"" +
            std::to_string(60 * (i / 8)) + "\" width=\"30\" height=\"30\" fill=\"#48c\" stroke=\"#000\" stroke-width=\"3\"/>";
  s.load(body);
  s.view().zoomAroundView({200, 150}, 1.3);
  s.rig.queue->runPending();
  bothFrames();
  TileFrames& t = *s.view().tileFrames();
  const std::uint64_t afterFirst = t.tilesDrawn;
  ASSERT_GT(afterFirst, 4u);

  // A whole-pixel pan draws only the tiles that come into view.
  s.view().panByViewDelta({-64, 0});  // 128 device pixels at scale 2
  s.view().renderNow();
  EXPECT_LE(t.tilesDrawn - afterFirst, 4u) << "one column of new tiles";

  // Nudging one small rect redraws the tiles its old and new boxes meet.
  const std::uint64_t beforeEdit = t.tilesDrawn;
  const vectormodel::Keys one = s.model->masterNidsForElementIds({"r9"});
  ASSERT_EQ(one.size(), 1u);
  ASSERT_TRUE(s.model->masterNudgeSelection(one, 3, 0));
  s.view().renderNow();
  const std::uint64_t redrawn = t.tilesDrawn - beforeEdit;
  EXPECT_GE(redrawn, 1u);
  EXPECT_LE(redrawn, 4u);
  const auto edited = presented_pixels(s.view());
  auto [whole, tiled] = bothFrames();
  EXPECT_EQ(tile_test_difference(whole, edited, width()), "") << "the frame with only the touched tiles redrawn";

  // Undo gives the first frame back the same way.
  s.model->undo();
  s.view().renderNow();
  const auto undone = presented_pixels(s.view());
  auto [whole2, tiled2] = bothFrames();
  EXPECT_EQ(tile_test_difference(whole2, undone, width()), "");
}

TEST_F(TileFramesTest, AFrameShortOfTimeShowsWhatItHasAndTheNextFramesComplete) {
  s.load(kTileDocs[0].body);
  s.view().setTileThreshold(1);
  s.view().setTileFrameBudget(0);  // one batch per frame
  s.view().renderNow();
  TileFrames& t = *s.view().tileFrames();
  const std::uint64_t visible = 5 * 4;  // 1040 x 780 device pixels in 256-pixel tiles
  EXPECT_LT(t.tilesDrawn, visible);
  EXPECT_GT(t.framesIncomplete, 0u);
  // A zoom shows the level before it, scaled, while its own tiles come in.
  s.view().zoomAroundView({200, 150}, 1.5);
  s.view().renderNow();
  EXPECT_FALSE(t.previous_.empty());
  s.rig.queue->runPending();  // runs the frames each incomplete one asks for
  EXPECT_TRUE(t.previous_.empty()) << "the level is whole";
  const auto progressive = presented_pixels(s.view());
  auto [whole, tiled] = bothFrames();
  EXPECT_EQ(tile_test_difference(whole, progressive, width()), "");
}

// A selection beyond the outline limit shows its box and handles only: the
// frame is the one drawn with selection edges turned off, and it is the same
// drawn whole or through tiles. A smaller one still shows its outlines.
TEST_F(TileFramesTest, AHugeSelectionShowsOneBoxAndHandles) {
  for (const std::size_t circles : {std::size_t{50}, NorvSkiaView::kMaxSelectionOutlines}) {
    std::string body = "<g id=\"g\">";
    for (std::size_t i = 0; i < circles; ++i)
      body += "<circle cx=\"" + std::to_string(10 + (i % 60) * 6) + "\" cy=\"" + std::to_string(10 + (i / 60) * 6) +
              "\" r=\"2\" fill=\"#999\"/>";
    // Selected texts show their baselines, unless the selection is huge.
    body += "</g><text id=\"t\" x=\"20\" y=\"280\" font-size=\"20\">Baseline</text>";
    s.load(body);
    std::vector<std::uint64_t> selected{s.id("g"), s.id("t")};
    if (circles > 50)  // as many selected objects as the limit allows, and one more
      for (const svgscene::Node& c : svgscene::find_node(s.scene().root(), s.id("g"))->children) selected.push_back(c.nid);
    ViewAccess::setSelection(s.view(), selected);
    auto [whole, tiled] = bothFrames();
    EXPECT_EQ(tile_test_difference(whole, tiled, width()), "") << circles;
    s.view().setSelectionEdgesHidden(true);
    auto [plainWhole, plainTiled] = bothFrames();
    s.view().setSelectionEdgesHidden(false);
    const bool huge = circles + 1 > NorvSkiaView::kMaxSelectionOutlines;
    EXPECT_EQ(whole == plainWhole, huge) << circles;
  }
}

TEST(TileFrames, TheCacheKeepsToItsBudgetDroppingTheLeastRecentlyUsed) {
  svgscene::Document doc = svgscene::parse_document("<svg/>");
  TileFrames t(doc.root, 1, 3 * TileFrames::kTileBytes);
  for (std::int32_t i = 0; i < 3; ++i)
    t.previous_[TileFrames::pack(i, 0)] = {std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(1, 1)), 1};
  for (std::int32_t i = 0; i < 3; ++i)
    t.tiles_[TileFrames::pack(i, 0)] = {std::shared_ptr<gfx::Surface>(gfx::Surface::MakeRaster(1, 1)),
                                        static_cast<std::uint64_t>(2 + i)};
  t.trim(4);
  EXPECT_LE(t.bytes(), t.budget);
  EXPECT_TRUE(t.previous_.empty()) << "the previous level goes first";
  EXPECT_EQ(t.tiles_.count(TileFrames::pack(2, 0)), 1u) << "a tile in use stays";
}

TEST(TileCullIndex, UnitsAreFoundByBoxAndUnboundedOnesEverywhere) {
  svgscene::Document doc = svgscene::parse_document(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg"><rect id="a" x="0" y="0" width="10" height="10" stroke="#000" stroke-width="4"/>)svg"
      R"svg(<g transform="translate(100 0)"><circle id="b" cx="5" cy="5" r="5"/></g>)svg"
      R"svg(<g opacity="0.5" id="c"><rect x="200" y="0" width="10" height="10"/></g>)svg"
      R"svg(<rect id="d" x="300" y="0" width="10" height="10" filter="url(#f)"/>)svg"
      R"svg(<rect id="e" x="0" y="300" width="10" height="10" style="display:none"/>)svg"
      R"svg(<line id="f" x1="0" y1="400" x2="400" y2="800" stroke="#000" stroke-width="2"/></svg>)svg");
  auto nid = [&](const char* id) { return nid_of(doc.root, id); };
  TileCullIndex index;
  index.build(doc.root);
  EXPECT_EQ(index.unitCount(), 5u) << "the display:none rect draws nothing";
  EXPECT_EQ(index.unboundedCount(), 1u);
  struct Case {
    svgscene::Rect world;
    std::vector<const char*> expect;
  };
  const Case cases[] = {
      {{11, 0, 12, 1}, {"a", "d"}},     // the stroke and its miter reach past the geometry
      {{104, 4, 106, 6}, {"b", "d"}},   // inside the translated plain group
      {{205, 5, 206, 6}, {"c", "d"}},   // a group with an effect is one unit
      {{500, 500, 501, 501}, {"d"}},    // the filtered rect is drawn everywhere
      {{300, 400, 301, 401}, {"d"}},    // inside the long line's box, far from the line itself
      {{200, 603, 201, 604}, {"d", "f"}},  // within its stroke's reach
  };
  for (const Case& c : cases) {
    svgscene::NidSet got;
    index.query(c.world, got);
    svgscene::NidSet want;
    for (const char* id : c.expect) want.insert(nid(id));
    EXPECT_EQ(got, want) << c.world.xmin << "," << c.world.ymin;
  }
}

}  // namespace
}  // namespace canvas::test
