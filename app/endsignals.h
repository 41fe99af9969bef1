#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP (the end of a desktop session) brought into the event loop, so that the
// program can store what it keeps before it ends. The signal handler only writes the signal's
// number into a pipe; a notifier on its other end emits received() on the next turn of the
// loop. One at a time; the previous handlers come back when it is destroyed.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // Ends the process by the signal's own default action, so that whoever sent it sees the
    // program ended by it.
    [[noreturn]] static void endBy(int signal);

signals:
    void received(int signal);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
