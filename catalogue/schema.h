#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six tables of a data directory, each in its own file DIR/<table>.db: their fields,
// their indexes, and the limits that the program's controls put on the names.
namespace schema {

enum class FieldKind { Integer, Text };

struct Field
{
    QString name;
    FieldKind kind;
};

struct Index
{
    QString name;
    QStringList columns;
};

struct Table
{
    QString name;
    QString createSql;
    QList<Index> indexes;
    QList<Field> readFields; // the fields the program reads; each must hold a value
    bool writtenByProgram = false; // only res: the program appends its rows
};

const QList<Table> &all();
const Table &table(const QString &name);
// The names of all six tables, in their order.
QStringList tableNames();
// The five tables of the catalogue, without res.
QStringList catalogueNames();
QString fileName(const QString &table);
QString filePath(const QString &dataDir, const QString &table);
// "create index NAME on TABLE (COLUMNS)".
QString createIndexSql(const Table &table, const Index &index);

// How many characters the name view's fields and the choice lists take when typed.
inline constexpr int maxNameLength = 25;

} // namespace schema
