// The test start: the run takes the chosen test's questions in a random order and shows the
// first with its answers as stored; the window fills the status bar, reads the options
// file's switches, and readies the answer controls.
#include "app/runsteps.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/database.h"
#include "catalogue/roomoptions.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "run/testrun.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// A switch line and its number line. The number is converted only when the switch is on.
std::optional<double> readLimit(OptionLines &lines)
{
    const bool on = optionIsOn(lines.next());
    return optionLimit(on, lines.next());
}

// A limit that is on shows its countdown and starts its timer; one that is off is hidden
// and its timer stopped.
void showLimit(QWidget *countdown, QWidget *caption, QTimer *timer, bool on, int firstTickMs)
{
    countdown->setVisible(on);
    caption->setVisible(on);
    if (on)
        timer->start(firstTickMs);
    else
        timer->stop();
}

} // namespace

void readyAnswerControls(TTest &w)
{
    w.nextq->setEnabled(true);
    w.wrnum->setEnabled(true);
    w.mark->hide();
    w.Label15->setText(QString());
    w.var1->show();
    w.var2->show();
    w.var3->show();
    w.ok3->setEnabled(false);
    w.UD->setEnabled(true);
    w.Label8->hide();
}

void setRunPanels(TTest &w)
{
    setPanel(w, 0, w.st.capquestions + QString::number(w.run->qtotal()));
    setPanel(w, 1, w.st.capanswered + QString::number(w.run->qcurrent() - 1));
    showRightCount(w);
    setPanel(w, 3, w.st.capcurrent + QString::number(w.run->qcurrent()));
}

void showQuestionLimit(TTest &w, std::optional<double> seconds)
{
    w.run->setQuestionLimit(seconds);
    showLimit(w.Label13, w.Label18, w.time, seconds.has_value(), w.run->msToQuestionChange());
}

void showTestLimit(TTest &w, std::optional<double> minutes)
{
    w.run->setTestLimit(minutes);
    showLimit(w.Label12, w.Label17, w.time2, minutes.has_value(), w.run->msToTestChange());
}

// The five lines of the options file: per-question limit, per-test limit, verdict display.
// The reader closes the file also when a line fails to convert; a limit read before the
// failing line is already in force.
// A grading room's options are its server's, which counts by them: the PC's own file does
// not count there.
void readOptions(TTest &w)
{
    OptionLines lines(w.database.get(), optionsPath(w));
    showQuestionLimit(w, readLimit(lines));
    showTestLimit(w, readLimit(lines));
    const bool showVerdict = optionIsOn(lines.next());
    w.Label15->setVisible(showVerdict);
    w.Label16->setVisible(showVerdict);
}

void showTestView(TTest &w)
{
    w.wrnum->setText(QStringLiteral("1"));
    w.vid1->hide();
    w.vid2->show();
    w.vid3->hide();
}

void disableMenuInTest(TTest &w)
{
    for (QAction *item : { w.N3, w.N4, w.N6 })
        item->setEnabled(false);
}

namespace {

// A test that its sitting cannot keep is not taken: the choice of the test shows again, as
// before "Готово", and the error box says why.
void leaveUnkeptTest(TTest &w)
{
    w.time->stop();
    w.time2->stop();
    w.vid2->hide();
    w.vid1->show();
    w.N4->setEnabled(true);
    w.N6->setEnabled(true);
}

// Kept from here on, with the limits as far as they were read: the handler ends before the
// first question is painted.
void beginSitting(TTest &w)
{
    try {
        w.run->beginSitting();
    } catch (const Failure &) {
        leaveUnkeptTest(w);
        throw;
    }
    // The server's mode is known from here on.
    showRightCount(w);
    if (w.run->runsSitting())
        w.heartbeat->start();
}

} // namespace

void TTest::okClick()
{
    const TestChoice choice { st.surname, st.firstname, st.subject, st.topic, st.testname,
        st.testid };
    if (resumeInterrupted(*this, choice))
        return;
    showTestView(*this);
    run->start(choice);
    st.reccount = run->qtotal();
    setRunPanels(*this);
    disableMenuInTest(*this);
    vopros->show();
    try {
        readOptions(*this);
    } catch (const Failure &) {
        // The test can still be taken (after a finished one its buttons stay as they were).
        beginSitting(*this);
        throw;
    }
    readyAnswerControls(*this);
    beginSitting(*this);
}
