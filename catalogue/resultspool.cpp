#include "catalogue/resultspool.h"

#include "catalogue/database.h"
#include "catalogue/gradedsittings.h"
#include "catalogue/schema.h"
#include "catalogue/tablesittings.h"
#include "common/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <memory>

namespace {

const QString createSpool
    = QStringLiteral("create table if not exists spool (id integer primary key, "
                     "datadir text not null, sirname text, name text, mark text, predmet text, "
                     "tema text, nazvanie text, datetest date, token text not null unique, "
                     "sitting text)");
// A spool file made before rows could belong to a sitting.
const QString hasSittingColumn
    = QStringLiteral("select count(*) from pragma_table_info('spool') where name = 'sitting'");
const QString addSittingColumn = QStringLiteral("alter table spool add column sitting text");
// A sitting's row is kept under the sitting's uuid as its token: kept twice, it is kept once.
const QString keepRow = QStringLiteral(
    "insert into spool (datadir,sirname,name,mark,predmet,tema,nazvanie,datetest,token,sitting) "
    "values (?,?,?,?,?,?,?,?,?,?) on conflict (token) do nothing");
const QString keptRow = QStringLiteral("select sirname,name,mark,predmet,tema,nazvanie,datetest,"
                                       "token,sitting from spool where id = ?");
const QString keptIds = QStringLiteral("select id from spool where datadir = ? order by id");
const QString countKept = QStringLiteral("select count(*) from spool where datadir = ?");
const QString dropRow = QStringLiteral("delete from spool where id = ?");
const QString fullSync = QStringLiteral("pragma main.synchronous = full");
const QString checkSpool = QStringLiteral("pragma main.quick_check");
const QString inMemory = QStringLiteral(":memory:");

QVariantList valuesOf(const ResultSpool::KeptRow &kept)
{
    return resultValues(kept.row) << kept.token;
}

ResultSpool::KeptRow keptFrom(const QSqlQuery &query)
{
    return { { query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                 query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                 query.value(6).toDate() },
        query.value(7).toString(), query.value(8).toString() };
}

QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Whether SQLite finds the main file of the connection damaged (or no database at all). Any
// other failure, a lock above all, throws: only a file that SQLite calls damaged is set aside.
bool damaged(const Database &spool)
{
    QSqlQuery check(spool.connection());
    if (check.exec(checkSpool)) {
        const bool sound = check.next() && check.value(0).toString() == QLatin1String("ok");
        if (!check.lastError().isValid())
            return !sound;
    }
    const QSqlError error = check.lastError();
    if (isDamage(error))
        return true;
    throw DatabaseError(engineText(error));
}

bool fileDamaged(const QString &file, const QString &dataDir, int waitMs)
{
    if (!QFileInfo::exists(file))
        return false;
    return damaged(Database(file, dataDir, {}, waitMs));
}

// FILE's name with "-damaged-" and the date and time before its suffix, unused so far.
QString datedName(const QString &file)
{
    const QFileInfo info(file);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
        + QStringLiteral("-damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = stem + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QStringLiteral("-%1").arg(n) + suffix;
    return name;
}

QSqlQuery run(const Database &db, const QString &statement, const QVariantList &values = {})
{
    return execBound(db.connection(), statement, values);
}

QString absoluteDir(const QString &dataDir)
{
    const QFileInfo info(dataDir);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

// Where the kept rows of a data directory go: its server or its files, chosen once by what
// the data directory names.
class SpoolTarget
{
public:
    static std::unique_ptr<const SpoolTarget> of(const QString &dataDir);
    virtual ~SpoolTarget() = default;

    // The tables of the data directory that the spool's connection attaches to move rows.
    virtual QStringList attachedToMove() const = 0;
    // Stores rows that never reached the spool file, dropping each from rows once stored.
    virtual int storeUnfiled(std::vector<ResultSpool::KeptRow> &rows, int waitMs) const = 0;
    // Moves the rows of ids out of the spool, whose connection attaches attachedToMove().
    virtual int moveFiled(Database &spool, const std::vector<qint64> &ids) const = 0;
};

namespace {

// A server: no transaction spans the spool file and res, so a row's token, or its sitting's
// row, keeps it from being stored twice.
class ServerTarget : public SpoolTarget
{
public:
    explicit ServerTarget(QString dataDir)
        : m_dataDir(std::move(dataDir))
    {
    }

    QStringList attachedToMove() const override { return {}; }

    int storeUnfiled(std::vector<ResultSpool::KeptRow> &rows, int) const override
    {
        const auto server = connect();
        const bool sittings = keepsSittings(*server);
        int stored = 0;
        while (!rows.empty()) {
            stored += store(*server, sittings, rows.front());
            rows.erase(rows.begin());
        }
        return stored;
    }

    int moveFiled(Database &spool, const std::vector<qint64> &ids) const override
    {
        const auto server = connect();
        const bool sittings = keepsSittings(*server);
        int stored = 0;
        for (const qint64 id : ids) {
            QSqlQuery query = run(spool, keptRow, { id });
            if (!query.next()) {
                if (query.lastError().isValid())
                    throw DatabaseError(engineText(query.lastError()));
                continue; // another copy moved it meanwhile
            }
            const ResultSpool::KeptRow kept = keptFrom(query);
            query.finish();
            stored += store(*server, sittings, kept);
            run(spool, dropRow, { id });
        }
        return stored;
    }

private:
    // The server, connected afresh for one attempt.
    std::unique_ptr<Database> connect() const
    {
        return std::make_unique<Database>(
            m_dataDir, QStringList { QStringLiteral("res") }, Database::Access::Program);
    }

    // Whether the server keeps sittings: in tables that this role writes, or through its own
    // functions on a room's server that grades.
    static bool keepsSittings(const Database &server)
    {
        return server.reaches(QStringLiteral("sitting")) || GradedSittings::runBy(server);
    }

    // Stores a kept row, a sitting's with the sitting's finish; false when res holds it
    // already (a move killed before it dropped the row from the spool stored it). Running it
    // again after a lost connection stores nothing twice.
    static bool store(Database &server, bool sittings, const ResultSpool::KeptRow &kept)
    {
        if (!sittings || kept.sitting.isEmpty())
            return storeResultRow(server, kept.row, kept.token, Database::Rerun::Allowed);
        // A room's server that grades stores the row itself, once its own grade agrees (in
        // exam mode with its own grade).
        if (GradedSittings::runBy(server))
            return GradedSittings(server).finishGraded(kept.sitting, kept.row.mark).has_value();
        TransactionGuard transaction(server);
        const bool stored = TableSittings::storeResultWithin(server, kept.sitting, kept.row);
        transaction.commit();
        return stored;
    }

    QString m_dataDir;
};

// The data directory's files: a row leaves the spool and enters res in one transaction over
// both files, with its sitting's finish when the data directory keeps sittings.
class FilesTarget : public SpoolTarget
{
public:
    explicit FilesTarget(QString dataDir)
        : m_dataDir(std::move(dataDir))
    {
    }

    QStringList attachedToMove() const override
    {
        QStringList tables { QStringLiteral("res") };
        if (keepsSittings())
            tables << QString::fromLatin1(schema::sittingFile);
        return tables;
    }

    int storeUnfiled(std::vector<ResultSpool::KeptRow> &rows, int waitMs) const override
    {
        const bool sittings = keepsSittings();
        const Database results(inMemory, m_dataDir, { QStringLiteral("res") }, waitMs);
        int stored = 0;
        while (!rows.empty()) {
            const ResultSpool::KeptRow &kept = rows.front();
            stored += sittings && !kept.sitting.isEmpty() ? storeWithSitting(kept)
                                                          : storeResultRow(results, kept.row);
            rows.erase(rows.begin());
        }
        return stored;
    }

    int moveFiled(Database &spool, const std::vector<qint64> &ids) const override
    {
        const bool sittings = spool.attaches(QString::fromLatin1(schema::sittingFile));
        int stored = 0;
        for (const qint64 id : ids) {
            // Immediate: both files are locked for writing before the row is read, so that two
            // copies moving the same row one after the other cannot both insert it.
            TransactionGuard move(spool);
            stored += moveOne(spool, id, sittings);
            run(spool, dropRow, { id });
            move.commit();
        }
        return stored;
    }

private:
    bool keepsSittings() const
    {
        return QFileInfo::exists(
            schema::filePath(m_dataDir, QString::fromLatin1(schema::sittingFile)));
    }

    // On a connection of its own, so that the sitting file and res commit together.
    bool storeWithSitting(const ResultSpool::KeptRow &kept) const
    {
        Database files(m_dataDir,
            { QString::fromLatin1(schema::sittingFile), QStringLiteral("res") },
            Database::Access::Write);
        TransactionGuard transaction(files);
        const bool stored = TableSittings::storeResultWithin(files, kept.sitting, kept.row);
        transaction.commit();
        return stored;
    }

    // Moves one kept row inside the spool's transaction; 0 when it was moved meanwhile or its
    // sitting's row is in res already.
    static int moveOne(Database &spool, qint64 id, bool sittings)
    {
        QSqlQuery query = run(spool, keptRow, { id });
        if (!query.next()) {
            spool.finishRead(query);
            return 0; // another copy has moved it meanwhile
        }
        const ResultSpool::KeptRow kept = keptFrom(query);
        query.finish();
        if (sittings && !kept.sitting.isEmpty())
            return TableSittings::storeResultWithin(spool, kept.sitting, kept.row);
        return storeResultRow(spool, kept.row);
    }

    QString m_dataDir;
};

} // namespace

std::unique_ptr<const SpoolTarget> SpoolTarget::of(const QString &dataDir)
{
    if (Database::namesServer(dataDir))
        return std::make_unique<ServerTarget>(dataDir);
    return std::make_unique<FilesTarget>(dataDir);
}

ResultSpool::ResultSpool(const QString &dataDir, QString spoolFile)
    : m_dataDir(dataDir)
    , m_dataKey(absoluteDir(dataDir))
    , m_file(std::move(spoolFile))
    , m_target(SpoolTarget::of(dataDir))
{
}

ResultSpool::~ResultSpool() = default;

QString ResultSpool::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/spool.db");
}

void ResultSpool::keep(const ResultRow &row, const QString &sitting)
{
    m_unfiled.push_back({ row, sitting.isEmpty() ? newToken() : sitting, sitting });
    fileUnfiled(Database::busyTimeoutMs);
}

int ResultSpool::storeKept(int waitMs)
{
    if (!m_unfiled.empty()) {
        try {
            fileUnfiled(waitMs);
        } catch (const Failure &unfilable) {
            // The file still cannot take them: rows that were never filed go straight to res.
            try {
                return m_target->storeUnfiled(m_unfiled, waitMs);
            } catch (const Failure &refused) {
                throw DatabaseError(refused.text() + QLatin1Char('\n') + unfilable.text());
            }
        }
    }
    return moveFiled(waitMs);
}

bool ResultSpool::holdsRows() const
{
    if (!m_unfiled.empty())
        return true;
    if (!QFileInfo::exists(m_file))
        return false;
    const auto spool = openSpool({}, Database::busyTimeoutMs);
    QSqlQuery count = run(*spool, countKept, { m_dataKey });
    if (!count.next())
        throw DatabaseError(engineText(count.lastError()));
    return count.value(0).toInt() > 0;
}

void ResultSpool::whenSetAside(std::function<void(const QString &)> notify)
{
    m_notifySetAside = std::move(notify);
}

// The spool file as the main database of a connection of its own for one attempt, made with
// its table when missing; with the data directory's res attached when rows are to move. Every
// attempt opens the files afresh, so that a file whose mode was restored in the meantime is
// opened for writing again. A damaged file is set aside first and a new one made.
std::unique_ptr<Database> ResultSpool::openSpool(const QStringList &tables, int waitMs) const
{
    const QString dir = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(dir))
        throw FileError(QStringLiteral("Cannot create directory %1").arg(dir));
    if (fileDamaged(m_file, m_dataDir, waitMs))
        setAsideDamaged(waitMs);
    auto spool = std::make_unique<Database>(m_file, m_dataDir, tables, waitMs);
    spool->execute(createSpool);
    if (spool->scalar(hasSittingColumn) == 0)
        spool->execute(addSittingColumn);
    spool->execute(fullSync);
    return spool;
}

// Renames the damaged file under a dated name beside it: its rows may still be read from it
// by hand, and nothing of it is deleted. A hot journal beside it was rolled back by SQLite
// when the file was checked, as on any open. The lock
// keeps two copies of the program from both renaming: the second finds the file gone, or the
// sound one that the first has made since.
void ResultSpool::setAsideDamaged(int waitMs) const
{
    QLockFile lock(m_file + QStringLiteral(".lock"));
    if (!lock.tryLock(waitMs))
        throw FileError(QStringLiteral("Cannot lock %1.lock").arg(m_file));
    if (!fileDamaged(m_file, m_dataDir, waitMs))
        return;
    const QString keptAs = datedName(m_file);
    if (!QFile::rename(m_file, keptAs))
        throw FileError(
            QStringLiteral("Cannot set the damaged file %1 aside as %2").arg(m_file, keptAs));
    if (m_notifySetAside)
        m_notifySetAside(keptAs);
}

void ResultSpool::fileUnfiled(int waitMs)
{
    const auto spool = openSpool({}, waitMs);
    while (!m_unfiled.empty()) {
        const KeptRow &kept = m_unfiled.front();
        run(*spool, keepRow,
            QVariantList { m_dataKey } + valuesOf(kept)
                << (kept.sitting.isEmpty() ? QVariant() : QVariant(kept.sitting)));
        m_unfiled.erase(m_unfiled.begin());
    }
}

int ResultSpool::moveFiled(int waitMs)
{
    if (!QFileInfo::exists(m_file))
        return 0;
    std::vector<qint64> ids;
    {
        const auto spool = openSpool({}, waitMs);
        QSqlQuery kept = run(*spool, keptIds, { m_dataKey });
        while (kept.next())
            ids.push_back(kept.value(0).toLongLong());
        if (kept.lastError().isValid())
            throw DatabaseError(engineText(kept.lastError()));
    }
    if (ids.empty())
        return 0;
    const auto spool = openSpool(m_target->attachedToMove(), waitMs);
    return m_target->moveFiled(*spool, ids);
}
