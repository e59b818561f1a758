/*
 * Tests mesh gradients from colour text up to edits on a scene. The first tests cover the pure
 * helpers: colour and coordinate text, the grid of corners derived from MeshParams, and the markup
 * built from that grid. The later ones call apply_mesh on parsed documents, read the result back
 * with get_mesh and change single corners with set_mesh_corner. A mesh of R rows and C columns has
 * (R+1) by (C+1) corners, and because neighbouring patches share edges, many corners are stored in
 * only one patch. Refused calls are checked to leave the document text and the undo history as
 * they were.
 */
#include "scene/paint/mesh_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {

// Lets gtest print corners in failure messages. It is found by argument-dependent lookup, which
// does not see into the unnamed namespace, so it has to stay outside of it.
void PrintTo(const MeshCorner& c, std::ostream* os) { *os << "{" << c.css << ", " << c.opacity << "}"; }

namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

// Reduces one row of corners to its colours so that it compares against a plain list; opacities
// are dropped.
std::vector<std::string> row_css(const MeshCornerGrid& g, std::size_t r) {
  std::vector<std::string> out;
  for (const MeshCorner& c : g[r]) out.push_back(c.css);
  return out;
}

// Three-digit hex is doubled, surrounding blanks go, and rgb channels are limited to 0..255, even
// for a number too large for an integer. The alpha of rgba is discarded. Text that is not fully
// understood, such as two channels only or something after the closing bracket, comes back trimmed
// but otherwise as written, while empty text becomes black.
TEST(MeshColorText, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"#AbC", "#aabbcc"},       {"  #ABC\t", "#aabbcc"},        {"#ABCDEF", "#abcdef"},
      {"rgb(255, 128, 0)", "#ff8000"}, {"rgba(10,20,30,0.5)", "#0a141e"}, {"rgb(300,-5,7)", "#ff0507"},
      {"RGB(1 2 3)", "#010203"}, {"rgb(99999999999999999999,0,0)", "#ff0000"},
      {"rgb(1,2)", "rgb(1,2)"},  {"rgb(1,2) 3", "rgb(1,2) 3"},   {"rgb(", "rgb("},
      {" red ", "red"},          {"", "#000000"},                {"   ", "#000000"},
      {"#abcd", "#abcd"},        {"#ggg", "#ggg"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_mesh_color_text(in), want) << in;
}

TEST(MeshColorText, RgbRoundTrip) {
  double r = 0, g = 0, b = 0;
  color_text_to_rgb("#ABC", r, g, b);
  EXPECT_EQ(r, 0xaa);
  EXPECT_EQ(b, 0xcc);
  // Text that is not three digits long is read in pairs: "12" fills red, and nothing is left for
  // green and blue.
  color_text_to_rgb("#12", r, g, b);  // pairs missing where the text ends
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // Half up, clamped; not-a-number reads as 0.
  EXPECT_EQ(rgb_to_color_text(127.5, 127.49, -3), "#807f00");
  // 300 is limited to 255 and 254.5 rounds up to 255, so both give ff; the not-a-number channel
  // gives 00.
  EXPECT_EQ(rgb_to_color_text(300, 254.5, std::nan("")), "#ffff00");
}

// Coordinates keep at most four decimals without trailing zeros, and halves round away from zero:
// 0.00005 gives 0.0001 and -0.00005 gives -0.0001. A value that rounds to zero loses its minus
// sign, and infinities and not-a-number become 0.
TEST(MeshColorText, CoordinateText) {
  const std::pair<double, const char*> cases[] = {
      {10, "10"},        {-0.00004, "0"},      {1.23456, "1.2346"}, {0.00005, "0.0001"},
      {-0.00005, "-0.0001"}, {2.5, "2.5"},     {std::nan(""), "0"}, {-0.0, "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(format_mesh_coord(v), want) << v;
}

TEST(MeshCornerGrid, DerivedAndDefaultCorners) {
  MeshParams p;
  p.base_color = "#808080";
  MeshCornerGrid g = mesh_corner_grid(p);
  // The expected colours fit a mix with white by 35% and 10% in the top row and with black by 10%
  // and 35% in the bottom row. For 128: 128 + 0.35 * 127 = 172 (ac), 128 + 0.1 * 127 = 141 (8d),
  // 128 * 0.9 = 115 (73), 128 * 0.65 = 83 (53).
  EXPECT_EQ(row_css(g, 0), (std::vector<std::string>{"#acacac", "#8d8d8d"}));
  EXPECT_EQ(row_css(g, 1), (std::vector<std::string>{"#737373", "#535353"}));

  // With no base colour set, four fixed colours sit at the outer corners and the others are
  // interpolated between them. The green of the top middle is (82 + 215) / 2 = 148.5, rounded to
  // 149 (95).
  p = MeshParams{};
  p.rows = 2;
  p.cols = 2;
  g = mesh_corner_grid(p);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(row_css(g, 0), (std::vector<std::string>{"#ff5252", "#ff9549", "#ffd740"}));
  EXPECT_EQ(row_css(g, 1), (std::vector<std::string>{"#a08ba9", "#aab790", "#b4e477"}));
  EXPECT_EQ(row_css(g, 2), (std::vector<std::string>{"#40c4ff", "#55dad7", "#69f0ae"}));
  for (const auto& row : g)
    for (const MeshCorner& c : row) EXPECT_EQ(c.opacity, 1);
}

// Given colours are used only if the grid covers all the corners needed, here 2 by 2. Surplus
// entries are ignored, and colour text is normalized on the way.
TEST(MeshCornerGrid, FullGridUsedAndShortRowFallsBack) {
  MeshParams p;
  p.rows = 1;
  p.cols = 1;
  p.base_color = "#00FF00";
  // Extra rows and corners are allowed; empty css takes the base colour.
  p.colors = {{{"#ABC", 0.5}, {"", 1}, {"x", 1}}, {{"rgb(1,2,3)", 1.5}, {"", -1}}, {{"#000", 1}}};
  MeshCornerGrid g = mesh_corner_grid(p);
  EXPECT_EQ(g[0][0], (MeshCorner{"#aabbcc", 0.5}));
  EXPECT_EQ(g[0][1], (MeshCorner{"#00ff00", 1}));
  EXPECT_EQ(g[1][0], (MeshCorner{"#010203", 1.5}));  // opacity not clamped
  EXPECT_EQ(g[1][1], (MeshCorner{"#00ff00", -1}));

  p.colors[1].resize(1);  // one row too short: the whole grid is derived
  g = mesh_corner_grid(p);
  // The given 0.5 is gone as well: a derived grid takes neither colours nor opacities from the
  // rejected one.
  EXPECT_EQ(g[0][0].opacity, 1);
  // Bottom right of the derived grid: 255 * 0.65 = 165.75, rounded to 166 (a6).
  EXPECT_EQ(g[1][1].css, "#00a600");

  // A base that is no colour at all gives the four fixed colours; a colour
  // name is read as the colour it names.
  p.colors.clear();
  p.base_color = "#ab";
  EXPECT_EQ(mesh_corner_grid(p)[0][0].css, "#ff5252");
  // Bottom left mixes in 10% black: 255 * 0.9 = 229.5 rounds up to 230 (e6).
  p.base_color = "red";
  EXPECT_EQ(mesh_corner_grid(p)[1][0].css, "#e60000");
}

TEST(MeshMarkup, OnePatchExample) {
  MeshParams p;
  // The box is passed as left, top, right, bottom. The stops run clockwise from the top left, and
  // each path ends where its edge ends while the colour belongs to the corner where the edge
  // starts. So "L 110 20" carries the top left colour and "L 10 20" the bottom left one.
  const Node mesh = build_mesh_gradient(p, 10, 20, 110, 70);
  EXPECT_EQ(serialize_node(mesh),
            "<meshgradient x=\"10\" y=\"20\" gradientUnits=\"userSpaceOnUse\" type=\"bilinear\"><meshrow>"
            "<meshpatch><stop path=\"L 110 20\" stop-color=\"#ff5252\"/><stop path=\"L 110 70\" "
            "stop-color=\"#ffd740\"/><stop path=\"L 10 70\" stop-color=\"#69f0ae\"/><stop path=\"L 10 20\" "
            "stop-color=\"#40c4ff\"/></meshpatch></meshrow></meshgradient>");
  p.type = "bicubic";
  p.object_bbox_units = true;
  p.colors = {{{"#000", 0.25}, {"#111", 1}}, {{"#222", 1}, {"#333", 1}}};
  const std::string t = serialize_node(build_mesh_gradient(p, 0, 0, 1, 1));
  EXPECT_NE(t.find("gradientUnits=\"objectBoundingBox\" type=\"bicubic\""), std::string::npos);
  EXPECT_NE(t.find("stop-color=\"#000000\" stop-opacity=\"0.25\""), std::string::npos);
  // Full opacity is the default and is left out of the markup, so only the 0.25 corner has the
  // attribute.
  EXPECT_EQ(t.find("stop-opacity=\"1\""), std::string::npos);
}

TEST(MeshMarkup, ClampsAndSharesEdges) {
  MeshParams p;
  // The row count is limited to 1..20: 0 and -5 both give one row, and 25 gives 20.
  for (const auto& [asked, want] : {std::pair{0, 1}, {-5, 1}, {25, 20}, {3, 3}}) {
    p.rows = asked;
    p.cols = 2;
    const Node mesh = build_mesh_gradient(p, 0, 0, 30, 30);
    EXPECT_EQ(child_elements_named(mesh, "meshrow").size(), static_cast<std::size_t>(want)) << asked;
  }
  p.rows = 2;
  p.cols = 2;
  const Node mesh = build_mesh_gradient(p, 0, 0, 30, 60);
  const auto rows = child_elements_named(mesh, "meshrow");
  // A patch leaves out edges that a neighbour already wrote. The first patch has all four, a later
  // one in the top row lacks its left edge, one below lacks its top edge, and patch (1, 1) lacks
  // both. Code that maps corners to stops has to follow the same rule.
  const std::size_t want[2][2] = {{4, 3}, {3, 2}};
  for (int i = 0; i < 2; ++i) {
    const auto patches = child_elements_named(*rows[i], "meshpatch");
    ASSERT_EQ(patches.size(), 2u);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(child_elements_named(*patches[j], "stop").size(), want[i][j]);
  }
  // Patch (1, 1): right edge then bottom edge.
  const auto last = child_elements_named(*child_elements_named(*rows[1], "meshpatch")[1], "stop");
  EXPECT_EQ(get_attr(*last[0], "path"), "L 30 60");
  EXPECT_EQ(get_attr(*last[1], "path"), "L 15 60");
  // A reversed box gives zero width and height.
  const Node flat = build_mesh_gradient(MeshParams{}, 10, 10, 0, 0);
  EXPECT_EQ(get_attr(*child_elements_named(*child_elements_named(flat, "meshrow")[0], "meshpatch")[0]->children.begin(),
                     "path"),
            "L 10 10");
}

// The lookup accepts blanks, quotes and a fallback after the bracket, but needs the lower-case url
// and the #. It returns whatever element has the id, even a rect, so callers must check for a mesh
// themselves.
TEST(MeshPaintUrl, Resolves) {
  Scene s(parse_document(R"~(<svg><defs><meshgradient id="m"/></defs><rect id="r"/></svg>)~"));
  const std::pair<const char*, bool> cases[] = {
      {"url(#m)", true},  {"  url('#m') ", true}, {"url(\"#m\")", true}, {"url(#m) red", true},
      {"url(m)", false},  {"url(#)", false},      {"URL(#m)", false},    {"#m", false},
      {"url(#r)", true},  {"url(#x)", false},
  };
  for (const auto& [v, found] : cases) EXPECT_EQ(resolve_paint_url(s.root(), v) != nullptr, found) << v;
}

// Shapes picked for their bounds and paint: a has a box and a hex fill, b a named fill, g no box
// of its own for apply_mesh, flat has zero height, and t is text, which has no box either.
const char* kMeshCommandsDoc =
    R"~(<svg xmlns="http://www.w3.org/2000/svg">)~"
    R"~(<rect id="a" x="10" y="20" width="100" height="50" fill="#3366cc"/>)~"
    R"~(<circle id="b" cx="0" cy="0" r="5" fill="red"/>)~"
    R"~(<g id="g"><rect width="4" height="4"/></g>)~"
    R"~(<line id="flat" x1="0" y1="5" x2="10" y2="5"/>)~"
    R"~(<text id="t">hi</text>)~"
    R"~(</svg>)~";

// The box comes from the first selected element alone. That is why g before a is refused, although
// a has a usable box.
TEST(ApplyMesh, Refusals) {
  Scene s(parse_document(kMeshCommandsDoc));
  const std::string before = text_of(s);
  struct Case {
    std::vector<std::string> ids;
    const char* error;
  };
  const Case cases[] = {
      {{}, "empty selection"},
      {{"g", "a"}, "no bbox"},  // a later element is not tried
      {{"t"}, "no bbox"},
      {{"flat"}, "no bbox"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> nids;
    for (const auto& id : c.ids) nids.push_back(nid_of(s, id));
    const MeshResult r = apply_mesh(s, nids, PaintTarget::fill, MeshParams{}, "mesh1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // A failed result names no mesh: nid 0 and an empty id.
    EXPECT_EQ(r.mesh_nid, 0u);
    EXPECT_TRUE(r.id.empty());
  }
  // Ids of no element (unknown, the document node) count as nothing selected.
  EXPECT_EQ(apply_mesh(s, {987654, s.root().nid}, PaintTarget::fill, MeshParams{}, "m").error, "empty selection");
  // A refusal must come before the first edit, so that neither the text nor the undo history shows
  // a trace of it.
  EXPECT_EQ(text_of(s), before);
  EXPECT_FALSE(s.canUndo());
}

// One mesh is built for the whole selection, with its box and base colour taken from a. The group
// g has no box, but it is not first, so it simply receives the same url.
TEST(ApplyMesh, SharedMeshFromFirstBoxAndUndo) {
  Scene s(parse_document(kMeshCommandsDoc));
  const std::string before = text_of(s);
  const std::vector<std::uint64_t> nids = {nid_of(s, "a"), nid_of(s, "b"), nid_of(s, "g")};
  const MeshResult r = apply_mesh(s, nids, PaintTarget::fill, MeshParams{}, "mesh1");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.id, "mesh1");
  EXPECT_EQ(s.undoLabel(), "Fill Color");
  for (const char* id : {"a", "b", "g"}) EXPECT_EQ(get_attr(node_of(s, id), "fill"), "url(#mesh1)") << id;
  const Node* mesh = find_node(s.root(), r.mesh_nid);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(get_attr(*mesh, "id"), "mesh1");
  // The id is added after the geometry attributes, so it ends up last.
  EXPECT_EQ(mesh->attrs.back().name, "id");
  EXPECT_EQ(get_attr(*mesh, "x"), "10");
  EXPECT_EQ(get_attr(*mesh, "y"), "20");
  // defs made as the document element's first child.
  const Node& svg = s.root().children.front();
  EXPECT_EQ(svg.children.front().name, "defs");
  EXPECT_EQ(svg.children.front().children.front().nid, r.mesh_nid);
  // No colours given: the corners derive from the first shape's #rrggbb fill.
  const MeshInfo info = get_mesh(s, {nid_of(s, "a")}, PaintTarget::fill);
  ASSERT_TRUE(info.ok);
  // Derived from #3366cc: the red 51 gives 51 + 0.35 * 204 = 122 (7a) at the top left and 51 *
  // 0.65 = 33 (21) at the bottom right.
  EXPECT_EQ(row_css(info.colors, 0), (std::vector<std::string>{"#7a9cde", "#4775d1"}));
  EXPECT_EQ(row_css(info.colors, 1), (std::vector<std::string>{"#2e5cb8", "#214285"}));
  // After the call the selection holds the painted shapes.
  EXPECT_EQ(s.selection_, nids);

  // A single undo takes back the three paints, the mesh and the new defs together.
  s.undo();
  EXPECT_EQ(text_of(s), before);
  s.redo();
  EXPECT_EQ(get_attr(node_of(s, "b"), "fill"), "url(#mesh1)");
}

// Neither paint of b is a #rrggbb colour, so the mesh gets the fixed default corners. The name
// "red" is not used as a base here, although mesh_corner_grid would accept it.
TEST(ApplyMesh, FillWithoutHexUsesDefaultsAndExistingDefsGetsMeshLast) {
  Scene s(parse_document(
      R"~(<svg><defs><linearGradient id="lg"/></defs><circle id="b" cx="5" cy="5" r="5" fill="red" stroke="url(#lg)"/></svg>)~"));
  const std::string before = text_of(s);
  const MeshResult r = apply_mesh(s, {nid_of(s, "b")}, PaintTarget::stroke, MeshParams{}, "m2");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(s.undoLabel(), "Stroke Color");
  EXPECT_EQ(get_attr(node_of(s, "b"), "stroke"), "url(#m2)");
  EXPECT_EQ(get_attr(node_of(s, "b"), "fill"), "red");
  const Node& defs = s.root().children.front().children.front();
  ASSERT_EQ(defs.children.size(), 2u);
  EXPECT_EQ(defs.children.back().nid, r.mesh_nid);
  const MeshInfo info = get_mesh(s, {nid_of(s, "b")}, PaintTarget::stroke);
  ASSERT_TRUE(info.ok);
  // The target is reported as a number, with 1 for the stroke.
  EXPECT_EQ(info.target, 1);
  EXPECT_EQ(row_css(info.colors, 0), (std::vector<std::string>{"#ff5252", "#ffd740"}));
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(GetMesh, RoundTripsWrittenCorners) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="40" height="30"/></svg>)~"));
  MeshParams p;
  p.rows = 2;
  p.cols = 3;
  p.type = "bicubic";
  // Builds 3 by 4 corners, one more than the patches each way, with a different colour for every
  // corner so that a swapped pair would show.
  for (int r = 0; r <= 2; ++r) {
    p.colors.emplace_back();
    for (int c = 0; c <= 3; ++c)
      p.colors.back().push_back({rgb_to_color_text(r * 40, c * 50, 7), r == 1 && c == 2 ? 0.5 : 1});
  }
  // An opacity above 1 is neither limited when the mesh is written nor when it is read back.
  p.colors[2][3].opacity = 1.75;
  ASSERT_TRUE(apply_mesh(s, {nid_of(s, "a")}, PaintTarget::fill, p, "m").ok);
  const MeshInfo info = get_mesh(s, {nid_of(s, "a")}, PaintTarget::fill);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.rows, 2);
  EXPECT_EQ(info.cols, 3);
  EXPECT_EQ(info.type, "bicubic");
  EXPECT_FALSE(info.object_bbox_units);
  EXPECT_EQ(info.colors, mesh_corner_grid(p));
}

TEST(GetMesh, ReadsMarkupOfOtherTools) {
  // Upper-case colours, a stop without colour, opacity text with units,
  // prefixed tags, a short second row and a blank-padded units attribute.
  Scene s(parse_document(
      R"~(<svg xmlns:svg="http://www.w3.org/2000/svg"><defs><svg:meshgradient id="m" gradientUnits=" objectBoundingBox ">)~"
      R"~(<svg:meshrow><svg:meshpatch><stop path="l 1 0" stop-color="#FF0000"/><stop path="l 0 1" stop-color="rgb(0, 255, 0)" stop-opacity="0.25x"/>)~"
      R"~(<stop path="l -1 0"/><stop path="l 0 -1" stop-color="#00f" stop-opacity="abc"/></svg:meshpatch></svg:meshrow>)~"
      R"~(<meshrow/></svg:meshgradient></defs><rect id="a" width="1" height="1" fill="url(#m)" stroke="url(#a)"/></svg>)~"));
  const MeshInfo info = get_mesh(s, {nid_of(s, "a")}, PaintTarget::fill);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.type, "bilinear");
  EXPECT_TRUE(info.object_bbox_units);
  // Rows are counted by meshrow elements, so the empty second one still counts and adds a third
  // line of corners.
  EXPECT_EQ(info.rows, 2);
  EXPECT_EQ(info.cols, 1);
  EXPECT_EQ(info.colors[0][0], (MeshCorner{"#ff0000", 1}));
  // The number at the start of the opacity text is used and the rest is ignored; text with no
  // number, such as "abc" on the blue stop, reads as 1.
  EXPECT_EQ(info.colors[0][1], (MeshCorner{"#00ff00", 0.25}));
  // A stop without a colour is black, whereas a corner with no stop at all falls back to grey, as
  // in row 2.
  EXPECT_EQ(info.colors[1][1], (MeshCorner{"#000000", 1}));
  EXPECT_EQ(info.colors[1][0], (MeshCorner{"#0000ff", 1}));
  EXPECT_EQ(info.colors[2][0], (MeshCorner{"#808080", 1}));  // nothing carries row 2

  // Not ok: the stroke names a rect, unknown ids, no mesh rows.
  const MeshInfo bad = get_mesh(s, {nid_of(s, "a")}, PaintTarget::stroke);
  // The stroke url does resolve, but to a rect, so the result stays at its defaults.
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.type, "bilinear");
  EXPECT_TRUE(bad.colors.empty());
  EXPECT_FALSE(get_mesh(s, {}, PaintTarget::fill).ok);
  // A row without a patch gives no columns, and such a mesh is refused too.
  Scene empty(parse_document(R"~(<svg><meshgradient id="m"><meshrow/></meshgradient><rect id="a" fill="url(#m)"/></svg>)~"));
  EXPECT_FALSE(get_mesh(empty, {nid_of(empty, "a")}, PaintTarget::fill).ok);
}

// Writes to all 12 corners of a 3 by 2 mesh. Corners on shared edges are stored in a neighbouring
// patch, so a wrong mapping would overwrite another corner, and the distinct colours would reveal
// it on reading back.
TEST(SetMeshCorner, EveryCornerFindsItsStop) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="40" height="30"/></svg>)~"));
  MeshParams p;
  p.rows = 3;
  p.cols = 2;
  ASSERT_TRUE(apply_mesh(s, {nid_of(s, "a")}, PaintTarget::fill, p, "m").ok);
  const std::string before = text_of(s);
  const std::size_t steps = s.undoCursor();
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 2; ++c)
      ASSERT_TRUE(set_mesh_corner(s, {nid_of(s, "a")}, PaintTarget::fill, r, c,
                                  rgb_to_color_text(r * 60, c * 100, 1), 0, false));
  const MeshInfo info = get_mesh(s, {nid_of(s, "a")}, PaintTarget::fill);
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 2; ++c) EXPECT_EQ(info.colors[r][c].css, rgb_to_color_text(r * 60, c * 100, 1));
  EXPECT_EQ(s.undoLabel(), "Mesh corner colour");
  // Every corner change is its own undo step, so 4 * 3 = 12 of them are added to the step of
  // apply_mesh.
  EXPECT_EQ(s.undoCursor(), steps + 12);
  for (int i = 0; i < 12; ++i) s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(SetMeshCorner, StopsOpacityAndRefusals) {
  Scene s(parse_document(R"~(<svg><rect id="a" width="40" height="30"/></svg>)~"));
  MeshParams p;
  p.rows = 2;
  p.cols = 2;
  ASSERT_TRUE(apply_mesh(s, {nid_of(s, "a")}, PaintTarget::fill, p, "m").ok);
  const std::vector<std::uint64_t> sel = {nid_of(s, "a")};
  const Node& mesh = node_of(s, "m");
  // Finds stop k of the patch in row i and column j, counted in written order. Because shared
  // edges are left out, the same k can mean a different edge in another patch.
  auto stop_at = [&](int i, int j, int k) -> const Node& {
    return *child_elements_named(*child_elements_named(*child_elements_named(mesh, "meshrow")[i], "meshpatch")[j],
                                 "stop")[k];
  };
  ASSERT_TRUE(set_mesh_corner(s, sel, PaintTarget::fill, 0, 0, " #ABC ", 0.5, true));
  EXPECT_EQ(get_attr(stop_at(0, 0, 0), "stop-color"), "#aabbcc");
  EXPECT_EQ(get_attr(stop_at(0, 0, 0), "stop-opacity"), "0.5");
  // In patch (1, 1) the stops are the right edge, which starts at corner (1, 2), and the bottom
  // edge, which starts at corner (2, 2). Hence index 1. Unlike apply_mesh, this call limits
  // opacity, so -3 is written as 0.
  ASSERT_TRUE(set_mesh_corner(s, sel, PaintTarget::fill, 2, 2, "rgb(300,-5,7)", -3, true));
  EXPECT_EQ(get_attr(stop_at(1, 1, 1), "stop-color"), "#ff0507");  // the bottom edge (the right one repeats)
  EXPECT_EQ(get_attr(stop_at(1, 1, 1), "stop-opacity"), "0");
  // Full opacity is expressed by removing the attribute. 7 is limited to 1 and not-a-number counts
  // as 1, so all three values end the same way.
  for (double o : {1.0, 7.0, std::nan("")}) {
    ASSERT_TRUE(set_mesh_corner(s, sel, PaintTarget::fill, 2, 2, "#fff", o, true));
    EXPECT_FALSE(find_attr(stop_at(1, 1, 1), "stop-opacity")) << o;
  }
  // Without has_opacity an existing opacity stays.
  ASSERT_TRUE(set_mesh_corner(s, sel, PaintTarget::fill, 0, 0, "#000", 1, false));
  EXPECT_EQ(get_attr(stop_at(0, 0, 0), "stop-opacity"), "0.5");

  const std::string before = text_of(s);
  const std::size_t steps = s.undoCursor();
  // Valid corner indexes are 0..2 in both directions for a 2 by 2 mesh; one step past either end
  // is refused.
  for (const auto& [r, c] : {std::pair{3, 0}, {0, 3}, {-1, 0}, {0, -1}})
    EXPECT_FALSE(set_mesh_corner(s, sel, PaintTarget::fill, r, c, "#fff", 1, true)) << r << "," << c;
  EXPECT_FALSE(set_mesh_corner(s, sel, PaintTarget::stroke, 0, 0, "#fff", 1, true));
  EXPECT_FALSE(set_mesh_corner(s, {}, PaintTarget::fill, 0, 0, "#fff", 1, true));
  EXPECT_EQ(text_of(s), before);
  EXPECT_EQ(s.undoCursor(), steps);
}

}  // namespace
}  // namespace svgscene
