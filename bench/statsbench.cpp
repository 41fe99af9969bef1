// testdb stats on 100,000 finished sittings of a 20-question test (2,000,000 answers), on
// SQLite files and on a PostgreSQL server, against the engine's own command-line tool (sqlite3,
// psql) doing the facility group by alone on the same data; all four in one run, alternated
// round by round. Each is a process of its own: its wall time and its peak resident size.
// The server is a cluster of its own, started and removed by this program.
//
//   statsbench [ROUNDS [SITTINGS]]   (default 5 rounds, 100000 sittings)
#include "owncluster.h"
#include "support/fixture.h"
#include "support/pgcluster.h"
#include "support/sittings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int questions = 20;

// What the engines write differently: a uuid and a time from the sitting's number i.
struct Dialect
{
    QString uuid;
    QString time;
};
const Dialect sqliteDialect = { "printf('%08x-0000-4000-8000-%012x', i, i)",
    "strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || i || ' seconds')" };
const Dialect serverDialect
    = { "md5(i::text)::uuid", "timestamptz '2026-01-01 00:00:00+00' + i * interval '1 second'" };

// The facility of each question over the finished sittings: the least the statistics read.
const QString facilitySql = QStringLiteral(
    "select a.question, avg(a.correct), count(*) from sitting_answer a join sitting s on s.uuid "
    "= a.sitting where s.state = 'finished' group by a.question");

// Sittings 1..n; sitting i has an ability (i·7919 mod 1000) / 1000, question j a difficulty
// j / 21: the right answer with p = 0.25 + 0.7 · ability − 0.3 · difficulty (a test that
// measures something), else one of the two others, or 2% of the time none (a time-out).
// u is a fixed scramble of (i, j), the same on both engines.
QString numbers(int n)
{
    return QStringLiteral("n(i) as (select 1 union all select i + 1 from n where i < %1)").arg(n);
}

QString sittingsSql(const Dialect &d, int n, int testId)
{
    return QStringLiteral(
        "with recursive %1 insert into sitting (uuid, surname, firstname, subject, topic, "
        "testname, testid, host, questions, plan, question_seconds, test_minutes, started, "
        "seen, state, finished, grade) select %2, 'Ученик ' || (i % 3000), 'Имя ' || (i % 7), "
        "'Физика', 'Механика', 'Кинематика', %3, 'pc', %4, '', 0, 0, %5, %5, 'finished', %5, "
        "'3' from n")
        // One pass: the dialect's texts hold % signs of their own.
        .arg(numbers(n), d.uuid, QString::number(testId), QString::number(questions), d.time);
}

QString answersSql(const Dialect &d, int n, const QString &questionRows)
{
    return QStringLiteral(
        "with recursive %1, qs(j, id, r, k1, k2, k3) as (values %2) "
        "insert into sitting_answer (sitting, position, question, answer, typed, correct, at) "
        "select %3, j, id, case c when 1 then k1 when 2 then k2 when 3 then k3 end, "
        "nullif(c, 0), case when c = r then 1 else 0 end, %4 from "
        "(select i, j, id, r, k1, k2, k3, case when u < p then r when u < p + (1 - p) * 0.98 "
        "then 1 + (r + i % 2) % 3 else 0 end as c from "
        "(select n.i, qs.j, qs.id, qs.r, qs.k1, qs.k2, qs.k3, "
        "((n.i * 2654435761 + qs.j * 40503) % 1000003) / 1000003.0 as u, "
        "0.25 + 0.7 * ((n.i * 7919) % 1000) / 1000.0 - 0.3 * qs.j / 21.0 as p "
        "from n, qs) x) y")
        .arg(numbers(n), questionRows, d.uuid, d.time);
}

void fill(DataDir &data, int n)
{
    data.addSittingTables();
    const int testId
        = data.addTest(data.addTopic(data.addSubject("Физика"), "Механика"), "Кинематика");
    QStringList rows;
    for (int j = 1; j <= questions; ++j) {
        const int right = 1 + j % 3;
        const int id = data.addQuestion(
            testId, j, QStringLiteral("Вопрос %1").arg(j), right, { "а", "б", "в" });
        const QList<qint64> keys = sittings::answerKeys(data, id);
        rows << QStringLiteral("(%1, %2, %3, %4, %5, %6)")
                    .arg(j)
                    .arg(id)
                    .arg(right)
                    .arg(keys.at(0))
                    .arg(keys.at(1))
                    .arg(keys.at(2));
    }
    const Dialect &d = data.engine() == schema::Engine::Server ? serverDialect : sqliteDialect;
    data.exec("sitting", sittingsSql(d, n, testId));
    data.exec("sitting", answersSql(d, n, rows.join(", ")));
    if (data.engine() == schema::Engine::Server)
        data.exec("sitting", "analyze");
}

struct Measured
{
    double seconds;
    long peakKb;
};

// Runs a program with its output to /dev/null (or to out), as a process of its own.
Measured measure(const QStringList &command, const QString &out = QStringLiteral("/dev/null"))
{
    std::vector<QByteArray> args;
    for (const QString &arg : command)
        args.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray outPath = out.toLocal8Bit();
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed", qPrintable(command.join(' ')));
    return { seconds, usage.ru_maxrss };
}

struct Case
{
    QString name;
    QStringList command;
    std::vector<Measured> runs;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString readConnection(const DataDir &data)
{
    QFile conf(data.file("server.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        qFatal("no server.conf");
    return QString::fromUtf8(conf.readAll()).trimmed();
}

void bench(int rounds, int n)
{
    QElapsedTimer filling;
    filling.start();
    DataDir files(schema::Engine::Files);
    fill(files, n);
    DataDir server(schema::Engine::Server);
    fill(server, n);
    std::printf("%d sittings of %d questions on each engine, made in %.1f s\n", n, questions,
        filling.elapsed() / 1000.0);

    const QString testdb = QStringLiteral(TESTDB_EXE);
    const QStringList statsOptions = { "--csv", "/dev/null", "--tests-csv", "/dev/null" };
    std::vector<Case> cases = {
        { "testdb stats, files", QStringList { testdb, "stats", files.data() } + statsOptions, {} },
        { "sqlite3 facility group by", { "sqlite3", files.file("sitting.db"), facilitySql }, {} },
        { "testdb stats, server", QStringList { testdb, "stats", server.data() } + statsOptions,
            {} },
        { "psql facility group by",
            { "psql", "-X", "-q", "-A", "-t", "-d", readConnection(server), "-c", facilitySql },
            {} },
    };
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < cases.size(); ++k) {
            Case &c = cases.at(round % 2 == 0 ? k : cases.size() - 1 - k);
            c.runs.push_back(measure(c.command));
        }
    }
    std::vector<double> medians;
    for (const Case &c : cases) {
        std::vector<double> seconds;
        long peak = 0;
        for (const Measured &m : c.runs) {
            seconds.push_back(m.seconds);
            peak = std::max(peak, m.peakKb);
        }
        medians.push_back(median(seconds));
        QStringList all;
        for (double s : seconds)
            all << QString::number(s, 'f', 2);
        std::printf("%-28s median %6.2f s, peak RSS %7ld kB  (runs: %s)\n", qPrintable(c.name),
            medians.back(), peak, qPrintable(all.join(' ')));
    }
    std::printf("ratio on files: %.2f; on the server: %.2f (goal: at most 3, under 10 s, under "
                "100 MB)\n",
        medians.at(0) / medians.at(1), medians.at(2) / medians.at(3));

    const QString testsCsv = files.file("tests.csv");
    measure({ testdb, "stats", files.data(), "--tests-csv", testsCsv });
    QFile csv(testsCsv);
    if (csv.open(QIODevice::ReadOnly))
        std::printf("files: %s", csv.readAll().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int sittingCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    return withOwnCluster(QStringLiteral("statsbench"), [&] { bench(rounds, sittingCount); });
}
