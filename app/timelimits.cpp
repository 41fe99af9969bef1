// The two countdowns. The run holds their deadlines; each tick of a timer asks the run for
// the time left, and the tick after a deadline has passed ends the question or the test.
#include "app/messages.h"
#include "app/runsteps.h"
#include "app/ttest.h"
#include "run/testrun.h"

#include <QTimer>

namespace {

const QString testTimeUp = QStringLiteral("Время, выделенное для решения теста вышло!");

} // namespace

void timeRanOut(TTest &w, TestRun::TimeLimit limit)
{
    if (limit == TestRun::TimeLimit::Test) {
        // The per-question countdown goes on while the message is open and may complete
        // the test meanwhile.
        messages::show(&w, testTimeUp);
        if (!w.run->endAtTestTimeOut())
            return;
    }
    w.guard(&TTest::nextqClick);
}

// The next tick comes when the text is next to change, so that a deadline is never missed
// by a tick that came a little early.
void TTest::timeTimer()
{
    run->tickQuestion();
    if (time->isActive())
        time->setInterval(run->msToQuestionChange());
}

void TTest::time2Timer()
{
    run->tickTest();
    if (time2->isActive())
        time2->setInterval(run->msToTestChange());
}
