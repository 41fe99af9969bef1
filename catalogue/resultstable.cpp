#include "catalogue/resultstable.h"

#include "app/failure.h"
#include "catalogue/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QStringList columnTitles = {
    QStringLiteral("Sirname"),  QStringLiteral("Name"), QStringLiteral("Mark"),
    QStringLiteral("Predmet"),  QStringLiteral("Tema"), QStringLiteral("Nazvanie"),
    QStringLiteral("Дата решения теста"),
};
constexpr int dateColumn = 6;
constexpr std::size_t cachedWindows = 8;

// Each aggregate in a statement of its own: together in one select they make SQLite decode
// every row (150 ms for a million rows); apart, min and max are one seek each and count(*)
// walks the table's pages without decoding them.
const QString snapshotSql = QStringLiteral(
    "select (select count(*) from res), (select coalesce(min(rowid), 0) from res), "
    "(select coalesce(max(rowid), 0) from res)");
// Rows are numbered by row id where the ids run without gaps (the program only appends);
// otherwise by position, bounded by what the opening saw.
const QString denseWindowSql = QStringLiteral(
    "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
    "where rowid >= ? and rowid <= ? order by rowid");
const QString sparseWindowSql = QStringLiteral(
    "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res "
    "where rowid <= ? order by rowid limit ? offset ?");

// Runs one select to its end and returns its rows; the statement is finished at once.
std::vector<std::vector<QVariant>> readAll(Database &db, const QString &statement,
                                           const QVariantList &values)
{
    QSqlQuery q = execBound(db.connection(), statement, values);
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

ResultsTable::ResultsTable(Database &db, QObject *parent) : QAbstractTableModel(parent), m_db(db) {}

void ResultsTable::open()
{
    const auto snapshot = readAll(m_db, snapshotSql, {});
    beginResetModel();
    m_windows.clear();
    m_rowCount = snapshot.at(0).at(0).toInt();
    m_minRowid = snapshot.at(0).at(1).toLongLong();
    m_maxRowid = snapshot.at(0).at(2).toLongLong();
    m_failureReported = false;
    m_dense = m_rowCount == 0 || m_maxRowid - m_minRowid + 1 == m_rowCount;
    m_open = true;
    endResetModel();
}

void ResultsTable::close()
{
    beginResetModel();
    m_open = false;
    m_rowCount = 0;
    m_windows.clear();
    endResetModel();
}

int ResultsTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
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
    const auto rows = m_dense ? readAll(m_db, denseWindowSql,
                                        {m_minRowid + first,
                                         std::min(m_maxRowid, m_minRowid + first + windowRows - 1)})
                              : readAll(m_db, sparseWindowSql, {m_maxRowid, windowRows, first});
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
        // Painting cannot show a box; the window reports it once the event is over.
        if (!m_failureReported) {
            m_failureReported = true;
            emit readFailed(failure.text());
        }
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
