#include "testdb/tables.h"

#include <QDir>

namespace tables {

namespace {

using enum FieldKind;

// The index on the key that the program looks rows up by: equal keys come back in rowid
// order, so the answers of one question keep their stored order.
const QList<Table> definitions = {
    { "predmet", "create table predmet (ID integer, name text)", {},
        { { "ID", Integer }, { "name", Text } } },
    { "tema", "create table tema (ID integer, id_p integer, name text)",
        "create index tema_id_p on tema (id_p)",
        { { "ID", Integer }, { "id_p", Integer }, { "name", Text } } },
    { "nazvanie", "create table nazvanie (ID integer, id_t integer, name text)",
        "create index nazvanie_id_t on nazvanie (id_t)",
        { { "ID", Integer }, { "id_t", Integer }, { "name", Text } } },
    { "vopros",
        "create table vopros (id integer, id_t integer, number integer, name text, "
        "wright integer)",
        "create index vopros_id_t_number on vopros (id_t, number)",
        { { "id", Integer }, { "id_t", Integer }, { "number", Integer }, { "name", Text },
            { "wright", Integer } } },
    { "otvet", "create table otvet (Id_v integer, name text)",
        "create index otvet_id_v on otvet (Id_v)", { { "Id_v", Integer }, { "name", Text } } },
    { "res",
        "create table res (Sirname text, Name text, Mark text, Predmet text, Tema text, "
        "Nazvanie text, DateTest date)",
        {}, {} },
};

} // namespace

const QList<Table> &all()
{
    return definitions;
}

QStringList catalogueNames()
{
    return { "predmet", "tema", "nazvanie", "vopros", "otvet" };
}

QString fileName(const QString &table)
{
    return table + QStringLiteral(".db");
}

QString filePath(const QString &dataDir, const QString &table)
{
    return QDir(dataDir).filePath(fileName(table));
}

} // namespace tables
