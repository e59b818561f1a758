/*
 * Checks attribute lookup, element kinds, the blanks kept before an attribute, copying and moving
 * of nodes, and the preorder walk. Nodes come from parsing a short markup or are built by hand,
 * and the tests then look at fields or at the text written back. That text shows a loss of quotes,
 * blanks or structure which single fields would not. Lookups go by the part of a stored name after
 * its last colon. Copies, moves and destruction are also run on a chain too deep for recursion.
 */
#include "scene/core/node.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "util/concat.h"

namespace svgscene {
namespace {

// Gives back a copy, because the document goes away at the end of the call. at(0) throws if the
// markup yields no node, so a bad test string does not read past the list.
Node element_from(std::string_view markup) {
  Document d = parse_document(markup);
  return d.root.children.at(0);
}

TEST(LocalName, TextAfterLastColon) {
  EXPECT_EQ(local_name("xlink:href"), "href");
  EXPECT_EQ(local_name("a:b:c"), "c");
  EXPECT_EQ(local_name("href"), "href");
  EXPECT_EQ(local_name("se:"), "");
  EXPECT_EQ(local_name(""), "");
}

// Both attributes have the local name href, and the first one in the document wins, whichever of
// them has the prefix. Swapping their order swaps the result.
TEST(AttrLookup, MatchesLocalNameFirstInDocumentOrder) {
  const Node a = element_from(R"(<use xlink:href="#x" href="#y"/>)");
  const Node b = element_from(R"(<use href="#y" xlink:href="#x"/>)");
  EXPECT_EQ(href(a), "#x");
  EXPECT_EQ(href(b), "#y");
  // The query is not reduced to its local name.
  EXPECT_EQ(get_attr(a, "xlink:href"), "");
  // Only stored names are cut to their local part. The query is compared whole, so one with a
  // colon does not match even the attribute written that way.
  EXPECT_EQ(find_attr(a, "xlink:href"), nullptr);
  ASSERT_NE(find_attr(a, "href"), nullptr);
  EXPECT_EQ(find_attr(a, "href")->name, "xlink:href");
}

// get_attr gives an empty string both for a missing attribute and for an empty one;
// find_attr_value tells them apart. An attribute written without a value counts as present with an
// empty one.
TEST(AttrLookup, EmptyValueIsPresentMissingIsNot) {
  const Node n = element_from(R"(<rect id="" bare/>)");
  ASSERT_TRUE(find_attr_value(n, "id").has_value());
  EXPECT_EQ(*find_attr_value(n, "id"), "");
  EXPECT_FALSE(find_attr_value(n, "class").has_value());
  ASSERT_TRUE(find_attr_value(n, "bare").has_value());
  EXPECT_EQ(*find_attr_value(n, "bare"), "");
  // Non-elements have no attributes.
  Node text;
  text.kind = NodeKind::text;
  text.text = "x";
  EXPECT_EQ(get_attr(text, "id"), "");
}

TEST(AttrLookup, NonConstFindAllowsEditing) {
  Node n = element_from(R"(<rect width="1"/>)");
  Attr* a = find_attr(n, "width");
  ASSERT_NE(a, nullptr);
  // The pointer leads into the node's own list, so the change is seen at once by the next lookup.
  // It must not be kept across a change to that list.
  a->value = "2";
  EXPECT_EQ(get_attr(n, "width"), "2");
}

TEST(AttrNumber, LeadingDecimalNumberOrFallback) {
  struct Case {
    const char* value;
    double expected;
  };
  // The fallback of -1 stands for "no number at the start". "0x10" gives 0 and not -1, because the
  // digit 0 is a number and reading stops at the x. In "1e" the exponent has no digits, so just
  // the 1 counts.
  const Case cases[] = {
      {"12.5px", 12.5}, {" 7", 7},      {"1e2", 100},   {"\t\n-3.5em", -3.5}, {"+4", 4},
      {".5", 0.5},      {"1e", 1},      {"", -1},       {"abc", -1},          {"inf", -1},
      {"nan", -1},      {"-", -1},      {".", -1},      {"  ", -1},           {"0x10", 0},
  };
  for (const Case& c : cases) {
    Node n;
    Attr a;
    a.name = "v";
    a.has_value = true;
    a.value = c.value;
    n.attrs.push_back(a);
    EXPECT_DOUBLE_EQ(attr_number(n, "v", -1), c.expected) << "value '" << c.value << "'";
  }
  Node none;
  // A missing attribute gives the fallback too, just like a value without a number.
  EXPECT_EQ(attr_number(none, "v", 42), 42);
}

// The prefix is dropped before the lookup, and case matters. Beginning with "fe" is not enough for
// a filter primitive: "feature" and the bare "fe" stay other.
TEST(ElementKindTable, LooksUpLocalNameExactly) {
  struct Case {
    const char* name;
    ElementKind kind;
  };
  const Case cases[] = {
      {"svg", ElementKind::svg},
      {"rect", ElementKind::rect},
      {"svg:rect", ElementKind::rect},
      {"linearGradient", ElementKind::linearGradient},
      {"meshpatch", ElementKind::meshpatch},
      {"feFlood", ElementKind::filter_primitive},
      {"feGaussianBlur", ElementKind::filter_primitive},
      {"fe", ElementKind::other},
      {"feature", ElementKind::other},
      {"FEFlood", ElementKind::other},
      {"Rect", ElementKind::other},
      {"lineargradient", ElementKind::other},
      {"symbol", ElementKind::other},
      {"", ElementKind::other},
      {"se:title", ElementKind::other},
  };
  for (const Case& c : cases) EXPECT_EQ(element_kind(c.name), c.kind) << c.name;
}

TEST(ElementKindTable, DisplayNames) {
  // Each value from 0 to 22 must have a name that leads back to it, so the names and the lookup
  // have to change together. A kind added with a value of 23 or more is not reached until this
  // bound is raised.
  for (std::uint32_t v = 0; v < 23; ++v) {
    const auto kind = static_cast<ElementKind>(v);
    EXPECT_EQ(element_kind(element_kind_name(kind)), kind) << v;
  }
  EXPECT_EQ(element_kind_name(ElementKind::clipPath), "clipPath");
  EXPECT_EQ(element_kind_name(ElementKind::filter_primitive), "fe*");
  EXPECT_EQ(element_kind_name(ElementKind::other), "unknown");
  // A value that is no enumerator must give the fallback name and not an index past a table.
  EXPECT_EQ(element_kind_name(static_cast<ElementKind>(99)), "unknown");
}

// The starting node counts as well, so g gives 2: itself and the inner one. The word in the text
// node and the markup inside the comment are not elements, and the document node is not counted as
// other.
TEST(CountElements, CountsSubtreeIncludingNode) {
  const Document d = parse_document("<g><rect/><g><rect/><text>rect</text></g><!--<rect/>--></g>");
  const Node& g = d.root.children[0];
  EXPECT_EQ(count_elements_of_kind(g, ElementKind::rect), 2u);
  EXPECT_EQ(count_elements_of_kind(g, ElementKind::g), 2u);
  EXPECT_EQ(count_elements_of_kind(d.root, ElementKind::text), 1u);
  EXPECT_EQ(count_elements_of_kind(d.root, ElementKind::other), 0u);
}

// Leads are kept in the record when short or a run after a newline, and in
// a block of their own otherwise; each form gives its text back through
// copies, moves and changes of the source text, and writes back exactly.
TEST(AttrLead, EveryFormGivesItsTextBack) {
  const std::string leads[] = {
      "",
      " ",
      "\t\t\n  ",                // five bytes: in the record
      "      ",                  // a run of one byte
      "\n        ",              // a newline and an indent
      "\r\n    ",                // CR LF and an indent
      "\n\t \t  ",               // mixed blanks
      std::string(70000, ' '),   // a run too long to count in the record
      kb::concat("\n", std::string(65535, '\t')),
  };
  for (const std::string& lead : leads) {
    SCOPED_TRACE(lead.size());
    Attr a;
    a.name = "x";
    a.value = "1";
    a.has_value = true;
    a.set_lead(lead);
    EXPECT_EQ(a.lead(), lead);
    EXPECT_EQ(a.lead_size(), lead.size());
    // The raw text has blanks around the equals sign, which a rebuilt attribute does not have. The
    // checks below can thus tell which of the two was written.
    a.set_raw(lead + "x = \"1\"");
    Attr copy = a;
    Attr moved = std::move(a);
    // The copy was taken before the move, so both must hold the full text on their own. The source
    // is not used after it has been moved from.
    for (const Attr* b : {&copy, &moved}) {
      EXPECT_EQ(b->lead(), lead);
      EXPECT_EQ(b->raw(), lead + "x = \"1\"");
    }
    // Dropping the raw text must not take the lead with it, although the raw text began with the
    // same blanks.
    copy.clear_raw();
    EXPECT_EQ(copy.lead(), lead);
    EXPECT_TRUE(copy.raw().empty());
    // Going to a short lead and back makes the same attribute change from one form of storage to
    // another and return.
    copy.set_lead(" ");
    EXPECT_EQ(copy.lead(), " ");
    copy.set_lead(lead);
    // Without raw text the attribute is put together from its parts, so the blanks around the
    // equals sign are gone. The assigned one below still has its raw text and keeps them.
    EXPECT_EQ(attr_text(copy), lead + "x=\"1\"");
    Attr assigned;
    assigned = moved;
    EXPECT_EQ(assigned.lead(), lead);
    EXPECT_EQ(attr_text(assigned), lead + "x = \"1\"");

    if (lead.empty()) continue;  // attributes need blanks between them
    // Covers double quotes, single quotes with blanks around the equals sign, and an attribute
    // without a value, each after the same lead.
    const std::string text = "<r" + lead + "a=\"1\"" + lead + "b = '2'" + lead + "c/>";
    Document d = parse_document(text);
    const Node& r = d.root.children.at(0);
    ASSERT_EQ(r.attrs.size(), 3u);
    for (const Attr& at : r.attrs) EXPECT_EQ(at.lead(), lead);
    EXPECT_EQ(serialize_document(d), text);
  }
}

TEST(NodeCopy, IsDeepAndIndependent) {
  Document d = parse_document("<svg><g id='a'><rect x='1'/></g></svg>");
  Node copy = d.root;
  // The path runs from the document node through svg and g to rect. The original must still write
  // x='1', with its single quotes.
  copy.children[0].children[0].children[0].attrs[0].value = "changed";
  EXPECT_EQ(get_attr(d.root.children[0].children[0].children[0], "x"), "1");
  EXPECT_EQ(serialize_node(d.root), "<svg><g id='a'><rect x='1'/></g></svg>");
  // Copies keep the ids of their source, so an id is unique within one tree but not between a tree
  // and its copy.
  EXPECT_EQ(copy.nid, 1u);
  EXPECT_EQ(copy.children[0].children[0].nid, d.root.children[0].children[0].nid);
}

TEST(NodeCopy, AssignFromOwnDescendant) {
  Document d = parse_document("<a><b><c/></b></a>");
  Node n = d.root.children[0];
  // The source lies in the children that the assignment replaces. It has to be taken out before
  // the old subtree is freed, or the rest would be read from freed memory.
  n = n.children[0];  // copy-assign from inside its own subtree
  EXPECT_EQ(n.name, "b");
  EXPECT_EQ(serialize_node(n), "<b><c/></b>");
  Node m = d.root.children[0];
  m = std::move(m.children[0]);  // move-assign from inside its own subtree
  EXPECT_EQ(serialize_node(m), "<b><c/></b>");
  Node self = d.root.children[0];
  Node& alias = self;
  // Assigning a node to itself must leave its subtree whole, where clearing the target first would
  // lose it.
  self = alias;
  EXPECT_EQ(serialize_node(self), "<a><b><c/></b></a>");
}

// Copying, assigning and destroying a chain far deeper than the call stack
// could take if these were recursive.
TEST(NodeCopy, DeepChainCopyMoveAndDestroy) {
  constexpr int kDepth = 200000;
  Node root;
  root.kind = NodeKind::document;
  Node* cur = &root;
  for (int i = 0; i < kDepth; ++i) {
    Node& child = cur->children.emplace_back();
    child.name = "g";
    child.tail = ">";
    child.close_text = "</g>";
    cur = &child;
  }
  Node copy = root;
  std::size_t depth = 0;
  // Follows the only child at each level, so the count equals the depth only if no level was lost
  // in the copy.
  for (const Node* p = &copy; !p->children.empty(); p = &p->children[0]) ++depth;
  EXPECT_EQ(depth, static_cast<std::size_t>(kDepth));
  Node assigned;
  assigned = copy;
  Node moved = std::move(copy);
  moved = assigned;  // replaces (and frees) a deep subtree
  // Each level writes "<g", ">" and "</g>", which is 2 + 1 + 4 = 7 bytes. The document node itself
  // adds none.
  EXPECT_EQ(serialized_size(moved), static_cast<std::size_t>(kDepth) * 7);
}

TEST(WalkPreorder, VisitsInDocumentOrderAndCanSkip) {
  const Document d = parse_document("<a><b><c/></b><d/></a><e/>");
  std::string order;
  walk_preorder(d.root, [&](const Node& n, std::size_t depth) {
    if (n.kind == NodeKind::element) order += n.name + std::to_string(depth);
    // Returning false for b leaves out its child c but not its sibling d. The document node has
    // depth 0 and adds nothing to the text, so the top elements a and e show depth 1.
    return n.name != "b";
  });
  EXPECT_EQ(order, "a1b2d2e1");
}

}  // namespace
}  // namespace svgscene
