#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six tables of a data directory, each in its own file DIR/<table>.db or all on one
// server: their fields, their indexes, and the limits that the program's controls put on the
// names.
namespace schema {

// What a column holds; each engine's dialect (catalogue/dialect.h) says how it writes each
// kind. The catalogue and res hold integers, texts and dates; the sittings the others too: a
// uuid, a row key of another table, a real number, and a moment in UTC.
enum class FieldKind { Integer, Text, Date, Uuid, Key, Real, Time };
// The engine that a data directory names: its table files, or a server in data/server.conf.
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
    // Only otvet: its rows are read in the order they were stored (`wright` counts in it).
    bool readInStoredOrder = false;
};

const QList<Table> &all();
const Table &table(const QString &name);
// The names of all six tables, in their order.
QStringList tableNames();
// The five tables of the catalogue, without res.
QStringList catalogueNames();
QString fileName(const QString &table);
QString filePath(const QString &dataDir, const QString &table);

// The statements that make a table and an index, as both engines write them.
QString createTableSql(const QString &table, const QStringList &columns);
QString createIndexSql(const QString &index, const QString &table, const QStringList &columns);
// The server's objects that belong to a table: the table itself, or its view and the table
// behind it; for res its count table too. The last one holds the table's rows.
QStringList serverObjects(const Table &table);
// The server's identity key of every table, in place of SQLite's row id: it orders the rows
// as they were stored. The program never reads it.
inline constexpr char serverRowKey[] = "pos";
// On the server, the one row of this table holds the number of rows of res. Statement
// triggers keep it in the transaction that adds or removes results, so an opening reads an
// exact count in one seek, however many rows res holds and in whatever order keys commit.
inline constexpr char serverResultCount[] = "res_count";
// On the server, the token of a row that waited in the spool and was moved into res: the
// move cannot share a transaction with the spool file, so a move repeated after a kill
// finds its token there and stores nothing. Null for rows stored at the first try.
inline constexpr char serverSpoolToken[] = "token";

// The sittings: one row per started test, one per answer given, and the teacher console's log
// of what was done to them. All three live in one more file of the data directory, or beside
// res on the server. A data directory without them keeps no sitting.
inline constexpr char sittingFile[] = "sitting";

// A sitting table's column, with its constraint (empty for none).
struct SittingColumn
{
    const char *name;
    FieldKind kind;
    const char *constraint;
};

struct SittingTable
{
    const char *name;
    QList<SittingColumn> columns;
    const char *tableConstraint; // empty for none
    QList<Index> indexes;
};

const QList<SittingTable> &sittingTables();
QStringList sittingTableNames();
// The file of the data directory that holds a table: its own, or the sitting file.
QString fileOf(const QString &table);
// Whether the program writes to a file of the data directory (res and the sitting file).
bool writtenByProgram(const QString &file);

// How many characters the name view's fields and the choice lists take when typed.
inline constexpr int maxNameLength = 25;

} // namespace schema
