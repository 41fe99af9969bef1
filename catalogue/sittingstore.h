#pragma once

#include "catalogue/sittingway.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class Database;

// A test run kept answer by answer in the sitting tables of a data directory, so that a run
// cut short resumes, and a finished run is a second copy of its result, in the way that the
// data directory keeps them (SittingWay). Without the tables nothing is kept and nothing is
// said: begin gives an empty uuid, the other calls on it do nothing, and finish stores the
// res row alone.
//
// Times are the engine's: the PC's clock (UTC) on files, the server's on a server, so that
// every PC of a room judges "not seen for 30 s" by one clock.
//
// Every failure throws DatabaseError with the engine's text.
class SittingStore
{
public:
    explicit SittingStore(Database &db);
    ~SittingStore();
    SittingStore(const SittingStore &) = delete;
    SittingStore &operator=(const SittingStore &) = delete;

    // Whether this data directory has the sitting tables.
    bool kept() const { return m_way->kept(); }

    // Inserts the running sitting, seen now; returns its uuid.
    QString begin(const SittingStart &start);
    // Commits the answer before it returns, and returns the verdict that counts: on files the
    // model's own, on a server that runs its sittings itself the server's. The same answer given
    // again at its place stores nothing twice; another answer at a place already answered throws.
    bool recordAnswer(const QString &uuid, const SittingAnswer &answer);
    // Marks the sitting seen now; returns the extra minutes the teacher granted.
    int heartbeat(const QString &uuid);
    // Stores the res row and the sitting's finish, in one transaction, or res first where it
    // keeps the sittings whose rows it holds; a sitting whose row res holds already stores
    // nothing more. A server that grades returns its count and grade, which in exam mode are
    // the only ones known. When that fails (res locked, read-only, full),
    // the sitting's finish is stored alone where it can be, still waiting for its row, and the
    // engine's error is thrown: the caller keeps the row, with the uuid, in the result spool,
    // and whichever comes first, the spool's move or `testdb recover`, stores it once.
    std::optional<ServerGrade> finish(const QString &uuid, const ResultRow &row);
    // Whether the sitting runs in the exam mode of a room's server, as its begin or its
    // resume was told: no answer's verdict and no count is known before the finish.
    bool runsExam(const QString &uuid) const;
    // Stores the row in res unless its sitting's row is there already, and marks it stored,
    // in one transaction; returns whether it stored the row. A row without its sitting is
    // stored too.
    bool storeResult(const QString &uuid, const ResultRow &row);
    // The finished sittings whose row res lacks, oldest first.
    QList<UnstoredResult> unstoredResults() const;
    // "Выход" during the test, or "No" to a resume: abandoned, nothing stored in res.
    void abandon(const QString &uuid);
    // The newest interrupted sitting of this person and test: running, and not seen for 30 s,
    // or begun on this PC by a program that has ended (on files its lock tells, at once). It
    // is claimed as it is found (marked seen now), so that no other copy of the program
    // finds it meanwhile; the caller keeps it seen while it asks, then resumes it (and keeps
    // it seen) or abandons it.
    std::optional<StoredSitting> findInterrupted(
        const QString &surname, const QString &firstname, qint32 testid);

    // A running sitting not seen for this long was interrupted.
    static constexpr int interruptedAfterSeconds = 30;

    // Checks the whole sitting file of db, every page, when db has one: the program does not
    // start on a damaged one. Throws DatabaseError naming the file and the fix.
    static void requireWholeFile(const Database &db);

private:
    // The way of the sitting's data directory; the way of none for a run without a sitting.
    SittingWay &wayOf(const QString &uuid) const;

    std::unique_ptr<SittingWay> m_way;
    std::unique_ptr<NoSittings> m_none;
};
