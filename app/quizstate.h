#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// The one record that all handlers of the main window share; lives for the whole process.
struct QuizState
{
    qint32 reccount = 0;
    qint32 qtotal = 0;
    qint32 firstdone = 0;
    qint32 rightcount = 0;
    qint32 qcurrent = 0;
    qint32 qid = 0;
    qint32 testid = 0;
    qint32 wrightstored = 0;
    qint32 rightpos = 0;
    qint32 swapflag = 0;
    QString answer1;
    QString answer2;
    QString answer3;
    QString capquestions;
    QString capanswered;
    QString capright;
    QString capcurrent;
    QString firstname;
    QString surname;
    QString subject;
    QString topic;
    QString testname;
    double testminutes = 0.0;
    double questionseconds = 0.0;
    double grade = 0.0;
    // order[i] is the number of the question asked at position i (1-based; order[0] unused).
    // It grows with the test, so a test of any size is taken whole.
    std::vector<qint32> order = std::vector<qint32>(101, 0);

    // Keys of the chosen subject and topic: the topic and test lookups stay inside them.
    qint32 subjectid = 0;
    qint32 topicid = 0;
    // Set once the running test has completed (or its completion was tried): a test
    // completes exactly once, whatever time-out comes after.
    bool finished = false;
    // Set by a per-question time-out whose answer check failed: the countdown then waits for
    // the user's next answer instead of failing again every second.
    bool countdownHeld = false;
    // Set by a time-out until the question on screen has been judged: a question whose time
    // ran out counts as wrong whatever the answer field holds.
    bool timedOut = false;
    // Set while the message of the per-test time-out is open, so that a later tick of the
    // per-test timer does not open a second one.
    bool testTimeUpShown = false;
};
