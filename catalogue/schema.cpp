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
    catalogueTable(
        "otvet", { { "Id_v", Integer }, { "name", Text } }, { { "otvet_id_v", { "Id_v" } } }),
    { "res",
        { { "Sirname", Text }, { "Name", Text }, { "Mark", Text }, { "Predmet", Text },
            { "Tema", Text }, { "Nazvanie", Text }, { "DateTest", Date } },
        {}, {}, true },
};

QString typeOf(FieldKind kind, Engine engine)
{
    switch (kind) {
    case Integer:
        return QStringLiteral("integer");
    case Date:
        return QStringLiteral("date");
    case Text:
        break;
    }
    // "C": equality and order byte by byte, whatever the server's own locale.
    return engine == Engine::Server ? QStringLiteral("text collate \"C\"") : QStringLiteral("text");
}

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

QString createTableSql(const Table &table, Engine engine)
{
    QStringList columns;
    for (const Field &field : table.fields)
        columns << field.name + QLatin1Char(' ') + typeOf(field.kind, engine);
    if (table.writtenByProgram && engine == Engine::Server)
        columns << QString::fromLatin1(serverResultKey)
                + QStringLiteral(" bigint generated always as identity primary key");
    return QStringLiteral("create table %1 (%2)")
        .arg(table.name, columns.join(QStringLiteral(", ")));
}

QString createIndexSql(const Table &table, const Index &index)
{
    return QStringLiteral("create index %1 on %2 (%3)")
        .arg(index.name, table.name, index.columns.join(QStringLiteral(", ")));
}

} // namespace schema
