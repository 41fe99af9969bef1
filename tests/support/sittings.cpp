#include "support/sittings.h"

#include <QUuid>

namespace sittings {

namespace {

// On files all three tables are in sitting.db, which DataDir::exec reaches as "sitting".
const QString sittingFile = QStringLiteral("sitting");

const QStringList filesTables = {
    "create table sitting (uuid text primary key, surname text not null, firstname text not "
    "null, subject text not null, topic text not null, testname text not null, testid integer "
    "not null, host text not null, questions integer not null, plan text not null, "
    "question_seconds real not null, test_minutes real not null, extra_minutes integer not null "
    "default 0, started text not null, seen text not null, state text not null, finished text, "
    "grade text)",
    "create index sitting_started on sitting (started)",
    "create index sitting_person on sitting (surname, firstname, testid, state)",
    "create table sitting_answer (sitting text not null, position integer not null, question "
    "integer not null, answer integer, typed integer, correct integer not null, at text not "
    "null, primary key (sitting, question))",
    "create table sitting_action (at text not null, who text not null, action text not null, "
    "sitting text, detail text)",
};

const QStringList serverTables = {
    "create table sitting (uuid uuid primary key, surname text collate \"C\" not null, "
    "firstname text collate \"C\" not null, subject text collate \"C\" not null, topic text "
    "collate \"C\" not null, testname text collate \"C\" not null, testid integer not null, "
    "host text collate \"C\" not null, questions integer not null, plan text collate \"C\" not "
    "null, question_seconds double precision not null, test_minutes double precision not null, "
    "extra_minutes integer not null default 0, started timestamptz not null, seen timestamptz "
    "not null, state text collate \"C\" not null, finished timestamptz, grade text collate "
    "\"C\")",
    "create index sitting_started on sitting (started)",
    "create index sitting_person on sitting (surname, firstname, testid, state)",
    "create table sitting_answer (sitting uuid not null references sitting (uuid), position "
    "integer not null, question integer not null, answer integer, typed integer, correct "
    "integer not null, at timestamptz not null, primary key (sitting, question))",
    "create table sitting_action (at timestamptz not null, who text collate \"C\" not null, "
    "action text collate \"C\" not null, sitting uuid, detail text collate \"C\")",
};

const QString insertSittingSql = QStringLiteral(
    "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host, "
    "questions, plan, question_seconds, test_minutes, started, seen, state, finished, grade) "
    "values (?, ?, ?, ?, ?, ?, ?, 'pc', ?, '', 0, 0, ?, ?, ?, ?, ?)");
const QString insertAnswerSql = QStringLiteral(
    "insert into sitting_answer (sitting, position, question, answer, typed, correct, at) "
    "values (?, ?, ?, ?, ?, ?, ?)");

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

void createTables(DataDir &data)
{
    const bool server = data.engine() == schema::Engine::Server;
    for (const QString &sql : server ? serverTables : filesTables)
        data.exec(sittingFile, sql);
}

QString add(DataDir &data, const Sitting &sitting)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool finished = sitting.state != QStringLiteral("running");
    int right = 0;
    for (const Answer &answer : sitting.answers)
        right += answer.correct ? 1 : 0;
    const int questions = int(sitting.answers.size());
    const QString started = timeText(sitting.started);
    data.exec(sittingFile, insertSittingSql,
        { uuid, sitting.surname, sitting.firstname, sitting.subject, sitting.topic,
            sitting.testname, sitting.testId, questions, started, started, sitting.state,
            finished ? QVariant(started) : QVariant(),
            sitting.state == QStringLiteral("finished")
                ? QVariant(QString::number(questions ? 5.0 * right / questions : 0.0))
                : QVariant() });
    for (qsizetype i = 0; i < sitting.answers.size(); ++i) {
        const Answer &answer = sitting.answers.at(i);
        const bool given = answer.choice > 0;
        data.exec(sittingFile, insertAnswerSql,
            { uuid, int(i + 1), answer.question,
                given ? QVariant(answerKeys(data, answer.question).at(answer.choice - 1))
                      : QVariant(),
                given ? QVariant(answer.choice) : QVariant(), answer.correct ? 1 : 0, started });
    }
    return uuid;
}

QList<qint64> answerKeys(const DataDir &data, qint32 question)
{
    QList<qint64> keys;
    for (const QStringList &row : data.rows("otvet",
             QStringLiteral("select %1 from otvet where Id_v = %2 order by %1")
                 .arg(data.rowKey())
                 .arg(question)))
        keys << row.at(0).toLongLong();
    return keys;
}

} // namespace sittings
