#pragma once

#include "catalogue/roomstore.h"
#include "room/titledtable.h"

#include <QList>
#include <functional>

// The console's log as a table: when, who, what, whose test, and the details.
class ActionLog : public TitledTable
{
    Q_OBJECT
public:
    enum Column { At, Who, Action, Person, Detail };
    static constexpr int columns = Detail + 1;
    // The person of a sitting, for the log's column.
    using PersonOf = std::function<QString(const QString &uuid)>;

    explicit ActionLog(PersonOf personOf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void reset(const QList<RoomAction> &actions);
    const QList<RoomAction> &actions() const { return m_actions; }

    static QString actionText(const QString &action);

private:
    PersonOf m_personOf;
    QList<RoomAction> m_actions;
};
