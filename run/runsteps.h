#pragma once

#include <QString>
#include <QtGlobal>

class TTest;

// Steps of a test run that more than one of its handlers take.

// Shows the question with the given number and takes its key and its right answer.
void loadQuestion(TTest &w, qint32 number);
// The first three answer rows of the question qid; past the last row the last one repeats.
void loadAnswers(TTest &w, QString &answer1, QString &answer2, QString &answer3);
// The grade, the final state of the test view, the result row stored (or kept for later),
// the grid refreshed and both countdowns ended.
void completeTest(TTest &w);
