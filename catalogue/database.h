#pragma once

#include <QSqlDatabase>
#include <QString>

#include <QSqlQuery>
#include <QVariantList>

class QSqlError;

// The engine's own words for an error.
QString engineText(const QSqlError &error);

// Prepares a statement with positional parameters, binds the values in order and runs it;
// throws DatabaseError with the engine's message.
QSqlQuery execBound(const QSqlDatabase &db, const QString &statement, const QVariantList &values);

// One SQLite connection over the data directory: every table file that exists there is
// attached under the name of its table, so statements use plain table names.
// Catalogue tables are read-only; res.db is read-write but never created.
class Database
{
public:
    // Throws DatabaseError when the directory is missing or a file cannot be attached.
    explicit Database(const QString &dataDir);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QSqlDatabase connection() const;
    const QString &dataDir() const { return m_dataDir; }

    static constexpr int busyTimeoutMs = 8000;

private:
    QString m_dataDir;
    QString m_connectionName;
};
