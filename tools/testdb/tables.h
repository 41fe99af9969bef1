#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six tables of a data directory, each in its own file DIR/<table>.db.
namespace tables {

enum class FieldKind { Integer, Text };

struct Field
{
    QString name;
    FieldKind kind;
};

struct Table
{
    QString name;
    QString createSql;
    QString indexSql; // empty: no index
    QList<Field> readFields; // the fields the program reads; each must hold a value
};

const QList<Table> &all();
// The five tables of the catalogue, without res.
QStringList catalogueNames();
QString fileName(const QString &table);
QString filePath(const QString &dataDir, const QString &table);

inline constexpr int maxNameLength = 25; // what the program's lists take when typed

} // namespace tables
