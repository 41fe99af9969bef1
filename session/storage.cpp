// The completion and the result's way to res: with a sitting kept, its finish and the row go
// together; a row that res refuses is kept and stored later: by the retry timer, at the next
// completion, before the program ends or at its next start.
#include "session/session.h"

#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/resultrow.h"
#include "catalogue/resultspool.h"
#include "catalogue/resultstable.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"

#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace {

// What the person is told when a result is about to be lost at exit: neither res nor the
// spool file took it, for the reasons given.
QString unsavedAtExit(const QString &why)
{
    return QStringLiteral("Результат не сохранён: его не приняли ни таблица результатов, ни файл "
                          "отложенных результатов, и после выхода он будет потерян.\n%1")
        .arg(why);
}

} // namespace

void Session::complete(const ResultRow &row)
{
    // The countdowns end even when storing the result fails: a finished test never times out.
    const auto endCountdowns = qScopeGuard([this] { stopCountdowns(); });
    emit testCompleted(row);
    try {
        storeFinished(row);
    } catch (const ConnectionLost &unreached) {
        // The kept row goes to the server once it answers again, keyed by its sitting.
        keepForLater(row, unreached);
        emit outageShown(Awaiting::Result);
        return;
    } catch (const DatabaseError &refused) {
        keepForLater(row, refused);
        throw; // the error box gives the engine's words, as for any failed step
    }
    storeKept(Database::busyTimeoutMs);
    reopenResults();
}

// With a sitting kept, its finish and the row are stored together. In exam mode the count and
// the grade are the server's, shown once it has stored them.
void Session::storeFinished(const ResultRow &row)
{
    if (m_run->sitting().isEmpty()) {
        storeResultRow(*m_database, row);
        return;
    }
    const std::optional<ServerGrade> graded = m_sittings->finish(m_run->sitting(), row);
    if (!graded || !m_run->examMode())
        return;
    m_run->takeServerGrade(*graded);
    emit gradedByServer(graded->mark);
    emit rightCountChanged();
}

// Throws only when the spool cannot take the row either: then the box says both. A sitting's
// row is kept with its sitting, so that whichever stores it first, the spool or testdb
// recover, the other stores nothing.
void Session::keepForLater(const ResultRow &row, const DatabaseError &refused)
{
    m_retryTimer->start();
    try {
        m_spool->keep(row, m_run->sitting());
    } catch (const Failure &unkept) {
        throw DatabaseError(refused.text() + QLatin1Char('\n') + unkept.text());
    }
}

// Stores the kept rows, quietly when it cannot: that was said when they were kept, and the
// retry timer goes on. Returns how many rows it stored.
int Session::storeKept(int waitMs)
{
    int stored = 0;
    try {
        stored = m_spool->storeKept(waitMs);
    } catch (const Failure &) {
        m_retryTimer->start();
        return 0;
    }
    m_retryTimer->stop();
    emit outageHidden();
    if (stored > 0) {
        emit resultSaved();
        m_noticeTimer->start();
    }
    return stored;
}

void Session::reopenResults()
{
    m_results->close();
    m_results->open();
    emit resultsReopened();
}

void Session::stopCountdowns()
{
    m_time->stop();
    m_time2->stop();
    m_heartbeat->stop();
    emit countdownsEnded();
}

void Session::retryTick()
{
    if (storeKept(retryWaitMs) > 0)
        reopenResults();
}

void Session::noticeTick()
{
    m_noticeTimer->stop();
    emit savedNoticeEnded();
}

void Session::storeKeptAtStart()
{
    if (m_spool->holdsRows() && storeKept(Database::busyTimeoutMs) > 0)
        reopenResults();
}

void Session::storeKeptBeforeExit()
{
    for (;;) {
        QString why;
        try {
            if (!m_spool->holdsRows())
                return;
            m_spool->storeKept(Database::busyTimeoutMs);
            if (!m_spool->holdsRows())
                return;
        } catch (const Failure &failure) {
            why = failuretext::said(failure);
        }
        if (!m_spool->holdsRowsInMemory()) {
            // The rest is in the spool file, stored at the next start.
            emit message(
                QStringLiteral("Результат не сохранён: он будет записан при следующем запуске"));
            return;
        }
        if (!ask(unsavedAtExit(why) + QStringLiteral("\nПопробовать ещё раз?"),
                QStringLiteral("Попробовать ещё раз"), QStringLiteral("Выйти без сохранения")))
            return;
    }
}

void Session::storeKeptOnSignal()
{
    QString why;
    try {
        if (m_spool->holdsRows())
            m_spool->storeKept(Database::busyTimeoutMs);
    } catch (const Failure &failure) {
        why = failure.text();
    }
    if (m_spool->holdsRowsInMemory())
        std::fputs(qPrintable(unsavedAtExit(why) + QLatin1Char('\n')), stderr);
}
