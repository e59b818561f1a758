/*
 * Turns short layout calls on widgets into constraint records, and also walks widget trees and
 * toggles visibility. The alignment and size calls pass through one of three helpers, for a
 * parent, another widget or a bare number, which build a record and hand it to activate, so the
 * widget is placed before the call returns. Listing descendants is a mutual recursion between
 * all_sub_views and sub_views_answer, which lets a widget class replace the listing of its own
 * subtree. The same operations can be reached by text: perform looks the selector up in a constant
 * table and runs the matching handler.
 */
#include "util/view/view_layout.h"

#include <QAbstractAnimation>
#include <QPointer>

namespace kb::view {
namespace {

Constraint make(QWidget* item, Anchor anchor, Relation relation, QWidget* target, Anchor target_anchor,
                double constant) {
  Constraint c;
  c.item = item;
  c.anchor = anchor;
  c.relation = relation;
  c.target = target;
  c.target_anchor = target_anchor;
  c.constant = constant;
  return c;
}

// `anchor` equal to the parent's same anchor plus `constant`.
ConstraintRef to_parent(QWidget* v, Anchor anchor, double constant, bool take_over_frame) {
  // The parent is read at the time of the call and becomes the target. Without one the call
  // returns before the frame flag is touched, so a refused call leaves the widget as it was.
  if (!v || !v->parentWidget()) return nullptr;
  if (take_over_frame) set_translates_autoresizing_mask(v, false);
  return activate(make(v, anchor, Relation::equal, v->parentWidget(), anchor, constant));
}

// Only a missing widget is refused here; unlike to_parent, v need not have a parent. The check
// comes before the flag is cleared, so a null other changes nothing.
ConstraintRef to_view(QWidget* v, Anchor anchor, QWidget* other, Anchor other_anchor, double constant) {
  if (!v || !other) return nullptr;
  set_translates_autoresizing_mask(v, false);
  return activate(make(v, anchor, Relation::equal, other, other_anchor, constant));
}

ConstraintRef to_constant(QWidget* v, Anchor anchor, Relation relation, double pixel) {
  if (!v) return nullptr;
  set_translates_autoresizing_mask(v, false);
  // With no target the constant is compared alone, so the second anchor merely fills the field.
  return activate(make(v, anchor, relation, nullptr, anchor, pixel));
}

QList<QWidget*> subviews(const QWidget* v) {
  QList<QWidget*> out;
  // Qt keeps children in stacking order, bottom first, and the callers' traversal order rests on
  // that. Child windows are dropped here, so neither the listing nor the animation cleanup enters
  // them.
  for (QWidget* child : v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) out.append(child);
  return out;
}

// A widget's own answer when its class gives one.
QList<QWidget*> sub_views_answer(const QWidget* v) {
  // This is a cross cast: QWidget and SubViewLister are unrelated, so it succeeds only when the
  // object's class derives from both.
  if (const auto* lister = dynamic_cast<const SubViewLister*>(v)) return lister->all_sub_views();
  return all_sub_views(v);
}

}  // namespace

void util_fill_superview(QWidget* v) {
  if (!v || !v->parentWidget()) return;
  set_translates_autoresizing_mask(v, false);
  // The flag was cleared once above, hence false here. Each pass places the widget again: a child
  // 50 wide at x 10 in a parent 200 wide first becomes 200 wide, still at x 10, and the centre at
  // 100 then moves it to x 0.
  for (Anchor a : {Anchor::width, Anchor::height, Anchor::center_x, Anchor::center_y}) to_parent(v, a, 0, false);
}

// Fixes start and end on both axes, where util_fill_superview fixes length and centre. The
// returned constraints are dropped, but constraints_of still lists them.
void util_fill_superview_to_edges(QWidget* v) {
  util_align_left_anchor(v, 0);
  util_align_right_anchor(v, 0);
  util_align_top_anchor(v, 0);
  util_align_bottom_anchor(v, 0);
}

ConstraintRef util_align_center_x_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::center_x, pixel, false); }
ConstraintRef util_align_center_y_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::center_y, pixel, false); }
ConstraintRef util_fill_height_anchor(QWidget* v) { return to_parent(v, Anchor::height, 0, true); }
ConstraintRef util_fill_width_anchor(QWidget* v) { return to_parent(v, Anchor::width, 0, true); }
ConstraintRef util_align_top_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::top, pixel, true); }
// The pixel is negated because y grows downwards: 8 in a parent 100 high puts the bottom edge at
// 92. The right edge below works the same way along x.
ConstraintRef util_align_bottom_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::bottom, -pixel, true); }
ConstraintRef util_align_left_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::left, pixel, true); }
ConstraintRef util_align_right_anchor(QWidget* v, double pixel) { return to_parent(v, Anchor::right, -pixel, true); }

ConstraintRef util_height_anchor(QWidget* v, double pixel) {
  return to_constant(v, Anchor::height, Relation::equal, pixel);
}
// A cap, not a size: with 200, a widget 300 high shrinks to 200 and one 120 high stays as it is.
// Exactly 200 is allowed too.
ConstraintRef util_height_anchor_less_than(QWidget* v, double pixel) {
  return to_constant(v, Anchor::height, Relation::less_or_equal, pixel);
}
ConstraintRef util_width_anchor(QWidget* v, double pixel) {
  return to_constant(v, Anchor::width, Relation::equal, pixel);
}
ConstraintRef util_width_anchor_less_than(QWidget* v, double pixel) {
  return to_constant(v, Anchor::width, Relation::less_or_equal, pixel);
}

ConstraintRef util_align_top_anchor_to_bottom_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::top, other, Anchor::bottom, pixel);
}
ConstraintRef util_align_bottom_anchor_to_bottom_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::bottom, other, Anchor::bottom, -pixel);
}
ConstraintRef util_align_right_anchor_to_left_of_view(QWidget* v, QWidget* other, double pixel) {
  // Negated so that a positive pixel leaves a gap: with other's left edge at 150 and a pixel of
  // 10, v ends at 140.
  return to_view(v, Anchor::right, other, Anchor::left, -pixel);
}
ConstraintRef util_align_right_anchor_to_right_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::right, other, Anchor::right, pixel);
}
ConstraintRef util_align_left_anchor_to_right_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::left, other, Anchor::right, pixel);
}
ConstraintRef util_align_center_x_anchor_to_center_x_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::center_x, other, Anchor::center_x, pixel);
}
ConstraintRef util_align_center_y_anchor_to_center_y_of_view(QWidget* v, QWidget* other, double pixel) {
  return to_view(v, Anchor::center_y, other, Anchor::center_y, pixel);
}

// Does not ask v itself for a SubViewLister answer, only its descendants, so a lister may call
// this on itself without looping. If v holds B and C, and B holds D, the result is B, D, C.
QList<QWidget*> all_sub_views(const QWidget* v) {
  QList<QWidget*> out;
  if (!v) return out;
  for (QWidget* child : subviews(v)) {
    out.append(child);
    out.append(sub_views_answer(child));
  }
  return out;
}

void removeLayerAnimationsRecursively(QWidget* v) {
  if (!v) return;
  for (QAbstractAnimation* a : v->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
    // stop() notifies listeners, which may delete the animation themselves.
    QPointer<QAbstractAnimation> anim(a);
    anim->stop();
    // Does nothing when a listener has already deleted the animation, since the QPointer is null
    // by then.
    delete anim.data();
  }
  // Walks the real children and ignores SubViewLister, so widgets that a lister leaves out of its
  // answer are still reached.
  for (QWidget* child : subviews(v)) removeLayerAnimationsRecursively(child);
}

void hide_view(QWidget* v, bool hidden) {
  // isHidden is the widget's own state, not whether it is on screen: a child that is not hidden
  // itself but sits in a hidden parent reports false, so showing it is a no-op.
  if (v && v->isHidden() != hidden) v->setHidden(hidden);
}
void show_view(QWidget* v, bool shown) { hide_view(v, !shown); }
void hide_view(QWidget* v) { hide_view(v, true); }
void show_view(QWidget* v) { hide_view(v, false); }

namespace {

// A null constraint is wrapped as well, so an operation that declined still gives a Reply, just
// with an empty constraint.
Reply with(ConstraintRef c) {
  Reply r;
  r.constraint = std::move(c);
  return r;
}

// A plain function pointer is enough because the handlers capture nothing, which also lets the
// table be constexpr.
struct Entry {
  std::string_view selector;
  Reply (*send)(QWidget*, const Message&);
};

// The selector texts callers send; each is the operation's name, plus
// "WithPixel:" or "WithView:pixel:" for its arguments.
constexpr Entry kEntries[] = {
    {"util_fill_superview", [](QWidget* v, const Message&) { util_fill_superview(v); return Reply{}; }},
    {"util_fill_superview_to_edges",
     [](QWidget* v, const Message&) { util_fill_superview_to_edges(v); return Reply{}; }},
    {"util_fill_height_anchor", [](QWidget* v, const Message&) { return with(util_fill_height_anchor(v)); }},
    {"util_fill_width_anchor", [](QWidget* v, const Message&) { return with(util_fill_width_anchor(v)); }},
    {"all_sub_views",
     [](QWidget* v, const Message&) {
       Reply r;
       // Asks v for its own answer first, unlike a direct all_sub_views(v) call.
       r.views = sub_views_answer(v);
       return r;
     }},
    {"util_align_center_x_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_center_x_anchor(v, m.pixel)); }},
    {"util_align_center_y_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_center_y_anchor(v, m.pixel)); }},
    {"util_align_top_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_top_anchor(v, m.pixel)); }},
    {"util_align_bottom_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_bottom_anchor(v, m.pixel)); }},
    {"util_align_left_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_left_anchor(v, m.pixel)); }},
    {"util_align_right_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_align_right_anchor(v, m.pixel)); }},
    {"util_height_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_height_anchor(v, m.pixel)); }},
    {"util_height_anchor_less_thanWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_height_anchor_less_than(v, m.pixel)); }},
    {"util_width_anchorWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_width_anchor(v, m.pixel)); }},
    {"util_width_anchor_less_thanWithPixel:",
     [](QWidget* v, const Message& m) { return with(util_width_anchor_less_than(v, m.pixel)); }},
    {"util_align_top_anchor_to_bottom_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) { return with(util_align_top_anchor_to_bottom_of_view(v, m.view, m.pixel)); }},
    {"util_align_bottom_anchor_to_bottom_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) {
       // A Message without a view reaches to_view as null and yields an empty constraint.
       return with(util_align_bottom_anchor_to_bottom_of_view(v, m.view, m.pixel));
     }},
    {"util_align_right_anchor_to_left_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) { return with(util_align_right_anchor_to_left_of_view(v, m.view, m.pixel)); }},
    {"util_align_right_anchor_to_right_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) { return with(util_align_right_anchor_to_right_of_view(v, m.view, m.pixel)); }},
    {"util_align_left_anchor_to_right_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) { return with(util_align_left_anchor_to_right_of_view(v, m.view, m.pixel)); }},
    {"util_align_center_x_anchor_to_center_x_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) {
       return with(util_align_center_x_anchor_to_center_x_of_view(v, m.view, m.pixel));
     }},
    {"util_align_center_y_anchor_to_center_y_of_viewWithView:pixel:",
     [](QWidget* v, const Message& m) {
       return with(util_align_center_y_anchor_to_center_y_of_view(v, m.view, m.pixel));
     }},
};

// Compares whole texts, so "util_fill_superview" does not match the longer
// "util_fill_superview_to_edges". The pointer refers to the static table and stays valid.
const Entry* find_entry(std::string_view selector) {
  for (const Entry& e : kEntries)
    if (e.selector == selector) return &e;
  return nullptr;
}

}  // namespace

bool responds_to(std::string_view selector) { return find_entry(selector) != nullptr; }

// The selector is checked before the widget, so an unknown selector gives nullopt even when v is
// null. A known one gives a Reply in every case.
std::optional<Reply> perform(QWidget* v, std::string_view selector, const Message& args) {
  const Entry* e = find_entry(selector);
  if (!e) return std::nullopt;
  if (!v) return Reply{};  // like a message to nil: an empty answer
  return e->send(v, args);
}

}  // namespace kb::view
