#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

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

// One test file of a source tree: SUBJECT/TOPIC/TEST.txt. Its questions are not kept: a
// tree may hold a million of them. What they were when the file was checked is kept as a
// digest, so that a second reading, to write them, can tell that they are the same.
// SHA-256 of a test's questions. Held in place, not on the heap: a tree of ten thousand tests
// keeps one for each while other threads read files.
using QuestionsDigest = std::array<char, 32>;

struct SourceTest
{
    QString subject;
    QString topic;
    QString test;
    QString file;
    bool gift = false; // GIFT, not Aiken
    int questionCount = 0;
    QuestionsDigest digest {}; // questionsDigest of its questions
};

// Equal for equal lists of questions (wording, answers in order, the right one), whatever
// their lines.
QuestionsDigest questionsDigest(const QList<Question> &questions);

inline constexpr int answersPerQuestion = 3;
