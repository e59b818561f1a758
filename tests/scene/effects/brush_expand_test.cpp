/*
 * Covers turning brush strokes into ordinary artwork. A stroke is a group marked by a class word
 * or by a spine attribute; expanding it removes these marks and replaces resolvable uses inside it
 * with copies of what they refer to. The scene is changed as one undo step, and the result reports
 * the groups handled, the uses replaced and the label. When there is nothing to expand, or the
 * copies would grow too many, the call fails and the scene keeps its text and history.
 */
#include "scene/effects/brush_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/core/writer.h"
#include "tests/scene/core/scene_test_util.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::node_of;
using test::text_of;

// Wraps the body in an svg that defines the symbol "dot", a single circle, so a test can refer to
// it with a use and recognise the copy by its r="2".
std::string doc(const std::string& body) {
  return R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)~"
         R"~(<defs><symbol id="dot"><circle r="2"/></symbol></defs>)~" +
         body + "</svg>";
}

TEST(BrushStrokeGroupTest, Recognition) {
  struct Case {
    const char* markup;
    bool group;
  };
  // Either mark is enough: the class as a whole word, or a spine that is not empty.
  // "norv-brush-strokes" merely starts with the word and does not count. The element must be a g,
  // but its prefix does not matter.
  for (const Case& c : {Case{R"~(<g class="norv-brush-stroke"/>)~", true},
                        Case{R"~(<g class="a  norv-brush-stroke"/>)~", true},
                        Case{R"~(<g data-norv-brush-spine="M0 0L1 1"/>)~", true},
                        Case{R"~(<g data-norv-brush-spine=""/>)~", false},
                        Case{R"~(<g class="norv-brush-strokes"/>)~", false},
                        Case{R"~(<path class="norv-brush-stroke"/>)~", false},
                        Case{R"~(<svg:g xmlns:svg="http://www.w3.org/2000/svg" class="norv-brush-stroke"/>)~", true}}) {
    SCOPED_TRACE(c.markup);
    const Node n = test::fragment(c.markup);
    EXPECT_EQ(is_brush_stroke_group(n), c.group);
  }
}

TEST(BrushStrokeGroupTest, CollectsOutermostGroupsInDocumentOrder) {
  Scene s(parse_document(doc(R"~(<g id="layer"><g id="b1" class="norv-brush-stroke"><g id="inner" )~"
                                 R"~(class="norv-brush-stroke"/></g><path id="p"/><g><g id="b2" )~"
                                 R"~(data-norv-brush-spine="M0 0"/></g></g>)~")));
  std::vector<std::uint64_t> out;
  // The search does not go into a group it has collected, so "inner" is left out, yet it does go
  // through plain groups and finds b2 one level down.
  collect_brush_stroke_groups(node_of(s, "layer"), out);
  EXPECT_EQ(out, (std::vector<std::uint64_t>{nid_of(s, "b1"), nid_of(s, "b2")}));
}

TEST(ExpandBrushStrokesTest, AttributesAndClassToken) {
  struct Case {
    const char* name;
    const char* group;
    const char* expected;
  };
  // Removing the class word rebuilds the list with single blanks, and the class attribute
  // disappears when no word is left. The spine, brush id and definition are removed together. The
  // word and the spine are each enough to start the expansion.
  const std::vector<Case> cases = {
      {"other class words stay",
       R"~(<g id="b" class="norv-brush-stroke accent" data-norv-brush-spine="M0 0L9 0" data-norv-brush-id="x" )~"
       R"~(data-norv-brush-def="{}"><g><path/></g></g>)~",
       R"~(<g id="b" class="accent"><g><path/></g></g>)~"},
      {"only the token: no class left", R"~(<g id="b" class="norv-brush-stroke"><path/></g>)~",
       R"~(<g id="b"><path/></g>)~"},
      {"blanks and tabs collapse", "<g id=\"b\" class=\" one\tnorv-brush-stroke  two \"/>",
       R"~(<g id="b" class="one two"/>)~"},
      {"spine only", R"~(<g id="b" data-norv-brush-spine="M0 0L9 0" class="keep"/>)~",
       R"~(<g id="b" class="keep"/>)~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(parse_document(doc(c.group)));
    const std::string original = text_of(s);
    // An empty label falls back to "Expand", which is also the name of the undo step.
    const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "b")}, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.uses, 0);
    EXPECT_EQ(r.label, "Expand");
    // The group is edited in place and keeps its nid, so a caller can go on using the number it
    // passed in.
    EXPECT_EQ(r.nids, std::vector<std::uint64_t>{nid_of(s, "b")});
    EXPECT_EQ(serialize_node(node_of(s, "b")), c.expected);
    EXPECT_FALSE(is_brush_stroke_group(node_of(s, "b")));
    s.undo();
    EXPECT_EQ(text_of(s), original);
  }
}

TEST(ExpandBrushStrokesTest, UsesOfEveryStampBecomeCopies) {
  // The raw strings need the ~ delimiter because a transform such as "translate(0,0)" contains a
  // closing parenthesis followed by a quote, which would end a plain raw string.
  Scene s(parse_document(doc(R"~(<g id="layer"><g id="b" class="norv-brush-stroke">)~"
                             R"~(<g transform="translate(0,0)"><use xlink:href="#dot"/></g>)~"
                             R"~(<g transform="translate(5,0)"><use xlink:href="#dot" x="1"/></g>)~"
                             R"~(<g transform="translate(10,0)"><use xlink:href="#dot"/><use href="#missing"/></g>)~"
                             R"~(</g></g>)~")));
  const std::string original = text_of(s);
  // Set before the call to show that the selection still holds the group afterwards.
  s.selection_ = {nid_of(s, "b")};
  const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "b")}, "Expand Brush");
  ASSERT_TRUE(r.ok);
  // Four uses are present but only three count, because the reference to #missing cannot be
  // resolved.
  EXPECT_EQ(r.uses, 3);
  EXPECT_EQ(r.label, "Expand Brush");
  EXPECT_EQ(s.undoLabel(), "Expand Brush");
  const Node& b = node_of(s, "b");
  ASSERT_EQ(b.children.size(), 3u);
  // Each stamp's expanded group sits where its use was; the broken use stays.
  EXPECT_EQ(serialize_node(b.children[0]), R"~(<g transform="translate(0,0)"><g><circle r="2"/></g></g>)~");
  // The offset x="1" of the use turns into translate(1,0) on the group that takes its place. Uses
  // without an offset get a group with no transform.
  EXPECT_EQ(serialize_node(b.children[1]),
            R"~(<g transform="translate(5,0)"><g transform="translate(1,0)"><circle r="2"/></g></g>)~");
  EXPECT_EQ(serialize_node(b.children[2]),
            R"~(<g transform="translate(10,0)"><g><circle r="2"/></g><use href="#missing"/></g>)~");
  EXPECT_EQ(s.selection_, std::vector<std::uint64_t>{nid_of(s, "b")});

  const std::string after = text_of(s);
  s.undo();
  EXPECT_EQ(text_of(s), original);
  // Redo has to reproduce the same text, so the copies must come back exactly as first made.
  s.redo();
  EXPECT_EQ(text_of(s), after);
}

TEST(ExpandBrushStrokesTest, NestedGroupsExpandWithTheOuterOne) {
  Scene s(parse_document(doc(R"~(<g id="b" class="norv-brush-stroke"><g id="inner" class="norv-brush-stroke">)~"
                             R"~(<use xlink:href="#dot"/></g></g>)~")));
  // The use sits inside the inner group and is still replaced, since the whole subtree of the
  // outer group is searched. The count of changed groups stays at 1.
  const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "b")}, "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(r.uses, 1);
  // The inner group was not handled on its own: it keeps its class.
  EXPECT_TRUE(is_brush_stroke_group(node_of(s, "inner")));
}

TEST(ExpandBrushStrokesTest, LayerWithTwoStrokesAndAPathIsOneStep) {
  Scene s(parse_document(doc(R"~(<g id="layer"><g id="b1" class="norv-brush-stroke"/><path id="p" class="x"/>)~"
                             R"~(<g id="b2" data-norv-brush-spine="M0 0L1 0"/></g>)~")));
  const std::string path_before = serialize_node(node_of(s, "p"));
  // The layer and one of its strokes: that stroke is handled once.
  const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "layer"), nid_of(s, "b2")}, "");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.changed, 2);
  EXPECT_EQ(r.nids, (std::vector<std::uint64_t>{nid_of(s, "b1"), nid_of(s, "b2")}));
  // Both groups go into a single history entry, so one undo brings both back.
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(s.undoLabel(), "Expand");
  EXPECT_EQ(serialize_node(node_of(s, "p")), path_before);
}

TEST(ExpandBrushStrokesTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    const char* body;
  };
  // The first body holds a use that could be resolved, but its group has no brush mark, so the use
  // must stay.
  for (const Case& c : {Case{"no brush stroke", R"~(<g id="b"><use xlink:href="#dot"/></g>)~"},
                        Case{"already expanded", R"~(<g id="b" class="norv-brush-stroke"/>)~"}}) {
    SCOPED_TRACE(c.name);
    Scene s(parse_document(doc(c.body)));
    if (std::string(c.name) == "already expanded") {
      // The second Expand finds a plain group.
      ASSERT_TRUE(expand_brush_strokes(s, {nid_of(s, "b")}, "").ok);
    }
    const std::string before = text_of(s);
    // Taken after the preparing call, which adds a step of its own in the second case, so the
    // comparison covers the refused call alone.
    const std::size_t steps = s.history().size();
    const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "b"), 9999}, "");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.nids.empty());
    EXPECT_EQ(text_of(s), before);
    EXPECT_EQ(s.history().size(), steps);
  }
}

TEST(ExpandBrushStrokesTest, RunawayUseFanOutIsRefusedAsAWhole) {
  // Each level holds ten uses of the level below: 10^5 copies at the bottom.
  std::string defs = R"~(<symbol id="s0"><circle r="1"/></symbol>)~";
  // Symbol s5 holds ten uses of s4, and so on down to s0. The text has just 51 uses, but following
  // them would mean 1 + 10 + 100 + 1000 + 10000 + 100000 = 111111 replacements.
  for (int level = 1; level <= 5; ++level) {
    defs += "<symbol id=\"s" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) defs += "<use href=\"#s" + std::to_string(level - 1) + "\"/>";
    defs += "</symbol>";
  }
  Scene s(parse_document(R"~(<svg xmlns="http://www.w3.org/2000/svg"><defs>)~" + defs +
                         R"~(</defs><g id="b" class="norv-brush-stroke" data-norv-brush-spine="M0 0L1 0">)~"
                         R"~(<g><use href="#s5"/></g></g></svg>)~"));
  const std::string before = text_of(s);
  const ExpandBrushResult r = expand_brush_strokes(s, {nid_of(s, "b")}, "");
  // A refusal leaves no half-done work: the class and spine are still in the text, no undo step
  // exists, and the reason is given in error.
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(text_of(s), before);
  EXPECT_EQ(s.history().size(), 0u);
}

}  // namespace
}  // namespace svgscene
