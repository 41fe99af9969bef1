#include "catalogue/servercopy.h"

#include "catalogue/database.h"
#include "common/failure.h"

#include <QDate>
#include <QSqlDriver>
#include <libpq-fe.h>

namespace {

const QString copySql = QStringLiteral("copy %1 (%2) from stdin");

// The server's text form of COPY: a backslash, a tab and a line end inside a value are
// escaped, a null is \N.
void appendValue(QByteArray &line, const QVariant &value)
{
    if (value.isNull()) {
        line += "\\N";
        return;
    }
    const QByteArray text = value.typeId() == QMetaType::QDate
        ? value.toDate().toString(Qt::ISODate).toUtf8()
        : value.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// Takes every result of the statement that ran, so that the connection is free again; the
// first one that failed gives the error.
QString drainResults(PGconn *connection, qint64 *stored)
{
    QString error;
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            if (stored)
                *stored = QByteArray(PQcmdTuples(result)).toLongLong();
        } else if (error.isEmpty()) {
            error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
    }
    return error;
}

} // namespace

ServerCopy::ServerCopy(const Database &server, const QString &table, const QStringList &fields)
{
    const QVariant handle = server.connection().driver()->handle();
    if (qstrcmp(handle.typeName(), "pg_conn*") == 0)
        m_connection = *static_cast<PGconn *const *>(handle.constData());
    if (!m_connection)
        throw DatabaseError(QStringLiteral("%1: COPY needs a connection to the server").arg(table));
    const QByteArray sql = copySql.arg(table, fields.join(QStringLiteral(", "))).toUtf8();
    PGresult *result = PQexec(m_connection, sql.constData());
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    const QString error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    if (!copying) {
        drainResults(m_connection, nullptr);
        throw DatabaseError(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), error));
    }
    m_open = true;
    m_batch.reserve(batchBytes + 4096);
}

ServerCopy::~ServerCopy()
{
    if (!m_open)
        return;
    // The server then fails the copy, and with it the transaction.
    if (PQputCopyEnd(m_connection, "abandoned") == 1)
        drainResults(m_connection, nullptr);
}

void ServerCopy::add(const QVariantList &row)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            m_batch += '\t';
        appendValue(m_batch, row.at(i));
    }
    m_batch += '\n';
    if (m_batch.size() >= batchBytes)
        send();
}

void ServerCopy::send()
{
    if (!m_batch.isEmpty()
        && PQputCopyData(m_connection, m_batch.constData(), int(m_batch.size())) != 1)
        fail(QStringLiteral("COPY"));
    m_batch.clear();
}

qint64 ServerCopy::finish()
{
    send();
    m_open = false;
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        fail(QStringLiteral("COPY"));
    qint64 stored = 0;
    if (const QString error = drainResults(m_connection, &stored); !error.isEmpty())
        throw DatabaseError(error);
    return stored;
}

void ServerCopy::fail(const QString &context) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(
        context, QString::fromUtf8(PQerrorMessage(m_connection)).trimmed()));
}
