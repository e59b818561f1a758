#pragma once
// Tells the document managers which input event is being handled: every
// key, mouse, wheel, tablet or touch event the application delivers begins
// a new input-event serial (docmanager::NorvInputEvent), and timers and
// queued calls end it. The photo snapshot is kept for one serial, so the
// rows of a menu that opens, or the claimants of one chord, share one.
#include <QObject>

class QEvent;

class NorvInputEventFilter final : public QObject {
 public:
  // Installs itself on the application (nothing without one).
  explicit NorvInputEventFilter(QObject* parent = nullptr);
  ~NorvInputEventFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The event last seen (compared, never dereferenced): an event that
  // travels up to parent widgets reaches the filter once per receiver, and
  // a key press is preceded by its shortcut-override twin.
  const QEvent* last_ = nullptr;
  int last_type_ = 0;
  unsigned long long last_timestamp_ = 0;
  int last_key_ = 0;
  int last_modifiers_ = 0;
};
