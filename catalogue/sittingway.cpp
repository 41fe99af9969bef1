#include "catalogue/sittingway.h"

#include "catalogue/database.h"
#include "catalogue/gradedsittings.h"
#include "catalogue/tablesittings.h"

#include <QUuid>

std::unique_ptr<SittingWay> SittingWay::of(Database &db)
{
    if (GradedSittings::runBy(db))
        return std::make_unique<GradedSittings>(db);
    if (db.reaches(QStringLiteral("sitting")))
        return std::make_unique<TableSittings>(db);
    return std::make_unique<NoSittings>(db);
}

QString BeginKey::of(const SittingStart &start)
{
    if (m_start != start) {
        m_start = start;
        m_key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return m_key;
}

std::optional<ServerGrade> NoSittings::finish(const QString &, const ResultRow &row)
{
    storeResultRow(m_db, row);
    return std::nullopt;
}

bool NoSittings::storeResult(const QString &, const ResultRow &row)
{
    return storeResultRow(m_db, row);
}
