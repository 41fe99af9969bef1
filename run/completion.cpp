// The completion: the grade, the final state of the test view, the result row, the refreshed
// results grid, and the end of both countdowns.
#include "app/ttest.h"
#include "app/widgets.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "run/gradetext.h"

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
    setPanel(3, st.capcurrent);
    ok3->setEnabled(true);
    Label8->show();
    mark->show();
    wrnum->setEnabled(false);
    UD->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *> { var1, var2, var3, vopros })
        w->hide();

    storeResult();
    reopenResults();
}

void TTest::storeResult()
{
    Query1->setSql(sql::resultRow);
    Query1->setText(QStringLiteral("sirname"), st.surname);
    Query1->setText(QStringLiteral("name"), st.firstname);
    Query1->setText(QStringLiteral("mark"), mark->text());
    Query1->setText(QStringLiteral("predmet"), st.subject);
    Query1->setText(QStringLiteral("tema"), st.topic);
    Query1->setText(QStringLiteral("nazvanie"), st.testname);
    Query1->setDate(QStringLiteral("datetest"), QDate::currentDate());
    Query1->execute();
}

void TTest::stopCountdowns()
{
    time->stop();
    time2->stop();
    for (QWidget *w : std::initializer_list<QWidget *> { Label12, Label13, Label17, Label18 })
        w->hide();
}
