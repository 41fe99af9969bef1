#pragma once

#include "catalogue/resultrow.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Database;
class SpoolTarget;

// Result rows that res refused (locked past the busy timeout, read-only, disk full), kept
// until they can be stored. A kept row lives in memory and in a small SQLite file in the
// user's own data location, keyed by the data directory's absolute path, so that a row
// outlives the process and two data directories never exchange rows.
//
// On files, a row leaves the file and enters res in one transaction over both files, so that
// no kill at any moment can leave it both stored and still kept. That holds only with the
// spool as the main database of the connection and both files in a rollback-journal mode:
// SQLite then commits across them through a super-journal.
//
// A spool file that SQLite finds damaged is renamed under a dated name beside it, never
// deleted, and a new one is made.
//
// On a server no transaction spans the spool file and res. Every kept row gets a unique token
// when it is kept; the move stores the token with the row and skips a row whose token res
// already holds, and only then drops the row from the spool. A move killed between the two
// is repeated at the next try and stores nothing the second time.
class ResultSpool
{
public:
    // Rows of the data directory dataDir, kept in the file spoolFile.
    explicit ResultSpool(const QString &dataDir, QString spoolFile = defaultFile());
    ~ResultSpool();

    // The spool file in the user's own data location.
    static QString defaultFile();

    // Keeps a row that res refused, and with it the finish of its sitting when it has one
    // (the sitting's uuid). The row is in memory at once; throws when the spool file cannot
    // take it as well. A sitting's row is kept once however often it is kept, and stored once
    // however it reaches res: its move stores it only while the sitting's row is not there.
    void keep(const ResultRow &row, const QString &sitting = {});

    // Stores every kept row of this data directory in res, each exactly once, waiting up to
    // waitMs for another program's lock; rows held in memory go to the file first when res
    // refuses them. Returns how many rows it stored. Throws at the first row that cannot be
    // stored; that row and the rows after it stay kept. When neither res nor the file takes
    // a row held in memory, the text gives both reasons.
    int storeKept(int waitMs);

    // Whether rows of this data directory are kept, in memory or in the file.
    bool holdsRows() const;
    // Whether rows are held in memory alone, because the file could not take them: they are
    // lost when the program ends.
    bool holdsRowsInMemory() const { return !m_unfiled.empty(); }

    // Runs notify with the new name of a damaged spool file once it has been set aside.
    void whenSetAside(std::function<void(const QString &keptAs)> notify);

    const QString &file() const { return m_file; }

    // A kept row, its token, and its sitting's uuid (empty for none; then a token of its
    // own, else the sitting's uuid).
    struct KeptRow
    {
        ResultRow row;
        QString token;
        QString sitting;
    };

private:
    std::unique_ptr<Database> openSpool(const QStringList &tables, int waitMs) const;
    void setAsideDamaged(int waitMs) const;
    void fileUnfiled(int waitMs);
    int moveFiled(int waitMs);

    QString m_dataDir;
    QString m_dataKey; // the data directory's absolute path
    QString m_file;
    std::unique_ptr<const SpoolTarget> m_target; // the server or the files, as dataDir names
    std::vector<KeptRow> m_unfiled; // kept in memory only: the file could not take them
    std::function<void(const QString &)> m_notifySetAside;
};
