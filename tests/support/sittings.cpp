#include "support/sittings.h"

#include "catalogue/roomstore.h"
#include "support/pgcluster.h"

#include <QDate>
#include <QUuid>

namespace {

const QStringList filesSql = {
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

const QStringList serverSql = {
    "create table sitting (uuid uuid primary key, surname text collate \"C\" not null, "
    "firstname text collate \"C\" not null, subject text collate \"C\" not null, topic text "
    "collate \"C\" not null, testname text collate \"C\" not null, testid integer not null, "
    "host text collate \"C\" not null, questions integer not null, plan text collate \"C\" not "
    "null, question_seconds double precision not null, test_minutes double precision not "
    "null, extra_minutes integer not null default 0, started timestamptz not null, seen "
    "timestamptz not null, state text collate \"C\" not null, finished timestamptz, grade text "
    "collate \"C\")",
    "create index sitting_started on sitting (started)",
    "create index sitting_person on sitting (surname, firstname, testid, state)",
    "create table sitting_answer (sitting uuid not null references sitting (uuid), position "
    "integer not null, question integer not null, answer integer, typed integer, correct "
    "integer not null, at timestamptz not null, primary key (sitting, question))",
    "create table sitting_action (at timestamptz not null, who text collate \"C\" not null, "
    "action text collate \"C\" not null, sitting uuid, detail text collate \"C\")",
};

} // namespace

void addSittingTables(DataDir &dir)
{
    const bool server = dir.engine() == schema::Engine::Server;
    for (const QString &sql : server ? serverSql : filesSql)
        dir.exec("sitting", sql);
    if (server)
        for (const QString &sql : RoomStore::serverNotifySql())
            dir.exec("sitting", sql);
}

SittingPc::SittingPc(DataDir &dir, QString host)
    : m_dir(dir)
    , m_host(std::move(host))
{
}

QVariant SittingPc::timeValue(const QDateTime &utc) const
{
    if (m_dir.engine() == schema::Engine::Server)
        return utc.toUTC();
    return utc.toUTC().toString(Qt::ISODateWithMs);
}

QString SittingPc::begin(const Start &start)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariant now = timeValue(QDateTime::currentDateTimeUtc());
    m_dir.exec("sitting",
        "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host, "
        "questions, plan, question_seconds, test_minutes, started, seen, state) values "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0, ?, ?, ?, 'running')",
        { uuid, start.surname, start.firstname, start.subject, start.topic, start.testname,
            start.testid, m_host, start.questions, start.testMinutes, now, now });
    return uuid;
}

void SittingPc::answer(const QString &uuid, int position, qint32 question, bool correct)
{
    m_dir.exec("sitting",
        "insert into sitting_answer (sitting, position, question, answer, typed, correct, at) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        { uuid, position, question, question * 10, 1, correct ? 1 : 0,
            timeValue(QDateTime::currentDateTimeUtc()) });
}

int SittingPc::heartbeat(const QString &uuid)
{
    m_dir.exec("sitting", "update sitting set seen = ? where uuid = ?",
        { timeValue(QDateTime::currentDateTimeUtc()), uuid });
    const auto rows = m_dir.rows(
        "sitting", QStringLiteral("select extra_minutes from sitting where uuid = '%1'").arg(uuid));
    return rows.value(0).value(0).toInt();
}

void SittingPc::age(const QString &uuid, int seconds)
{
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    m_dir.exec("sitting", "update sitting set started = ?, seen = ? where uuid = ?",
        { timeValue(then), timeValue(then), uuid });
}

void SittingPc::abandon(const QString &uuid)
{
    m_dir.exec("sitting", "update sitting set state = 'abandoned', finished = ? where uuid = ?",
        { timeValue(QDateTime::currentDateTimeUtc()), uuid });
}

void SittingPc::finish(const QString &uuid, const QString &grade)
{
    m_dir.exec("sitting",
        "update sitting set state = 'finished', finished = ?, grade = ? where uuid = ?",
        { timeValue(QDateTime::currentDateTimeUtc()), grade, uuid });
    const auto names = m_dir.rows("sitting",
        QStringLiteral("select surname, firstname, subject, topic, testname from sitting where "
                       "uuid = '%1'")
            .arg(uuid));
    const QStringList &n = names.value(0);
    m_dir.exec("res",
        "insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest) values "
        "(?,?,?,?,?,?,?)",
        { n.value(0), n.value(1), grade, n.value(2), n.value(3), n.value(4),
            QDate::currentDate() });
}
