#pragma once

#include <QString>

// Large tables made quickly: every function writes its rows in one transaction straight
// into the table files of an existing data directory (appendResults also on its server).
namespace bulk {

// Appends `count` rows to res: Sirname "Фамилия <k>" (k from `first`), Name "Имя", Mark "4",
// Predmet "Предмет", Tema "Тема", Nazvanie "Тест", DateTest `date` (ISO text).
void appendResults(const QString &dataDir, int count, int first = 1,
    const QString &date = QStringLiteral("2024-05-17"));

// The Sirname that appendResults gives to row k.
QString surnameOf(int k);

// Adds a subject, a topic and a test with `questions` questions (numbers 1..n, three answers
// each, the first one right). Ids follow the largest already stored.
void addTest(const QString &dataDir, const QString &subject, const QString &topic,
    const QString &test, int questions);

} // namespace bulk
