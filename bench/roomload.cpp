// A room of copies of the program taking tests on one data directory, on SQLite files and on
// a PostgreSQL server, one after the other in one run (files, server, files, server, ...).
// For each engine: stored rows per second, and the slowest completion, from the line
// "completing N" to "stored N" as this program sees them. The server is a cluster of its own,
// started and removed here.
//
//   roomload [COPIES [SECONDS [ROUNDS]]]    defaults 30 copies, 60 s, 1 round per engine
#include "copies/copyprocess.h"
#include "support/fixture.h"
#include "support/pgcluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";

struct Figures
{
    double rowsPerSecond;
    double slowestMs;
    int messages;
};

Figures runRoom(schema::Engine engine, int copies, int seconds)
{
    DataDir dir(engine);
    dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
    dir.writeOptions(noLimits);
    std::vector<std::unique_ptr<Copy>> room;
    for (int i = 1; i <= copies; ++i)
        room.push_back(std::make_unique<Copy>(
            QStringList { "loop", dir.data(), QStringLiteral("Копия %1").arg(i) }));
    // When each copy's "completing N" was seen, by copy and N.
    std::vector<std::map<QString, qint64>> begun(copies);
    std::vector<int> seenLines(copies, 0);
    qint64 slowestNs = 0;
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer end(seconds * 1000);
    while (!end.hasExpired()) {
        for (int i = 0; i < copies; ++i) {
            room[i]->poll(0);
            const QStringList &lines = room[i]->lines();
            for (; seenLines[i] < lines.size(); ++seenLines[i]) {
                const QString &line = lines[seenLines[i]];
                const QString n = line.section(' ', 1);
                if (line.startsWith("completing "))
                    begun[i][n] = clock.nsecsElapsed();
                else if (line.startsWith("stored ") && begun[i].count(n))
                    slowestNs = std::max(slowestNs, clock.nsecsElapsed() - begun[i][n]);
            }
        }
    }
    int messages = 0;
    for (auto &copy : room) {
        copy->killNow();
        messages += int(copy->linesStartingWith("message").size());
    }
    const int stored = dir.rows("res", "select count(*) from res")[0][0].toInt();
    return { stored / double(seconds), slowestNs / 1e6, messages };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int copies = args.value(1, "30").toInt();
    const int seconds = args.value(2, "60").toInt();
    const int rounds = args.value(3, "1").toInt();
    QTemporaryDir base(QStringLiteral("/tmp/roomload-XXXXXX"));
    base.setAutoRemove(false); // the script removes it when it stops the cluster
    pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("start"), base.path());
    qputenv("TESTER_PG_SOCKET_DIR", base.path().toLocal8Bit());
    for (int round = 1; round <= rounds; ++round)
        for (const auto engine : { schema::Engine::Files, schema::Engine::Server }) {
            const Figures f = runRoom(engine, copies, seconds);
            std::printf("round %d, %s: %d copies for %d s: %.1f rows/s, slowest completion "
                        "%.0f ms, %d message lines\n",
                round, engine == schema::Engine::Files ? "SQLite files" : "server", copies, seconds,
                f.rowsPerSecond, f.slowestMs, f.messages);
            std::fflush(stdout);
        }
    pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("stop"), base.path());
    return 0;
}
