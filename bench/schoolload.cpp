// A whole school at once on one server: SEATS seats each answer one question every EVERY_MS
// (2 s) for SECONDS, each through the program's run model and sitting store (no window) over a
// connection of its own, first on a server without the server's functions, where the store
// inserts each answer itself, then the same load on a room's server that judges every answer
// through its functions, round after round. Each seat begins its test, answers its questions,
// finishes it, and begins the next one interval later; the first begins of all seats fall
// within BEGINS_MS (EVERY_MS unless given). For each: the begins, answers and finishes, each
// with its latency (p50, p99, max), the answers a second achieved, how late the calls started
// behind their schedule (p99), and the errors.
// The server is a cluster of its own, started and removed here.
//
//   schoolload [SEATS [SECONDS [ROUNDS [THREADS [EVERY_MS [BEGINS_MS]]]]]]
//                                  defaults 600 seats, 60 s, 1 round, 24 threads, 2000 ms
#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/query.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "run/testrun.h"
#include "support/pgcluster.h"
#include "support/roomserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int questions = 40;
const QString testName = QStringLiteral("Нагрузка");

const QStringList catalogueSql = {
    QStringLiteral("insert into predmet (ID, name) values (1, 'Школа')"),
    QStringLiteral("insert into tema (ID, id_p, name) values (1, 1, 'Все')"),
    QStringLiteral("insert into nazvanie (ID, id_t, name) values (1, 1, 'Нагрузка')"),
    QStringLiteral("insert into vopros (id, id_t, number, name, wright) select n, 1, n, "
                   "'Вопрос ' || n, 1 + n % 3 from generate_series(1, %1) n")
        .arg(questions),
    QStringLiteral("insert into otvet (Id_v, name) select n, 'Ответ ' || n || '.' || k from "
                   "generate_series(1, %1) n, generate_series(1, 3) k order by n, k")
        .arg(questions),
};

struct Load
{
    int seats;
    int seconds;
    int threads;
    int everyMs; // between one seat's calls
    int beginsMs; // the span of the first begins of all seats
};

struct Figures
{
    std::vector<double> latenciesMs;
    int errors = 0;
    QString firstError;

    void add(const Figures &part)
    {
        latenciesMs.insert(latenciesMs.end(), part.latenciesMs.begin(), part.latenciesMs.end());
        if (errors == 0 && part.errors > 0)
            firstError = part.firstError;
        errors += part.errors;
    }
};

// What one round measured, by kind of call.
struct School
{
    Figures starts, begins, answers, finishes;
    std::vector<double> lateMs; // how late each call started behind its schedule
    double seconds = 0; // from the first call to the last one's end

    void add(const School &part)
    {
        starts.add(part.starts);
        begins.add(part.begins);
        answers.add(part.answers);
        finishes.add(part.finishes);
        lateMs.insert(lateMs.end(), part.lateMs.begin(), part.lateMs.end());
    }
};

struct Seat
{
    std::unique_ptr<Database> db;
    std::unique_ptr<Query> query;
    std::unique_ptr<SittingStore> store;
    std::unique_ptr<TestRun> run;
    TestChoice choice;
    bool begun = false;
    qint64 dueMs = 0;
};

// The run model's one generator is drawn from at each start: one start at a time.
QMutex startLock;

// Times one call of a seat; a failure is counted, and the seat goes on.
template <typename Call> void timed(Figures &figures, Call call)
{
    QElapsedTimer clock;
    clock.start();
    try {
        call();
        figures.latenciesMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    } catch (const Failure &failure) {
        if (figures.errors++ == 0)
            figures.firstError = failure.text();
    }
}

// A seat's next call: the begin of a test (its questions read and drawn first, timed apart:
// the run model's start, one at a time in the process), an answer, or the last answer and the
// finish, which stores the result.
void takeTurn(Seat &seat, School &school, QRandomGenerator &random)
{
    if (!seat.begun) {
        timed(school.starts, [&] {
            const QMutexLocker lock(&startLock);
            seat.run->start(seat.choice);
        });
        timed(school.begins, [&] { seat.run->beginSitting(); });
        seat.begun = true;
        return;
    }
    const QString typed = QString::number(1 + random.bounded(3));
    // The answer kept and judged, and the next question read and placed.
    timed(school.answers, [&] { seat.run->answer(typed); });
    if (!seat.run->isFinished())
        return;
    timed(
        school.finishes, [&] { seat.store->finish(seat.run->sitting(), seat.run->finishedRow()); });
    seat.begun = false;
}

// One thread's seats: each takes its turn when it is due, until the end.
void runSeats(const QStringList &dataDirs, int firstSeat, const Load &load, School &school)
{
    std::vector<Seat> seats;
    for (int i = 0; i < dataDirs.size(); ++i) {
        Seat seat;
        seat.db = std::make_unique<Database>(dataDirs.at(i));
        seat.query = std::make_unique<Query>(*seat.db);
        seat.store = std::make_unique<SittingStore>(*seat.db);
        seat.run = std::make_unique<TestRun>(*seat.query, seat.db->rowKey());
        seat.run->keepSittingsIn(seat.store.get());
        seat.choice = { QStringLiteral("Ученик %1").arg(firstSeat + i), QStringLiteral("Анна"),
            QStringLiteral("Школа"), QStringLiteral("Все"), testName, 1 };
        seat.dueMs = qint64(firstSeat + i) * load.beginsMs / load.seats;
        seats.push_back(std::move(seat));
    }
    QRandomGenerator random(firstSeat);
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(load.seconds) * 1000;
    for (;;) {
        auto next = std::min_element(seats.begin(), seats.end(),
            [](const Seat &a, const Seat &b) { return a.dueMs < b.dueMs; });
        if (next->dueMs >= endMs)
            break;
        const qint64 wait = next->dueMs - clock.elapsed();
        if (wait > 0)
            QThread::msleep(wait);
        school.lateMs.push_back(double(std::max<qint64>(0, clock.elapsed() - next->dueMs)));
        takeTurn(*next, school, random);
        next->dueMs += load.everyMs;
    }
    // A sitting left running would be offered to its person at the next round's begin.
    for (Seat &seat : seats)
        if (seat.begun)
            seat.run->abandon();
}

School runSchool(const QList<QString> &dataDirs, const Load &load)
{
    std::vector<School> perThread(load.threads);
    std::vector<std::unique_ptr<QThread>> threads;
    QElapsedTimer clock;
    clock.start();
    const int perThreadSeats = (load.seats + load.threads - 1) / load.threads;
    for (int t = 0; t < load.threads; ++t) {
        const int first = t * perThreadSeats;
        const QStringList mine = dataDirs.mid(first, perThreadSeats);
        if (mine.isEmpty())
            break;
        threads.push_back(std::unique_ptr<QThread>(
            QThread::create([&, mine, first, t] { runSeats(mine, first, load, perThread[t]); })));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    School all;
    all.seconds = double(clock.elapsed()) / 1000;
    for (const School &part : perThread)
        all.add(part);
    for (std::vector<double> *sorted : { &all.starts.latenciesMs, &all.begins.latenciesMs,
             &all.answers.latenciesMs, &all.finishes.latenciesMs, &all.lateMs })
        std::sort(sorted->begin(), sorted->end());
    return all;
}

double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void print(const char *what, const Figures &figures)
{
    std::printf("  %-9s %7zu  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms  errors %d%s%s\n", what,
        figures.latenciesMs.size(), percentile(figures.latenciesMs, 0.50),
        percentile(figures.latenciesMs, 0.99),
        figures.latenciesMs.empty() ? 0.0 : figures.latenciesMs.back(), figures.errors,
        figures.errors ? ": " : "", qPrintable(figures.firstError));
}

void print(const char *what, const School &school)
{
    std::printf("%s: %.0f answers/s, calls late p99 %.0f ms\n", what,
        double(school.answers.latenciesMs.size()) / school.seconds,
        percentile(school.lateMs, 0.99));
    print("starts", school.starts);
    print("begins", school.begins);
    print("answers", school.answers);
    print("finishes", school.finishes);
    std::fflush(stdout);
}

void writeConf(const QString &dataDir, const QString &line)
{
    QDir().mkpath(dataDir);
    QFile file(dataDir + QStringLiteral("/server.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(line.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

// A server without the server's functions: the tables alone, written by the store directly.
QStringList directDataDirs(const PgDatabase &db, const QTemporaryDir &root, int seats)
{
    const PgConnection admin(db.connectionString());
    for (const schema::Table &table : schema::all())
        admin.execAll(Dialect::ofServer()->createSql(table));
    admin.execAll(Dialect::ofServer()->sittingSql());
    admin.execAll(catalogueSql);
    QStringList dirs;
    for (int i = 0; i < seats; ++i) {
        dirs << root.filePath(QStringLiteral("direct/%1/data").arg(i));
        writeConf(dirs.last(), db.connectionString());
    }
    return dirs;
}

QStringList gradedDataDirs(
    const RoomServer &room, const QTemporaryDir &root, const QStringList &pcs)
{
    QStringList dirs;
    for (qsizetype i = 0; i < pcs.size(); ++i) {
        dirs << root.filePath(QStringLiteral("graded/%1/data").arg(i));
        writeConf(dirs.last(), room.pc(pcs.at(i)));
    }
    return dirs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int everyMs = args.value(5, "2000").toInt();
    const Load load { args.value(1, "600").toInt(), args.value(2, "60").toInt(),
        args.value(4, "24").toInt(), everyMs, args.value(6, QString::number(everyMs)).toInt() };
    const int rounds = args.value(3, "1").toInt();

    const QString cluster = QStringLiteral("/tmp/tester-schoolload-%1").arg(app.applicationPid());
    qputenv("TESTER_PG_MAX_CONNECTIONS", QByteArray::number(2 * load.seats + 50));
    pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("start"), cluster);
    qputenv("TESTER_PG_SOCKET_DIR", cluster.toLocal8Bit());
    try {
        QTemporaryDir root;
        PgDatabase direct;
        const QStringList directDirs = directDataDirs(direct, root, load.seats);

        QStringList pcs;
        for (int i = 1; i <= load.seats; ++i)
            pcs << QStringLiteral("pc%1").arg(i, 3, 10, QLatin1Char('0'));
        const RoomServer room(pcs);
        PgConnection(room.teacher()).execAll(catalogueSql);
        const QStringList gradedDirs = gradedDataDirs(room, root, pcs);

        std::printf("%d seats, one answer every %d ms each (%.0f a second), the first begins "
                    "within %d ms, %d s, %d threads\n",
            load.seats, load.everyMs, load.seats * 1000.0 / load.everyMs, load.beginsMs,
            load.seconds, load.threads);
        for (int round = 1; round <= rounds; ++round) {
            print("direct inserts (no functions)", runSchool(directDirs, load));
            print("server's functions (PC roles)", runSchool(gradedDirs, load));
        }
    } catch (const PgError &e) {
        std::fprintf(stderr, "schoolload: %s\n", e.what());
        pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("stop"), cluster);
        return 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "schoolload: %s\n", qPrintable(failure.text()));
        pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("stop"), cluster);
        return 1;
    }
    pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("stop"), cluster);
    return 0;
}
