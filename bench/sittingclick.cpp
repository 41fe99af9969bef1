// The cost of keeping a sitting: the click on "следующий" that judges an answer and shows
// the next question, on a data directory without the sitting tables and on one with them
// (the answer then committed before the next question shows), on SQLite files and on a
// server, in one process. Each round every window answers one question, the order of the
// four turned around every other round; a finished test starts again, untimed. Prints each
// median, the ratio with / without on each engine, and the slowest click with a sitting.
//
//   sittingclick [--rounds R] [--questions Q]
//
// The server is a cluster of its own, started and removed here (tests/pg/cluster.sh).
#include "app/ttest.h"
#include "run/testrun.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/pgcluster.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Case
{
    Case(const char *name, schema::Engine engine, bool keepsSittings, int questions)
        : name(name)
        , dir(engine)
    {
        if (keepsSittings)
            dir.addSittingTables();
        dir.addSimpleTest("Физика", "Механика", "Кинематика", questions);
        dir.writeOptions("0\r\n15\r\n0\r\n45\r\n1\r\n");
        w = std::make_unique<TTest>(dir.data());
        w->show();
        driver::enterNames(*w, "Иванов", "Иван");
        driver::chooseTest(*w, "Физика", "Механика", "Кинематика");
        driver::click(ui::find<QPushButton>(*w, "ok"));
        if (testRun(*w).sitting().isEmpty() == keepsSittings)
            qFatal("%s: a sitting %s kept", name, keepsSittings ? "is not" : "is");
    }

    // One timed click that shows the next question; the test starts again when it is over.
    void answerOne()
    {
        if (testRun(*w).qcurrent() == testRun(*w).qtotal()) {
            ui::find<QLineEdit>(*w, "wrnum")->setText(QStringLiteral("1"));
            ui::find<QPushButton>(*w, "nextq")->click();
            driver::click(ui::find<QPushButton>(*w, "ok3"));
            driver::enterNames(*w, "Иванов", "Иван");
            driver::chooseTest(*w, "Физика", "Механика", "Кинематика");
            driver::click(ui::find<QPushButton>(*w, "ok"));
        }
        ui::find<QLineEdit>(*w, "wrnum")->setText(QStringLiteral("1"));
        auto *next = ui::find<QPushButton>(*w, "nextq"); // found before the clock starts
        QElapsedTimer clock;
        clock.start();
        next->click();
        times.push_back(clock.nsecsElapsed());
    }

    double medianMs()
    {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2] / 1e6;
    }
    double slowestMs() const { return *std::max_element(times.begin(), times.end()) / 1e6; }

    const char *name;
    DataDir dir;
    std::unique_ptr<TTest> w;
    std::vector<qint64> times;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "rounds", "timed clicks per case", "R", "400" },
        { "questions", "questions of the test", "Q", "50" } });
    parser.addHelpOption();
    parser.process(app);
    const int rounds = parser.value("rounds").toInt();
    const int questions = parser.value("questions").toInt();

    QTemporaryDir cluster(QStringLiteral("/tmp/sittingclick-XXXXXX"));
    cluster.setAutoRemove(false); // the script removes it when it stops the cluster
    pgcluster::runScript(
        QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("start"), cluster.path());
    qputenv("TESTER_PG_SOCKET_DIR", cluster.path().toLocal8Bit());
    {
        MessageLog log;
        std::vector<std::unique_ptr<Case>> cases;
        cases.push_back(
            std::make_unique<Case>("files, no sittings", schema::Engine::Files, false, questions));
        cases.push_back(
            std::make_unique<Case>("files, sittings", schema::Engine::Files, true, questions));
        cases.push_back(std::make_unique<Case>(
            "server, no sittings", schema::Engine::Server, false, questions));
        cases.push_back(
            std::make_unique<Case>("server, sittings", schema::Engine::Server, true, questions));
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 4; ++k)
                cases[round % 2 == 0 ? k : 3 - k]->answerOne();
        }
        if (!log.entries.isEmpty())
            qFatal("a message box: %s", qPrintable(log.entries[0].text));
        for (const auto &c : cases)
            std::printf(
                "%-20s median %.3f ms, slowest %.3f ms\n", c->name, c->medianMs(), c->slowestMs());
        std::printf("ratio with / without sittings: files %.2f, server %.2f\n",
            cases[1]->medianMs() / cases[0]->medianMs(),
            cases[3]->medianMs() / cases[2]->medianMs());
    }
    pgcluster::runScript(QStringLiteral(PG_CLUSTER_SCRIPT), QStringLiteral("stop"), cluster.path());
    return 0;
}
