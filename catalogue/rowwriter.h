#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class Database;
struct sqlite3;

// SQLite's own handle of a connection to table files, under Qt's driver; null on a server.
sqlite3 *sqliteHandle(const Database &db);

// Rows written into one table of a connection, in the order given, inside its open
// transaction, in statements of rowsPerStatement rows. On table files SQLite prepares the
// statement itself, on the handle under Qt's driver, and the values are bound as they are:
// QtSql's binding, value by value, takes seconds of an import of a million questions. On a
// server, the same statements through QtSql: one round trip per batch. Every failure throws
// DatabaseError with the engine's message.
class RowWriter
{
public:
    RowWriter(
        const Database &db, const QString &table, const QStringList &fields, int rowsPerStatement);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // One row, a value per field in the order given: an integer, a text or a null.
    void add(const QVariantList &row);
    // Writes the rows still waiting for a full batch.
    void flush();

private:
    class FileStatement;
    QString statement(int rows) const;
    void runBatch(QSqlQuery &query);

    const Database &m_db;
    QString m_table;
    QStringList m_fields;
    int m_batchRows;
    std::unique_ptr<FileStatement> m_file; // on table files: the statement of a full batch
    QSqlQuery m_full; // on a server: the statement of a full batch
    QVariantList m_values;
    int m_rows = 0;
};
