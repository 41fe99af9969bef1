// The completion: the grade, the final state of the test view, the result row, the refreshed
// results grid, and the end of both countdowns. A row that res refuses is kept and stored
// later: by the retry timer, at the next completion, before the program ends or at its next
// start.
#include "app/messages.h"
#include "app/resultsview.h"
#include "app/runsteps.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/resultrow.h"
#include "catalogue/resultspool.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "run/testrun.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace {

void showSavedNotice(TTest &w)
{
    w.savedNotice->setGeometry(w.savedNotice->parentWidget()->rect());
    w.savedNotice->raise();
    w.savedNotice->show();
    w.noticeTimer->start();
}

void storeResult(TTest &w, const ResultRow &row)
{
    storeResultRow(*w.database, row);
}

// With a sitting kept, its finish and the row are stored together. In exam mode the count
// and the grade are the server's, shown once it has stored them.
void storeFinished(TTest &w, const ResultRow &row)
{
    if (w.run->sitting().isEmpty()) {
        storeResult(w, row);
        return;
    }
    const std::optional<ServerGrade> graded = w.sittings->finish(w.run->sitting(), row);
    if (!graded || !w.run->examMode())
        return;
    w.run->takeServerGrade(*graded);
    w.mark->setText(graded->mark);
    showRightCount(w);
}

// Throws only when the spool cannot take the row either: then the box says both. A sitting's
// row is kept with its sitting, so that whichever stores it first, the spool or testdb
// recover, the other stores nothing.
void keepForLater(TTest &w, const ResultRow &row, const DatabaseError &refused)
{
    w.retryTimer->start();
    try {
        w.spool->keep(row, w.run->sitting());
    } catch (const Failure &unkept) {
        throw DatabaseError(refused.text() + QLatin1Char('\n') + unkept.text());
    }
}

// Stores the kept rows, quietly when it cannot: that was said when they were kept, and the
// retry timer goes on. Returns how many rows it stored.
int storeKept(TTest &w, int waitMs)
{
    int stored = 0;
    try {
        stored = w.spool->storeKept(waitMs);
    } catch (const Failure &) {
        w.retryTimer->start();
        return 0;
    }
    w.retryTimer->stop();
    w.outageNotice->hide();
    if (stored > 0)
        showSavedNotice(w);
    return stored;
}

// What the person is told when a result is about to be lost at exit: neither res nor the
// spool file took it, for the reasons given.
QString unsavedAtExit(const QString &why)
{
    return QStringLiteral("Результат не сохранён: его не приняли ни таблица результатов, ни файл "
                          "отложенных результатов, и после выхода он будет потерян.\n%1")
        .arg(why);
}

void stopCountdowns(TTest &w)
{
    w.time->stop();
    w.time2->stop();
    w.heartbeat->stop();
    for (QWidget *countdown :
        std::initializer_list<QWidget *> { w.Label12, w.Label13, w.Label17, w.Label18 })
        countdown->hide();
}

} // namespace

void completeTest(TTest &w, const ResultRow &row)
{
    // The countdowns end even when storing the result fails: a finished test never times out.
    const auto endCountdowns = qScopeGuard([&w] { stopCountdowns(w); });

    w.nextq->setEnabled(false);
    w.mark->setText(row.mark);
    setPanel(w, 3, w.st.capcurrent);
    w.ok3->setEnabled(true);
    w.Label8->show();
    w.mark->show();
    w.wrnum->setEnabled(false);
    w.UD->setEnabled(false);
    for (QWidget *shown : std::initializer_list<QWidget *> { w.var1, w.var2, w.var3, w.vopros })
        shown->hide();

    try {
        storeFinished(w, row);
    } catch (const ConnectionLost &unreached) {
        // The kept row goes to the server once it answers again, keyed by its sitting.
        keepForLater(w, row, unreached);
        showOutageNotice(w, Awaiting::Result);
        return;
    } catch (const DatabaseError &refused) {
        keepForLater(w, row, refused);
        throw; // the error box gives the engine's words, as for any failed step
    }
    storeKept(w, Database::busyTimeoutMs);
    reopenResults(w);
}

void TTest::retryTimerTimer()
{
    if (storeKept(*this, retryWaitMs) > 0)
        reopenResults(*this);
}

void TTest::storeKeptAtStart()
{
    if (spool->holdsRows() && storeKept(*this, Database::busyTimeoutMs) > 0)
        reopenResults(*this);
}

void TTest::storeKeptBeforeExit()
{
    for (;;) {
        QString why;
        try {
            if (!spool->holdsRows())
                return;
            spool->storeKept(Database::busyTimeoutMs);
            if (!spool->holdsRows())
                return;
        } catch (const Failure &failure) {
            why = failuretext::said(failure);
        }
        if (!spool->holdsRowsInMemory()) {
            // The rest is in the spool file, stored at the next start.
            messages::show(this,
                QStringLiteral("Результат не сохранён: он будет записан при следующем запуске"));
            return;
        }
        if (!messages::ask(this, unsavedAtExit(why) + QStringLiteral("\nПопробовать ещё раз?"),
                QStringLiteral("Попробовать ещё раз"), QStringLiteral("Выйти без сохранения")))
            return;
    }
}

void TTest::storeKeptOnSignal()
{
    QString why;
    try {
        if (spool->holdsRows())
            spool->storeKept(Database::busyTimeoutMs);
    } catch (const Failure &failure) {
        why = failure.text();
    }
    if (spool->holdsRowsInMemory())
        std::fputs(qPrintable(unsavedAtExit(why) + QLatin1Char('\n')), stderr);
}

void TTest::noticeTimerTimer()
{
    noticeTimer->stop();
    savedNotice->hide();
}
