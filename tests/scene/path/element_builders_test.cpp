/*
 * Checks the helpers that read style declarations, build and rewrite element nodes, and sort node
 * ids. New elements go into a document through a transaction and are checked in its text, while a
 * node copied out of a parsed document is rewritten and serialized alone.
 */
#include "scene/path/element_builders.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "rewrite_test_util.h"

namespace svgscene {
namespace {

TEST(StyleDeclaration, FirstMatchingDeclaration) {
  struct Case {
    const char* style;
    const char* property;
    const char* value;
  };
  // Property names match in either case, and the value keeps its own. A piece without a colon,
  // such as foo, hides the declaration after it. A vertical tab stays in the value, although
  // trim_ws strips it.
  const Case cases[] = {
      {"fill:red; stroke : blue", "stroke", "blue"},
      {"fill:red; stroke : blue", "fill", "red"},
      {"fill:red; stroke : blue", "stroke-width", ""},
      {"fill:red;fill:blue", "fill", "red"},
      {"FILL:Red", "fill", "Red"},
      {"fill:   ", "fill", ""},
      {"foo; fill:red", "fill", ""},
      {"fill:\v1\v", "fill", "\v1\v"},
  };
  for (const Case& c : cases) {
    Node n = new_path_element({{"style", c.style}});
    EXPECT_EQ(style_declaration(n, c.property), c.value) << c.style << " / " << c.property;
  }
  EXPECT_EQ(style_declaration(new_path_element({}), "fill"), "");
}

TEST(ElementBuilders, WrittenForms) {
  rewrite_test::Doc doc(rewrite_test::svg("<g id='host'></g>"));
  Transaction tx(doc.scene(), "build");
  tx.insertNode(doc.nid("host"), append_index, new_path_element({{"d", "M0,0L1,1"}, {"id", "a"}}));
  Node g = new_group_element({});
  g.children.push_back(new_path_element({{"d", "M2,2"}}));
  tx.insertNode(doc.nid("host"), append_index, g);
  tx.commit();
  // The parsed host keeps its single quotes; inserted nodes get double quotes and the attribute
  // order they were built with.
  EXPECT_NE(doc.text().find("<g id='host'><path d=\"M0,0L1,1\" id=\"a\"/><g><path d=\"M2,2\"/></g></g>"),
            std::string::npos)
      << doc.text();
}

TEST(ElementBuilders, DetachedRewrites) {
  Document d = parse_document("<svg:rect xmlns:svg='s' x='1' y='2' width='3' height='4' rx='1' fill='red' "
                              "data-norv-nid='7'><title>t</title></svg:rect>");
  Node n = d.root.children[0];
  make_path_element(n);
  remove_attr(n, "data-norv-nid");
  set_attr_value(n, "fill", "blue");
  set_attr_value(n, "d", "M0,0");
  clear_nids(n);
  EXPECT_EQ(n.name, "path");
  EXPECT_EQ(n.tag, ElementKind::path);
  EXPECT_TRUE(n.children.empty());
  EXPECT_EQ(n.nid, 0u);
  Document out;
  out.root.children.push_back(n);
  // The prefix, the rect's geometry attributes and the child are gone. The untouched xmlns:svg
  // keeps its single quotes, while the values set above are written with double quotes.
  EXPECT_EQ(serialize_document(out), "<path xmlns:svg='s' fill=\"blue\" d=\"M0,0\"/>");
  EXPECT_EQ(trim_ws(" \t\v\fEvenOdd\r\n"), "evenodd");
}

TEST(ElementBuilders, DocumentOrder) {
  rewrite_test::Doc doc(rewrite_test::svg("<g id='a'><rect id='b'/></g><rect id='c'/>"));
  const auto a = doc.nid("a"), b = doc.nid("b"), c = doc.nid("c");
  // An id that is not in the document sorts after those that are.
  EXPECT_EQ(sort_by_document_order(doc.scene(), {c, 999999, b, a}), (std::vector<std::uint64_t>{a, b, c, 999999}));
}

}  // namespace
}  // namespace svgscene
