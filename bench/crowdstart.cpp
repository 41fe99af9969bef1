// Many copies of the program starting their tests at once on one data directory of files on a
// slow disk: every test must begin its sitting (none left without one, no box), and every result
// must reach res once.
//
//   crowdstart [--copies N] [--flush-ms MS] [--questions Q] [--pace MS]
//
// Each copy is the copy driver's `sit` under LD_PRELOAD of the slow-flush library, so that each
// fsync and fdatasync of the copies waits MS (100) milliseconds first; the copies start together
// and each takes a test of Q (5) questions as a person of its own, an answer every MS (1000)
// milliseconds, faster than a person reads a question.
#include "copies/copyprocess.h"
#include "support/fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";

// The flushes of every copy, which each appended to the file as it ended.
long flushesCounted(const QString &path)
{
    QFile file(path);
    long total = 0;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            total += line.toLong();
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "copies", "copies started together", "N", "16" },
        { "flush-ms", "the wait before each flush", "MS", "100" },
        { "questions", "questions of the test", "Q", "5" },
        { "pace", "the pause between two answers of a copy", "MS", "1000" } });
    parser.addHelpOption();
    parser.process(app);
    const int copies = parser.value("copies").toInt();

    DataDir dir;
    dir.addSittingTables();
    dir.addSimpleTest("Физика", "Механика", "Кинематика", parser.value("questions").toInt());
    dir.writeOptions(noLimits);
    QProcessEnvironment slowDisk = QProcessEnvironment::systemEnvironment();
    slowDisk.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SLOWFLUSH_LIBRARY));
    slowDisk.insert(QStringLiteral("SLOWFLUSH_MS"), parser.value("flush-ms"));
    const QString flushCounts = dir.root() + QStringLiteral("/flushes");
    slowDisk.insert(QStringLiteral("SLOWFLUSH_COUNT"), flushCounts);
    slowDisk.insert(QStringLiteral("COPYDRIVER_SIT_PAUSE_MS"), parser.value("pace"));

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<Copy>> running;
    for (int k = 1; k <= copies; ++k)
        running.push_back(std::make_unique<Copy>(
            QStringList { QStringLiteral("sit"), dir.data(), QStringLiteral("Копия%1").arg(k) },
            QStringLiteral(COPYDRIVER_EXE), slowDisk));
    int failedCopies = 0, boxes = 0;
    for (const auto &copy : running) {
        if (copy->finish(120000) != 0)
            ++failedCopies;
        QString lastAnswer = QStringLiteral("before its first answer");
        for (const QString &line : copy->lines()) {
            if (line.startsWith(QStringLiteral("answered ")))
                lastAnswer = QStringLiteral("after ") + line;
            if (!line.startsWith(QStringLiteral("message ")))
                continue;
            ++boxes;
            std::printf("%s: %s\n", qPrintable(lastAnswer), qPrintable(line));
        }
    }
    const qint64 elapsedMs = clock.elapsed();
    const long flushes = flushesCounted(flushCounts);
    const QString finished
        = dir.rows("sitting", "select count(*) from sitting where state = 'finished'")[0][0];
    const QString others
        = dir.rows("sitting", "select count(*) from sitting where state <> 'finished'")[0][0];
    const QString results = dir.rows("res", "select count(*) from res")[0][0];
    const QString persons = dir.rows("res", "select count(distinct Sirname) from res")[0][0];
    std::printf("%d copies, flushes %s ms slower, all done in %lld ms: %d copies failed, %d boxes; "
                "%s finished sittings, %s others; %s res rows of %s persons; %ld flushes, %.1f a "
                "copy\n",
        copies, qPrintable(parser.value("flush-ms")), elapsedMs, failedCopies, boxes,
        qPrintable(finished), qPrintable(others), qPrintable(results), qPrintable(persons), flushes,
        double(flushes) / copies);
    const QString all = QString::number(copies);
    return failedCopies == 0 && boxes == 0 && finished == all && others == QLatin1String("0")
            && results == all && persons == all
        ? 0
        : 1;
}
