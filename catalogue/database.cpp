#include "catalogue/database.h"

#include "catalogue/gradingserver.h"
#include "catalogue/serveradvice.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QUuid>

namespace {

const QString driver = QStringLiteral("QSQLITE");
const QString serverDriver = QStringLiteral("QPSQL");
// A PC's role of a grading room reads the catalogue through the student's views, first in its
// path, whatever path its role was given: a PC may change its own role's settings. Any other
// role keeps its own.
const QString searchPathSql
    = QStringLiteral("select case when to_regclass('%1.vopros') is null then null "
                     "when has_table_privilege('public.vopros', 'select') then null "
                     "else set_config('search_path', '%1, public', false) end")
          .arg(QString::fromLatin1(grading::studentSchema));
const QString attachSql = QStringLiteral("attach database ? as %1");
const QString schemaReadSql = QStringLiteral("select count(*) from sqlite_master");
const QString commitSql = QStringLiteral("commit");
const QString rollbackSql = QStringLiteral("rollback");
const QString mainSchema = QStringLiteral("main");
// A stored row must survive a power cut.
const QString resSynchronousSql = QStringLiteral("pragma %1.synchronous = full");
// The results are read a window at a time: a small page cache keeps memory the same whatever
// the number of stored rows.
const QString resCacheSql = QStringLiteral("pragma %1.cache_size = 16");
// Each answer is committed before the next question shows, and must survive a power cut too.
// A write-ahead log flushes once a commit, where a rollback journal flushes five times (the
// journal, its folder, its header, the file, the cleared header): a room's copies starting
// and answering together on a slow disk wait for each other's flushes (bench/crowdstart), and
// a log's readers never hold its writer up. It needs every copy on one PC, as the files do.
// A log commits apart from res, so it is kept only where res holds the sittings whose rows it
// has (res_sitting, which testdb makes): a finish then stores its row once whatever stops
// between the two commits. Elsewhere the journal stays, which commits with res at once.
const QString sittingSynchronousSql = QStringLiteral("pragma %1.synchronous = %2");
const QString waitingForTheDisk = QStringLiteral("full");
// A commit that does not wait for the disk may be lost at a power cut; in a log it leaves the
// file whole, the log flushed before it is copied into the file.
const QString notWaitingForTheDisk = QStringLiteral("off");
const QString notWaitingForTheDiskInALog = QStringLiteral("normal");
const QString sittingJournalSql = QStringLiteral("pragma %1.journal_mode = %2");
const QString writeAheadLog = QStringLiteral("wal");
const QString keptJournal = QStringLiteral("persist");
const QString resSittingsKeptSql
    = QStringLiteral("select count(*) from %1.sqlite_master where name = 'res_sitting'");
// Made with the sittings whose rows res held before, as their finish marked them: the sitting
// file committed with res until then.
const QStringList resSittingsSql = {
    QStringLiteral("create table res_sitting (uuid text primary key)"),
    QStringLiteral("insert into res_sitting select uuid from sitting.sitting where in_res = 1"),
};
// An answer belongs to a sitting that exists.
const QString foreignKeysSql = QStringLiteral("pragma foreign_keys = on");

// Qt's SQL module (6.4) sets up its table of drivers at its first use without a lock: two
// threads that make their first connections at once each register its clean-up, and the
// clean-up that runs twice registers itself again at every run, so the process never ends.
// Every connection is made after this first use, which runs once.
void setUpSqlModuleOnce()
{
    static const bool setUp = !QSqlDatabase::drivers().isEmpty();
    Q_UNUSED(setUp);
}

QString connectOptions(int waitMs)
{
    return QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(waitMs);
}

QString newConnectionName()
{
    return QStringLiteral("tester-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A URI keeps the access mode with the file name: neither mode ever creates a missing file.
QString fileUri(const QString &path, bool writable)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(writable ? QStringLiteral("mode=rw") : QStringLiteral("mode=ro"));
    return url.toString(QUrl::FullyEncoded);
}

// SQLite's primary result codes for a lock that another connection holds.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
const QString busyTimeoutSql = QStringLiteral("pragma busy_timeout = %1");
constexpr int lockRetryPauseMs = 2;

bool execWith(QSqlQuery &prepared, const QVariantList &values)
{
    for (const QVariant &v : values)
        prepared.addBindValue(v);
    return prepared.exec();
}

[[noreturn]] void failOn(const QSqlError &error, const QString &context)
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(context, engineText(error)));
}

// As failOn, for an error of a file that the engine opens.
[[noreturn]] void failOnFile(const QSqlError &error, const QString &path)
{
    if (isDamage(error))
        throw DamagedFileError(path, engineText(error));
    failOn(error, path);
}

// Whether a journal holds a transaction to roll back: it begins with SQLite's journal magic.
// The journal that sitting.db keeps between commits has its header cleared.
bool holdsTransaction(const QString &journal)
{
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    QFile file(journal);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

// A writer killed mid-transaction leaves a hot journal beside its file, and only a read-write
// open can roll it back: every read-only open would fail on it until then. This open rolls it
// back and writes nothing else.
void rollBackLeftoverJournal(const QString &path)
{
    if (!holdsTransaction(path + QStringLiteral("-journal")))
        return;
    QSqlError error;
    try {
        const Database file(
            fileUri(path, true), QFileInfo(path).path(), {}, Database::busyTimeoutMs);
        QSqlQuery read;
        error = file.runWaitingForLocks(read, schemaReadSql, {});
    } catch (const DatabaseError &failed) {
        // A start-up error names the file it comes from.
        throw DatabaseError(QStringLiteral("%1: %2").arg(path, failed.text()));
    }
    // A lock held all the while is a live writer's, busy with a journal of its own.
    if (error.isValid() && !isLockedOut(error))
        throw DatabaseError(QStringLiteral("%1: %2").arg(path, engineText(error)));
}

} // namespace

QString engineText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool isLockedOut(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == sqliteBusy || code == sqliteLocked;
}

bool isDamage(const QSqlError &error)
{
    constexpr int sqliteCorrupt = 11;
    constexpr int sqliteNotADatabase = 26;
    const int primaryCode = error.nativeErrorCode().toInt() & 0xff;
    return primaryCode == sqliteCorrupt || primaryCode == sqliteNotADatabase;
}

QSqlQuery execBound(const QSqlDatabase &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(statement))
        throw DatabaseError(engineText(q.lastError()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DatabaseError(engineText(q.lastError()));
    return q;
}

Database::Database(const QString &dataDir, const QStringList &tables, Access access)
    : m_dataDir(dataDir)
    , m_connectionName(newConnectionName())
{
    if (!QFileInfo(dataDir).isDir())
        throw DatabaseError(advice::missingDataDir(dataDir));
    const QString confPath = serverconf::pathIn(dataDir);
    if (confPath.isEmpty() && access != Access::Program)
        for (const QString &table : tables)
            if (!QFileInfo(schema::filePath(dataDir, table)).isFile())
                throw DatabaseError(
                    QStringLiteral("%1: table file missing").arg(schema::filePath(dataDir, table)));
    open(
        [&] {
            if (confPath.isEmpty())
                attachFiles(tables, access);
            else
                connectToServer(serverconf::read(confPath), confPath);
        },
        tables, access);
}

Database::Database(
    const QString &mainFile, const QString &dataDir, const QStringList &tables, int waitMs)
    : m_dataDir(dataDir)
    , m_connectionName(newConnectionName())
{
    open(
        [&] {
            openSqlite(mainFile, mainFile, waitMs);
            for (const QString &table : tables)
                attach(table, true);
            setPlaceAndResults(true);
        },
        tables, Access::Write);
}

Database::Database(
    const QList<serverconf::Setting> &server, const QStringList &tables, Access access)
    : m_connectionName(newConnectionName())
{
    open([&] { connectToServer(server, serverconf::join(server)); }, tables, access);
}

std::unique_ptr<Database> Database::withSittings(
    const QString &dataDir, QStringList tables, Access access)
{
    if (!namesServer(dataDir)) {
        const QString sittingFile = QString::fromLatin1(schema::sittingFile);
        if (!QFileInfo::exists(schema::filePath(dataDir, sittingFile)))
            return nullptr;
        tables << sittingFile;
    }
    return std::make_unique<Database>(dataDir, tables, access);
}

bool Database::namesServer(const QString &dataDir)
{
    return !serverconf::pathIn(dataDir).isEmpty();
}

void Database::open(const std::function<void()> &connect, const QStringList &tables, Access access)
{
    try {
        connect();
        if (access != Access::Program)
            for (const QString &table : tables)
                requireTable(table, access);
    } catch (...) {
        {
            QSqlDatabase db = connection();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

void Database::attachFiles(const QStringList &tables, Access access)
{
    const bool writing = access == Access::Write;
    if (writing)
        m_mainTable = tables.value(0);
    openConnection(access);
    for (const QString &table : tables) {
        if (table == m_mainTable)
            continue;
        if (!QFileInfo::exists(schema::filePath(m_dataDir, table)))
            continue; // the statement that needs it fails with "no such table"
        const bool writable
            = writing || (access == Access::Program && schema::writtenByProgram(table));
        attach(table, writable);
    }
    setPlaceAndResults(access != Access::Read);
}

void Database::setPlaceAndResults(bool writable)
{
    QStringList files;
    for (const QString &table : std::as_const(m_tables))
        files << schema::filePath(m_dataDir, table);
    m_place = files.join(QStringLiteral(", "));
    if (m_tables.contains(QStringLiteral("res"))) {
        execBound(connection(), resSynchronousSql.arg(schemaOf(QStringLiteral("res"))), {});
        execBound(connection(), resCacheSql.arg(schemaOf(QStringLiteral("res"))), {});
    }
    const QString sittings = QString::fromLatin1(schema::sittingFile);
    if (!m_tables.contains(sittings))
        return;
    execBound(connection(), sittingSynchronousSql.arg(schemaOf(sittings), waitingForTheDisk), {});
    execBound(connection(), foreignKeysSql, {});
    if (!writable)
        return;
    // Changing the journal waits for every other copy's transaction on the file. A file that
    // refuses the change (read-only, say) keeps its journal: the begin of a test tells why.
    QSqlQuery query;
    const QString journal = resKeepsSittings() ? writeAheadLog : keptJournal;
    runWaitingForLocks(query, sittingJournalSql.arg(schemaOf(sittings), journal), {});
    m_sittingsInALog = journal == writeAheadLog;
}

bool Database::resKeepsSittings() const
{
    const QString res = QStringLiteral("res");
    return m_tables.contains(res) && scalar(resSittingsKeptSql.arg(schemaOf(res))) > 0;
}

void Database::connectToServer(const QList<serverconf::Setting> &server, const QString &place)
{
    setUpSqlModuleOnce();
    if (!QSqlDatabase::isDriverAvailable(serverDriver))
        throw DatabaseError(QStringLiteral("%1: %2").arg(place, advice::missingServerDriver()));
    QSqlDatabase db = QSqlDatabase::addDatabase(serverDriver, m_connectionName);
    db.setConnectOptions(serverconf::join(server));
    if (!db.open()) {
        const QString text = engineText(db.lastError());
        const QString password = advice::missingPassword(text, server);
        throw DatabaseError(password.isEmpty()
                ? QStringLiteral("%1: %2").arg(place, text)
                : QStringLiteral("%1: %2. %3").arg(place, text.trimmed(), password));
    }
    m_dialect = Dialect::ofServer();
    m_place = QStringLiteral("the server of %1").arg(place);
    setSearchPath();
}

void Database::setSearchPath() const
{
    QSqlQuery query(connection());
    if (!query.exec(searchPathSql))
        failOn(query.lastError(), m_place);
}

namespace {

void createFile(const QString &dataDir, const QString &name, const QStringList &statements)
{
    const QString path = schema::filePath(dataDir, name);
    if (QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("%1 exists already").arg(path));
    const Database file(path, dataDir, {}, Database::busyTimeoutMs);
    file.execute(file.dialect().beginSql());
    for (const QString &sql : statements)
        file.execute(sql);
    file.execute(commitSql);
}

} // namespace

void Database::createTableFile(const QString &dataDir, const schema::Table &table)
{
    createFile(dataDir, table.name, Dialect::ofFiles()->createSql(table));
}

void Database::createSittingFile(const QString &dataDir)
{
    createFile(dataDir, QString::fromLatin1(schema::sittingFile), Dialect::ofFiles()->sittingSql());
    if (QFileInfo::exists(schema::filePath(dataDir, QStringLiteral("res"))))
        addResSittings(dataDir);
}

bool Database::addResSittings(const QString &dataDir)
{
    Database files(dataDir, { QStringLiteral("res"), QString::fromLatin1(schema::sittingFile) },
        Access::Write);
    TransactionGuard transaction(files);
    if (files.resKeepsSittings())
        return false;
    for (const QString &sql : resSittingsSql)
        files.execute(sql);
    transaction.commit();
    return true;
}

Database::~Database()
{
    {
        QSqlDatabase db = connection();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Database::openConnection(Access access)
{
    const QString mainPath = schema::filePath(m_dataDir, m_mainTable);
    if (access != Access::Write) {
        openSqlite(QStringLiteral(":memory:"), m_dataDir, busyTimeoutMs);
        return;
    }
    openSqlite(fileUri(mainPath, true), mainPath, busyTimeoutMs);
    m_tables << m_mainTable;
    // Opening reads nothing yet; this read meets a damaged or foreign file at once.
    QSqlQuery query(connection());
    if (!query.exec(schemaReadSql))
        failOnFile(query.lastError(), mainPath);
}

void Database::openSqlite(const QString &mainFile, const QString &place, int waitMs)
{
    setUpSqlModuleOnce();
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    db.setConnectOptions(connectOptions(waitMs));
    db.setDatabaseName(mainFile);
    if (!db.open())
        failOn(db.lastError(), place);
}

void Database::attach(const QString &table, bool writable)
{
    const QString path = schema::filePath(m_dataDir, table);
    if (!writable)
        rollBackLeftoverJournal(path);
    // The attachment reads the file's schema: many copies starting together on a slow disk
    // wait their turn.
    QSqlQuery query;
    if (const QSqlError error
        = runWaitingForLocks(query, attachSql.arg(table), { fileUri(path, writable) });
        error.isValid())
        failOnFile(error, path);
    m_tables << table;
}

void Database::waitForTheDiskOnSittings(bool wait) const
{
    if (!m_dialect->setsDiskWaits())
        return;
    const QString &notWaiting
        = m_sittingsInALog ? notWaitingForTheDiskInALog : notWaitingForTheDisk;
    execute(sittingSynchronousSql.arg(
        schemaOf(QString::fromLatin1(schema::sittingFile)), wait ? waitingForTheDisk : notWaiting));
}

QString Database::schemaOf(const QString &table) const
{
    const QString file = schema::fileOf(table);
    return file == m_mainTable ? mainSchema : file;
}

void Database::requireTable(const QString &table, Access access) const
{
    m_dialect->requireTable(*this, table, access == Access::Write);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery Database::readCatalogue(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query = prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return query;
    finishRead(query);
    throw DatabaseError(
        QStringLiteral("%1: the engine refused the statement").arg(query.lastQuery()));
}

QList<QStringList> Database::indexesOf(const schema::Table &table) const
{
    return m_dialect->indexesOf(*this, table);
}

QStringList Database::damageOf(const QString &file) const
{
    return m_dialect->damageOf(*this, file);
}

QStringList Database::fieldsOf(const QString &table) const
{
    return m_dialect->fieldsOf(*this, table);
}

bool Database::reaches(const QString &table) const
{
    return m_dialect->reaches(*this, table);
}

QSqlQuery Database::runBound(
    const QString &statement, const QVariantList &values, Rerun rerun) const
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    const bool prepared = query.prepare(statement);
    if (prepared && execWith(query, values))
        return query;
    const QSqlError error = query.lastError();
    if (!connectionLost(error) || m_inTransaction)
        throw DatabaseError(engineText(error));
    if (prepared && rerun == Rerun::Never)
        throw ConnectionLost(engineText(error));
    reconnect();
    QSqlQuery again(connection());
    again.setForwardOnly(true);
    if (again.prepare(statement) && execWith(again, values))
        return again;
    if (connectionLost(again.lastError()))
        throw ConnectionLost(engineText(again.lastError()));
    throw DatabaseError(engineText(again.lastError()));
}

QSqlError Database::runWaitingForLocks(
    QSqlQuery &query, const QString &statement, const QVariantList &values) const
{
    if (m_dialect->waitsForLocksItself()) {
        query = runBound(statement, values, Rerun::Allowed);
        return {};
    }
    execute(busyTimeoutSql.arg(0));
    const auto engineWaitsAgain
        = qScopeGuard([this] { execute(busyTimeoutSql.arg(busyTimeoutMs)); });
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        query = QSqlQuery(connection());
        query.setForwardOnly(true);
        if (query.prepare(statement) && execWith(query, values))
            return {};
        const QSqlError error = query.lastError();
        if (!isLockedOut(error) || waited.elapsed() >= busyTimeoutMs)
            return error;
        QThread::msleep(lockRetryPauseMs);
    }
}

// The driver closes a connection that it finds broken; a connection error says the same.
bool Database::connectionLost(const QSqlError &error) const
{
    return m_dialect->reconnects()
        && (error.type() == QSqlError::ConnectionError || !connection().isOpen());
}

void Database::reconnect() const
{
    QSqlDatabase db = connection();
    db.close();
    if (!db.open())
        throw ConnectionLost(QStringLiteral("%1: %2").arg(m_place, engineText(db.lastError())));
    setSearchPath();
}

QSqlQuery Database::prepare(const QString &sql) const
{
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        failOn(query.lastError(), sql);
    return query;
}

QSqlError Database::tryExecute(const QString &sql) const
{
    QSqlQuery query(connection());
    query.exec(sql);
    return query.lastError();
}

void Database::execute(const QString &sql) const
{
    if (const QSqlError error = tryExecute(sql); error.isValid())
        failOn(error, sql);
}

void Database::run(QSqlQuery &query)
{
    if (!query.exec())
        failOn(query.lastError(), query.lastQuery());
}

void Database::finishRead(QSqlQuery &query) const
{
    if (query.lastError().isValid())
        failOn(query.lastError(), m_place);
    query.finish();
}

qint64 Database::scalar(const QString &sql) const
{
    QSqlQuery query = prepare(sql);
    run(query);
    if (!query.next()) {
        finishRead(query);
        throw DatabaseError(QStringLiteral("%1: no row").arg(sql));
    }
    const qint64 value = query.value(0).toLongLong();
    finishRead(query);
    return value;
}

void Database::begin()
{
    // SQLite takes the write lock at once, so that two writers never deadlock halfway.
    execute(m_dialect->beginSql());
    m_inTransaction = true;
}

void Database::lockCatalogue() const
{
    if (const QString lock = m_dialect->lockCatalogueSql(); !lock.isEmpty())
        execute(lock);
}

void Database::commit()
{
    m_inTransaction = false;
    execute(commitSql);
}

void Database::rollback()
{
    m_inTransaction = false;
    execute(rollbackSql);
}

TransactionGuard::~TransactionGuard()
{
    if (m_done)
        return;
    try {
        m_db.rollback();
    } catch (const Failure &) {
        // The engine already ended the transaction when the failing statement stopped it.
    }
}

void TransactionGuard::commit()
{
    m_db.commit();
    m_done = true;
}
