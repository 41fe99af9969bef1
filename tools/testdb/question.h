#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One question as a source file gives it: its wording, its three answers in the order in
// which they are stored, and which of them (1 to 3) is right.
struct Question
{
    QString text;
    QStringList answers;
    int right = 0;
    int line = 0; // where the question starts in its file

    bool operator==(const Question &other) const
    {
        return text == other.text && answers == other.answers && right == other.right;
    }
};

// One test file of a source tree: SUBJECT/TOPIC/TEST.txt.
struct SourceTest
{
    QString subject;
    QString topic;
    QString test;
    QString file;
    QList<Question> questions;
};

inline constexpr int answersPerQuestion = 3;
