// A test cut short (a crash, a power cut, a killed program) goes on where it stopped, and a
// running sitting stays seen while its test runs, and an interrupted one while the program asks
// whether to go on with it.
#include "app/messages.h"
#include "app/runsteps.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "app/windowops.h"
#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "run/testrun.h"

#include <QGroupBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QString testChangedText
    = QStringLiteral("Тест изменён после начала прерванного прохождения, продолжить его нельзя. "
                     "Прохождение закрыто, тест начнётся заново.");

QString resumeQuestion(const StoredSitting &sitting)
{
    return QStringLiteral("Продолжить прерванный тест? Отвечено вопросов: %1 из %2")
        .arg(sitting.answers.size())
        .arg(sitting.questions);
}

std::optional<double> limitOf(double value)
{
    return value > 0 ? std::optional<double>(value) : std::nullopt;
}

bool askToResume(TTest &w, const StoredSitting &interrupted)
{
    w.sittingOnOffer = interrupted.uuid;
    w.heartbeat->start();
    const auto offerEnds = qScopeGuard([&w] {
        w.sittingOnOffer.clear();
        w.heartbeat->stop();
    });
    return messages::ask(
        &w, resumeQuestion(interrupted), QStringLiteral("Да"), QStringLiteral("Нет"));
}

} // namespace

bool resumeInterrupted(TTest &w, const TestChoice &choice)
{
    if (!w.sittings->kept())
        return false;
    const auto interrupted
        = w.sittings->findInterrupted(choice.surname, choice.firstname, choice.testid);
    if (!interrupted)
        return false;
    if (!w.run->testUnchangedSince(choice, *interrupted)) {
        // Its answers stay with the sitting; the test starts afresh.
        w.sittings->abandon(interrupted->uuid);
        messages::show(&w, testChangedText);
        return false;
    }
    if (!askToResume(w, *interrupted)) {
        w.sittings->abandon(interrupted->uuid);
        return false;
    }
    showTestView(w);
    disableMenuInTest(w);
    w.run->resume(choice, *interrupted);
    w.st.reccount = w.run->qtotal();
    setPanel(w, 0, w.st.capquestions + QString::number(w.run->qtotal()));
    if (w.run->isFinished())
        return true; // every answer was kept: the completion has just been shown
    w.heartbeat->start();
    setRunPanels(w);
    w.vopros->show();
    // The limits the sitting began with, whatever the options file says now or fails to say:
    // its per-test deadline stays where it was.
    const auto sittingLimits = [&w, &interrupted] {
        showQuestionLimit(w, limitOf(interrupted->questionSeconds));
        showTestLimit(w, limitOf(interrupted->testMinutes));
    };
    try {
        readOptions(w);
    } catch (const Failure &) {
        sittingLimits();
        throw;
    }
    sittingLimits();
    readyAnswerControls(w);
    if (const auto verdict = w.run->lastVerdict())
        w.Label15->setText(verdictText(*verdict));
    return true;
}

void TTest::heartbeatTimer()
{
    heartbeat->stop();
    const auto keepsSittingSeen
        = [this] { return run->runsSitting() || !sittingOnOffer.isEmpty(); };
    if (!keepsSittingSeen())
        return;
    // One box for a failed beat, and no second beat while it is open; the beats go on
    // once it is closed, so that no other copy takes the sitting for an interrupted one.
    const auto beatAgain = qScopeGuard([this, keepsSittingSeen] {
        if (keepsSittingSeen())
            heartbeat->start();
    });
    try {
        if (run->runsSitting())
            run->heartbeat();
        else
            sittings->heartbeat(sittingOnOffer);
    } catch (const ConnectionLost &) {
        throw; // the test waits for the server
    } catch (const Failure &failure) {
        messages::error(this, failuretext::said(failure));
    }
}
