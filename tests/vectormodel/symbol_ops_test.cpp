// Document symbols and library placement through the master model: what
// each operation writes (the placed markup byte for byte), the fitting of a
// library path to the page, ids that are taken, undo labels and exact undo,
// and the replay rows of every operation.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/paint/paint_defs.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;

// Symbol star has two instances, one linked by xlink:href and one by plain href, so both spellings
// are covered. Symbol plain has no title and no instance. L2 comes last and is therefore the
// topmost layer. The highest data-norv-nid is 3, which makes "4" the first new key in the replay
// rows; adding an element with a key here would shift those results.
constexpr const char* kSymbolOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<defs><symbol id=\"star\" viewBox=\"0 0 10 10\"><title>Star</title><rect id=\"sr\" width=\"10\" height=\"10\"/></symbol>"
    "<symbol id=\"plain\"><rect id=\"pr\" width=\"1\" height=\"1\"/></symbol></defs>"
    "<g id=\"L1\"><title>L1</title>"
    "<use id=\"u1\" data-norv-nid=\"1\" xlink:href=\"#star\" x=\"5\" y=\"5\" width=\"10\" height=\"10\"/>"
    "<use id=\"u2\" data-norv-nid=\"2\" href=\"#star\"/>"
    "<rect id=\"notsym\" data-norv-nid=\"3\" width=\"1\" height=\"1\"/>"
    "</g><g id=\"L2\"><title>L2</title></g></svg>";

// No defs anywhere.
constexpr const char* kNoDefs =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L1\"><title>L1</title></g></svg>";

// Null when no element has the id. A master must be loaded, since its pointer is used unchecked.
const svgscene::Node* symbol_ops_element(NorvSkiaModel& m, std::string_view id) {
  return norv_element_by_id(detail::ModelFrame::master(m)->root(), id);
}

// A missing element gives an empty string, so a search in the result fails the check instead of
// reading through a null pointer.
std::string markup_of(NorvSkiaModel& m, std::string_view id) {
  const svgscene::Node* n = symbol_ops_element(m, id);
  return n == nullptr ? std::string() : svgscene::serialize_node(*n);
}

// The children of the element, as written.
std::string inner(NorvSkiaModel& m, std::string_view id) {
  std::string out;
  if (const svgscene::Node* n = symbol_ops_element(m, id))
    for (const svgscene::Node& c : n->children) out += svgscene::serialize_node(c);
  return out;
}

TEST(SymbolOps, DeleteDuplicateRename) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSymbolOpsFixture)));
  // Serves every step of this test, because each one is undone before the next begins.
  const std::string before = *m.serializeMaster();

  // Unknown ids, ids of other elements, empty or absent ids: nothing.
  EXPECT_FALSE(m.masterSymbolDelete(std::string("nope")));
  EXPECT_FALSE(m.masterSymbolDelete(std::string("")));
  EXPECT_FALSE(m.masterSymbolDelete(std::nullopt));
  EXPECT_FALSE(m.masterSymbolDelete(std::string("notsym")));
  // The id exists but belongs to a rect, so being found is not enough: the element has to be a
  // symbol.
  EXPECT_EQ(m.masterSymbolDuplicate(std::string("notsym"), std::string("x")), std::nullopt);
  EXPECT_FALSE(m.masterSymbolRename(std::string("notsym"), std::string("x")));
  // An empty title is refused when renaming, whereas duplicating accepts one and uses the new id
  // as the title.
  EXPECT_FALSE(m.masterSymbolRename(std::string("star"), std::string("")));
  EXPECT_FALSE(m.masterSymbolRename(std::string("star"), std::nullopt));
  // The current title: no change, no step.
  EXPECT_FALSE(m.masterSymbolRename(std::string("star"), std::string("Star")));
  // One check covers all the refused calls above: had any of them written something, a step would
  // be here.
  test::expect_undo_step(m, before, nullptr);

  // Deleting a definition also removes its instances, u1 and u2, since they would otherwise point
  // at nothing. All of it is a single step.
  EXPECT_TRUE(m.masterSymbolDelete(std::string("star")));
  EXPECT_EQ(symbol_ops_element(m, "star"), nullptr);
  EXPECT_EQ(symbol_ops_element(m, "u1"), nullptr);
  EXPECT_EQ(symbol_ops_element(m, "u2"), nullptr);
  EXPECT_NE(symbol_ops_element(m, "notsym"), nullptr);
  EXPECT_TRUE(detail::ModelFrame::master(m)->selection_.empty());
  test::expect_undo_step(m, before, "Delete Symbol");
  // The check before this one leaves the step applied, so it has to be undone here to return to
  // the fixture.
  ASSERT_TRUE(m.undo());

  // The id of the copy is generated, so it is kept for the lookups that follow.
  const OptText copy = m.masterSymbolDuplicate(std::string("star"), std::string(""));
  ASSERT_TRUE(copy.has_value());
  // Right after the source, titled with its own id, same artwork.
  EXPECT_EQ(inner(m, "star"), "<title>Star</title><rect id=\"sr\" width=\"10\" height=\"10\"/>");
  // The copied rect has lost its id sr. Keeping it would put the same id in the document twice,
  // and references to it would become ambiguous.
  EXPECT_EQ(inner(m, *copy), "<title>" + *copy + "</title><rect width=\"10\" height=\"10\"/>");
  EXPECT_NE(markup_of(m, *copy).find("<symbol id=\"" + *copy + "\""), std::string::npos);
  test::expect_undo_step(m, before, "Duplicate Symbol");
  ASSERT_TRUE(m.undo());

  // Undo has freed the id of the first copy, so the second duplicate gets the same one.
  EXPECT_EQ(m.masterSymbolDuplicate(std::string("star"), std::string("Big & <small>")), copy);
  // The title is plain text to the operation and is escaped when written, so markup in it can't
  // become elements.
  EXPECT_EQ(inner(m, *copy), "<title>Big &amp; &lt;small&gt;</title><rect width=\"10\" height=\"10\"/>");
  ASSERT_TRUE(m.undo());

  EXPECT_TRUE(m.masterSymbolRename(std::string("star"), std::string("Sun")));
  EXPECT_EQ(inner(m, "star"), "<title>Sun</title><rect id=\"sr\" width=\"10\" height=\"10\"/>");
  test::expect_undo_step(m, before, "Symbol Options");
  ASSERT_TRUE(m.undo());
  // A symbol without a title gets one as its first child.
  EXPECT_TRUE(m.masterSymbolRename(std::string("plain"), std::string("Plain")));
  EXPECT_EQ(inner(m, "plain"), "<title>Plain</title><rect id=\"pr\" width=\"1\" height=\"1\"/>");
  test::expect_undo_step(m, before, "Symbol Options");
}

TEST(SymbolOps, BreakLink) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSymbolOpsFixture)));
  const std::string before = *m.serializeMaster();
  // Key 3 names a rect and key 99 names nothing. Both give an empty list and, as checked below, no
  // undo step.
  EXPECT_EQ(m.masterBreakLinkToSymbol({"3"}), Keys{});
  EXPECT_EQ(m.masterBreakLinkToSymbol({"99"}), Keys{});
  EXPECT_FALSE(m.canUndo());
  // The rect is skipped without spoiling the call: only the instance u1 becomes a group, so one
  // key comes back for two passed in.
  const Keys groups = m.masterBreakLinkToSymbol({"1", "3"});
  ASSERT_EQ(groups.size(), 1u);
  const svgscene::Node* g = svgscene::find_node(detail::ModelFrame::master(m)->root(),
                                                norv_nid_for_key(detail::ModelFrame::master(m)->root(), groups[0]));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "g");
  // The group takes the instance's own attributes, its id included.
  EXPECT_EQ(symbol_ops_element(m, "u1"), g);
  // Kept last because passing false leaves the document in its undone state, where the group no
  // longer exists. The pointer g must not be used after this.
  test::expect_undo_step(m, before, "Break Link to Symbol", false);
}

// One placement: path data, wanted size of the longer side, page size and resulting path data. The
// rows also use 0 and negative numbers for size and page, which select defaults.
struct Placement {
  const char* what;
  const char* d;
  double size, page_w, page_h;
  const char* expect_d;  // null: nothing placed
};

TEST(SymbolOps, PlaceShapePathFitsAndCentres) {
  // The longer side is scaled to the size and the box centred on the page. In the first row size 0
  // gives a longer side of 150, so 100 by 50 becomes 150 by 75 around (400, 300): x runs from 400
  // - 75 = 325 to 475 and y from 300 - 37.5 = 262.5 to 337.5. In the third row the page falls back
  // to the centre (200, 200), and height 10 scaled to 20 doubles the path to 1 by 20.
  const Placement cases[] = {
      {"100 by 50 on 800 by 600 scaled by 1.5 and centred", "M0 0 L100 0 L100 50 Z", 0, 800, 600,
       "M 325 262.5 L 475 262.5 L 475 337.5 Z"},
      {"no page width: centre x 200", "M0 0 L100 0 L100 50 Z", 0, 0, 600, "M 125 262.5 L 275 262.5 L 275 337.5 Z"},
      {"a side under 1 counts as 1: the height decides", "M0 0 L0.5 10", 20, -1, -1, "M 199.5 190 L 200.5 210"},
      {"empty path data", "", 10, 100, 100, nullptr},
      {"path data that parses to nothing", "garbage", 10, 100, 100, nullptr},
      {"a single point: a zero-size box counts as 1 by 1", "M5 5", 10, 100, 100, "M 50 50"},
      {"an infinite size", "M0 0 L10 10", std::numeric_limits<double>::infinity(), 100, 100, nullptr},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.what);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kSymbolOpsFixture)));
    const std::string before = *m.serializeMaster();
    const OptText key = m.masterPlaceShapePath(std::string(c.d), c.size, c.page_w, c.page_h, std::string("L1"));
    // Input that can't be placed returns no key and must also leave the history alone.
    if (c.expect_d == nullptr) {
      EXPECT_EQ(key, std::nullopt);
      test::expect_undo_step(m, before, nullptr);
      continue;
    }
    ASSERT_TRUE(key.has_value());
    svgscene::Scene& scene = *detail::ModelFrame::master(m);
    const std::uint64_t nid = norv_nid_for_key(scene.root(), *key);
    const svgscene::Node* path = svgscene::find_node(scene.root(), nid);
    ASSERT_NE(path, nullptr);
    // The whole element is compared, attribute order included. The id is generated, so it is read
    // from the node itself, while data-norv-nid has to equal the returned key. Fill, stroke and
    // width are those of a model whose current paint was never set.
    EXPECT_EQ(svgscene::serialize_node(*path),
              std::string("<path d=\"") + c.expect_d + "\" id=\"" + svgscene::get_attr(*path, "id") +
                  "\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1\" stroke-linejoin=\"round\""
                  " stroke-linecap=\"round\" style=\"pointer-events:inherit\" data-norv-nid=\"" +
                  *key + "\"/>");
    // The placed path replaces the selection and is the only thing selected.
    EXPECT_EQ(scene.selection_, NodeIds{nid});
    // Top of the layer named by the argument.
    const svgscene::Node* layer = symbol_ops_element(m, "L1");
    // Later children paint over earlier ones, so last means on top. L1 is not the topmost layer,
    // which shows that the argument decided and not the fallback.
    EXPECT_EQ(layer->children.back().nid, nid);
    // Must follow the checks above: it leaves the placement undone, so path and layer contents are
    // not valid to read afterwards.
    test::expect_undo_step(m, before, "Place Symbol", false);
  }
}

TEST(SymbolOps, PlaceShapePathPaintAndLayer) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSymbolOpsFixture)));
  // Fill red and stroke none, so the written markup can be told apart from the default paint.
  m.setCurrentShapePaintFill(std::string("#ff0000"), std::string("none"));
  m.setCurrentShapeStrokeWidth(2.5);
  // An unknown layer name falls back to the topmost layer.
  const OptText key = m.masterPlaceShapePath(std::string("M0 0 L10 10"), 10, 100, 100, std::string("nope"));
  ASSERT_TRUE(key.has_value());
  const svgscene::Node* layer = symbol_ops_element(m, "L2");
  // The layer's title and the new path.
  ASSERT_EQ(layer->children.size(), 2u);
  const std::string text = svgscene::serialize_node(layer->children.back());
  // With stroke none the fill is followed directly by stroke-width and then style: no stroke
  // attribute is written, nor the line join and cap. An absent stroke means none in SVG, so the
  // drawing is the same.
  EXPECT_NE(text.find(" fill=\"#ff0000\" stroke-width=\"2.5\" style=\"pointer-events:inherit\""), std::string::npos)
      << text;
  // Without a document both placements return their empty value, nullopt for the path and no keys
  // for the symbol.
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterPlaceShapePath(std::string("M0 0 L10 10"), 10, 100, 100, std::nullopt), std::nullopt);
  EXPECT_EQ(empty.masterPlaceLibrarySymbol(std::string("M0 0 L10 10"), std::nullopt, std::nullopt, 10, 100, 100,
                                           std::nullopt),
            Keys{});
}

// Uses the same path and page as the first placement row, so the box is again 150 by 75 at (325,
// 262.5). The width 150 appears as 1.5e+02 in the viewBox and on the instance, because that is how
// the number is formatted there.
TEST(SymbolOps, PlaceLibrarySymbolWritesDefinitionAndInstance) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kNoDefs)));
  const std::string before = *m.serializeMaster();
  const Keys first = m.masterPlaceLibrarySymbol(std::string("M0 0 L100 0 L100 50 Z"), std::string("heart"),
                                                std::string("A & <b>"), 0, 800, 600, std::nullopt);
  ASSERT_EQ(first.size(), 1u);
  // Used on both sides of the undo and redo below, whereas nodes are looked up again after them.
  svgscene::Scene& scene = *detail::ModelFrame::master(m);
  const svgscene::Node* svg = svgscene::document_element(scene.root());
  // The definition checked next keeps the path in page coordinates and uses its box as the
  // viewBox. The outline touches that box, so half the stroke lies outside it; overflow visible
  // stops a renderer from clipping it.
  ASSERT_NE(svg, nullptr);
  // A new defs as the root's first child, holding the definition as written.
  EXPECT_EQ(svgscene::serialize_node(svg->children.front()),
            "<defs><symbol id=\"heart\" viewBox=\"325 262.5 1.5e+02 75\" overflow=\"visible\">"
            "<title>A &amp; &lt;b&gt;</title><path d=\"M 325 262.5 L 475 262.5 L 475 337.5 Z\" fill=\"#fff\""
            " stroke=\"#000\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke-linecap=\"round\""
            " style=\"pointer-events:inherit\"/></symbol></defs>");
  // The returned key names the instance, not the definition in defs.
  const std::uint64_t use_nid = norv_nid_for_key(scene.root(), first[0]);
  const svgscene::Node* use = svgscene::find_node(scene.root(), use_nid);
  ASSERT_NE(use, nullptr);
  const std::string use_id = svgscene::get_attr(*use, "id");
  // The instance needs an id of its own, because heart now belongs to the symbol. Its x, y, width
  // and height repeat the viewBox, so the artwork shows unscaled and in place, and the link is
  // written in both href forms.
  EXPECT_NE(use_id, "heart");
  EXPECT_EQ(svgscene::serialize_node(*use),
            "<use id=\"" + use_id +
                "\" xlink:href=\"#heart\" href=\"#heart\" x=\"325\" y=\"262.5\" width=\"1.5e+02\" height=\"75\""
                " data-norv-nid=\"" + first[0] + "\"/>");
  EXPECT_EQ(scene.selection_, NodeIds{use_nid});
  test::expect_undo_step(m, before, "Place Symbol", false);
  // The check above left the placement undone. It is redone because the next part needs the defs
  // and the id heart to be present.
  ASSERT_TRUE(m.redo());

  // The same id again: a second definition under a fresh id, appended to
  // the defs made by the first; an empty title names it after its id.
  const Keys second = m.masterPlaceLibrarySymbol(std::string("M0 0 L10 10"), std::string("heart"), std::string(""),
                                                 10, 100, 100, std::string("L1"));
  ASSERT_EQ(second.size(), 1u);
  // Looked up again, since undo and redo may have rebuilt the nodes seen earlier.
  const svgscene::Node& defs = svgscene::document_element(scene.root())->children.front();
  // Two symbols in the same defs: the second placement appended to it and did not create another.
  ASSERT_EQ(defs.children.size(), 2u);
  const std::string sym2 = svgscene::get_attr(defs.children[1], "id");
  EXPECT_NE(sym2, "heart");
  EXPECT_EQ(svgscene::serialize_node(defs.children[1].children.front()), "<title>" + sym2 + "</title>");
  const svgscene::Node* use2 = svgscene::find_node(scene.root(), norv_nid_for_key(scene.root(), second[0]));
  ASSERT_NE(use2, nullptr);
  // The instance has to follow the fresh id; pointing at #heart would show the first symbol
  // instead.
  EXPECT_EQ(svgscene::href(*use2), "#" + sym2);
}

TEST(SymbolOps, PlaceLibrarySymbolIntoExistingDefsAndBadInput) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kSymbolOpsFixture)));
  const std::string before = *m.serializeMaster();
  // The id is taken by the existing symbol: a fresh one.
  const Keys keys = m.masterPlaceLibrarySymbol(std::string("M0 0 L10 10"), std::string("star"), std::nullopt, 10,
                                               100, 100, std::nullopt);
  ASSERT_EQ(keys.size(), 1u);
  const svgscene::Node* defs = svgscene::find_node(detail::ModelFrame::master(m)->root(),
                                                   svgscene::document_element(detail::ModelFrame::master(m)->root())
                                                       ->children.front()
                                                       .nid);
  ASSERT_NE(defs, nullptr);
  // The two symbols of the fixture, star and plain, plus the new one at the end.
  EXPECT_EQ(defs->children.size(), 3u);
  EXPECT_NE(svgscene::get_attr(defs->children.back(), "id"), "star");
  // Leaves the placement undone, which is what lets the comparison at the end of the test use the
  // same text.
  test::expect_undo_step(m, before, "Place Symbol", false);

  for (const char* d : {"", "nonsense"}) {
    EXPECT_EQ(m.masterPlaceLibrarySymbol(std::string(d), std::string("x"), std::nullopt, 10, 100, 100, std::nullopt),
              Keys{});
  }
  EXPECT_EQ(m.masterPlaceLibrarySymbol(std::nullopt, std::string("x"), std::nullopt, 10, 100, 100, std::nullopt),
            Keys{});
  // One comparison covers every rejected call above: empty, unparsable and absent path data must
  // not leave even an empty definition behind.
  EXPECT_EQ(*m.serializeMaster(), before);
}

// The expected ids and keys hold for the fixture as loaded: svg_1 is the first generated id and 4
// the first key after 1 to 3. Two placement rows both expect 4, so neither may see what an earlier
// row added. A null layer or title counts as absent and still places, while a text given as the
// size yields null and no step.
TEST(SymbolOps, ReplayRows) {
  test::expect_replay_rows(
      kSymbolOpsFixture,
      {
          {R"({"op":"masterSymbolDelete:","args":["star"]})", "true", true},
          {R"({"op":"masterSymbolDelete:","args":["nope"]})", "false", false},
          {R"({"op":"masterSymbolDuplicate:title:","args":["star","Copy"]})", R"("svg_1")", true},
          {R"({"op":"masterSymbolRename:title:","args":["star","Sun"]})", "true", true},
          {R"({"op":"masterBreakLinkToSymbol:","args":[["3"]]})", "[]", false},
          {R"({"op":"masterPlaceShapePath:size:pageWidth:pageHeight:currentLayer:","args":["M0 0 L1 1",1,1,1,null]})",
           R"("4")", true},
          {R"({"op":"masterPlaceShapePath:size:pageWidth:pageHeight:currentLayer:","args":["M0 0 L1 1","big",1,1,null]})",
           "null", false},
          {R"({"op":"masterPlaceLibrarySymbol:symbolId:title:size:pageWidth:pageHeight:currentLayer:","args":["M0 0 L1 1","s",null,1,1,1,"L1"]})",
           R"(["4"])", true},
      });
}

}  // namespace
}  // namespace vectormodel
