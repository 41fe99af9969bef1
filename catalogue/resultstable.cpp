#include "catalogue/resultstable.h"

#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "catalogue/schema.h"
#include "common/failure.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QStringList columnTitles = {
    QStringLiteral("Sirname"),
    QStringLiteral("Name"),
    QStringLiteral("Mark"),
    QStringLiteral("Predmet"),
    QStringLiteral("Tema"),
    QStringLiteral("Nazvanie"),
    QStringLiteral("Дата решения теста"),
};
constexpr int dateColumn = 6;
constexpr std::size_t cachedWindows = 8;

// %1 is the key that orders the rows as they were stored (Database::rowKey). Min and max
// are one seek each; a count reads the whole table. So an opening takes only
// the ends, and the rows up to its last row id are counted when first asked for (at
// start-up the grid is hidden). A reopening after a count counts only the rows appended
// since: rows are only ever appended, and counting the whole table at every stored result
// would make each completion cost more than the last.
const QString endsSql = QStringLiteral(
    "select (select coalesce(min(%1), 0) from res), (select coalesce(max(%1), 0) from res)");
// On the server the count is the sum of the rows that its triggers keep (a room's keep one
// a statement until they are folded): one statement reads it and the ends in one snapshot,
// so they agree even when a key drawn first is committed last.
const QString countedEndsSql
    = QStringLiteral("select (select sum(rows)::bigint from %2), (select coalesce(min(%1), 0) "
                     "from res), (select coalesce(max(%1), 0) from res)");
// A server made before the count was kept has no such table: it is counted as files are.
const QString countKeptSql = QStringLiteral("select to_regclass(?) is not null");
// A count of the whole table alone lets SQLite count the cells of its pages without
// decoding a row; the rows past the opening's last one are few.
const QString countUpToSql
    = QStringLiteral("select (select count(*) from res) - (select count(*) from res where %1 > ?)");
const QString countBetweenSql = QStringLiteral("select count(*) from res where %1 > ? and %1 <= ?");
// Rows are numbered by their key where the ids run without gaps (the program only appends);
// otherwise by position, bounded by what the opening saw.
const QString denseWindowSql
    = QStringLiteral("select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
                     "where %1 >= ? and %1 <= ? order by %1");
const QString sparseWindowSql
    = QStringLiteral("select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
                     "where %1 <= ? order by %1 limit ? offset ?");

// Runs one select to its end and returns its rows; the statement is finished at once.
std::vector<std::vector<QVariant>> readAll(
    Database &db, const QString &statement, const QVariantList &values)
{
    QSqlQuery q = db.runBound(statement, values, Database::Rerun::Allowed);
    std::vector<std::vector<QVariant>> rows;
    const int columns = q.record().count();
    while (q.next()) {
        std::vector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid())
        throw DatabaseError(engineText(q.lastError()));
    q.finish();
    return rows;
}

} // namespace

QString ResultsTable::keyed(const QString &statement) const
{
    return statement.arg(m_db.rowKey());
}

ResultsTable::ResultsTable(Database &db, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{
}

void ResultsTable::countAhead()
{
    if (!m_open || m_snapshot->rows || m_countAhead)
        return;
    const QString dataDir = m_db.dataDir();
    const QString statement = keyed(countUpToSql);
    const qint64 last = m_snapshot->maxRowid;
    m_countAhead = CountAhead { m_snapshot->minRowid, last,
        std::async(std::launch::async, [dataDir, statement, last] {
            const Database own(dataDir, { QStringLiteral("res") }, Database::Access::Read);
            QSqlQuery query = execBound(own.connection(), statement, { last });
            if (!query.next())
                throw DatabaseError(engineText(query.lastError()));
            return query.value(0).toLongLong();
        }) };
}

bool ResultsTable::countKeptOnServer()
{
    if (!m_countKept)
        m_countKept = m_db.dialect().holdsRooms()
            && readAll(m_db, countKeptSql, { QString::fromLatin1(schema::serverResultCount) })
                   .at(0)
                   .at(0)
                   .toBool();
    return *m_countKept;
}

void ResultsTable::open()
{
    if (countKeptOnServer()) {
        const auto read = readAll(
            m_db, keyed(countedEndsSql).arg(QString::fromLatin1(schema::serverResultCount)), {})
                              .at(0);
        Snapshot seen { read.at(0).toLongLong(), read.at(1).toLongLong(), read.at(2).toLongLong(),
            true };
        seen.dense = seen.keysWithoutGaps();
        take(seen);
        return;
    }
    // A count begun for the last opening is taken, so that this one counts only what came
    // since; one that failed leaves this opening to count afresh.
    if (m_snapshot && !m_snapshot->rows && m_countAhead) {
        try {
            counted();
        } catch (const Failure &) {
            m_snapshotStale = true;
        }
    }
    const auto ends = readAll(m_db, keyed(endsSql), {}).at(0);
    Snapshot seen { std::nullopt, ends.at(0).toLongLong(), ends.at(1).toLongLong(), true };
    // Where a key drawn first may be committed last, below the highest key seen, every
    // count is afresh.
    const bool onlyAppended = m_db.dialect().commitsKeysInOrder() && m_snapshot && m_snapshot->rows
        && !m_snapshotStale && seen.minRowid == m_snapshot->minRowid
        && seen.maxRowid >= m_snapshot->maxRowid;
    if (onlyAppended) {
        const qint64 added
            = readAll(m_db, keyed(countBetweenSql), { m_snapshot->maxRowid, seen.maxRowid })
                  .at(0)
                  .at(0)
                  .toLongLong();
        seen.rows = *m_snapshot->rows + added;
        seen.dense = m_snapshot->dense && added == seen.maxRowid - m_snapshot->maxRowid;
    }
    take(seen);
}

void ResultsTable::take(const Snapshot &seen)
{
    beginResetModel();
    m_windows.clear();
    m_snapshot = seen;
    m_snapshotStale = false;
    m_failureReported = false;
    m_open = true;
    endResetModel();
}

const ResultsTable::Snapshot &ResultsTable::counted() const
{
    Snapshot &seen = *m_snapshot;
    if (!seen.rows) {
        std::optional<CountAhead> ahead = std::exchange(m_countAhead, std::nullopt);
        seen.rows = ahead && ahead->minRowid == seen.minRowid && ahead->maxRowid == seen.maxRowid
            ? ahead->rows.get()
            : readAll(m_db, keyed(countUpToSql), { seen.maxRowid }).at(0).at(0).toLongLong();
        seen.dense = seen.keysWithoutGaps();
    }
    return seen;
}

void ResultsTable::reportOnce(const Failure &failure) const
{
    // Painting cannot show a box; the window reports it once the event is over.
    if (!m_failureReported) {
        m_failureReported = true;
        emit readFailed(failuretext::said(failure));
    }
}

void ResultsTable::close()
{
    beginResetModel();
    m_open = false;
    m_windows.clear();
    endResetModel();
}

int ResultsTable::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    try {
        return static_cast<int>(*counted().rows);
    } catch (const Failure &failure) {
        reportOnce(failure);
        // This opening shows no rows, as said; the next one counts again.
        m_snapshot->rows = 0;
        m_snapshotStale = true;
        return 0;
    }
}

int ResultsTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columnTitles.size());
}

const std::vector<ResultsTable::Row> &ResultsTable::window(int row) const
{
    const int first = row / windowRows * windowRows;
    if (const auto found = m_windows.find(first); found != m_windows.end())
        return found->second;
    if (m_windows.size() >= cachedWindows) {
        // Forget the window farthest from the one asked for: memory stays bounded.
        auto farthest = m_windows.begin();
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
            if (std::abs(it->first - first) > std::abs(farthest->first - first))
                farthest = it;
        m_windows.erase(farthest);
    }
    const Snapshot &seen = counted();
    const qint64 firstRowid = seen.minRowid + first;
    const auto rows = seen.dense
        ? readAll(m_db, keyed(denseWindowSql),
            { firstRowid, std::min(seen.maxRowid, firstRowid + windowRows - 1) })
        : readAll(m_db, keyed(sparseWindowSql), { seen.maxRowid, windowRows, first });
    // Fewer rows than the opening counted: another program removed some. This opening shows
    // what is left; the next one counts afresh.
    if (qint64(rows.size()) < std::min<qint64>(windowRows, *seen.rows - first))
        m_snapshotStale = true;
    return m_windows.emplace(first, rows).first->second;
}

QVariant ResultsTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_open || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    try {
        const auto &rows = window(index.row());
        const std::size_t offset = index.row() % windowRows;
        if (offset >= rows.size())
            return {};
        const QVariant &value = rows[offset].at(index.column());
        if (index.column() == dateColumn) {
            const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
            if (date.isValid())
                return date;
        }
        return value;
    } catch (const Failure &failure) {
        reportOnce(failure);
        return {};
    }
}

QVariant ResultsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return columnTitles.value(section);
    return QString();
}

Qt::ItemFlags ResultsTable::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
