// One stored result and the reopening of the results that follows it, through the program's
// engine on SQLite files and on a PostgreSQL server, in one run with the engines and the table
// sizes alternated; each size's reopening is also given as a ratio to the first size's. The
// server is a cluster of its own, started and removed by this program.
//
//   pgresults [RUNS [ROWS...]]   RUNS pairs for each table size (default 30; sizes 10 and
//                                100000)
#include "catalogue/database.h"
#include "catalogue/dialect.h"
#include "catalogue/resultrow.h"
#include "catalogue/resultstable.h"
#include "catalogue/schema.h"
#include "owncluster.h"
#include "support/pgcluster.h"
#include "testdb/serverinit.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString fillSqlite
    = QStringLiteral("insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) "
                     "values (:sirname, :name, :mark, :predmet, :tema, :nazvanie, :datetest)");
const QString fillServer = QStringLiteral(
    "insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) "
    "select 'Фамилия' || n, 'Имя', '4', 'Физика', 'Механика', 'Кинематика', date '2026-12-30' "
    "from generate_series(1, :rows) as n");

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const QVariantMap resultValues {
    { "sirname", "Иванова" },
    { "name", "Анна" },
    { "mark", "4,54545454545455" },
    { "predmet", "Физика" },
    { "tema", "Механика" },
    { "nazvanie", "Кинематика" },
    { "datetest", QDate(2026, 12, 31) },
};

double millisecondsSince(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// What a completion does: the insert, then close and open the table, then the grid reads
// the rows on screen. Returns how long the opening and that read took, in ms.
double storeAndReopenOn(Database &db, ResultsTable &table)
{
    const auto text = [](const char *field) { return resultValues.value(field).toString(); };
    storeResultRow(db,
        { text("sirname"), text("name"), text("mark"), text("predmet"), text("tema"),
            text("nazvanie"), resultValues.value("datetest").toDate() });
    QElapsedTimer clock;
    clock.start();
    table.close();
    table.open();
    table.data(table.index(0, 0));
    return millisecondsSince(clock);
}

// A data directory holding res.db alone, with `rows` results.
class SqliteResults
{
public:
    explicit SqliteResults(int rows)
    {
        const schema::Table &res = schema::table(QStringLiteral("res"));
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
            file.setDatabaseName(schema::filePath(m_dir.path(), res.name));
            if (!file.open())
                throw PgError(file.lastError().text());
            for (const QString &sql : Dialect::ofFiles()->createSql(res))
                execNamed(file, sql, {});
            file.transaction();
            for (int i = 0; i < rows; ++i)
                execNamed(file, fillSqlite, resultValues);
            file.commit();
            file.close();
        }
        QSqlDatabase::removeDatabase("fill");
        m_db = std::make_unique<Database>(m_dir.path());
        m_table = std::make_unique<ResultsTable>(*m_db);
        m_table->open();
    }

    double storeAndReopen() { return storeAndReopenOn(*m_db, *m_table); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ResultsTable> m_table;
};

// The same through the program's engine on a server data directory (server.conf), made as
// "testdb init --server" makes it; without its count row, as a server made before it was kept
// (every opening counts res), for the figure before.
class ServerResults
{
public:
    ServerResults(int rows, bool countKept)
    {
        const QString dataDir = m_dir.filePath(QStringLiteral("data"));
        createServerDataDir(dataDir, m_pg.connectionString());
        const PgConnection admin(m_pg.connectionString());
        if (!countKept)
            admin.execAll(pgcluster::withoutResultCountSql());
        admin.exec(fillServer, { { "rows", rows } });
        admin.exec(QStringLiteral("vacuum analyze res"));
        m_db = std::make_unique<Database>(dataDir);
        m_table = std::make_unique<ResultsTable>(*m_db);
        m_table->open();
    }

    double storeAndReopen() { return storeAndReopenOn(*m_db, *m_table); }

private:
    QTemporaryDir m_dir;
    PgDatabase m_pg;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ResultsTable> m_table;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Fn> double millisecondsOf(Fn fn)
{
    QElapsedTimer clock;
    clock.start();
    fn();
    return clock.nsecsElapsed() / 1e6;
}

// Every size on both engines, the four kinds of case alternated within each run, so that the
// sizes compare in one run as the engines do.
void measure(const QList<int> &sizes, int runs)
{
    struct Size
    {
        int rows;
        std::unique_ptr<SqliteResults> sqlite;
        std::unique_ptr<ServerResults> server;
        std::unique_ptr<ServerResults> uncounted;
        std::vector<double> sqliteMs, serverMs, sqliteOpenMs, serverOpenMs, uncountedOpenMs;
    };
    std::vector<Size> cases;
    for (int rows : sizes)
        cases.push_back({ rows, std::make_unique<SqliteResults>(rows),
            std::make_unique<ServerResults>(rows, true),
            std::make_unique<ServerResults>(rows, false), {}, {}, {}, {}, {} });
    for (int run = 0; run < runs + 1; ++run) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            Size &c = cases[run % 2 ? cases.size() - 1 - k : k];
            double sOpen = 0, pOpen = 0;
            const double s = millisecondsOf([&] { sOpen = c.sqlite->storeAndReopen(); });
            const double p = millisecondsOf([&] { pOpen = c.server->storeAndReopen(); });
            const double uOpen = c.uncounted->storeAndReopen();
            if (run == 0)
                continue; // warm-up
            c.uncountedOpenMs.push_back(uOpen);
            c.sqliteMs.push_back(s);
            c.serverMs.push_back(p);
            c.sqliteOpenMs.push_back(sOpen);
            c.serverOpenMs.push_back(pOpen);
        }
    }
    const Size &least = cases.front();
    for (const Size &c : cases) {
        say(QStringLiteral("%1 stored results: reopening alone, median of %2: SQLite files %3 ms "
                           "(%4 of %5 rows), server %6 ms (%7 of %5 rows)")
                .arg(c.rows)
                .arg(runs)
                .arg(median(c.sqliteOpenMs), 0, 'f', 2)
                .arg(median(c.sqliteOpenMs) / median(least.sqliteOpenMs), 0, 'f', 2)
                .arg(least.rows)
                .arg(median(c.serverOpenMs), 0, 'f', 2)
                .arg(median(c.serverOpenMs) / median(least.serverOpenMs), 0, 'f', 2));
        say(QStringLiteral("%1 stored results: reopening alone on a server without its count row, "
                           "median of %2: %3 ms (%4 of %5 rows)")
                .arg(c.rows)
                .arg(runs)
                .arg(median(c.uncountedOpenMs), 0, 'f', 2)
                .arg(median(c.uncountedOpenMs) / median(least.uncountedOpenMs), 0, 'f', 2)
                .arg(least.rows));
        const double s = median(c.sqliteMs);
        const double p = median(c.serverMs);
        say(QStringLiteral("%1 stored results: insert + reopen, median of %2: SQLite files %3 ms, "
                           "server %4 ms, server / SQLite %5")
                .arg(c.rows)
                .arg(runs)
                .arg(s, 0, 'f', 2)
                .arg(p, 0, 'f', 2)
                .arg(p / s, 0, 'f', 2));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    return withOwnCluster(QStringLiteral("pgbench"), [&] {
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
        if (sizes.isEmpty())
            sizes = { 10, 100000 };
        measure(sizes, runs);
    });
}
