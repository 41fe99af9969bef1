#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <vector>

class Database;

// The results table behind the grid. An opening takes a snapshot of what res holds (its row
// count and first and last row id); rows are then read in small windows, each statement finished
// at once, so the grid never holds a read lock between events and a million rows cost no
// more to show than ten. A row that another copy adds shows after the next opening.
class ResultsTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultsTable(Database &db, QObject *parent = nullptr);

    void open(); // throws DatabaseError
    void close();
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
    const std::vector<Row> &window(int row) const;
    QString keyed(const QString &statement) const;

    Database &m_db;
    // What an opening saw of res: how many rows, their first and last row id, and whether
    // the ids run without gaps (then a row's place gives its id).
    struct Snapshot
    {
        qint64 rows = 0;
        qint64 minRowid = 0;
        qint64 maxRowid = 0;
        bool dense = true;
    };

    bool m_open = false;
    std::optional<Snapshot> m_snapshot;
    mutable bool m_snapshotStale = false;
    mutable bool m_failureReported = false; // one report per opening, not one per cell
    mutable std::map<int, std::vector<Row>> m_windows; // a few windows, by first row
};
