// The answer check: judges the number in the answer field, counts it, and either completes
// the test or shows the next question with its answers in a random arrangement.
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "common/intparse.h"
#include "run/gradetext.h"
#include "run/placement.h"
#include "run/random.h"
#include "run/runsteps.h"

#include <QLineEdit>

namespace {

const QString rightVerdict = QStringLiteral("Правильный ответ!");
const QString wrongVerdict = QStringLiteral("Неправильный ответ!");

void showNextQuestion(TTest &w)
{
    ++w.st.qcurrent;
    // The per-question countdown starts again from the full allowance, also while hidden.
    w.Label13->setText(numberText(w.st.questionseconds));
    w.st.countdownHeld = false;

    // Past the positions the start filled there is no question number (the engine then
    // finds no question).
    const bool filled = static_cast<std::size_t>(w.st.qcurrent) < w.st.order.size();
    loadQuestion(w, filled ? w.st.order[w.st.qcurrent] : 0);
    loadAnswers(w, w.st.answer1, w.st.answer2, w.st.answer3);

    w.st.rightpos = rng::Random(3) + 1;
    w.st.swapflag = rng::Random(2);
    if (const auto shown = placeAnswers(w.st.rightpos, w.st.wrightstored, w.st.swapflag,
            w.st.answer1, w.st.answer2, w.st.answer3)) {
        w.var1->setText((*shown)[0]);
        w.var2->setText((*shown)[1]);
        w.var3->setText((*shown)[2]);
    }
}

} // namespace

void TTest::nextqClick()
{
    // The first question stands in stored order, so its right answer is where it is stored.
    if (st.firstdone == 0) {
        st.rightpos = st.wrightstored;
        st.firstdone = 1;
    }
    const qint32 answer = toInteger(wrnum->text());
    const bool right = !st.timedOut && answer == st.rightpos;
    st.timedOut = false;
    Label15->setText(right ? rightVerdict : wrongVerdict);
    if (right)
        ++st.rightcount;

    setPanel(*this, 1, st.capanswered + QString::number(st.qcurrent));
    setPanel(*this, 2, st.capright + QString::number(st.rightcount));
    setPanel(*this, 3, st.capcurrent + QString::number(st.qcurrent + 1));

    if (st.qcurrent == st.qtotal) {
        completeTest(*this);
        return;
    }
    showNextQuestion(*this);
}
