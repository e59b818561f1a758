// Copy, cut and paste as SVG markup through the master model: the copied
// text byte for byte (definitions first, no keys), area text travelling with
// its frame, the viewBox mapping and placement of pasted content, fresh ids
// with re-pointed references, centring, DOCTYPE entities (and a bomb made of
// them), undo labels and exact undo, and the replay rows.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "tests/vectormodel/model_test_util.h"
#include "vectormodel/clipboard_ops.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

using OptText = std::optional<std::string>;
using svgscene::Node;

// The tag every copy is expected to start with. The fixture's root declares no se prefix, yet the
// copy does, so the copy writes a root of its own and does not reuse the document's. Comparisons
// are on exact text, so the order of the declarations matters.
constexpr const char* kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:se=\"http://svg-edit.googlecode.com\">";

// r1 sits in a translated group and is filled with a gradient from defs;
// frame and atext are an area text; L2 is an empty layer.
constexpr const char* kClipboardOpsFixture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<defs><linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs>"
    "<g id=\"L1\"><title>L1</title>"
    "<g id=\"grp\" data-norv-nid=\"1\" transform=\"translate(5,5)\">"
    "<rect id=\"r1\" data-norv-nid=\"2\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"url(#grad)\"/></g>"
    "<rect id=\"frame\" data-norv-nid=\"3\" x=\"0\" y=\"0\" width=\"50\" height=\"20\" data-norv-area-text=\"#atext\"/>"
    "<text id=\"atext\" data-norv-nid=\"4\" data-norv-area-shape=\"#frame\">Hi</text>"
    "<rect id=\"plain\" data-norv-nid=\"5\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/>"
    "</g><g id=\"L2\"><title>L2</title></g></svg>";

// Dereferences the master without a check, so call it only on a model that has loaded a document.
svgscene::Scene& scene_of(NorvSkiaModel& m) { return *detail::ModelFrame::master(m); }

// A key is the text of data-norv-nid, while find_node wants the scene's own node number, hence the
// two steps. The result points into the live tree, so look it up again after a paste or an undo.
// Most callers dereference it unchecked.
const Node* clipboard_ops_by_key(NorvSkiaModel& m, const std::string& key) {
  return svgscene::find_node(scene_of(m).root(), norv_nid_for_key(scene_of(m).root(), key));
}

// Yields null when no element carries the id, which the cut test uses to show that an element is
// gone.
const Node* clipboard_ops_by_id(NorvSkiaModel& m, std::string_view id) { return norv_element_by_id(scene_of(m).root(), id); }

// The children of a layer as written, keys left out.
std::string layer_text(NorvSkiaModel& m, std::string_view id) {
  // A layer that does not exist gives an empty string. The layer's title is a child too, so it is
  // part of the text and callers have to cut it off.
  std::string out;
  if (const Node* n = clipboard_ops_by_id(m, id))
    for (const Node& c : n->children) {
      // Keys are stripped from a copy because the stripping edits the node in place. Doing it on
      // the scene itself would change the document that the tests later compare with their
      // snapshot.
      Node copy = c;
      norv_strip_nid_attrs(copy);
      out += svgscene::serialize_node(copy);
    }
  return out;
}

// Pastes into L2 by default, since that layer holds only its title and whatever follows it must be
// the pasted content. Markup is always passed here, so the case without markup has to call
// masterPasteSVG directly.
Keys paste(NorvSkiaModel& m, const std::string& markup, OptText layer = std::string("L2"),
           OptText place = std::nullopt, OptText anchor = std::nullopt,
           std::optional<svgscene::Point> centre = std::nullopt, OptText label = std::nullopt) {
  return m.masterPasteSVG(markup, layer, place, anchor, centre, label);
}

TEST(ClipboardOps, CopyWritesObjectsAfterTheirDefinitions) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  // Copying must leave the document alone, so this snapshot is compared again after all the copies
  // from this model.
  const std::string before = *m.serializeMaster();
  // Out of a transformed group: the group's transform stays behind.
  EXPECT_EQ(m.masterCopySelectionSVG({"2"}),
            OptText(std::string(kOpen) +
                    "<defs><linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs>"
                    "<rect id=\"r1\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"url(#grad)\"/></svg>"));
  const std::string frame = "<rect id=\"frame\" x=\"0\" y=\"0\" width=\"50\" height=\"20\" data-norv-area-text=\"#atext\"/>";
  const std::string text = "<text id=\"atext\" data-norv-area-shape=\"#frame\">Hi</text>";
  const std::string plain = "<rect id=\"plain\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/>";
  // Asking for either half of an area text yields both, frame first, because each would be left
  // with a dangling link without the other.
  EXPECT_EQ(m.masterCopySelectionSVG({"4"}), OptText(kOpen + frame + text + "</svg>"));
  EXPECT_EQ(m.masterCopySelectionSVG({"3"}), OptText(kOpen + frame + text + "</svg>"));
  // The keys come as 4, 5, 3 but the output follows document order, and the frame and text, each
  // reachable both by its own key and through its partner, are written once.
  EXPECT_EQ(m.masterCopySelectionSVG({"4", "5", "3"}), OptText(kOpen + frame + text + plain + "</svg>"));
  // Keys that match nothing give no value at all, not an empty svg element. An empty key list and
  // a model without a document answer the same way.
  EXPECT_EQ(m.masterCopySelectionSVG({"99"}), std::nullopt);
  EXPECT_EQ(m.masterCopySelectionSVG({}), std::nullopt);
  EXPECT_EQ(*m.serializeMaster(), before);
  NorvSkiaModel empty;
  EXPECT_EQ(empty.masterCopySelectionSVG({"1"}), std::nullopt);

  // Area-text and thread links name objects, not definitions: a text
  // threaded into one outside the copy does not drag it along into defs.
  std::string threaded_svg = kClipboardOpsFixture;
  const std::string text_tag = "<text id=\"atext\"";
  // The link is inserted by text replacement, right after the id. The searched tag must occur in
  // the fixture, as std::string::replace throws when given npos as its position.
  threaded_svg.replace(threaded_svg.find(text_tag), text_tag.size(), text_tag + " data-norv-thread-next=\"#plain\"");
  NorvSkiaModel threaded;
  ASSERT_TRUE(threaded.loadMasterSVG(threaded_svg));
  const OptText copied = threaded.masterCopySelectionSVG({"4"});
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->find("<defs>"), std::string::npos) << *copied;
}

TEST(ClipboardOps, CutRemovesWhatItCopied) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  const std::string before = *m.serializeMaster();
  // A cut that finds nothing returns no text and must not leave an undo step behind, which the
  // nullptr in place of a label stands for.
  EXPECT_EQ(m.masterCutSelectionSVG({"99"}), std::nullopt);
  test::expect_undo_step(m, before, nullptr);

  // Copied first because the elements are gone after the cut. The cut has to return exactly this
  // text, including the text element that key 3 brings along as its frame's partner.
  const OptText copied = m.masterCopySelectionSVG({"3", "5"});
  EXPECT_EQ(m.masterCutSelectionSVG({"3", "5"}), copied);
  EXPECT_EQ(clipboard_ops_by_id(m, "frame"), nullptr);
  EXPECT_EQ(clipboard_ops_by_id(m, "atext"), nullptr);  // the partner goes too
  EXPECT_EQ(clipboard_ops_by_id(m, "plain"), nullptr);
  // The selection must not go on naming removed elements.
  EXPECT_TRUE(scene_of(m).selection_.empty());
  test::expect_undo_step(m, before, "Cut Elements");
}

TEST(ClipboardOps, PasteOfACopyGetsFreshIdsAndRepointedReferences) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  const std::string before = *m.serializeMaster();
  // The copy goes back into the document it came from, so every id in it is already taken and has
  // to be replaced. Key 2 brings the gradient along and key 4 brings the frame.
  const OptText copied = m.masterCopySelectionSVG({"2", "4"});
  ASSERT_TRUE(copied.has_value());
  const Keys keys = paste(m, *copied);
  // defs, r1, frame, atext: all top-level children of L2, in that order.
  ASSERT_EQ(keys.size(), 4u);
  const Node* layer = clipboard_ops_by_id(m, "L2");
  // Index 0 is the layer's title, so the pasted nodes are found from index 1 on.
  ASSERT_EQ(layer->children.size(), 5u);  // title + 4
  const Node& defs = layer->children[1];
  EXPECT_EQ(defs.name, "defs");
  // The new gradient id is read back rather than predicted. The rect's fill must name it, or the
  // pasted rect would still depend on the original gradient.
  const std::string grad = svgscene::get_attr(defs.children.at(0), "id");
  EXPECT_NE(grad, "grad");
  const Node& rect = layer->children[2];
  EXPECT_NE(svgscene::get_attr(rect, "id"), "r1");
  EXPECT_EQ(svgscene::get_attr(rect, "fill"), "url(#" + grad + ")");
  // The area text's links name the copies.
  const std::string frame_id = svgscene::get_attr(layer->children[3], "id");
  // Both ids are needed before either link can be checked, since the frame names the text and the
  // text names the frame.
  const std::string text_id = svgscene::get_attr(layer->children[4], "id");
  EXPECT_EQ(svgscene::get_attr(layer->children[3], "data-norv-area-text"), "#" + text_id);
  EXPECT_EQ(svgscene::get_attr(layer->children[4], "data-norv-area-shape"), "#" + frame_id);
  // Selected, keyed, and one step under the default label.
  EXPECT_EQ(scene_of(m).selection_.size(), 4u);
  // Keys come back in pasted order, so keys[0] is the defs and keys[1] the rect. Comparing
  // addresses works because nothing has edited the scene since the layer was looked up.
  EXPECT_EQ(clipboard_ops_by_key(m, keys[1]), &rect);
  test::expect_undo_step(m, before, "Paste elements", false);
}

// One input and its expected result. A null root_attrs means the content is pasted without an svg
// root; otherwise the attributes are spliced into the root tag and need their leading space.
struct ViewBoxCase {
  const char* what;
  const char* root_attrs;
  const char* content;
  const char* expect;  // L2's new children, keys left out, ids as "ID"
};

// The pasted children with every id replaced by "ID", for comparison.
std::string with_plain_ids(std::string text) {
  // Searches for the attribute with its leading space, five characters in all, so the id value
  // begins at at + 5. The search resumes at the replaced value: id="svg_7" becomes id="ID" and is
  // not matched a second time.
  std::size_t at = 0;
  while ((at = text.find(" id=\"", at)) != std::string::npos) {
    const std::size_t start = at + 5, end = text.find('"', start);
    text.replace(start, end - start, "ID");
    at = start;
  }
  return text;
}

TEST(ClipboardOps, PasteMapsThroughTheViewBox) {
  // The scale is the size in points divided by the viewBox size: 200pt over 100 gives 2, and 100px
  // is 75pt, giving 0.75. The viewBox origin is taken off by a translate behind the scale, which
  // therefore acts first: with viewBox 5 0 10 10 and width 20, x = 15 becomes 10 and then 20.
  // Loose shapes are wrapped in one group, while content made of groups and defs gets the mapping
  // in front of each group's own transform. The original id "a" survives as data-name because the
  // id itself is replaced.
  const ViewBoxCase cases[] = {
      {"points: scale(2,0.5)", " viewBox=\"0 0 100 100\" width=\"200pt\" height=\"50pt\"", "<rect width=\"1\"/>",
       "<g transform=\"scale(2,0.5)\"><rect width=\"1\"/></g>"},
      {"pixels: 0.75 both ways", " viewBox=\"0 0 100 100\" width=\"100px\" height=\"100px\"", "<rect width=\"1\"/>",
       "<g transform=\"scale(0.75,0.75)\"><rect width=\"1\"/></g>"},
      {"percent: no scale, still wrapped", " viewBox=\"0 0 100 100\" width=\"50%\" height=\"2em\"",
       "<rect width=\"1\"/>", "<g><rect width=\"1\"/></g>"},
      {"offset viewBox with commas", " viewBox=\"10,20,100,100\"", "<rect width=\"1\"/>",
       "<g transform=\"translate(-1e+01,-2e+01)\"><rect width=\"1\"/></g>"},
      {"matching size: a bare group", " viewBox=\"0 0 100 100\" width=\"100pt\" height=\"100pt\"",
       "<rect width=\"1\"/><circle r=\"1\"/>", "<g><rect width=\"1\"/><circle r=\"1\"/></g>"},
      {"groups and defs: mapping in front, data-name from label or id",
       " viewBox=\"5 0 10 10\" width=\"20\" height=\"20\"",
       "<defs/><g id=\"a\" transform=\"rotate(9)\"/><g xmlns:ik=\"x\" ik:label=\"Lbl\"/><g data-name=\"keep\"/>",
       "<defs/><g id=\"ID\" transform=\"scale(2,2) translate(-5,0) rotate(9)\" data-name=\"a\"/>"
       "<g xmlns:ik=\"x\" ik:label=\"Lbl\" transform=\"scale(2,2) translate(-5,0)\" data-name=\"Lbl\"/>"
       "<g data-name=\"keep\" transform=\"scale(2,2) translate(-5,0)\"/>"},
      {"malformed viewBox: pasted as it is", " viewBox=\"0 0 -1 10\"", "<rect width=\"1\"/>",
       "<rect width=\"1\"/>"},
      {"no svg root: the document's elements", nullptr, "<rect width=\"1\"/>", "<rect width=\"1\"/>"},
  };
  for (const ViewBoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model for each case keeps ids, keys and undo steps of one case out of the next.
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
    const std::string before = *m.serializeMaster();
    const std::string markup = c.root_attrs == nullptr
                                   ? std::string(c.content)
                                   : std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"") + c.root_attrs + ">" +
                                         c.content + "</svg>";
    EXPECT_FALSE(paste(m, markup).empty());
    std::string got = layer_text(m, "L2");
    // Drops the layer's own title; 8 is the length of the closing tag searched for.
    got = got.substr(got.find("</title>") + 8);
    EXPECT_EQ(with_plain_ids(got), c.expect);
    test::expect_undo_step(m, before, "Paste elements", false);
  }
}

TEST(ClipboardOps, PastePlacesAtTopBackOrBesideTheAnchor) {
  const std::string two = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"p1\" width=\"1\"/><rect id=\"p2\" width=\"2\"/></svg>";
  // L1's objects in order, the pasted ones (fresh ids) shown by their width.
  auto order = [](NorvSkiaModel& m) {
    // Pasted rects get ids that the test cannot know in advance, so they are shown as "w" and
    // their width, while the fixture's objects keep their ids. Titles and non-element nodes are
    // skipped, so the result does not show where the pasted nodes stand relative to the title.
    std::string ids;
    for (const Node& c : clipboard_ops_by_id(m, "L1")->children) {
      if (!c.is_element() || c.name == "title") continue;
      const auto& id = svgscene::get_attr(c, "id");
      ids += (id == "grp" || id == "frame" || id == "atext" || id == "plain" ? id.str() : "w" + svgscene::get_attr(c, "width")) + " ";
    }
    return ids;
  };
  // A null pointer means the argument is not given, which differs from an empty string: the last
  // case passes an empty anchor and still lands at the back of the layer.
  const struct {
    const char* place;
    const char* anchor;
    const char* expect;
  } cases[] = {
      {"back", nullptr, "w1 w2 grp frame atext plain "},
      {"top", nullptr, "grp frame atext plain w1 w2 "},
      {nullptr, "3", "grp frame atext plain w1 w2 "},  // an anchor only counts for front and back
      {"front", "3", "grp frame w1 w2 atext plain "},
      {"back", "3", "grp w1 w2 frame atext plain "},
      {"front", "99", "grp frame atext plain w1 w2 "},  // anchor naming nothing: the layer
      {"back", "", "w1 w2 grp frame atext plain "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.place ? c.place : "(none)") + " " + (c.anchor ? c.anchor : "(none)"));
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
    const Keys keys = paste(m, two, std::string("L1"), c.place ? OptText(c.place) : std::nullopt,
                            c.anchor ? OptText(c.anchor) : std::nullopt);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(order(m), c.expect);
    // The first key belongs to p1 in every case. Pasting at the back must therefore keep both the
    // nodes and the keys in source order, which inserting one by one at the front would reverse.
    EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "width"), "1");
  }
}

TEST(ClipboardOps, PasteCentresOnAPoint) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  const std::string rect = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"20\"/></svg>";
  // The rect spans 0 to 10 by 0 to 20, so its centre is (5,10) and it has to move by (95,40) to
  // reach (100,50). The place is not given here, and centring still applies as it does for "top".
  Keys keys = paste(m, rect, std::string("L2"), std::nullopt, std::nullopt, svgscene::Point{100, 50});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "x"), "95");
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "y"), "40");
  // A rect is moved through its x and y, so no transform may appear.
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "transform"), "");
  // Each paste is undone before the next so that it starts from the bare fixture.
  ASSERT_TRUE(m.undo());
  // A group takes a translate in front of its transform.
  const std::string group =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(2)\"><rect width=\"10\" height=\"10\"/></g></svg>";
  keys = paste(m, group, std::string("L2"), std::string("top"), std::nullopt, svgscene::Point{0, 0});
  ASSERT_EQ(keys.size(), 1u);
  // The scaled content covers 20 by 20 with its centre at (10,10), so reaching the origin takes
  // -10 both ways, written as -1e+01. The translate stands in front of the scale and so counts in
  // the layer's units; behind it, -5 would be needed.
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "transform"), "translate(-1e+01,-1e+01) scale(2)");
  EXPECT_EQ(svgscene::get_attr(clipboard_ops_by_key(m, keys[0])->children.at(0), "width"), "10");
  ASSERT_TRUE(m.undo());
  // Centring applies to "top" only; the centre of the content moves nothing.
  keys = paste(m, rect, std::string("L2"), std::string("front"), std::nullopt, svgscene::Point{100, 50});
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "x"), "0");
  ASSERT_TRUE(m.undo());
  keys = paste(m, rect, std::string("L2"), std::nullopt, std::nullopt, svgscene::Point{5, 10});
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "x"), "0");
  ASSERT_TRUE(m.undo());
  // A point that is not finite moves nothing.
  keys = paste(m, rect, std::string("L2"), std::nullopt, std::nullopt,
               svgscene::Point{std::numeric_limits<double>::quiet_NaN(), 1});
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "x"), "0");
}

TEST(ClipboardOps, PasteLabelsAndNothingToPaste) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  const std::string before = *m.serializeMaster();
  // An empty label is a given label and is kept as it is. Only a missing one is replaced by the
  // default "Paste elements".
  EXPECT_EQ(paste(m, "<rect/>", std::string("L2"), std::nullopt, std::nullopt, std::nullopt, std::string("")).size(),
            1u);
  EXPECT_EQ(m.undoLabel(), "");
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(paste(m, "<rect/>", std::string("L2"), std::nullopt, std::nullopt, std::nullopt, std::string("Place"))
                .size(),
            1u);
  EXPECT_EQ(m.undoLabel(), "Place");
  ASSERT_TRUE(m.undo());
  // Empty text, plain text, an svg holding only a comment, and broken markup all yield an empty
  // key list. None may add an undo step, which the canUndo check at the end covers for the whole
  // loop.
  for (const char* markup : {"", "just text", "<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- c --></svg>", "<<<"}) {
    EXPECT_EQ(paste(m, markup), Keys{}) << markup;
  }
  // Missing markup is treated like markup with nothing in it.
  EXPECT_EQ(m.masterPasteSVG(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
            Keys{});
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

TEST(ClipboardOps, DoctypeEntitiesExpandOnceAndABombPastesNothing) {
  NorvSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(std::string(kClipboardOpsFixture)));
  // The value of a mentions b, which is itself declared. That makes a second round of expansion
  // visible: it would turn x&b;y into xzy.
  const std::string markup =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY w \"7\"><!ENTITY a \"x&b;y\"><!ENTITY b 'z'>"
      "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"&w;\" data-v=\"&a;&ext;\"/></svg>";
  const Keys keys = paste(m, markup);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "width"), "7");
  // Values are not expanded again; external entities are never read.
  EXPECT_EQ(svgscene::get_attr(*clipboard_ops_by_key(m, keys[0]), "data-v"), "x&b;y&ext;");
  ASSERT_TRUE(m.undo());
  // Taken after the undo, so the oversized paste below is measured against a document without the
  // first rect.
  const std::string before = *m.serializeMaster();

  // A kilobyte value referenced 20000 times would grow the text by 20 MB.
  std::string bomb = "<!DOCTYPE svg [<!ENTITY k \"" + std::string(1024, 'k') +
                     "\">]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>";
  // Each three-byte reference would become 1024 bytes, a growth of 1021 times 20000, or 20,420,000
  // bytes, from an input of only some 60 kB. The paste must give up as a whole: no keys, no
  // change, no undo step.
  for (int i = 0; i < 20000; ++i) bomb += "&k;";
  bomb += "</text></svg>";
  EXPECT_EQ(paste(m, bomb), Keys{});
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
}

TEST(ClipboardOps, EntityExpansionRules) {
  // A DOCTYPE with a bracketed part is removed, while one without it stays in the text. When a
  // name is declared twice the later value wins. References that are not declared there, such as
  // &amp; and &#65;, pass through untouched. The two long names sit on either side of the length
  // limit: with the semicolon 41 bytes after the ampersand the reference is left alone, and the
  // shorter name is expanded.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<svg/>", "<svg/>"},
      {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\"><svg/>",
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\"><svg/>"},
      {"<!DOCTYPE svg [ ]><svg/>", "<svg/>"},
      {"<!DOCTYPE svg [<!ENTITY a \"1\"><!ENTITY a \"2\">]><svg a=\"&a;\"/>", "<svg a=\"2\"/>"},
      {"<!DOCTYPE svg [<!ENTITY a \"<g/>\">]><svg>&a;&amp;&#65;</svg>", "<svg><g/>&amp;&#65;</svg>"},
      {"<!DOCTYPE svg [<!ENTITY aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \"v\">]>&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;",
       "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},  // ';' 41 bytes after '&'
      {"<!DOCTYPE svg [<!ENTITY aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \"v\">]>&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;",
       "v"},
      {"<!DOCTYPE svg [<!ENTITY a \"1\">", ""},  // unterminated: runs to the end
      {"<!DOCTYPE", "<!DOCTYPE"},
  };
  for (const auto& c : cases) EXPECT_EQ(norv_expand_doctype_entities(c.in), OptText(c.out)) << c.in;
}

TEST(ClipboardOps, LengthToPoints) {
  // A bare number counts as points. 100px is 75, since a pixel is three quarters of a point, and
  // 25.4mm and 2.54cm are both one inch, or 72. Blanks inside the unit and a leading sign or
  // exponent are accepted. Relative units, a unit without a number and infinity are refused.
  const struct {
    const char* text;
    bool ok;
    double pt;
  } cases[] = {
      {"12", true, 12},   {"12pt", true, 12}, {"100px", true, 75},  {"1in", true, 72},
      {"25.4mm", true, 72}, {"2.54 c m", true, 72}, {"1pc", true, 12}, {" +3e1pt", true, 30},
      {"50%", false, 0},  {"2em", false, 0},  {"", false, 0},       {"pt", false, 0},
      {"inf", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(norv_length_to_pt(c.text, v), c.ok) << c.text;
    // The value is checked only on success, so callers should not rely on what it holds after a
    // refusal.
    if (c.ok) {
      EXPECT_NEAR(v, c.pt, 1e-9) << c.text;
    }
  }
}

TEST(ClipboardOps, RemapIdRefs) {
  // Covers the ways a reference can be written: bare, in single quotes, in escaped double quotes,
  // followed by a fallback colour, twice in one attribute, and as a plain href. The id zz is
  // missing from the map.
  svgscene::Document doc = svgscene::parse_document(
      "<g fill=\"url(#a)\" stroke=\"url('#b') red\" filter=\"url(&quot;#a&quot;)\" clip-path=\"url(#zz)\">"
      "<use xlink:href=\"#a\" href=\"#zz\" data-x=\"url(#a) url(#b)\"/></g>");
  Node& g = doc.root.children.at(0);
  // Rewrites the node in place along with its children. Only ids found in the map change; quotes
  // and any text around a reference must come out as they went in.
  norv_remap_id_refs(g, CloneIdMap{{"a", "A1"}, {"b", "B1"}});
  EXPECT_EQ(svgscene::serialize_node(g),
            "<g fill=\"url(#A1)\" stroke=\"url('#B1') red\" filter=\"url(&quot;#A1&quot;)\" clip-path=\"url(#zz)\">"
            "<use xlink:href=\"#A1\" href=\"#zz\" data-x=\"url(#A1) url(#B1)\"/></g>");
}

TEST(ClipboardOps, ReplayRows) {
  // Each row holds a call as JSON, its expected JSON result, and a flag that is true for the rows
  // that edit the document. The fixture's keys end at 5, so the pasted rect answers with 6. A
  // centre that is not a point makes the call return null, unlike the empty key list of a paste
  // that finds nothing.
  test::expect_replay_rows(
      kClipboardOpsFixture,
      {
          {R"({"op":"masterCopySelectionSVG:","args":[["5"]]})",
           R"("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:se=\"http://svg-edit.googlecode.com\"><rect id=\"plain\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/></svg>")",
           false},
          {R"({"op":"masterCutSelectionSVG:","args":[["5"]]})",
           R"("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:se=\"http://svg-edit.googlecode.com\"><rect id=\"plain\" x=\"100\" y=\"100\" width=\"10\" height=\"10\"/></svg>")",
           true},
          {R"({"op":"masterPasteSVG:currentLayer:place:anchorNid:centerAt:label:","args":["<rect/>","L2",null,null,[1,2],null]})",
           R"(["6"])", true},
          {R"({"op":"masterPasteSVG:currentLayer:place:anchorNid:centerAt:label:","args":["<rect/>","L2",null,null,"here",null]})",
           "null", false},
      });
}

}  // namespace
}  // namespace vectormodel
