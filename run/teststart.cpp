// The test start: the chosen test's questions in a random order, the first question shown
// with its answers as stored, the status bar, the options file's switches, and the answer
// controls made ready.
#include "app/ttest.h"
#include "app/widgets.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "options/intparse.h"
#include "options/optionsfile.h"
#include "run/gradetext.h"
#include "run/random.h"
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

} // namespace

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

    fillOrder();
    shuffleOrder(st.order, st.reccount);
    st.qcurrent = 1;
    st.rightcount = 0;

    loadQuestion(st.order[1]);
    QString first, second, third;
    loadAnswers(first, second, third);
    var1->setText(first);
    var2->setText(second);
    var3->setText(third);
    st.firstdone = 0;
    // The questions were just counted in reading their numbers; reading the whole test a
    // second time would only cost time.
    st.qtotal = st.reccount;

    setStartPanels();
    for (QAction *item : { N3, N4, N6 })
        item->setEnabled(false);
    vopros->show();
    readOptions();
    readyAnswerControls();
}

// The question numbers of the chosen test, in the order the engine returns them, read as
// numbers only; the order grows with the test, so a test of any size is taken whole.
void TTest::fillOrder()
{
    Query1->setSql(sql::questionNumbers);
    Query1->setInteger(QStringLiteral("id"), st.testid);
    st.order.assign(1, 0); // position 0 is not used
    Query1->appendIntegers(QStringLiteral("number"), st.order);
    st.reccount = static_cast<qint32>(st.order.size() - 1);
}

// Shows the question with the given number and takes its key and its right answer.
void TTest::loadQuestion(qint32 number)
{
    Query1->setSql(sql::oneQuestion);
    Query1->setInteger(QStringLiteral("id"), st.testid);
    Query1->setInteger(QStringLiteral("numb"), number);
    Query1->open();
    vopros->setText(Query1->asText(QStringLiteral("name")));
    st.qid = Query1->asInteger(QStringLiteral("id"));
    st.wrightstored = Query1->asInteger(QStringLiteral("wright"));
}

// The first three answer rows of the question qid; past the last row the last one repeats.
void TTest::loadAnswers(QString &answer1, QString &answer2, QString &answer3)
{
    Query1->setSql(sql::answersOfQuestion);
    Query1->setInteger(QStringLiteral("numb"), st.qid);
    Query1->open();
    answer1 = Query1->asText(QStringLiteral("name"));
    Query1->next();
    answer2 = Query1->asText(QStringLiteral("name"));
    Query1->next();
    answer3 = Query1->asText(QStringLiteral("name"));
}

void TTest::setStartPanels()
{
    setPanel(0, st.capquestions + QString::number(st.qtotal));
    setPanel(1, st.capanswered + QString::number(st.qcurrent - 1));
    setPanel(2, st.capright + QString::number(st.rightcount));
    setPanel(3, st.capcurrent + QString::number(st.qcurrent));
}

// The five lines of the options file: per-question limit, per-test limit, verdict display.
// The reader closes the file also when a line fails to convert.
void TTest::readOptions()
{
    OptionsReader file(optionsPath());
    readLimit(file, st.questionseconds, Label13, Label18, time);
    readLimit(file, st.testminutes, Label12, Label17, time2);
    const bool showVerdict = isOn(file);
    Label15->setVisible(showVerdict);
    Label16->setVisible(showVerdict);
}

// A switch line and its number line. The number is converted only when the switch is on;
// a limit that is off keeps its former value and its countdown stays hidden and stopped.
void TTest::readLimit(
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

void TTest::readyAnswerControls()
{
    nextq->setEnabled(true);
    wrnum->setEnabled(true);
    mark->hide();
    Label15->setText(QString());
    var1->show();
    var2->show();
    var3->show();
    ok3->setEnabled(false);
    UD->setEnabled(true);
    Label8->hide();
}
