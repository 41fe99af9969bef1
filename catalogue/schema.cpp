#include "catalogue/schema.h"

#include <QDir>

namespace schema {

namespace {

using enum FieldKind;

// Every next question, its answers and the choice lists are found by these keys. Equal keys
// come back in rowid order, so the answers of one question keep their stored order.
const QList<Table> definitions = {
    { "predmet", "create table predmet (ID integer, name text)", {},
        { { "ID", Integer }, { "name", Text } } },
    { "tema", "create table tema (ID integer, id_p integer, name text)",
        { { "tema_id_p", { "id_p" } } },
        { { "ID", Integer }, { "id_p", Integer }, { "name", Text } } },
    { "nazvanie", "create table nazvanie (ID integer, id_t integer, name text)",
        { { "nazvanie_id_t", { "id_t" } } },
        { { "ID", Integer }, { "id_t", Integer }, { "name", Text } } },
    { "vopros",
        "create table vopros (id integer, id_t integer, number integer, name text, "
        "wright integer)",
        { { "vopros_id_t_number", { "id_t", "number" } } },
        { { "id", Integer }, { "id_t", Integer }, { "number", Integer }, { "name", Text },
            { "wright", Integer } } },
    { "otvet", "create table otvet (Id_v integer, name text)", { { "otvet_id_v", { "Id_v" } } },
        { { "Id_v", Integer }, { "name", Text } } },
    { "res",
        "create table res (Sirname text, Name text, Mark text, Predmet text, Tema text, "
        "Nazvanie text, DateTest date)",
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

QString createIndexSql(const Table &table, const Index &index)
{
    return QStringLiteral("create index %1 on %2 (%3)")
        .arg(index.name, table.name, index.columns.join(QStringLiteral(", ")));
}

} // namespace schema
