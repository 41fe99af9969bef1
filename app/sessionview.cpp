// What the window shows of the session and its run: the views, the choice's lists, the test's
// question and answers, the counts in the status bar, the countdowns, the completion and the
// notices. Each is a reaction to a signal; none decides anything. The window is their
// context: the controls of the hidden views may be made after the connections.
#include "app/messages.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "results/resultsgrid.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// "Правильный ответ!" or "Неправильный ответ!".
QString verdictText(bool right)
{
    return right ? QStringLiteral("Правильный ответ!") : QStringLiteral("Неправильный ответ!");
}

// The names appended to the list, which then shows no text.
void fillList(QComboBox *target, const QStringList &names)
{
    // Appending to an empty list would pick its first entry; a filled list shows no text.
    for (const QString &name : names)
        target->addItem(name);
    target->setCurrentIndex(-1);
    // The drop-down shows every name whole, however much wider than the list it is.
    QAbstractItemView *view = target->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth()
        + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

} // namespace

void TTest::connectSession()
{
    Session *s = m_session;
    connect(
        s, &Session::failed, this, [this](const QString &text) { messages::error(this, text); });
    connect(
        s, &Session::message, this, [this](const QString &text) { messages::show(this, text); });
    s->setAsker([this](const QString &text, const QString &yes, const QString &no) {
        return messages::ask(this, text, yes, no);
    });
    connect(s, &Session::viewShown, this, &TTest::showView);
    connect(
        s, &Session::listFilled, this, [this](Session::ChoiceStep list, const QStringList &names) {
            fillList(choiceList(list), names);
            if (list == Session::ChoiceStep::Subject)
                N3->setEnabled(false);
        });
    connect(s, &Session::stepChosen, this, &TTest::showStepChosen);
    connectTestView();
    connectNotices();
}

void TTest::connectTestView()
{
    Session *s = m_session;
    connect(s, &Session::testBegun, this, [this] {
        for (QAction *item : { N3, N4, N6 })
            item->setEnabled(false);
    });
    connect(s, &Session::questionCountShown, this, &TTest::showQuestionCount);
    connect(s, &Session::countsShown, this, [this] {
        showQuestionCount();
        setPanel(
            1, m_session->quiz().capanswered + QString::number(m_session->run().qcurrent() - 1));
        showRightCount();
        setPanel(3, m_session->quiz().capcurrent + QString::number(m_session->run().qcurrent()));
        vopros->show();
    });
    connect(s, &Session::rightCountChanged, this, &TTest::showRightCount);
    connect(s, &Session::limitShown, this, [this](TestRun::TimeLimit limit, bool on) {
        const bool question = limit == TestRun::TimeLimit::Question;
        (question ? static_cast<QWidget *>(Label13) : Label12)->setVisible(on);
        (question ? Label18 : Label17)->setVisible(on);
    });
    connect(s, &Session::verdictShownInTest, this, [this](bool shown) {
        Label15->setVisible(shown);
        Label16->setVisible(shown);
    });
    connect(s, &Session::previousVerdict, this,
        [this](bool right) { Label15->setText(verdictText(right)); });
    connect(s, &Session::answerAwaited, this, &TTest::readyAnswerControls);
    connect(s, &Session::answerDue, this, [this] { guard(&TTest::nextqClick); });
    connect(s, &Session::testCompleted, this, &TTest::showCompleted);
    connect(
        s, &Session::gradedByServer, this, [this](const QString &grade) { mark->setText(grade); });
    connect(s, &Session::countdownsEnded, this, [this] {
        for (QWidget *countdown :
            std::initializer_list<QWidget *> { Label12, Label13, Label17, Label18 })
            countdown->hide();
    });
    connect(s, &Session::testLeft, this, [this] {
        Label15->hide();
        Label16->hide();
    });
}

// The results read again, a kept row stored, the server out of reach.
void TTest::connectNotices()
{
    Session *s = m_session;
    connect(s, &Session::resultsReopened, this, [this] {
        DBGrid1->setCurrentRow(0);
        DBGrid1->setTopRow(0);
    });
    connect(s, &Session::resultSaved, this, [this] {
        savedNotice->setGeometry(savedNotice->parentWidget()->rect());
        savedNotice->raise();
        savedNotice->show();
    });
    connect(s, &Session::savedNoticeEnded, this, [this] { savedNotice->hide(); });
    connect(s, &Session::outageShown, this, &TTest::showOutageNotice);
    connect(s, &Session::outageHidden, this, [this] { outageNotice->hide(); });
    connect(
        s, &Session::answeringPaused, this, [this](bool paused) { nextq->setEnabled(!paused); });
}

void TTest::connectRun()
{
    connect(&m_session->run(), &TestRun::questionShown, this,
        [this](int, const QString &text) { vopros->setText(text); });
    connect(&m_session->run(), &TestRun::answersPlaced, this, &TTest::showAnswers);
    connect(&m_session->run(), &TestRun::judged, this, [this](bool right) {
        // An exam tells no verdict before its finish.
        Label15->setText(m_session->run().examMode() ? QString() : verdictText(right));
        setPanel(1, m_session->quiz().capanswered + QString::number(m_session->run().qcurrent()));
        showRightCount();
        setPanel(
            3, m_session->quiz().capcurrent + QString::number(m_session->run().qcurrent() + 1));
    });
    connect(&m_session->run(), &TestRun::questionCountdown, this,
        [this](const QString &text) { Label13->setText(text); });
    connect(&m_session->run(), &TestRun::testCountdown, this,
        [this](const QString &text) { Label12->setText(text); });
}

// One view at a time, with the menu items that it leaves: a test disables them all once it
// has begun.
void TTest::showView(Session::View view)
{
    QGroupBox *const views[] = { vid1, vid2, vid3, vid4, vid5 };
    QGroupBox *shown = views[static_cast<int>(view)];
    switch (view) {
    case Session::View::Names:
        resetChoice();
        [[fallthrough]];
    case Session::View::Choice:
        nam->clear();
        snam->clear();
        break;
    case Session::View::Test:
        wrnum->setText(QStringLiteral("1"));
        break;
    case Session::View::Results:
    case Session::View::Options:
        break;
    }
    for (QGroupBox *other : views)
        if (other != shown)
            other->hide();
    shown->show();
    if (view == Session::View::Test)
        return;
    N3->setEnabled(view == Session::View::Results || view == Session::View::Options);
    N4->setEnabled(view != Session::View::Results);
    N6->setEnabled(view != Session::View::Options);
}

QComboBox *TTest::choiceList(Session::ChoiceStep list) const
{
    switch (list) {
    case Session::ChoiceStep::Subject:
        return plist;
    case Session::ChoiceStep::Topic:
        return tlist;
    case Session::ChoiceStep::Test:
        break;
    }
    return nlist;
}

// The choice view as the name view leaves it: only the subject to choose.
void TTest::resetChoice()
{
    plist->setEnabled(true);
    choose1->setEnabled(true);
    for (QWidget *control : std::initializer_list<QWidget *> { choose2, choose3, tlist, nlist })
        control->setEnabled(false);
    for (QComboBox *list : { plist, tlist, nlist })
        list->setEditText(QString());
    for (QComboBox *list : { nlist, tlist, plist })
        list->clear();
    ok->setEnabled(false);
}

void TTest::showStepChosen(Session::ChoiceStep step)
{
    switch (step) {
    case Session::ChoiceStep::Subject:
        choose1->setEnabled(false);
        choose2->setEnabled(true);
        plist->setEnabled(false);
        tlist->setEnabled(true);
        break;
    case Session::ChoiceStep::Topic:
        tlist->setEnabled(false);
        choose2->setEnabled(false);
        nlist->setEnabled(true);
        choose3->setEnabled(true);
        break;
    case Session::ChoiceStep::Test:
        choose3->setEnabled(false);
        nlist->setEnabled(false);
        ok->setEnabled(true);
        break;
    }
}

// A successful step disables the button that was pressed before it enables the next list, so
// the toolkit has already moved the focus past that list to "Отмена". It goes instead where
// Tab would have taken it from the button: to the list that the step has opened.
void TTest::choose(Session::ChoiceStep step)
{
    QWidget *const from = focusWidget();
    m_session->choose(step, choiceList(step)->currentText());
    if (!from || from->isEnabled())
        return;
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

void TTest::showQuestionCount()
{
    setPanel(0, m_session->quiz().capquestions + QString::number(m_session->run().qtotal()));
}

// The panel "Из них правильных:" with the count, or a dash while the count is not known (an
// exam before its finish).
void TTest::showRightCount()
{
    const std::optional<qint32> right = m_session->run().knownRightCount();
    setPanel(
        2, m_session->quiz().capright + (right ? QString::number(*right) : QStringLiteral("—")));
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

// An answer that wraps onto more lines than its row holds pushes the rows below it down, with
// their numbers; otherwise each row stands where the layout puts it.
void TTest::showAnswers(const QStringList &texts)
{
    constexpr int rowGap = 6;
    const std::pair<QLabel *, AutoLabel *> rows[]
        = { { Label4, var1 }, { Label5, var2 }, { Label6, var3 } };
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

// The final state of the test view: the grade, no question, no answer to give.
void TTest::showCompleted(const ResultRow &row)
{
    nextq->setEnabled(false);
    mark->setText(row.mark);
    setPanel(3, m_session->quiz().capcurrent);
    ok3->setEnabled(true);
    Label8->show();
    mark->show();
    wrnum->setEnabled(false);
    UD->setEnabled(false);
    for (QWidget *shown : std::initializer_list<QWidget *> { var1, var2, var3, vopros })
        shown->hide();
}

// The notice that the server cannot be reached, saying what waits for it: the answer during
// the test, the result at its finish.
void TTest::showOutageNotice(Session::Awaiting what)
{
    outageNotice->setText(what == Session::Awaiting::Answer
            ? QStringLiteral("Нет связи с сервером. Ответ не потерян: тест продолжится, как "
                             "только связь вернётся.")
            : QStringLiteral("Нет связи с сервером. Результат не потерян: он будет сохранён, "
                             "как только связь вернётся."));
    outageNotice->show();
}
