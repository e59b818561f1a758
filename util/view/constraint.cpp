#include "util/view/constraint.h"

#include <QEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace kb::view::detail {

// Lives as a child object of the constrained widget: holds its constraints and
// watches the widgets they refer to, so that a resize of the parent or a move
// of a sibling places the widget again.
class ConstraintSet : public QObject {
  Q_OBJECT

 public:
  explicit ConstraintSet(QWidget* item) : QObject(item), item_(item) { item->installEventFilter(this); }

  QList<ConstraintRef> constraints() const {
    QList<ConstraintRef> out;
    for (const Held& h : held_) out.append(h.c);
    return out;
  }
  bool empty() const { return held_.empty(); }

  void add(ConstraintRef c) {
    const bool measured = !c->target.isNull();
    held_.push_back({std::move(c), measured});
    rewatch();
  }

  // Drops the constraints `drop` picks; they stop being active.
  template <class Pred>
  void drop_if(Pred drop) {
    const auto first = std::stable_partition(held_.begin(), held_.end(), [&](const Held& h) { return !drop(h); });
    if (first == held_.end()) return;
    for (auto it = first; it != held_.end(); ++it) it->c->active = false;
    held_.erase(first, held_.end());
    rewatch();
  }
  void drop(const ConstraintRef& c) {
    drop_if([&](const Held& h) { return h.c == c; });
  }
  // A constraint whose other widget is gone goes with it.
  void drop_orphaned() {
    drop_if([](const Held& h) { return h.measured && h.c->target.isNull(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Held {
    ConstraintRef c;
    bool measured;  // relates to another widget rather than to a constant
  };

  // Watches the current parent and every target; called whenever either changes.
  void rewatch() {
    for (const QPointer<QObject>& o : watched_)
      if (o) o->removeEventFilter(this);
    watched_.clear();
    auto add = [this](QObject* o) {
      if (!o || o == item_) return;
      for (const QPointer<QObject>& w : watched_)
        if (w == o) return;
      o->installEventFilter(this);
      watched_.emplace_back(o);
    };
    add(item_->parentWidget());
    for (const Held& h : held_) add(h.c->target.data());
  }

  QWidget* item_;
  std::vector<Held> held_;
  std::vector<QPointer<QObject>> watched_;
};

}  // namespace kb::view::detail

namespace kb::view {
namespace {

using detail::ConstraintSet;

ConstraintSet* set_of(const QWidget* w) {
  return w ? w->findChild<ConstraintSet*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool horizontal(Anchor a) {
  return a == Anchor::left || a == Anchor::right || a == Anchor::center_x || a == Anchor::width;
}

enum Slot { kStart, kEnd, kCentre, kLength };

Slot slot_of(Anchor a) {
  switch (a) {
    case Anchor::left:
    case Anchor::top: return kStart;
    case Anchor::right:
    case Anchor::bottom: return kEnd;
    case Anchor::center_x:
    case Anchor::center_y: return kCentre;
    case Anchor::width:
    case Anchor::height: break;
  }
  return kLength;
}

double anchor_value(const QRectF& r, Anchor a) {
  switch (a) {
    case Anchor::left: return r.x();
    case Anchor::right: return r.x() + r.width();
    case Anchor::top: return r.y();
    case Anchor::bottom: return r.y() + r.height();
    case Anchor::width: return r.width();
    case Anchor::height: return r.height();
    case Anchor::center_x: return r.x() + r.width() / 2;
    case Anchor::center_y: return r.y() + r.height() / 2;
  }
  return 0;
}

// The target's frame in the coordinates of the item's parent, or nothing when
// the two share no window to measure in.
std::optional<QRectF> frame_in_parent(const QWidget* item, const QWidget* target) {
  const QWidget* parent = item->parentWidget();
  if (!parent) return std::nullopt;
  if (target == parent) return QRectF(0, 0, parent->width(), parent->height());
  if (target->parentWidget() == parent) return QRectF(target->geometry());
  const QWidget* win = parent->window();
  if (target->window() != win) return std::nullopt;
  const QPoint origin = target->mapTo(win, QPoint()) - parent->mapTo(win, QPoint());
  return QRectF(QPointF(origin), QSizeF(target->size()));
}

struct Axis {
  std::array<std::optional<double>, 4> eq;
  std::array<std::optional<double>, 4> cap;

  // Start and length along this axis from the current ones and the rules.
  std::pair<double, double> solve(double start, double length) const {
    if (eq[kLength]) length = *eq[kLength];
    else if (eq[kStart] && eq[kEnd]) length = *eq[kEnd] - *eq[kStart];
    else if (eq[kStart] && eq[kCentre]) length = 2 * (*eq[kCentre] - *eq[kStart]);
    else if (eq[kEnd] && eq[kCentre]) length = 2 * (*eq[kEnd] - *eq[kCentre]);
    if (cap[kLength]) length = std::min(length, *cap[kLength]);
    length = std::max(length, 0.0);

    if (eq[kStart]) start = *eq[kStart];
    else if (eq[kEnd]) start = *eq[kEnd] - length;
    else if (eq[kCentre]) start = *eq[kCentre] - length / 2;
    if (cap[kStart] && start > *cap[kStart]) start = *cap[kStart];
    if (cap[kEnd] && start + length > *cap[kEnd]) start = *cap[kEnd] - length;
    if (cap[kCentre] && start + length / 2 > *cap[kCentre]) start = *cap[kCentre] - length / 2;
    return {start, length};
  }
};

// Parents being laid out right now: the geometry we set sends events that
// would otherwise start the same layout again from inside itself.
std::vector<const QWidget*>& parents_in_layout() {
  static std::vector<const QWidget*> parents;
  return parents;
}

// Places one widget from its constraints; true when its geometry changed.
bool place(QWidget* item) {
  ConstraintSet* set = set_of(item);
  if (!set) return false;
  set->drop_orphaned();
  if (set->empty()) return false;

  Axis h, v;
  for (const ConstraintRef& c : set->constraints()) {
    double value = c->constant;
    if (c->target) {
      const std::optional<QRectF> frame = frame_in_parent(item, c->target);
      if (!frame) continue;
      value += anchor_value(*frame, c->target_anchor);
    }
    Axis& axis = horizontal(c->anchor) ? h : v;
    const Slot slot = slot_of(c->anchor);
    if (c->relation == Relation::equal) {
      axis.eq[slot] = value;
    } else {
      axis.cap[slot] = axis.cap[slot] ? std::min(*axis.cap[slot], value) : value;
    }
  }

  const QRect old = item->geometry();
  const auto [x, w] = h.solve(old.x(), old.width());
  const auto [y, hgt] = v.solve(old.y(), old.height());
  const int left = static_cast<int>(std::lround(x));
  const int top = static_cast<int>(std::lround(y));
  const QRect frame(left, top, static_cast<int>(std::lround(x + w)) - left,
                    static_cast<int>(std::lround(y + hgt)) - top);
  if (frame == old) return false;
  item->setGeometry(frame);
  // Hidden widgets get their resize events only when shown: place the
  // widget's own constrained children now rather than wait for that.
  if (item->size() != old.size()) layout_subviews(item);
  return item->geometry() != old;
}

void layout_around(QWidget* item) {
  if (QWidget* parent = item->parentWidget())
    layout_subviews(parent);
  else
    place(item);
}

}  // namespace

bool detail::ConstraintSet::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  if (watched == item_) {
    // Leaving a parent ends every relation into the old tree; fixed sizes stay.
    if (t == QEvent::ParentChange) {
      drop_if([](const Held& h) { return h.measured; });
      rewatch();
      layout_around(item_);
    }
    return false;
  }
  if (watched == item_->parentWidget()) {
    if (t == QEvent::Resize) layout_around(item_);
    return false;
  }
  // A sibling moved elsewhere takes the relations to it along.
  if (t == QEvent::ParentChange) drop_if([watched](const Held& h) { return h.c->target == watched; });
  if (t == QEvent::Resize || t == QEvent::Move || t == QEvent::ParentChange) layout_around(item_);
  return false;
}

ConstraintRef activate(Constraint c) {
  QWidget* item = c.item;
  if (!item) return nullptr;
  ConstraintSet* set = set_of(item);
  if (!set) set = new ConstraintSet(item);
  c.active = true;
  auto ref = std::make_shared<Constraint>(std::move(c));
  set->add(ref);
  layout_around(item);
  return ref;
}

void deactivate(const ConstraintRef& c) {
  if (!c || !c->active) return;
  c->active = false;
  if (ConstraintSet* set = set_of(c->item)) set->drop(c);
}

QList<ConstraintRef> constraints_of(const QWidget* w) {
  const ConstraintSet* set = set_of(w);
  return set ? set->constraints() : QList<ConstraintRef>{};
}

void layout_subviews(QWidget* parent) {
  if (!parent) return;
  auto& busy = parents_in_layout();
  if (std::find(busy.begin(), busy.end(), parent) != busy.end()) return;
  busy.push_back(parent);

  QList<QPointer<QWidget>> items;
  for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (const ConstraintSet* set = set_of(child); set && !set->empty()) items.append(child);

  // A widget pinned to a sibling needs that sibling placed first; repeat until
  // nothing moves (bounded, in case size limits keep a widget from settling).
  for (qsizetype pass = 0; pass <= items.size(); ++pass) {
    bool changed = false;
    for (const QPointer<QWidget>& item : items)
      if (item && place(item)) changed = true;
    if (!changed) break;
  }
  busy.erase(std::find(busy.begin(), busy.end(), parent));
}

bool translates_autoresizing_mask(const QWidget* w) {
  const QVariant v = w ? w->property(kTranslatesAutoresizingMask) : QVariant();
  return v.isValid() ? v.toBool() : true;
}

void set_translates_autoresizing_mask(QWidget* w, bool on) {
  if (w) w->setProperty(kTranslatesAutoresizingMask, on);
}

}  // namespace kb::view

#include "constraint.moc"
