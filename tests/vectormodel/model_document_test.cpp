// Loading, ingesting, round trips and the two serialisations of the master
// model.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "scene/core/reader.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"
#include "tests/support/test_support.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using detail::ModelFrame;
using detail::StateSeam;
using svgscene::Node;

// Gives the first element in document order whose name matches after any namespace prefix is taken
// off, or null when there is none. The extra check for an earlier find inside the callback keeps
// the first match even if the walk goes on elsewhere after a false answer. The pointer leads into
// the tree, so it must not be used after the tree is replaced.
const Node* first_tag(const Node& root, std::string_view tag) {
  const Node* found = nullptr;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (found == nullptr && n.is_element() && svgscene::local_name(n.name) == tag) found = &n;
    return found == nullptr;
  });
  return found;
}

// Markup the reader keeps loss-free and that loading leaves alone (its only
// content already sits in a titled layer and carries ids).
constexpr std::string_view kOddMarkup =
    "<?xml version='1.0' encoding=\"UTF-8\" standalone = 'no' ?>\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" [ <!ENTITY who \"me\"> ]>\n"
    "<!-- leading comment -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se='http://svg-edit.googlecode.com'\n"
    "     xmlns:x = \"urn:x\"  width = '100'\theight=\"50\" >\r\n"
    "  <g id=\"layer1\"><title>Layer 1</title>\n"
    "    <rect id='r1' x = \"1\"   y='2' width=\"3\" height=\"4\" x:odd=\"&amp;&who;\"/>\n"
    "    <?editor keep-this?>\n"
    "    <x:thing id=\"t1\"><![CDATA[ <raw> & stuff ]]></x:thing>\n"
    "    <path id=\"p1\" d=\"M 0 0 L 10,10\"></path><!-- inner -->\n"
    "  </g>\n"
    "</svg>\n"
    "<!-- trailing -->";

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST(ModelLoad, LooseRectEndsInsideATitledLayerWithAnIdAndTheModelIsClean) {
  // The rect is a direct child of the svg element, so loading has to change the tree before the
  // drawing is usable: it needs a layer around it and an id. None of that may count as an edit by
  // the user, which is why the clean flag, both history directions and the cursor are checked
  // right after the load.
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"10\" height=\"10\"/></svg>"));
  ASSERT_TRUE(m.hasMaster());
  EXPECT_FALSE(m.isDirty());
  EXPECT_FALSE(m.canUndo());
  EXPECT_FALSE(m.canRedo());
  EXPECT_EQ(m.undoCursor(), 0);

  // The model keeps ownership of the scene; the test only borrows it, and the nodes found below
  // live inside it.
  svgscene::Scene& scene = *m.masterSceneOpaquePtr();
  const Node* rect = first_tag(scene.root(), "rect");
  ASSERT_NE(rect, nullptr);
  EXPECT_FALSE(svgscene::get_attr(*rect, "id").empty());
  // The parent is looked up by node id, because the rect no longer has to be a direct child of the
  // svg element once a layer has been put around it.
  const Node* parent = svgscene::find_parent(scene.root(), rect->nid);
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(svgscene::is_layer_element(*parent));
  EXPECT_TRUE(scene.selection_.empty());
  // Loading gives ids, not keys: keys come from masterSeedUnmarkedNids.
  EXPECT_TRUE(svgscene::get_attr(*rect, kNidAttr).empty());
}

TEST(ModelLoad, OddMarkupSurvivesLoadAndSerializeByteForByte) {
  NorvSkiaModel m;
  // The sample mixes both quote styles, blanks and a tab between attributes, a CRLF line end, an
  // entity reference and CDATA. Any normalising on the way in or out would show up as a changed
  // byte.
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  EXPECT_EQ(m.serializeMaster(), std::string(kOddMarkup));
  // The round trip parses and writes the text by itself, so it is checked apart from the master,
  // with the same demand on every byte.
  EXPECT_EQ(m.roundTripSVG(std::string(kOddMarkup)), std::string(kOddMarkup));
}

TEST(ModelLoad, AbsentTextFailsAndKeepsTheCurrentMaster) {
  NorvSkiaModel m;
  // Absent text is a failure, unlike empty text, which loads as a document in the next test. A
  // failed first load must not leave a half-made master behind.
  EXPECT_FALSE(m.loadMasterSVG(std::nullopt));
  EXPECT_FALSE(m.hasMaster());
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  // The second refusal comes with a master in place. The text read back afterwards would differ if
  // the old scene were dropped before the new input had been checked.
  EXPECT_FALSE(m.loadMasterSVG(std::nullopt));
  EXPECT_EQ(m.serializeMaster(), std::string(kOddMarkup));
}

TEST(ModelLoad, EmptyAndBrokenTextLoadCleanDocuments) {
  // Nothing at all, a tag cut off, plain text and a mismatched end tag: each one has to load, so
  // broken markup never makes a load fail. A fresh model for each text keeps one case from leaning
  // on the master of another.
  for (const char* text : {"", "<svg", "not markup at all", "<svg><g></svg>"}) {
    NorvSkiaModel m;
    EXPECT_TRUE(m.loadMasterSVG(std::string(text))) << text;
    EXPECT_TRUE(m.hasMaster()) << text;
    EXPECT_FALSE(m.isDirty()) << text;
    EXPECT_FALSE(m.canUndo()) << text;
    // Only the presence of text is checked, not its content, since loading may add structure to a
    // document that lacks it.
    EXPECT_TRUE(m.serializeMaster().has_value()) << text;
  }
}

TEST(ModelLoad, ReloadReplacesSceneAndHistoryButKeepsSettings) {
  NorvSkiaModel m;
  // This and the ingested document are state that lives outside the master. Both are set before
  // the first load, so they have to survive two loads to pass the checks at the end.
  m.setCurrentShapePaintFill("#123", std::nullopt);
  ASSERT_TRUE(m.ingestSVG("<svg><g id=\"doc\"/></svg>"));
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  // Valid only until the next load, which replaces the scene. The checks after the reload
  // therefore ask the model for the scene again.
  svgscene::Scene* first = m.masterSceneOpaquePtr();
  {
    // The braces end the transaction's lifetime before the model is asked about its state or
    // loaded again.
    svgscene::Transaction tx(*ModelFrame::beginEdit(m), "Fill Color");
    tx.setAttr(first_tag(first->root(), "rect")->nid, "fill", "red");
    tx.commit();
  }
  // Makes sure the edit really reached the history; without it the clean state after the reload
  // would prove nothing.
  ASSERT_TRUE(m.isDirty());
  // This document has a circle and no rect, so finding no rect afterwards shows that the old scene
  // is gone and was not merged with the new one.
  ASSERT_TRUE(m.loadMasterSVG("<svg><g><title>L</title><circle id=\"c\"/></g></svg>"));
  EXPECT_FALSE(m.isDirty());
  EXPECT_FALSE(m.canUndo());
  EXPECT_EQ(first_tag(m.masterSceneOpaquePtr()->root(), "rect"), nullptr);
  EXPECT_EQ(m.currentShapeFill(), "#123");
  // The ingested document is still there with its group, so a load of the master must not reset
  // it.
  ASSERT_NE(StateSeam::of(m).doc.ingested.get(), nullptr);
  EXPECT_NE(first_tag(StateSeam::of(m).doc.ingested.get()->root, "g"), nullptr);
}

TEST(ModelLoad, DiscardMasterLeavesNoSceneAndNeutralAnswers) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  // From here each query has to give its neutral answer, null, absent or false, without a scene to
  // work on.
  m.discardMaster();
  EXPECT_FALSE(m.hasMaster());
  EXPECT_EQ(m.masterSceneOpaquePtr(), nullptr);
  EXPECT_EQ(m.serializeMaster(), std::nullopt);
  EXPECT_EQ(m.serializeMasterForSave(), std::nullopt);
  EXPECT_EQ(m.masterMeshPreviewsJSON(), std::nullopt);
  EXPECT_FALSE(m.undo());
  EXPECT_FALSE(m.isDirty());
  m.discardMaster();  // twice is harmless
}

// ---------------------------------------------------------------------------
// Ingesting and round trips
// ---------------------------------------------------------------------------

TEST(ModelIngest, ReplacesTheIngestedDocumentOnlyAndNeverTouchesTheMaster) {
  NorvSkiaModel m;
  // Absent text is refused, and the slot for the ingested document stays null.
  EXPECT_FALSE(m.ingestSVG(std::nullopt));
  EXPECT_EQ(StateSeam::of(m).doc.ingested.get(), nullptr);
  ASSERT_TRUE(m.ingestSVG("<svg><rect/></svg>"));
  // Ingesting fills a slot of its own; it must not create a master as a side effect.
  EXPECT_FALSE(m.hasMaster());
  const svgscene::Document* doc = StateSeam::of(m).doc.ingested.get();
  ASSERT_NE(doc, nullptr);
  // No layers, ids or keys are given to an ingested document.
  const Node* rect = first_tag(doc->root, "rect");
  ASSERT_NE(rect, nullptr);
  // The same kind of loose rect gets an id when it is loaded as the master. Here it must keep its
  // empty attribute list.
  EXPECT_TRUE(rect->attrs.empty());
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  // Empty text is accepted as a new ingested document, and replacing the one before it must leave
  // the master's text unchanged.
  ASSERT_TRUE(m.ingestSVG(""));
  EXPECT_EQ(m.serializeMaster(), std::string(kOddMarkup));
}

TEST(ModelRoundTrip, AbsentInAbsentOutAndInvalidUtf8IsAbsent) {
  // The model is const and has no master: the round trip needs neither, and works on the given
  // text alone.
  const NorvSkiaModel m;
  EXPECT_EQ(m.roundTripSVG(std::nullopt), std::nullopt);
  // Empty text gives empty text, which is a present value and must not be confused with the absent
  // answer on the lines around it.
  EXPECT_EQ(m.roundTripSVG(""), std::string());
  // The bytes FF and FE cannot occur in UTF-8, so the whole answer is withheld.
  EXPECT_EQ(m.roundTripSVG("<svg><text>\xff\xfe</text></svg>"), std::nullopt);
}

TEST(ModelSerialize, InvalidUtf8DocumentSerialisesAsAbsentNotAsBrokenText) {
  NorvSkiaModel m;
  // The byte C3 opens a two-byte sequence and needs a continuation byte after it, but the next
  // byte is an opening parenthesis. Loading still accepts the document; the bad bytes only matter
  // when text is asked for.
  ASSERT_TRUE(m.loadMasterSVG("<svg><g><title>L</title><text id=\"t\">\xc3(</text></g></svg>"));
  EXPECT_EQ(m.serializeMaster(), std::nullopt);
  EXPECT_EQ(m.serializeMasterForSave(), std::nullopt);
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

TEST(ModelSave, StripsKeysWritesRelativePathDataAndLeavesTheSceneAlone) {
  NorvSkiaModel m;
  // Every node already has an id and the layer has a title, so loading adds nothing and the text
  // can be compared whole. The paths cover data that can be rewritten, data that cannot be parsed
  // and empty data.
  const std::string doc =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\" data-norv-nid=\"1\"><title>L</title>"
      "<path id=\"a\" data-norv-nid=\"2\" fill=\"red\" d=\"M 10 20 L 30 40 Z\"/>"
      "<path id=\"b\" data-norv-nid=\"3\" d=\"garbage (kept)\"/>"
      "<path id=\"c\" d=\"\"/>"
      "<rect id=\"r\" data-norv-nid=\"4\" x=\"1\"/></g></svg>";
  ASSERT_TRUE(m.loadMasterSVG(doc));
  const auto saved = m.serializeMasterForSave();
  ASSERT_TRUE(saved.has_value());
  // The move to 10,20 keeps its numbers as the first point. The line to 30,40 turns into the
  // offset from there, 30-10 and 40-20, so it is written as l20,20. Data that does not parse and
  // empty data come out as they went in, and the keys are gone while the ids stay.
  EXPECT_EQ(*saved,
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"l\"><title>L</title>"
            "<path id=\"a\" fill=\"red\" d=\"m10,20l20,20z\"/>"
            "<path id=\"b\" d=\"garbage (kept)\"/>"
            "<path id=\"c\" d=\"\"/>"
            "<rect id=\"r\" x=\"1\"/></g></svg>");
  // The plain text still has its keys and absolute path data, so the save form must be made on the
  // way out and never written back into the nodes.
  EXPECT_EQ(m.serializeMaster(), doc);
  EXPECT_FALSE(m.isDirty());
}

TEST(ModelSave, OnlyTheExactKeyAttributeNameIsStripped) {
  NorvSkiaModel m;
  // Attribute names are case-sensitive in XML, and a longer name that merely starts with the key's
  // name is another attribute. Both look-alikes belong to the drawing and have to survive the
  // save.
  const std::string doc =
      "<svg><g id=\"l\"><title>L</title><rect id=\"r\" data-norv-nid=\"4\" DATA-NORV-NID=\"5\" "
      "data-norv-nidx=\"6\"/></g></svg>";
  ASSERT_TRUE(m.loadMasterSVG(doc));
  EXPECT_EQ(m.serializeMasterForSave(),
            "<svg><g id=\"l\"><title>L</title><rect id=\"r\" DATA-NORV-NID=\"5\" data-norv-nidx=\"6\"/></g></svg>");
}

// The save text of a drawing with every kind of node (declaration, DOCTYPE
// with entities, processing instructions, comments, CDATA, a stray end tag,
// foreign namespaces, path data of every command, odd numbers, non-ASCII
// text) after edits that rebuild attributes and open a self-closing element,
// against text known to be right. A faster writer must not change one byte.
TEST(ModelSave, EveryKindOfNodeSavesAsKnownGoodText) {
  NorvSkiaModel m;
  const std::string source = tavelle::test::read_bytes(tavelle::test::data_path("vectormodel/save-every-node.svg"));
  ASSERT_TRUE(m.loadMasterSVG(source));
  svgscene::Scene& scene = *ModelFrame::master(m);
  // Looks up the node id anew for each edit by walking the tree. A missing id is reported and
  // gives 0. The check is an EXPECT because the fatal ASSERT form cannot be used in a function
  // that returns a value.
  auto nid_of = [&](std::string_view id) {
    std::uint64_t nid = 0;
    svgscene::walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
      if (n.is_element() && svgscene::get_attr(n, "id") == id) nid = n.nid;
      return nid == 0;
    });
    EXPECT_NE(nid, 0u) << id;
    return nid;
  };
  {
    svgscene::Transaction tx(scene, "Edit");
    // Holds both quote characters, an ampersand, both angle brackets and a two-byte letter, so the
    // writer has to escape what would break the markup and pass the rest through.
    tx.setAttr(nid_of("r1"), "x", std::string_view("a\"b&c<d'e>\xc3\xa9"));
    tx.setAttr(nid_of("pl"), "fill", std::string_view("it's \"x\" & <y>"));
    tx.setAttr(nid_of("p-abs"), "d", std::string_view("M 1.5 2.5 L 3 4 L 1e-7 2"));
    tx.setAttr(nid_of("c1"), "data-extra", std::string_view("new"));
    tx.setAttr(nid_of("t2"), "id", std::nullopt);
    // The node is built by hand, so its name, element kind, self-closing flag and tail have to
    // agree with one another. Inserting it gives a self-closing element its first child, which
    // forces the writer to open that element and close it with an end tag.
    Node child;
    child.name = "rect";
    child.tag = svgscene::ElementKind::rect;
    child.self_closing = true;
    child.tail = "/>";
    tx.insertNode(nid_of("to-open"), 0, child);
    tx.commit();
  }
  const auto saved = m.serializeMasterForSave();
  ASSERT_TRUE(saved.has_value());
  const auto golden = tavelle::test::data_path("vectormodel/save-every-node.saved.svg");
  // With the variable set to exactly 1 the expected file is written from the present output first,
  // so the comparison below then passes whatever the writer did. Read through the changed file
  // before keeping it.
  if (const char* update = std::getenv("TAVELLE_UPDATE_GOLDENS"); update && std::string_view(update) == "1")
    tavelle::test::write_bytes(golden, *saved);
  EXPECT_EQ(*saved, tavelle::test::read_bytes(golden));
  // The save leaves the scene's own text as it was.
  const auto again = m.serializeMasterForSave();
  EXPECT_EQ(again, saved);
}

// A drawing with a megabyte of path data has it rewritten across the cores
// in chunks; each path must come out as it does in a small drawing, where
// it is rewritten as the writer reaches it.
TEST(ModelSave, LargePathDataSavesAsInASmallDrawing) {
  // Built by a fixed formula, so every run sees the same data. The first round appends a curve
  // starting c0.5,0 and then v-0.0, the second a curve starting c1.5,-1 and then H1, which mixes
  // relative and absolute commands with fractions, large values and a negative zero.
  std::string long_d = "M1000.5 2000.25";
  for (int i = 0; i < 40; ++i) {
    long_d += " c" + std::to_string(i % 7) + ".5," + std::to_string(-i) + " -0.125 " + std::to_string(i * 37 % 1000) +
              ".123456 " + std::to_string(100000 + i) + ",0.00001";
    long_d += i % 2 ? " H" + std::to_string(i) : " v-" + std::to_string(i) + ".0";
  }
  // Together these cover compact and repeated commands, numbers at the edge of rounding, unusual
  // number spellings and a command with no numbers at all.
  const std::string paths =
      "<path d=\"M10 20 L30.5 40 H7 V8 C1 2 3 4 5 6 S1 1 2 2 Q3 3 4 4 T5 5 A5 5 12.3456789 1 0 20 10 Z m1 1 l2 2 z\"/>"
      "<path d=\"m0.000004 1.234565 l-0 +5 .5 5. 007.25 7.250 1e3 1E-2 0x10 12.5e1 1234567.5 -999999.99999\"/>"
      "<path d=\"L\"/><path d=\"M5 5h1\"/><path d=\"" +
      long_d + "\" fill=\"a&amp;b\"/>";
  // Loading gives every path an id of its own, numbered in order; those
  // are left out of the comparison.
  auto save = [](const std::string& text) {
    NorvSkiaModel m;
    EXPECT_TRUE(m.loadMasterSVG(text));
    // A failed save turns into empty text, which has no marker comments and so fails the checks
    // that follow.
    const std::string saved = m.serializeMasterForSave().value_or("");
    std::string out;
    std::size_t from = 0;
    // The search text is nine characters long and at least one digit follows it, so the closing
    // quote is at offset 10 or later. For id="svg_7" the quote is at offset 10 and copying goes on
    // at offset 11. The blank before the attribute is dropped with it, so the rest of the tag
    // closes up.
    for (std::size_t at; (at = saved.find(" id=\"svg_", from)) != std::string::npos;) {
      out.append(saved, from, at - from);
      from = saved.find('"', at + 10) + 1;
    }
    out.append(saved, from);
    return out;
  };
  // The two comments mark where the paths begin and end, so the paths can be cut out whatever
  // loading does to the layer around them.
  const std::string small = save("<svg><g id=\"l\"><!--a-->" + paths + "<!--b--></g></svg>");
  const std::size_t a = small.find("<!--a-->");
  const std::size_t b = small.find("<!--b-->");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // Eight is the length of the marker comment, so the cut starts just behind it and stops before
  // the second marker.
  const std::string saved_paths = small.substr(a + 8, b - a - 8);
  // Without this the test would also pass if neither drawing had its path data rewritten.
  EXPECT_NE(saved_paths, paths);  // rewritten

  std::string many;
  std::string expected_many;
  while (many.size() < (std::size_t{3} << 19)) {  // over a megabyte of path data, many chunks
    many += paths;  // five paths: chunks of the drawing differ
    expected_many += saved_paths;
  }
  const std::string large = save("<svg><g id=\"l\"><!--a-->" + many + "<!--b--></g></svg>");
  // Joins the frame of the small result, up to and including the first marker and from the second
  // one on, around as many copies of the saved paths as were put into the large drawing.
  const std::string expected = small.substr(0, a + 8) + expected_many + small.substr(b);
  // Equal length has to be settled first and must stop the test, because the search for the first
  // difference reads the expected text as far as the large one goes. The comparison below uses
  // EXPECT_TRUE so that a failure prints a position and not both long texts.
  ASSERT_EQ(large.size(), expected.size());
  EXPECT_TRUE(large == expected) << "first difference at byte "
                                 << std::mismatch(large.begin(), large.end(), expected.begin()).first - large.begin();
}

TEST(ModelMeshPreviews, ReportIsJsonWithAMasterAndAbsentWithout) {
  NorvSkiaModel m;
  EXPECT_EQ(m.masterMeshPreviewsJSON(), std::nullopt);
  ASSERT_TRUE(m.loadMasterSVG(std::string(kOddMarkup)));
  const auto report = m.masterMeshPreviewsJSON();
  ASSERT_TRUE(report.has_value());
  // With exceptions turned off, the parser reports bad text as a discarded value, so the test
  // fails with the report printed and does not throw.
  EXPECT_FALSE(nlohmann::json::parse(*report, nullptr, false).is_discarded()) << *report;
}

}  // namespace
}  // namespace vectormodel
