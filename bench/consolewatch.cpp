// The teacher's console watching a room: SERVER_SEATS seats on a server (600 by default) or
// FILE_SEATS on SQLite files (30), each answering every 2 s and refreshing its sitting every
// 5 s, as the program does, through the program's sitting store, spread over WRITERS
// processes with one connection each; the console (its room model and its window,
// offscreen) in this process. On files, then on a PostgreSQL server (a cluster of its own,
// started and removed here). Each room runs twice: without the console, then with it.
//
// Reported for each engine: the answers and refreshes per second achieved; the update
// latency from the moment an answer's commit returned in its writer to the moment the
// console's table holds it (p50, p99, max; every answer is paired); the console's CPU share
// of one core over the measured time (getrusage of this process; the writers are others);
// and an answer's commit time p99 watched and unwatched, as a ratio.
//
//   consolewatch [SERVER_SEATS [FILE_SEATS [SECONDS [WRITERS]]]]
//       defaults: 600, 30, 60 s, 12 writers
//   consolewatch writer DATADIR FIRST COUNT SEATS START_NS SECONDS OUTFILE   (one writer)
#include "catalogue/database.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "owncluster.h"
#include "room/room.h"
#include "support/fixture.h"
#include "support/pgcluster.h"
#include "testroom/roomwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <queue>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 answerEveryNs = 2'000'000'000;
constexpr qint64 heartbeatEveryNs = 5'000'000'000;
constexpr qint64 startDelayNs = 4'000'000'000; // the writers begin their sittings meanwhile
constexpr int questionsPerSitting = 1000; // none finishes during the run

qint64 monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void sleepUntil(qint64 ns)
{
    const qint64 wait = ns - monotonicNs();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct WriterArgs
{
    QString dataDir;
    int first = 0, count = 0, seats = 0;
    qint64 startNs = 0;
    int seconds = 0;
    QString outFile;
};

// One writer: its seats' sittings begun at once, then each seat's answers and refreshes on
// its own schedule from the start on, the seats of the room spread evenly over 2 s and 5 s;
// every answer's commit time goes to the out file at the end.
int runWriter(const WriterArgs &w)
{
    Database db(w.dataDir);
    SittingStore store(db);
    std::vector<QString> uuids;
    for (int seat = w.first; seat < w.first + w.count; ++seat) {
        SittingStart s;
        s.surname = QStringLiteral("Ученик%1").arg(seat);
        s.firstname = QStringLiteral("Имя");
        s.subject = QStringLiteral("Физика");
        s.topic = QStringLiteral("Механика");
        s.testname = QStringLiteral("Кинематика");
        s.testid = 1;
        s.questions = questionsPerSitting;
        s.plan = QStringLiteral("bench");
        s.testMinutes = 45;
        uuids.push_back(store.begin(s));
    }
    using Event = std::tuple<qint64, int, bool>; // when, seat, an answer (or a refresh)
    std::priority_queue<Event, std::vector<Event>, std::greater<>> due;
    for (int i = 0; i < w.count; ++i) {
        const qint64 seat = w.first + i;
        due.emplace(w.startNs + answerEveryNs * seat / w.seats, i, true);
        due.emplace(w.startNs + heartbeatEveryNs * seat / w.seats, i, false);
    }
    std::vector<int> answered(w.count, 0);
    QByteArray out;
    const qint64 end = w.startNs + qint64(w.seconds) * 1'000'000'000;
    int heartbeats = 0;
    int failures = 0;
    qint64 lateNs = 0;
    while (!due.empty() && std::get<0>(due.top()) < end) {
        const auto [when, i, isAnswer] = due.top();
        due.pop();
        sleepUntil(when);
        lateNs = std::max(lateNs, monotonicNs() - when);
        try {
            if (isAnswer) {
                const int position = answered[i] + 1;
                const qint64 before = monotonicNs();
                store.recordAnswer(
                    uuids[i], { position, 1000 + position, 1, 1, position % 3 != 0 });
                const qint64 committed = monotonicNs();
                answered[i] = position;
                out += uuids[i].toLatin1() + ' ' + QByteArray::number(position) + ' '
                    + QByteArray::number(committed) + ' ' + QByteArray::number(committed - before)
                    + '\n';
            } else {
                store.heartbeat(uuids[i]);
                ++heartbeats;
            }
        } catch (const Failure &failure) {
            ++failures; // the program would say so in a box; the seat goes on
        }
        due.emplace(when + (isAnswer ? answerEveryNs : heartbeatEveryNs), i, isAnswer);
    }
    out += "heartbeats " + QByteArray::number(heartbeats) + " late " + QByteArray::number(lateNs)
        + '\n';
    QFile file(w.outFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        qFatal("cannot write %s", qPrintable(w.outFile));
    return 0;
}

struct Figures
{
    qint64 answers = 0, unseen = 0, heartbeats = 0, failures = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0, cpuShare = 0, writerLateMs = 0, commitP99Ms = 0;
};

double percentile(std::vector<qint64> &ns, double share)
{
    if (ns.empty())
        return 0;
    std::sort(ns.begin(), ns.end());
    return ns[std::min(ns.size() - 1, std::size_t(share * ns.size()))] / 1e6;
}

// The room, watched by the console or (the baseline) by none.
Figures runRoom(
    schema::Engine engine, int seats, int seconds, int writers, const QString &exe, bool watched)
{
    DataDir dir(engine);
    dir.addSittingTables();
    // When the console's table first held each answer, by sitting and position.
    QHash<QString, std::vector<qint64>> shownAt;
    std::unique_ptr<Room> room;
    std::unique_ptr<RoomWindow> window;
    if (watched) {
        room = std::make_unique<Room>(dir.data());
        window = std::make_unique<RoomWindow>(*room);
        window->show();
        RoomModel *model = &room->sittings();
        QObject::connect(model, &RoomModel::sittingChanged, model, [&, model](const QString &uuid) {
            const qint64 now = monotonicNs();
            const RoomSitting *s = model->find(uuid);
            std::vector<qint64> &times = shownAt[uuid];
            while (times.size() < std::size_t(s->answers.size()))
                times.push_back(now);
        });
    }

    const qint64 startNs = monotonicNs() + startDelayNs;
    QTemporaryDir outDir;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int w = 0; w < writers; ++w) {
        const int first = seats * w / writers;
        const int count = seats * (w + 1) / writers - first;
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->setStandardOutputFile(QProcess::nullDevice());
        child->start(exe,
            { QStringLiteral("writer"), dir.data(), QString::number(first), QString::number(count),
                QString::number(seats), QString::number(startNs), QString::number(seconds),
                outDir.filePath(QString::number(w)) });
        children.push_back(std::move(child));
    }
    // The measured time: from the writers' start to their end, and a second for the last.
    QTest::qWait(int((startNs - monotonicNs()) / 1'000'000));
    const double cpuBefore = cpuSeconds();
    const qint64 wallBefore = monotonicNs();
    QTest::qWait(seconds * 1000 + 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = (monotonicNs() - wallBefore) / 1e9;
    for (auto &child : children)
        if ((child->state() != QProcess::NotRunning && !child->waitForFinished(30000))
            || child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0)
            qFatal("a writer failed: %s, exit code %d", qPrintable(child->errorString()),
                child->exitCode());

    Figures f;
    std::vector<qint64> latencies;
    std::vector<qint64> commits;
    for (int w = 0; w < writers; ++w) {
        QFile file(outDir.filePath(QString::number(w)));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no figures from writer %d", w);
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 4 && parts.at(0) == "heartbeats") {
                f.heartbeats += parts.at(1).toLongLong();
                f.failures += parts.at(2).toLongLong();
                f.writerLateMs = std::max(f.writerLateMs, parts.at(3).toLongLong() / 1e6);
                continue;
            }
            if (parts.size() != 4)
                continue;
            ++f.answers;
            commits.push_back(parts.at(3).toLongLong());
            if (!watched)
                continue;
            const std::vector<qint64> &times = shownAt.value(QString::fromLatin1(parts.at(0)));
            const std::size_t position = parts.at(1).toULongLong();
            if (times.size() < position) {
                ++f.unseen;
                continue;
            }
            // Shown before its writer saw the commit return: the commit was already visible.
            latencies.push_back(
                std::max<qint64>(0, times[position - 1] - parts.at(2).toLongLong()));
        }
    }
    f.p50Ms = percentile(latencies, 0.50);
    f.p99Ms = percentile(latencies, 0.99);
    f.maxMs = latencies.empty() ? 0 : latencies.back() / 1e6;
    f.commitP99Ms = percentile(commits, 0.99);
    f.cpuShare = cpu / wall;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "writer") {
        QCoreApplication app(argc, argv);
        const QStringList a = QCoreApplication::arguments();
        if (a.size() != 9)
            qFatal("writer DATADIR FIRST COUNT SEATS START_NS SECONDS OUTFILE");
        return runWriter({ a.at(2), a.at(3).toInt(), a.at(4).toInt(), a.at(5).toInt(),
            a.at(6).toLongLong(), a.at(7).toInt(), a.at(8) });
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the window's layout stays out of the home
    const QStringList args = QApplication::arguments();
    const int serverSeats = args.value(1, "600").toInt();
    const int fileSeats = args.value(2, "30").toInt();
    const int seconds = args.value(3, "60").toInt();
    const int writers = args.value(4, "12").toInt();
    // The cluster goes with the bench also when a room fails.
    return withOwnCluster(QStringLiteral("consolewatch"), [&] {
        for (const auto engine : { schema::Engine::Files, schema::Engine::Server }) {
            const int seats = engine == schema::Engine::Files ? fileSeats : serverSeats;
            const int used = std::min(writers, seats);
            const QString exe = QCoreApplication::applicationFilePath();
            // The same room without a console first: what the console costs the PCs.
            const Figures alone = runRoom(engine, seats, seconds, used, exe, false);
            const Figures f = runRoom(engine, seats, seconds, used, exe, true);
            std::printf(
                "%s: %d seats, %d writers, %d s: %.1f answers/s, %.1f refreshes/s, %lld "
                "refused (writers late by %.0f ms at most); console update p50 %.1f ms, p99 "
                "%.1f ms, max %.1f ms, %lld answers never shown; console CPU %.1f%% of one "
                "core; an answer's commit p99 %.1f ms watched, %.1f ms unwatched (%.2fx)\n",
                engine == schema::Engine::Files ? "SQLite files" : "server", seats, used, seconds,
                f.answers / double(seconds), f.heartbeats / double(seconds), f.failures,
                f.writerLateMs, f.p50Ms, f.p99Ms, f.maxMs, f.unseen, 100 * f.cpuShare,
                f.commitP99Ms, alone.commitP99Ms,
                alone.commitP99Ms > 0 ? f.commitP99Ms / alone.commitP99Ms : 0.0);
            std::fflush(stdout);
        }
    });
}
