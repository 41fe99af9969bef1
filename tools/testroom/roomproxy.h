#pragma once

#include <QSortFilterProxyModel>

// The room's table as the window shows it: sorted by any column, filtered by test, and an
// interrupted sitting's row coloured (its state column says it in words as well).
class RoomProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit RoomProxy(QObject *parent = nullptr);

    // 0 shows every test.
    void setTest(qint32 testid);
    qint32 test() const { return m_testid; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    qint32 m_testid = 0;
};
