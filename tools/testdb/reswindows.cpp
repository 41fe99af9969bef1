#include "testdb/reswindows.h"

#include <QVariant>
#include <limits>

namespace {

// %1: the engine's row key.
const QString lastKeySql = QStringLiteral("select coalesce(max(%1), 0) from res");
// The key of the last row of a window: a walk over keys alone, no field is read.
const QString windowEndSql
    = QStringLiteral("select %1 from res where %1 >= ? and %1 <= ? order by %1 limit 1 offset ?");

} // namespace

ResWindows::ResWindows(const Database &files)
    : m_files(files)
    , m_windowEnd(files.prepare(windowEndSql.arg(files.rowKey())))
    , m_first(std::numeric_limits<qint64>::min())
    , m_last(files.scalar(lastKeySql.arg(files.rowKey())))
{
    m_windowEnd.setForwardOnly(true);
}

std::optional<KeyRange> ResWindows::next()
{
    if (m_done)
        return std::nullopt;
    m_windowEnd.bindValue(0, m_first);
    m_windowEnd.bindValue(1, m_last);
    m_windowEnd.bindValue(2, windowRows - 1);
    execRead(m_files, m_windowEnd);
    // No row at that offset: the rest of the table is one window.
    const qint64 end = m_windowEnd.next() ? m_windowEnd.value(0).toLongLong() : m_last;
    m_files.finishRead(m_windowEnd);
    const KeyRange range { m_first, end };
    m_done = end >= m_last;
    m_first = end + 1;
    return range;
}

void execRead(const Database &files, QSqlQuery &query)
{
    if (!query.exec())
        files.finishRead(query); // throws: the statement failed
}

void readRange(const Database &files, QSqlQuery &query, const KeyRange &range,
    const std::function<void(const QSqlQuery &)> &takeRow)
{
    query.bindValue(0, range.first);
    query.bindValue(1, range.last);
    execRead(files, query);
    while (query.next())
        takeRow(query);
    files.finishRead(query);
}
