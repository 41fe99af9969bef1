// The two countdowns. Each lives in the text of its label: a tick lowers it by one until it
// reads its end value, and the tick that finds that value ends the question or the test.
#include "app/messages.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "common/intparse.h"

#include <QScopedValueRollback>

namespace {

const QString questionEnd = QStringLiteral("0");
const QString testEnd = QStringLiteral("1");
const QString testTimeUp = QStringLiteral("Время, выделенное для решения теста вышло!");

void countDown(AutoLabel *countdown)
{
    countdown->setText(QString::number(qint64(toInteger(countdown->text())) - 1));
}

// The question on screen counts as wrong and the test moves on as after an answer.
void timeOut(TTest &w)
{
    if (w.st.finished)
        return;
    w.st.rightpos = 0;
    w.st.firstdone = 1;
    w.st.timedOut = true;
    w.nextqClick();
}

} // namespace

void TTest::timeTimer()
{
    if (Label13->text() != questionEnd) {
        countDown(Label13);
        return;
    }
    // A time-out whose check failed waits for the user's answer instead of failing again
    // every second.
    if (st.countdownHeld)
        return;
    try {
        timeOut(*this);
    } catch (...) {
        st.countdownHeld = true;
        throw;
    }
}

void TTest::time2Timer()
{
    if (Label12->text() != testEnd) {
        countDown(Label12);
        return;
    }
    if (st.testTimeUpShown)
        return;
    {
        const QScopedValueRollback shown(st.testTimeUpShown, true);
        messages::show(this, testTimeUp);
    }
    // The per-question countdown goes on while the message is open and may have completed
    // the test meanwhile.
    if (st.finished)
        return;
    countDown(Label12);
    st.qcurrent = st.qtotal;
    timeOut(*this);
}
