#include "util/view/view_controller.h"

#include <QPalette>

namespace kb::view {

Appearance effective_appearance(const QWidget* v) {
  if (!v) return Appearance::light;
  return v->palette().color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

ViewController::ViewController(QWidget* view, QObject* parent)
    : QObject(parent), view_(view ? view : new QWidget) {}

// The view goes with its controller, child views (and so child controllers'
// views) with it; the child controllers themselves go with the QObject tree.
ViewController::~ViewController() { delete view_.data(); }

ViewController* ViewController::parent_controller() const { return qobject_cast<ViewController*>(parent()); }

QList<ViewController*> ViewController::child_controllers() const {
  return findChildren<ViewController*>(QString(), Qt::FindDirectChildrenOnly);
}

void ViewController::add_child(ViewController* child, std::optional<QRect> frame) {
  if (!child || child == this) return;
  child->setParent(this);
  QWidget* v = child->view();
  if (!v || !view_) return;
  if (frame) v->setGeometry(*frame);
  // Reparenting hides a widget; keep only an explicit hide.
  const bool hidden_on_purpose = v->testAttribute(Qt::WA_WState_ExplicitShowHide) && v->isHidden();
  v->setParent(view_);
  v->raise();
  if (!hidden_on_purpose) v->show();
}

void ViewController::remove_child() {
  if (view_) view_->setParent(nullptr);
  setParent(nullptr);
}

std::pair<Appearance, Appearance> ViewController::sizeClass() const {
  const Appearance a = effective_appearance(view_);
  return {a, a};
}

}  // namespace kb::view
