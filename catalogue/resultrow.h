#pragma once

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
