/*
 * Checks the functions that work on a widget tree: listing descendants, removing animations, and
 * hiding or showing one widget. Listing takes direct children in stacking order and goes down into
 * each before the next, unless a widget supplies its own list through SubViewLister. In the
 * animation test owner and target can differ, because ownership decides what is removed. The hide
 * and show table counts requests, so one that changes nothing is caught.
 */
#include "util/view/view_layout.h"

#include "tests/util/view/qt_app.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

namespace kb::view {
namespace {

using tavelle::test::WidgetTest;

using ViewTreeTest = WidgetTest;

TEST_F(ViewTreeTest, AllSubViewsListsDescendantsInPreOrder) {
  QWidget root;
  EXPECT_TRUE(all_sub_views(&root).isEmpty());

  auto* child = new QWidget(&root);
  auto* grandchild = new QWidget(child);
  EXPECT_EQ(all_sub_views(&root), (QList<QWidget*>{child, grandchild}));

  auto* second = new QWidget(&root);
  auto* deep = new QWidget(grandchild);
  auto* under_second = new QWidget(second);
  // deep was created after second yet comes before it, because the whole subtree of child is
  // listed before the next sibling.
  EXPECT_EQ(all_sub_views(&root), (QList<QWidget*>{child, grandchild, deep, second, under_second}));
  EXPECT_EQ(all_sub_views(child), (QList<QWidget*>{grandchild, deep}));

  // Stacking order is the order: raising a child moves it last.
  child->raise();
  EXPECT_EQ(all_sub_views(&root), (QList<QWidget*>{second, under_second, child, grandchild, deep}));

  // Objects that are not widgets, and child windows, are not part of the tree.
  new QObject(&root);
  // Qt::Dialog makes this a window although root is still its QObject parent, so going by
  // parentage alone would count 6.
  auto* dialog = new QWidget(&root, Qt::Dialog);
  EXPECT_EQ(all_sub_views(&root).size(), 5);
  EXPECT_FALSE(all_sub_views(&root).contains(dialog));
  EXPECT_TRUE(all_sub_views(nullptr).isEmpty());
}

// A compound widget that reports only its public part.
class Compound : public QWidget, public SubViewLister {
 public:
  explicit Compound(QWidget* parent) : QWidget(parent), inner_(new QWidget(this)), shown_(new QWidget(this)) {}
  QList<QWidget*> all_sub_views() const override { return {shown_}; }
  QWidget* inner_;
  QWidget* shown_;
};

TEST_F(ViewTreeTest, AWidgetsOwnListingIsUsedForItsSubtree) {
  QWidget root;
  auto* compound = new Compound(&root);
  auto* after = new QWidget(&root);
  // inner_ is a real child of compound but is missing here: root lists compound itself, then takes
  // compound's own list in place of its children.
  EXPECT_EQ(all_sub_views(&root), (QList<QWidget*>{compound, compound->shown_, after}));

  const std::optional<Reply> reply = perform(compound, "all_sub_views");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->views, QList<QWidget*>{compound->shown_});
  EXPECT_EQ(perform(&root, "all_sub_views")->views.size(), 3);
}

// A slow change of one of `target`'s size properties, held by `owner`. (Qt
// stops an animation when another one starts on the same property.)
QPropertyAnimation* slow_resize(QWidget* target, QObject* owner, const char* property = "size") {
  // The owner becomes the QObject parent, which may differ from the animated target. A duration of
  // one minute keeps the animation from ending by itself during the test.
  auto* a = new QPropertyAnimation(target, property, owner);
  a->setStartValue(QSize(10, 10));
  a->setEndValue(QSize(100, 100));
  a->setDuration(60000);
  return a;
}

TEST_F(ViewTreeTest, RemoveLayerAnimationsStopsAndDeletesTheTreesAnimations) {
  QWidget root;
  auto* child = new QWidget(&root);
  auto* grandchild = new QWidget(child);
  QPointer<QPropertyAnimation> on_root = slow_resize(&root, &root);
  QPointer<QPropertyAnimation> on_grandchild = slow_resize(grandchild, grandchild);
  QPointer<QParallelAnimationGroup> group = new QParallelAnimationGroup(child);
  // No owner is given because addAnimation() hands it to the group. It uses minimumSize since
  // self_deleting animates size on the same child, and starting one would stop the other.
  QPointer<QPropertyAnimation> in_group = slow_resize(child, nullptr, "minimumSize");
  group->addAnimation(in_group);
  QPointer<QPropertyAnimation> self_deleting = slow_resize(child, child);
  // Held elsewhere: not this tree's to remove.
  QObject keeper;
  QPointer<QPropertyAnimation> elsewhere = slow_resize(child, &keeper, "maximumSize");
  // in_group is absent since the group starts it. These raw pointers dangle once the animations
  // are removed, so the later checks go through the QPointers.
  const QList<QAbstractAnimation*> running{on_root, on_grandchild, group, elsewhere};
  for (QAbstractAnimation* a : running) a->start();
  self_deleting->start(QAbstractAnimation::DeleteWhenStopped);
  for (QAbstractAnimation* a : running) ASSERT_EQ(a->state(), QAbstractAnimation::Running);

  removeLayerAnimationsRecursively(&root);
  EXPECT_TRUE(on_root.isNull());
  EXPECT_TRUE(on_grandchild.isNull());
  EXPECT_TRUE(group.isNull());
  EXPECT_TRUE(in_group.isNull());
  // Stopping alone would only schedule this deletion for the event loop, which does not run here,
  // so null means it was deleted at once.
  EXPECT_TRUE(self_deleting.isNull());
  ASSERT_FALSE(elsewhere.isNull());
  EXPECT_EQ(elsewhere->state(), QAbstractAnimation::Running);
  EXPECT_EQ(all_sub_views(&root), (QList<QWidget*>{child, grandchild}));

  removeLayerAnimationsRecursively(&root);  // nothing left: no harm
  removeLayerAnimationsRecursively(nullptr);
}

// Counts every change request, so that a repeated one shows.
class CountingWidget : public QWidget {
 public:
  using QWidget::QWidget;
  void setVisible(bool visible) override {
    ++calls;
    QWidget::setVisible(visible);
  }
  int calls = 0;
};

TEST_F(ViewTreeTest, HideAndShowChangeTheStateOnlyWhenItDiffers) {
  QWidget root;
  auto* v = new CountingWidget(&root);
  root.show();
  ASSERT_FALSE(v->isHidden());
  v->calls = 0;

  struct Step {
    const char* name;
    void (*op)(QWidget*);
    bool hidden_after;
    // A running total: the steps share one widget, so every row starts from the state the row
    // above left. Showing the hidden view raises it from 1 to 2, and show_view(true) right after
    // leaves it at 2.
    int calls_after;
  };
  const Step steps[] = {
      {"show a shown view", [](QWidget* w) { show_view(w); }, false, 0},
      {"hide", [](QWidget* w) { hide_view(w); }, true, 1},
      {"hide a hidden view", [](QWidget* w) { hide_view(w); }, true, 1},
      {"hide_view(true) on hidden", [](QWidget* w) { hide_view(w, true); }, true, 1},
      {"show_view(false) on hidden", [](QWidget* w) { show_view(w, false); }, true, 1},
      {"show", [](QWidget* w) { show_view(w); }, false, 2},
      {"show_view(true) on shown", [](QWidget* w) { show_view(w, true); }, false, 2},
      {"hide_view(false) on shown", [](QWidget* w) { hide_view(w, false); }, false, 2},
      {"show_view(false)", [](QWidget* w) { show_view(w, false); }, true, 3},
      {"hide_view(false)", [](QWidget* w) { hide_view(w, false); }, false, 4},
      {"hide_view(true)", [](QWidget* w) { hide_view(w, true); }, true, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op(v);
    EXPECT_EQ(v->isHidden(), s.hidden_after);
    EXPECT_EQ(v->calls, s.calls_after);
  }
  hide_view(nullptr);
  show_view(nullptr, true);
}

TEST_F(ViewTreeTest, ShowingAViewInsideAHiddenParentMarksOnlyTheView) {
  QWidget root;  // never shown
  auto* v = new CountingWidget(&root);
  hide_view(v);
  EXPECT_TRUE(v->isHidden());
  show_view(v);
  // isHidden() reads the widget's own flag, while isVisible() also needs the ancestors shown,
  // which is why both answer false here.
  EXPECT_FALSE(v->isHidden());
  EXPECT_FALSE(v->isVisible());  // the parent still hides it
  root.show();
  EXPECT_TRUE(v->isVisible());
}

}  // namespace
}  // namespace kb::view
