#include "catalogue/sittingstore.h"

#include "catalogue/database.h"
#include "catalogue/tablesittings.h"

SittingStore::SittingStore(Database &db)
    : m_way(SittingWay::of(db))
    , m_none(std::make_unique<NoSittings>(db))
{
}

SittingStore::~SittingStore() = default;

SittingWay &SittingStore::wayOf(const QString &uuid) const
{
    return uuid.isEmpty() ? *m_none : *m_way;
}

void SittingStore::requireWholeFile(const Database &db)
{
    TableSittings::requireWholeFile(db);
}

QString SittingStore::begin(const SittingStart &start)
{
    return m_way->begin(start);
}

bool SittingStore::recordAnswer(const QString &uuid, const SittingAnswer &answer)
{
    return wayOf(uuid).recordAnswer(uuid, answer);
}

int SittingStore::heartbeat(const QString &uuid)
{
    return wayOf(uuid).heartbeat(uuid);
}

void SittingStore::abandon(const QString &uuid)
{
    wayOf(uuid).abandon(uuid);
}

std::optional<ServerGrade> SittingStore::finish(const QString &uuid, const ResultRow &row)
{
    return wayOf(uuid).finish(uuid, row);
}

bool SittingStore::runsExam(const QString &uuid) const
{
    return wayOf(uuid).runsExam(uuid);
}

bool SittingStore::storeResult(const QString &uuid, const ResultRow &row)
{
    return wayOf(uuid).storeResult(uuid, row);
}

QList<UnstoredResult> SittingStore::unstoredResults() const
{
    return m_way->unstoredResults();
}

std::optional<StoredSitting> SittingStore::findInterrupted(
    const QString &surname, const QString &firstname, qint32 testid)
{
    return m_way->findInterrupted(surname, firstname, testid);
}
