#pragma once

#include "catalogue/dialect.h"
#include "catalogue/schema.h"
#include "catalogue/serverconf.h"
#include "common/failure.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QSqlError;

// The server's role may not use a table that is there: no fault of the data, but of the
// connection string, and the text says which role to connect as.
class MissingRight : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// The server could not be reached: the connection was lost and could not be made again, or
// it was lost while a statement ran whose outcome is unknown. What was being done may be done
// again once reconnect() succeeds.
class ConnectionLost : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// SQLite finds a file damaged, or no database at all (its first page does not read as one):
// the program does not start on it. The text is the engine's, after the file's path.
class DamagedFileError : public DatabaseError
{
public:
    DamagedFileError(const QString &path, const QString &engineText)
        : DatabaseError(QStringLiteral("%1: %2").arg(path, engineText))
        , m_path(path)
        , m_engineText(engineText)
    {
    }
    const QString &path() const { return m_path; }
    const QString &engineText() const { return m_engineText; }

private:
    QString m_path;
    QString m_engineText;
};

// The engine's own words for an error.
QString engineText(const QSqlError &error);
// Whether the engine failed because another connection held a lock that it needed.
bool isLockedOut(const QSqlError &error);
// Whether the engine failed because it found the file damaged (or no database at all).
bool isDamage(const QSqlError &error);

// Prepares a statement with positional parameters, binds the values in order and runs it;
// throws DatabaseError with the engine's message.
QSqlQuery execBound(const QSqlDatabase &db, const QString &statement, const QVariantList &values);

// One connection to the six tables of a data directory. By default they are SQLite files:
// each file is attached under the name of its table, so statements use plain table names and
// one transaction can span several files. When the directory holds server.conf, the tables
// are on the PostgreSQL server it names, and the same statements run there. Every failure
// throws DatabaseError with the engine's message, naming the file or the server.
class Database
{
public:
    enum class Access {
        // The program: every table file that exists is attached, the catalogue read-only and
        // res read-write (never created); a missing file fails the statement that needs it.
        Program,
        // The data tool: every named table's file must exist and hold its table.
        Read,
        // As Read, but read-write; the first table's file is the connection's main database,
        // so that a commit over several files is atomic even if the machine stops halfway.
        Write,
    };

    // The program's connection over all six tables, and the sitting tables when the
    // directory has them.
    explicit Database(const QString &dataDir)
        : Database(dataDir, schema::tableNames() << QString::fromLatin1(schema::sittingFile),
            Access::Program)
    {
    }
    Database(const QString &dataDir, const QStringList &tables, Access access);
    // A connection whose main database is mainFile (made when missing; ":memory:" for none)
    // with the named table files of dataDir attached read-write, waiting up to waitMs for
    // another program's lock. A commit spans the main file and the tables atomically: the
    // result spool moves a row from its own file into res this way.
    Database(
        const QString &mainFile, const QString &dataDir, const QStringList &tables, int waitMs);
    // A connection to the server of a connection string, whatever directory names it.
    Database(const QList<serverconf::Setting> &server, const QStringList &tables, Access access);
    // The tables of dataDir with the sitting tables where they are kept, or nullptr on files
    // without a sitting file. A server's sitting tables are looked for once connected
    // (reaches).
    static std::unique_ptr<Database> withSittings(
        const QString &dataDir, QStringList tables, Access access);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Makes DIR/<table>.db holding the table and its indexes; the file must not exist yet.
    static void createTableFile(const QString &dataDir, const schema::Table &table);
    // Makes DIR/sitting.db holding the three sitting tables, and res's table of the sittings
    // whose rows it holds; sitting.db must not exist yet.
    static void createSittingFile(const QString &dataDir);
    // Adds to res the table of the sittings whose rows it holds, filled from sitting.db, unless
    // it has it; returns whether it added it. sitting.db commits apart from res from then on,
    // flushing once a commit.
    static bool addResSittings(const QString &dataDir);

    QSqlDatabase connection() const;
    const QString &dataDir() const { return m_dataDir; }

    // Whether a statement may run a second time when the server's connection was lost while
    // it ran: a read may; a write whose outcome is unknown may not, unless running it twice
    // stores nothing twice.
    enum class Rerun { Allowed, Never };
    // As execBound. On the server, a statement that fails because the connection is lost
    // reconnects once and runs again: always when it failed before it was sent (at its
    // preparation), and after that only when rerun allows; never inside a transaction. Where
    // that cannot be, outside a transaction, it throws ConnectionLost.
    QSqlQuery runBound(const QString &statement, const QVariantList &values, Rerun rerun) const;
    // On files: runs the statement into query, trying again every few milliseconds while
    // another program holds a lock that it needs, for up to busyTimeoutMs. The engine's own
    // wait sleeps up to 100 ms between its tries and leaves a file idle meanwhile: when many
    // copies write at once on a slow disk, a statement can lose to the others for longer than
    // that. Returns the error that ends the wait, invalid once the statement ran. An engine
    // that waits for its locks itself runs it as runBound does, a rerun allowed.
    QSqlError runWaitingForLocks(
        QSqlQuery &query, const QString &statement, const QVariantList &values) const;
    // Connects to the server again; throws ConnectionLost while it cannot be reached.
    void reconnect() const;

    QSqlQuery prepare(const QString &sql) const;
    // Runs a statement without parameters as it stands: the server prepares no schema
    // statement. Returns the error, unthrown, so that a caller can tell a refused right.
    QSqlError tryExecute(const QString &sql) const;
    void execute(const QString &sql) const;
    static void run(QSqlQuery &query);
    // Call after a loop over the rows of a select: a loop that ended because the engine
    // failed (a malformed page, say) throws DatabaseError naming the table files, so a failed
    // read is never taken for a short result. Finishes the statement.
    void finishRead(QSqlQuery &query) const;
    // Runs a statement of one integer value, such as a count or a maximum.
    qint64 scalar(const QString &sql) const;

    void begin();
    // Inside a transaction, holds off a second writer of the catalogue until it ends while
    // readers go on. SQLite's begin has taken the write lock already.
    void lockCatalogue() const;
    void commit();
    void rollback();

    // Fields of a table, in their order (empty when the table is missing).
    QStringList fieldsOf(const QString &table) const;
    // Whether the connection reaches the table: its file is attached, or the server has it.
    bool reaches(const QString &table) const;
    // The indexes of a table, each as its lower-case column names in order. On the server a
    // table read in stored order is a view, and its indexes are those of the table behind it.
    QList<QStringList> indexesOf(const schema::Table &table) const;
    // What the engine's own check of every page of an attached file finds wrong (empty when
    // whole), so that damage that no read touches (an index, say) is found. The server keeps
    // its own pages whole.
    QStringList damageOf(const QString &file) const;

    // On files: whether res keeps the sittings whose rows it holds (res_sitting), so that
    // sitting.db may commit apart from it; every row of a sitting goes in with its mark there.
    bool resKeepsSittings() const;
    // On files: whether a commit of the sitting file waits until the disk holds it (as it does
    // unless told otherwise), for writes that a power cut may lose.
    void waitForTheDiskOnSittings(bool wait) const;

    // What this connection's engine does its own way, chosen as it opened.
    const Dialect &dialect() const { return *m_dialect; }
    // Whether the tables of a data directory are on a server (its server.conf) rather than in
    // its files: the one place that decides.
    static bool namesServer(const QString &dataDir);
    // The field that orders the rows of a table as they were stored (Dialect::rowKey).
    QString rowKey() const { return m_dialect->rowKey(); }
    // Where the tables are, for error texts: the attached files, or the server.
    const QString &place() const { return m_place; }
    // On files: whether the table file is attached, and the schema name that it has there.
    bool attaches(const QString &file) const { return m_tables.contains(file); }
    QString schemaOf(const QString &table) const;
    // Runs a select of the engine's own catalogue; a refusal names the table files, like a
    // read that fails halfway.
    QSqlQuery readCatalogue(const QString &sql, const QVariantList &values) const;

    // Copies of the program and the data tool on one data directory wait this long for each
    // other's locks.
    static constexpr int busyTimeoutMs = 8000;

private:
    void attachFiles(const QStringList &tables, Access access);
    // Names the attached files for error texts, and sets res and sitting.db up for durable
    // commits; writable, sitting.db for commits flushed once where res keeps the sittings.
    void setPlaceAndResults(bool writable);
    void openConnection(Access access);
    // The SQLite connection with its main database (a file, a file's URI or ":memory:");
    // place names it in an error.
    void openSqlite(const QString &mainFile, const QString &place, int waitMs);
    void connectToServer(const QList<serverconf::Setting> &server, const QString &place);
    void setSearchPath() const;
    // Runs connect, then checks the tables that the access needs; cleans up when either fails.
    void open(const std::function<void()> &connect, const QStringList &tables, Access access);
    void attach(const QString &table, bool writable);
    void requireTable(const QString &table, Access access) const;
    bool connectionLost(const QSqlError &error) const;

    QString m_dataDir;
    QString m_connectionName;
    QStringList m_tables; // the tables attached (or the main one), in order
    QString m_mainTable; // the table whose file is the main database, when writing
    std::unique_ptr<const Dialect> m_dialect = Dialect::ofFiles();
    QString m_place; // where the tables are, for error texts
    bool m_inTransaction = false; // a lost connection took the transaction with it
    bool m_sittingsInALog = false; // sitting.db keeps a write-ahead log
};

// Rolls back an open transaction unless it was committed.
class TransactionGuard
{
public:
    explicit TransactionGuard(Database &db)
        : m_db(db)
    {
        m_db.begin();
    }
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};
