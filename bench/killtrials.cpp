// Kill trials: a copy of the program takes tests in a loop on one data directory and is
// killed with SIGKILL at a random moment: during its start-up (where it meets, and rolls
// back, a hot journal that an earlier kill left), while it completes a test, or after.
//
// Right after each kill res.db and res.db-journal are copied byte for byte, before anything
// opens them, and the copy is judged in a folder of its own; the data directory itself is
// never opened here, so the next trial's copy of the program is what meets the journal.
// The judge runs SQLite's integrity check and reads every row of every trial so far, all
// seven columns: a result the copy reported stored must be there exactly once; a result
// whose completion was killed once or not at all, never twice, never torn, and once a judge
// has seen which, every later look must agree. A last copy runs to its end without a kill,
// so that the program's own roll-back of the last kill is judged too.
//
//   killtrials [--trials N] [--seed S]
#include "copies/bulkdata.h"
#include "support/fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString subject = QStringLiteral("Физика");
const QString topic = QStringLiteral("Механика");
const QString testName = QStringLiteral("Кинематика");
const QString grade = QStringLiteral("5"); // the test's one question, answered right
const QString driverFirstName = QStringLiteral("Копия"); // the copy driver's "complete" name
const QString resFile = QStringLiteral("res.db");
const QString journalFile = QStringLiteral("res.db-journal");
constexpr int maxTarget = 3; // a kill after a "completing" line comes in test 1, 2 or 3

const QString integrityCheck = QStringLiteral("pragma integrity_check");
const QString countRows = QStringLiteral("select count(*) from res");
const QString allRows = QStringLiteral(
    "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res order by rowid");

QString surnameOf(int trial)
{
    return QStringLiteral("Опыт %1").arg(trial);
}

QString today()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

qint64 usSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1000;
}

// The median; `none` when there are no values yet.
qint64 median(std::vector<qint64> values, qint64 none = 0)
{
    if (values.empty())
        return none;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
}

// When a trial kills its copy: `delayUs` after the copy's start, after its line
// "completing target" was read, or after it was first seen writing res.db while rolling back
// a hot journal (a roll-back takes well under a millisecond, far less than a start-up
// varies, so only watching the file lands a kill inside it).
struct Plan
{
    enum class From { start, completing, rollBackWrite };
    From from = From::start;
    qint64 delayUs = 0;
    int target = 0;
};

// What a copy printed and how long its steps took as seen from here.
struct Run
{
    std::vector<QByteArray> lines; // in order, those drained after the kill included
    qint64 startUpUs = -1; // start to "completing 1", when that line came before the kill
    qint64 rolledBackUs = -1; // start to the hot journal's removal, when seen before the kill
    std::vector<qint64> completionsUs; // "completing N" to "stored N", both before the kill
    bool crashed = false; // ended by a signal, ours or another
    int exitCode = 0; // the signal when crashed

    bool killed() const { return crashed && exitCode == SIGKILL; }
};

void finish(QProcess &copy, Run &run)
{
    copy.waitForFinished();
    run.crashed = copy.exitStatus() == QProcess::CrashExit;
    run.exitCode = copy.exitCode();
    while (copy.canReadLine() || copy.bytesAvailable() > 0)
        run.lines.push_back(copy.readLine().trimmed());
}

// Size and time of the last change of a file, to nanoseconds.
struct FileStamp
{
    off_t size = 0;
    timespec modified {};

    bool operator==(const FileStamp &o) const
    {
        return size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return { status.st_size, status.st_mtim };
}

// res.db and res.db-journal as they lie, byte for byte, before anything opens them.
struct Snapshot
{
    FileStamp dbStamp;
    QByteArray db;
    QByteArray journal;
    bool hasJournal = false;

    // Only a journal whose header carries its magic number is rolled back; SQLite writes
    // the magic once the journal's records are synced, just before it writes the database.
    bool hotJournal() const
    {
        static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
        return hasJournal && journal.startsWith(magic);
    }
};

void startCopy(QProcess &copy, const QStringList &arguments, const QString &runtimeDir)
{
    copy.setProgram(QStringLiteral(COPYDRIVER_EXE));
    copy.setArguments(arguments);
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    copy.setProcessEnvironment(environment);
    copy.start();
    if (!copy.waitForStarted())
        qFatal("cannot start %s", COPYDRIVER_EXE);
}

// Waits up to 20 s for output; while the hot journal that an earlier kill left is there,
// looks every millisecond for its removal, the end of the copy's roll-back.
bool waitForOutput(
    QProcess &copy, const QString &journal, const QElapsedTimer &sinceStart, Run &run)
{
    QDeadlineTimer deadline(20000);
    while (run.rolledBackUs < 0 && !deadline.hasExpired()) {
        if (!QFile::exists(journal))
            run.rolledBackUs = usSince(sinceStart);
        else if (copy.waitForReadyRead(1))
            return true;
    }
    return copy.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
}

// Spins until the file has changed since `before` or the journal is gone, 5 s at most.
void waitForWrite(const QString &path, const FileStamp &before, const QString &journal)
{
    QDeadlineTimer deadline(5000);
    while (stampOf(path) == before && QFile::exists(journal) && !deadline.hasExpired())
        ;
}

// Runs a copy in its loop and kills it as planned; watchRollBack: the data directory holds
// a hot journal, whose end is timed.
Run runAndKill(const QString &dataDir, const QString &surname, const Plan &plan, bool watchRollBack,
    const QString &runtimeDir)
{
    const FileStamp dbBefore = stampOf(dataDir + QLatin1Char('/') + resFile);
    const QString journal = dataDir + QLatin1Char('/') + journalFile;
    Run run;
    if (!watchRollBack)
        run.rolledBackUs = 0; // nothing to watch for
    QProcess copy;
    startCopy(copy, { QStringLiteral("loop"), dataDir, surname }, runtimeDir);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceAnchor = sinceStart;
    QElapsedTimer sinceCompleting;
    const QByteArray anchorLine = "completing " + QByteArray::number(plan.target);
    bool anchored = plan.from != Plan::From::completing;
    if (plan.from == Plan::From::rollBackWrite) {
        waitForWrite(dataDir + QLatin1Char('/') + resFile, dbBefore, journal);
        sinceAnchor.start();
    }
    while (!anchored && copy.state() == QProcess::Running) {
        if (!copy.canReadLine() && !waitForOutput(copy, journal, sinceStart, run))
            break;
        while (!anchored && copy.canReadLine()) {
            const QByteArray line = copy.readLine().trimmed();
            run.lines.push_back(line);
            if (line == "completing 1")
                run.startUpUs = usSince(sinceStart);
            if (line.startsWith("completing "))
                sinceCompleting.start();
            if (line.startsWith("stored "))
                run.completionsUs.push_back(usSince(sinceCompleting));
            if (line == anchorLine) {
                sinceAnchor.start();
                anchored = true;
            }
        }
    }
    while (usSince(sinceAnchor) < plan.delayUs)
        ; // a sleep would be far coarser than the moments aimed at
    copy.kill();
    finish(copy, run);
    return run;
}

// Runs a copy that takes one test and ends by itself.
Run runToEnd(const QString &dataDir, const QString &surname, const QString &runtimeDir)
{
    Run run;
    QProcess copy;
    startCopy(copy, { QStringLiteral("complete"), dataDir, surname }, runtimeDir);
    if (!copy.waitForFinished(60000)) {
        run.lines.push_back("message hung: no end within 60 s");
        copy.kill();
    }
    finish(copy, run);
    return run;
}

Snapshot takeSnapshot(const QString &dataDir)
{
    Snapshot s;
    s.dbStamp = stampOf(dataDir + QLatin1Char('/') + resFile);
    s.db = readAll(dataDir + QLatin1Char('/') + resFile);
    const QString journal = dataDir + QLatin1Char('/') + journalFile;
    s.hasJournal = QFile::exists(journal);
    if (s.hasJournal)
        s.journal = readAll(journal);
    return s;
}

// Writes the snapshot into dir under the files' own names, so that SQLite finds the journal.
void writeSnapshot(const Snapshot &s, const QString &dir)
{
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir))
        qFatal("cannot make %s", qPrintable(dir));
    writeAll(dir + QLatin1Char('/') + resFile, s.db);
    if (s.hasJournal)
        writeAll(dir + QLatin1Char('/') + journalFile, s.journal);
}

struct Verdict
{
    QString problem; // the engine's error, or what the integrity check said
    QList<QStringList> rows;
    qint64 count = -1;
};

QSqlQuery execute(QSqlDatabase &db, const QString &statement, Verdict &v)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        v.problem += statement + QStringLiteral(": ") + q.lastError().text();
    return q;
}

// Opens a copy of res.db (rolling back its journal, if hot) and reads it.
Verdict judge(const QString &dbPath)
{
    const QString name = QUuid::createUuid().toString();
    Verdict v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(dbPath), qPrintable(db.lastError().text()));
        QSqlQuery integrity = execute(db, integrityCheck, v);
        QString verdict;
        while (integrity.next())
            verdict += integrity.value(0).toString();
        if (verdict != QLatin1String("ok"))
            v.problem += QStringLiteral("integrity check: ") + verdict;
        QSqlQuery count = execute(db, countRows, v);
        if (count.next())
            v.count = count.value(0).toLongLong();
        QSqlQuery rows = execute(db, allRows, v);
        while (rows.next()) {
            QStringList row;
            for (int column = 0; column < 7; ++column)
                row << rows.value(column).toString();
            v.rows << row;
        }
        if (rows.lastError().isValid())
            v.problem += allRows + QStringLiteral(": ") + rows.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

// Every result that the trials so far may have left, how often it may be there, and the
// dates it may bear (those of its trial's start and end).
class Ledger
{
public:
    enum class Expect { once, onceOrNone, none };

    void expect(
        const QString &surname, const QString &name, Expect e, const std::set<QString> &dates)
    {
        m_expected[{ surname, name }] = { e, dates };
    }

    // A completion the copy announced: stored once if it said so, else perhaps.
    void addRun(const QString &surname, const Run &run, const std::set<QString> &dates)
    {
        for (const QByteArray &line : run.lines) {
            if (line.startsWith("completing "))
                expect(surname, QString::fromUtf8(line.mid(11)), Expect::onceOrNone, dates);
            if (line.startsWith("stored "))
                expect(surname, QString::fromUtf8(line.mid(7)), Expect::once, dates);
        }
    }

    bool isKept(const QString &surname, const QString &name) const
    {
        const auto it = m_expected.find({ surname, name });
        return it != m_expected.end() && it->second.expect == Expect::once;
    }

    // The first fault of the rows, empty when there is none; on none, every "once or not at
    // all" becomes what was found, which every later look must show again.
    QString check(const Verdict &v)
    {
        std::map<Key, int> seen;
        for (const QStringList &row : v.rows) {
            const Key key { row[0], row[1] };
            const auto entry = m_expected.find(key);
            if (entry == m_expected.end())
                return QStringLiteral("row %1 / %2 was never completed").arg(row[0], row[1]);
            if (row.mid(2, 4) != QStringList { grade, subject, topic, testName }
                || !entry->second.dates.count(row[6]))
                return QStringLiteral("torn row: ") + row.join(QStringLiteral(" | "));
            ++seen[key];
        }
        for (const auto &[key, entry] : m_expected) {
            const Expect expected = entry.expect;
            const int n = seen[key];
            const bool fits = expected == Expect::once ? n == 1
                : expected == Expect::none             ? n == 0
                                                       : n <= 1;
            if (!fits)
                return QStringLiteral("row %1 / %2 is there %3 times, expected %4")
                    .arg(key.first, key.second)
                    .arg(n)
                    .arg(expected == Expect::once      ? QStringLiteral("once")
                            : expected == Expect::none ? QStringLiteral("never")
                                                       : QStringLiteral("at most once"));
        }
        if (v.count != v.rows.size())
            return QStringLiteral("count(*) says %1, %2 rows read").arg(v.count).arg(v.rows.size());
        for (auto &[key, entry] : m_expected)
            if (entry.expect == Expect::onceOrNone)
                entry.expect = seen[key] == 1 ? Expect::once : Expect::none;
        return {};
    }

private:
    using Key = std::pair<QString, QString>;
    struct Entry
    {
        Expect expect = Expect::none;
        std::set<QString> dates;
    };
    std::map<Key, Entry> m_expected;
};

// The last "completing N" or "stored N" line the copy printed, empty when none.
QByteArray lastProgress(const Run &run)
{
    QByteArray last;
    for (const QByteArray &line : run.lines)
        if (line.startsWith("completing ") || line.startsWith("stored "))
            last = line;
    return last;
}

// Where the kill fell, from the last progress line the copy printed and the files it left.
QString phaseOf(const Run &run, const Snapshot &before, const Snapshot &s)
{
    const QByteArray last = lastProgress(run);
    if (last.isEmpty()) {
        if (!before.hotJournal())
            return QStringLiteral("start-up, no hot journal to roll back");
        if (!s.hasJournal)
            return QStringLiteral("start-up, after the roll-back");
        // Nothing but the roll-back writes to res.db at start-up.
        return s.dbStamp == before.dbStamp
            ? QStringLiteral("start-up, hot journal not yet rolled back")
            : QStringLiteral("start-up, roll-back under way");
    }
    if (last.startsWith("stored "))
        return QStringLiteral("after a stored line");
    if (!s.hasJournal)
        return QStringLiteral("completion, outside the write");
    return s.hotJournal() ? QStringLiteral("completion, writing the database")
                          : QStringLiteral("completion, writing the journal");
}

QString messagesOf(const Run &run)
{
    QStringList messages;
    for (const QByteArray &line : run.lines)
        if (line.startsWith("message"))
            messages << QString::fromUtf8(line);
    return messages.join(QStringLiteral("; "));
}

// A trial's fault, empty when there is none: what the copy reported, how it ended, and
// what the judge found; settles the ledger when there is none.
QString fault(const Run &run, bool killExpected, const Verdict &v, Ledger &ledger)
{
    if (const QString messages = messagesOf(run); !messages.isEmpty())
        return messages;
    if (run.crashed && !(killExpected && run.killed()))
        return QStringLiteral("the copy died of signal %1").arg(run.exitCode);
    if (!run.crashed && (killExpected || run.exitCode != 0))
        return QStringLiteral("the copy ended by itself with code %1").arg(run.exitCode);
    if (!v.problem.isEmpty())
        return v.problem;
    return ledger.check(v);
}

// What the trials so far have seen, from which the moments are drawn: the times from a
// copy's start to its "completing 1" and to the end of its roll-back of a hot journal, the
// completions ("completing N" to "stored N"), and the delays after "completing N" whose kill
// left a hot journal.
struct Pace
{
    std::vector<qint64> startUps;
    std::vector<qint64> rollBacks;
    std::vector<qint64> completions;
    std::vector<qint64> hotDelays;

    // A roll-back happens only at start-up after a kill in the short span in which the
    // journal is hot. So after such a kill half of the trials aim at the roll-back (at its
    // first write, or around its usual end), and half of the kills after a "completing"
    // line aim near a delay that has left a hot journal before.
    Plan draw(std::mt19937 &random, bool hotJournalLeft) const
    {
        const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
        const auto between = [&](qint64 from, qint64 to) {
            return std::uniform_int_distribution<qint64>(std::max<qint64>(0, from), to)(random);
        };
        using From = Plan::From;
        if (hotJournalLeft && chance(0.25))
            return { From::rollBackWrite, between(0, 100) };
        if (hotJournalLeft && chance(1.0 / 3)) {
            const qint64 end = median(rollBacks, median(startUps, 50000));
            return { From::start, between(end * 3 / 4, end * 11 / 10) };
        }
        if (chance(0.2))
            return { From::start, between(0, median(startUps, 50000) * 3 / 2) };
        const int target = std::uniform_int_distribution<int>(1, maxTarget)(random);
        if (!hotDelays.empty() && chance(0.5)) {
            const qint64 near
                = hotDelays[std::uniform_int_distribution<size_t>(0, hotDelays.size() - 1)(random)];
            return { From::completing, between(near - 250, near + 250), target };
        }
        return { From::completing, between(0, 2 * median(completions, 3000)), target };
    }

    void add(const Plan &plan, const Run &run, bool watchedRollBack, bool hotJournalLeft)
    {
        if (run.startUpUs >= 0)
            startUps.push_back(run.startUpUs);
        if (watchedRollBack && run.rolledBackUs >= 0)
            rollBacks.push_back(run.rolledBackUs);
        completions.insert(completions.end(), run.completionsUs.begin(), run.completionsUs.end());
        if (plan.from == Plan::From::completing && hotJournalLeft)
            hotDelays.push_back(plan.delayUs);
    }
};

QString planText(const Plan &plan)
{
    switch (plan.from) {
    case Plan::From::start:
        return QStringLiteral("%1 us after the start").arg(plan.delayUs);
    case Plan::From::completing:
        return QStringLiteral("%1 us after \"completing %2\"").arg(plan.delayUs).arg(plan.target);
    case Plan::From::rollBackWrite:
        return QStringLiteral("%1 us after its roll-back began writing").arg(plan.delayUs);
    }
    return {};
}

void makeDataDir(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    DataDir::createTables(dataDir);
    bulk::addTest(dataDir, subject, topic, testName, 1);
    writeAll(dataDir + QStringLiteral("/option.txt"), noLimits);
}

struct Tally
{
    std::map<QString, int> phases;
    int failures = 0;
    int hotJournals = 0; // snapshots with a journal to roll back
    int coldJournals = 0; // with a journal not yet synced, which nothing rolls back
    int keptUnreported = 0; // committed, killed before its "stored" line
    qint64 rowsChecked = 0;
    qsizetype lastRows = 0; // rows in the last judgement
};

// Judges the snapshot from a folder of its own, where its journal keeps the name SQLite
// looks for.
Verdict judgeCopy(const Snapshot &s, const QString &judgeDir)
{
    writeSnapshot(s, judgeDir);
    return judge(judgeDir + QLatin1Char('/') + resFile);
}

// Counts a judgement; on a fault prints it and keeps the snapshot as the kill left it.
void record(int trial, const QString &problem, const Verdict &v, const Snapshot &s,
    const QString &root, Tally &tally)
{
    tally.rowsChecked += v.rows.size();
    tally.lastRows = v.rows.size();
    if (problem.isEmpty())
        return;
    ++tally.failures;
    writeSnapshot(s, root + QStringLiteral("/kill-%1").arg(trial));
    std::printf("trial %d FAILED: %s\n", trial, qPrintable(problem));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({ QStringLiteral("trials"), QStringLiteral("Number of kills."),
        QStringLiteral("N"), QStringLiteral("300") });
    options.addOption({ QStringLiteral("seed"), QStringLiteral("Seed of the random moments."),
        QStringLiteral("S") });
    options.process(app);
    const int trials = options.value(QStringLiteral("trials")).toInt();
    const unsigned seed = options.isSet(QStringLiteral("seed"))
        ? options.value(QStringLiteral("seed")).toUInt()
        : std::random_device {}();
    std::mt19937 random(seed);

    QTemporaryDir root;
    const QString dataDir = root.filePath(QStringLiteral("data"));
    const QString judgeDir = root.filePath(QStringLiteral("judge"));
    const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
    makeDataDir(dataDir);
    QDir().mkpath(runtimeDir);
    QFile::setPermissions(
        runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    std::printf("kill trials: %d, seed %u, data in %s\n", trials, seed, qPrintable(dataDir));
    Pace pace;
    Ledger ledger;
    Tally tally;
    QElapsedTimer total;
    total.start();
    for (int trial = 1; trial <= trials; ++trial) {
        const Snapshot before = takeSnapshot(dataDir);
        const Plan plan = pace.draw(random, before.hotJournal());
        const QString surname = surnameOf(trial);
        std::set<QString> dates { today() };
        const Run run = runAndKill(dataDir, surname, plan, before.hotJournal(), runtimeDir);
        dates.insert(today());
        const Snapshot after = takeSnapshot(dataDir);
        ledger.addRun(surname, run, dates);
        const Verdict v = judgeCopy(after, judgeDir);
        record(trial, fault(run, true, v, ledger), v, after, root.path(), tally);

        pace.add(plan, run, before.hotJournal(), after.hotJournal());
        const QString phase = phaseOf(run, before, after);
        ++tally.phases[phase];
        tally.hotJournals += after.hotJournal() ? 1 : 0;
        tally.coldJournals += after.hasJournal && !after.hotJournal() ? 1 : 0;
        const bool keptUnreported = phase == QLatin1String("completion, outside the write")
            && ledger.isKept(surname, QString::fromUtf8(lastProgress(run).mid(11)));
        tally.keptUnreported += keptUnreported ? 1 : 0;
        const QString rollBack = before.hotJournal() && run.rolledBackUs >= 0
            ? QStringLiteral(", roll-back ended %1 us after the start").arg(run.rolledBackUs)
            : QString();
        std::printf("trial %3d: killed %s: %s%s%s\n", trial, qPrintable(planText(plan)),
            qPrintable(phase), qPrintable(rollBack),
            keptUnreported ? ", row committed before its stored line" : "");
        std::fflush(stdout);
    }

    // One more copy meets what the last kill left and takes a test to its end, which leaves
    // no journal.
    const QString lastSurname = surnameOf(trials + 1);
    std::set<QString> dates { today() };
    const Run last = runToEnd(dataDir, lastSurname, runtimeDir);
    dates.insert(today());
    const Snapshot after = takeSnapshot(dataDir);
    ledger.expect(lastSurname, driverFirstName, Ledger::Expect::once, dates);
    const Verdict v = judgeCopy(after, judgeDir);
    QString problem = fault(last, false, v, ledger);
    if (problem.isEmpty() && after.hasJournal)
        problem = QStringLiteral("a journal is left after a test taken to its end");
    record(trials + 1, problem, v, after, root.path(), tally);

    std::printf("\ntrials %d, failures %d, %.1f s in all\n", trials, tally.failures,
        total.nsecsElapsed() / 1e9);
    std::printf("kills by phase:\n");
    for (const auto &[phase, count] : tally.phases)
        std::printf("  %-42s %d\n", qPrintable(phase), count);
    std::printf("journal left by a kill: hot %d times, not yet synced %d times; row committed "
                "but killed before its stored line %d times\n",
        tally.hotJournals, tally.coldJournals, tally.keptUnreported);
    std::printf("rows checked %lld, all seven columns, in %d judgements; rows at the end %lld\n",
        static_cast<long long>(tally.rowsChecked), trials + 1,
        static_cast<long long>(tally.lastRows));
    std::printf("as seen from outside, medians: start-up %lld us, end of a roll-back %lld us "
                "after the start (%zu seen), completion %lld us\n",
        static_cast<long long>(median(pace.startUps)),
        static_cast<long long>(median(pace.rollBacks)), pace.rollBacks.size(),
        static_cast<long long>(median(pace.completions)));
    root.setAutoRemove(tally.failures == 0); // the data and snapshots of a failure stay
    return tally.failures == 0 ? 0 : 1;
}
