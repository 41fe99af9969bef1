// The server lost in the middle of a test, and found again: the test waits with its question
// on screen, and goes on where it stood once the server answers, having lost neither an answer
// nor any time.
#include "app/runsteps.h"
#include "app/ttest.h"
#include "catalogue/database.h"
#include "run/testrun.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

void showOutageNotice(TTest &w, Awaiting what)
{
    w.outageNotice->setText(what == Awaiting::Answer
            ? QStringLiteral("Нет связи с сервером. Ответ не потерян: тест продолжится, как "
                             "только связь вернётся.")
            : QStringLiteral("Нет связи с сервером. Результат не потерян: он будет сохранён, "
                             "как только связь вернётся."));
    w.outageNotice->show();
}

bool waitForServer(TTest &w, bool answerPending)
{
    if (!w.run->runsSitting())
        return false;
    w.outage.answerPending = w.outage.answerPending || answerPending;
    if (w.outage.on)
        return true;
    w.outage.on = true;
    w.outage.questionClock = w.time->isActive();
    w.outage.testClock = w.time2->isActive();
    w.run->standStill();
    for (QTimer *clock : { w.time, w.time2, w.heartbeat })
        clock->stop();
    w.nextq->setEnabled(false);
    showOutageNotice(w, Awaiting::Answer);
    w.reconnectTimer->start();
    return true;
}

void TTest::reconnectTimerTimer()
{
    database->reconnect();
    // The first call once back tells the store that the test is alive again.
    run->heartbeat();
    reconnectTimer->stop();
    outageNotice->hide();
    run->goOnAfterOutage();
    if (outage.questionClock)
        time->start(run->msToQuestionChange());
    if (outage.testClock)
        time2->start(run->msToTestChange());
    heartbeat->start();
    nextq->setEnabled(true);
    const bool answerPending = outage.answerPending;
    outage = {};
    if (answerPending)
        guard(&TTest::nextqClick);
}
