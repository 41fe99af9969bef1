#include "catalogue/sittingstore.h"

#include "catalogue/database.h"
#include "catalogue/gradedsittings.h"
#include "catalogue/optionalvalue.h"
#include "catalogue/schema.h"
#include "catalogue/sittinglocks.h"
#include "catalogue/statements.h"
#include "common/failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

namespace {

// The engine's clock, now and a while ago. On files a time is UTC text that sorts as the
// times do; SQLite's clock is the PC's.
const QString filesNow = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
const QString filesAgo = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-%1 seconds')");
// Kept to the millisecond, as on files.
const QString serverNow = QStringLiteral("date_trunc('milliseconds', now())");
const QString serverAgo = QStringLiteral("now() - interval '%1 seconds'");

// Statements with {now} for now and {ago} for the moment before which a running sitting was
// interrupted.
const QString beginSql = QStringLiteral(
    "insert into sitting (uuid, surname, firstname, subject, topic, testname, testid, host, "
    "questions, plan, question_seconds, test_minutes, started, seen, state) values "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, {now}, {now}, 'running') on conflict (uuid) do nothing");
const QString answerSql = QStringLiteral(
    "insert into sitting_answer (sitting, position, question, answer, typed, correct, at) "
    "values (?, ?, ?, ?, ?, ?, {now}) on conflict (sitting, position) do nothing");
const QString storedAnswerSql = QStringLiteral("select question, answer, typed, correct from "
                                               "sitting_answer where sitting = ? and position = ?");
const QString heartbeatSql
    = QStringLiteral("update sitting set seen = {now} where uuid = ? returning extra_minutes");
const QString abandonSql = QStringLiteral("update sitting set state = 'abandoned', finished = "
                                          "{now} where uuid = ? and state = 'running'");
const QString stateSql = QStringLiteral("select state from sitting where uuid = ?");
// Interrupted: not seen for a while, or begun on this PC by a program that has ended (its
// lock tells).
const QString interruptedSql = QStringLiteral(
    "select uuid, seen < {ago}, seen from sitting where surname = ? and firstname = ? and "
    "testid = ? and state = 'running' and (seen < {ago} or host = ?) order by started desc");
// Claimed where it was found as it was: another copy that claims it meanwhile changes seen.
// The PC that resumes it runs it from now on.
const QString claimUnseenSql = QStringLiteral("update sitting set seen = {now}, host = ? where "
                                              "uuid = ? and state = 'running' and seen < {ago}");
const QString claimUnlockedSql = QStringLiteral(
    "update sitting set seen = {now} where uuid = ? and state = 'running' and seen = ?");
const QString sittingSql
    = QStringLiteral("select plan, started, extra_minutes, question_seconds, test_minutes, "
                     "questions from sitting where uuid = ?");
const QString answersSql
    = QStringLiteral("select position, question, answer, typed, correct "
                     "from sitting_answer where sitting = ? order by position");
// The row goes into res with the finish, once: only while the sitting has no row there.
const QString finishSql = QStringLiteral(
    "update sitting set state = 'finished', finished = case when state = 'finished' then "
    "finished else {now} end, grade = case when state = 'finished' then grade else ? end, "
    "in_res = 1 where uuid = ? and in_res = 0");
// When res refuses: the sitting is finished, its row still to come.
const QString finishAloneSql
    = QStringLiteral("update sitting set state = 'finished', finished = "
                     "{now}, grade = ? where uuid = ? and state <> 'finished'");
// Every page of the attached sitting file.
const QString wholeFileCheckSql = QStringLiteral("pragma sitting.integrity_check(10)");
const QString unstoredSql = QStringLiteral(
    "select uuid, surname, firstname, subject, topic, testname, grade, finished from sitting "
    "where state = 'finished' and %1 order by finished, uuid");
const QString notMarkedStored = QStringLiteral("in_res = 0");
// On files res keeps the sittings whose rows it holds once a copy has made its table, and the
// sitting file then commits apart from res (Database): in_res may say stored where res's
// commit did not follow.
const QString notInResSittings = QStringLiteral(
    "not exists (select 1 from res_sitting where res_sitting.uuid = sitting.uuid)");
using Rerun = Database::Rerun;

// SQLite's primary result codes that the refusal of a sitting tells apart.
enum SqliteCode {
    sqliteReadOnly = 8,
    sqliteFull = 13,
};

QString sittingPath(const Database &db)
{
    return QDir::toNativeSeparators(
        schema::filePath(db.dataDir(), QString::fromLatin1(schema::sittingFile)));
}

// What a damaged sitting file needs, for the start of the program and of a test alike.
QString damagedSittingFix(const Database &db)
{
    return QStringLiteral("Перенесите его из папки данных (ответы прежних тестов в нём ещё могут "
                          "пригодиться) и создайте новый командой «testdb upgrade %1».")
        .arg(QDir::toNativeSeparators(QDir(db.dataDir()).absolutePath()));
}

// Why sitting.db will not keep a test, in words that name the file and the fix.
QString refusedSitting(const Database &db, const QSqlError &error)
{
    const QString file = sittingPath(db);
    if (isDamage(error))
        return QStringLiteral("Тест не начат: файл %1 повреждён. ").arg(file)
            + damagedSittingFix(db) + QStringLiteral(" Затем запустите программу снова.");
    if (isLockedOut(error))
        return QStringLiteral("Тест не начат: файл %1 занят другой программой дольше %2 с. "
                              "Начните тест снова; если так повторяется, закройте лишние копии "
                              "программы.")
            .arg(file)
            .arg(Database::busyTimeoutMs / 1000);
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case sqliteReadOnly:
        return QStringLiteral("Тест не начат: файл %1 открыт только для чтения, и ответы некуда "
                              "сохранить. Разрешите запись в этот файл и в его папку и запустите "
                              "программу снова.")
            .arg(file);
    case sqliteFull:
        return QStringLiteral("Тест не начат: на диске не осталось места для файла %1. "
                              "Освободите место и начните тест снова.")
            .arg(file);
    default:
        return QStringLiteral("Тест не начат: файл %1 не принимает записи (%2). Проверьте диск и "
                              "права на файл и начните тест снова.")
            .arg(file, engineText(error));
    }
}

QDateTime timeOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toUTC();
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// The statement with the engine's clock in place of {now} and {ago} (the moment before which
// a running sitting was interrupted).
QString timedOn(const Database &db, const QString &statement)
{
    const QString seconds = QString::number(SittingStore::interruptedAfterSeconds);
    const bool server = db.onServer();
    return QString(statement)
        .replace(QStringLiteral("{now}"), server ? serverNow : filesNow)
        .replace(QStringLiteral("{ago}"), (server ? serverAgo : filesAgo).arg(seconds));
}

[[noreturn]] void noSitting(const QString &uuid)
{
    throw DatabaseError(QStringLiteral("No sitting %1").arg(uuid));
}

// Where res keeps the sittings whose rows it holds: the row once, with its mark.
bool storeMarked(Database &db, const QString &uuid, const ResultRow &row)
{
    if (db.runBound(sql::resSittingMark, { uuid, uuid }, Rerun::Never).numRowsAffected() == 0)
        return false; // its row is in res already
    db.runBound(sql::resultRow, resultValues(row), Rerun::Never);
    return true;
}

// res commits the row and its mark first, on a connection of its own, and the sitting's finish
// follows: a stop between the two leaves the sitting running with every answer, and its resume
// finishes it with no second row.
bool storeInResThenFinish(Database &sittings, const QString &uuid, const ResultRow &row)
{
    bool stored = false;
    {
        Database results(sittings.dataDir(), { QStringLiteral("res") }, Database::Access::Write);
        TransactionGuard transaction(results);
        stored = storeMarked(results, uuid, row);
        transaction.commit();
    }
    sittings.runBound(timedOn(sittings, finishSql), { row.mark, uuid }, Rerun::Allowed);
    return stored;
}

void requireSitting(const Database &db, const QString &uuid)
{
    QSqlQuery query = db.runBound(stateSql, { uuid }, Rerun::Allowed);
    const bool found = query.next();
    db.finishRead(query);
    if (!found)
        noSitting(uuid);
}

} // namespace

SittingStore::SittingStore(Database &db)
    : m_db(db)
    , m_graded(GradedSittings::runBy(db) ? std::make_unique<GradedSittings>(db) : nullptr)
    , m_locks(m_graded ? nullptr : std::make_unique<SittingLocks>(db))
    , m_kept(m_graded || db.reaches(QStringLiteral("sitting")))
{
}

void SittingStore::requireWholeFile(const Database &db)
{
    if (db.onServer() || !db.reaches(QStringLiteral("sitting")))
        return;
    QSqlQuery check;
    QStringList findings;
    const QSqlError failed = db.runWaitingForLocks(check, wholeFileCheckSql, {});
    while (!failed.isValid() && check.next())
        findings << check.value(0).toString();
    const QSqlError error = failed.isValid() ? failed : check.lastError();
    // Other copies writing it all the while: the check is left to the begin, which names
    // damage as well.
    if (error.isValid() && isLockedOut(error))
        return;
    if (error.isValid()) {
        if (!isDamage(error))
            throw DatabaseError(QStringLiteral("%1: %2").arg(sittingPath(db), engineText(error)));
        findings << engineText(error);
    }
    if (findings == QStringList { QStringLiteral("ok") })
        return;
    throw DatabaseError(QStringLiteral("Файл сохранённых тестов %1 повреждён (%2), и программа "
                                       "не может сохранять тесты. ")
                            .arg(sittingPath(db), findings.join(QStringLiteral("; ")))
        + damagedSittingFix(db));
}

void SittingStore::letGo(const QString &uuid)
{
    if (m_locks)
        m_locks->release(uuid);
}

SittingStore::~SittingStore() = default;

QString SittingStore::timed(const QString &statement) const
{
    return timedOn(m_db, statement);
}

QString SittingStore::begin(const SittingStart &start)
{
    if (!m_kept)
        return {};
    if (m_graded)
        return m_graded->begin(start);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantList values { uuid, start.surname, start.firstname, start.subject, start.topic,
        start.testname, start.testid, QSysInfo::machineHostName(), start.questions, start.plan,
        start.questionSeconds, start.testMinutes };
    if (m_db.onServer()) {
        m_db.runBound(timed(beginSql), values, Rerun::Allowed);
        m_locks->take(uuid);
        return uuid;
    }
    m_locks->take(uuid); // a new uuid: no one else holds it
    try {
        QSqlQuery insert;
        if (const QSqlError refused = m_db.runWaitingForLocks(insert, timed(beginSql), values);
            refused.isValid())
            throw DatabaseError(refusedSitting(m_db, refused));
    } catch (const Failure &) {
        m_locks->release(uuid);
        throw;
    }
    return uuid;
}

bool SittingStore::recordAnswer(const QString &uuid, const SittingAnswer &answer)
{
    if (!m_kept || uuid.isEmpty())
        return answer.correct;
    if (m_graded)
        return m_graded->recordAnswer(uuid, answer);
    QSqlQuery insert = m_db.runBound(timed(answerSql),
        { uuid, answer.position, answer.question, optionalValue(answer.answer),
            optionalValue(answer.typed), answer.correct ? 1 : 0 },
        Rerun::Allowed);
    if (insert.numRowsAffected() > 0)
        return answer.correct;
    // Stored already: by this very call before a lost connection, or by an earlier one.
    QSqlQuery stored = m_db.runBound(storedAnswerSql, { uuid, answer.position }, Rerun::Allowed);
    if (!stored.next()) {
        m_db.finishRead(stored);
        throw DatabaseError(QStringLiteral("Sitting %1: the answer at place %2 was not stored")
                                .arg(uuid)
                                .arg(answer.position));
    }
    const SittingAnswer before { answer.position, stored.value(0).value<qint32>(),
        optionalOf<qint64>(stored.value(1)), optionalOf<int>(stored.value(2)),
        stored.value(3).toInt() != 0 };
    m_db.finishRead(stored);
    if (before != answer)
        throw DatabaseError(QStringLiteral("Sitting %1: place %2 was answered already")
                                .arg(uuid)
                                .arg(answer.position));
    return before.correct;
}

int SittingStore::heartbeat(const QString &uuid)
{
    if (!m_kept || uuid.isEmpty())
        return 0;
    if (m_graded)
        return m_graded->heartbeat(uuid);
    // A beat that a power cut loses costs nothing, and waiting for the disk at every beat of
    // every copy of a room would keep a slow disk busy with beats alone.
    m_db.waitForTheDiskOnSittings(false);
    const auto durableAgain = qScopeGuard([this] { m_db.waitForTheDiskOnSittings(true); });
    QSqlQuery query = m_db.runBound(timed(heartbeatSql), { uuid }, Rerun::Allowed);
    if (!query.next()) {
        m_db.finishRead(query);
        noSitting(uuid);
    }
    const int extra = query.value(0).toInt();
    m_db.finishRead(query);
    if (m_db.onServer())
        m_locks->take(uuid); // again after a reconnection, which dropped it
    return extra;
}

void SittingStore::abandon(const QString &uuid)
{
    if (!m_kept || uuid.isEmpty())
        return;
    if (m_graded)
        return m_graded->abandon(uuid);
    if (m_db.runBound(timed(abandonSql), { uuid }, Rerun::Allowed).numRowsAffected() == 0)
        requireSitting(m_db, uuid); // a sitting that is no longer running stays as it is
    letGo(uuid);
}

std::optional<ServerGrade> SittingStore::finish(const QString &uuid, const ResultRow &row)
{
    if (!m_kept || uuid.isEmpty()) {
        m_db.runBound(sql::resultRow, resultValues(row), Rerun::Never);
        return std::nullopt;
    }
    if (m_graded) {
        // Finished already when a lost reply took the grade: the row in res holds it.
        const std::optional<ServerGrade> graded = m_graded->finish(uuid, row.mark);
        return graded ? graded : m_graded->storedGrade(uuid);
    }
    try {
        storeResult(uuid, row);
        letGo(uuid);
    } catch (const DatabaseError &) {
        try {
            m_db.runBound(timed(finishAloneSql), { row.mark, uuid }, Rerun::Allowed);
        } catch (const Failure &) {
            // The spool keeps the finish with the row.
        }
        throw;
    }
    return std::nullopt;
}

bool SittingStore::runsExam(const QString &uuid) const
{
    return m_graded && m_graded->runsExam(uuid);
}

bool SittingStore::storeResult(const QString &uuid, const ResultRow &row)
{
    if (m_db.onServer()) {
        TransactionGuard transaction(m_db);
        const bool stored = storeResultWithin(m_db, uuid, row);
        transaction.commit();
        return stored;
    }
    if (m_db.resKeepsSittings())
        return storeInResThenFinish(m_db, uuid, row);
    // One transaction over both files on a connection of its own, whose main database (res)
    // is locked first: a finish that waits for res then holds no other copy's answer up.
    Database files(m_db.dataDir(),
        { QStringLiteral("res"), QString::fromLatin1(schema::sittingFile) },
        Database::Access::Write);
    TransactionGuard transaction(files);
    const bool stored = storeResultWithin(files, uuid, row);
    transaction.commit();
    return stored;
}

bool SittingStore::storeResultWithin(Database &db, const QString &uuid, const ResultRow &row)
{
    if (db.resKeepsSittings()) {
        db.runBound(timedOn(db, finishSql), { row.mark, uuid }, Rerun::Never);
        return storeMarked(db, uuid, row);
    }
    const bool finishedNow
        = db.runBound(timedOn(db, finishSql), { row.mark, uuid }, Rerun::Never).numRowsAffected()
        > 0;
    if (!finishedNow) {
        QSqlQuery known = db.runBound(stateSql, { uuid }, Rerun::Never);
        const bool found = known.next();
        db.finishRead(known);
        if (found)
            return false; // its row is in res already
        // No sitting to tie the row to (its table was emptied, say): the row is still a
        // finished result, and on the server its token still stores it once.
    }
    db.runBound(db.onServer() ? sql::resultRowWithToken : sql::resultRow,
        db.onServer() ? resultValues(row) << uuid : resultValues(row), Rerun::Never);
    return true;
}

QList<UnstoredResult> SittingStore::unstoredResults() const
{
    QList<UnstoredResult> results;
    if (!m_kept)
        return results;
    QSqlQuery query = m_db.runBound(
        unstoredSql.arg(m_db.resKeepsSittings() ? notInResSittings : notMarkedStored), {},
        Rerun::Allowed);
    while (query.next()) {
        const QDateTime finished = timeOf(query.value(7));
        results << UnstoredResult { query.value(0).toString(),
            { query.value(1).toString(), query.value(2).toString(), query.value(6).toString(),
                query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                finished.toLocalTime().date() },
            finished };
    }
    m_db.finishRead(query);
    return results;
}

std::optional<StoredSitting> SittingStore::findInterrupted(
    const QString &surname, const QString &firstname, qint32 testid)
{
    if (!m_kept)
        return std::nullopt;
    if (m_graded)
        return m_graded->findInterrupted(surname, firstname, testid);
    struct Candidate
    {
        QString uuid;
        bool unseen = false;
        QVariant seen;
    };
    const QString host = QSysInfo::machineHostName();
    QList<Candidate> candidates;
    {
        QSqlQuery query = m_db.runBound(
            timed(interruptedSql), { surname, firstname, testid, host }, Rerun::Allowed);
        while (query.next())
            candidates << Candidate { query.value(0).toString(), query.value(1).toInt() != 0,
                query.value(2) };
        m_db.finishRead(query);
    }
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (claim(candidate.uuid, candidate.unseen, candidate.seen))
            return load(candidate.uuid);
    }
    return std::nullopt; // none, or each one claimed or still run by another copy
}

bool SittingStore::claim(const QString &uuid, bool unseen, const QVariant &seen)
{
    if (unseen) {
        if (m_db.runBound(
                    timed(claimUnseenSql), { QSysInfo::machineHostName(), uuid }, Rerun::Never)
                .numRowsAffected()
            == 0)
            return false;
        // Held from here on where it can be; a lock that a live copy on this PC still holds
        // (a copy that hangs) leaves the sitting to the 30 s rule, as before locks.
        if (m_locks)
            m_locks->take(uuid);
        return true;
    }
    // Seen lately on this PC: free once the program that ran it has ended.
    if (!m_locks || !m_locks->take(uuid))
        return false;
    if (m_db.runBound(timed(claimUnlockedSql), { uuid, seen }, Rerun::Never).numRowsAffected() > 0)
        return true;
    m_locks->release(uuid);
    return false;
}

StoredSitting SittingStore::load(const QString &uuid) const
{
    StoredSitting sitting;
    sitting.uuid = uuid;
    {
        QSqlQuery query = m_db.runBound(sittingSql, { uuid }, Rerun::Allowed);
        if (!query.next()) {
            m_db.finishRead(query);
            noSitting(uuid);
        }
        sitting.plan = query.value(0).toString();
        sitting.started = timeOf(query.value(1));
        sitting.extraMinutes = query.value(2).toInt();
        sitting.questionSeconds = query.value(3).toDouble();
        sitting.testMinutes = query.value(4).toDouble();
        sitting.questions = query.value(5).toInt();
        m_db.finishRead(query);
    }
    QSqlQuery answers = m_db.runBound(answersSql, { uuid }, Rerun::Allowed);
    while (answers.next())
        sitting.answers << SittingAnswer { answers.value(0).toInt(),
            answers.value(1).value<qint32>(), optionalOf<qint64>(answers.value(2)),
            optionalOf<int>(answers.value(3)), answers.value(4).toInt() != 0 };
    m_db.finishRead(answers);
    return sitting;
}
