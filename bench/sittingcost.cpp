// The cost of keeping a sitting at the next question, on SQLite files and on a PostgreSQL
// server (a cluster of its own, started and removed by this program):
//
//   sittingcost [RUNS]   RUNS next questions of each kind per engine, in turns (default 200)
//
// A next question is its reads as the program runs them (the question by its number, then
// its answers), without the sitting tables, and with them, where the answer just given is
// committed first. Prints the medians, their ratio to the first, and the commit alone.
#include "catalogue/database.h"
#include "catalogue/query.h"
#include "catalogue/sittingstore.h"
#include "catalogue/statements.h"
#include "owncluster.h"
#include "support/fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int questions = 100;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The statements of a next question, as the answer check runs them.
void readNextQuestion(Database &db, qint32 testId, int number)
{
    Query q(db);
    q.setSql(sql::oneQuestion);
    q.setInteger(QStringLiteral("id"), testId);
    q.setInteger(QStringLiteral("numb"), number);
    q.open();
    const qint32 id = q.asInteger(QStringLiteral("id"));
    q.asText(QStringLiteral("name"));
    q.setSql(sql::answersOfQuestion);
    q.setInteger(QStringLiteral("numb"), id);
    q.open();
    for (int i = 0; i < 3; ++i, q.next())
        q.asText(QStringLiteral("name"));
}

// The timings of one way of keeping the answer, and the commit alone.
struct Timings
{
    std::vector<double> total, commit;
};

// A data directory with the test, and with the sitting tables when keeping sittings.
struct Side
{
    Side(schema::Engine engine, bool keepSittings)
        : dir(engine)
    {
        testId = dir.addSimpleTest(QStringLiteral("Физика"), QStringLiteral("Механика"),
            QStringLiteral("Кинематика"), questions);
        if (keepSittings)
            dir.addSittingTables();
        db = std::make_unique<Database>(dir.data());
        store = std::make_unique<SittingStore>(*db);
        if (store->kept() != keepSittings)
            qFatal("the sitting tables are not as they should be");
    }

    void nextQuestion(int place)
    {
        QElapsedTimer timer;
        timer.start();
        if (store->kept()) {
            if (place == 1)
                uuid = store->begin(
                    { QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Физика"),
                        QStringLiteral("Механика"), QStringLiteral("Кинематика"), testId, questions,
                        QStringLiteral("plan"), 0, 0 });
            timer.start();
            store->recordAnswer(uuid, { place, qint32(place), place, 1, true });
            timings.commit.push_back(timer.nsecsElapsed() / 1e6);
        }
        readNextQuestion(*db, testId, place % questions + 1);
        timings.total.push_back(timer.nsecsElapsed() / 1e6);
    }

    DataDir dir;
    qint32 testId = 0;
    std::unique_ptr<Database> db;
    std::unique_ptr<SittingStore> store;
    QString uuid;
    Timings timings;
};

void print(const char *engine, const char *way, const Timings &t, double baseline)
{
    const double total = median(t.total);
    std::printf("%-6s %-38s %7.3f ms  %6.2fx", engine, way, total, total / baseline);
    if (!t.commit.empty())
        std::printf("   commit alone %.3f ms", median(t.commit));
    std::printf("\n");
}

// One engine: the same test without the sitting tables, with them, and on files with them
// in SQLite's default journal mode, which removes the journal at every commit; in turns.
void measure(schema::Engine engine, int runs)
{
    const bool files = engine == schema::Engine::Files;
    std::vector<std::unique_ptr<Side>> sides;
    sides.push_back(std::make_unique<Side>(engine, false));
    sides.push_back(std::make_unique<Side>(engine, true));
    if (files) {
        sides.push_back(std::make_unique<Side>(engine, true));
        sides.back()->db->execute(QStringLiteral("pragma sitting.journal_mode = delete"));
    }
    for (int run = 0; run < runs; ++run)
        for (std::size_t i = 0; i < sides.size(); ++i)
            sides[(run + i) % sides.size()]->nextQuestion(run % questions + 1);
    const char *name = files ? "files" : "server";
    const double baseline = median(sides[0]->timings.total);
    print(name, "next question without sittings", sides[0]->timings, baseline);
    print(name, "with the answer kept first", sides[1]->timings, baseline);
    if (files)
        print(name, "the same, journal removed each commit", sides[2]->timings, baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    std::printf("median of %d next questions each, taken in turns\n", runs);
    measure(schema::Engine::Files, runs);
    return withOwnCluster(
        QStringLiteral("sittingcost"), [&] { measure(schema::Engine::Server, runs); });
}
