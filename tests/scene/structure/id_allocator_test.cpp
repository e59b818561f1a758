/*
 * Checks how new element ids are chosen: a prefix, which includes the svg element's nonce if there
 * is one, and the lowest free number after it. An allocator looks at the document once and then
 * counts on its own, so code that adds several elements has to share one allocator.
 */
#include "scene/core/id_allocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "scene/core/transaction.h"
#include "tests/scene/structure/structure_test_util.h"

namespace svgscene {
namespace {

TEST(IdAllocatorScene, PrefixFromNonce) {
  struct Case {
    const char* doc;
    const char* first;
  };
  // Just ids with the same prefix block a number. In the last case svg_k_1 is taken, so the result
  // is svg_k_2, and svg_7 does not matter.
  const Case cases[] = {
      {"<x/>", "svg_1"},
      {"<svg></svg>", "svg_1"},
      {R"~(<svg nonce=""></svg>)~", "svg_1"},
      {R"~(<svg nonce="k3"></svg>)~", "svg_k3_1"},
      {R"~(<svg se:nonce="k3"></svg>)~", "svg_k3_1"},
      {R"~(<svg nonce="k"><rect id="svg_k_1"/><rect id="svg_7"/></svg>)~", "svg_k_2"},
  };
  for (const Case& c : cases) {
    Scene s(parse_document(c.doc));
    EXPECT_EQ(fresh_element_id(s), c.first) << c.doc;
  }
}

TEST(IdAllocatorScene, FillsGapsAndNeverRepeats) {
  // Ids inside defs and in hidden or locked groups count as taken, which leaves 3 as the first
  // gap. "SVG_5" differs in case and does not block svg_5.
  Scene s(parse_document(
      R"~(<svg><defs><path id="svg_1"/></defs><g display="none" data-norv-locked="true"><rect id="svg_2"/><rect id="svg_4"/><rect id="svg_4"/><rect id=""/><rect id="SVG_5"/><rect id="rect12"/></g></svg>)~"));
  IdAllocator ids(s);
  EXPECT_EQ(ids.next(), "svg_3");
  EXPECT_EQ(ids.next(), "svg_5");
  EXPECT_EQ(ids.next(), "svg_6");
}

TEST(IdAllocatorScene, SnapshotAndSharedGenerators) {
  Scene s(parse_document(R"~(<svg><rect id="svg_1"/><rect id="svg_2"/><rect id="svg_3"/><rect id="x"/></svg>)~"));
  IdAllocator old(s);
  const std::string first = old.next();
  EXPECT_EQ(first, "svg_4");
  Transaction tx(s, "Edit");
  tx.setAttr(test::nid_of(s, "x"), "id", first);
  tx.commit();
  IdAllocator fresh(s);
  EXPECT_EQ(fresh.next(), "svg_5");
  // The older allocator does not look at the document again. It moves on to 5 because it handed
  // out 4 itself.
  EXPECT_EQ(old.next(), "svg_5");

  auto shared = std::make_shared<IdAllocator>(s);
  std::function<std::string()> gen = [shared] { return shared->next(); };
  std::function<std::string()> copy = gen;
  EXPECT_EQ(gen(), "svg_5");
  EXPECT_EQ(copy(), "svg_6");
  IdAllocator a(s);
  IdAllocator b(s);
  // Two separate allocators give the same ids, since handing one out reserves nothing in the
  // document.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(IdAllocatorScene, CollectsIdsOfElementsOnly) {
  std::unordered_set<std::string> ids;
  const Document d = parse_document(R"~(<svg><a xml:id="q"/><b id="q"/><c id=""/><!-- id="z" --></svg>)~");
  collect_element_ids(d.root, ids);
  // The set holds a repeated id once, and skips empty ids and text inside comments.
  EXPECT_EQ(ids, (std::unordered_set<std::string>{"q"}));
}

}  // namespace
}  // namespace svgscene
