#pragma once
// A small constraint layer for Qt widgets.
//
// Qt Widgets has no constraint solver, so views placed in code pin themselves
// to their parent or to a sibling through these records. Each widget keeps its
// own active constraints; whenever its parent resizes, or another widget it
// refers to moves or resizes, every constrained child of that parent is placed
// again. A widget given a new parent loses its relations to other widgets
// (fixed sizes stay), and a relation ends when its other widget is deleted or
// given a new parent.
//
// Geometry is solved per axis. An axis has two unknowns (start and length):
// equal constraints on start/end/centre/length fix them; whatever the
// constraints leave open keeps the widget's current value. Less-or-equal
// constraints then cap the length, or pull a start/end/centre back.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kb::view {

enum class Anchor { left, right, top, bottom, width, height, center_x, center_y };
enum class Relation { equal, less_or_equal };

// item.anchor (relation) target.target_anchor + constant; with no target the
// item's anchor is compared with the constant alone.
struct Constraint {
  QPointer<QWidget> item;
  Anchor anchor = Anchor::left;
  Relation relation = Relation::equal;
  QPointer<QWidget> target;
  Anchor target_anchor = Anchor::left;
  double constant = 0;
  bool active = false;
};
using ConstraintRef = std::shared_ptr<Constraint>;

// Stores the constraint with its item, marks it active and places the item at
// once. Returns none when the record has no item.
ConstraintRef activate(Constraint c);
// Drops the constraint from its item; the widget keeps its current geometry.
void deactivate(const ConstraintRef& c);
// The active constraints whose item is `w`, in activation order.
QList<ConstraintRef> constraints_of(const QWidget* w);

// Places every constrained child of `parent` now (the resize hook does this on
// its own; call it after changing geometry the hooks cannot see).
void layout_subviews(QWidget* parent);

// Whether the widget's frame, as set in code, is still its own to manage
// (true until a constraint operation turns it off). Kept as a dynamic property.
inline constexpr const char* kTranslatesAutoresizingMask = "translatesAutoresizingMaskIntoConstraints";
bool translates_autoresizing_mask(const QWidget* w);
void set_translates_autoresizing_mask(QWidget* w, bool on);

}  // namespace kb::view
