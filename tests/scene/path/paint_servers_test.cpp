/*
 * Checks that gradients and patterns placed in user space follow the shapes that are moved by
 * rewriting their coordinates. A server used only by moved elements gets the shift in its own
 * transform; one that an unmoved element also uses is copied, and the moved element is pointed at
 * the copy. Most tests go through the move helper, which does both changes in one transaction, so
 * a single undo takes them back. The last tests cover the zero offset, the reading of url() values
 * and the search for fill users.
 */
#include "scene/path/paint_servers.h"

#include <gtest/gtest.h>

#include "tests/scene/path/rewrite_test_util.h"

namespace svgscene {
namespace {

using rewrite_test::Doc;
using rewrite_test::svg;

// Moves the listed elements by rewriting and lets their paint servers follow,
// as the move command does.
void move(Doc& doc, std::initializer_list<const char*> ids, double dx, double dy) {
  std::vector<std::uint64_t> nids;
  for (const char* id : ids) nids.push_back(doc.nid(id));
  // The rewriting and the paint server changes share this transaction, and commit turns them into
  // one undo step.
  Transaction tx(doc.scene(), "Move");
  move_nodes_by_rewriting(doc.root(), tx, nids, dx, dy);
  tx.commit();
}

// With userSpaceOnUse the gradient's coordinates lie in the space of the shape that uses it, so
// rewriting the shape alone would make it slide under its paint.
constexpr const char* kShared =
    R"x(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse"><stop/></linearGradient></defs>)x"
    R"x(<rect id="a" fill="url(#g)"/><rect id="b" fill="url(#g)"/>)x";

TEST(PaintServers, SharedServerMovedWithAllItsUsersIsShiftedInPlace) {
  Doc doc(svg(kShared));
  // The path root, svg, defs leads to the list of servers; its size shows whether a copy was
  // added.
  const std::size_t before = doc.root().children[0].children[0].children.size();
  move(doc, {"a", "b"}, 10, 0);
  EXPECT_EQ(doc.attr("g", "gradientTransform"), "matrix(1,0,0,1,10,0)");
  EXPECT_EQ(doc.root().children[0].children[0].children.size(), before);  // no copy
  EXPECT_EQ(doc.attr("a", "fill"), "url(#g)");
}

TEST(PaintServers, ServerSharedWithAnElementThatStaysIsCopied) {
  Doc doc(svg(kShared));
  const std::string original = doc.text();
  move(doc, {"a"}, 10, 0);
  // The shared server must stay as it was, because b has not moved and still refers to it.
  EXPECT_EQ(doc.attr("g", "gradientTransform"), std::nullopt);
  EXPECT_EQ(doc.attr("b", "fill"), "url(#g)");
  EXPECT_EQ(doc.attr("a", "fill"), "url(#svg_1)");
  EXPECT_EQ(doc.attr("svg_1", "gradientTransform"), "matrix(1,0,0,1,10,0)");
  // The copy sits right after the shared server, with its stops and fresh ids.
  const Node& defs = doc.root().children[0].children[0];
  ASSERT_EQ(defs.children.size(), 2u);
  EXPECT_EQ(get_attr(defs.children[1], "id"), "svg_1");
  ASSERT_EQ(defs.children[1].children.size(), 1u);
  // Copied children need node ids of their own, neither zero nor equal to the original's, since
  // nodes are looked up by these ids.
  EXPECT_NE(defs.children[1].children[0].nid, defs.children[0].children[0].nid);
  EXPECT_NE(defs.children[1].children[0].nid, 0u);
  EXPECT_EQ(doc.text(),
            svg(R"x(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse"><stop/></linearGradient>)x"
                R"x(<linearGradient id="svg_1" gradientUnits="userSpaceOnUse" gradientTransform="matrix(1,0,0,1,10,0)"><stop/></linearGradient></defs>)x"
                R"x(<rect id="a" fill="url(#svg_1)" x="10" y="0"/><rect id="b" fill="url(#g)"/>)x"));
  // One undo step takes the copy away again.
  doc.scene().undo();
  EXPECT_EQ(doc.text(), original);
}

TEST(PaintServers, CopyTakesAnIdNoElementUses) {
  // The nested svg element already has the id svg_1, so the copy must go on to svg_2 to keep
  // references unambiguous.
  Doc doc(svg(R"x(<svg id="svg_1"/>)x" + std::string(kShared)));
  move(doc, {"a"}, 1, 1);
  EXPECT_EQ(doc.attr("a", "fill"), "url(#svg_2)");
}

TEST(PaintServers, CasesLeftAlone) {
  struct Case {
    const char* name;
    const char* inner;
    const char* server;
    const char* attr;
    const char* expected;  // nullptr: absent
  };
  // Besides servers that stay untouched, the table holds ones that do change. The shift goes in
  // front of an existing transform: translate(5,0) becomes 15, and scale(2) keeps its factor and
  // gets an offset of 10, not 20. In a group scaled by 2, a move of 10 is only 5 in the user's
  // coordinates. Units and transform may come through href from a server of the same family, and
  // the result is then written on the referring server.
  const Case cases[] = {
      {"present transform is composed",
       R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse" gradientTransform="translate(5,0)"/><rect id="a" fill="url(#g)"/>)x",
       "g", "gradientTransform", "matrix(1,0,0,1,15,0)"},
      {"bounding-box units are not touched", R"x(<linearGradient id="g"/><rect id="a" fill="url(#g)"/>)x", "g",
       "gradientTransform", nullptr},
      {"stroke references follow too",
       R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse"/><rect id="a" stroke="url(#g)"/>)x", "g",
       "gradientTransform", "matrix(1,0,0,1,10,0)"},
      {"paint named in style",
       R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse"/><rect id="a" fill="red" style="fill: url(#g)"/>)x",
       "g", "gradientTransform", "matrix(1,0,0,1,10,0)"},
      {"units and transform through href",
       R"x(<pattern id="p" patternUnits="userSpaceOnUse" patternTransform="scale(2)"/><pattern id="q" href="#p"/>)x"
       R"x(<rect id="a" fill="url(#q)"/>)x",
       "q", "patternTransform", "matrix(2,0,0,2,10,0)"},
      {"href to a server of another family is not followed",
       R"x(<pattern id="p" patternUnits="userSpaceOnUse"/><linearGradient id="g" href="#p"/><rect id="a" fill="url(#g)"/>)x",
       "g", "gradientTransform", nullptr},
      {"user in a scaled group",
       R"x(<radialGradient id="g" gradientUnits="userSpaceOnUse"/><g transform="scale(2)"><rect id="a" fill="url(#g)"/></g>)x",
       "g", "gradientTransform", "matrix(1,0,0,1,5,0)"},
      {"pattern", R"x(<pattern id="p" patternUnits="userSpaceOnUse"/><rect id="a" fill="url('#p') red"/>)x", "p",
       "patternTransform", "matrix(1,0,0,1,10,0)"},
      {"fill with a leading blank names nothing",
       R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse"/><rect id="a" fill=" url(#g)"/>)x", "g",
       "gradientTransform", nullptr},
      {"reference to something that is not a server",
       R"x(<rect id="g" gradientUnits="userSpaceOnUse"/><rect id="a" fill="url(#g)"/>)x", "g", "gradientTransform",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc doc(svg(c.inner));
    move(doc, {"a"}, 10, 0);
    const auto actual = doc.attr(c.server, c.attr);
    if (c.expected == nullptr) {
      EXPECT_EQ(actual, std::nullopt);
    } else {
      // The placeholder makes a missing attribute fail with a readable message instead of reading
      // an empty optional.
      EXPECT_EQ(actual.value_or("<absent>"), c.expected);
    }
  }
}

TEST(PaintServers, EachServerIsHandledOnce) {
  Doc doc(svg(R"x(<pattern id="p" patternUnits="userSpaceOnUse"/>)x"
              R"x(<rect id="a" fill="url(#p)"/><rect id="b" fill="url(#p)"/><rect id="c" fill="url(#p)"/>)x"));
  move(doc, {"a", "b", "c"}, 10, 0);
  // Three moved users share the pattern, and the shift must still be 10, not 30.
  EXPECT_EQ(doc.attr("p", "patternTransform"), "matrix(1,0,0,1,10,0)");
}

TEST(PaintServers, ZeroOffsetChangesNothing) {
  Doc doc(svg(kShared));
  Transaction tx(doc.scene(), "Move");
  // Only one of the two users is listed, a case that would call for a copy with any real offset;
  // with zero nothing may be recorded.
  translate_paint_servers(doc.root(), tx, {doc.nid("a")}, 0, 0);
  EXPECT_TRUE(tx.pending().empty());
  tx.rollback();
}

TEST(PaintServers, PaintUrlId) {
  // Quotes, text after the reference and a missing closing bracket are accepted, and anything
  // before the # is ignored. A leading blank, a missing # or nothing after it gives an empty id.
  const std::pair<const char*, const char*> cases[] = {
      {"url(#g)", "g"},      {"url('#g') red", "g"}, {"url(\"#g\" )", "g"}, {" url(#g)", ""},
      {"url(g)", ""},        {"red", ""},            {"url(#g", "g"},       {"url(other.svg#g)", "g"},
      {"url(#)", ""},
  };
  for (const auto& [value, id] : cases) EXPECT_EQ(paint_url_id(value), id) << value;

  Doc doc(svg(R"x(<g fill="url(#g)" id="x"><rect fill="url('#g')" id="y"/><rect fill="url(#h)"/></g>)x"));
  std::vector<std::uint64_t> users;
  collect_fill_users(doc.root(), "g", users);
  // Containers count as users too, the quoted form matches like the plain one, and the order is
  // that of the document, parent before child.
  EXPECT_EQ(users, (std::vector<std::uint64_t>{doc.nid("x"), doc.nid("y")}));
}

}  // namespace
}  // namespace svgscene
