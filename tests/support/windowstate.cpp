#include "support/windowstate.h"

#include "app/resultsview.h"
#include "app/ttest.h"
#include "catalogue/resultstable.h"

const QuizState &quizState(const TTest &w)
{
    return w.st;
}

TestRun &testRun(const TTest &w)
{
    return *w.run;
}

bool databaseOpen(const TTest &w)
{
    return w.isOpen();
}

QAbstractItemModel *resultsTable(const TTest &w)
{
    return w.Table1;
}

Trek *makerWindow(TTest &w)
{
    return w.makerWindow();
}

void startChosenTest(TTest &w, const ChosenTest &chosen)
{
    w.st.surname = chosen.surname;
    w.st.firstname = chosen.firstname;
    w.st.subject = chosen.subject;
    w.st.topic = chosen.topic;
    w.st.testname = chosen.testname;
    w.st.testid = chosen.testId;
    w.guard(&TTest::okClick);
}

void storeKeptAtStart(TTest &w)
{
    w.guard(&TTest::storeKeptAtStart);
}

void refreshResults(TTest &w)
{
    reopenResults(w);
}

int resultRetryIntervalMs()
{
    return TTest::retryIntervalMs;
}
