// The completion: the grade, the final state of the test view, the result row, the refreshed
// results grid, and the end of both countdowns. A row that res refuses is kept and stored
// later: by the retry timer, at the next completion, before the program ends or at its next
// start.
#include "app/messages.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/database.h"
#include "catalogue/failure.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "results/resultsview.h"
#include "run/gradetext.h"
#include "run/resultspool.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

void TTest::completeTest()
{
    // Marked first, so that neither a time-out under way nor a failure below can lead to a
    // second completion of this test.
    st.finished = true;
    // The countdowns end even when storing the result fails: a finished test never times out.
    const auto endCountdowns = qScopeGuard([this] { stopCountdowns(); });

    nextq->setEnabled(false);
    st.grade = gradeOf(st.rightcount, st.qcurrent);
    mark->setText(numberText(st.grade));
    setPanel(*this, 3, st.capcurrent);
    ok3->setEnabled(true);
    Label8->show();
    mark->show();
    wrnum->setEnabled(false);
    UD->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *> { var1, var2, var3, vopros })
        w->hide();

    const ResultRow row = finishedRow();
    try {
        storeResult(row);
    } catch (const DatabaseError &refused) {
        keepForLater(row, refused);
        throw; // the error box gives the engine's words, as for any failed step
    }
    storeKept(Database::busyTimeoutMs);
    reopenResults(*this);
}

ResultRow TTest::finishedRow() const
{
    return { st.surname, st.firstname, mark->text(), st.subject, st.topic, st.testname,
        QDate::currentDate() };
}

void TTest::storeResult(const ResultRow &row)
{
    Query1->setSql(sql::resultRow);
    Query1->setText(QStringLiteral("sirname"), row.sirname);
    Query1->setText(QStringLiteral("name"), row.name);
    Query1->setText(QStringLiteral("mark"), row.mark);
    Query1->setText(QStringLiteral("predmet"), row.predmet);
    Query1->setText(QStringLiteral("tema"), row.tema);
    Query1->setText(QStringLiteral("nazvanie"), row.nazvanie);
    Query1->setDate(QStringLiteral("datetest"), row.datetest);
    Query1->execute();
}

// Throws only when the spool cannot take the row either: then the box says both.
void TTest::keepForLater(const ResultRow &row, const DatabaseError &refused)
{
    retryTimer->start();
    try {
        spool->keep(row);
    } catch (const Failure &unkept) {
        throw DatabaseError(refused.text() + QLatin1Char('\n') + unkept.text());
    }
}

int TTest::storeKept(int waitMs)
{
    int stored = 0;
    try {
        stored = spool->storeKept(waitMs);
    } catch (const Failure &) {
        retryTimer->start();
        return 0;
    }
    retryTimer->stop();
    if (stored > 0)
        showSavedNotice();
    return stored;
}

void TTest::retryTimerTimer()
{
    if (storeKept(retryWaitMs) > 0)
        reopenResults(*this);
}

void TTest::storeKeptAtStart()
{
    if (spool->holdsRows() && storeKept(Database::busyTimeoutMs) > 0)
        reopenResults(*this);
}

void TTest::storeKeptBeforeExit()
{
    try {
        if (!spool->holdsRows())
            return;
        spool->storeKept(Database::busyTimeoutMs);
        if (!spool->holdsRows())
            return;
    } catch (const Failure &) {
        // Whatever could not be stored stays kept for the next start.
    }
    messages::show(
        this, QStringLiteral("Результат не сохранён: он будет записан при следующем запуске"));
}

void TTest::showSavedNotice()
{
    savedNotice->setGeometry(savedNotice->parentWidget()->rect());
    savedNotice->raise();
    savedNotice->show();
    noticeTimer->start();
}

void TTest::noticeTimerTimer()
{
    noticeTimer->stop();
    savedNotice->hide();
}

void TTest::stopCountdowns()
{
    time->stop();
    time2->stop();
    for (QWidget *w : std::initializer_list<QWidget *> { Label12, Label13, Label17, Label18 })
        w->hide();
}
