// The design's handlers of the main window: each forwards what the person did to the session,
// with what the controls hold.
#include "app/processexit.h"
#include "app/ttest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScopeGuard>

void TTest::FormCreate()
{
    N3->setEnabled(false);
    if (!m_session->loadSubjects())
        return;
    m_session->takeCaptions({ panel(0), panel(1), panel(2), panel(3) });
}

void TTest::ok2Click()
{
    resetChoice();
    m_session->enterNames(snam->text(), nam->text());
}

void TTest::cancelClick()
{
    m_session->showNames();
}

void TTest::ok3Click()
{
    m_session->leaveTest();
}

void TTest::N3Click()
{
    m_session->showNames();
}

void TTest::N5Click()
{
    m_session->leave();
    processexit::endNow(0);
}

void TTest::choose1Click()
{
    choose(Session::ChoiceStep::Subject);
}

void TTest::choose2Click()
{
    choose(Session::ChoiceStep::Topic);
}

void TTest::choose3Click()
{
    choose(Session::ChoiceStep::Test);
}

void TTest::okClick()
{
    m_session->start();
}

void TTest::nextqClick()
{
    m_session->answer(wrnum->text());
}

void TTest::N4Click()
{
    m_session->showResults();
}

// The options view shows, and its controls take the options one line at a time: a line that
// cannot be read or converted stops there, and the controls after it keep what they showed.
void TTest::N6Click()
{
    Session::Options shown = shownOptions();
    const auto showRead = qScopeGuard([this, &shown] { showOptions(shown); });
    m_session->showOptions(shown);
}

void TTest::saveClick()
{
    m_session->saveOptions(shownOptions());
}

// Puts the defaults in the view; the file changes only when they are saved.
void TTest::otmenaClick()
{
    showOptions(Session::defaultOptions());
}

Session::Options TTest::shownOptions() const
{
    return { chv->isChecked(), timev->text(), cht->isChecked(), timet->text(), res->isChecked() };
}

void TTest::showOptions(const Session::Options &options)
{
    chv->setChecked(options.questionLimit);
    timev->setText(options.secondsPerQuestion);
    cht->setChecked(options.testLimit);
    timet->setText(options.minutesPerTest);
    res->setChecked(options.showVerdict);
}
