#pragma once

#include <QString>
#include <QtGlobal>

// What the handlers of the name entry and the test choice share for the whole process: the
// names, the chosen test and the saved status-bar captions. Everything of a running test
// lives in its run (run/testrun.h).
struct QuizState
{
    qint32 reccount = 0;
    qint32 testid = 0;
    QString capquestions;
    QString capanswered;
    QString capright;
    QString capcurrent;
    QString firstname;
    QString surname;
    QString subject;
    QString topic;
    QString testname;

    // Keys of the chosen subject and topic: the topic and test lookups stay inside them.
    qint32 subjectid = 0;
    qint32 topicid = 0;
};
