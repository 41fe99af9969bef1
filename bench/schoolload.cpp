// A whole school at once on one server: SEATS seats each answer one question every 2 s for
// SECONDS, each through the program's run model and sitting store (no window) over a
// connection of its own, first on a server without the server's functions, where the store
// inserts each answer itself, then the same load on a room's server that judges every answer
// through its functions, round after round. For each: the answers given, the latency of one
// answer (kept, judged, and the next question read and placed: p50, p99, max) and the errors.
// The server is a cluster of its own, started and removed here.
//
//   schoolload [SEATS [SECONDS [ROUNDS [THREADS]]]]   defaults 600 seats, 60 s, 1 round, 24
#include "catalogue/database.h"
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
const int everyMs = 2000;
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
};

struct Figures
{
    std::vector<double> latenciesMs;
    int errors = 0;
    QString firstError;
};

struct Seat
{
    std::unique_ptr<Database> db;
    std::unique_ptr<Query> query;
    std::unique_ptr<SittingStore> store;
    std::unique_ptr<TestRun> run;
    int answered = 0;
    qint64 dueMs = 0;
};

// The run model's one generator is drawn from at each start: one start at a time.
QMutex startLock;

// One thread's seats: each starts its test through the run model, then answers when it is
// due, until the end.
void runSeats(const QStringList &dataDirs, int firstSeat, const Load &load, Figures &figures)
{
    std::vector<Seat> seats;
    for (int i = 0; i < dataDirs.size(); ++i) {
        Seat seat;
        seat.db = std::make_unique<Database>(dataDirs.at(i));
        seat.query = std::make_unique<Query>(*seat.db);
        seat.store = std::make_unique<SittingStore>(*seat.db);
        seat.run = std::make_unique<TestRun>(*seat.query, seat.db->rowKey());
        seat.run->keepSittingsIn(seat.store.get());
        {
            const QMutexLocker lock(&startLock);
            seat.run->start(
                { QStringLiteral("Ученик %1").arg(firstSeat + i), QStringLiteral("Анна"),
                    QStringLiteral("Школа"), QStringLiteral("Все"), testName, 1 });
        }
        seat.run->beginSitting();
        seat.dueMs = qint64(firstSeat + i) * everyMs / load.seats;
        seats.push_back(std::move(seat));
    }
    QRandomGenerator random(firstSeat);
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(load.seconds) * 1000;
    for (;;) {
        auto next = std::min_element(seats.begin(), seats.end(),
            [](const Seat &a, const Seat &b) { return a.dueMs < b.dueMs; });
        if (next->dueMs >= endMs || next->answered >= questions - 1)
            break;
        const qint64 wait = next->dueMs - clock.elapsed();
        if (wait > 0)
            QThread::msleep(wait);
        const QString typed = QString::number(1 + random.bounded(3));
        QElapsedTimer call;
        call.start();
        try {
            // The answer kept and judged, and the next question read and placed.
            next->run->answer(typed);
            figures.latenciesMs.push_back(call.nsecsElapsed() / 1e6);
        } catch (const Failure &failure) {
            if (figures.errors++ == 0)
                figures.firstError = failure.text();
        }
        ++next->answered;
        next->dueMs += everyMs;
    }
}

Figures runSchool(const QList<QString> &dataDirs, const Load &load)
{
    std::vector<Figures> perThread(load.threads);
    std::vector<std::unique_ptr<QThread>> threads;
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
    Figures all;
    for (Figures &part : perThread) {
        all.latenciesMs.insert(
            all.latenciesMs.end(), part.latenciesMs.begin(), part.latenciesMs.end());
        if (all.errors == 0 && part.errors > 0)
            all.firstError = part.firstError;
        all.errors += part.errors;
    }
    std::sort(all.latenciesMs.begin(), all.latenciesMs.end());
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
    std::printf("%-34s %6zu answers  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  errors %d%s%s\n",
        what, figures.latenciesMs.size(), percentile(figures.latenciesMs, 0.50),
        percentile(figures.latenciesMs, 0.99),
        figures.latenciesMs.empty() ? 0.0 : figures.latenciesMs.back(), figures.errors,
        figures.errors ? ": " : "", qPrintable(figures.firstError));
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
        admin.execAll(schema::createSql(table, schema::Engine::Server));
    admin.execAll(schema::sittingSql(schema::Engine::Server));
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
    const Load load { args.value(1, "600").toInt(), args.value(2, "60").toInt(),
        args.value(4, "24").toInt() };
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

        std::printf("%d seats, one answer every %d ms each, %d s, %d threads\n", load.seats,
            everyMs, load.seconds, load.threads);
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
