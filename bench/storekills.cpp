// Kill trials of the sitting store on SQLite files, or on a PostgreSQL server (a cluster of
// its own). A child process takes tests one after
// another through the store as the program does (begin, each answer committed, finish with
// its result row in res), resuming first the sitting that the last kill interrupted, and is
// killed with SIGKILL at a random moment. After every kill both files must pass SQLite's
// integrity check; every finished sitting must have its one row in res (on the server, the
// row whose token is the sitting's uuid), with the grade its answers earn; no answer is
// stored twice, none past the test's end; at most one sitting is left running. A last child
// resumes and finishes it.
//
//   storekills [--trials N] [--questions Q] [--seed S] [--server]
#include "catalogue/database.h"
#include "catalogue/sittingstore.h"
#include "owncluster.h"
#include "run/gradetext.h"
#include "support/fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <random>

namespace {

const QString surname = QStringLiteral("Иванов");
const QString firstname = QStringLiteral("Пётр");

// Answer k of a test is right when k is odd, and names the answer row 100 + k.
SittingAnswer answerAt(int position)
{
    return { position, qint32(position), 100 + position, 1 + position % 3, position % 2 == 1 };
}

// The child: tests one after another until killed, or one test with --once.
int takeTests(const QString &dataDir, qint32 testId, int questions, bool once)
{
    Database db(dataDir);
    SittingStore store(db);
    const SittingStart start { surname, firstname, QStringLiteral("Физика"),
        QStringLiteral("Механика"), QStringLiteral("Кинематика"), testId, questions,
        QStringLiteral("plan"), 0, 0 };
    do {
        QString uuid;
        int next = 1;
        if (const auto interrupted = store.findInterrupted(surname, firstname, testId)) {
            uuid = interrupted->uuid;
            next = int(interrupted->answers.size()) + 1;
        } else {
            uuid = store.begin(start);
        }
        int right = 0;
        for (int position = 1; position <= questions; ++position) {
            const SittingAnswer answer = answerAt(position);
            if (position >= next)
                store.recordAnswer(uuid, answer);
            right += answer.correct;
        }
        store.finish(uuid,
            { surname, firstname, numberText(gradeOf(right, questions)), start.subject, start.topic,
                start.testname, QDate::currentDate() });
    } while (!once);
    return 0;
}

struct Check
{
    QStringList failures;
    int running = 0; // sittings left running by the kill
    bool midFinish = false; // the kill left res's journal: it came during a finish's commit
};

Check check(DataDir &dir, int questions)
{
    Check result;
    const bool onServer = dir.engine() == schema::Engine::Server;
    const auto count = [&](const QString &table, const QString &sql) {
        return dir.rows(table, sql).value(0).value(0).toInt();
    };
    if (onServer) {
        const int tied = count("res",
            "select count(*) from res r join sitting s on s.uuid = r.token where s.in_res = 1");
        const int all = count("res", "select count(*) from res");
        if (tied != all)
            result.failures << QStringLiteral("%1 of %2 rows in res tied to a stored sitting")
                                   .arg(tied)
                                   .arg(all);
    } else {
        // Before anything opens the files, which rolls a left journal back.
        result.midFinish = QFileInfo::exists(dir.file(QStringLiteral("res.db-journal")));
        for (const QString &table : { QStringLiteral("sitting"), QStringLiteral("res") }) {
            const QString verdict
                = dir.rows(table, QStringLiteral("pragma integrity_check")).value(0).value(0);
            if (verdict != QLatin1String("ok"))
                result.failures << table + ".db: " + verdict;
        }
    }
    const int inRes = count("sitting", "select count(*) from sitting where in_res = 1");
    const int finished = count("sitting", "select count(*) from sitting where state = 'finished'");
    const int rows = count("res", "select count(*) from res");
    result.running = count("sitting", "select count(*) from sitting where state = 'running'");
    if (rows != inRes || finished != inRes)
        result.failures << QStringLiteral("%1 rows in res, %2 sittings finished, %3 marked stored")
                               .arg(rows)
                               .arg(finished)
                               .arg(inRes);
    if (result.running > 1)
        result.failures << QStringLiteral("%1 sittings running").arg(result.running);
    const int wrongAnswers = count("sitting",
        QStringLiteral("select count(*) from sitting s where (state = 'finished' and (select "
                       "count(*) from sitting_answer a where a.sitting = s.uuid) <> %1) or "
                       "exists (select 1 from sitting_answer a where a.sitting = s.uuid and "
                       "(a.position < 1 or a.position > %1 or a.question <> a.position))")
            .arg(questions));
    if (wrongAnswers > 0)
        result.failures << QStringLiteral("%1 sittings with answers missing, doubled or out of "
                                          "place")
                               .arg(wrongAnswers);
    // Every finish stores the grade its answers earn; all of them earn the same one here.
    int right = 0;
    for (int position = 1; position <= questions; ++position)
        right += answerAt(position).correct;
    const QString grade = numberText(gradeOf(right, questions));
    const int otherMarks
        = count("res", QStringLiteral("select count(*) from res where Mark <> '%1'").arg(grade));
    const int otherGrades = count("sitting",
        QStringLiteral("select count(*) from sitting where state = 'finished' and grade <> '%1'")
            .arg(grade));
    if (otherMarks + otherGrades > 0)
        result.failures << QStringLiteral("%1 results and %2 sittings with another grade than %3")
                               .arg(otherMarks)
                               .arg(otherGrades)
                               .arg(grade);
    return result;
}

// The sitting that the kill interrupted: no copy has seen it for a minute.
void makeInterrupted(DataDir &dir)
{
    const Database db(dir.data());
    dir.exec("sitting",
        "update sitting set seen = " + db.dialect().agoSql(60) + " where state = 'running'");
}

QProcess *startChild(const QString &dataDir, qint32 testId, int questions, bool once)
{
    auto *child = new QProcess;
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments { QStringLiteral("--child"), dataDir, QString::number(testId),
        QString::number(questions) };
    if (once)
        arguments << QStringLiteral("--once");
    child->start(QCoreApplication::applicationFilePath(), arguments);
    if (!child->waitForStarted())
        qFatal("cannot start the child: %s", qPrintable(child->errorString()));
    return child;
}

// One data directory on the engine, killed trials times; the exit code of the trials.
int runTrials(schema::Engine engine, int trials, int questions, std::mt19937 &random)
{
    DataDir dir(engine);
    dir.addSittingTables();
    const qint32 testId = dir.addSimpleTest(QStringLiteral("Физика"), QStringLiteral("Механика"),
        QStringLiteral("Кинематика"), questions);

    // How long one test takes unkilled, to spread the kills over a few of them.
    QElapsedTimer timer;
    timer.start();
    {
        std::unique_ptr<QProcess> child(startChild(dir.data(), testId, questions, true));
        child->waitForFinished(60000);
    }
    const qint64 oneTestMs = std::max<qint64>(timer.elapsed(), 1);
    std::uniform_int_distribution<qint64> delay(0, oneTestMs * 3);

    int failed = 0, leftRunning = 0, midFinish = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        std::unique_ptr<QProcess> child(startChild(dir.data(), testId, questions, false));
        QThread::msleep(ulong(delay(random)));
        child->kill();
        child->waitForFinished();
        const Check result = check(dir, questions);
        leftRunning += result.running;
        midFinish += result.midFinish;
        if (!result.failures.isEmpty()) {
            ++failed;
            std::printf("trial %d: %s\n", trial, qPrintable(result.failures.join("; ")));
        }
        makeInterrupted(dir);
    }
    {
        std::unique_ptr<QProcess> child(startChild(dir.data(), testId, questions, true));
        child->waitForFinished(60000);
    }
    const Check last = check(dir, questions);
    const int tests = dir.rows("sitting", "select count(*) from sitting where state = 'finished'")
                          .value(0)
                          .value(0)
                          .toInt();
    std::printf("%d trials, one test %lld ms unkilled, kills spread over 0..%lld ms: %d failed; "
                "%d kills left a sitting running (resumed by the next child), %d came during a "
                "finish's commit (files); in the end %d tests finished, %d left running%s%s\n",
        trials, oneTestMs, oneTestMs * 3, failed, leftRunning, midFinish, tests, last.running,
        last.failures.isEmpty() ? "" : ", ", qPrintable(last.failures.join("; ")));
    return failed == 0 && last.failures.isEmpty() && last.running == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        { { "trials", "kills", "N", "300" }, { "questions", "questions per test", "Q", "10" },
            { "seed", "random seed", "S", "1" }, { "server", "on a server of its own" },
            { "child", "run as the child" }, { "once", "the child takes one test" } });
    parser.process(app);
    if (parser.isSet("child")) {
        const QStringList args = parser.positionalArguments();
        return takeTests(
            args.value(0), args.value(1).toInt(), args.value(2).toInt(), parser.isSet("once"));
    }
    const int trials = parser.value("trials").toInt();
    const int questions = parser.value("questions").toInt();
    std::mt19937 random(parser.value("seed").toUInt());
    if (!parser.isSet("server"))
        return runTrials(schema::Engine::Files, trials, questions, random);
    return withOwnCluster(QStringLiteral("storekills"), [&] {
        if (runTrials(schema::Engine::Server, trials, questions, random) != 0)
            throw PgError(QStringLiteral("storekills: a check failed"));
    });
}
