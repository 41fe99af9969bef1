#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// One SQLite connection over some table files of a data directory: each file is attached
// under the name of its table, so statements use plain table names and one transaction can
// span all of them. Every failure throws DatabaseError with the engine's message.
class DataFiles
{
public:
    enum class Access { Read, Write };

    // Every named table's file must exist and hold its table (DataDirError otherwise).
    // For writing, the first file is the connection's main database, so that a commit over
    // several files is atomic even if the machine stops halfway.
    DataFiles(const QString &dataDir, const QStringList &tables, Access access);
    ~DataFiles();
    DataFiles(const DataFiles &) = delete;
    DataFiles &operator=(const DataFiles &) = delete;

    QSqlQuery prepare(const QString &sql) const;
    static void run(QSqlQuery &query);
    // Call after a loop over the rows of a select: a loop that ended because the engine
    // failed (a malformed page, say) throws DatabaseError naming the table files, so a failed
    // read is never taken for a short result. Finishes the statement.
    void finishRead(QSqlQuery &query) const;
    // Runs a statement of one integer value, such as a count or a maximum.
    qint64 scalar(const QString &sql) const;

    void begin();
    void commit();
    void rollback();

    // Fields of a table, in their order (empty when the table is missing).
    QStringList fieldsOf(const QString &table) const;

private:
    void attach(const QString &path, const QString &schema, Access access);
    void requireTable(const QString &table) const;

    QString m_dataDir;
    QString m_connectionName;
    QStringList m_tables;
    QString m_mainTable; // the table whose file is the main database, when writing
};

// Rolls back an open transaction unless it was committed.
class TransactionGuard
{
public:
    explicit TransactionGuard(DataFiles &files)
        : m_files(files)
    {
        m_files.begin();
    }
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;
    void commit();

private:
    DataFiles &m_files;
    bool m_done = false;
};
