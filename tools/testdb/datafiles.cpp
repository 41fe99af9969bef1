#include "testdb/datafiles.h"

#include "testdb/errors.h"
#include "testdb/tables.h"

#include <QFileInfo>
#include <QSqlError>
#include <QUrl>
#include <QVariant>
#include <atomic>

namespace {

const QString attachSql = QStringLiteral("attach database ? as ?");
const QString fieldsSql = QStringLiteral("select name from pragma_table_info(?, ?)");
const QString beginSql = QStringLiteral("begin immediate");
const QString commitSql = QStringLiteral("commit");
const QString rollbackSql = QStringLiteral("rollback");
const QString memoryDatabase = QStringLiteral(":memory:");
const QString mainSchema = QStringLiteral("main");

QString nextConnectionName()
{
    static std::atomic<int> counter = 0;
    return QStringLiteral("testdb-%1").arg(++counter);
}

// A read-only URI, so that reading never creates or changes a file.
QString readOnlyUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("?mode=ro");
}

// The engine's own words, after what it was doing.
void throwOn(const QSqlError &error, const QString &context)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    throw DatabaseError(QStringLiteral("%1: %2").arg(context, text));
}

} // namespace

DataFiles::DataFiles(const QString &dataDir, const QStringList &tables, Access access)
    : m_dataDir(dataDir)
    , m_connectionName(nextConnectionName())
    , m_tables(tables)
{
    for (const QString &table : tables) {
        const QFileInfo file(tables::filePath(dataDir, table));
        if (!file.isFile())
            throw DataDirError(QStringLiteral("%1: table file missing").arg(file.filePath()));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    const bool writing = access == Access::Write;
    if (writing) {
        m_mainTable = tables.value(0);
        db.setDatabaseName(tables::filePath(dataDir, m_mainTable));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=8000"));
    } else {
        db.setDatabaseName(memoryDatabase);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    }
    if (!db.open())
        throwOn(db.lastError(), db.databaseName());
    for (const QString &table : tables)
        if (table != m_mainTable)
            attach(tables::filePath(dataDir, table), table, access);
    for (const QString &table : tables)
        requireTable(table);
}

DataFiles::~DataFiles()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void DataFiles::attach(const QString &path, const QString &schema, Access access)
{
    QSqlQuery query = prepare(attachSql);
    query.addBindValue(access == Access::Read ? readOnlyUri(path) : path);
    query.addBindValue(schema);
    if (!query.exec())
        throwOn(query.lastError(), path);
}

void DataFiles::requireTable(const QString &table) const
{
    QSqlQuery query = prepare(fieldsSql);
    query.addBindValue(table);
    query.addBindValue(table == m_mainTable ? mainSchema : table);
    if (!query.exec())
        throwOn(query.lastError(), tables::filePath(m_dataDir, table));
    if (!query.next())
        throw DataDirError(QStringLiteral("%1: the file holds no table %2")
                               .arg(tables::filePath(m_dataDir, table), table));
}

QStringList DataFiles::fieldsOf(const QString &table) const
{
    QSqlQuery query = prepare(fieldsSql);
    query.addBindValue(table);
    query.addBindValue(table == m_mainTable ? mainSchema : table);
    run(query);
    QStringList fields;
    while (query.next())
        fields << query.value(0).toString();
    return fields;
}

QSqlQuery DataFiles::prepare(const QString &sql) const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.prepare(sql))
        throwOn(query.lastError(), sql);
    return query;
}

void DataFiles::run(QSqlQuery &query)
{
    if (!query.exec())
        throwOn(query.lastError(), query.lastQuery());
}

void DataFiles::finishRead(QSqlQuery &query) const
{
    if (query.lastError().isValid()) {
        QStringList files;
        for (const QString &table : m_tables)
            files << tables::filePath(m_dataDir, table);
        throwOn(query.lastError(), files.join(QStringLiteral(", ")));
    }
    query.finish();
}

qint64 DataFiles::scalar(const QString &sql) const
{
    QSqlQuery query = prepare(sql);
    run(query);
    if (!query.next())
        throwOn(query.lastError(), sql);
    return query.value(0).toLongLong();
}

void DataFiles::begin()
{
    QSqlQuery query = prepare(beginSql);
    run(query);
}

void DataFiles::commit()
{
    QSqlQuery query = prepare(commitSql);
    run(query);
}

void DataFiles::rollback()
{
    QSqlQuery query = prepare(rollbackSql);
    run(query);
}

TransactionGuard::~TransactionGuard()
{
    if (m_done)
        return;
    try {
        m_files.rollback();
    } catch (const Failure &) {
        // The engine already ended the transaction when the failing statement stopped it.
    }
}

void TransactionGuard::commit()
{
    m_files.commit();
    m_done = true;
}
