// The answer check: the run judges the number in the answer field and either completes the
// test or shows the next question; the window shows what the run says.
#include "app/runsteps.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "run/testrun.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

void showJudged(TTest &w, bool right)
{
    // An exam tells no verdict before its finish.
    w.Label15->setText(w.run->examMode() ? QString() : verdictText(right));
    setPanel(w, 1, w.st.capanswered + QString::number(w.run->qcurrent()));
    showRightCount(w);
    setPanel(w, 3, w.st.capcurrent + QString::number(w.run->qcurrent() + 1));
}

void showQuestion(TTest &w, int position, const QString &text)
{
    w.vopros->setText(text);
    // Each question's countdown counts from the moment it shows.
    if (position > 1 && w.time->isActive())
        w.time->start(w.run->msToQuestionChange());
}

// An answer that wraps onto more lines than its row holds pushes the rows below it down, with
// their numbers; otherwise each row stands where the layout puts it.
void showAnswers(TTest &w, const QStringList &texts)
{
    constexpr int rowGap = 6;
    const std::pair<QLabel *, AutoLabel *> rows[]
        = { { w.Label4, w.var1 }, { w.Label5, w.var2 }, { w.Label6, w.var3 } };
    int below = 0;
    for (int i = 0; i < 3; ++i) {
        const auto [number, answer] = rows[i];
        answer->setText(texts.value(i));
        const int top = std::max(answer->lineTop(), below);
        answer->move(answer->x(), top);
        number->move(number->x(), top);
        below = answer->geometry().bottom() + 1 + rowGap;
    }
}

} // namespace

QString verdictText(bool right)
{
    return right ? QStringLiteral("Правильный ответ!") : QStringLiteral("Неправильный ответ!");
}

void showRightCount(TTest &w)
{
    const std::optional<qint32> right = w.run->knownRightCount();
    setPanel(w, 2, w.st.capright + (right ? QString::number(*right) : QStringLiteral("—")));
}

void connectRun(TTest &w)
{
    TestRun *run = w.run;
    QObject::connect(run, &TestRun::questionShown, &w,
        [&w](int position, const QString &text) { showQuestion(w, position, text); });
    QObject::connect(run, &TestRun::answersPlaced, &w,
        [&w](const QStringList &texts) { showAnswers(w, texts); });
    QObject::connect(run, &TestRun::judged, &w, [&w](bool right) { showJudged(w, right); });
    QObject::connect(run, &TestRun::questionCountdown, &w,
        [&w](const QString &text) { w.Label13->setText(text); });
    QObject::connect(
        run, &TestRun::testCountdown, &w, [&w](const QString &text) { w.Label12->setText(text); });
    QObject::connect(
        run, &TestRun::timedOut, &w, [&w](TestRun::TimeLimit limit) { timeRanOut(w, limit); });
    // A failure to store the row is shown here: no exception leaves a slot.
    QObject::connect(run, &TestRun::finished, &w,
        [&w](const ResultRow &row) { w.guardStep([&w, &row] { completeTest(w, row); }); });
}

void TTest::nextqClick()
{
    run->answer(wrnum->text());
}
