#include "scene/hit/hit_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/core/transaction.h"
#include "tests/scene/hit/hit_test_util.h"

namespace svgscene {
namespace {

using hit_test::Doc;
using hit_test::svg;

PickQuery element_query(bool area = false) {
  PickQuery q;
  q.level = 0;
  q.zoom = 1;
  q.tolerance = 3;
  q.strokes = true;
  q.area = area;
  return q;
}

PickQuery unit_query(bool area = false) {
  PickQuery q = element_query(area);
  q.level = 1;
  return q;
}

// An index registered on its scene for the test's lifetime, as the canvas
// owns one.
class Registered {
 public:
  explicit Registered(Scene& s) : scene_(s), index_(s) { scene_.addObserver(&index_); }
  ~Registered() { scene_.removeObserver(&index_); }
  HitIndex& operator*() { return index_; }
  HitIndex* operator->() { return &index_; }

 private:
  Scene& scene_;
  HitIndex index_;
};

std::vector<std::uint64_t> indexed_nids(const HitIndex& idx) {
  std::vector<std::uint64_t> out;
  for (const HitEntry& e : idx.entries()) out.push_back(e.nid);
  return out;
}

// pick and pickByScan must agree everywhere on a grid over the document.
void expect_pick_matches_scan(const HitIndex& idx, double x0, double y0, double x1, double y1, double step) {
  for (double y = y0; y <= y1; y += step) {
    for (double x = x0; x <= x1; x += step) {
      for (const PickQuery& q : {element_query(), unit_query(true)}) {
        ASSERT_EQ(idx.pick({x, y}, q), idx.pickByScan({x, y}, q)) << x << "," << y;
      }
    }
  }
}

TEST(HitIndex, LayeredPicks) {
  Doc doc = Doc::fixture("layered.svg");
  HitIndex idx(doc.scene());
  // Overlap: the later rectangle is on top.
  EXPECT_EQ(idx.pick({30, 30}, element_query()), (PickResult{doc.nid("b"), doc.nid("b"), hit_fill}));
  EXPECT_EQ(idx.pick({10, 10}, unit_query()), (PickResult{doc.nid("a"), doc.nid("a"), hit_fill}));
  EXPECT_EQ(idx.hitsAt({30, 30}, element_query()),
            (std::vector<PickResult>{{doc.nid("b"), doc.nid("b"), hit_fill}, {doc.nid("a"), doc.nid("a"), hit_fill}}));
  EXPECT_EQ(idx.queryRect({20, 20, 30, 30}, hit_rect_touching, 0),
            (std::vector<std::uint64_t>{doc.nid("a"), doc.nid("b")}));

  // A group inside a layer is one unit; its topmost element is reported.
  EXPECT_EQ(idx.pick({120, 20}, unit_query()), (PickResult{doc.nid("grp"), doc.nid("d"), hit_fill}));
  EXPECT_EQ(idx.pick({120, 20}, element_query()), (PickResult{doc.nid("d"), doc.nid("d"), hit_fill}));
  EXPECT_EQ(idx.hitsAt({120, 20}, unit_query()),
            (std::vector<PickResult>{{doc.nid("grp"), doc.nid("d"), hit_fill}}));
  EXPECT_EQ(idx.queryRect({90, -10, 150, 50}, hit_rect_containing, 1), std::vector<std::uint64_t>{doc.nid("grp")});
  EXPECT_EQ(idx.queryRect({90, -10, 150, 50}, hit_rect_containing, 0),
            (std::vector<std::uint64_t>{doc.nid("c"), doc.nid("d")}));
  // A top-level shape is its own unit.
  EXPECT_EQ(idx.pick({170, 10}, unit_query()).id, doc.nid("top"));

  // A stroked, unfilled outline: inside is only an area hit.
  EXPECT_EQ(idx.pick({25, 125}, unit_query()), PickResult{});
  EXPECT_EQ(idx.pick({25, 125}, unit_query(true)), (PickResult{doc.nid("outline"), doc.nid("outline"), hit_area}));
  EXPECT_EQ(idx.pick({1.5, 125}, unit_query(true)).kind, hit_stroke);
  EXPECT_EQ(idx.pick({-3, 125}, element_query()).kind, hit_stroke);  // the screen tolerance
  EXPECT_EQ(idx.pick({-3.5, 125}, element_query()), PickResult{});
  EXPECT_TRUE(idx.hitsAt({25, 125}, unit_query(true)).empty());  // no area fallback

  // Unfilled, unstroked: in the index, never picked, but a marquee near its
  // box (within the margin) takes it.
  EXPECT_EQ(idx.pick({110, 110}, unit_query(true)), PickResult{});
  EXPECT_EQ(idx.queryRect({94, 94, 96, 96}, hit_rect_touching, 1), std::vector<std::uint64_t>{doc.nid("ghost")});
  EXPECT_TRUE(idx.queryRect({94, 94, 95, 95}, hit_rect_touching, 1).empty());

  // An open stroked path has no area; the style attribute sets its paint.
  EXPECT_EQ(idx.pick({180, 120}, unit_query(true)), PickResult{});
  EXPECT_EQ(idx.pick({170, 100.5}, unit_query(true)).nid, doc.nid("open"));

  // Even-odd: the overlap of the two subpaths is a hole.
  EXPECT_EQ(idx.pick({10, 170}, element_query()), PickResult{});
  EXPECT_EQ(idx.pick({2, 162}, element_query()).nid, doc.nid("twice"));

  // Text is not indexed.
  for (const HitEntry& e : idx.entries()) EXPECT_NE(e.kind, static_cast<std::int32_t>(ElementKind::text));
  expect_pick_matches_scan(idx, -10, -10, 200, 200, 2.5);
}

TEST(HitIndex, LockedAndHiddenContentIsLeftOut) {
  Doc doc = Doc::fixture("locked_hidden.svg");
  HitIndex idx(doc.scene());
  idx.refresh();
  EXPECT_EQ(indexed_nids(idx), (std::vector<std::uint64_t>{doc.nid("s1"), doc.nid("s4"), doc.nid("h3"),
                                                             doc.nid("h4"), doc.nid("f1")}));
  EXPECT_EQ(idx.pick({5, 5}, unit_query()), PickResult{});    // locked layer
  EXPECT_EQ(idx.pick({45, 5}, unit_query()), PickResult{});   // se:locked on an object
  EXPECT_EQ(idx.pick({25, 5}, unit_query()).id, doc.nid("s1"));
  EXPECT_TRUE(idx.queryRect({-100, -100, 1000, 1000}, hit_rect_touching, 1).size() == 5);
  // z numbers are unique and grow in document order.
  for (std::size_t i = 1; i < idx.entries().size(); ++i) EXPECT_LT(idx.entries()[i - 1].z, idx.entries()[i].z);
}

TEST(HitIndex, EmptyAndHiddenDocuments) {
  for (const char* text : {"", "<g><rect width='5' height='5'/></g>",
                           "<svg xmlns='http://www.w3.org/2000/svg' display='none'><rect width='5' height='5'/></svg>",
                           "<svg xmlns='http://www.w3.org/2000/svg'><defs><rect width='5' height='5'/></defs></svg>"}) {
    SCOPED_TRACE(text);
    Doc doc(text);
    HitIndex idx(doc.scene());
    EXPECT_EQ(idx.pick({1, 1}, unit_query(true)), PickResult{});
    EXPECT_TRUE(idx.hitsAt({1, 1}, unit_query()).empty());
    EXPECT_TRUE(idx.queryRect({-10, -10, 10, 10}, hit_rect_touching, 0).empty());
    EXPECT_EQ(idx.rootNode(), -1);
  }
}

TEST(HitIndex, NestedTransformsAndNestedSvg) {
  Doc doc = Doc::fixture("nested_transform.svg");
  HitIndex idx(doc.scene());
  // rect r: rotated, scaled by the layer, moved by the root's own transform.
  EXPECT_EQ(idx.pick({115, 5}, unit_query()), (PickResult{doc.nid("rot"), doc.nid("r"), hit_fill}));
  EXPECT_EQ(idx.pick({2.5, -7.5}, unit_query()), PickResult{});
  // A nested svg passes the top level on: the g inside it is a layer, its
  // children are units.
  EXPECT_EQ(idx.pick({205, 105}, unit_query()), (PickResult{doc.nid("q"), doc.nid("q"), hit_fill}));
  // A non-scaling stroke of width 2 under scale(4) reaches 1 document unit.
  PickQuery exact = element_query();
  exact.tolerance = 0;
  EXPECT_EQ(idx.pick({99.2, 420}, exact).nid, doc.nid("ns"));
  EXPECT_EQ(idx.pick({98.8, 420}, exact), PickResult{});
  expect_pick_matches_scan(idx, 90, -10, 220, 450, 5);
}

TEST(HitIndex, UseAndSymbolBoxes) {
  Doc doc = Doc::fixture("use_symbol.svg");
  HitIndex idx(doc.scene());
  EXPECT_EQ(idx.pick({12, 22}, unit_query()), (PickResult{doc.nid("u1"), doc.nid("u1"), hit_bbox}));
  EXPECT_EQ(idx.pick({15, 25}, unit_query()).nid, doc.nid("u1"));  // boxes are closed
  EXPECT_EQ(idx.pick({15.001, 25}, unit_query()), PickResult{});
  EXPECT_EQ(idx.pick({150, 25}, unit_query()).nid, doc.nid("u2"));
  EXPECT_EQ(idx.pick({110, 25}, unit_query()), PickResult{});  // outside the fitted content
  EXPECT_EQ(idx.pick({12, 122}, unit_query()).nid, doc.nid("u3"));
  EXPECT_EQ(idx.pick({300.5, 0.5}, unit_query()).nid, doc.nid("u5"));
  // The rotated use of "box": its box is carried through its own transform.
  EXPECT_EQ(idx.pick({50, 53}, unit_query()).nid, doc.nid("u7"));
  // Uses without bounds have no entry.
  const auto nids = indexed_nids(idx);
  EXPECT_EQ(std::count(nids.begin(), nids.end(), doc.nid("u4")), 0);
  EXPECT_EQ(std::count(nids.begin(), nids.end(), doc.nid("u6")), 0);
  // Definitions are never indexed.
  EXPECT_EQ(std::count(nids.begin(), nids.end(), doc.nid("cr")), 0);
  EXPECT_EQ(idx.queryRect({0, 0, 400, 400}, hit_rect_containing, 0),
            (std::vector<std::uint64_t>{doc.nid("u1"), doc.nid("u2"), doc.nid("u3"), doc.nid("u5"), doc.nid("u7")}));
}

TEST(HitIndex, ManyEntriesBuildATree) {
  std::string inner = "<g><title>L</title>";
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      inner += "<rect x=\"" + std::to_string(x * 10) + "\" y=\"" + std::to_string(y * 10) +
               "\" width=\"8\" height=\"8\" stroke=\"red\"/>";
    }
  }
  inner += "</g>";
  Doc doc(svg(inner));
  HitIndex idx(doc.scene());
  idx.build();
  EXPECT_EQ(idx.entries().size(), 900u);
  for (const HitNode& n : idx.nodes()) {
    if (n.left < 0) {
      EXPECT_LT(n.count, 5u);
    }
  }
  expect_pick_matches_scan(idx, -5, -5, 305, 305, 3.7);
  const auto hits = idx.queryRect({0, 0, 300, 300}, hit_rect_containing, 0);
  EXPECT_EQ(hits.size(), 28u * 28u);  // the margin takes the first and last row and column past the edges
}

// Geometry beyond the double range gives boxes with NaN sides; such a shape
// must not hide its neighbours from the tree.
TEST(HitIndex, NonFiniteGeometryIsLeftOut) {
  std::string inner;
  for (int i = 0; i < 12; ++i) {
    inner += R"x(<rect width="1" height="1" transform="scale(1e308) scale(10) rotate(90)"/><rect width="10" height="10" x=")x" +
             std::to_string(i * 20) + "\"/>";
  }
  Doc doc(svg(inner));
  HitIndex idx(doc.scene());
  idx.build();
  EXPECT_EQ(idx.entries().size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_NE(idx.pick({i * 20 + 5.0, 5}, element_query()).nid, 0u) << i;
  expect_pick_matches_scan(idx, -5, -5, 245, 15, 2.5);
}

// ---------------------------------------------------------------------------
// Keeping up with the scene

TEST(HitIndex, AttributeEditRefreshesInPlace) {
  Doc doc = Doc::fixture("layered.svg");
  Registered idx(doc.scene());
  ASSERT_EQ(idx->pick({170, 10}, unit_query()).nid, doc.nid("top"));
  const std::uint64_t builds = idx->buildCount();
  {
    Transaction tx(doc.scene(), "Move");
    tx.setAttr(doc.nid("top"), "transform", "translate(0,150)");
    tx.commit();
  }
  EXPECT_EQ(idx->pending().size(), 1u);  // noted, nothing done yet
  EXPECT_EQ(idx->pick({170, 160}, unit_query()).nid, doc.nid("top"));
  EXPECT_EQ(idx->pick({170, 10}, unit_query()), PickResult{});
  EXPECT_EQ(idx->buildCount(), builds);
  EXPECT_TRUE(idx->pending().empty());
  expect_pick_matches_scan(*idx, -10, -10, 200, 200, 2.5);

  doc.scene().undo();
  EXPECT_EQ(idx->pick({170, 10}, unit_query()).nid, doc.nid("top"));
  EXPECT_EQ(idx->buildCount(), builds);

  // Several edits between queries are handled at once.
  {
    Transaction tx(doc.scene(), "Paint");
    tx.setAttr(doc.nid("a"), "fill", "none");
    tx.setAttr(doc.nid("b"), "x", "125");
    tx.commit();
  }
  EXPECT_EQ(idx->pick({10, 10}, unit_query()), PickResult{});
  EXPECT_EQ(idx->pick({150, 50}, element_query()).nid, doc.nid("b"));
  EXPECT_EQ(idx->buildCount(), builds);

  // The refreshed index answers like one built from scratch.
  HitIndex fresh(doc.scene());
  for (double y = -10; y <= 200; y += 2.5) {
    for (double x = -10; x <= 200; x += 2.5) {
      ASSERT_EQ(idx->pick({x, y}, unit_query(true)), fresh.pick({x, y}, unit_query(true))) << x << "," << y;
    }
  }
  EXPECT_EQ(idx->queryRect({-50, -50, 250, 250}, hit_rect_containing, 0),
            fresh.queryRect({-50, -50, 250, 250}, hit_rect_containing, 0));
}

// The root svg element need not be a child of the document itself.
TEST(HitIndex, InPlaceRefreshUnderANestedRoot) {
  Doc doc(R"x(<html><!--x--><body><p/><svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title>)x"
          R"x(<rect id="a" width="10" height="10"/><rect id="b" x="20" width="10" height="10"/></g></svg></body></html>)x");
  Registered idx(doc.scene());
  ASSERT_EQ(idx->pick({25, 5}, element_query()).nid, doc.nid("b"));
  const std::uint64_t builds = idx->buildCount();
  {
    Transaction tx(doc.scene(), "Move");
    tx.setAttr(doc.nid("b"), "y", "50");
    tx.commit();
  }
  EXPECT_EQ(idx->pick({25, 55}, element_query()).nid, doc.nid("b"));
  EXPECT_EQ(idx->pick({25, 5}, element_query()), PickResult{});
  EXPECT_EQ(idx->buildCount(), builds);
}

TEST(HitIndex, EditsThatNeedARebuild) {
  struct Case {
    const char* name;
    void (*edit)(Doc&, Transaction&);
    Point probe;
    const char* expected;  // id picked at the probe (level 0) afterwards, nullptr for a miss
  };
  const Case cases[] = {
      {"moving a use", [](Doc& d, Transaction& tx) { tx.setAttr(d.nid("u"), "x", "100"); }, {102, 2}, "u"},
      {"emptying a path", [](Doc& d, Transaction& tx) { tx.setAttr(d.nid("p"), "d", ""); }, {52, 2}, nullptr},
      {"hiding a shape", [](Doc& d, Transaction& tx) { tx.setAttr(d.nid("p"), "display", "none"); }, {52, 2}, nullptr},
      {"locking a shape", [](Doc& d, Transaction& tx) { tx.setAttr(d.nid("p"), "data-locked", "true"); }, {52, 2},
       nullptr},
      {"editing the layer", [](Doc& d, Transaction& tx) { tx.setAttr(d.nid("L"), "transform", "translate(0,50)"); },
       {52, 52}, "p"},
      {"bring to front", [](Doc& d, Transaction& tx) { tx.moveNode(d.nid("a"), d.nid("L"), 99); }, {5, 5}, "a"},
      {"removing", [](Doc& d, Transaction& tx) { tx.removeNode(d.nid("b")); }, {5, 5}, "a"},
      {"inserting", [](Doc& d, Transaction& tx) {
         Node n = d.el("b");
         n.nid = 0;
         n.attrs.clear();
         for (const char* name : {"width", "height"}) {
           Attr a;
           a.set_lead(" ");
           a.name = name;
           a.value = "500";
           a.has_value = true;
           a.dirty = true;
           n.attrs.push_back(std::move(a));
         }
         tx.insertNode(d.nid("L"), append_index, std::move(n));
       }, {300, 300}, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(svg(R"x(<defs><rect id="t" width="5" height="5"/></defs><g id="L"><title>L</title>)x"
                R"x(<rect id="a" width="10" height="10"/><rect id="b" width="10" height="10"/>)x"
                R"x(<path id="p" d="M50 0 h5 v5 h-5 z"/><use id="u" href="#t" x="20"/></g>)x"));
    Registered idx(doc.scene());
    ASSERT_EQ(idx->pick({5, 5}, element_query()).nid, doc.nid("b"));
    const std::uint64_t builds = idx->buildCount();
    {
      Transaction tx(doc.scene(), c.name);
      c.edit(doc, tx);
      tx.commit();
    }
    const PickResult r = idx->pick(c.probe, element_query());
    if (c.expected == nullptr) {
      EXPECT_EQ(r, PickResult{});
    } else if (std::string_view(c.expected) == "*") {
      EXPECT_NE(r.nid, 0u);  // a new node
    } else {
      EXPECT_EQ(r.nid, doc.nid(c.expected));
    }
    EXPECT_EQ(idx->buildCount(), builds + 1);
    expect_pick_matches_scan(*idx, -5, -5, 110, 110, 2.5);
    // Undo gives back what was picked before.
    doc.scene().undo();
    EXPECT_EQ(idx->pick({5, 5}, element_query()).nid, doc.nid("b"));
  }
}

TEST(HitIndex, NotificationsBeforeTheFirstBuildOnlyMarkDirty) {
  Doc doc = Doc::fixture("layered.svg");
  Registered idx(doc.scene());
  {
    Transaction tx(doc.scene(), "Edit");
    tx.setAttr(doc.nid("a"), "x", "1");
    tx.commit();
  }
  EXPECT_FALSE(idx->isBuilt());
  EXPECT_TRUE(idx->isDirty());
  EXPECT_TRUE(idx->pending().empty());
  EXPECT_EQ(idx->buildCount(), 0u);
  idx->pick({1, 1}, unit_query());
  EXPECT_EQ(idx->buildCount(), 1u);
  idx->invalidate();
  EXPECT_FALSE(idx->isBuilt());
  idx->queryRect({0, 0, 1, 1}, 0, 0);
  EXPECT_EQ(idx->buildCount(), 2u);
}

}  // namespace
}  // namespace svgscene
