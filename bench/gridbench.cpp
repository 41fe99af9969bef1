// The results grid as a screen reader uses it, with 10 and with 1,000,000 stored rows: the
// accessibility layer switched on as a running reader switches it on, and after every step
// the reader reads each cell on screen through the table interface.
//   window:    the main window made (res opened and counted) and shown;
//   opening:   "Результаты" on that window, the grid painted and read;
//   scrolling: on the open grid, 20 × PgDown, End, Home, and 10 jumps of the scroll bar
//              spread over the rows, each one painted and read;
//   memory:    the peak resident size (VmHWM) of a process that did all of it.
// The same is measured without a reader (painting only), to show what the reader adds.
// Each measurement runs in a process of its own; the processes of the four kinds alternate,
// and the ratios are of medians taken in this one run.
//
//   gridbench [--rounds N]      N processes of each kind (default 7)
#include "app/ttest.h"
#include "copies/bulkdata.h"
#include "results/resultsgrid.h"
#include "support/fixture.h"
#include "support/ui.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <vector>

namespace {

constexpr int pageDowns = 20;
constexpr int jumps = 10;

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    qFatal("no VmHWM in /proc/self/status");
}

template <typename Action> double millisecondsOf(Action action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.nsecsElapsed() / 1e6;
}

bool withReader = true;

// Paints the grid as it is now; with a reader, the reader then reads every cell on screen.
// Returns the number of characters read, so that nothing of it can be left out.
qsizetype readScreen(ResultsGrid *grid)
{
    grid->viewport()->repaint();
    if (!withReader)
        return 1;
    QAccessibleTableInterface *table
        = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    qsizetype read = 0;
    const int last = std::min(table->rowCount(), grid->topRow() + grid->visibleRows());
    for (int row = grid->topRow(); row < last; ++row)
        for (int column = 0; column < table->columnCount(); ++column)
            read += table->cellAt(row, column)->text(QAccessible::Name).size();
    return read;
}

// The least time a person takes from the window's appearing to a menu choice.
constexpr int personMs = 300;

// --- the child: one opening and one scrolling ------------------------------------------

int measure(const QString &dataDir, bool reader)
{
    withReader = reader;
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(reader);
    if (QAccessible::isActive() != reader)
        qFatal("the accessibility layer is not as asked");
    std::unique_ptr<TTest> w;
    // As the program makes it: the views it does not show, and the count of the results, come
    // after the window is up.
    const double window = millisecondsOf([&] {
        w = std::make_unique<TTest>(dataDir, nullptr, TTest::Construction::ShownFirst);
        w->show();
        QCoreApplication::processEvents();
    });
    // A person reads the window before choosing "Результаты".
    QTest::qWait(personMs);
    qsizetype read = 0;
    // Found before the clock starts: the times are the window's alone.
    auto *results = ui::find<QAction>(*w, "N4");
    auto *grid = ui::find<ResultsGrid>(*w, "DBGrid1");
    const double opening = millisecondsOf([&] {
        results->trigger();
        read += readScreen(grid);
    });
    grid->setFocus();
    const int rows = grid->rowCount();
    const double scrolling = millisecondsOf([&] {
        for (int i = 0; i < pageDowns; ++i) {
            QTest::keyClick(grid, Qt::Key_PageDown);
            read += readScreen(grid);
        }
        for (const Qt::Key key : { Qt::Key_End, Qt::Key_Home }) {
            QTest::keyClick(grid, key);
            read += readScreen(grid);
        }
        for (int i = 1; i <= jumps; ++i) {
            grid->verticalScrollBar()->setValue(
                static_cast<int>(qint64(grid->verticalScrollBar()->maximum()) * i / jumps));
            read += readScreen(grid);
        }
    });
    if (read == 0)
        qFatal("the reader read nothing");
    say(QStringLiteral("%1 %2 %3 %4 %5")
            .arg(rows)
            .arg(window, 0, 'f', 3)
            .arg(opening, 0, 'f', 3)
            .arg(scrolling, 0, 'f', 3)
            .arg(peakKb()));
    return 0;
}

// --- the parent -----------------------------------------------------------------------

struct Sample
{
    double window = 0, opening = 0, scrolling = 0;
    qint64 peakKb = 0;
};

Sample runChild(const QString &dataDir, bool reader)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("measure"), dataDir,
            reader ? QStringLiteral("reader") : QStringLiteral("paint") });
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        qFatal("a measurement failed");
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 5)
        qFatal("unexpected output of a measurement: %s", fields.join(' ').constData());
    return { fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(),
        fields[4].toLongLong() };
}

template <typename Field> double median(std::vector<Sample> samples, Field field)
{
    std::vector<double> values;
    for (const Sample &s : samples)
        values.push_back(double(s.*field));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString makeDataDir(const QTemporaryDir &root, int rows)
{
    const QString dir = root.filePath(QString::number(rows));
    QDir().mkpath(dir);
    DataDir::createTables(dir);
    bulk::addTest(dir, QStringLiteral("Физика"), QStringLiteral("Механика"),
        QStringLiteral("Кинематика"), 1); // a subject, or the start would ask for a box
    bulk::appendResults(dir, rows);
    return dir;
}

void compare(const char *title, const std::vector<Sample> &few, const std::vector<Sample> &many)
{
    say(QStringLiteral("== %1").arg(QLatin1String(title)));
    for (const auto &[name, field] :
        { std::pair { "window", &Sample::window }, std::pair { "opening", &Sample::opening },
            std::pair { "scrolling", &Sample::scrolling } }) {
        const double a = median(few, field), b = median(many, field);
        say(QStringLiteral("%1: 10 rows %2 ms, 1,000,000 rows %3 ms (medians of %4); ratio %5")
                .arg(QLatin1String(name))
                .arg(a, 0, 'f', 2)
                .arg(b, 0, 'f', 2)
                .arg(few.size())
                .arg(b / a, 0, 'f', 2));
    }
    const double a = median(few, &Sample::peakKb), b = median(many, &Sample::peakKb);
    say(QStringLiteral("peak memory (VmHWM): 10 rows %1 kB, 1,000,000 rows %2 kB; %3 kB more")
            .arg(a, 0, 'f', 0)
            .arg(b, 0, 'f', 0)
            .arg(b - a, 0, 'f', 0));
}

int runAll(int rounds)
{
    QTemporaryDir root;
    const QString small = makeDataDir(root, 10);
    const QString large = makeDataDir(root, 1000000);
    std::vector<Sample> few, many, fewPainted, manyPainted;
    for (int round = 0; round < rounds; ++round) { // alternated, so that drift hits all four
        few.push_back(runChild(small, true));
        many.push_back(runChild(large, true));
        fewPainted.push_back(runChild(small, false));
        manyPainted.push_back(runChild(large, false));
    }
    compare("with a screen reader", few, many);
    compare("painting only, no reader", fewPainted, manyPainted);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption(
        { QStringLiteral("rounds"), QStringLiteral("Processes of each kind (default 7)."),
            QStringLiteral("N"), QStringLiteral("7") });
    options.addPositionalArgument(
        QStringLiteral("measure"), QStringLiteral("(child) measure DIR reader|paint"));
    options.process(app);
    const QStringList args = options.positionalArguments();
    if (args.isEmpty())
        return runAll(std::max(1, options.value(QStringLiteral("rounds")).toInt()));
    if (args.size() == 3 && args[0] == QLatin1String("measure"))
        return measure(args[1], args[2] == QLatin1String("reader"));
    options.showHelp(2);
}
