/*
 * Watches all events of the application and marks where one user input starts and ends for the
 * document managers. Each input event is compared with the last one seen: a repeat delivery, or
 * the key press that follows its shortcut override, stays in the current serial, and anything else
 * begins a new one. Timer and MetaCall events end the serial; other types leave it as it is.
 */
#include "app/qt/input_event_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>

#include "docmanager/doc_state.h"

namespace {

// Only types whose event class derives from QInputEvent may be listed, because eventFilter casts
// on the strength of this answer.
bool is_input_event(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

NorvInputEventFilter::NorvInputEventFilter(QObject* parent) : QObject(parent) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

NorvInputEventFilter::~NorvInputEventFilter() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  docmanager::NorvInputEvent::end();
}

bool NorvInputEventFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (is_input_event(type)) {
    const auto* input = static_cast<const QInputEvent*>(event);
    const unsigned long long stamp = input->timestamp();
    int key = 0;
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::KeyRelease)
      key = static_cast<const QKeyEvent*>(event)->key();
    const int modifiers = static_cast<int>(input->modifiers());
    const bool ongoing = docmanager::NorvInputEvent::current().has_value();
    // The address alone does not identify an event, since a later one can occupy the same memory,
    // so type and timestamp must match too.
    const bool same_delivery = event == last_ && static_cast<int>(type) == last_type_ && stamp == last_timestamp_;
    const bool press_after_override = type == QEvent::KeyPress && last_type_ == QEvent::ShortcutOverride &&
                                      key == last_key_ && modifiers == last_modifiers_ && stamp == last_timestamp_;
    if (!ongoing || !(same_delivery || press_after_override)) docmanager::NorvInputEvent::begin();
    last_ = event;
    last_type_ = static_cast<int>(type);
    last_timestamp_ = stamp;
    last_key_ = key;
    last_modifiers_ = modifiers;
  } else if (type == QEvent::Timer || type == QEvent::MetaCall) {
    docmanager::NorvInputEvent::end();
    // With no last event and type 0, neither comparison above can match, so the stale timestamp,
    // key and modifiers need no reset.
    last_ = nullptr;
    last_type_ = 0;
  }
  // The base implementation returns false, so the filter observes events without consuming them.
  return QObject::eventFilter(watched, event);
}
