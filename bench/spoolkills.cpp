// Kill trials of the kept result rows: the real program starts over a data directory whose
// spool holds K rows, stores them at its start one transaction each, and is killed with
// SIGKILL at a random moment of that. After every kill both files must pass SQLite's
// integrity check, and every row must be either in res once or still kept, never both and
// never lost; a last attempt must then store every row still kept.
//
//   spoolkills [--trials N] [--rows K] [--seed S]
#include "catalogue/resultspool.h"
#include "support/fixture.h"
#include "support/spoolfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <random>
#include <set>

namespace {

QString surnameOf(int row)
{
    return QStringLiteral("Строка %1").arg(row);
}

void keepRows(const DataDir &dir, int rows)
{
    ResultSpool spool(dir.data(), spoolfile::of(dir.home()));
    for (int k = 1; k <= rows; ++k)
        spool.keep(
            { surnameOf(k), QStringLiteral("Имя"), QStringLiteral("4"), QStringLiteral("Предмет"),
                QStringLiteral("Тема"), QStringLiteral("Тест"), QDate(2024, 5, 17) });
}

void startProgram(QProcess &program, const DataDir &dir)
{
    program.setProgram(QStringLiteral(TESTER_EXE));
    program.setWorkingDirectory(dir.root());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESTER_MESSAGE_LOG"), dir.root() + QStringLiteral("/messages.log"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    if (!program.waitForStarted())
        qFatal("cannot start %s", TESTER_EXE);
}

QStringList column(const QList<QStringList> &rows)
{
    QStringList values;
    for (const QStringList &row : rows)
        values << row.value(0);
    return values;
}

struct Outcome
{
    QStringList stored; // Sirname of every row of res
    QStringList kept; // Sirname of every kept row
    bool journalLeft = false;
};

Outcome look(const DataDir &dir)
{
    Outcome o;
    const QString spool = spoolfile::of(dir.home());
    o.journalLeft = QFileInfo::exists(dir.file(QStringLiteral("res.db-journal")))
        || QFileInfo::exists(spool + QStringLiteral("-journal"));
    for (const QString &file : { dir.file(QStringLiteral("res.db")), spool }) {
        const QStringList integrity
            = column(spoolfile::fileRows(file, QStringLiteral("pragma integrity_check")));
        if (integrity != QStringList { QStringLiteral("ok") })
            qFatal("integrity of %s: %s", qPrintable(file), qPrintable(integrity.join(' ')));
    }
    o.stored = column(dir.rows(QStringLiteral("res"), QStringLiteral("select Sirname from res")));
    for (const QStringList &row : spoolfile::rows(spool))
        o.kept << row[1];
    return o;
}

// Every row once, in res or kept, never in both.
QString fault(const Outcome &o, int rows)
{
    const std::set<QString> stored(o.stored.begin(), o.stored.end());
    if (int(stored.size()) != o.stored.size())
        return QStringLiteral("a row stored twice");
    for (const QString &kept : o.kept)
        if (stored.count(kept))
            return QStringLiteral("%1 both stored and kept").arg(kept);
    if (o.stored.size() + o.kept.size() != rows)
        return QStringLiteral("%1 stored + %2 kept of %3")
            .arg(o.stored.size())
            .arg(o.kept.size())
            .arg(rows);
    return {};
}

// How long the program takes from its start to the last row stored, unkilled.
qint64 storeAllUs(int rows)
{
    DataDir dir;
    keepRows(dir, rows);
    QElapsedTimer clock;
    clock.start();
    QProcess program;
    startProgram(program, dir);
    while (dir.rows(QStringLiteral("res"), QStringLiteral("select count(*) from res"))[0][0].toInt()
        < rows)
        QThread::msleep(1);
    const qint64 us = clock.nsecsElapsed() / 1000;
    program.kill();
    program.waitForFinished();
    return us;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "trials", "number of trials", "N", "100" },
        { "rows", "rows kept before each start", "K", "20" },
        { "seed", "random seed", "S", "1" } });
    parser.addHelpOption();
    parser.process(app);
    const int trials = parser.value("trials").toInt();
    const int rows = parser.value("rows").toInt();
    std::mt19937_64 random(parser.value("seed").toULongLong());

    const qint64 fullUs = storeAllUs(rows);
    std::printf("unkilled: %d rows stored %lld ms after the start\n", rows, fullUs / 1000);
    std::uniform_int_distribution<qint64> delay(0, fullUs * 3 / 2);
    int partial = 0, none = 0, all = 0, journals = 0, failures = 0;
    for (int trial = 1; trial <= trials; ++trial) {
        DataDir dir;
        keepRows(dir, rows);
        QProcess program;
        QElapsedTimer clock;
        const qint64 killUs = delay(random);
        clock.start();
        startProgram(program, dir);
        while (clock.nsecsElapsed() / 1000 < killUs)
            ; // a sleep would be coarser than one row's move
        program.kill();
        program.waitForFinished();

        const Outcome o = look(dir);
        journals += o.journalLeft ? 1 : 0;
        QString problem = fault(o, rows);
        if (problem.isEmpty()) {
            none += o.stored.isEmpty() ? 1 : 0;
            all += o.kept.isEmpty() ? 1 : 0;
            partial += !o.stored.isEmpty() && !o.kept.isEmpty() ? 1 : 0;
            ResultSpool(dir.data(), spoolfile::of(dir.home())).storeKept(8000);
            const Outcome after = look(dir);
            if (!after.kept.isEmpty() || after.stored.size() != rows
                || !fault(after, rows).isEmpty())
                problem = QStringLiteral("after the last attempt: ") + fault(after, rows);
        }
        if (!problem.isEmpty()) {
            ++failures;
            std::printf("trial %d, kill at %lld us: %s\n", trial, killUs, qPrintable(problem));
        }
    }
    std::printf("%d trials: %d killed before any row was stored, %d between rows, %d after the "
                "last; %d left a journal; %d failed\n",
        trials, none, partial, all, journals, failures);
    return failures == 0 ? 0 : 1;
}
