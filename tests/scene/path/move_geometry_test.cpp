/*
 * Checks moving elements by rewriting their coordinates. An offset in world space is converted
 * into the element's own space and added to its geometry attributes; what cannot be rewritten is
 * reported as a fallback. translate_node does this for one node and leaves fallbacks unmoved,
 * while move_nodes_by_rewriting handles a selection and gives the fallbacks a translate. Edits go
 * through an open transaction and can be read before it is committed. The later tests compare
 * whole documents byte by byte, also after undo and redo.
 */
#include "scene/path/move_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "scene/core/vocabulary.h"
#include "scene/hit/pick_geometry.h"
#include "tests/scene/path/rewrite_test_util.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

using Attrs = std::vector<std::pair<const char*, const char*>>;

struct MoveCase {
  const char* name;
  const char* inner;  // content of the svg element; the moved element has id "m"
  // The offset is in world units, before any conversion into the space of a group or of the
  // element.
  double dx, dy;
  Attrs expected;     // (element id, "attribute=value"), value "-" meaning absent
};

// A case passes when the element is reported as rewritten, there is no fallback, and the listed
// attributes have the expected text. Attributes not listed are not checked.
TEST(MoveGeometry, RewritesOwnGeometryAttributes) {
  // The offset passes backwards through the transforms of the groups and of the element itself. In
  // the group scaled by 2, a move of 10 adds 5, so x goes from 1 to 6. Under rotate(90) a local
  // (0, -10) is what appears as (10, 0), so y goes from 2 to -8. In the skewed group, x gets y
  // added, so moving down by 10 needs x = -10 to cancel that. A unit is kept: 96 pixels are one
  // inch, so 1in becomes 2in.
  const MoveCase cases[] = {
      {"rect in a scaled group", R"x(<g transform="scale(2)"><rect id="m" x="1" y="1" width="2" height="2"/></g>)x", 10, 0,
       {{"m", "x=6"}, {"m", "y=1"}, {"m", "width=2"}}},
      {"rotated rect", R"x(<rect id="m" x="1" y="2" transform="rotate(90)"/>)x", 10, 0,
       {{"m", "x=1"}, {"m", "y=-8"}, {"m", "transform=rotate(90)"}}},
      {"rect without position", R"x(<rect id="m" width="5" height="5"/>)x", 3, 4, {{"m", "x=3"}, {"m", "y=4"}}},
      {"size written back in number form", R"x(<rect id="m" x="0" width="10.50"/>)x", 1, 0,
       {{"m", "width=10.5"}, {"m", "height=-"}}},
      {"lengths move in their own unit", R"x(<rect id="m" x="5px" y="1in" width="2mm" height="auto"/>)x", 1, 96,
       {{"m", "x=6px"}, {"m", "y=2in"}, {"m", "width=2mm"}, {"m", "height=auto"}}},
      {"polygon", R"x(<polygon id="m" points="0,0 10,0 10,10"/>)x", 1, 2, {{"m", "points=1,2 11,2 11,12 "}}},
      {"polyline drops a lone number", R"x(<polyline id="m" points="0 0 1 1 7"/>)x", 1, 1,
       {{"m", "points=1,1 2,2 "}}},
      {"circle", R"x(<circle id="m" cx="1" cy="1" r="3.0"/>)x", 1, 2, {{"m", "cx=2"}, {"m", "cy=3"}, {"m", "r=3"}}},
      {"ellipse", R"x(<ellipse id="m" cx="1" rx="2" ry="1"/>)x", 1, 2,
       {{"m", "cx=2"}, {"m", "cy=2"}, {"m", "rx=2"}, {"m", "ry=1"}}},
      {"line", R"x(<line id="m" x1="0" y1="0" x2="5" y2="5"/>)x", 1, 2,
       {{"m", "x1=1"}, {"m", "y1=2"}, {"m", "x2=6"}, {"m", "y2=7"}}},
      {"use", R"x(<use id="m" href="#x"/>)x", 1, 2, {{"m", "x=1"}, {"m", "y=2"}}},
      {"image", R"x(<image id="m" x="1" y="1" width="4" height="4"/>)x", 1, 2, {{"m", "x=2"}, {"m", "y=3"}}},
      {"path keeps its command letters", R"x(<path id="m" d="M0 0 h10 v10 H0 z"/>)x", 5, 5,
       {{"m", "d=M5,5 h10 v10 H5 z"}}},
      {"text and its tspans", R"x(<text id="m" x="5"><tspan id="a" x="5 10 15">a</tspan><tspan id="b" y="2">b<tspan id="c" x="1">c</tspan></tspan></text>)x",
       1, 2, {{"m", "x=6"}, {"m", "y=2"}, {"a", "x=6 11 16"}, {"a", "y=-"}, {"b", "y=4"}, {"b", "x=-"}, {"c", "x=2"}}},
      {"text with a list of positions", R"x(<text id="m" x="1 2,3mm" y="3">t</text>)x", 1, 1,
       {{"m", "x=2 3 3.2645833333333334mm"}, {"m", "y=4"}}},
      {"singular transform moves by the world offset", R"x(<g transform="scale(0)"><rect id="m" x="1" y="1"/></g>)x", 3,
       4, {{"m", "x=4"}, {"m", "y=5"}}},
      {"skewed group", R"x(<g transform="matrix(1,0,1,1,0,0)"><rect id="m" x="0" y="0"/></g>)x", 0, 10,
       {{"m", "x=-10"}, {"m", "y=10"}}},
      {"zero offset normalises the numbers", R"x(<path id="m" d="M 0 0 L 1.50 2"/>)x", 0, 0, {{"m", "d=M0,0 L1.5,2 "}}},
  };
  // Each case gets a document and a transaction of its own, so no edit reaches the next one.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(svg(c.inner));
    Transaction tx(doc.scene(), "Move");
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("m"), c.dx, c.dy);
    // The id reported is that of the element asked for, even when tspans inside the text were
    // rewritten too.
    EXPECT_EQ(r.rewritten, std::vector<std::uint64_t>{doc.nid("m")});
    EXPECT_TRUE(r.fallback.empty());
    for (const auto& [id, expectation] : c.expected) {
      const std::string e = expectation;
      // The text is split at the first equals sign, so a value may itself contain one.
      const std::string name = e.substr(0, e.find('='));
      const std::string value = e.substr(e.find('=') + 1);
      // Read while the transaction is still open: the edits are visible in the tree at once.
      const auto actual = doc.attr(id, name);
      if (value == "-") {
        EXPECT_FALSE(actual.has_value()) << id << " " << name;
      } else {
        // The placeholder makes a missing attribute fail with a readable message instead of
        // reading an empty optional.
        EXPECT_EQ(actual.value_or("<absent>"), value) << id << " " << name;
      }
    }
    tx.commit();
  }
}

// Covers nodes that translate_node reports instead of rewriting. It adds no transform for them, so
// a caller has to move them itself, for instance with prepend_world_translate.
TEST(MoveGeometry, FallbackCases) {
  {
    SCOPED_TRACE("clipped group");
    Doc doc(svg(R"x(<clipPath id="c"/><g id="g" clip-path="url(#c)"><rect id="r" x="1"/></g>)x"));
    Transaction tx(doc.scene(), "Move");
    // A clip path stays where it is when coordinates inside the group change, so the rect would
    // slide under it. The group is handed back as a whole and the rect keeps x = 1.
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("g"), 5, 0);
    EXPECT_TRUE(r.rewritten.empty());
    EXPECT_EQ(r.fallback, std::vector<std::uint64_t>{doc.nid("g")});
    EXPECT_EQ(doc.attr("r", "x"), "1");
    EXPECT_TRUE(node_has_clip_or_mask_ref(doc.root(), doc.nid("g")));
  }
  {
    SCOPED_TRACE("clip reference that resolves to nothing");
    Doc doc(svg(R"x(<g id="g" clip-path="url(#c)"><rect id="r" x="1"/></g>)x"));
    Transaction tx(doc.scene(), "Move");
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("g"), 5, 0);
    // A reference without a target does not count as a clip, so the group is entered. The list
    // names the rect that was changed, not the group that was asked for.
    EXPECT_EQ(r.rewritten, std::vector<std::uint64_t>{doc.nid("r")});
    EXPECT_EQ(doc.attr("r", "x"), "6");
  }
  {
    SCOPED_TRACE("masked element deep inside");
    Doc doc(svg(R"x(<mask id="k"/><g id="g"><g><rect id="r" mask="url( '#k' )"/></g><rect id="s"/></g>)x"));
    EXPECT_TRUE(node_has_clip_or_mask_ref(doc.root(), doc.nid("g")));
    Transaction tx(doc.scene(), "Move");
    // One masked descendant is enough to keep the whole group from being rewritten, so the
    // unmasked rect s is not moved separately either. The mask is recognised although its
    // reference has quotes and spaces.
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("g"), 5, 0);
    EXPECT_TRUE(r.rewritten.empty());
    EXPECT_EQ(r.fallback, std::vector<std::uint64_t>{doc.nid("g")});
  }
  {
    SCOPED_TRACE("group with a rect and defs");
    Doc doc(svg(R"x(<g id="g"><rect id="r"/><defs id="d"/></g>)x"));
    Transaction tx(doc.scene(), "Move");
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("g"), 1, 1);
    EXPECT_EQ(r.rewritten, std::vector<std::uint64_t>{doc.nid("r")});
    // Here the definitions are listed as a fallback, unlike in the move command, which leaves them
    // out of its result.
    EXPECT_EQ(r.fallback, std::vector<std::uint64_t>{doc.nid("d")});
  }
  {
    SCOPED_TRACE("group holding only defs");
    Doc doc(svg(R"x(<g id="g"><defs id="d"/></g>)x"));
    Transaction tx(doc.scene(), "Move");
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("g"), 1, 1);
    EXPECT_TRUE(r.rewritten.empty());
    // When nothing inside could be rewritten, the group itself is added after its children, so
    // that the caller can move it as a whole.
    EXPECT_EQ(r.fallback, (std::vector<std::uint64_t>{doc.nid("d"), doc.nid("g")}));
  }
  {
    SCOPED_TRACE("unreadable path data");
    Doc doc(svg(R"x(<path id="p" d="5 5 L1 1"/>)x"));
    Transaction tx(doc.scene(), "Move");
    const RewriteResult r = translate_node(doc.root(), tx, doc.nid("p"), 1, 1);
    // Path data has to begin with a moveto. It is refused before anything is written, so the
    // attribute keeps its exact text.
    EXPECT_EQ(r.fallback, std::vector<std::uint64_t>{doc.nid("p")});
    EXPECT_EQ(doc.attr("p", "d"), "5 5 L1 1");
  }
  {
    SCOPED_TRACE("unknown node and non-element");
    Doc doc(svg("<!--c-->"));
    Transaction tx(doc.scene(), "Move");
    // An id without a node comes back as a fallback and does not stop the caller.
    EXPECT_EQ(translate_node(doc.root(), tx, 999, 1, 1).fallback, std::vector<std::uint64_t>{999});
    // The document's first child is the svg element, and the comment is the first node in it.
    const std::uint64_t comment = doc.root().children[0].children[0].nid;
    EXPECT_EQ(translate_node(doc.root(), tx, comment, 1, 1).fallback, std::vector<std::uint64_t>{comment});
    EXPECT_FALSE(node_has_clip_or_mask_ref(doc.root(), comment));
  }
}

TEST(MoveGeometry, PrependWorldTranslate) {
  // Element a has a scale of its own inside a rotated group, and b has neither a transform nor a
  // group around it.
  Doc doc(svg(R"x(<g transform="rotate(90)"><a id="a" transform="scale(3)"/></g><a id="b"/>)x"));
  Transaction tx(doc.scene(), "Move");
  // The translate is put in front of the element's own transform and so acts in the parent's
  // space. That is why the scale(3) does not reduce the 10 to a third.
  prepend_world_translate(doc.root(), tx, doc.nid("a"), 10, 0);
  // The parent's rotation maps (10, 0) in the world to (0, -10) in its space.
  EXPECT_EQ(doc.attr("a", "transform"), "translate(0,-10) scale(3)");
  prepend_world_translate(doc.root(), tx, doc.nid("b"), 1.5, -2);
  EXPECT_EQ(doc.attr("b", "transform"), "translate(1.5,-2)");
  // A zero offset adds no further translate, so repeated calls do not lengthen the attribute.
  prepend_world_translate(doc.root(), tx, doc.nid("b"), 0, 0);  // nothing
  EXPECT_EQ(doc.attr("b", "transform"), "translate(1.5,-2)");
}

TEST(MoveGeometry, SmallHelpers) {
  EXPECT_TRUE(is_single_number("5"));
  // Commas and spaces around the number are accepted, as is an exponent, but a unit or a second
  // number is not.
  EXPECT_TRUE(is_single_number(" ,-1.5e2, "));
  EXPECT_FALSE(is_single_number("5 10"));
  EXPECT_FALSE(is_single_number(""));
  EXPECT_FALSE(is_single_number("5px"));
  EXPECT_EQ(clip_reference_id("url(#c)"), "c");
  // The id ends at the first space even inside quotes. Without the # there is no reference, and
  // the result is empty.
  EXPECT_EQ(clip_reference_id("url( \"#c d\")"), "c");
  EXPECT_EQ(clip_reference_id("url(c)"), "");
  EXPECT_EQ(clip_reference_id("none"), "");

  Doc doc(svg(R"x(<g id="x"/><rect xml:id="y"/><rect id="x"/>)x"));
  // With two elements of the same id, the first in document order is returned: the group, not the
  // rect.
  const Node* first = find_element_by_id(doc.root(), "x");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->tag, ElementKind::g);
  EXPECT_NE(find_element_by_id(doc.root(), "y"), nullptr);  // local name "id"
  // An empty id finds nothing, rather than the first element that has no id.
  EXPECT_EQ(find_element_by_id(doc.root(), ""), nullptr);
}

// The move command on a whole selection, as the callers and svg-move use it.
TEST(MoveGeometry, CommandTranslatesWhatCannotBeRewritten) {
  // The selection holds a group with a rect, a switch, definitions and a group without drawable
  // content, and beside it a foreignObject. Of these, the rect alone can be moved by its
  // coordinates.
  Doc doc(svg(R"x(<g id="g"><rect id="r" x="0"/><switch id="s"><rect id="t" x="0"/></switch><defs id="d"/>)x"
              R"x(<g id="e"><defs/></g></g><foreignObject id="f"/>)x"));
  Transaction tx(doc.scene(), "Move");
  const RewriteResult r =
      move_nodes_by_rewriting(doc.root(), tx, {doc.nid("g"), doc.nid("f")}, 2, 3);
  // The selected group is in neither list, because its content was moved piece by piece.
  EXPECT_EQ(r.rewritten, std::vector<std::uint64_t>{doc.nid("r")});
  // The switch inside the moved group must not stay behind; the empty group
  // moves as a whole; definitions stay.
  EXPECT_EQ(r.fallback, (std::vector<std::uint64_t>{doc.nid("s"), doc.nid("e"), doc.nid("f")}));
  EXPECT_EQ(doc.attr("r", "x"), "2");
  EXPECT_EQ(doc.attr("s", "transform"), "translate(2,3)");
  // The switch carries its child along. Rewriting the child's x as well would move it twice.
  EXPECT_EQ(doc.attr("t", "x"), "0");
  EXPECT_EQ(doc.attr("d", "transform"), std::nullopt);
  EXPECT_EQ(doc.attr("f", "transform"), "translate(2,3)");
  tx.commit();
}

// Every document moved and undone gives back its bytes; redone, the moved
// bytes.
TEST(MoveGeometry, MoveThenUndoGivesTheOriginalBytes) {
  std::vector<std::filesystem::path> files;
  // Folders that do not exist are skipped, but at least one file has to be found in the end, or
  // the test would pass without having moved anything.
  for (const char* dir : {"scene/path/move", "scene/edit", "scene/roundtrip", "scene/hit"}) {
    const auto folder = tavelle::test::data_path(dir);
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().extension() == ".svg") files.push_back(e.path());
    }
  }
  // A directory is listed in no fixed order; sorting makes the files run in the same order
  // everywhere.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string original = tavelle::test::read_bytes(file);
    Doc doc(original);
    // Loading and writing has to return the file unchanged already. Without that, a difference
    // after the undo could not be put down to the move.
    ASSERT_EQ(doc.text(), original);
    Node* root_el = root_svg(doc.root());
    // A document without an svg element has nothing to move and ends here, after its round trip
    // was checked.
    if (root_el == nullptr) continue;
    std::vector<std::uint64_t> ids;
    for (const Node& c : root_el->children) {
      if (c.is_element() && !is_non_rendering(c)) ids.push_back(c.nid);
    }
    Transaction tx(doc.scene(), "Move");
    // Both numbers are exact in binary, and the fraction and the sign make the rewritten numbers
    // differ in form from whole positive ones.
    move_nodes_by_rewriting(doc.root(), tx, ids, 7.25, -3);
    tx.commit();
    const std::string moved = doc.text();
    // The moved text is kept first, because the redo has to reproduce it exactly, not just the
    // same geometry.
    doc.scene().undo();
    EXPECT_EQ(doc.text(), original);
    doc.scene().redo();
    EXPECT_EQ(doc.text(), moved);
  }
}

// One command finds the siblings it moves one after another and shares their
// parent's transform; the text must not depend on the order of the ids or
// on moving them one command each (ids skipping siblings, a parent holding
// many non-elements between them, a fallback between them, nested parents).
TEST(MoveGeometry, SiblingsMoveAlikeInAnyOrderAndOneCommandEach) {
  const std::string in = svg(
      R"x(<clipPath id="cp"><rect width="1" height="1"/></clipPath>)x"
      R"x(<rect id="a" x="1" y="1"/> <g id="g" transform="translate(5,0) scale(2)"> <rect id="b" x="1" y="2"/>)x"
      R"x( <circle id="c" cx="1" r="2"/><!--1--><!--2--><!--3--><!--4--><!--5--> <text id="t" x="3">t</text>)x"
      R"x(<rect id="k" x="0" clip-path="url(#cp)"/><g id="h" transform="rotate(90)"><rect id="d" y="1"/></g>)x"
      R"x(<path id="p" d="M0 0 L1 1"/></g><circle id="e" cx="2" r="1"/>)x");
  // Listed in document order. The groups g and h are left out, so their children are moved one at
  // a time and have to share the right parent transform.
  const char* names[] = {"a", "b", "c", "t", "k", "d", "p", "e"};
  // Returns the text after moving: mode 0 takes the ids in order, mode 1 reversed, and mode 2 with
  // one call per id. The document is built anew for each mode, so the results are independent.
  auto moved = [&](int mode) {
    Doc doc(in);
    std::vector<std::uint64_t> ids;
    for (const char* n : names) ids.push_back(doc.nid(n));
    if (mode == 1) std::reverse(ids.begin(), ids.end());
    Transaction tx(doc.scene(), "Move");
    // The separate calls still share one transaction, so the single undo below takes them back
    // together.
    if (mode == 2) {
      for (std::uint64_t id : ids) move_nodes_by_rewriting(doc.root(), tx, {id}, 3, -4);
    } else {
      move_nodes_by_rewriting(doc.root(), tx, ids, 3, -4);
    }
    tx.commit();
    std::string text = doc.text();
    doc.scene().undo();
    EXPECT_EQ(doc.text(), in);
    return text;
  };
  const std::string in_order = moved(0);
  // Without this check, three moves that did nothing would also agree with one another.
  EXPECT_NE(in_order, in);
  EXPECT_EQ(moved(1), in_order);
  EXPECT_EQ(moved(2), in_order);
  // The group's scale(2) halves the offset (3, -4) to (1.5, -2), and its translate(5,0) has no
  // effect on a distance. So b goes from (1, 2) to (2.5, 0).
  EXPECT_NE(in_order.find(R"x(<rect id="b" x="2.5" y="0")x"), std::string::npos) << in_order;
  // The clipped rect is the fallback among the siblings: its x stays 0, and it gets the same
  // halved offset as a translate.
  EXPECT_NE(in_order.find(R"x(<rect id="k" x="0" clip-path="url(#cp)" transform="translate(1.5,-2)")x"),
            std::string::npos)
      << in_order;
}

// Pins the exact output for a stored drawing. A change in how numbers or attributes are written
// fails here even if the drawing looks the same, and then the expected file has to be changed
// along with it.
TEST(MoveGeometry, MovedDocumentMatchesExpectedBytes) {
  const std::string in = tavelle::test::read_bytes(tavelle::test::data_path("scene/path/move/mixed.svg"));
  const std::string expected =
      tavelle::test::read_bytes(tavelle::test::data_path("scene/path/move/mixed.moved.svg.txt"));
  Doc doc(in);
  std::vector<std::uint64_t> ids;
  for (const Node& c : root_svg(doc.root())->children) {
    // The same selection as in the undo test: the direct children that are elements and draw
    // something.
    if (c.is_element() && !is_non_rendering(c)) ids.push_back(c.nid);
  }
  Transaction tx(doc.scene(), "Move");
  move_nodes_by_rewriting(doc.root(), tx, ids, 10, 5);
  tx.commit();
  EXPECT_EQ(doc.text(), expected);
}

}  // namespace
}  // namespace svgscene
