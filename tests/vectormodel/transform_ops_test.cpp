// Transforms through the master model: matrix texts come out byte for byte
// (shortest round-trip numbers, quarter turns with their 6.1e-17 terms),
// previews leave no undo step, commits rewrite geometry where they can and
// follow the scale options, copies are made in place with fresh ids, moves
// take user-space paint along, Transform Each turns each object about its
// own centre and repeats under a seed, and undo restores the exact text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/path_geometry.h"
#include "scene/paint/paint_defs.h"
#include "scene/path/resize_geometry.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/transform_ops.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// Every element that takes a key has one, so seeding after a commit only
// marks the copies it made.
constexpr const char* kTransformOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">\n"
    "<defs id=\"defs\" data-norv-nid=\"90\">"
    "<linearGradient id=\"lg\" data-norv-nid=\"91\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"10\""
    " y2=\"0\"><stop offset=\"0\" stop-color=\"#000\"/></linearGradient>"
    "<pattern id=\"pt\" data-norv-nid=\"92\" patternUnits=\"userSpaceOnUse\" width=\"4\" height=\"4\""
    " patternTransform=\"translate(1 1)\"><rect id=\"ptr\" data-norv-nid=\"96\" width=\"2\" height=\"2\"/></pattern>"
    "<clipPath id=\"clip\" data-norv-nid=\"93\"><rect id=\"cr\" data-norv-nid=\"94\" width=\"5\" height=\"5\"/>"
    "</clipPath></defs>\n"
    "<g id=\"L\" data-norv-nid=\"1\"><title>L</title>\n"
    "<rect id=\"sq\" data-norv-nid=\"2\" x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\n"
    "<rect id=\"tr\" data-norv-nid=\"3\" x=\"0\" y=\"0\" width=\"100\" height=\"100\" transform=\"translate(5 5)\"/>\n"
    "<rect id=\"gr\" data-norv-nid=\"4\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"url(#lg)\"/>\n"
    "<rect id=\"st\" data-norv-nid=\"5\" x=\"10\" y=\"10\" width=\"20\" height=\"20\" stroke=\"#000\""
    " stroke-width=\"2\"/>\n"
    "<rect id=\"pr\" data-norv-nid=\"6\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"url(#pt)\"/>\n"
    "<foreignObject id=\"fo\" data-norv-nid=\"7\" x=\"0\" y=\"0\" width=\"10\" height=\"10\""
    " transform=\"scale(2)\"/>\n"
    "<rect id=\"fr\" data-norv-nid=\"8\" x=\"40\" y=\"40\" width=\"20\" height=\"20\" data-norv-area-text=\"#tx\""
    " transform=\"translate(1 1)\"/>\n"
    "<text id=\"tx\" data-norv-nid=\"9\" data-norv-area-shape=\"#fr\" x=\"40\" y=\"50\""
    " transform=\"translate(1 1)\">Hi</text>\n"
    "<g id=\"grp\" data-norv-nid=\"10\"/>\n"
    "<rect id=\"rr\" data-norv-nid=\"11\" x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>\n"
    "<rect id=\"r2\" data-norv-nid=\"12\" x=\"0\" y=\"0\" width=\"100\" height=\"50\""
    " transform=\"rotate(10 50 25) translate(5 0)\"/>\n"
    "<rect id=\"r3\" data-norv-nid=\"13\" x=\"0\" y=\"0\" width=\"100\" height=\"50\" transform=\"scale(2)\"/>\n"
    "<rect id=\"r4\" data-norv-nid=\"14\" x=\"0\" y=\"0\" width=\"100\" height=\"50\""
    " transform=\"rotate(10 50 25)\"/>\n"
    "<rect id=\"b4\" data-norv-nid=\"15\" x=\"4\" y=\"4\" width=\"16\" height=\"16\"/>\n"
    "<rect id=\"rf\" data-norv-nid=\"16\" x=\"10\" y=\"20\" width=\"20\" height=\"20\"/>\n"
    "<rect id=\"sm\" data-norv-nid=\"17\" x=\"0\" y=\"0\" width=\"10\" height=\"10\"/>\n"
    "<text id=\"pt1\" data-norv-nid=\"18\" x=\"10\" y=\"20\">Plain</text>\n"
    "<rect id=\"cp\" data-norv-nid=\"19\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" clip-path=\"url(#clip)\"/>\n"
    "</g></svg>";

std::unique_ptr<NorvSkiaModel> transform_ops_load() {
  auto m = std::make_unique<NorvSkiaModel>();
  EXPECT_TRUE(m->loadMasterSVG(std::string(kTransformOpsFixture)));
  return m;
}

OptText transform_ops_attr(NorvSkiaModel& m, const char* id, const char* name) { return test::master_attr(m, id, name); }

// The element children of layer L by id (copies have fresh ids).
std::vector<std::string> transform_ops_layer_ids(NorvSkiaModel& m) {
  const svgscene::Node* layer = norv_element_by_id(detail::ModelFrame::master(m)->root(), "L");
  std::vector<std::string> out;
  for (const svgscene::Node& c : layer->children)
    if (c.is_element() && svgscene::local_name(c.name) != "title") out.push_back(svgscene::get_attr(c, "id"));
  return out;
}

// The element whose key is `key`.
const svgscene::Node* transform_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  const svgscene::Scene* s = detail::ModelFrame::master(m);
  return svgscene::find_node(s->root(), norv_node_id_for_key(s->root(), key));
}

// The six numbers of a "matrix(...)" text at its start.
std::vector<double> matrix_numbers(const std::string& text) {
  std::vector<double> out;
  if (text.rfind("matrix(", 0) != 0) return out;
  const char* p = text.c_str() + 7;
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    out.push_back(std::strtod(p, &end));
    if (end == p) return {};
    p = *end == ',' ? end + 1 : end;
  }
  return out;
}

// Text boxes for the tests that need them: every text measures (x, y − 10)
// to (x + 20, y) from its own attributes. Removed again on scope exit, as the
// process has one provider slot.
struct TextBoxes {
  TextBoxes() {
    svgscene::set_text_bbox_provider([](const svgscene::Node&, const svgscene::Node& text, svgscene::Rect& box) {
      const double x = std::strtod(svgscene::get_attr(text, "x").str().c_str(), nullptr);
      const double y = std::strtod(svgscene::get_attr(text, "y").str().c_str(), nullptr);
      box = {x, y - 10, x + 20, y};
      return true;
    });
  }
  ~TextBoxes() { svgscene::set_text_bbox_provider(nullptr); }
};

// The process-wide scale options put back as they were found.
struct ScaleOptions {
  bool strokes = svgscene::scale_strokes_enabled();
  bool tiles = svgscene::transform_pattern_tiles_enabled();
  ~ScaleOptions() {
    svgscene::set_scale_strokes(strokes);
    svgscene::set_transform_pattern_tiles(tiles);
  }
};

// ---------------------------------------------------------------------------
// Matrix texts and anchors
// ---------------------------------------------------------------------------

TEST(TransformOps, MatrixTextsPerKind) {
  struct Row {
    const char* kind;
    const char* axis;
    double sx, sy, angle, x, y;
    const char* text;
  };
  const std::vector<Row> rows = {
      {"scale", "", 150, 150, 0, 50, 50, "matrix(1.5,0,0,1.5,-25,-25)"},
      {"scale", "", 200, 200, 0, 4, 4, "matrix(2,0,0,2,-4,-4)"},
      {"reflect", "horizontal", 0, 0, 0, 20, 30, "matrix(1,0,0,-1,0,6e+01)"},
      {"reflect", "vertical", 0, 0, 0, 20, 30, "matrix(-1,0,0,1,4e+01,0)"},
      {"reflect", "", 0, 0, 0, 20, 30, "matrix(-1,0,0,1,4e+01,0)"},
      {"rotate", "", 0, 0, 90, 50, 50, "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,1e+02)"},
      {"shear", "vertical", 0, 0, 45, 0, 0, "matrix(1,0.9999999999999999,0,1,0,0)"},
      {"shear", "horizontal", 0, 0, 45, 0, 0, "matrix(1,0,0.9999999999999999,1,0,0)"},
      {"scale", "", 100, 100, 0, 50, 50, ""},
      {"rotate", "", 0, 0, 0, 50, 50, ""},
      {"shear", "", 0, 0, 0, 50, 50, ""},
      {"skew", "", 0, 0, 30, 50, 50, ""},
      {"", "", 150, 150, 30, 50, 50, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + "/" + r.axis);
    EXPECT_EQ(norvTransformMatrixText(r.kind, r.axis, r.sx, r.sy, r.angle, r.x, r.y), r.text);
  }
  // A free mirror in the line at 0 degrees mirrors top to bottom.
  const std::vector<double> free = matrix_numbers(norvTransformMatrixText("reflect", "free", 0, 0, 0, 0, 0));
  ASSERT_EQ(free.size(), 6u);
  EXPECT_EQ(free[0], 1);
  EXPECT_EQ(free[3], -1);
}

TEST(TransformOps, AnchorCodesAndInkBoxes) {
  auto m = transform_ops_load();
  const svgscene::Scene& s = *detail::ModelFrame::master(*m);
  const NodeIds b4 = norv_nids_from_keys(s, {"15"});  // (4, 4) to (20, 20)
  struct Row {
    std::int64_t code;
    double x, y;
  };
  for (const Row& r : std::vector<Row>{{0, 4, 4},      {2, 20, 4},   {4, 12, 12},  {6, 4, 20},
                                       {8, 20, 20},    {9, 12, 12},  {-1, 12, 12}, {1000, 12, 12}}) {
    SCOPED_TRACE(r.code);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(norvAnchorPoint(s, b4, r.code, x, y));
    EXPECT_EQ(x, r.x);
    EXPECT_EQ(y, r.y);
  }
  // A stroke of width 2 reaches 1 beyond the geometry on every side.
  double x = 0;
  double y = 0;
  ASSERT_TRUE(norvAnchorPoint(s, norv_nids_from_keys(s, {"5"}), 0, x, y));
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 9);
  // A group without geometry measures nothing.
  EXPECT_FALSE(norvAnchorPoint(s, norv_nids_from_keys(s, {"10"}), 4, x, y));
}

TEST(TransformOps, ParentLookupFindsTheFirstParentInPreorder) {
  auto m = transform_ops_load();
  const svgscene::Scene& s = *detail::ModelFrame::master(*m);
  const ParentLookup parent_of = norv_parent_lookup();
  const svgscene::Node* svg = svgscene::document_element(s.root());
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(parent_of(s.root(), svg->nid), &s.root());
  const svgscene::Node* layer = norv_element_by_id(s.root(), "L");
  EXPECT_EQ(parent_of(s.root(), norv_element_by_id(s.root(), "sq")->nid), layer);
  EXPECT_EQ(parent_of(s.root(), 987654321), nullptr);
}

// ---------------------------------------------------------------------------
// Previews
// ---------------------------------------------------------------------------

TEST(TransformOps, PreviewsShowTheMatrixWithoutAnUndoStep) {
  struct Case {
    const char* what;
    std::function<bool(NorvSkiaModel&)> op;
    const char* id;
    const char* transform;  // null: the preview fails and nothing is open
  };
  const std::vector<Case> cases = {
      {"scale about the centre",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, "scale", 150, 150, 0, std::nullopt, 4); }, "sq",
       "matrix(1.5,0,0,1.5,-25,-25)"},
      {"the box is measured through the transform",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"3"}, "scale", 150, 150, 0, "", 4); }, "tr",
       "matrix(1.5,0,0,1.5,-27.5,-27.5) translate(5 5)"},
      {"scale about the top left",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"15"}, "scale", 200, 200, 0, "", 0); }, "b4",
       "matrix(2,0,0,2,-4,-4)"},
      {"reflect top to bottom",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"16"}, "reflect", 0, 0, 0, "horizontal", 4); }, "rf",
       "matrix(1,0,0,-1,0,6e+01)"},
      {"the stroke's ink moves the anchor",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"5"}, "scale", 200, 200, 0, "", 0); }, "st",
       "matrix(2,0,0,2,-9,-9)"},
      {"codes beyond 8 are the centre",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, "scale", 150, 150, 0, "", -1); }, "sq",
       "matrix(1.5,0,0,1.5,-25,-25)"},
      {"move in front of the transform",
       [](NorvSkiaModel& m) { return m.masterMovePreview({"3"}, 10, -2.5); }, "tr",
       "matrix(1,0,0,1,1e+01,-2.5) translate(5 5)"},
      {"an area text's move preview takes its frame along",
       [](NorvSkiaModel& m) { return m.masterMovePreview({"9"}, 3, 0); }, "fr", "matrix(1,0,0,1,3,0) translate(1 1)"},
      {"identity scale", [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, "scale", 100, 100, 0, "", 4); },
       "sq", nullptr},
      {"rotation by 0", [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, "rotate", 0, 0, 0, "", 4); },
       "sq", nullptr},
      {"unknown kind", [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, "skew", 0, 0, 30, "", 4); },
       "sq", nullptr},
      {"absent kind",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"2"}, std::nullopt, 150, 150, 0, "", 4); }, "sq",
       nullptr},
      {"a group without geometry alone",
       [](NorvSkiaModel& m) { return m.masterTransformPreview({"10"}, "scale", 150, 150, 0, "", 4); }, "grp",
       nullptr},
      {"move by nothing", [](NorvSkiaModel& m) { return m.masterMovePreview({"2"}, 0, 0); }, "sq", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    const OptText old = transform_ops_attr(*m, c.id, "transform");
    EXPECT_EQ(c.op(*m), c.transform != nullptr);
    EXPECT_EQ(detail::ModelFrame::previewOpen(*m), c.transform != nullptr);
    EXPECT_EQ(transform_ops_attr(*m, c.id, "transform"), c.transform ? OptText(c.transform) : old);
    EXPECT_FALSE(m->canUndo());
    m->masterTransformClearPreview();
    EXPECT_FALSE(detail::ModelFrame::previewOpen(*m));
    EXPECT_EQ(*m->serializeMaster(), before);
  }
}

TEST(TransformOps, AFailingPreviewEndsTheOpenOne) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  ASSERT_TRUE(m->masterTransformPreview({"2"}, "scale", 150, 150, 0, "", 4));
  EXPECT_FALSE(m->masterMovePreview({"2"}, 0, 0));
  EXPECT_FALSE(detail::ModelFrame::previewOpen(*m));
  EXPECT_EQ(*m->serializeMaster(), before);
  // A new preview replaces the open one rather than adding to it.
  ASSERT_TRUE(m->masterMovePreview({"2"}, 1, 1));
  ASSERT_TRUE(m->masterMovePreview({"2"}, 2, 2));
  EXPECT_EQ(transform_ops_attr(*m, "sq", "transform"), "matrix(1,0,0,1,2,2)");
  // A commit starts from the committed document, not from the preview.
  EXPECT_EQ(m->masterMoveSelection({"2"}, 5, 0, false, std::nullopt), Keys{"2"});
  EXPECT_EQ(transform_ops_attr(*m, "sq", "transform"), std::nullopt);
  EXPECT_EQ(transform_ops_attr(*m, "sq", "x"), "5");
  test::expect_undo_step(*m, before, "Move");
}

// ---------------------------------------------------------------------------
// Commits
// ---------------------------------------------------------------------------

TEST(TransformOps, CommitsRewriteOrPrependAndUndoExactly) {
  ScaleOptions keep;
  TextBoxes boxes;
  struct Expect {
    const char* id;
    const char* name;
    const char* value;  // null: absent
  };
  struct Case {
    const char* what;
    std::function<Keys(NorvSkiaModel&)> op;
    Keys result;
    const char* label;
    std::vector<Expect> after;
  };
  const std::vector<Case> cases = {
      {"a scale rewrites an untransformed rect",
       [](NorvSkiaModel& m) { return m.masterTransformCommit({"4"}, "scale", 200, 200, 0, "", 0, false, std::nullopt); },
       {"4"}, "Transform",
       {{"gr", "x", "10"}, {"gr", "y", "10"}, {"gr", "width", "40"}, {"gr", "height", "40"},
        {"gr", "transform", nullptr}}},
      {"stroke widths follow the scale",
       [](NorvSkiaModel& m) {
         m.masterSetScaleStrokes(true);
         return m.masterTransformCommit({"5"}, "scale", 200, 200, 0, "", 0, false, "Scale");
       },
       {"5"}, "Scale", {{"st", "stroke-width", "4"}, {"st", "width", "40"}}},
      {"stroke widths stay with the option off",
       [](NorvSkiaModel& m) {
         m.masterSetScaleStrokes(false);
         return m.masterTransformCommit({"5"}, "scale", 200, 200, 0, "", 0, false, "Scale");
       },
       {"5"}, "Scale", {{"st", "stroke-width", "2"}, {"st", "width", "40"}}},
      {"a text is scaled through its transform",
       [](NorvSkiaModel& m) { return m.masterTransformCommit({"18"}, "scale", 200, 200, 0, "", 0, false, std::nullopt); },
       {"18"}, "Transform", {{"pt1", "transform", "matrix(2,0,0,2,-1e+01,-1e+01)"}}},
      {"a rotation about a pivot",
       [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, "rotate", 0, 0, 90, "", 9, 0, 0, true, false, std::nullopt);
       },
       {"2"}, "Transform", {{"sq", "transform", "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,0)"}}},
      {"a negative code with a pivot takes the pivot",
       [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, "rotate", 0, 0, 90, "", -1, 0, 0, true, false, std::nullopt);
       },
       {"2"}, "Transform", {{"sq", "transform", "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,0)"}}},
      {"code 4 with a pivot still anchors on the box",
       [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, "rotate", 0, 0, 90, "", 4, 0, 0, true, false, std::nullopt);
       },
       {"2"}, "Transform",
       {{"sq", "transform", "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,1e+02)"}}},
      {"code 9 without a pivot anchors on the box",
       [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, "rotate", 0, 0, 90, "", 9, 7, 7, false, false, std::nullopt);
       },
       {"2"}, "Transform",
       {{"sq", "transform", "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,1e+02)"}}},
      {"an area text's frame receives the matrix too",
       [](NorvSkiaModel& m) { return m.masterTransformCommit({"9"}, "reflect", 0, 0, 0, "vertical", 4, false, ""); },
       {"9"}, "", {{"tx", "transform", "matrix(-1,0,0,1,102,0) translate(1 1)"},
                   {"fr", "transform", "matrix(-1,0,0,1,102,0) translate(1 1)"}}},
      {"user-space pattern tiles stay with the option off",
       [](NorvSkiaModel& m) {
         m.masterSetTransformPatternTiles(false);
         return m.masterTransformCommit({"6"}, "scale", 200, 200, 0, "", 0, false, std::nullopt);
       },
       {"6"}, "Transform", {{"pr", "width", "20"}, {"pt", "patternTransform", "translate(1 1)"}}},
      {"rotate 0 without copy", [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, "rotate", 0, 0, 0, "", 4, false, std::nullopt);
       }, {}, nullptr, {}},
      {"absent kind", [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"2"}, std::nullopt, 150, 150, 0, "", 4, false, std::nullopt);
       }, {}, nullptr, {}},
      {"nothing measurable", [](NorvSkiaModel& m) {
         return m.masterTransformCommit({"10"}, "rotate", 0, 0, 30, "", 4, false, std::nullopt);
       }, {}, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(c.op(*m), c.result);
    for (const Expect& e : c.after)
      EXPECT_EQ(transform_ops_attr(*m, e.id, e.name), e.value ? OptText(e.value) : std::nullopt) << e.id << " " << e.name;
    // An empty label given is used as it stands: the step exists.
    if (c.label != nullptr && *c.label == '\0') {
      EXPECT_EQ(m->undoLabel(), "");
      ASSERT_TRUE(m->undo());
      EXPECT_EQ(*m->serializeMaster(), before);
    } else {
      test::expect_undo_step(*m, before, c.label);
    }
  }
}

TEST(TransformOps, PatternTilesFollowAScaleWhenAsked) {
  ScaleOptions keep;
  auto m = transform_ops_load();
  m->masterSetTransformPatternTiles(true);
  EXPECT_TRUE(m->masterGetTransformPatternTiles());
  const std::string before = *m->serializeMaster();
  EXPECT_EQ(m->masterTransformCommit({"6"}, "scale", 200, 200, 0, "", 0, false, std::nullopt), Keys{"6"});
  EXPECT_NE(transform_ops_attr(*m, "pt", "patternTransform"), OptText("translate(1 1)"));
  test::expect_undo_step(*m, before, "Transform");
}

TEST(TransformOps, CopiesAreMadeInPlaceWithFreshIds) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  const Keys keys = m->masterTransformCommit({"2"}, "rotate", 0, 0, 90, "", 4, true, std::nullopt);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_NE(keys[0], "2");
  EXPECT_EQ(transform_ops_attr(*m, "sq", "transform"), std::nullopt);
  const svgscene::Node* copy = transform_ops_by_key(*m, keys[0]);
  ASSERT_NE(copy, nullptr);
  const std::string copy_id = svgscene::get_attr(*copy, "id");
  EXPECT_FALSE(copy_id.empty());
  EXPECT_NE(copy_id, "sq");
  EXPECT_EQ(transform_ops_layer_ids(*m).back(), copy_id);
  EXPECT_EQ(svgscene::get_attr(*copy, "transform"),
            "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,0,1e+02)");
  EXPECT_EQ(m->masterSelectionNids(), keys);
  test::expect_undo_step(*m, before, "Transform");
}

TEST(TransformOps, ACopiedAreaTextKeepsItsOwnCopiedFrame) {
  TextBoxes boxes;  // the anchor is measured on the text alone
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  const Keys keys = m->masterTransformCommit({"9"}, "rotate", 0, 0, 90, "", 4, true, std::nullopt);
  ASSERT_EQ(keys.size(), 1u);
  const std::vector<std::string> ids = transform_ops_layer_ids(*m);
  ASSERT_GE(ids.size(), 2u);
  const std::string frame_copy = ids[ids.size() - 2];
  const std::string text_copy = ids.back();
  const svgscene::Node* text = transform_ops_by_key(*m, keys[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(svgscene::get_attr(*text, "id"), text_copy);
  EXPECT_EQ(svgscene::get_attr(*text, "data-norv-area-shape"), "#" + frame_copy);
  EXPECT_EQ(transform_ops_attr(*m, frame_copy.c_str(), "data-norv-area-text"), "#" + text_copy);
  const OptText matrix = transform_ops_attr(*m, text_copy.c_str(), "transform");
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->rfind("matrix(", 0), 0u);
  EXPECT_EQ(transform_ops_attr(*m, frame_copy.c_str(), "transform"), matrix);
  // The sources are untouched.
  EXPECT_EQ(transform_ops_attr(*m, "tx", "transform"), "translate(1 1)");
  test::expect_undo_step(*m, before, "Transform");
}

TEST(TransformOps, ACopyWithNothingToApplyIsAPlainDuplicate) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  const Keys keys = m->masterTransformCommit({"19"}, "rotate", 0, 0, 0, "", 4, true, "Copy");
  ASSERT_EQ(keys.size(), 1u);
  const svgscene::Node* copy = transform_ops_by_key(*m, keys[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(svgscene::get_attr(*copy, "transform"), "");
  // The clip path it uses was copied for it.
  const std::string clip = svgscene::get_attr(*copy, "clip-path");
  EXPECT_NE(clip, "url(#clip)");
  EXPECT_EQ(clip.rfind("url(#", 0), 0u);
  test::expect_undo_step(*m, before, "Copy");
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

TEST(TransformOps, MovesRewriteGeometryAndTakePaintAlong) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  EXPECT_EQ(m->masterMoveSelection({"4"}, 5, 0, false, std::nullopt), Keys{"4"});
  EXPECT_EQ(transform_ops_attr(*m, "gr", "x"), "15");
  EXPECT_EQ(transform_ops_attr(*m, "gr", "transform"), std::nullopt);
  // The user-space gradient moved with it.
  EXPECT_NE(*m->serializeMaster(), before);
  const std::string after = *m->serializeMaster();
  EXPECT_NE(after.find("id=\"lg\""), std::string::npos);
  EXPECT_NE(transform_ops_attr(*m, "lg", "gradientTransform").value_or(transform_ops_attr(*m, "lg", "x1").value_or("0")), "0");
  test::expect_undo_step(*m, before, "Move");
}

TEST(TransformOps, MoveCases) {
  struct Case {
    const char* what;
    std::function<Keys(NorvSkiaModel&)> op;
    const char* id;
    const char* name;
    const char* value;
    const char* label;  // null: no step, empty result
  };
  const std::vector<Case> cases = {
      {"what cannot be rewritten moves through its transform",
       [](NorvSkiaModel& m) { return m.masterMoveSelection({"7"}, 10, 0, false, std::nullopt); }, "fo", "transform",
       "translate(1e+01,0) scale(2)", "Move"},
      {"an area text moves its frame", [](NorvSkiaModel& m) { return m.masterMoveSelection({"9"}, 0, 5, false, "Nudge"); },
       "fr", "y", "45", "Nudge"},
      {"no offset, no copy", [](NorvSkiaModel& m) { return m.masterMoveSelection({"2"}, 0, 0, false, std::nullopt); },
       "sq", "x", "0", nullptr},
      {"no key resolves", [](NorvSkiaModel& m) { return m.masterMoveSelection({"404"}, 3, 0, false, std::nullopt); },
       "sq", "x", "0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    const Keys keys = c.op(*m);
    EXPECT_EQ(keys.empty(), c.label == nullptr);
    EXPECT_EQ(transform_ops_attr(*m, c.id, c.name), OptText(c.value));
    test::expect_undo_step(*m, before, c.label);
  }
  // The text's own key alone comes back, not its frame's.
  auto m = transform_ops_load();
  EXPECT_EQ(m->masterMoveSelection({"9"}, 0, 5, false, std::nullopt), Keys{"9"});
}

TEST(TransformOps, AMoveByNothingWithCopyDuplicates) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  const Keys keys = m->masterMoveSelection({"2", "15"}, 0, 0, true, std::nullopt);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(transform_ops_layer_ids(*m).size(), 20u);
  for (const std::string& k : keys) {
    const svgscene::Node* n = transform_ops_by_key(*m, k);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(k, "2");
    EXPECT_NE(k, "15");
  }
  EXPECT_EQ(svgscene::get_attr(*transform_ops_by_key(*m, keys[1]), "x"), "4");
  test::expect_undo_step(*m, before, "Move");
}

// ---------------------------------------------------------------------------
// Transform Each
// ---------------------------------------------------------------------------

TEST(TransformOps, TransformEachTurnsEachObjectAboutItsOwnCentre) {
  {
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(m->masterTransformEach({"2", "15"}, 200, 200, 0, 0, 0, false, false), (Keys{"2", "15"}));
    EXPECT_EQ(transform_ops_attr(*m, "sq", "transform"), "matrix(2,0,0,2,-5e+01,-5e+01)");
    EXPECT_EQ(transform_ops_attr(*m, "b4", "transform"), "matrix(2,0,0,2,-12,-12)");
    test::expect_undo_step(*m, before, "Transform Each");
  }
  {
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(m->masterTransformEach({"17"}, 100, 100, 10, 0, 90, false, false), Keys{"17"});
    EXPECT_EQ(transform_ops_attr(*m, "sm", "transform"),
              "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,1e+01,1e+01)");
    test::expect_undo_step(*m, before, "Transform Each");
  }
  {
    // A frame given alone takes its text along with the same matrix.
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(m->masterTransformEach({"8"}, 100, 100, 4, 0, 0, false, false), Keys{"8"});
    EXPECT_EQ(transform_ops_attr(*m, "fr", "transform"), "matrix(1,0,0,1,4,0) translate(1 1)");
    EXPECT_EQ(transform_ops_attr(*m, "tx", "transform"), "matrix(1,0,0,1,4,0) translate(1 1)");
    test::expect_undo_step(*m, before, "Transform Each");
  }
}

TEST(TransformOps, TransformEachWithNothingToDo) {
  for (const bool copy : {false, true}) {
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    // Neutral amounts: the copy flag alone does nothing; random draws
    // neutral amounts and every matrix is the identity.
    EXPECT_EQ(m->masterTransformEach({"2"}, 100, 100, 0, 0, 0, false, copy), Keys{});
    EXPECT_EQ(m->masterTransformEach({"2"}, 100, 100, 0, 0, 0, true, copy, 5), Keys{});
    // Nothing measurable.
    EXPECT_EQ(m->masterTransformEach({"10"}, 200, 200, 0, 0, 0, false, copy), Keys{});
    test::expect_undo_step(*m, before, nullptr);
  }
}

TEST(TransformOps, RandomTransformEachStaysInRangeAndRepeatsUnderASeed) {
  const Keys keys = {"2", "15", "17", "11"};
  auto run = [&](std::uint32_t seed, double scale, double angle) {
    auto m = transform_ops_load();
    EXPECT_EQ(m->masterTransformEach(keys, scale, scale, 0, 0, angle, true, false, seed), keys);
    std::vector<std::vector<double>> out;
    for (const char* id : {"sq", "b4", "sm", "rr"}) out.push_back(matrix_numbers(transform_ops_attr(*m, id, "transform").value_or("")));
    return std::make_pair(*m->serializeMaster(), out);
  };
  const auto scaled = run(42, 50, 0);
  for (const auto& mx : scaled.second) {
    ASSERT_EQ(mx.size(), 6u);
    EXPECT_GE(mx[0], 0.5);
    EXPECT_LE(mx[0], 1);
    EXPECT_GE(mx[3], 0.5);
    EXPECT_LE(mx[3], 1);
  }
  EXPECT_NE(scaled.second[0][0], scaled.second[1][0]);
  const auto turned = run(42, 100, 30);
  for (const auto& mx : turned.second) {
    ASSERT_EQ(mx.size(), 6u);
    EXPECT_GE(mx[0], 0.8660254);  // cos of at most 30 degrees either way
    EXPECT_LE(std::abs(mx[1]), 0.5000001);
  }
  EXPECT_NE(turned.second[0][1], turned.second[1][1]);
  // The same seed repeats the run byte for byte; another seed does not.
  EXPECT_EQ(run(42, 50, 0).first, scaled.first);
  EXPECT_NE(run(43, 50, 0).first, scaled.first);
}

TEST(TransformOps, TransformEachOfCopiesLeavesTheSources) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  const Keys keys = m->masterTransformEach({"17"}, 100, 100, 10, 0, 90, false, true);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_NE(keys[0], "17");
  EXPECT_EQ(transform_ops_attr(*m, "sm", "transform"), std::nullopt);
  EXPECT_EQ(svgscene::get_attr(*transform_ops_by_key(*m, keys[0]), "transform"),
            "matrix(6.123233995736766e-17,-1,1,6.123233995736766e-17,1e+01,1e+01)");
  test::expect_undo_step(*m, before, "Transform Each");
}

// ---------------------------------------------------------------------------
// Rotation angle and Reset Transformation
// ---------------------------------------------------------------------------

TEST(TransformOps, RotationAngleReplacesALeadingRotation) {
  struct Case {
    const char* key;
    double angle;
    const char* id;
    const char* transform;  // null: absent afterwards
  };
  const std::vector<Case> cases = {
      {"11", 30, "rr", "rotate(3e+01 5e+01 25)"},
      {"12", 45, "r2", "rotate(45 55 25) translate(5 0)"},
      {"12", 0, "r2", "translate(5 0)"},
      {"14", 0, "r4", nullptr},
      {"13", 30, "r3", "rotate(3e+01 1e+02 5e+01) scale(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(m->masterSetRotationAngle({c.key}, c.angle), Keys{c.key});
    EXPECT_EQ(transform_ops_attr(*m, c.id, "transform"), c.transform ? OptText(c.transform) : std::nullopt);
    test::expect_undo_step(*m, before, "transform");
  }
}

TEST(TransformOps, RotationAngleTurnsOnlyTheFirstAndNeedsGeometry) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  EXPECT_EQ(m->masterSetRotationAngle({"11", "2"}, 30), (Keys{"11", "2"}));
  EXPECT_EQ(transform_ops_attr(*m, "sq", "transform"), std::nullopt);
  test::expect_undo_step(*m, before, "transform");

  auto t = transform_ops_load();
  const std::string text_before = *t->serializeMaster();
  EXPECT_EQ(t->masterSetRotationAngle({"18", "2"}, 30), Keys{});
  // Angle 0 on an object without a transform changes nothing.
  EXPECT_EQ(t->masterSetRotationAngle({"2"}, 0), Keys{});
  test::expect_undo_step(*t, text_before, nullptr);
}

TEST(TransformOps, ResetTransformRemovesThePartnersTransformToo) {
  auto m = transform_ops_load();
  const std::string before = *m->serializeMaster();
  EXPECT_EQ(m->masterResetTransform({"9"}), Keys{"9"});
  EXPECT_EQ(transform_ops_attr(*m, "tx", "transform"), std::nullopt);
  EXPECT_EQ(transform_ops_attr(*m, "fr", "transform"), std::nullopt);
  test::expect_undo_step(*m, before, "Reset Transformation");

  auto n = transform_ops_load();
  const std::string plain = *n->serializeMaster();
  EXPECT_EQ(n->masterResetTransform({"2", "15"}), Keys{});
  EXPECT_EQ(n->masterResetTransform({}), Keys{});
  test::expect_undo_step(*n, plain, nullptr);
}

// ---------------------------------------------------------------------------
// Replay rows
// ---------------------------------------------------------------------------

TEST(TransformOps, ReplayRowsReachEveryOperation) {
  ScaleOptions keep;
  test::expect_replay_rows(
      kTransformOpsFixture,
      {
          {R"({"op":"masterTransformPreview:kind:sx:sy:angle:axis:anchor:","args":[["2"],"skew",150,150,0,null,4]})",
           "false", false},
          {R"({"op":"masterMovePreview:dx:dy:","args":[["404"],1,2]})", "false", false},
          {R"({"op":"masterTransformCommit:kind:sx:sy:angle:axis:anchor:pivotX:pivotY:hasPivot:copy:label:","args":[["2"],"rotate",0,0,90,"",9,0,0,true,false,null]})",
           R"(["2"])", true},
          {R"({"op":"masterTransformCommit:kind:sx:sy:angle:axis:anchor:copy:label:","args":[["4"],"scale",200,200,0,"",0,false,"Scale"]})",
           R"(["4"])", true},
          {R"({"op":"masterTransformCommit:kind:sx:sy:angle:axis:anchor:copy:label:","args":[["4"],"scale","x"]})",
           "null", false},
          {R"({"op":"masterMoveSelection:dx:dy:copy:label:","args":[["4"],5,0,false,null]})", R"(["4"])", true},
          {R"({"op":"masterTransformEach:scaleH:scaleV:moveH:moveV:angle:random:copy:","args":[["17"],100,100,10,0,90,false,false]})",
           R"(["17"])", true},
          {R"({"op":"masterTransformEach:scaleH:scaleV:moveH:moveV:angle:random:copy:","args":[["17"],50,50,0,0,0,true,false,7]})",
           R"(["17"])", true},
          {R"({"op":"masterTransformEach:scaleH:scaleV:moveH:moveV:angle:random:copy:","args":[["17"],50,50,0,0,0,true,false,-7]})",
           "null", false},
          {R"({"op":"masterSetRotationAngle:angle:","args":[["11"],30]})", R"(["11"])", true},
          {R"({"op":"masterResetTransform:","args":[["3"]]})", R"(["3"])", true},
      });
  // The scale options: setters answer null, getters read back.
  {
    auto m = transform_ops_load();
    EXPECT_EQ(replay::run_call(*m, R"({"op":"masterSetScaleStrokes:","args":[false]})")["result"], replay::Json());
    EXPECT_EQ(replay::run_call(*m, R"({"op":"masterGetScaleStrokes"})")["result"], replay::Json(false));
    EXPECT_EQ(replay::run_call(*m, R"({"op":"masterSetTransformPatternTiles:","args":[true]})")["result"],
              replay::Json());
    EXPECT_EQ(replay::run_call(*m, R"({"op":"masterGetTransformPatternTiles"})")["result"], replay::Json(true));
    EXPECT_FALSE(m->canUndo());
  }
  // Rows that open a preview: the text shows it until the clearing row.
  for (const char* line :
       {R"({"op":"masterTransformPreview:kind:sx:sy:angle:axis:anchor:","args":[["2"],"scale",150,150,0,null,4]})",
        R"({"op":"masterMovePreview:dx:dy:","args":[["2"],1,2]})"}) {
    SCOPED_TRACE(line);
    auto m = transform_ops_load();
    const std::string before = *m->serializeMaster();
    EXPECT_EQ(replay::run_call(*m, line)["result"], replay::Json(true));
    EXPECT_NE(*m->serializeMaster(), before);
    replay::run_call(*m, R"({"op":"masterTransformClearPreview"})");
    EXPECT_EQ(*m->serializeMaster(), before);
    EXPECT_FALSE(m->canUndo());
  }
}

}  // namespace
}  // namespace vectormodel
