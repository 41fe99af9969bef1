#pragma once

#include <QString>
#include <QStringList>

// On a server the server itself runs each sitting: the program calls these functions, which
// run with the rights of the teacher's role that owns them, and the student's roles reach
// neither the answer key nor the sitting tables nor res otherwise. The server keeps its own
// clock, judges every answer, computes the grade and stores the result row, keyed by the
// sitting, exactly once. Each begin, answer, finish and abandon notifies the channel below
// with the sitting's uuid.
namespace grading {

inline constexpr char notifyChannel[] = "tester_sitting";
// An answer that comes this much later than its limit counts as wrong.
inline constexpr int graceSeconds = 5;
// The schema of the student's views of the catalogue, first in a PC role's search path, so
// that the program's own statements run unchanged without reaching the key.
inline constexpr char studentSchema[] = "student_view";

// Whether the server runs its sittings itself: more than 0 when its functions are there.
inline const QString presentSql
    = QStringLiteral("select count(*) from pg_proc where proname = 'tester_begin'");

// The calls, with positional parameters.
// begin(uuid, surname, firstname, subject, topic, testname, testid, host, questions, plan,
// question_seconds, test_minutes): the uuid is the program's, so that a begin repeated after a
// lost connection finds its sitting instead of making a second one.
inline const QString beginCall
    = QStringLiteral("select tester_begin(?::uuid, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
// answer(uuid, question, answer key or null, typed or null) -> the verdict.
inline const QString answerCall = QStringLiteral("select tester_answer(?::uuid, ?, ?, ?)");
// finish(uuid, grade text).
inline const QString finishCall = QStringLiteral("select tester_finish(?::uuid, ?)");
inline const QString abandonCall = QStringLiteral("select tester_abandon(?::uuid)");
// heartbeat(uuid) -> extra minutes granted.
inline const QString heartbeatCall = QStringLiteral("select tester_heartbeat(?::uuid)");
// The newest interrupted sitting of a person and test: uuid, plan, started, extra_minutes,
// question_seconds, test_minutes, questions; its question's time starts again.
inline const QString interruptedCall = QStringLiteral("select * from tester_interrupted(?, ?, ?)");
// A sitting's answers in their order: place (the position), question, answer, typed, correct.
inline const QString answersCall = QStringLiteral("select * from tester_answers(?::uuid)");
// A sitting's state: 'running', 'finished' or 'abandoned'; null for no such sitting.
inline const QString stateCall = QStringLiteral("select tester_state(?::uuid)");

// The functions, the student's views and the server's own table of seats, for a server that
// holds the six tables and the sitting tables.
QStringList createSql();
// The server's objects that createSql makes and the teacher's role must own:
// "function NAME(TYPES)", "table NAME", "view NAME", "schema NAME", ready for ALTER ... OWNER.
QStringList ownedObjects();
// What the student's role may do: read the catalogue without the key and the results, and
// call the functions. No right on the sitting tables, none to write res.
QStringList studentRightsSql(const QString &studentRole);

} // namespace grading
