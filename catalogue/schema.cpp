#include "catalogue/schema.h"

#include <QDir>

namespace schema {

namespace {

using enum FieldKind;

// A catalogue table: the program reads every one of its fields, each must hold a value.
Table catalogueTable(const char *name, const QList<Field> &fields, const QList<Index> &indexes)
{
    return { QString::fromLatin1(name), fields, indexes, fields, false };
}

Table storedOrderTable(Table table)
{
    table.readInStoredOrder = true;
    return table;
}

// Every next question, its answers and the choice lists are found by these keys. Equal keys
// come back in the order of storing, so the answers of one question keep their stored order.
const QList<Table> definitions = {
    catalogueTable("predmet", { { "ID", Integer }, { "name", Text } }, {}),
    catalogueTable("tema", { { "ID", Integer }, { "id_p", Integer }, { "name", Text } },
        { { "tema_id_p", { "id_p" } } }),
    catalogueTable("nazvanie", { { "ID", Integer }, { "id_t", Integer }, { "name", Text } },
        { { "nazvanie_id_t", { "id_t" } } }),
    catalogueTable("vopros",
        { { "id", Integer }, { "id_t", Integer }, { "number", Integer }, { "name", Text },
            { "wright", Integer } },
        { { "vopros_id_t_number", { "id_t", "number" } } }),
    storedOrderTable(catalogueTable(
        "otvet", { { "Id_v", Integer }, { "name", Text } }, { { "otvet_id_v", { "Id_v" } } })),
    { "res",
        { { "Sirname", Text }, { "Name", Text }, { "Mark", Text }, { "Predmet", Text },
            { "Tema", Text }, { "Nazvanie", Text }, { "DateTest", Date } },
        {}, {}, true },
};

} // namespace

const QList<Table> &all()
{
    return definitions;
}

const Table &table(const QString &name)
{
    for (const Table &t : definitions)
        if (t.name == name)
            return t;
    qFatal("no table %s in the schema", qPrintable(name));
}

QStringList tableNames()
{
    QStringList names;
    for (const Table &t : definitions)
        names << t.name;
    return names;
}

QStringList catalogueNames()
{
    QStringList names;
    for (const Table &t : definitions)
        if (!t.writtenByProgram)
            names << t.name;
    return names;
}

QString fileName(const QString &table)
{
    return table + QStringLiteral(".db");
}

QString filePath(const QString &dataDir, const QString &table)
{
    return QDir(dataDir).filePath(fileName(table));
}

namespace {

const QString rowsSuffix = QStringLiteral("_rows");

} // namespace

QString createTableSql(const QString &table, const QStringList &columns)
{
    return QStringLiteral("create table %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
}

QString createIndexSql(const QString &index, const QString &table, const QStringList &columns)
{
    return QStringLiteral("create index %1 on %2 (%3)")
        .arg(index, table, columns.join(QStringLiteral(", ")));
}

QStringList serverObjects(const Table &table)
{
    if (table.writtenByProgram)
        return { QString::fromLatin1(serverResultCount), table.name };
    if (table.readInStoredOrder)
        return { table.name, table.name + rowsSuffix };
    return { table.name };
}

namespace {

const QList<SittingTable> definedSittingTables = {
    { "sitting",
        {
            { "uuid", Uuid, "primary key" },
            { "surname", Text, "not null" },
            { "firstname", Text, "not null" },
            { "subject", Text, "not null" },
            { "topic", Text, "not null" },
            { "testname", Text, "not null" },
            { "testid", Integer, "not null" },
            { "host", Text, "not null" },
            { "questions", Integer, "not null" },
            { "plan", Text, "not null" },
            { "question_seconds", Real, "not null" },
            { "test_minutes", Real, "not null" },
            { "extra_minutes", Integer, "not null default 0" },
            { "started", Time, "not null" },
            { "seen", Time, "not null" },
            { "state", Text, "not null check (state in ('running', 'finished', 'abandoned'))" },
            { "finished", Time, "" },
            { "grade", Text, "" },
            // 1 once the sitting's res row is in res: a finish whose row res refused is kept
            // here with 0, so that the row is stored later exactly once, by whoever comes first.
            { "in_res", Integer, "not null default 0" },
        },
        "",
        { { "sitting_started", { "started" } },
            { "sitting_person", { "surname", "firstname", "testid", "state" } } } },
    // One row per place in the run's order: a question whose number the test repeats is asked
    // at two places, and each answer is kept.
    { "sitting_answer",
        {
            { "sitting", Uuid, "not null references sitting (uuid)" },
            { "position", Integer, "not null" },
            { "question", Integer, "not null" },
            { "answer", Key, "" },
            { "typed", Integer, "" },
            { "correct", Integer, "not null" },
            { "at", Time, "not null" },
        },
        "primary key (sitting, position)", {} },
    { "sitting_action",
        {
            { "at", Time, "not null" },
            { "who", Text, "not null" },
            { "action", Text, "not null" },
            { "sitting", Uuid, "" },
            { "detail", Text, "" },
        },
        "", {} },
};

} // namespace

const QList<SittingTable> &sittingTables()
{
    return definedSittingTables;
}

QStringList sittingTableNames()
{
    QStringList names;
    for (const SittingTable &table : definedSittingTables)
        names << QString::fromLatin1(table.name);
    return names;
}

QString fileOf(const QString &table)
{
    return sittingTableNames().contains(table) ? QString::fromLatin1(sittingFile) : table;
}

bool writtenByProgram(const QString &file)
{
    return file == QLatin1String(sittingFile) || schema::table(file).writtenByProgram;
}

} // namespace schema
