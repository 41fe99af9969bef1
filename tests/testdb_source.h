#pragma once

#include "tst_testdb_run.h"

#include <QString>

// A source tree for testdb import: subject "Физика" with the topics "Механика" (test
// "Кинематика", two questions) and "Оптика" (test "Линзы", one question): 1 subject, 2 topics,
// 2 tests, 3 questions, 9 answers.
inline void writeSourceTree(const QString &root)
{
    writeTextFile(root + QStringLiteral("/Физика/Механика/Кинематика.txt"),
        "Сколько будет 2 + 2?\nA. 3\nB. 4\nC. 5\nANSWER: B\n\n"
        "Что измеряют в метрах?\nA. длину\nB. массу\nC. время\nANSWER: A\n");
    writeTextFile(root + QStringLiteral("/Физика/Оптика/Линзы.txt"),
        "Какая линза собирает свет?\nA. вогнутая\nB. плоская\nC. выпуклая\nANSWER: C\n");
}

// The answers of that tree, in the order they were stored.
inline const QStringList sourceAnswers
    = { "3", "4", "5", "длину", "массу", "время", "вогнутая", "плоская", "выпуклая" };
