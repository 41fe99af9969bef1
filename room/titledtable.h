#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A table model whose columns are fixed: their titles give their count and the header.
class TitledTable : public QAbstractTableModel
{
public:
    TitledTable(QStringList titles, QObject *parent);

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_titles;
};
