#include "catalogue/dialect.h"

#include "common/failure.h"

QDateTime Dialect::timeOf(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toUTC();
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a time").arg(value.toString()));
    return time.toUTC();
}

QStringList Dialect::columnsOf(const schema::Table &table) const
{
    QStringList columns;
    for (const schema::Field &field : table.fields)
        columns << field.name + QLatin1Char(' ') + typeOf(field.kind);
    return columns;
}

QStringList Dialect::sittingColumnsOf(const schema::SittingTable &table) const
{
    QStringList columns;
    for (const schema::SittingColumn &column : table.columns) {
        const QString text
            = QString::fromLatin1(column.name) + QLatin1Char(' ') + typeOf(column.kind);
        columns << (*column.constraint
                ? text + QLatin1Char(' ') + QString::fromLatin1(column.constraint)
                : text);
    }
    if (*table.tableConstraint)
        columns << QString::fromLatin1(table.tableConstraint);
    return columns;
}

QStringList Dialect::sittingTablesSql() const
{
    QStringList sql;
    for (const schema::SittingTable &table : schema::sittingTables()) {
        const QString name = QString::fromLatin1(table.name);
        sql << schema::createTableSql(name, sittingColumnsOf(table));
        for (const schema::Index &index : table.indexes)
            sql << schema::createIndexSql(index.name, name, index.columns);
    }
    return sql;
}
