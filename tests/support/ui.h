#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QTimer;

// Finds a window's controls by their object names, as a person finds them by sight, so that
// the tests depend on what the window shows and not on how it keeps it.
namespace ui {

// Ends the test run, naming the control that a test asked for and the window does not have.
[[noreturn]] void missing(const QObject &window, const char *name, const char *type);

template <typename Control> Control *find(const QObject &window, const char *name)
{
    if (auto *control = window.findChild<Control *>(QString::fromLatin1(name)))
        return control;
    missing(window, name, Control::staticMetaObject.className());
}

// Status bar panel 0..3.
QLabel *panel(const QObject &window, int index);

// Delivers one tick of the window's timer of that name when it is running, as the event loop
// would: the tests tick instead of waiting.
void tick(QTimer *timer);
void tick(const QObject &window, const char *timerName);

} // namespace ui
