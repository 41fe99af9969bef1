// The test start: the chosen test's questions in a random order, the first question shown
// with its answers as stored, the status bar, the options file's switches, and the answer
// controls made ready.
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "common/intparse.h"
#include "options/optionsfile.h"
#include "run/gradetext.h"
#include "run/random.h"
#include "run/runsteps.h"
#include "run/shuffle.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Only this value of a switch line turns its option on.
constexpr qint32 switchedOn = 1;

bool isOn(OptionsReader &file)
{
    return toInteger(file.nextLine()) == switchedOn;
}

// The question numbers of the chosen test, in the order the engine returns them, read as
// numbers only; the order grows with the test, so a test of any size is taken whole.
void fillOrder(TTest &w)
{
    w.Query1->setSql(sql::questionNumbers);
    w.Query1->setInteger(QStringLiteral("id"), w.st.testid);
    w.st.order.assign(1, 0); // position 0 is not used
    w.Query1->appendIntegers(QStringLiteral("number"), w.st.order);
    w.st.reccount = static_cast<qint32>(w.st.order.size() - 1);
}

void setStartPanels(TTest &w)
{
    setPanel(w, 0, w.st.capquestions + QString::number(w.st.qtotal));
    setPanel(w, 1, w.st.capanswered + QString::number(w.st.qcurrent - 1));
    setPanel(w, 2, w.st.capright + QString::number(w.st.rightcount));
    setPanel(w, 3, w.st.capcurrent + QString::number(w.st.qcurrent));
}

// A switch line and its number line. The number is converted only when the switch is on;
// a limit that is off keeps its former value and its countdown stays hidden and stopped.
void readLimit(
    OptionsReader &file, double &limit, AutoLabel *countdown, QLabel *caption, QTimer *timer)
{
    if (isOn(file)) {
        limit = toInteger(file.nextLine());
        countdown->setText(numberText(limit));
        countdown->show();
        caption->show();
        timer->start();
    } else {
        file.nextLine();
        countdown->hide();
        caption->hide();
        timer->stop();
    }
}

// The five lines of the options file: per-question limit, per-test limit, verdict display.
// The reader closes the file also when a line fails to convert.
void readOptions(TTest &w)
{
    OptionsReader file(optionsPath(w));
    readLimit(file, w.st.questionseconds, w.Label13, w.Label18, w.time);
    readLimit(file, w.st.testminutes, w.Label12, w.Label17, w.time2);
    const bool showVerdict = isOn(file);
    w.Label15->setVisible(showVerdict);
    w.Label16->setVisible(showVerdict);
}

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

} // namespace

// Shows the question with the given number and takes its key and its right answer.
void loadQuestion(TTest &w, qint32 number)
{
    w.Query1->setSql(sql::oneQuestion);
    w.Query1->setInteger(QStringLiteral("id"), w.st.testid);
    w.Query1->setInteger(QStringLiteral("numb"), number);
    w.Query1->open();
    w.vopros->setText(w.Query1->asText(QStringLiteral("name")));
    w.st.qid = w.Query1->asInteger(QStringLiteral("id"));
    w.st.wrightstored = w.Query1->asInteger(QStringLiteral("wright"));
}

// The first three answer rows of the question qid; past the last row the last one repeats.
void loadAnswers(TTest &w, QString &answer1, QString &answer2, QString &answer3)
{
    w.Query1->setSql(sql::answersOfQuestion);
    w.Query1->setInteger(QStringLiteral("numb"), w.st.qid);
    w.Query1->open();
    answer1 = w.Query1->asText(QStringLiteral("name"));
    w.Query1->next();
    answer2 = w.Query1->asText(QStringLiteral("name"));
    w.Query1->next();
    answer3 = w.Query1->asText(QStringLiteral("name"));
}

void TTest::okClick()
{
    // What guarded the previous test against a second completion or repeated time-outs.
    st.finished = false;
    st.countdownHeld = false;
    st.timedOut = false;

    rng::reseed();
    wrnum->setText(QStringLiteral("1"));
    vid1->hide();
    vid2->show();
    vid3->hide();

    fillOrder(*this);
    shuffleOrder(st.order, st.reccount);
    st.qcurrent = 1;
    st.rightcount = 0;

    loadQuestion(*this, st.order[1]);
    QString first, second, third;
    loadAnswers(*this, first, second, third);
    var1->setText(first);
    var2->setText(second);
    var3->setText(third);
    st.firstdone = 0;
    // The questions were just counted in reading their numbers; reading the whole test a
    // second time would only cost time.
    st.qtotal = st.reccount;

    setStartPanels(*this);
    for (QAction *item : { N3, N4, N6 })
        item->setEnabled(false);
    vopros->show();
    readOptions(*this);
    readyAnswerControls(*this);
}
