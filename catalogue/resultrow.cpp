#include "catalogue/resultrow.h"

#include "catalogue/schema.h"

#include <QSqlQuery>

namespace {

// %1 and %2: the token's column and its value, when the row has one; %3: what a token that
// res holds already does.
const QString insertSql
    = QStringLiteral("insert into res (sirname,name,mark,predmet,tema,nazvanie,datetest%1) "
                     "values (?,?,?,?,?,?,?%2)%3");
const QString tokenColumn = QString::fromLatin1(schema::serverSpoolToken);
const QString plainInsertSql = insertSql.arg(QString(), QString(), QString());
const QString keyedInsertSql = insertSql.arg(QStringLiteral(",") + tokenColumn,
    QStringLiteral(",?"), QStringLiteral(" on conflict (%1) do nothing").arg(tokenColumn));

} // namespace

bool storeResultRow(
    const Database &db, const ResultRow &row, const QString &rowToken, Database::Rerun rerun)
{
    const bool keyed = !rowToken.isEmpty() && db.onServer();
    QVariantList values = resultValues(row);
    if (keyed)
        values << rowToken;
    return db.runBound(keyed ? keyedInsertSql : plainInsertSql, values, rerun).numRowsAffected()
        > 0;
}
