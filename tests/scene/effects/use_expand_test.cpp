#include "scene/effects/use_expand.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/effects/node_build.h"

namespace svgscene {
namespace {

// A parsed document and its first `use` whose id is "u".
struct UseDoc {
  explicit UseDoc(const std::string& body) : doc(parse_document("<svg>" + body + "</svg>")) {}
  const Node& use() const { return *find_element_by_id(doc.root, "u"); }
  // The expanded group's markup, or "FAIL".
  std::string expand(int depth = 8) {
    Node out;
    int count = 0;
    if (!expand_use(use(), doc.root, depth, out, count)) return "FAIL";
    last_count = count;
    return serialize_node(out);
  }
  Document doc;
  int last_count = 0;
};

TEST(UseExpand, PlacementAndCopies) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      // The use's own transform first, then its x and y; a copy without id.
      {R"svg(<circle id="c" r="5" fill="red"/><use id="u" x="10" y="20" transform="rotate(45)" href="#c" class="k"/>)svg",
       R"svg(<g id="u" class="k" transform="rotate(45) translate(10,20)"><circle r="5" fill="red"/></g>)svg"},
      // No placement: no transform attribute.
      {R"svg(<g id="t"><rect width="1"/></g><use id="u" xlink:href=" #t "/>)svg",
       R"svg(<g id="u"><g><rect width="1"/></g></g>)svg"},
      // viewBox mapped into the use's size: meet.
      {R"svg(<symbol id="s" viewBox="0 0 10 10"><path d="M0 0"/></symbol><use id="u" href="#s" width="100" height="50"/>)svg",
       R"svg(<g id="u" transform="translate(25,0) scale(5)"><path d="M0 0"/></g>)svg"},
      {R"svg(<symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="none"><path d="M0 0"/></symbol><use id="u" href="#s" width="100" height="50"/>)svg",
       R"svg(<g id="u" transform="scale(10,5)"><path d="M0 0"/></g>)svg"},
      {R"svg(<symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="xMidYMid slice"><path d="M0 0"/></symbol><use id="u" href="#s" width="100" height="50"/>)svg",
       R"svg(<g id="u" transform="translate(0,-25) scale(10)"><path d="M0 0"/></g>)svg"},
      {R"svg(<symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="xMinYMin slice"><path d="M0 0"/></symbol><use id="u" href="#s" width="100" height="50"/>)svg",
       R"svg(<g id="u" transform="scale(10)"><path d="M0 0"/></g>)svg"},
      // The symbol's own size when the use gives none; a viewBox origin.
      {R"svg(<svg id="s" width="30" height="30" viewBox="5 5 10 10"><rect/></svg><use id="u" href="#s" x="1"/>)svg",
       R"svg(<g id="u" transform="translate(1,0) translate(-15,-15) scale(3)"><rect/></g>)svg"},
      // Reading the viewBox stops at the first word that is not a number.
      {R"svg(<symbol id="s" viewBox="0 0 10 10 x" width="5" height="5"><rect/></symbol><use id="u" href="#s"/>)svg",
       R"svg(<g id="u" transform="scale(0.5)"><rect/></g>)svg"},
      {R"svg(<symbol id="s" viewBox="0 0 10 x 10" width="5" height="5"><rect/></symbol><use id="u" href="#s"/>)svg",
       R"svg(<g id="u"><rect/></g>)svg"},
      // Symbol attributes other than the viewport ones go on an inner group;
      // title and desc are dropped, and so are non-element children.
      {R"svg(<symbol id="s" class="a" viewBox="0 0 1 1" overflow="visible"><title>t</title> <desc/><rect id="r"/></symbol><use id="u" href="#s"/>)svg",
       R"svg(<g id="u"><g class="a"><rect/></g></g>)svg"},
      // Numbers keep at most three decimals.
      {R"svg(<rect id="r"/><use id="u" href="#r" x="0.33333" y="-0.0001"/>)svg",
       R"svg(<g id="u" transform="translate(0.333,0)"><rect/></g>)svg"},
  };
  for (const Case& c : cases) {
    UseDoc d(c.body);
    EXPECT_EQ(d.expand(), c.want) << c.body;
    EXPECT_EQ(d.last_count, 1) << c.body;
  }
}

TEST(UseExpand, FailuresLeaveOutAndCountUntouched) {
  const char* bodies[] = {
      R"svg(<rect id="r"/><use id="u" href="r"/>)svg",                  // not a local reference
      R"svg(<rect id="r"/><use id="u" href="#"/>)svg",                  // too short
      R"svg(<rect id="r"/><use id="u" href="#nope"/>)svg",              // unknown id
      R"svg(<use id="u" href="#u"/>)svg",                               // itself
      R"svg(<symbol id="s"><title/><desc/></symbol><use id="u" href="#s"/>)svg",  // nothing drawable
      R"svg(<rect id="r"/><use id="u"/>)svg",                           // no reference
  };
  for (const char* body : bodies) {
    UseDoc d(body);
    Node out = make_element("keep", {});
    int count = 7;
    EXPECT_FALSE(expand_use(d.use(), d.doc.root, 8, out, count)) << body;
    EXPECT_EQ(out.name, "keep");
    EXPECT_EQ(count, 7);
  }
  UseDoc d(R"svg(<rect id="r"/><use id="u" href="#r"/>)svg");
  EXPECT_EQ(d.expand(0), "FAIL");
}

TEST(UseExpand, NestedUsesExpandUpToTheDepth) {
  // Two symbols that each hold a use of the other.
  UseDoc d(R"svg(<symbol id="a"><use href="#b"/></symbol><symbol id="b"><use href="#a"/></symbol><use id="u" href="#a"/>)svg");
  Node out;
  int count = 0;
  ASSERT_TRUE(expand_use(d.use(), d.doc.root, 8, out, count));
  EXPECT_EQ(count, 8);
  int groups = 0;
  const Node* n = &out;
  while (n->is_element() && local_name(n->name) == "g") {
    ++groups;
    ASSERT_EQ(n->children.size(), 1u);
    n = &n->children[0];
  }
  EXPECT_EQ(groups, 8);
  EXPECT_EQ(local_name(n->name), "use");  // the innermost reference stays
  EXPECT_EQ(get_attr(*n, "href"), "#a");

  // A nested use that fails stays; its siblings still expand.
  UseDoc e(R"svg(<rect id="r"/><g id="t"><use href="#nope"/><g><use href="#r" x="2"/></g></g><use id="u" href="#t"/>)svg");
  EXPECT_EQ(e.expand(), R"svg(<g id="u"><g><use href="#nope"/><g><g transform="translate(2,0)"><rect/></g></g></g></g>)svg");
  EXPECT_EQ(e.last_count, 2);

  // Shared ids resolve to the first element in document order, however
  // many references are looked up.
  UseDoc dup(R"svg(<g id="t"><use href="#d"/><use href="#d"/><use href="#d"/></g><rect id="d" width="1"/><rect id="d" width="2"/><use id="u" href="#t"/>)svg");
  EXPECT_EQ(dup.expand(), R"svg(<g id="u"><g><g><rect width="1"/></g><g><rect width="1"/></g><g><rect width="1"/></g></g></g>)svg");
}

TEST(UseExpand, FanOutPastTheBudgetFailsWhole) {
  // Each level holds ten uses of the next: 10^6 copies at depth 6.
  std::string body = "<rect id=\"l0\"/>";
  for (int level = 1; level <= 6; ++level) {
    body += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
    body += "</g>";
  }
  body += "<use id=\"u\" href=\"#l6\"/>";
  UseDoc d(body);
  Node out;
  int count = 0;
  UseExpandBudget budget;
  EXPECT_FALSE(expand_use(d.use(), d.doc.root, 8, out, count, budget));
  EXPECT_TRUE(budget.exhausted);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(out.children.empty());

  // Three levels (1110 uses) fit.
  UseDoc small(body.substr(0, body.find("<g id=\"l4\"")) + "<use id=\"u\" href=\"#l3\"/>");
  UseExpandBudget roomy;
  ASSERT_TRUE(expand_use(small.use(), small.doc.root, 8, out, count, roomy));
  EXPECT_EQ(count, 1111);
  EXPECT_FALSE(roomy.exhausted);
}

TEST(UseExpand, CollectUseNidsTakesOutermostInDocumentOrder) {
  const Document doc = parse_document(
      R"svg(<svg><use id="a"><use id="inner"/></use><g><use id="b"/></g><text>use</text><use id="c"/></svg>)svg");
  std::vector<std::uint64_t> nids;
  collect_use_nids(doc.root, nids);
  EXPECT_TRUE(nids.empty());  // the document node is not an element
  collect_use_nids(doc.root.children[0], nids);
  const std::vector<std::uint64_t> want = {find_element_by_id(doc.root, "a")->nid,
                                           find_element_by_id(doc.root, "b")->nid,
                                           find_element_by_id(doc.root, "c")->nid};
  EXPECT_EQ(nids, want);
}

TEST(UseExpand, ExpandNestedUsesReplacesInPlace) {
  Document doc = parse_document(R"svg(<svg><rect id="r"/><g id="host"><use href="#r" y="3"/><use href="#x"/></g></svg>)svg");
  Node host = *find_element_by_id(doc.root, "host");
  int count = 0;
  expand_nested_uses(host, doc.root, 8, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(serialize_node(host),
            R"svg(<g id="host"><g transform="translate(0,3)"><rect/></g><use href="#x"/></g>)svg");
}

TEST(UseExpand, PreserveAspectRatioWords) {
  struct Case {
    const char* text;
    AspectRatio want;
  };
  const Case cases[] = {
      {"defer xMaxYMax slice", {1, 1, false, true}}, {"xMidYMin", {0.5, 0, false, false}},
      {"xMinYMid meet", {0, 0.5, false, false}},     {"xminymin", {0.5, 0.5, false, false}},
      {"none", {0.5, 0.5, true, false}},             {"", {0.5, 0.5, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_preserve_aspect_ratio(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace svgscene
