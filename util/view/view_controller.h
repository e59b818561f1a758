#pragma once
// A minimal view controller: a QObject that owns one widget and keeps child
// controllers as its QObject children, the way window controllers embed
// other controllers' views.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>
#include <utility>

namespace kb::view {

enum class Appearance { light, dark };

// Light or dark, from the widget's effective (inherited) palette.
Appearance effective_appearance(const QWidget* v);

class ViewController : public QObject {
  Q_OBJECT

 public:
  // Takes ownership of `view`; makes a plain widget when none is given.
  explicit ViewController(QWidget* view = nullptr, QObject* parent = nullptr);
  ~ViewController() override;

  QWidget* view() const { return view_; }
  ViewController* parent_controller() const;
  QList<ViewController*> child_controllers() const;

  // Makes `child` a child controller, sets its view's frame when one is given,
  // then puts its view on top of this controller's view's children. A view
  // that was not explicitly hidden is shown.
  void add_child(ViewController* child, std::optional<QRect> frame = std::nullopt);
  // Takes this controller's view out of its parent widget, then this
  // controller out of its parent controller. The caller owns it afterwards.
  void remove_child();

  std::pair<Appearance, Appearance> sizeClass() const;

 private:
  QPointer<QWidget> view_;
};

}  // namespace kb::view
