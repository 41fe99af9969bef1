#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six tables of a data directory, each in its own file DIR/<table>.db or all on one
// server: their fields, their indexes, and the limits that the program's controls put on the
// names.
namespace schema {

enum class FieldKind { Integer, Text, Date };
enum class Engine { Files, Server };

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
    QList<Field> fields; // every field, in their order
    QList<Index> indexes;
    QList<Field> readFields; // the fields the program reads by name; each must hold a value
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

// "create table ..." for the engine. On the server, texts compare byte by byte as SQLite
// compares them, and res has an identity key that orders its rows as they were stored.
QString createTableSql(const Table &table, Engine engine);
// "create index NAME on TABLE (COLUMNS)".
QString createIndexSql(const Table &table, const Index &index);
// The server's identity key of res, in place of SQLite's row id.
inline constexpr char serverResultKey[] = "id";

// How many characters the name view's fields and the choice lists take when typed.
inline constexpr int maxNameLength = 25;

} // namespace schema
