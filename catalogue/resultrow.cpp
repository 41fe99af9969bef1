#include "catalogue/resultrow.h"

#include <QSqlQuery>

namespace {

// %1 and %2: the token's column and its value, when the row has one; %3: what a token that
// res holds already does.
const QString insertSql
    = QStringLiteral("insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest%1) "
                     "values (?,?,?,?,?,?,?%2)%3");

QString insertOf(const QString &tokenColumn)
{
    if (tokenColumn.isEmpty())
        return insertSql.arg(QString(), QString(), QString());
    return insertSql.arg(QStringLiteral(",") + tokenColumn, QStringLiteral(",?"),
        QStringLiteral(" on conflict (%1) do nothing").arg(tokenColumn));
}

} // namespace

bool storeResultRow(
    const Database &db, const ResultRow &row, const QString &rowToken, Database::Rerun rerun)
{
    const QString tokenColumn = rowToken.isEmpty() ? QString() : db.dialect().resultToken();
    QVariantList values = resultValues(row);
    if (!tokenColumn.isEmpty())
        values << rowToken;
    return db.runBound(insertOf(tokenColumn), values, rerun).numRowsAffected() > 0;
}
