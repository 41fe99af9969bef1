#include "testroom/roomproxy.h"

#include "room/roommodel.h"

#include <QColor>

RoomProxy::RoomProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(RoomModel::SortRole);
    setDynamicSortFilter(true);
}

void RoomProxy::setTest(qint32 testid)
{
    m_testid = testid;
    invalidateRowsFilter();
}

bool RoomProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_testid == 0)
        return true;
    return sourceModel()->index(sourceRow, 0, sourceParent).data(RoomModel::TestRole).toInt()
        == m_testid;
}

QVariant RoomProxy::data(const QModelIndex &index, int role) const
{
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
        return QSortFilterProxyModel::data(index, role);
    const auto state = SittingState(index.data(RoomModel::StateRole).toInt());
    if (state != SittingState::Interrupted)
        return QSortFilterProxyModel::data(index, role);
    // Amber under black text: plain in light and dark themes alike.
    return role == Qt::BackgroundRole ? QColor(255, 200, 120) : QColor(Qt::black);
}
