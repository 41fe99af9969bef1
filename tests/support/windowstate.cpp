#include "support/windowstate.h"

#include "app/ttest.h"
#include "catalogue/resultstable.h"
#include "session/session.h"

const QuizState &quizState(const TTest &w)
{
    return w.session().quiz();
}

TestRun &testRun(const TTest &w)
{
    return w.session().run();
}

bool databaseOpen(const TTest &w)
{
    return w.session().isOpen();
}

QAbstractItemModel *resultsTable(const TTest &w)
{
    return &w.session().results();
}

Trek *makerWindow(TTest &w)
{
    return w.makerWindow();
}

void startChosenTest(TTest &w, const TestChoice &chosen)
{
    Session &session = w.session();
    session.act([&session, &chosen] { session.startTest(chosen); });
}

void storeKeptAtStart(TTest &w)
{
    Session &session = w.session();
    session.act([&session] { session.storeKeptAtStart(); });
}

void refreshResults(TTest &w)
{
    w.session().reopenResults();
}

int resultRetryIntervalMs()
{
    return Session::retryIntervalMs;
}
