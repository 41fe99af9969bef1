#include "catalogue/roomstore.h"

#include "catalogue/gradingserver.h"
#include "catalogue/statements.h"
#include "common/failure.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>

namespace {

const QString sittingTable = QStringLiteral("sitting");
const QString resTable = QStringLiteral("res");
const QString voprosTable = QStringLiteral("vopros");

const QString sittingColumns
    = QStringLiteral("uuid, surname, firstname, subject, topic, testname, host, testid, "
                     "questions, test_minutes, extra_minutes, started, seen, finished, state, "
                     "grade, %1, %2");
// The last columns: the sitting's seat, and the seconds its PC was cut off from the server,
// in a room that keeps seats.
const QString seatColumn = QStringLiteral(
    "coalesce((select pc from sitting_seat where sitting_seat.sitting = sitting.uuid), '')");
const QString lostColumn
    = QStringLiteral("coalesce((select extract(epoch from lost) from sitting_seat where "
                     "sitting_seat.sitting = sitting.uuid), 0)");
const QString noSeatColumn = QStringLiteral("''");
const QString noLostColumn = QStringLiteral("0");
enum SittingColumn {
    Uuid,
    Surname,
    Firstname,
    Subject,
    Topic,
    Testname,
    Host,
    Testid,
    Questions,
    TestMinutes,
    ExtraMinutes,
    Started,
    Seen,
    Finished,
    State,
    Grade,
    Seat,
    LostSeconds,
};

// %1: the columns.
const QString daySittingsSql
    = QStringLiteral("select %1 from sitting where started >= ? and started < ?");
const QString dayAnswersSql = QStringLiteral(
    "select sitting, position, question, correct from sitting_answer where sitting in "
    "(select uuid from sitting where started >= ? and started < ?) order by sitting, position");
// %1: the columns, %2: a placeholder per sitting.
const QString someSittingsSql = QStringLiteral("select %1 from sitting where uuid in (%2)");
// %1: "(sitting = ? and position > ?)" per sitting, joined by "or".
const QString newAnswersOfSql
    = QStringLiteral("select sitting, position, question, correct from sitting_answer where %1 "
                     "order by sitting, position");
const QString newAnswersOfOne = QStringLiteral("(sitting = ? and position > ?)");
// Sittings read in one statement at most: far below either engine's limit of bound values.
constexpr qsizetype sittingsPerRead = 200;

// The watcher's cheap check on files: answer rows are only ever appended, so the new ones are
// those past the last row id read; a sitting row changes in place, so the day's rows are
// compared column by column with what was read last.
const QString lastAnswerRowSql
    = QStringLiteral("select coalesce(max(rowid), 0) from sitting_answer");
const QString newAnswersSql
    = QStringLiteral("select rowid, sitting from sitting_answer where rowid > ? order by rowid");
const QString dayMarksSql = QStringLiteral(
    "select uuid, seen, state, extra_minutes, coalesce(finished, ''), coalesce(grade, '') "
    "from sitting where started >= ? and started < ?");

const QString addExtraSql = QStringLiteral(
    "update sitting set extra_minutes = extra_minutes + ? where uuid = ? and state = 'running'");
const QString extraOfSql = QStringLiteral("select extra_minutes from sitting where uuid = ?");
const QString allowAttemptSql = QStringLiteral(
    "insert into sitting_attempt (surname, firstname, testid, day, allowed) values (?, ?, ?, "
    "current_date, 1) on conflict (surname, firstname, testid, day) do update set allowed = "
    "sitting_attempt.allowed + 1");
const QString moveSql = QStringLiteral(
    "update sitting_seat set pc = ? where sitting = ? and exists (select 1 from sitting where "
    "uuid = ? and state = 'running')");
const QString finishSql = QStringLiteral(
    "update sitting set state = 'finished', finished = ?, grade = ?, in_res = 1 where uuid = ? "
    "and state = 'running' and in_res = 0");
const QString logSql = QStringLiteral(
    "insert into sitting_action (at, who, action, sitting, detail) values (?, ?, ?, ?, ?)");
const QString dayActionsSql = QStringLiteral(
    "select at, who, action, sitting, detail from sitting_action where at >= ? and at < ? "
    "order by at");
// The PCs' roles are granted to the teacher's role, which owns the room's tables, whatever
// role the console connects as.
const QString seatsSql = QStringLiteral(
    "select r.rolname from pg_auth_members m join pg_roles r on r.oid = m.roleid where m.member "
    "= (select relowner from pg_class where oid = to_regclass('sitting_seat')) and "
    "r.rolcanlogin order by 1");
const QString questionNumbersSql = QStringLiteral("select id, number from vopros where id_t = ?");

const QString runningState = QStringLiteral("running");

QSqlQuery select(const Database &db, const QString &statement, const QVariantList &values)
{
    return db.runBound(statement, values, Database::Rerun::Allowed);
}

QSqlQuery write(const Database &db, const QString &statement, const QVariantList &values)
{
    return db.runBound(statement, values, Database::Rerun::Never);
}

} // namespace

int RoomSitting::rightAnswers() const
{
    return int(std::count_if(answers.cbegin(), answers.cend(),
        [](const AnsweredQuestion &answer) { return answer.correct; }));
}

std::unique_ptr<Database> RoomStore::open(const QString &dataDir)
{
    if (Database::namesServer(dataDir)) {
        auto db = std::make_unique<Database>(
            dataDir, QStringList { sittingTable, resTable }, Database::Access::Program);
        if (db->fieldsOf(sittingTable).isEmpty())
            throw DatabaseError(QStringLiteral("The server of %1 keeps no sittings").arg(dataDir));
        return db;
    }
    if (!QFileInfo::exists(schema::filePath(dataDir, sittingTable)))
        throw DatabaseError(QStringLiteral("%1: the data directory keeps no sittings")
                                .arg(schema::filePath(dataDir, sittingTable)));
    // sitting.db is the main database, so that a finish commits it and res atomically.
    return std::make_unique<Database>(
        dataDir, QStringList { sittingTable, resTable }, Database::Access::Write);
}

RoomStore::RoomStore(Database &db)
    : m_db(db)
    , m_gradingRoom(db.dialect().holdsRooms() && db.reaches(QStringLiteral("sitting_seat")))
{
}

QString RoomStore::columns() const
{
    return m_gradingRoom ? sittingColumns.arg(seatColumn, lostColumn)
                         : sittingColumns.arg(noSeatColumn, noLostColumn);
}

QDateTime RoomStore::engineNow() const
{
    return m_db.dialect().now(m_db);
}

QVariant RoomStore::timeValue(const QDateTime &utc) const
{
    return m_db.dialect().timeValue(utc);
}

QVariantList RoomStore::dayBounds(const QDate &day) const
{
    const QDateTime start = day.startOfDay();
    const QDateTime end = day.addDays(1).startOfDay();
    return { timeValue(start), timeValue(end) };
}

QList<RoomSitting> RoomStore::read(const QString &sittingsSql, const QVariantList &sittingValues,
    const QString &answersSql, const QVariantList &answerValues) const
{
    QList<RoomSitting> sittings;
    QHash<QString, qsizetype> byUuid;
    QSqlQuery rows = select(m_db, sittingsSql, sittingValues);
    while (rows.next()) {
        RoomSitting s;
        s.uuid = rows.value(Uuid).toString();
        s.surname = rows.value(Surname).toString();
        s.firstname = rows.value(Firstname).toString();
        s.subject = rows.value(Subject).toString();
        s.topic = rows.value(Topic).toString();
        s.testname = rows.value(Testname).toString();
        s.host = rows.value(Host).toString();
        s.testid = rows.value(Testid).toInt();
        s.questions = rows.value(Questions).toInt();
        s.testMinutes = rows.value(TestMinutes).toDouble();
        s.extraMinutes = rows.value(ExtraMinutes).toInt();
        s.started = Dialect::timeOf(rows.value(Started));
        s.seen = Dialect::timeOf(rows.value(Seen));
        s.finished = Dialect::timeOf(rows.value(Finished));
        s.state = rows.value(State).toString();
        s.grade = rows.value(Grade).toString();
        s.seat = rows.value(Seat).toString();
        s.lostSeconds = rows.value(LostSeconds).toDouble();
        byUuid.insert(s.uuid, sittings.size());
        sittings << s;
    }
    m_db.finishRead(rows);
    QSqlQuery answers = select(m_db, answersSql, answerValues);
    while (answers.next()) {
        const auto found = byUuid.constFind(answers.value(0).toString());
        if (found == byUuid.cend())
            continue; // begun after the sittings were read: its next change brings it
        sittings[*found].answers << AnsweredQuestion { answers.value(1).toInt(),
            answers.value(2).toInt(), answers.value(3).toInt() != 0 };
    }
    m_db.finishRead(answers);
    return sittings;
}

QList<RoomSitting> RoomStore::day(const QDate &day) const
{
    const QVariantList bounds = dayBounds(day);
    return read(daySittingsSql.arg(columns()), bounds, dayAnswersSql, bounds);
}

QList<RoomSitting> RoomStore::sittings(
    const QStringList &uuids, const QHash<QString, int> &answeredUpTo) const
{
    QList<RoomSitting> found;
    for (qsizetype from = 0; from < uuids.size(); from += sittingsPerRead) {
        QVariantList ids;
        QVariantList answerValues;
        QStringList placeholders;
        QStringList newAnswers;
        for (const QString &uuid : uuids.mid(from, sittingsPerRead)) {
            ids << uuid;
            placeholders << QStringLiteral("?");
            newAnswers << newAnswersOfOne;
            answerValues << uuid << answeredUpTo.value(uuid, 0);
        }
        found << read(someSittingsSql.arg(columns(), placeholders.join(QStringLiteral(", "))), ids,
            newAnswersOfSql.arg(newAnswers.join(QStringLiteral(" or "))), answerValues);
    }
    return found;
}

QStringList RoomStore::changedOnFiles(const QDate &day)
{
    QStringList changed;
    if (!m_lastAnswerRow) {
        m_lastAnswerRow = m_db.scalar(lastAnswerRowSql);
    } else {
        QSqlQuery answers = select(m_db, newAnswersSql, { *m_lastAnswerRow });
        while (answers.next()) {
            m_lastAnswerRow = answers.value(0).toLongLong();
            const QString uuid = answers.value(1).toString();
            if (!changed.contains(uuid))
                changed << uuid;
        }
        m_db.finishRead(answers);
    }
    // The first check of a day only marks where the rows stand.
    const bool first = m_markedDay != day;
    if (first)
        m_rowMarks.clear();
    m_markedDay = day;
    QSqlQuery marks = select(m_db, dayMarksSql, dayBounds(day));
    while (marks.next()) {
        QStringList columns;
        for (int i = 1; i < 6; ++i)
            columns << marks.value(i).toString();
        const QString uuid = marks.value(0).toString();
        const QString mark = columns.join(QLatin1Char('\x1f'));
        QString &kept = m_rowMarks[uuid];
        if (kept != mark && !first && !changed.contains(uuid))
            changed << uuid;
        kept = mark;
    }
    m_db.finishRead(marks);
    return changed;
}

int RoomStore::grantExtraTime(const QString &uuid, int minutes, const QString &who)
{
    if (minutes <= 0)
        throw Failure(QStringLiteral("Ошибка:Добавить можно только целое число минут больше нуля"));
    TransactionGuard transaction(m_db);
    if (write(m_db, addExtraSql, { minutes, uuid }).numRowsAffected() != 1)
        throw Failure(QStringLiteral("Ошибка:Этот тест уже не идёт"));
    QSqlQuery extra = select(m_db, extraOfSql, { uuid });
    if (!extra.next())
        throw DatabaseError(QStringLiteral("%1: the sitting went away").arg(uuid));
    const int total = extra.value(0).toInt();
    m_db.finishRead(extra);
    logInTransaction(who, QStringLiteral("extra_time"), uuid,
        QStringLiteral("+%1 мин., всего %2 мин.").arg(minutes).arg(total));
    transaction.commit();
    return total;
}

void RoomStore::requireGradingRoom() const
{
    if (!m_gradingRoom)
        throw Failure(QStringLiteral("Ошибка:Это можно только в классе, где оценивает сервер"));
}

void RoomStore::allowAnotherAttempt(
    const QString &surname, const QString &firstname, qint32 testid, const QString &who)
{
    requireGradingRoom();
    TransactionGuard transaction(m_db);
    write(m_db, allowAttemptSql, { surname, firstname, testid });
    logInTransaction(who, QStringLiteral("another_attempt"), {},
        QStringLiteral("%1 %2, тест %3").arg(surname, firstname).arg(testid));
    transaction.commit();
}

void RoomStore::moveSitting(const QString &uuid, const QString &seat, const QString &who)
{
    requireGradingRoom();
    TransactionGuard transaction(m_db);
    if (write(m_db, moveSql, { seat, uuid, uuid }).numRowsAffected() != 1)
        throw Failure(QStringLiteral("Ошибка:Этот тест уже не идёт"));
    logInTransaction(who, QStringLiteral("moved"), uuid,
        seat == QLatin1String(grading::anySeat) ? QStringLiteral("на любой компьютер")
                                                : QStringLiteral("на компьютер %1").arg(seat));
    transaction.commit();
}

QString RoomStore::seatPrefix() const
{
    if (!m_gradingRoom)
        return {};
    QSqlQuery owner = select(m_db, grading::seatTableOwnerSql, {});
    const QString teacher = owner.next() ? owner.value(0).toString() : QString();
    m_db.finishRead(owner);
    const std::optional<QString> room = grading::roomOfTeacherRole(teacher);
    return room ? *room + QLatin1Char('_') : QString();
}

QStringList RoomStore::seats() const
{
    requireGradingRoom();
    QStringList seats;
    QSqlQuery rows = select(m_db, seatsSql, {});
    while (rows.next())
        seats << rows.value(0).toString();
    m_db.finishRead(rows);
    return seats;
}

roomoptions::Options RoomStore::options() const
{
    requireGradingRoom();
    return roomoptions::current(m_db);
}

void RoomStore::setOptions(const roomoptions::Options &options, const QString &who)
{
    requireGradingRoom();
    TransactionGuard transaction(m_db);
    roomoptions::store(m_db, roomoptions::linesOf(options));
    roomoptions::setAttempts(m_db, options.attempts);
    roomoptions::setExam(m_db, options.exam);
    logInTransaction(who, QStringLiteral("options"), {}, roomoptions::describe(options));
    transaction.commit();
}

ResultRow RoomStore::finishInterrupted(const QString &uuid, const QDateTime &lastSeen,
    const QDateTime &now, const QString &who, const GradeText &gradeText)
{
    TransactionGuard transaction(m_db);
    const QList<RoomSitting> found = sittings({ uuid });
    if (found.isEmpty())
        throw Failure(QStringLiteral("Ошибка:Такого теста нет"));
    const RoomSitting &s = found.front();
    if (s.state != runningState)
        throw Failure(QStringLiteral("Ошибка:Этот тест уже завершён"));
    if (s.seen >= lastSeen)
        throw Failure(QStringLiteral("Ошибка:Этот тест идёт, он не прерван"));
    const QString grade = gradeText(s.rightAnswers(), s.questions);
    if (write(m_db, finishSql, { timeValue(now), grade, uuid }).numRowsAffected() != 1)
        throw Failure(QStringLiteral("Ошибка:Этот тест уже завершён"));
    // The day the test was taken, as the program would have dated it.
    const ResultRow row { s.surname, s.firstname, grade, s.subject, s.topic, s.testname,
        s.started.toLocalTime().date() };
    // On the server res keys a sitting's row by its uuid: a second finish cannot store another.
    // On files res may keep the sittings whose rows it holds: one whose program stored its row
    // and stopped before its own finish stores none again.
    const bool inResAlready = m_db.resKeepsSittings()
        && write(m_db, sql::resSittingMark, { uuid, uuid }).numRowsAffected() == 0;
    if (!inResAlready && !storeResultRow(m_db, row, uuid))
        throw Failure(QStringLiteral("Ошибка:Этот тест уже завершён"));
    logInTransaction(who, QStringLiteral("finish"), uuid, QStringLiteral("оценка %1").arg(grade));
    transaction.commit();
    return row;
}

void RoomStore::logInTransaction(
    const QString &who, const QString &action, const QString &uuid, const QString &detail)
{
    write(m_db, logSql,
        { timeValue(QDateTime::currentDateTimeUtc()), who, action,
            uuid.isEmpty() ? QVariant() : QVariant(uuid), detail });
}

void RoomStore::log(
    const QString &who, const QString &action, const QString &uuid, const QString &detail)
{
    TransactionGuard transaction(m_db);
    logInTransaction(who, action, uuid, detail);
    transaction.commit();
}

QList<RoomAction> RoomStore::actions(const QDate &day) const
{
    QList<RoomAction> actions;
    QSqlQuery rows = select(m_db, dayActionsSql, dayBounds(day));
    while (rows.next())
        actions << RoomAction { Dialect::timeOf(rows.value(0)), rows.value(1).toString(),
            rows.value(2).toString(), rows.value(3).toString(), rows.value(4).toString() };
    m_db.finishRead(rows);
    return actions;
}

QHash<qint32, int> RoomStore::questionNumbers(qint32 testid) const
{
    QHash<qint32, int> numbers;
    const auto readFrom = [&](const Database &db) {
        QSqlQuery rows = select(db, questionNumbersSql, { testid });
        while (rows.next())
            numbers.insert(rows.value(0).toInt(), rows.value(1).toInt());
        db.finishRead(rows);
    };
    // A server's connection reaches the catalogue; on files it is a file of its own.
    if (m_db.reaches(voprosTable)) {
        readFrom(m_db);
        return numbers;
    }
    if (!QFileInfo::exists(schema::filePath(m_db.dataDir(), voprosTable)))
        return numbers;
    readFrom(Database(m_db.dataDir(), { voprosTable }, Database::Access::Read));
    return numbers;
}
