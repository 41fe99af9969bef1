#include "catalogue/query.h"

#include "catalogue/database.h"
#include "common/failure.h"
#include "common/intparse.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

struct ParsedStatement
{
    QString positional; // the text with every ":name" turned into "?"
    QStringList order; // lower-case parameter names in the order they occur
};

// Finds the ":name" parameters outside quoted strings and names.
ParsedStatement parseParameters(const QString &text)
{
    ParsedStatement parsed;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            parsed.positional += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            parsed.positional += c;
        } else if (c == QLatin1Char(':') && i + 1 < text.size() && isNameStart(text[i + 1])) {
            qsizetype end = i + 1;
            while (end < text.size() && isNamePart(text[end]))
                ++end;
            parsed.order << text.mid(i + 1, end - i - 1).toLower();
            parsed.positional += QLatin1Char('?');
            i = end - 1;
        } else {
            parsed.positional += c;
        }
    }
    return parsed;
}

QString noValueText(const QString &field)
{
    return QStringLiteral("Field '%1' has no value").arg(field);
}

// A field's value as a 32-bit integer: an integer in range, or a text that reads as one.
qint32 integerOf(const QVariant &v, const QString &field)
{
    if (v.isNull())
        throw DatabaseError(noValueText(field));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qlonglong n = v.toLongLong();
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            break;
        return static_cast<qint32>(n);
    }
    default:
        if (const auto n = tryParseInteger(v.toString()))
            return *n;
    }
    throw DatabaseError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                            .arg(v.toString(), field));
}

} // namespace

Query::Query(Database &db)
    : m_db(db)
{
}

void Query::closeResult()
{
    m_open = false;
    m_fields.clear();
    m_rows.clear();
    m_current = 0;
    m_eof = true;
}

void Query::setSql(const QString &text)
{
    closeResult();
    m_sql = text;
    ParsedStatement parsed = parseParameters(text);
    m_positionalSql = parsed.positional;
    m_paramOrder = parsed.order;
    m_paramNames.clear();
    for (const QString &name : std::as_const(m_paramOrder))
        if (!m_paramNames.contains(name))
            m_paramNames << name;
    m_values.assign(m_paramNames.size(), std::nullopt);
}

void Query::setText(const QString &param, const QString &value)
{
    bind(param, value);
}

void Query::setInteger(const QString &param, qint32 value)
{
    bind(param, value);
}

void Query::setDate(const QString &param, const QDate &value)
{
    bind(param, value);
}

// SQLite itself matches parameter names with regard to letter case and leaves a name it
// does not know unbound (null): both are refused here instead.
void Query::bind(const QString &param, const QVariant &value)
{
    const qsizetype index = m_paramNames.indexOf(param.toLower());
    if (index < 0)
        throw DatabaseError(QStringLiteral("Parameter '%1' not found").arg(param));
    m_values[index] = value;
}

QSqlQuery Query::run(Database::Rerun rerun)
{
    QVariantList values;
    for (const QString &name : std::as_const(m_paramOrder)) {
        const auto &value = m_values[m_paramNames.indexOf(name)];
        if (!value)
            throw DatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
        values << *value;
    }
    return m_db.runBound(m_positionalSql, values, rerun);
}

void Query::open()
{
    QSqlQuery q = run(Database::Rerun::Allowed);
    const QSqlRecord record = q.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i);
    std::vector<std::vector<QVariant>> rows;
    while (q.next()) {
        std::vector<QVariant> row(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid())
        throw DatabaseError(engineText(q.lastError()));
    // The statement is finished here, so no read lock outlives the handler.
    q.finish();
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_current = 0;
    m_eof = m_rows.empty();
    m_open = true;
}

void Query::appendIntegers(const QString &field, std::vector<qint32> &to)
{
    closeResult();
    QSqlQuery q = run(Database::Rerun::Allowed);
    const int index = q.record().indexOf(field);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    while (q.next())
        to.push_back(integerOf(q.value(index), field));
    if (q.lastError().isValid())
        throw DatabaseError(engineText(q.lastError()));
    q.finish();
}

void Query::execute()
{
    // The result row: stored twice if run again after its outcome was lost with the connection.
    run(Database::Rerun::Never).finish();
}

int Query::recordCount() const
{
    if (!m_open)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    return static_cast<int>(m_rows.size());
}

void Query::next()
{
    if (!m_open)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_current + 1 < static_cast<int>(m_rows.size()))
        ++m_current;
    else
        m_eof = true;
}

bool Query::eof() const
{
    return !m_open || m_eof;
}

bool Query::hasField(const QString &field) const
{
    return m_fields.contains(field, Qt::CaseInsensitive);
}

QVariant Query::value(const QString &field) const
{
    if (!m_open)
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_fields.size() && index < 0; ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    if (m_rows.empty())
        throw DatabaseError(QStringLiteral("No current record"));
    const QVariant &v = m_rows[m_current][index];
    if (v.isNull())
        throw DatabaseError(noValueText(field));
    return v;
}

QString Query::asText(const QString &field) const
{
    return value(field).toString();
}

qint32 Query::asInteger(const QString &field) const
{
    return integerOf(value(field), field);
}
