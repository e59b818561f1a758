#pragma once
// Short layout operations for widgets placed in code: pin a widget to its
// parent or to another widget, list descendants, toggle visibility only when
// it changes, strip animations from a widget tree.
//
// Each constraint operation activates its constraints at once and returns the
// one it made; the ones that work against the parent change nothing and return
// none when the widget has no parent. A positive pixel is an inset from the
// parent on every edge and a gap between siblings, except
// util_align_right_anchor_to_right_of_view, which adds it outward.
#include "util/view/constraint.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <string_view>

namespace kb::view {

// Width, height and both centres equal to the parent's.
void util_fill_superview(QWidget* v);
// Left, right, top and bottom edges on the parent's, in that order.
void util_fill_superview_to_edges(QWidget* v);
// The centre operations leave the widget's own frame management on.
ConstraintRef util_align_center_x_anchor(QWidget* v, double pixel);
ConstraintRef util_align_center_y_anchor(QWidget* v, double pixel);
ConstraintRef util_fill_height_anchor(QWidget* v);
ConstraintRef util_fill_width_anchor(QWidget* v);
ConstraintRef util_align_top_anchor(QWidget* v, double pixel);
ConstraintRef util_align_bottom_anchor(QWidget* v, double pixel);
ConstraintRef util_align_left_anchor(QWidget* v, double pixel);
ConstraintRef util_align_right_anchor(QWidget* v, double pixel);

// Fixed or capped sizes; these need no parent.
ConstraintRef util_height_anchor(QWidget* v, double pixel);
ConstraintRef util_height_anchor_less_than(QWidget* v, double pixel);
ConstraintRef util_width_anchor(QWidget* v, double pixel);
ConstraintRef util_width_anchor_less_than(QWidget* v, double pixel);

// Relations to another widget; none when `other` is missing.
ConstraintRef util_align_top_anchor_to_bottom_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_bottom_anchor_to_bottom_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_right_anchor_to_left_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_right_anchor_to_right_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_left_anchor_to_right_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_center_x_anchor_to_center_x_of_view(QWidget* v, QWidget* other, double pixel);
ConstraintRef util_align_center_y_anchor_to_center_y_of_view(QWidget* v, QWidget* other, double pixel);

// A widget class that lists its own subtree differently (for instance one
// that hides its internals) derives from this as well; all_sub_views uses its
// answer for that widget's subtree.
class SubViewLister {
 public:
  virtual ~SubViewLister() = default;
  virtual QList<QWidget*> all_sub_views() const = 0;
};

// Every descendant widget, `v` excluded, depth first in pre-order: each child
// in stacking order (bottom first), then that child's own answer. Child
// windows (dialogs parented to the widget) are not part of the tree.
QList<QWidget*> all_sub_views(const QWidget* v);

// Stops and deletes the animations held by `v` (animation objects parented to
// it, the way this code base attaches them), then does the same for each
// child, depth first in stacking order.
void removeLayerAnimationsRecursively(QWidget* v);

// Change the widget's own hidden state only when it differs.
void hide_view(QWidget* v);
void show_view(QWidget* v);
void hide_view(QWidget* v, bool hidden);
void show_view(QWidget* v, bool shown);

// Arguments and answer of a message sent by selector text.
struct Message {
  QWidget* view = nullptr;
  double pixel = 0;
};
struct Reply {
  ConstraintRef constraint;
  QList<QWidget*> views;  // the answer to "all_sub_views"
};

// Sends one of the operations above by its selector: the name alone
// ("util_fill_superview"), with a pixel ("util_align_top_anchorWithPixel:") or
// with a view and a pixel ("util_align_top_anchor_to_bottom_of_viewWithView:pixel:").
// Nothing when the selector is not one of them.
std::optional<Reply> perform(QWidget* v, std::string_view selector, const Message& args = {});
bool responds_to(std::string_view selector);

}  // namespace kb::view
