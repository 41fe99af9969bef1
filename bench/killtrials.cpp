// Kill trials: a copy of the program completes tests in a loop and is killed with SIGKILL at
// a random moment around a completion. After every kill res.db must pass SQLite's integrity
// check and hold every row whose "stored" line the copy printed, and no row twice.
//
//   killtrials [--trials N] [--seed S]
#include "copies/bulkdata.h"
#include "support/fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
constexpr int maxTarget = 3; // the kill comes around completion 1, 2 or 3 of a copy

struct Trial
{
    int target = 0; // the completion around which the copy is killed
    qint64 delayUs = 0; // after its "completing" line was read
    std::set<int> printed; // numbers of the "stored N" lines
    QStringList messages; // message boxes the copy reported
    std::vector<qint64> completionsUs; // "completing N" to "stored N" read, N before the target
    bool journalLeft = false; // a hot journal was left: the kill came inside the transaction
    bool killed = false; // false: the copy ended or hung before the target completion
};

struct Check
{
    QString integrity;
    std::vector<int> names; // Name of every row of the trial, sorted
};

QString surnameOf(int trial)
{
    return QStringLiteral("Опыт %1").arg(trial);
}

Check check(const QString &resDb, int trial)
{
    const QString name = QUuid::createUuid().toString();
    Check result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(resDb);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=8000"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(resDb));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("pragma integrity_check")))
            result.integrity = q.lastError().text();
        while (q.next())
            result.integrity += q.value(0).toString();
        q.prepare(QStringLiteral("select Name from res where Sirname = ?"));
        q.addBindValue(surnameOf(trial));
        if (!q.exec())
            result.integrity += q.lastError().text();
        while (q.next())
            result.names.push_back(q.value(0).toInt());
        std::sort(result.names.begin(), result.names.end());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// Runs one copy and kills it `delayUs` after it has said it is completing test `target`
// (or once it has printed anything else that ends its loop).
Trial runTrial(const QString &dataDir, int trial, int target, qint64 delayUs)
{
    Trial t;
    t.target = target;
    t.delayUs = delayUs;
    QProcess copy;
    copy.setProgram(QStringLiteral(COPYDRIVER_EXE));
    copy.setArguments({ QStringLiteral("loop"), dataDir, surnameOf(trial) });
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    copy.setProcessEnvironment(environment);
    copy.start();
    if (!copy.waitForStarted())
        qFatal("cannot start %s", COPYDRIVER_EXE);

    const QByteArray completingLine = "completing " + QByteArray::number(target);
    QElapsedTimer sinceCompleting;
    bool killed = false;
    while (!killed && copy.state() == QProcess::Running) {
        if (!copy.canReadLine() && !copy.waitForReadyRead(20000))
            break;
        while (!killed && copy.canReadLine()) {
            const QByteArray line = copy.readLine().trimmed();
            if (line.startsWith("stored ")) {
                t.printed.insert(line.mid(7).toInt());
                t.completionsUs.push_back(sinceCompleting.nsecsElapsed() / 1000);
            }
            if (line.startsWith("message"))
                t.messages << QString::fromUtf8(line);
            if (line.startsWith("completing "))
                sinceCompleting.start();
            if (line == completingLine) {
                while (sinceCompleting.nsecsElapsed() / 1000 < delayUs)
                    ; // a sleep would be far coarser than the completion
                copy.kill();
                killed = true;
            }
        }
    }
    t.killed = killed;
    if (!killed)
        copy.kill();
    copy.waitForFinished();
    // What the copy printed before the kill is still in the pipe.
    while (copy.canReadLine() || copy.bytesAvailable() > 0) {
        const QByteArray line = copy.readLine().trimmed();
        if (line.startsWith("stored "))
            t.printed.insert(line.mid(7).toInt());
        if (line.startsWith("message"))
            t.messages << QString::fromUtf8(line);
    }
    t.journalLeft = QFileInfo::exists(dataDir + QStringLiteral("/res.db-journal"));
    return t;
}

// The rows of the trial are those printed as stored, and perhaps the one under way.
QString fault(const Trial &t, const Check &c)
{
    if (!t.killed)
        return QStringLiteral("the copy ended or hung before completion %1").arg(t.target);
    if (c.integrity != QLatin1String("ok"))
        return QStringLiteral("integrity check: ") + c.integrity;
    if (!t.messages.isEmpty())
        return t.messages.join(QStringLiteral("; "));
    if (std::adjacent_find(c.names.begin(), c.names.end()) != c.names.end())
        return QStringLiteral("a row stored twice");
    const std::set<int> rows(c.names.begin(), c.names.end());
    for (int n : t.printed)
        if (!rows.count(n))
            return QStringLiteral("row %1 was printed as stored but is missing").arg(n);
    const int printedUpTo = t.printed.empty() ? 0 : *t.printed.rbegin();
    for (int n : rows)
        if (n > printedUpTo + 1 || (n <= printedUpTo && !t.printed.count(n)))
            return QStringLiteral("row %1 was never completed").arg(n);
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({ QStringLiteral("trials"), QStringLiteral("Number of kills."),
        QStringLiteral("N"), QStringLiteral("120") });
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
    QDir().mkpath(dataDir);
    DataDir::createTables(dataDir);
    bulk::addTest(dataDir, QStringLiteral("Физика"), QStringLiteral("Механика"),
        QStringLiteral("Кинематика"), 1);
    QFile optionsFile(dataDir + QStringLiteral("/option.txt"));
    if (!optionsFile.open(QIODevice::WriteOnly) || optionsFile.write(noLimits) != noLimits.size())
        qFatal("cannot write the options file");
    optionsFile.close();

    std::printf("kill trials: %d, seed %u, data in %s\n", trials, seed, qPrintable(dataDir));
    // The kill comes up to twice the time a completion takes, measured on the completions
    // before the killed one as the trials go.
    std::vector<qint64> completions { 3000 };
    int failures = 0, beforeStored = 0, afterStored = 0, journals = 0, rowsInFlight = 0;
    qint64 rows = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        std::vector<qint64> sorted = completions;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const qint64 typical = sorted[sorted.size() / 2];
        const int target = std::uniform_int_distribution<int>(1, maxTarget)(random);
        const qint64 delay = std::uniform_int_distribution<qint64>(0, 2 * typical)(random);

        const Trial t = runTrial(dataDir, trial, target, delay);
        const Check c = check(dataDir + QStringLiteral("/res.db"), trial);
        completions.insert(completions.end(), t.completionsUs.begin(), t.completionsUs.end());
        const bool storedSeen = t.printed.count(target) > 0;
        (storedSeen ? afterStored : beforeStored) += 1;
        journals += t.journalLeft ? 1 : 0;
        const bool inFlightStored
            = !storedSeen && std::find(c.names.begin(), c.names.end(), target) != c.names.end();
        rowsInFlight += inFlightStored ? 1 : 0;
        rows += static_cast<qint64>(c.names.size());
        const QString problem = fault(t, c);
        if (!problem.isEmpty()) {
            ++failures;
            std::printf("trial %d FAILED: %s\n", trial, qPrintable(problem));
        }
        std::printf("trial %3d: killed %6lld us after \"completing %d\" (%s); printed %zu, "
                    "rows %zu%s%s\n",
            trial, static_cast<long long>(delay), target,
            storedSeen ? "after its stored line" : "before its stored line", t.printed.size(),
            c.names.size(), t.journalLeft ? ", hot journal" : "",
            inFlightStored ? ", unprinted row kept" : "");
        std::fflush(stdout);
    }
    std::vector<qint64> sorted = completions;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\ntrials %d, failures %d\n", trials, failures);
    std::printf("kills before the stored line %d, after it %d; hot journal left %d times; "
                "row committed but not yet printed %d times\n",
        beforeStored, afterStored, journals, rowsInFlight);
    std::printf("rows of the trials in res %lld; completion as seen from outside: median %lld us\n",
        static_cast<long long>(rows), static_cast<long long>(sorted[sorted.size() / 2]));
    root.setAutoRemove(failures == 0); // the data of a failure stays for a look
    return failures == 0 ? 0 : 1;
}
