#include "support/sittingpc.h"

#include <QDate>

SittingPc::SittingPc(DataDir &dir)
    : m_dir(dir)
    , m_db(dir.data())
    , m_store(m_db)
{
    if (!m_store.kept())
        qFatal("%s keeps no sittings", qPrintable(dir.data()));
}

QString SittingPc::begin(const Start &start)
{
    SittingStart s;
    s.surname = start.surname;
    s.firstname = start.firstname;
    s.subject = start.subject;
    s.topic = start.topic;
    s.testname = start.testname;
    s.testid = start.testid;
    s.questions = start.questions;
    s.plan = QStringLiteral("test plan");
    s.testMinutes = start.testMinutes;
    const QString uuid = m_store.begin(s);
    m_started.insert(uuid, start);
    return uuid;
}

void SittingPc::answer(const QString &uuid, int position, qint32 question, bool correct)
{
    m_store.recordAnswer(uuid, { position, question, question * 10, 1, correct });
}

int SittingPc::heartbeat(const QString &uuid)
{
    return m_store.heartbeat(uuid);
}

void SittingPc::abandon(const QString &uuid)
{
    m_store.abandon(uuid);
}

void SittingPc::finish(const QString &uuid, const QString &grade)
{
    const Start &s = m_started[uuid];
    m_store.finish(uuid,
        { s.surname, s.firstname, grade, s.subject, s.topic, s.testname, QDate::currentDate() });
}

void SittingPc::age(const QString &uuid, int seconds)
{
    const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    const QVariant time = m_db.dialect().timeValue(then);
    m_dir.exec(
        "sitting", "update sitting set started = ?, seen = ? where uuid = ?", { time, time, uuid });
}
