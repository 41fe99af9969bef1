#include "support/windowstate.h"

#include "app/ttest.h"
#include "catalogue/resultstable.h"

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
    return w.isOpen();
}

QAbstractItemModel *resultsTable(const TTest &w)
{
    return &w.session().results();
}

Trek *makerWindow(TTest &w)
{
    return w.makerWindow();
}

void startChosenTest(TTest &w, const ChosenTest &chosen)
{
    Session &session = w.session();
    session.act([&session, &chosen] {
        session.startTest({ chosen.surname, chosen.firstname, chosen.subject, chosen.topic,
            chosen.testname, chosen.testId });
    });
}

void storeKeptAtStart(TTest &w)
{
    Session &session = w.session();
    session.act([&session] { session.storeKeptAtStart(); });
}

int resultRetryIntervalMs()
{
    return Session::retryIntervalMs;
}
