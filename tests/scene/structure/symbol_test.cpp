/*
 * Runs the symbol commands on small inline documents and compares the tree, the markup and the
 * undo state afterwards. Creating a symbol takes the selected artwork into a defs and leaves one
 * instance in its place; deleting, duplicating and renaming start from a shared document with
 * three symbols and their instances. Scenes are changed in place, so the tests look nodes up again
 * by id after a command. A refused command has to leave the text and the undo history alone.
 */
#include "scene/structure/symbol.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/structure/structure_helpers.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using SymbolIds = std::vector<std::string>;
using Nids = std::vector<std::uint64_t>;

// The content follows the title of layer L. The defs D already holds a gradient, so a new symbol
// has an existing place to go and its position among the siblings shows.
std::string symbol_layer_doc(std::string_view content) {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg"><defs id="D"><linearGradient id="lg"/></defs><g id="L"><title>1</title>)~" +
         std::string(content) + "</g></svg>";
}

// The attributes x, y, width, height of the instance and the symbol's viewBox.
struct Placement {
  // Kept as attribute text, not numbers, so a comparison also pins the rounding and the format,
  // such as 0.333.
  std::string view_box, x, y, w, h;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// GoogleTest prints a failed Placement comparison through this operator.
std::ostream& operator<<(std::ostream& o, const Placement& p) {
  return o << p.view_box << " / " << p.x << " " << p.y << " " << p.w << " " << p.h;
}

// Both lookups are dereferenced without a check, so assert r.ok before calling this.
Placement placement(const Scene& s, const CreateSymbolResult& r) {
  const Node& sym = *find_node(s.root(), r.symbol);
  const Node& use = *find_node(s.root(), r.instance);
  return {get_attr(sym, "viewBox"), get_attr(use, "x"), get_attr(use, "y"), get_attr(use, "width"),
          get_attr(use, "height")};
}

TEST(CreateSymbol, TwoRectanglesBecomeOneInstanceInPlace) {
  Scene s(parse_document(symbol_layer_doc(
      R"~(<circle id="under" r="1"/><rect id="a" width="10" height="10"/><rect id="b" x="20" width="10" height="10" fill='red'/><circle id="over" r="1"/>)~")));
  // The ids are passed in reverse, yet the copies below stand in document order, a before b.
  const CreateSymbolResult r = create_symbol(s, {nid_of(s, "b"), nid_of(s, "a")}, "svg_1", "svg_2", "Symbol");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(s.undoLabel(), "Create Symbol");
  EXPECT_EQ(s.selection_, Nids{r.instance});
  EXPECT_EQ(child_ids(s, "L"), (SymbolIds{"[title]", "under", "svg_2", "over"}));
  EXPECT_EQ(child_ids(s, "D"), (SymbolIds{"lg", "svg_1"}));
  // The copies keep their ids (and their markup): references to the artwork
  // still resolve now that the originals are gone.
  EXPECT_EQ(serialize_node(node_of(s, "svg_1")),
            R"~(<symbol id="svg_1" viewBox="0 0 30 10" overflow="visible"><title>Symbol</title>)~"
            R"~(<rect id="a" width="10" height="10"/><rect id="b" x="20" width="10" height="10" fill='red'/></symbol>)~");
  // x, y, width and height repeat the viewBox 0 0 30 10, so the instance maps the symbol onto
  // itself without scaling or shifting. The reference is written both as xlink:href and as href.
  EXPECT_EQ(serialize_node(node_of(s, "svg_2")),
            R"~(<use id="svg_2" xlink:href="#svg_1" href="#svg_1" x="0" y="0" width="30" height="10"/>)~");
}

TEST(CreateSymbol, Bounds) {
  struct Case {
    const char* content;
    Placement want;
  };
  // The box is rounded to three decimals and each side is at least 1: the flat line gets height 1,
  // and the rect scaled to a third of a unit gets a full unit square. Text adds no bounds here, so
  // it falls back to the unit square at the origin. The element's own transform counts, which puts
  // the translated rect at x 100.
  const std::vector<Case> cases = {
      {R"~(<line id="e" x1="0" y1="5" x2="10" y2="5"/>)~", {"0 5 10 1", "0", "5", "10", "1"}},
      {R"~(<text id="e" x="40" y="40">hi</text>)~", {"0 0 1 1", "0", "0", "1", "1"}},
      {R"~(<rect id="e" width="10" height="10" transform="translate(100,0)"/>)~", {"100 0 10 10", "100", "0", "10", "10"}},
      {R"~(<rect id="e" width="1" height="1" transform="scale(0.3333333333)"/>)~", {"0 0 1 1", "0", "0", "1", "1"}},
      {R"~(<rect id="e" x="0.3333333" width="1.5" height="2"/>)~", {"0.333 0 1.5 2", "0.333", "0", "1.5", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Scene s(parse_document(symbol_layer_doc(c.content)));
    const CreateSymbolResult r = create_symbol(s, {nid_of(s, "e")}, "S", "U", "");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(placement(s, r), c.want);
    EXPECT_EQ(symbol_name(node_of(s, "S")), "S");  // an empty title names it after its id
  }
}

TEST(CreateSymbol, CopyKeepsItsTransformAndIds) {
  Scene s(parse_document(symbol_layer_doc(
      R"~(<g id="grp"><path id="p1" d="M0 0L5 5" transform="translate(100,0)"/></g><use id="ref" href="#p1"/>)~")));
  const CreateSymbolResult r = create_symbol(s, {nid_of(s, "grp")}, "S", "U", "Symbol");
  ASSERT_TRUE(r.ok);
  // A group has no geometry of its own: the box stays the unit square, and
  // the identity mapping still shows the copy where it was.
  EXPECT_EQ(placement(s, r), (Placement{"0 0 1 1", "0", "0", "1", "1"}));
  // The reference that pointed at the moved path finds its copy.
  const Node* p1 = find_element_by_id(s.root(), "p1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(get_attr(*p1, "transform"), "translate(100,0)");
  // Searching inside S by node id proves that the p1 found first is the one in the symbol, not an
  // original left behind in the layer.
  EXPECT_NE(find_node(node_of(s, "S"), p1->nid), nullptr);
}

TEST(CreateSymbol, ElementsFromOtherSpacesKeepTheirPlace) {
  // The instance stands in L (translated by 5); the copy of the rectangle
  // from the scaled layer must draw where it did.
  Scene s(parse_document(
      R"~(<svg><g id="L" transform="translate(5,0)"><title>1</title><rect id="a" width="10" height="10"/></g>)~"
      R"~(<g id="M" transform="scale(2)"><title>2</title><rect id="b" x="10" width="10" height="10" transform="translate(1,1)"/></g></svg>)~"));
  // b is named first, but the instance lands in L, the layer of a, which comes first in document
  // order.
  const CreateSymbolResult r = create_symbol(s, {nid_of(s, "b"), nid_of(s, "a")}, "S", "U", "Symbol");
  ASSERT_TRUE(r.ok);
  // a already lived in L's space, so its copy needs no transform.
  EXPECT_EQ(get_attr(node_of(s, "a"), "transform"), "");
  // scale(2)·translate(1,1) seen from translate(5,0): matrix(2,0,0,2,-3,2).
  EXPECT_EQ(get_attr(node_of(s, "b"), "transform"), "matrix(2,0,0,2,-3,2)");
  // b covers x 17..37, y 2..22 in L's space.
  EXPECT_EQ(placement(s, r), (Placement{"0 0 37 22", "0", "0", "37", "22"}));
  EXPECT_EQ(child_ids(s, "L"), (SymbolIds{"[title]", "U"}));
  // The new defs went in as the root's first child.
  EXPECT_EQ(child_ids(s), (SymbolIds{"[defs]", "L", "M"}));
}

TEST(CreateSymbol, NewDefsDoesNotShiftTheInstance) {
  // b is at index 1. The new defs goes in at index 0 and shifts everything by one, so the instance
  // has to end at index 2; using the old index would put it before a.
  Scene s(parse_document(R"~(<svg><rect id="a" width="1" height="1"/><rect id="b" width="1" height="1"/><rect id="c"/></svg>)~"));
  const CreateSymbolResult r = create_symbol(s, {nid_of(s, "b")}, "S", "U", "Symbol");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(child_ids(s), (SymbolIds{"[defs]", "a", "U", "c"}));
}

TEST(CreateSymbol, NestedSelectionIsCopiedOnce) {
  Scene s(parse_document(symbol_layer_doc(R"~(<g id="grp"><rect id="inner" width="1" height="1"/></g>)~")));
  // inner lies within grp, so copying both would put it into the symbol twice. Only the outermost
  // selected element is taken.
  const CreateSymbolResult r = create_symbol(s, {nid_of(s, "inner"), nid_of(s, "grp")}, "S", "U", "Symbol");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(child_ids(s, "S"), (SymbolIds{"[title]", "grp"}));
  EXPECT_EQ(child_ids(s, "grp"), SymbolIds{"inner"});
}

TEST(CreateSymbol, Refusals) {
  const std::string doc = symbol_layer_doc(R"~(<rect id="a" width="1" height="1"/> )~");
  Scene s(parse_document(doc));
  s.selection_ = {nid_of(s, "a")};
  // The trailing blank in the layer is a text node with an id of its own, which lets the test
  // select something that is not an element.
  const std::uint64_t blank = node_of(s, "L").children.back().nid;
  EXPECT_EQ(create_symbol(s, {}, "S", "U", "x").error, "empty selection");
  EXPECT_EQ(create_symbol(s, {blank, 987654}, "S", "U", "x").error, "empty selection");
  // The document element and the defs hold the symbol itself.
  EXPECT_EQ(create_symbol(s, {scene_svg_root(s)->nid, nid_of(s, "D")}, "S", "U", "x").error, "empty selection");
  EXPECT_EQ(create_symbol(s, {nid_of(s, "a")}, "", "U", "x").error, "empty symbol id");
  EXPECT_EQ(text_of(s), doc);
  EXPECT_FALSE(s.canUndo());
  EXPECT_EQ(s.selection_, Nids{nid_of(s, "a")});
}

// The three symbols differ in what the commands must handle: s has two titles, t holds an instance
// of s, and untitled has no title. The uses in L refer to s through xlink:href, through href, and
// through an href with a leading blank.
constexpr const char* kSymbols =
    R"~(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><defs id="D">)~"
    R"~(<symbol id="s" viewBox="0 0 1 1"><title>Old</title><title>Second</title><rect id="sr" width="1" height="1"/></symbol>)~"
    R"~(<symbol id="t"><use id="nested" href="#s"/></symbol><symbol id="untitled"><rect/></symbol></defs>)~"
    R"~(<g id="L"><title>1</title><use id="u1" xlink:href="#s"/><use id="u2" href="#s"/><use id="spaced" href=" #s"/><use id="other" href="#t"/></g></svg>)~";

TEST(DeleteSymbol, RemovesEveryInstance) {
  Scene s(parse_document(kSymbols));
  s.selection_ = {nid_of(s, "u1")};
  // A use is not a symbol, and the next id is in no tree; both are refused before the real
  // deletion.
  EXPECT_FALSE(delete_symbol(s, nid_of(s, "u1")));
  EXPECT_FALSE(delete_symbol(s, 987654));
  ASSERT_TRUE(delete_symbol(s, nid_of(s, "s")));
  EXPECT_EQ(s.undoLabel(), "Delete Symbol");
  EXPECT_TRUE(s.selection_.empty());
  // References are compared as written, so the one with the leading blank is not taken for an
  // instance of s and stays.
  EXPECT_EQ(child_ids(s, "L"), (SymbolIds{"[title]", "spaced", "other"}));
  // The instance nested in another symbol goes too, while t itself remains.
  EXPECT_EQ(child_ids(s, "t"), SymbolIds{});
  EXPECT_EQ(child_ids(s, "D"), (SymbolIds{"t", "untitled"}));
  s.undo();
  EXPECT_EQ(text_of(s), std::string(kSymbols));
  // Undo brings back the selection along with the markup, although the selected instance had been
  // deleted.
  EXPECT_EQ(s.selection_, Nids{nid_of(s, "u1")});
}

TEST(DuplicateSymbol, CopyWithNewIdAndTitle) {
  Scene s(parse_document(kSymbols));
  s.selection_ = {nid_of(s, "u1")};
  const std::uint64_t copy = duplicate_symbol(s, nid_of(s, "s"), "svg_9", "");
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(s.undoLabel(), "Duplicate Symbol");
  EXPECT_EQ(s.selection_, Nids{nid_of(s, "u1")});
  // The copy goes in directly behind its source, not at the end of the defs.
  EXPECT_EQ(child_ids(s, "D"), (SymbolIds{"s", "svg_9", "t", "untitled"}));
  // One new title replaces both old ones and, being empty, falls back to the new id. The inner
  // rect loses its id sr, which would otherwise occur twice in the document.
  EXPECT_EQ(serialize_node(*find_node(s.root(), copy)),
            R"~(<symbol id="svg_9" viewBox="0 0 1 1"><title>svg_9</title><rect width="1" height="1"/></symbol>)~");
  EXPECT_NE(duplicate_symbol(s, nid_of(s, "untitled"), "svg_10", "A<B"), 0u);
  // symbol_name returns the stored markup text, so the character comes back escaped.
  EXPECT_EQ(symbol_name(node_of(s, "svg_10")), "A&lt;B");
}

TEST(DuplicateSymbol, Refusals) {
  Scene s(parse_document(kSymbols));
  // sr is the id of a rect, not of a symbol: a new id has to be unused among other elements as
  // well.
  EXPECT_EQ(duplicate_symbol(s, nid_of(s, "s"), "sr", "x"), 0u);  // id in use
  EXPECT_EQ(duplicate_symbol(s, nid_of(s, "s"), "", "x"), 0u);
  EXPECT_EQ(duplicate_symbol(s, nid_of(s, "u1"), "n", "x"), 0u);
  EXPECT_EQ(text_of(s), std::string(kSymbols));
  EXPECT_FALSE(s.canUndo());
}

TEST(RenameSymbol, ReplacesTheFirstTitle) {
  Scene s(parse_document(kSymbols));
  // The present name, an empty name and a node that is not a symbol are all refused without an
  // undo step.
  EXPECT_FALSE(rename_symbol(s, nid_of(s, "s"), "Old"));
  EXPECT_FALSE(rename_symbol(s, nid_of(s, "s"), ""));
  EXPECT_FALSE(rename_symbol(s, nid_of(s, "u1"), "X"));
  EXPECT_FALSE(s.canUndo());
  ASSERT_TRUE(rename_symbol(s, nid_of(s, "s"), "A & B"));
  EXPECT_EQ(s.undoLabel(), "Symbol Options");
  EXPECT_EQ(symbol_name(node_of(s, "s")), "A &amp; B");
  // The stored title is escaped and the argument is plain, yet they count as equal, so the history
  // stays at one step.
  EXPECT_FALSE(rename_symbol(s, nid_of(s, "s"), "A & B"));
  EXPECT_EQ(s.history().size(), 1u);
  // Only the first title is replaced; the second stays as it was.
  EXPECT_EQ(child_ids(s, "s"), (SymbolIds{"[title]", "[title]", "sr"}));
  ASSERT_TRUE(rename_symbol(s, nid_of(s, "untitled"), "N"));
  // A symbol without a title gets one as its first child.
  EXPECT_EQ(serialize_node(node_of(s, "untitled")), R"~(<symbol id="untitled"><title>N</title><rect/></symbol>)~");
}

}  // namespace
}  // namespace svgscene
