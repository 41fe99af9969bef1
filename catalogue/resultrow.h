#pragma once

#include "catalogue/database.h"

#include <QDate>
#include <QString>
#include <QVariantList>

// One finished test's row of res.
struct ResultRow
{
    QString sirname;
    QString name;
    QString mark;
    QString predmet;
    QString tema;
    QString nazvanie;
    QDate datetest;
};

// The row's values in the order of the insert's parameters.
inline QVariantList resultValues(const ResultRow &row)
{
    return { row.sirname, row.name, row.mark, row.predmet, row.tema, row.nazvanie, row.datetest };
}

// Stores the row in res: the one insert of a finished result, whoever writes it. With a
// token (a kept row's own, or its sitting's uuid), on an engine whose res keys its rows by
// one, a row whose token res holds already is not stored again. Returns whether it stored the
// row. A row run again after a lost connection may be stored twice unless it has a token.
bool storeResultRow(const Database &db, const ResultRow &row, const QString &token = {},
    Database::Rerun rerun = Database::Rerun::Never);
