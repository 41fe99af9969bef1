#pragma once

#include <QString>
#include <QStringList>

// The test database on a PostgreSQL server, made by its administrator (a superuser).
//
// Names are unquoted, so the server folds them to lower case exactly as it folds the
// program's statements. Every text compares byte by byte (collation "C"): equality is then
// what SQLite's binary comparison gives, and no locale of the server enters.
//
// The answers are a view over the table that holds them: PostgreSQL returns the rows of a
// plain table in whatever order the chosen plan meets them, and an answer changed in place
// moves to a new place in the table, so only an order by a key keeps the order in which the
// answers were stored, which is the order that `wright` counts in.
namespace serverschema {

inline const QString studentRole = QStringLiteral("tester_student");
inline const QString teacherRole = QStringLiteral("tester_teacher");

// Roles belong to the whole server: a second database on it finds them there already, and
// two databases made at once may race for them. Neither gets a password here: the
// administrator sets it, and a program finds it in ~/.pgpass, PGPASSFILE or a service file.
inline const QStringList roles = {
    QStringLiteral("do $$ begin create role tester_student login; "
                   "exception when duplicate_object or unique_violation then null; end $$"),
    QStringLiteral("do $$ begin create role tester_teacher login; "
                   "exception when duplicate_object or unique_violation then null; end $$"),
};

inline const QStringList tables = {
    QStringLiteral("create table predmet (ID integer, name text collate \"C\")"),
    QStringLiteral("create table tema (ID integer, id_p integer, name text collate \"C\")"),
    QStringLiteral("create index tema_id_p on tema (id_p)"),
    QStringLiteral("create table nazvanie (ID integer, id_t integer, name text collate \"C\")"),
    QStringLiteral("create index nazvanie_id_t on nazvanie (id_t)"),
    QStringLiteral("create table vopros (id integer, id_t integer, number integer, "
                   "name text collate \"C\", wright integer)"),
    QStringLiteral("create index vopros_id_t_number on vopros (id_t, number)"),
    // pos numbers the answers as they are stored; the view hides it and orders by it. The
    // view takes inserts and changes as the table would.
    QStringLiteral("create table otvet_rows (pos integer generated always as identity, "
                   "Id_v integer, name text collate \"C\")"),
    QStringLiteral("create index otvet_rows_id_v_pos on otvet_rows (Id_v, pos)"),
    QStringLiteral("create view otvet as select Id_v, name from otvet_rows order by Id_v, pos"),
    // id is the key that the results grid reads its windows by; the program never shows it.
    QStringLiteral("create table res (id integer generated always as identity primary key, "
                   "Sirname text collate \"C\", Name text collate \"C\", Mark text collate \"C\", "
                   "Predmet text collate \"C\", Tema text collate \"C\", "
                   "Nazvanie text collate \"C\", DateTest date)"),
};

// The teacher owns everything (the identity sequences go with their tables); the student
// reads the six tables and appends results. The view reads its table with its owner's
// rights, so the student needs no right on otvet_rows; an identity column draws its key
// without the inserter's right on the sequence, so the student gets none on it either. The
// student may insert the seven fields only, so no result can take a key of its choosing.
inline const QStringList grants = {
    QStringLiteral("alter table predmet owner to tester_teacher"),
    QStringLiteral("alter table tema owner to tester_teacher"),
    QStringLiteral("alter table nazvanie owner to tester_teacher"),
    QStringLiteral("alter table vopros owner to tester_teacher"),
    QStringLiteral("alter table otvet_rows owner to tester_teacher"),
    QStringLiteral("alter view otvet owner to tester_teacher"),
    QStringLiteral("alter table res owner to tester_teacher"),
    QStringLiteral("grant select on predmet, tema, nazvanie, vopros, otvet, res to tester_student"),
    QStringLiteral("grant insert (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) on res "
                   "to tester_student"),
};

} // namespace serverschema
