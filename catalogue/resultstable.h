#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QVariant>
#include <future>
#include <map>
#include <optional>
#include <vector>

class Database;
class Failure;

// The results table behind the grid. An opening takes a snapshot of what res holds (its
// first and last row id, and the number of rows up to the last, counted when first asked
// for); rows are then read in small windows, each statement finished at once, so the grid
// never holds a read lock between events and a million rows cost no more to show than ten.
// A row that another copy adds shows after the next opening.
class ResultsTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultsTable(Database &db, QObject *parent = nullptr);

    void open(); // throws DatabaseError
    void close();
    // Counts the rows of this opening on a connection of its own, beside the event loop, so
    // that the grid has the count when it is first shown; a count still under way then is
    // waited for.
    void countAhead();
    bool isOpen() const { return m_open; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static constexpr int windowRows = 128;

signals:
    // A window of rows could not be read while the grid was being painted.
    void readFailed(const QString &text) const;

private:
    using Row = std::vector<QVariant>;
    // What an opening saw of res: how many rows (once counted), their first and last row
    // id, and whether the ids run without gaps (then a row's place gives its id).
    struct Snapshot
    {
        std::optional<qint64> rows;
        qint64 minRowid = 0;
        qint64 maxRowid = 0;
        bool dense = true;
        // Once counted: whether every key from the first to the last is a row.
        bool keysWithoutGaps() const { return *rows == 0 || maxRowid - minRowid + 1 == *rows; }
    };

    // Whether the server keeps the count of res in a row of its own (asked once).
    bool countKeptOnServer();
    // Makes the snapshot this opening's.
    void take(const Snapshot &seen);
    const std::vector<Row> &window(int row) const;
    QString keyed(const QString &statement) const;
    // The snapshot with its rows counted; throws DatabaseError.
    const Snapshot &counted() const;
    void reportOnce(const Failure &failure) const;

    Database &m_db;
    bool m_open = false;
    mutable std::optional<Snapshot> m_snapshot;
    // The count that countAhead started, for the snapshot of the same ends.
    struct CountAhead
    {
        qint64 minRowid = 0;
        qint64 maxRowid = 0;
        std::future<qint64> rows;
    };
    mutable std::optional<CountAhead> m_countAhead;
    mutable bool m_snapshotStale = false;
    std::optional<bool> m_countKept;
    mutable bool m_failureReported = false; // one report per opening, not one per cell
    mutable std::map<int, std::vector<Row>> m_windows; // a few windows, by first row
};
