#include "catalogue/tablesittings.h"

#include "catalogue/database.h"
#include "catalogue/optionalvalue.h"
#include "catalogue/schema.h"
#include "catalogue/sittinglocks.h"
#include "catalogue/sittingstore.h"
#include "catalogue/statements.h"
#include "common/failure.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

namespace {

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
// Where res keeps the sittings whose rows it holds, the sitting file commits apart from res
// (Database): in_res may say stored where res's commit did not follow.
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

// The statement with the engine's clock in place of {now} and {ago} (the moment before which
// a running sitting was interrupted).
QString timedOn(const Database &db, const QString &statement)
{
    return QString(statement)
        .replace(QStringLiteral("{now}"), db.dialect().nowSql())
        .replace(
            QStringLiteral("{ago}"), db.dialect().agoSql(SittingStore::interruptedAfterSeconds));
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
    return storeResultRow(db, row);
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

TableSittings::TableSittings(Database &db)
    : m_db(db)
    , m_locks(std::make_unique<SittingLocks>(db))
{
}

TableSittings::~TableSittings() = default;

void TableSittings::requireWholeFile(const Database &db)
{
    if (db.dialect().keepsPagesWhole() || !db.reaches(QStringLiteral("sitting")))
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

QString TableSittings::begin(const SittingStart &start)
{
    // The same key for a try made again after a lost connection: the insert then keeps the
    // first try's row, if it came that far.
    const QString uuid = m_beginKey.of(start);
    const QVariantList values { uuid, start.surname, start.firstname, start.subject, start.topic,
        start.testname, start.testid, QSysInfo::machineHostName(), start.questions, start.plan,
        start.questionSeconds, start.testMinutes };
    m_locks->take(uuid); // a key of this program's own: no one else holds it
    try {
        QSqlQuery insert;
        if (const QSqlError refused
            = m_db.runWaitingForLocks(insert, timedOn(m_db, beginSql), values);
            refused.isValid())
            throw DatabaseError(refusedSitting(m_db, refused));
    } catch (const Failure &) {
        m_locks->release(uuid);
        throw;
    }
    m_beginKey.answered();
    return uuid;
}

bool TableSittings::recordAnswer(const QString &uuid, const SittingAnswer &answer)
{
    QSqlQuery insert = m_db.runBound(timedOn(m_db, answerSql),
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

int TableSittings::heartbeat(const QString &uuid)
{
    // A beat that a power cut loses costs nothing, and waiting for the disk at every beat of
    // every copy of a room would keep a slow disk busy with beats alone.
    m_db.waitForTheDiskOnSittings(false);
    const auto durableAgain = qScopeGuard([this] { m_db.waitForTheDiskOnSittings(true); });
    QSqlQuery query = m_db.runBound(timedOn(m_db, heartbeatSql), { uuid }, Rerun::Allowed);
    if (!query.next()) {
        m_db.finishRead(query);
        noSitting(uuid);
    }
    const int extra = query.value(0).toInt();
    m_db.finishRead(query);
    // Again after a reconnection, which dropped a lock of the connection; held, it stays.
    m_locks->take(uuid);
    return extra;
}

void TableSittings::abandon(const QString &uuid)
{
    if (m_db.runBound(timedOn(m_db, abandonSql), { uuid }, Rerun::Allowed).numRowsAffected() == 0)
        requireSitting(m_db, uuid); // a sitting that is no longer running stays as it is
    m_locks->release(uuid);
}

std::optional<ServerGrade> TableSittings::finish(const QString &uuid, const ResultRow &row)
{
    try {
        storeResult(uuid, row);
        m_locks->release(uuid);
    } catch (const DatabaseError &) {
        try {
            m_db.runBound(timedOn(m_db, finishAloneSql), { row.mark, uuid }, Rerun::Allowed);
        } catch (const Failure &) {
            // The spool keeps the finish with the row.
        }
        throw;
    }
    return std::nullopt;
}

bool TableSittings::storeResult(const QString &uuid, const ResultRow &row)
{
    return storeResultOn(m_db, uuid, row);
}

bool TableSittings::storeResultOn(Database &db, const QString &uuid, const ResultRow &row)
{
    if (db.resKeepsSittings())
        return storeInResThenFinish(db, uuid, row);
    const std::unique_ptr<Database> own = db.dialect().sittingsWithResults(db);
    Database &both = own ? *own : db;
    TransactionGuard transaction(both);
    const bool stored = storeResultWithin(both, uuid, row);
    transaction.commit();
    return stored;
}

bool TableSittings::storeResultWithin(Database &db, const QString &uuid, const ResultRow &row)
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
    return storeResultRow(db, row, uuid);
}

QList<UnstoredResult> TableSittings::unstoredResults() const
{
    return unstoredResultsOn(m_db);
}

QList<UnstoredResult> TableSittings::unstoredResultsOn(const Database &db)
{
    QList<UnstoredResult> results;
    QSqlQuery query
        = db.runBound(unstoredSql.arg(db.resKeepsSittings() ? notInResSittings : notMarkedStored),
            {}, Rerun::Allowed);
    while (query.next()) {
        const QDateTime finished = Dialect::timeOf(query.value(7));
        results << UnstoredResult { query.value(0).toString(),
            { query.value(1).toString(), query.value(2).toString(), query.value(6).toString(),
                query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                finished.toLocalTime().date() },
            finished };
    }
    db.finishRead(query);
    return results;
}

std::optional<StoredSitting> TableSittings::findInterrupted(
    const QString &surname, const QString &firstname, qint32 testid)
{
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
            timedOn(m_db, interruptedSql), { surname, firstname, testid, host }, Rerun::Allowed);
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

bool TableSittings::claim(const QString &uuid, bool unseen, const QVariant &seen)
{
    if (unseen) {
        if (m_db.runBound(timedOn(m_db, claimUnseenSql), { QSysInfo::machineHostName(), uuid },
                    Rerun::Never)
                .numRowsAffected()
            == 0)
            return false;
        // Held from here on where it can be; a lock that a live copy on this PC still holds
        // (a copy that hangs) leaves the sitting to the 30 s rule, as before locks.
        m_locks->take(uuid);
        return true;
    }
    // Seen lately on this PC: free once the program that ran it has ended.
    if (!m_locks->take(uuid))
        return false;
    if (m_db.runBound(timedOn(m_db, claimUnlockedSql), { uuid, seen }, Rerun::Never)
            .numRowsAffected()
        > 0)
        return true;
    m_locks->release(uuid);
    return false;
}

StoredSitting TableSittings::load(const QString &uuid) const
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
        sitting.started = Dialect::timeOf(query.value(1));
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
