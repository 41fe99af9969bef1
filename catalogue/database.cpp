#include "catalogue/database.h"

#include "app/failure.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

namespace {

struct TableFile
{
    const char *table;
    bool writable;
};

// res.db is the only file the program writes to; the catalogue is only read.
constexpr TableFile tableFiles[] = {
    { "predmet", false },
    { "tema", false },
    { "nazvanie", false },
    { "vopros", false },
    { "otvet", false },
    { "res", true },
};

// A URI keeps the access mode with the file name: "rw" never creates a missing file.
QString fileUri(const QString &path, bool writable)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(writable ? QStringLiteral("mode=rw") : QStringLiteral("mode=ro"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString engineText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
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

Database::Database(const QString &dataDir)
    : m_dataDir(dataDir)
    , m_connectionName(QStringLiteral("tester-") + QUuid::createUuid().toString())
{
    if (!QFileInfo(dataDir).isDir())
        throw DatabaseError(QStringLiteral("Directory not found: %1").arg(dataDir));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(QStringLiteral(":memory:"));
    // Two copies of the program on one data directory wait for each other's lock.
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    try {
        if (!db.open())
            throw DatabaseError(engineText(db.lastError()));
        const QDir dir(dataDir);
        for (const TableFile &file : tableFiles) {
            const QString table = QString::fromLatin1(file.table);
            const QString path = dir.filePath(table + QStringLiteral(".db"));
            if (!QFileInfo::exists(path))
                continue; // the statement that needs it fails with "no such table"
            execBound(db, QStringLiteral("attach database ? as %1").arg(table),
                { fileUri(path, file.writable) });
        }
        if (QFileInfo::exists(dir.filePath(QStringLiteral("res.db")))) {
            // A stored row must survive a power cut.
            execBound(db, QStringLiteral("pragma res.synchronous = full"), {});
            // The results are read a window at a time: a small page cache keeps the
            // program's memory the same whatever the number of stored rows.
            execBound(db, QStringLiteral("pragma res.cache_size = 16"), {});
        }
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

Database::~Database()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}
