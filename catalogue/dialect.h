#pragma once

#include "catalogue/schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class Database;

// What SQLite's files and a PostgreSQL server do differently, one object per engine, chosen
// once when a Database opens its connection (Database::dialect()): the statements, the
// clock, the row keys, the way a long read is made, the locks, and what a room needs. The
// rest of the code asks it for a statement, a time or a feature, never which engine it has.
class Dialect
{
public:
    // What an engine can or must do, where the code that asks does a thing its own way.
    struct Features
    {
        bool commitsKeysInOrder, readsPacked, locksOnConnection, waitsForLocksItself, reconnects,
            setsDiskWaits, keepsPagesWhole, holdsRooms, announcesChanges;
    };

    explicit Dialect(const Features &features)
        : m_features(features)
    {
    }
    virtual ~Dialect() = default;
    static std::unique_ptr<const Dialect> ofFiles();
    static std::unique_ptr<const Dialect> ofServer();

    // The schema, with the engine's own types, keys and objects.
    // The statements that make the table and its indexes.
    virtual QStringList createSql(const schema::Table &table) const = 0;
    // The statements that make the three sitting tables and their indexes, and on the
    // server the triggers that announce their writes.
    virtual QStringList sittingSql() const = 0;
    // The statements that make the engine's count of res as it stands, kept by triggers;
    // none where res is counted by reading it.
    virtual QStringList resultCountSql() const = 0;

    // The statements.
    // A transaction's begin: on files it takes the write lock at once, so that two writers
    // never deadlock halfway.
    virtual QString beginSql() const = 0;
    // Inside a transaction, holds off a second writer of the catalogue while readers go on;
    // empty where the begin has done so.
    virtual QString lockCatalogueSql() const = 0;
    // The fields of a table, in their order (empty when the table is missing).
    virtual QStringList fieldsOf(const Database &db, const QString &table) const = 0;
    // Whether db reaches the table: its file is attached, or the server has it.
    virtual bool reaches(const Database &db, const QString &table) const = 0;
    // As Database::indexesOf and Database::damageOf.
    virtual QList<QStringList> indexesOf(const Database &db, const schema::Table &table) const = 0;
    virtual QStringList damageOf(const Database &db, const QString &file) const = 0;
    // Throws unless db's role may read the table, or write it too: on the server a table that
    // the role may not use is hidden from its field list, and the text names the role to
    // connect as.
    virtual void requireTable(const Database &db, const QString &table, bool writing) const = 0;

    // The clock, by which every PC of a room judges "not seen for 30 s": this computer's
    // (UTC) on files, the server's on a server.
    // Now, and so many seconds before now, as expressions of a statement.
    virtual QString nowSql() const = 0;
    virtual QString agoSql(int seconds) const = 0;
    // The value that a statement binds for a time: UTC text that sorts as the times do on
    // files, a timestamp on the server.
    virtual QVariant timeValue(const QDateTime &time) const = 0;
    // Now by that clock.
    virtual QDateTime now(const Database &db) const = 0;
    // A time as either engine gives it back (null for null); throws ConversionError on a text
    // that is no time.
    static QDateTime timeOf(const QVariant &value);

    // The row keys.
    // The field that orders the rows of a table as they were stored: SQLite's row id, or the
    // server's identity key, which the program never shows.
    virtual QString rowKey() const = 0;
    // Whether a row key drawn first is committed first, so that the rows past a key seen are
    // only ever appended: SQLite's writers take turns; a server's key drawn first may be
    // committed last.
    bool commitsKeysInOrder() const { return m_features.commitsKeysInOrder; }
    // The column of res that keys a row by its token (a kept row's own, or its sitting's
    // uuid), so that a row is stored once; empty where res has none.
    virtual QString resultToken() const = 0;

    // The long reads.
    // Whether a test's answers are read in one pass, packed into arrays bound as values: the
    // server binds arrays, and never keeps a writer waiting for a reader; SQLite does neither,
    // and is read a window of rows at a time.
    bool readsPacked() const { return m_features.readsPacked; }

    // The locks and the connection.
    // Whether a sitting's lock is the engine's own, held by the connection and dropped with it
    // (the server's advisory locks), rather than a file's beside the data.
    bool locksOnConnection() const { return m_features.locksOnConnection; }
    // Whether the engine waits for another connection's lock as long as it takes, so that
    // the program need not try again: the server does; SQLite gives up after a while.
    bool waitsForLocksItself() const { return m_features.waitsForLocksItself; }
    // Whether a lost connection is made again: a server's can be lost; files' cannot.
    bool reconnects() const { return m_features.reconnects; }
    // Whether a commit's wait for the disk is the program's to set, table file by table file.
    bool setsDiskWaits() const { return m_features.setsDiskWaits; }
    // Whether the engine keeps its pages whole itself, so that no file of it is checked.
    bool keepsPagesWhole() const { return m_features.keepsPagesWhole; }

    // A room.
    // Whether the engine can hold a grading room: its roles and seats, its own functions, its
    // options and its count of results. A server can; files cannot.
    bool holdsRooms() const { return m_features.holdsRooms; }
    // Whether a change is announced to listeners (the server's notifications), rather than
    // found by watching files.
    bool announcesChanges() const { return m_features.announcesChanges; }
    // The console's line while the sittings cannot be read and it tries again.
    virtual QString retryingText() const = 0;
    // A connection on which the sitting tables and res commit together, atomically even if
    // the machine stops halfway: on files a new one whose main database is sitting.db;
    // nullptr on the server, where db's own does.
    virtual std::unique_ptr<Database> sittingsWithResults(const Database &db) const = 0;

protected:
    // How the engine writes a column of the kind.
    virtual QString typeOf(schema::FieldKind kind) const = 0;
    // The table's fields with their types, in their order.
    QStringList columnsOf(const schema::Table &table) const;
    // The sitting tables and their indexes, with the engine's types.
    QStringList sittingTablesSql() const;

private:
    QStringList sittingColumnsOf(const schema::SittingTable &table) const;

    Features m_features;
};
