/*
 * Checks a small constraint layout for Qt widgets, in which each operation ties an edge, centre or
 * size of a widget to its parent, to another widget or to a fixed number. An operation places the
 * widget at once and returns the constraint it made; later resizes of the parent or changes to a
 * sibling place it again. The tests compare exact geometry, then follow constraints through
 * deactivation, reparenting and deletion. The last ones call the operations by selector name
 * through perform() and check when a widget's own frame management is turned off.
 */
#include "util/view/view_layout.h"

#include "tests/util/view/qt_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kb::view {
namespace {

using tavelle::test::WidgetTest;

// A shown window holding a 200x100 container; constrained widgets go in the
// container so that its resizes reach them at once.
class LayoutTest : public WidgetTest {
 protected:
  // The container is created before the window is shown, so it becomes visible along with it; Qt
  // keeps a child added to a visible window hidden until its own show().
  void SetUp() override {
    window_.resize(400, 300);
    container_ = new QWidget(&window_);
    container_->setGeometry(0, 0, 200, 100);
    window_.show();
  }

  // Adds a visible widget to the given parent, or to the container if none is given. The parent
  // owns it, so a test deletes it only when it wants it gone early; deleting it also removes it
  // from the parent.
  QWidget* add_child(QRect frame, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent ? parent : container_);
    w->setGeometry(frame);
    w->show();
    return w;
  }

  // Owns the container and, through it, the widgets the tests add, and destroys them with the
  // fixture.
  QWidget window_;
  QWidget* container_ = nullptr;
};

// One operation against the parent, with the constraint it should record and the frame that should
// follow. The constant is the stored one, whose sign can differ from the argument: insets from the
// bottom and right are stored as negative numbers.
struct EdgeCase {
  std::string name;
  std::function<ConstraintRef(QWidget*)> op;
  Anchor anchor;
  double constant;
  QRect expected;  // the child starts at (10, 10, 50, 30) in a 200x100 parent
};

TEST_F(LayoutTest, ParentRelativeOperationsPlaceTheWidgetWithInsetSigns) {
  const EdgeCase cases[] = {
      {"top 8", [](QWidget* v) { return util_align_top_anchor(v, 8); }, Anchor::top, 8, {10, 8, 50, 30}},
      {"bottom 8 sits 8 above the bottom", [](QWidget* v) { return util_align_bottom_anchor(v, 8); },
       Anchor::bottom, -8, {10, 62, 50, 30}},
      {"left 8", [](QWidget* v) { return util_align_left_anchor(v, 8); }, Anchor::left, 8, {8, 10, 50, 30}},
      {"right 8 sits 8 inside the right", [](QWidget* v) { return util_align_right_anchor(v, 8); }, Anchor::right,
       -8, {142, 10, 50, 30}},
      {"centre x +5", [](QWidget* v) { return util_align_center_x_anchor(v, 5); }, Anchor::center_x, 5,
       {80, 10, 50, 30}},
      {"centre y -5", [](QWidget* v) { return util_align_center_y_anchor(v, -5); }, Anchor::center_y, -5,
       {10, 30, 50, 30}},
      {"fill width", [](QWidget* v) { return util_fill_width_anchor(v); }, Anchor::width, 0, {10, 10, 200, 30}},
      {"fill height", [](QWidget* v) { return util_fill_height_anchor(v); }, Anchor::height, 0, {10, 10, 50, 100}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* child = add_child({10, 10, 50, 30});
    const ConstraintRef made = c.op(child);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->active);
    EXPECT_EQ(made->item, child);
    EXPECT_EQ(made->anchor, c.anchor);
    EXPECT_EQ(made->relation, Relation::equal);
    EXPECT_EQ(made->target, container_);
    EXPECT_EQ(made->target_anchor, c.anchor);
    EXPECT_EQ(made->constant, c.constant);
    // In the 200x100 parent, right 8 gives x = 200 - 8 - 50 = 142 and bottom 8 gives y = 100 - 8 -
    // 30 = 62. Centre x +5 gives 100 + 5 - 25 = 80, and centre y -5 gives 50 - 5 - 15 = 30.
    EXPECT_EQ(child->geometry(), c.expected);
    EXPECT_EQ(constraints_of(child), QList<ConstraintRef>{made});
    // Removed so that each case starts with an empty container.
    delete child;
  }
}

TEST_F(LayoutTest, FilledWidgetsFollowTheirParentWhenItResizes) {
  QWidget* centred = add_child({10, 10, 50, 30});
  QWidget* edges = add_child({10, 10, 50, 30});
  QWidget* inset = add_child({10, 10, 50, 30});
  util_fill_superview(centred);
  util_fill_superview_to_edges(edges);
  util_align_left_anchor(inset, 4);
  util_align_right_anchor(inset, 4);
  util_align_top_anchor(inset, 4);
  util_align_bottom_anchor(inset, 4);
  EXPECT_EQ(centred->geometry(), QRect(0, 0, 200, 100));
  EXPECT_EQ(constraints_of(centred).size(), 4);
  EXPECT_EQ(edges->geometry(), QRect(0, 0, 200, 100));
  // Holding two opposite edges sets the size as well: 200 - 4 - 4 = 192 wide and 100 - 4 - 4 = 92
  // high.
  EXPECT_EQ(inset->geometry(), QRect(4, 4, 192, 92));

  // No layout call follows, because the resize itself must place all three widgets again.
  container_->resize(320, 150);
  EXPECT_EQ(centred->geometry(), QRect(0, 0, 320, 150));
  EXPECT_EQ(edges->geometry(), QRect(0, 0, 320, 150));
  EXPECT_EQ(inset->geometry(), QRect(4, 4, 312, 142));
}

TEST_F(LayoutTest, HiddenTreesArePlacedAgainWhenShown) {
  QWidget parent;  // never shown: resizes reach the children only on show
  parent.resize(100, 50);
  auto* child = new QWidget(&parent);
  util_fill_superview_to_edges(child);
  // Making the constraints places the child at once even though the parent is hidden; only later
  // resizes have to wait for the show.
  EXPECT_EQ(child->geometry(), QRect(0, 0, 100, 50));
  parent.resize(160, 90);
  parent.show();
  EXPECT_EQ(child->geometry(), QRect(0, 0, 160, 90));
  parent.resize(120, 70);
  layout_subviews(&parent);
  EXPECT_EQ(child->geometry(), QRect(0, 0, 120, 70));
}

TEST_F(LayoutTest, NestedConstrainedWidgetsFollowTheirGrandparent) {
  QWidget* middle = add_child({0, 0, 10, 10});
  QWidget* inner = add_child({0, 0, 10, 10}, middle);
  util_fill_superview_to_edges(middle);
  util_align_right_anchor(inner, 10);
  util_align_bottom_anchor(inner, 10);
  EXPECT_EQ(inner->geometry(), QRect(180, 80, 10, 10));
  // One resize has to travel down two levels: it changes the middle widget, whose new size then
  // places the inner one at 300 - 10 - 10 = 280 and 200 - 10 - 10 = 180.
  container_->resize(300, 200);
  EXPECT_EQ(middle->geometry(), QRect(0, 0, 300, 200));
  EXPECT_EQ(inner->geometry(), QRect(280, 180, 10, 10));
}

// One operation between two widgets of the same parent. Unlike the parent cases, the two anchors
// may differ, as when a top edge is tied to a bottom edge.
struct SiblingCase {
  std::string name;
  std::function<ConstraintRef(QWidget*, QWidget*)> op;
  Anchor anchor;
  Anchor other_anchor;
  // The stored offset, positive to the right and downwards. Right 8 against the other's left edge
  // is stored as -8, a gap, but against its right edge as +8, which lets the widget stick out.
  double constant;
  QRect expected;  // the other widget is at (20, 20, 60, 40); this one starts at (0, 0, 10, 10)
};

TEST_F(LayoutTest, SiblingRelationsMeasureFromTheOtherWidget) {
  const SiblingCase cases[] = {
      {"top 8 below its bottom",
       [](QWidget* v, QWidget* o) { return util_align_top_anchor_to_bottom_of_view(v, o, 8); }, Anchor::top,
       Anchor::bottom, 8, {0, 68, 10, 10}},
      {"bottom 8 above its bottom",
       [](QWidget* v, QWidget* o) { return util_align_bottom_anchor_to_bottom_of_view(v, o, 8); }, Anchor::bottom,
       Anchor::bottom, -8, {0, 42, 10, 10}},
      {"right 8 left of its left",
       [](QWidget* v, QWidget* o) { return util_align_right_anchor_to_left_of_view(v, o, 8); }, Anchor::right,
       Anchor::left, -8, {2, 0, 10, 10}},
      {"right 8 to the right of its right",
       [](QWidget* v, QWidget* o) { return util_align_right_anchor_to_right_of_view(v, o, 8); }, Anchor::right,
       Anchor::right, 8, {78, 0, 10, 10}},
      {"left 8 right of its right",
       [](QWidget* v, QWidget* o) { return util_align_left_anchor_to_right_of_view(v, o, 8); }, Anchor::left,
       Anchor::right, 8, {88, 0, 10, 10}},
      {"centre x +3",
       [](QWidget* v, QWidget* o) { return util_align_center_x_anchor_to_center_x_of_view(v, o, 3); },
       Anchor::center_x, Anchor::center_x, 3, {48, 0, 10, 10}},
      {"centre y +3",
       [](QWidget* v, QWidget* o) { return util_align_center_y_anchor_to_center_y_of_view(v, o, 3); },
       Anchor::center_y, Anchor::center_y, 3, {0, 38, 10, 10}},
  };
  for (const SiblingCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* other = add_child({20, 20, 60, 40});
    QWidget* child = add_child({0, 0, 10, 10});
    const ConstraintRef made = c.op(child, other);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->target, other);
    EXPECT_EQ(made->anchor, c.anchor);
    EXPECT_EQ(made->target_anchor, c.other_anchor);
    EXPECT_EQ(made->constant, c.constant);
    // The other widget spans x 20 to 80 and y 20 to 60. Top below its bottom gives y = 60 + 8 =
    // 68, right before its left gives x = 20 - 8 - 10 = 2, and centre x +3 gives 50 + 3 - 5 = 48.
    EXPECT_EQ(child->geometry(), c.expected);
    EXPECT_FALSE(translates_autoresizing_mask(child));
    delete child;
    delete other;
  }
}

TEST_F(LayoutTest, ChainedSiblingsFollowWhenTheFirstMoves) {
  QWidget* header = add_child({0, 0, 50, 20});
  QWidget* body = add_child({0, 0, 50, 20});
  QWidget* footer = add_child({0, 0, 50, 20});
  // Activated in reverse so the layout has to settle over more than one pass.
  util_align_top_anchor_to_bottom_of_view(footer, body, 2);
  util_align_top_anchor_to_bottom_of_view(body, header, 2);
  util_align_top_anchor(header, 5);
  EXPECT_EQ(header->y(), 5);
  // The header ends at 5 + 20 = 25, so the body starts at 27, ends at 47 and puts the footer at
  // 49.
  EXPECT_EQ(body->y(), 27);
  EXPECT_EQ(footer->y(), 49);

  // The header grows by 10, so both followers move down by 10, the footer only through the body.
  header->resize(50, 30);  // a sibling's own change also places its followers
  EXPECT_EQ(body->y(), 37);
  EXPECT_EQ(footer->y(), 59);
}

TEST_F(LayoutTest, RelationsToAWidgetUnderAnotherParentUseWindowCoordinates) {
  QWidget* box = add_child({30, 40, 100, 50});
  QWidget* inside = add_child({5, 6, 20, 10}, box);
  QWidget* label = add_child({0, 0, 10, 10});
  util_align_top_anchor_to_bottom_of_view(label, inside, 1);
  // The box's y, the y inside the box, the height and the gap, added up in the container's
  // coordinates.
  EXPECT_EQ(label->y(), 40 + 6 + 10 + 1);

  QWidget stray;  // in no shared window: nothing to measure against
  stray.setGeometry(0, 500, 10, 10);
  QWidget* lost = add_child({1, 2, 3, 4});
  // The constraint is still made and returned; it just cannot be resolved, so the widget keeps its
  // frame.
  EXPECT_TRUE(util_align_top_anchor_to_bottom_of_view(lost, &stray, 1));
  EXPECT_EQ(lost->geometry(), QRect(1, 2, 3, 4));
}

TEST_F(LayoutTest, SizeOperationsFixOrCapTheSize) {
  QWidget* fixed = add_child({10, 10, 50, 30});
  util_width_anchor(fixed, 120);
  util_height_anchor(fixed, 40);
  EXPECT_EQ(fixed->geometry(), QRect(10, 10, 120, 40));

  QWidget* capped = add_child({10, 10, 50, 30});
  util_fill_superview_to_edges(capped);
  const ConstraintRef cap = util_width_anchor_less_than(capped, 150);
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->relation, Relation::less_or_equal);
  // A size limit refers to no other widget, which is why it needs no parent and outlasts a change
  // of parent.
  EXPECT_EQ(cap->target, nullptr);
  // The edges ask for a width of 200 and the cap wins with 150; the height has no cap yet and
  // fills all 100.
  EXPECT_EQ(capped->geometry(), QRect(0, 0, 150, 100));
  util_height_anchor_less_than(capped, 500);  // a cap above the size changes nothing
  EXPECT_EQ(capped->geometry(), QRect(0, 0, 150, 100));

  QWidget lonely;  // sizes need no parent
  lonely.resize(10, 10);
  EXPECT_TRUE(util_width_anchor(&lonely, 70));
  EXPECT_TRUE(util_height_anchor_less_than(&lonely, 5));
  // The width is set to exactly 70, while the cap only brings the height down from 10 to 5.
  EXPECT_EQ(lonely.size(), QSize(70, 5));
}

TEST_F(LayoutTest, DeactivatedConstraintsNoLongerPlaceTheWidget) {
  QWidget* child = add_child({10, 10, 50, 30});
  const ConstraintRef right = util_align_right_anchor(child, 0);
  EXPECT_EQ(child->x(), 150);
  // Deactivating removes the constraint from the widget's list but does not move the widget back.
  deactivate(right);
  EXPECT_FALSE(right->active);
  EXPECT_TRUE(constraints_of(child).isEmpty());
  container_->resize(300, 100);
  // An active constraint would have moved it to 300 - 50 = 250.
  EXPECT_EQ(child->x(), 150);
}

TEST_F(LayoutTest, ReparentingEndsRelationsButKeepsFixedSizes) {
  QWidget* child = add_child({10, 10, 50, 30});
  util_fill_superview_to_edges(child);
  const ConstraintRef cap = util_width_anchor_less_than(child, 150);
  const QList<ConstraintRef> before = constraints_of(child);
  // Four constraints from filling the edges and one from the width cap.
  ASSERT_EQ(before.size(), 5);
  QWidget* other = add_child({0, 0, 60, 70});
  child->setParent(other);
  EXPECT_EQ(constraints_of(child), QList<ConstraintRef>{cap});
  // Only the cap stays active, since the other four were tied to the parent the widget has left.
  for (const ConstraintRef& c : before) EXPECT_EQ(c->active, c == cap);
  container_->resize(300, 300);  // the old parent no longer places it
  EXPECT_EQ(child->geometry(), QRect(0, 0, 150, 100));
}

TEST_F(LayoutTest, RelationsToAMovedOrDeletedSiblingEnd) {
  QWidget* other = add_child({20, 20, 60, 40});
  QWidget* child = add_child({0, 0, 10, 10});
  const ConstraintRef left = util_align_left_anchor_to_right_of_view(child, other, 0);
  const ConstraintRef top = util_align_top_anchor_to_bottom_of_view(child, other, 0);
  // The other widget's right edge is at 20 + 60 = 80 and its bottom at 20 + 40 = 60.
  EXPECT_EQ(child->geometry(), QRect(80, 60, 10, 10));
  delete other;
  // Makes the container lay out again after the deletion, so that a constraint still pointing at
  // the deleted widget would show itself.
  container_->resize(250, 100);
  EXPECT_FALSE(left->active);
  EXPECT_FALSE(top->active);
  EXPECT_TRUE(constraints_of(child).isEmpty());
  EXPECT_EQ(child->geometry(), QRect(80, 60, 10, 10));

  QWidget* moved = add_child({20, 20, 60, 40});
  const ConstraintRef right = util_align_right_anchor_to_left_of_view(child, moved, 0);
  EXPECT_EQ(child->x(), 10);
  // The target stays in the same window, where a relation across parents could still be measured,
  // but changing its parent ends the relation all the same.
  moved->setParent(&window_);
  EXPECT_FALSE(right->active);
  EXPECT_TRUE(constraints_of(child).isEmpty());
}

// Every operation that works against the parent, by its selector: whether it
// turns off the widget's own frame management.
struct FlagCase {
  // The exact name that perform() looks up, colons included; a trailing colon marks an operation
  // that takes a pixel value.
  const char* selector;
  bool takes_over_frame;
};
// Shared by the two tests below: one runs the operations without a parent, the other with one.
const FlagCase kParentOps[] = {
    {"util_fill_superview", true},
    {"util_fill_superview_to_edges", true},
    {"util_align_center_x_anchorWithPixel:", false},
    {"util_align_center_y_anchorWithPixel:", false},
    {"util_fill_height_anchor", true},
    {"util_fill_width_anchor", true},
    {"util_align_top_anchorWithPixel:", true},
    {"util_align_bottom_anchorWithPixel:", true},
    {"util_align_left_anchorWithPixel:", true},
    {"util_align_right_anchorWithPixel:", true},
};

TEST_F(LayoutTest, WithoutParentTheOperationsChangeNothing) {
  for (const FlagCase& c : kParentOps) {
    SCOPED_TRACE(c.selector);
    QWidget orphan;
    orphan.setGeometry(1, 2, 3, 4);
    // The braces hold the other widget and the pixel value. The same arguments go to all the
    // operations, also to those whose names take none.
    const std::optional<Reply> reply = perform(&orphan, c.selector, {nullptr, 8});
    ASSERT_TRUE(reply);
    // The reply itself is present because the selector is known; the empty constraint says that
    // nothing was made.
    EXPECT_EQ(reply->constraint, nullptr);
    // The property must stay unset and not merely read as true, since an unset property also reads
    // as true.
    EXPECT_FALSE(orphan.property(kTranslatesAutoresizingMask).isValid());
    EXPECT_TRUE(translates_autoresizing_mask(&orphan));
    EXPECT_TRUE(constraints_of(&orphan).isEmpty());
    EXPECT_EQ(orphan.geometry(), QRect(1, 2, 3, 4));
  }
  QWidget orphan;  // an earlier explicit setting is kept too
  // Set to false here because that differs from the default, so a reset by the failed operation
  // would be noticed.
  set_translates_autoresizing_mask(&orphan, false);
  EXPECT_FALSE(util_align_center_x_anchor(&orphan, 0));
  EXPECT_FALSE(translates_autoresizing_mask(&orphan));
}

TEST_F(LayoutTest, OnlyTheCentreOperationsLeaveFrameManagementOn) {
  for (const FlagCase& c : kParentOps) {
    SCOPED_TRACE(c.selector);
    QWidget* child = add_child({10, 10, 50, 30});
    ASSERT_TRUE(perform(child, c.selector, {nullptr, 0}));
    // Both kinds of operation make constraints, as the next check shows, so having a constraint
    // does not by itself mean that frame management is off.
    EXPECT_EQ(translates_autoresizing_mask(child), !c.takes_over_frame);
    EXPECT_FALSE(constraints_of(child).isEmpty());
    delete child;
  }
}

TEST_F(LayoutTest, SelectorsCarryTheirArguments) {
  QWidget* other = add_child({20, 20, 60, 40});
  QWidget* child = add_child({0, 0, 10, 10});
  std::optional<Reply> reply = perform(child, "util_align_left_anchor_to_right_of_viewWithView:pixel:", {other, 8});
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->constraint);
  // Proves that both arguments arrive: the other widget's right edge at 80 plus 8 pixels.
  EXPECT_EQ(child->x(), 88);

  reply = perform(child, "util_height_anchorWithPixel:", {nullptr, 33});
  ASSERT_TRUE(reply && reply->constraint);
  EXPECT_EQ(child->height(), 33);

  // A relation without the other widget makes nothing.
  reply = perform(child, "util_align_top_anchor_to_bottom_of_viewWithView:pixel:", {nullptr, 8});
  // The two levels answer different questions: the optional tells whether the selector exists, and
  // the constraint inside tells whether anything was made.
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->constraint, nullptr);

  // Names must match exactly: the bare name of a pixel operation is not one.
  EXPECT_FALSE(perform(child, "util_align_top_anchor", {}));
  EXPECT_FALSE(perform(child, "util_align_top_anchorWithPixel", {}));
  // Filling takes no number, so the same name with a pixel part is unknown.
  EXPECT_FALSE(responds_to("util_fill_superviewWithPixel:"));
  EXPECT_TRUE(responds_to("util_align_center_y_anchor_to_center_y_of_viewWithView:pixel:"));
  EXPECT_TRUE(responds_to("util_width_anchor_less_thanWithPixel:"));

  // A message to no widget answers nothing, without failing.
  reply = perform(nullptr, "util_align_top_anchorWithPixel:", {nullptr, 8});
  // A null receiver is treated like a missing parent: the selector is recognised and the reply
  // holds no constraint.
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->constraint, nullptr);
}

}  // namespace
}  // namespace kb::view
