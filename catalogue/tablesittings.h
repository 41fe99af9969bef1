#pragma once

#include "catalogue/sittingway.h"

#include <QVariant>
#include <memory>

class SittingLocks;

// The sittings in plain tables, on files (sitting.db) or on a server, written by the program
// itself; each sitting that this program runs is held by its lock (SittingLocks).
class TableSittings : public SittingWay
{
public:
    explicit TableSittings(Database &db);
    ~TableSittings() override;

    bool kept() const override { return true; }
    QString begin(const SittingStart &start) override;
    bool recordAnswer(const QString &uuid, const SittingAnswer &answer) override;
    int heartbeat(const QString &uuid) override;
    std::optional<ServerGrade> finish(const QString &uuid, const ResultRow &row) override;
    bool runsExam(const QString &) const override { return false; }
    bool storeResult(const QString &uuid, const ResultRow &row) override;
    QList<UnstoredResult> unstoredResults() const override;
    void abandon(const QString &uuid) override;
    std::optional<StoredSitting> findInterrupted(
        const QString &surname, const QString &firstname, qint32 testid) override;

    // As storeResult, on the sitting tables that db reaches.
    static bool storeResultOn(Database &db, const QString &uuid, const ResultRow &row);
    // The same inside a transaction that the caller holds on db, a connection that reaches
    // res and the sitting tables.
    static bool storeResultWithin(Database &db, const QString &uuid, const ResultRow &row);
    // As unstoredResults, on the sitting tables that db reaches.
    static QList<UnstoredResult> unstoredResultsOn(const Database &db);
    // As SittingStore::requireWholeFile.
    static void requireWholeFile(const Database &db);

private:
    bool claim(const QString &uuid, bool unseen, const QVariant &seen);
    StoredSitting load(const QString &uuid) const;

    Database &m_db;
    BeginKey m_beginKey;
    // The sittings that this program runs, held until they end.
    std::unique_ptr<SittingLocks> m_locks;
};
