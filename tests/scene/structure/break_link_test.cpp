/*
 * Tests replacing a `use` element with a group that holds a copy of what it refers to. The wrapper
 * takes over the instance's id, remaining attributes and place among its siblings, and gets a
 * transform that reproduces the instance's position and viewBox scaling. Copies lose their ids, so
 * references still reach the original in the symbol. Instances that cannot be resolved are
 * skipped, and the command fails only if none could be replaced.
 */
#include "scene/structure/break_link.h"

#include <gtest/gtest.h>

#include "scene/core/writer.h"
#include "scene/structure/structure_helpers.h"
#include "scene/structure/symbol.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using BreakLinkIds = std::vector<std::string>;
using Nids = std::vector<std::uint64_t>;

// The instance sits between "under" and "over" so that its place in the drawing order can be
// checked. The xlink namespace is declared for the instance that uses `xlink:href`.
std::string break_link_doc_with(std::string_view symbol, std::string_view use) {
  return R"~(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)~" + std::string(symbol) +
         R"~(</defs><g id="L"><title>1</title><rect id="under"/>)~" + std::string(use) + R"~(<rect id="over"/></g></svg>)~";
}

// Breaks the link of the element with id "u" and answers the wrapper's markup.
std::string broken(std::string_view symbol, std::string_view use) {
  Scene s(parse_document(break_link_doc_with(symbol, use)));
  const CommandResult r = break_link_to_symbol(s, {nid_of(s, "u")});
  // A failure is returned as text, so a failed case shows the reason in the comparison instead of
  // throwing at the `at(0)` below.
  if (!r.ok) return "error: " + r.error;
  return serialize_node(*find_node(s.root(), r.nids.at(0)));
}

TEST(BreakLink, PlacementAndViewBoxMapping) {
  struct Case {
    const char* symbol;
    const char* use;
    const char* want_transform;  // nullptr: no transform
  };
  // The default fit takes the smaller scale and centres the rest: 10 by 10 in 100 by 50 gives
  // min(10, 5) = 5, and the spare 50 puts 25 on the left. "slice" takes the larger scale, 10, and
  // "none" scales each axis by itself. A viewBox origin of 100 adds translate(-100,0). Identity
  // parts are left out, scales keep three decimals (1/3 becomes 0.333), and a viewBox of three
  // numbers is ignored.
  const std::vector<Case> cases = {
      {R"~(<symbol id="s" viewBox="0 0 10 5"><rect/></symbol>)~", R"~(<use id="u" href="#s" x="10" y="20" width="100" height="50"/>)~",
       "translate(10,20) scale(10)"},
      {R"~(<symbol id="s" viewBox="0 0 10 10"><rect/></symbol>)~", R"~(<use id="u" href="#s" x="10" y="20" width="100" height="50"/>)~",
       "translate(10,20) translate(25,0) scale(5)"},
      {R"~(<symbol id="s" viewBox="0,0,10,10" preserveAspectRatio="none"><rect/></symbol>)~",
       R"~(<use id="u" href="#s" x="10" y="20" width="100" height="50"/>)~", "translate(10,20) scale(10,5)"},
      {R"~(<symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="xMinYMin slice"><rect/></symbol>)~",
       R"~(<use id="u" href="#s" x="10" y="20" width="100" height="50"/>)~", "translate(10,20) scale(10)"},
      {R"~(<symbol id="s" viewBox="100 0 30 10"><rect/></symbol>)~", R"~(<use id="u" href="#s" x="100" y="0" width="30" height="10"/>)~",
       "translate(100,0) translate(-100,0)"},
      {R"~(<symbol id="s" viewBox="0 0 10 10" width="20" height="20"><rect/></symbol>)~", R"~(<use id="u" href="#s"/>)~",
       "scale(2)"},
      {R"~(<symbol id="s" viewBox="0 0 10 10"><rect/></symbol>)~", R"~(<use id="u" href="#s" transform="rotate(45)" x="5"/>)~",
       "rotate(45) translate(5,0)"},
      {R"~(<symbol id="s" viewBox="0 0 3 3"><rect/></symbol>)~", R"~(<use id="u" href="#s" width="1" height="1"/>)~",
       "scale(0.333)"},
      {R"~(<symbol id="s" viewBox="0 0 10"><rect/></symbol>)~", R"~(<use id="u" href="#s" width="1" height="1"/>)~", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    Scene s(parse_document(break_link_doc_with(c.symbol, c.use)));
    const CommandResult r = break_link_to_symbol(s, {nid_of(s, "u")});
    ASSERT_TRUE(r.ok) << r.error;
    const Node& g = *find_node(s.root(), r.nids.at(0));
    // The attribute must be missing altogether when there is nothing to place, so the pointer is
    // tested instead of comparing with an empty string.
    if (c.want_transform == nullptr)
      EXPECT_EQ(find_attr(g, "transform"), nullptr);
    else
      EXPECT_EQ(get_attr(g, "transform"), c.want_transform);
  }
}

// In the first case a 10 by 10 viewBox fills a 10 by 10 instance at the origin, so no transform is
// written. The second needs an inner group, because the symbol's class and style must not mix with
// the instance's own attributes. In the last, width and height have no effect since the target is
// not a symbol.
TEST(BreakLink, WrapperMarkup) {
  // The instance's own attributes move to the wrapper, placement last; the
  // symbol's title and ids stay behind.
  EXPECT_EQ(broken(R"~(<symbol id="s" viewBox="0 0 10 10" overflow="visible"><title>T</title><desc>d</desc> <rect id="r" width="10" height="10"/><!--c--></symbol>)~",
                   R"~(<use id="u" class="k" xlink:href="#s" x="0" y="0" width="10" height="10" fill="red"/>)~"),
            R"~(<g id="u" class="k" fill="red"><rect width="10" height="10"/></g>)~");
  // Attributes of the symbol other than its viewport ones wrap the copies.
  EXPECT_EQ(broken(R"~(<symbol id="s" class="c" style="opacity:.5"><rect id="r"/></symbol>)~", R"~(<use id="u" href="#s" x="5"/>)~"),
            R"~(<g id="u" transform="translate(5,0)"><g class="c" style="opacity:.5"><rect/></g></g>)~");
  // Any other target is copied whole, with its own transform, without its id.
  EXPECT_EQ(broken(R"~(<path id="p" d="M0 0" transform="scale(3)"/>)~", R"~(<use id="u" href="#p" width="50" height="50"/>)~"),
            R"~(<g id="u"><path d="M0 0" transform="scale(3)"/></g>)~");
}

TEST(BreakLink, UnresolvableInstances) {
  // In order: an empty fragment, an empty reference, a reference into another document, an unknown
  // id, the instance itself, and a symbol holding nothing but a title and description.
  for (const char* use : {R"~(<use id="u" href="#"/>)~", R"~(<use id="u" href=""/>)~", R"~(<use id="u" href="other.svg#s"/>)~",
                          R"~(<use id="u" href="#missing"/>)~", R"~(<use id="u" href="#u"/>)~", R"~(<use id="u" href="#e"/>)~"}) {
    SCOPED_TRACE(use);
    const std::string doc = break_link_doc_with(R"~(<symbol id="s"><rect/></symbol><symbol id="e"><title>t</title><desc>d</desc></symbol>)~", use);
    Scene s(parse_document(doc));
    const CommandResult r = break_link_to_symbol(s, {nid_of(s, "u")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no resolvable symbol instance");
    EXPECT_EQ(text_of(s), doc);
    EXPECT_FALSE(s.canUndo());
  }
  Scene s(parse_document(break_link_doc_with("", "")));
  // A selection without an instance gets a different message from one whose instances cannot be
  // resolved, so callers can tell the two apart.
  EXPECT_EQ(break_link_to_symbol(s, {nid_of(s, "under")}).error, "no symbol instance in the selection");
  EXPECT_EQ(break_link_to_symbol(s, {}).error, "no symbol instance in the selection");
  EXPECT_FALSE(s.canUndo());
}

// One instance that cannot be resolved does not stop the others: "bad" stays as a `use` while u2
// and u are replaced. Spaces around the reference " #s " are accepted, and the selected rectangle
// inside the symbol is ignored.
TEST(BreakLink, SeveralInstancesSkippingBadOnes) {
  const std::string doc = break_link_doc_with(R"~(<symbol id="s"><rect id="r" width="1" height="1"/></symbol>)~",
                                   R"~(<use id="u2" href="#s" x="1"/><use id="bad" href="#nope"/><use id="u" href=" #s "/>)~");
  Scene s(parse_document(doc));
  s.selection_ = {nid_of(s, "under")};
  const CommandResult r = break_link_to_symbol(s, {nid_of(s, "u"), nid_of(s, "bad"), nid_of(s, "u2"), nid_of(s, "r")});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.changed, 2);
  // Results follow document order, so u2 comes first although u was selected first. The wrappers
  // are found under the ids of the instances they replaced.
  EXPECT_EQ(r.nids, (Nids{nid_of(s, "u2"), nid_of(s, "u")}));
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Break Link to Symbol");
  EXPECT_EQ(child_ids(s, "L"), (BreakLinkIds{"[title]", "under", "u2", "bad", "u", "over"}));
  EXPECT_EQ(local_name(node_of(s, "u").name), "g");
  // Only the symbol's rectangle carries the id.
  EXPECT_EQ(find_element_by_id(s.root(), "r"), &node_of(s, "s").children[0]);
  // Undo brings back the selection held before the command along with the text.
  s.undo();
  EXPECT_EQ(text_of(s), doc);
  EXPECT_EQ(s.selection_, Nids{nid_of(s, "under")});
}

// The selection starts at x 100, so the new symbol's viewBox starts there and its instance is
// placed there too. After breaking the link the two translations cancel, and the shapes keep their
// original coordinates and appear where they began.
TEST(BreakLink, UndoesCreateSymbolVisually) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><rect id="a" x="100" width="10" height="10"/><circle id="b" cx="120" cy="5" r="5"/></g></svg>)~"));
  const CreateSymbolResult c = create_symbol(s, {nid_of(s, "a"), nid_of(s, "b")}, "S", "U", "Symbol");
  ASSERT_TRUE(c.ok);
  const CommandResult r = break_link_to_symbol(s, {c.instance});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(serialize_node(node_of(s, "U")),
            R"~(<g id="U" transform="translate(100,0) translate(-100,0)"><rect x="100" width="10" height="10"/><circle cx="120" cy="5" r="5"/></g>)~");
}

}  // namespace
}  // namespace svgscene
