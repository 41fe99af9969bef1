#pragma once

#include "catalogue/database.h"

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>

// A range of row keys of res (rowid, or pos on the server), both ends included.
struct KeyRange
{
    qint64 first;
    qint64 last;
};

// Walks res a window of rows at a time, by ranges of row keys, the way the program's results grid
// does, so that every statement reads one window and is finished at once: the read lock is
// held for one window only, and a completion in the program is never kept waiting by a
// reader that writes to a stalled pipe meanwhile. Rows stored after the walk began are left
// out, so one walk reads one table.
class ResWindows
{
public:
    static constexpr int windowRows = 10000;

    explicit ResWindows(const Database &files);

    // The next range, holding up to windowRows rows; nullopt once the table is walked.
    std::optional<KeyRange> next();

    // The highest row key when the walk began (0 for an empty table).
    qint64 lastKey() const { return m_last; }

private:
    const Database &m_files;
    QSqlQuery m_windowEnd;
    qint64 m_first;
    qint64 m_last;
    bool m_done = false;
};

// Runs a prepared select of res; a failure, like one met while stepping through the rows,
// throws naming the table file.
void execRead(const Database &files, QSqlQuery &query);

// Runs a prepared select whose first two values are a range's ends (further values bound
// already stay), passes each row to takeRow while the statement is open (so takeRow must
// not wait on anything), and finishes the statement.
void readRange(const Database &files, QSqlQuery &query, const KeyRange &range,
    const std::function<void(const QSqlQuery &)> &takeRow);
