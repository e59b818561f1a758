/*
 * Checks that several shapes can be merged into one path and that a path with several subpaths can
 * be split again. Merging orders the shapes by their place in the document, joins their outlines
 * into one d string and puts the new path where the bottom shape was, with that shape's paint.
 * Splitting cuts the d string at its movetos and gives the pieces the shared paint. Much of the
 * checking is on exact text, because path data that needs no conversion must survive unchanged.
 */
#include "scene/structure/compound_path.h"

#include <gtest/gtest.h>

#include "scene/core/id_allocator.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/writer.h"
#include "tests/scene/structure/structure_test_util.h"
#include "util/concat.h"

namespace svgscene {
namespace {

using test::child_ids;
using test::nid_of;
using test::node_of;
using test::text_of;
using CompoundPathIds = std::vector<std::string>;

using test::nids;

TEST(CompoundMake, TwoRectsTakeBottomPaintAndPlace) {
  // The bottom rectangle carries a class, a style and an empty opacity as well as real paint, to
  // show which attributes the merged path takes over.
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><circle id="x" r="1"/><rect id="a" x="0" y="0" width="10" height="10" fill="red" stroke="blue" class="k" style="opacity:.5" opacity=""/>)~"
      R"~(<rect id="b" x="20" y="0" width="5" height="5" fill="green" stroke-width="3"/></g></svg>)~"));
  const std::string before = text_of(s);
  const CompoundMakeResult r = make_compound_path(s, nids(s, {"b", "a"}), "svg_7");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "L"), (CompoundPathIds{"[title]", "x", "svg_7"}));
  // The expected outline comes from the same rect_path helper, bottom shape first with one space
  // between the parts, although the selection names b before a.
  const std::string want_d = path_data_to_string(rect_path(0, 0, 10, 10, 0, 0)) + " " +
                             path_data_to_string(rect_path(20, 0, 5, 5, 0, 0));
  // Fill and stroke come from a. Its class, its style and the empty opacity are left out, and
  // nothing of b's paint is used, not even the stroke-width that a lacks. The evenodd rule makes
  // overlapping parts cut holes.
  EXPECT_EQ(serialize_node(node_of(s, "svg_7")),
            R"~(<path id="svg_7" d=")~" + want_d + R"~(" fill-rule="evenodd" fill="red" stroke="blue"></path>)~");
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{r.path});
  EXPECT_EQ(s.undoLabel(), "Make compound path");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(CompoundMake, RawTextTransformsAndRelativeMoveto) {
  Scene s(parse_document(
      R"~(<svg><path id="p" d="m1,1 l2,0  z"/><path id="q" d="m 5 5 1 0 v1"/><path id="t" transform="translate(10,0)" d="M0 0 L1 1"/>)~"
      R"~(<g id="g"><rect id="in" width="1" height="1"/></g></svg>)~"));
  // Plain joining would move the second path: after the first one closes, the pen is at 1,1, so a
  // relative m 5 5 would land on 6,6. Once that moveto is absolute, the pair 1 0 behind it would
  // also be read as absolute, hence the explicit l.
  const CompoundMakeResult r = make_compound_path(s, nids(s, {"g", "t", "q", "p"}), "c");
  ASSERT_TRUE(r.ok) << r.error;
  // The first path keeps its text byte for byte; the second's relative
  // moveto becomes absolute (its implicit lineto stays relative); the
  // transformed one is written absolute; the group adds nothing but goes.
  EXPECT_EQ(get_attr(node_of(s, "c"), "d"), "m1,1 l2,0  z M 5 5 l 1 0 v1 M 10 0 L 11 1");
  EXPECT_EQ(nid_of(s, "in"), 0u);
  EXPECT_EQ(child_ids(s), (CompoundPathIds{"c"}));
  // The merged outline draws the same points the pieces drew.
  const PathData pd = parse_path_data(get_attr(node_of(s, "c"), "d"));
  // Segments 0 to 2 are the move, line and close of the first path, so index 3 is where the second
  // one begins. The parser reports absolute points, and the relative step 1 0 from 5,5 therefore
  // reads as 6,5.
  EXPECT_EQ(pd.segs[3].type, SegType::move);
  EXPECT_EQ(pd.segs[3].p1, (Point{5, 5}));
  EXPECT_EQ(pd.segs[4].p1, (Point{6, 5}));
}

TEST(CompoundMake, AncestorTransformsAreKept) {
  // Elements from another layer with a transform of its own land in the
  // bottom element's layer without moving on the page.
  Scene s(parse_document(
      R"~(<svg><g id="L1" transform="translate(100,0)"><title>1</title><rect id="a" width="10" height="10"/></g>)~"
      R"~(<g id="L2" transform="scale(2)"><title>2</title><path id="b" d="M0 0 L5 0"/></g></svg>)~"));
  const CompoundMakeResult r = make_compound_path(s, nids(s, {"a", "b"}), "c");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "L1"), (CompoundPathIds{"[title]", "c"}));
  PathData pd = parse_path_data(get_attr(node_of(s, "c"), "d"));
  // The path data is in L1's space. Applying the path's accumulated transform turns it into page
  // coordinates, which can be compared with where the shapes were drawn before.
  transform_path(pd, accumulated_transform(s.root(), r.path));
  // The rectangle takes the first five segments and b the last two. On the page, b ran from 0,0 to
  // 10,0, its length of 5 doubled by the layer's scale.
  ASSERT_EQ(pd.segs.size(), 7u);
  EXPECT_EQ(pd.segs[0].p1, (Point{100, 0}));
  EXPECT_EQ(pd.segs[5].p1, (Point{0, 0}));
  EXPECT_EQ(pd.segs[6].p1, (Point{10, 0}));
}

TEST(CompoundMake, Refusals) {
  Scene s(parse_document(R"~(<svg><text id="t">x</text><image id="i"/><rect id="r" width="1" height="1"/></svg>)~"));
  const std::string before = text_of(s);
  struct Case {
    std::vector<std::uint64_t> sel;
    const char* error;
  };
  // The third selection mixes a real rectangle with an unknown nid and the character data inside
  // the text element; neither extra counts. The fourth has two proper elements, but text and image
  // have no outline to contribute.
  const Case cases[] = {
      {{}, "need >=2 selected elements"},
      {nids(s, {"r"}), "need >=2 selected elements"},
      {{nid_of(s, "r"), 999, s.root().children[0].children[0].children[0].nid}, "need >=2 selected elements"},
      {nids(s, {"t", "i"}), "no path data"},
  };
  for (const Case& k : cases) {
    const CompoundMakeResult r = make_compound_path(s, k.sel, "c");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, k.error);
  }
  // The document element itself has no parent to hold the result.
  Scene top(parse_document(R"~(<path id="p" d="M0 0 L1 1"><rect id="r" width="1" height="1"/></path>)~"));
  EXPECT_EQ(make_compound_path(top, nids(top, {"p", "r"}), "c").error, "bottom has no parent");
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(top.canUndo());
  EXPECT_EQ(text_of(s), before);
}

TEST(CompoundRelease, SplitsIntoPathsWithSharedPaint) {
  Scene s(parse_document(
      R"~(<svg><g id="L"><title>1</title><path id="p" class="k" style="x:y" d="M0 0 L10 0 L10 10 Z M20 20 L30 20 L30 30 Z" fill="red" fill-rule="evenodd" stroke="" transform="translate(1,2)"/><rect id="after"/></g></svg>)~"));
  const std::string before = text_of(s);
  // More ids than subpaths may be passed: the spare one is simply not used.
  const CommandResult r = release_compound_path(s, nid_of(s, "p"), {"n1", "n2", "unused"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(child_ids(s, "L"), (CompoundPathIds{"[title]", "n1", "n2", "after"}));
  // Fill, fill-rule and transform are repeated on the pieces, while class, style and the empty
  // stroke are dropped. As the transform is kept, the coordinates stay as they were.
  EXPECT_EQ(serialize_node(node_of(s, "n1")),
            R"~(<path id="n1" d="M0 0 L10 0 L10 10 Z" fill="red" fill-rule="evenodd" transform="translate(1,2)"></path>)~");
  EXPECT_EQ(get_attr(node_of(s, "n2"), "d"), "M20 20 L30 20 L30 30 Z");
  EXPECT_EQ(r.nids, nids(s, {"n1", "n2"}));
  EXPECT_EQ(s.selection_, r.nids);
  EXPECT_EQ(s.undoLabel(), "Release compound path");
  s.undo();
  EXPECT_EQ(text_of(s), before);
}

TEST(CompoundRelease, PieceTexts) {
  struct Case {
    const char* d;
    CompoundPathIds pieces;
  };
  // Separators around a piece are trimmed, and commands ahead of the first moveto are dropped. In
  // the fourth case z returns the pen to 10,10, so m5,5 becomes M15 15; its second pair moves the
  // pen on to 25,15, and m1 1 then becomes M26 16.
  const Case cases[] = {
      {"M0,0 L1,1 , M5,5 L6,6", {"M0,0 L1,1", "M5,5 L6,6"}},
      {" ,\t", {}},
      {"L1 1 M0 0 h1", {"M0 0 h1"}},
      // Relative movetos after the first piece start where the pen stood:
      // after a close, at the start of the closed subpath.
      {"m10 10 h5 z m5,5 10,0 m1 1", {"m10 10 h5 z", "M15 15 l 10,0", "M26 16"}},
      {"M0 0 C1 1 2 2 3 4 m1 1", {"M0 0 C1 1 2 2 3 4", "M4 5"}},
  };
  for (const Case& k : cases) EXPECT_EQ(split_subpaths(k.d), k.pieces) << k.d;
}

TEST(CompoundRelease, ManySubpathsWithGeneratorAndRefusals) {
  std::string d;
  // This makes 65 subpaths, one more than the ids drawn below, and each starts at its own index so
  // that the pieces can be told apart.
  for (int i = 0; i < 65; ++i) d += kb::concat("M", std::to_string(i), " 0 l1 1 ");
  Scene s(parse_document(R"~(<svg><g id="L"><title>1</title><path id="p" d=")~" + d + R"~("/></g></svg>)~"));
  // Sixty-four ids drawn in advance are not enough...
  std::vector<std::string> ids;
  {
    IdAllocator alloc(s);
    for (int i = 0; i < 64; ++i) ids.push_back(alloc.next());
  }
  // A list that is too short makes the whole release fail, with no partial split and no undo step.
  EXPECT_EQ(release_compound_path(s, nid_of(s, "p"), ids).error, "not enough ids");
  EXPECT_FALSE(s.canUndo());
  // ...drawing them as needed is.
  IdAllocator alloc(s);
  const CommandResult r = release_compound_path(s, nid_of(s, "p"), [&] { return alloc.next(); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.nids.size(), 65u);
  // The nids follow subpath order, so index 64 is the last piece, here without the blank that
  // ended it in the source string.
  EXPECT_EQ(get_attr(*s.findNode(r.nids[64]), "d"), "M64 0 l1 1");
  EXPECT_FALSE(get_attr(*s.findNode(r.nids[64]), "id").empty());

  Scene t(parse_document(R"~(<svg><rect id="r"/><path id="one" d="M0 0 L1 1"/></svg>)~"));
  EXPECT_EQ(release_compound_path(t, nid_of(t, "r"), CompoundPathIds{"a", "b"}).error, "not a <path>");
  EXPECT_EQ(release_compound_path(t, 999, CompoundPathIds{"a", "b"}).error, "not a <path>");
  EXPECT_EQ(release_compound_path(t, nid_of(t, "one"), CompoundPathIds{"a", "b"}).error, "single subpath");
  // Two subpaths are used so that the path gets past the single subpath refusal and fails for want
  // of a parent instead.
  Scene top(parse_document(R"~(<path id="p" d="M0 0 M1 1"/>)~"));
  EXPECT_EQ(release_compound_path(top, nid_of(top, "p"), CompoundPathIds{"a", "b"}).error, "no parent");
  EXPECT_FALSE(t.canUndo());
  EXPECT_FALSE(top.canUndo());
}

}  // namespace
}  // namespace svgscene
