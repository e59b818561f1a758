/*
 * Checks how one view controller is embedded in another: where the child's widget lands, how it
 * stacks, what detaching and destruction take along, and the light or dark reading. The fixture
 * gives every test a shown parent of 300 by 200 that already has one plain subview. Controller
 * links and widget links are separate and are checked side by side, since adding and removing have
 * to change both.
 */
#include "util/view/view_controller.h"

#include "util/view/view_layout.h"

#include "tests/util/view/qt_app.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace kb::view {
namespace {

using tavelle::test::WidgetTest;

class ViewControllerTest : public WidgetTest {
 protected:
  void SetUp() override {
    parent_.view()->resize(300, 200);
    new QWidget(parent_.view());  // an existing subview the child goes above
    parent_.view()->show();
  }
  ViewController parent_;
};

TEST_F(ViewControllerTest, AddChildEmbedsTheChildsViewOnTop) {
  auto* child = new ViewController;
  parent_.add_child(child, QRect(10, 20, 30, 40));
  EXPECT_EQ(child->parent_controller(), &parent_);
  EXPECT_EQ(parent_.child_controllers(), QList<ViewController*>{child});
  EXPECT_EQ(child->view()->parentWidget(), parent_.view());
  EXPECT_EQ(child->view()->geometry(), QRect(10, 20, 30, 40));
  // The list is in pre-order and the child has no subviews, so being last means being the top
  // sibling, above the widget from SetUp.
  EXPECT_EQ(all_sub_views(parent_.view()).last(), child->view());
  EXPECT_TRUE(child->view()->isVisible());

  // Without a frame the view keeps its own; a second child goes above the first.
  auto* second = new ViewController;
  second->view()->setGeometry(1, 2, 3, 4);
  parent_.add_child(second);
  EXPECT_EQ(second->view()->geometry(), QRect(1, 2, 3, 4));
  EXPECT_EQ(all_sub_views(parent_.view()).last(), second->view());
}

TEST_F(ViewControllerTest, AnExplicitlyHiddenViewStaysHidden) {
  auto* child = new ViewController;
  child->view()->hide();
  parent_.add_child(child);
  EXPECT_TRUE(child->view()->isHidden());
}

TEST_F(ViewControllerTest, EmbeddedViewFillsItsParentWithTheLayoutOperations) {
  auto* child = new ViewController;
  parent_.add_child(child);
  util_fill_superview(child->view());
  EXPECT_EQ(child->view()->geometry(), QRect(0, 0, 300, 200));
  // Only the parent is resized here, so the fill has to persist and not be a one-time setting of
  // the geometry.
  parent_.view()->resize(400, 250);
  EXPECT_EQ(child->view()->geometry(), QRect(0, 0, 400, 250));
}

TEST_F(ViewControllerTest, RemoveChildDetachesViewThenController) {
  ViewController child;  // owned here once removed
  parent_.add_child(&child, QRect(0, 0, 50, 50));
  util_fill_superview(child.view());
  child.remove_child();
  EXPECT_EQ(child.view()->parentWidget(), nullptr);
  EXPECT_EQ(child.parent_controller(), nullptr);
  EXPECT_TRUE(parent_.child_controllers().isEmpty());
  EXPECT_TRUE(constraints_of(child.view()).isEmpty());
  // The one left is the plain widget from SetUp.
  EXPECT_EQ(all_sub_views(parent_.view()).size(), 1);
}

TEST_F(ViewControllerTest, DestroyingAControllerTakesItsViewAndChildrenAlong) {
  // A QPointer turns null when its object dies, so these stand outside the block to show what the
  // owner's destructor took along.
  QPointer<QWidget> view;
  QPointer<QWidget> child_view;
  QPointer<ViewController> child;
  {
    ViewController owner;
    child = new ViewController;
    owner.add_child(child);
    view = owner.view();
    child_view = child->view();
  }
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(child_view.isNull());
  EXPECT_TRUE(child.isNull());
}

TEST_F(ViewControllerTest, SizeClassFollowsTheViewsEffectivePalette) {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  QPalette light;
  light.setColor(QPalette::Window, QColor(240, 240, 240));
  parent_.view()->setPalette(dark);
  auto* child = new ViewController;
  parent_.add_child(child);
  EXPECT_EQ(child->sizeClass(), std::make_pair(Appearance::dark, Appearance::dark));
  // The child has no palette of its own and is not added again, so the light one can reach it only
  // by inheritance from the parent's view.
  parent_.view()->setPalette(light);
  EXPECT_EQ(child->sizeClass(), std::make_pair(Appearance::light, Appearance::light));
}

}  // namespace
}  // namespace kb::view
