#include "catalogue/rowwriter.h"

#include "catalogue/database.h"
#include "common/failure.h"

#include <QSqlDriver>
#include <sqlite3.h>

namespace {

const QString insertRowsSql = QStringLiteral("insert into %1 (%2) values %3");

} // namespace

// The insert of a batch of rows as SQLite prepares it, on the handle under Qt's driver.
class RowWriter::FileStatement
{
public:
    FileStatement(sqlite3 *connection, const QString &sql)
        : m_connection(connection)
        , m_sql(sql)
    {
        if (sqlite3_prepare_v2(m_connection, m_sql.toUtf8().constData(), -1, &m_statement, nullptr)
            != SQLITE_OK)
            fail();
    }
    ~FileStatement() { sqlite3_finalize(m_statement); }
    FileStatement(const FileStatement &) = delete;
    FileStatement &operator=(const FileStatement &) = delete;

    void run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, values.at(i));
        const int result = sqlite3_step(m_statement);
        // The engine's message is taken before the reset, which may set another.
        const QString message
            = result == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(m_connection));
        // The texts bound go with the values after this: the statement lets go of them.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (result != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("%1: %2").arg(m_sql, message));
    }

private:
    // Texts are bound where they lie: the values outlive the step.
    void bind(int place, const QVariant &value)
    {
        int result = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            result = sqlite3_bind_int64(m_statement, place, value.toLongLong());
            break;
        case QMetaType::QString: {
            // A null text is a null, as QtSql binds it.
            const QString &text = *static_cast<const QString *>(value.constData());
            result = text.isNull() ? sqlite3_bind_null(m_statement, place)
                                   : sqlite3_bind_text16(m_statement, place, text.constData(),
                                       int(text.size() * sizeof(QChar)), SQLITE_STATIC);
            break;
        }
        default:
            if (value.isNull()) {
                result = sqlite3_bind_null(m_statement, place);
                break;
            }
            throw DatabaseError(QStringLiteral("%1: a value of type %2 cannot be written")
                                    .arg(m_sql, QString::fromLatin1(value.typeName())));
        }
        if (result != SQLITE_OK)
            fail();
    }

    [[noreturn]] void fail() const
    {
        throw DatabaseError(
            QStringLiteral("%1: %2").arg(m_sql, QString::fromUtf8(sqlite3_errmsg(m_connection))));
    }

    sqlite3 *m_connection;
    QString m_sql;
    sqlite3_stmt *m_statement = nullptr;
};

sqlite3 *sqliteHandle(const Database &db)
{
    const QVariant handle = db.connection().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

RowWriter::RowWriter(
    const Database &db, const QString &table, const QStringList &fields, int rowsPerStatement)
    : m_db(db)
    , m_table(table)
    , m_fields(fields)
    , m_batchRows(rowsPerStatement)
{
    if (sqlite3 *handle = sqliteHandle(db))
        m_file = std::make_unique<FileStatement>(handle, statement(m_batchRows));
    else
        m_full = db.prepare(statement(m_batchRows));
}

RowWriter::~RowWriter() = default;

void RowWriter::add(const QVariantList &row)
{
    m_values << row;
    if (++m_rows == m_batchRows)
        flush();
}

void RowWriter::flush()
{
    if (m_rows == 0)
        return;
    if (m_file && m_rows == m_batchRows) {
        m_file->run(m_values);
    } else if (m_file) {
        FileStatement(sqliteHandle(m_db), statement(m_rows)).run(m_values);
    } else if (m_rows == m_batchRows) {
        runBatch(m_full);
    } else {
        QSqlQuery rest = m_db.prepare(statement(m_rows));
        runBatch(rest);
    }
    m_values.clear();
    m_rows = 0;
}

void RowWriter::runBatch(QSqlQuery &query)
{
    for (int i = 0; i < m_values.size(); ++i)
        query.bindValue(i, m_values.at(i));
    Database::run(query);
}

QString RowWriter::statement(int rows) const
{
    QStringList marks;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        marks << QStringLiteral("?");
    const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    return insertRowsSql.arg(
        m_table, m_fields.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}
