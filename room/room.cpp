#include "room/room.h"

#include "common/failure.h"
#include "run/gradetext.h"

#include <QDir>
#include <QSqlQuery>
#include <QSysInfo>

namespace {

const QString seenSinceSql = QStringLiteral(
    "select uuid::text, seen from sitting where started >= ? and started < ? and seen >= ?");

} // namespace

Room::Room(const QString &dataDir, RoomModel::Clock clock, QObject *parent)
    : QObject(parent)
    , m_db(RoomStore::open(dataDir))
    , m_store(*m_db)
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_model([this] { return m_clock().addMSecs(m_engineAheadMs); })
    , m_log([this](const QString &uuid) {
        const RoomSitting *s = m_model.find(uuid);
        return s ? s->surname + QLatin1Char(' ') + s->firstname : uuid;
    })
    , m_watch(std::make_unique<RoomWatch>(*m_db, m_store))
{
    connect(m_watch.get(), &RoomWatch::sittingsChanged, this, &Room::refresh);
    connect(m_watch.get(), &RoomWatch::connectionLost, this,
        [this](const QString &text) { emit connectionChanged(false, text); });
    const auto readAfresh = [this] {
        m_missed = true;
        catchUp();
    };
    connect(m_watch.get(), &RoomWatch::reconnected, this, readAfresh);
    connect(m_watch.get(), &RoomWatch::stalled, this, readAfresh);
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_model.tick();
        if (m_missed && m_watch->connected())
            catchUp();
        if (!m_unread.isEmpty() && m_watch->connected())
            refresh({});
        recheckQuiet();
    });
    m_tick.start();
    m_model.setSeatPrefix(m_store.seatPrefix());
    setDay(m_model.now().toLocalTime().date());
}

Room::~Room() = default;

QString Room::who()
{
    QString user;
    for (const char *name : { "USER", "LOGNAME", "USERNAME" })
        if (user.isEmpty())
            user = qEnvironmentVariable(name);
    if (user.isEmpty())
        user = QDir::home().dirName();
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

void Room::setDay(const QDate &day)
{
    m_day = day;
    reload();
}

void Room::reload()
{
    // The file check marks where it starts before the day is read, so that nothing written
    // in between is missed: it is read twice at worst.
    m_watch->setDay(m_day);
    m_rechecked.clear();
    m_unread.clear();
    // The PCs refresh their sittings by the engine's clock: "not seen for 30 s" goes by it.
    m_engineAheadMs = m_clock().msecsTo(m_store.engineNow());
    m_lastLook = m_model.now();
    m_model.reset(m_store.day(m_day));
    reloadLog();
}

// What happened while the connection was down was not heard: the day is read afresh.
void Room::catchUp()
{
    try {
        reload();
    } catch (const Failure &failure) {
        emit connectionChanged(false, failure.text());
        return;
    }
    m_missed = false;
    emit connectionChanged(true, {});
}

void Room::reloadLog()
{
    m_log.reset(m_store.actions(m_day));
}

void Room::refresh(const QStringList &uuids)
{
    QStringList wanted = m_unread;
    QHash<QString, int> answeredUpTo;
    for (const QString &uuid : uuids)
        if (!wanted.contains(uuid))
            wanted << uuid;
    QList<RoomSitting> read;
    const QDateTime look = m_model.now();
    try {
        if (m_store.gradingRoom())
            for (const QString &uuid : seenSinceTheLastLook())
                if (!wanted.contains(uuid))
                    wanted << uuid;
        for (const QString &uuid : std::as_const(wanted))
            if (const RoomSitting *s = m_model.find(uuid); s && !s->answers.isEmpty())
                answeredUpTo.insert(uuid, s->answers.last().position);
        read = m_store.sittings(wanted, answeredUpTo);
    } catch (const Failure &failure) {
        // Read again at the next tick, or with the whole day once the server is back.
        for (const QString &uuid : uuids)
            if (!m_unread.contains(uuid))
                m_unread << uuid;
        emit connectionChanged(false, failure.text());
        return;
    }
    m_lastLook = look;
    if (!m_unread.isEmpty()) {
        m_unread.clear();
        emit connectionChanged(true, {});
    }
    for (RoomSitting &s : read) {
        if (s.started.toLocalTime().date() != m_day)
            continue;
        if (const RoomSitting *known = m_model.find(s.uuid); known && answeredUpTo.contains(s.uuid))
            s.answers = known->answers + s.answers;
        m_model.update(s);
    }
}

QStringList Room::seenSinceTheLastLook() const
{
    QSqlQuery query = m_db->runBound(seenSinceSql,
        { m_day.startOfDay().toUTC(), m_day.addDays(1).startOfDay().toUTC(),
            m_lastLook.addSecs(-lookSlackSeconds).toUTC() },
        Database::Rerun::Allowed);
    QStringList changed;
    while (query.next()) {
        const QString uuid = query.value(0).toString();
        const RoomSitting *known = m_model.find(uuid);
        if (!known || known->seen != query.value(1).toDateTime())
            changed << uuid;
    }
    return changed;
}

// A running sitting that has been quiet for longer than a PC's refresh may have refreshed
// without a word to the console: it is read again before it shows as interrupted, and every
// few seconds while it stays so.
void Room::recheckQuiet()
{
    if (!m_watch->connected())
        return;
    const QDateTime now = m_model.now();
    QStringList quiet;
    for (const RoomSitting &s : m_model.sittings()) {
        if (s.state != QLatin1String("running")
            || s.seen.secsTo(now) <= interruptedAfterSeconds - recheckSeconds)
            continue;
        const QDateTime last = m_rechecked.value(s.uuid);
        if (last.isValid() && last.secsTo(now) < recheckSeconds)
            continue;
        m_rechecked.insert(s.uuid, now);
        quiet << s.uuid;
    }
    if (!quiet.isEmpty())
        refresh(quiet);
}

void Room::grantExtraTime(const QString &uuid, int minutes)
{
    m_store.grantExtraTime(uuid, minutes, who());
    refresh({ uuid });
    reloadLog();
}

void Room::finish(const QString &uuid)
{
    const QDateTime now = m_model.now();
    m_store.finishInterrupted(uuid, now.addSecs(-interruptedAfterSeconds), now, who(),
        [](int right, int questions) { return numberText(gradeOf(right, questions)); });
    refresh({ uuid });
    reloadLog();
}

const RoomSitting &Room::known(const QString &uuid) const
{
    const RoomSitting *s = m_model.find(uuid);
    if (!s)
        throw Failure(QStringLiteral("Ошибка:Такого теста нет"));
    return *s;
}

void Room::allowAnotherAttempt(const QString &uuid)
{
    const RoomSitting &s = known(uuid);
    m_store.allowAnotherAttempt(s.surname, s.firstname, s.testid, who());
    reloadLog();
}

// A sitting whose PC still refreshes it stays there: moving it would cut its student off.
void Room::move(const QString &uuid, const QString &seat)
{
    if (m_model.stateOf(known(uuid)) != SittingState::Interrupted)
        throw Failure(QStringLiteral("Ошибка:Перенести можно только прерванный тест"));
    m_store.moveSitting(uuid, seat, who());
    refresh({ uuid });
    reloadLog();
}

void Room::setOptions(const roomoptions::Options &options)
{
    m_store.setOptions(options, who());
    reloadLog();
}

void Room::noteExport(const QString &path, int rows)
{
    m_store.log(
        who(), QStringLiteral("export"), {}, QStringLiteral("%1 (%2 строк)").arg(path).arg(rows));
    reloadLog();
}

TestPicture Room::picture(qint32 testid)
{
    auto found = m_numbers.find(testid);
    if (found == m_numbers.end())
        found = m_numbers.insert(testid, m_store.questionNumbers(testid));
    return m_model.picture(testid, *found);
}
