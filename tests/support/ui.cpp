#include "support/ui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QTimerEvent>

namespace ui {

void missing(const QObject &window, const char *name, const char *type)
{
    qFatal("%s has no %s named \"%s\"", qPrintable(window.objectName()), type, name);
}

QLabel *panel(const QObject &window, int index)
{
    const QByteArray name = "panel" + QByteArray::number(index);
    return find<QLabel>(window, name.constData());
}

void tick(QTimer *timer)
{
    if (!timer->isActive())
        return;
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

void tick(const QObject &window, const char *timerName)
{
    tick(find<QTimer>(window, timerName));
}

} // namespace ui
