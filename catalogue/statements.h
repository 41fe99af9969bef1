#pragma once

#include <QString>

// Every statement that the program runs, with its parameters marked by a colon.
namespace sql {

inline const QString allSubjects = QStringLiteral("select * from predmet");
inline const QString subjectByName = QStringLiteral("select * from predmet where name=:gth");
inline const QString topicsOfSubject = QStringLiteral("select * from tema where id_p=:id");
// Topic and test lookups stay inside the chosen subject and topic: a name that two
// subjects share must lead to the chosen subject's own topic.
inline const QString topicByName
    = QStringLiteral("select * from tema where name=:gth and id_p=:id");
inline const QString testsOfTopic = QStringLiteral("select * from nazvanie where id_t=:id");
inline const QString testByName
    = QStringLiteral("select * from nazvanie where name=:gth and id_t=:id");
// A test's questions are only counted when it is chosen, and only their numbers are read
// when it starts: a test may have a million of them.
// Named, since each engine names a bare count(*) its own way.
inline const QString questionCount
    = QStringLiteral("select count(*) as questions from vopros where id_t=:id");
inline const QString questionCountField = QStringLiteral("questions");
inline const QString questionNumbers = QStringLiteral("select number from vopros where id_t=:id");
inline const QString oneQuestion
    = QStringLiteral("select * from vopros where id_t=:id and number=:numb");
inline const QString answersOfQuestion = QStringLiteral("select * from otvet where Id_v=:numb");

// On files where res keeps the sittings whose rows it holds (Database::resKeepsSittings), a
// sitting's row is stored with its mark, once: no row is affected when res has the sitting.
inline const QString resSittingMark
    = QStringLiteral("insert into res_sitting (uuid) select ? where not exists (select 1 from "
                     "res_sitting where uuid = ?)");

} // namespace sql
