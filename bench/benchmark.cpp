// Timings of the program through its real controls, each measurement in a process of its
// own so that its peak memory is its own:
//   choosing the test (choose3Click), its start (okClick) and each next question, for tests
//   of 10, 1,000, 100,000 and 1,000,000 questions;
//   completion (insert and refresh of the grid) and showing the results view (N4 and a
//   painting of the window) with 10 and with 1,000,000 stored rows;
//   the per-question countdown over 60 ticks of its timer against the monotonic clock.
//
//   benchmark [--skip-countdown]     all of it; the countdown waits 61 s
//   benchmark --start-only           the test start alone
#include "app/ttest.h"
#include "app/widgets.h"
#include "copies/bulkdata.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace driver;

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QByteArray questionLimit = "1\r\n999\r\n0\r\n45\r\n0\r\n";
const QString subject = QStringLiteral("Физика");
const QString topic = QStringLiteral("Механика");
const QString testName = QStringLiteral("Кинематика");
constexpr int countdownTicks = 60;

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A field of /proc/self/status, in kB.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString memory()
{
    return QStringLiteral("VmHWM %1 kB, VmRSS %2 kB").arg(statusKb("VmHWM")).arg(statusKb("VmRSS"));
}

struct Spread
{
    double median = 0, min = 0, max = 0;
    int runs = 0;
};

Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.front(), ms.back(), static_cast<int>(ms.size()) };
}

QString text(const Spread &s)
{
    return QStringLiteral("median %1 ms (min %2, max %3, %4 runs)")
        .arg(s.median, 0, 'f', 3)
        .arg(s.min, 0, 'f', 3)
        .arg(s.max, 0, 'f', 3)
        .arg(s.runs);
}

template <typename Action> double millisecondsOf(Action action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.nsecsElapsed() / 1e6;
}

std::unique_ptr<TTest> openWindow(const QString &dataDir)
{
    auto w = std::make_unique<TTest>(dataDir);
    w->show();
    QCoreApplication::processEvents();
    return w;
}

void chooseTheTest(TTest &w)
{
    enterNames(w, QStringLiteral("Иванов"), QStringLiteral("Иван"));
    chooseTest(w, subject, topic, testName);
}

// --- the measurements, each run in a child process -------------------------------------

// The choosing step that counts the test's questions (choose3Click), the start (okClick),
// and then each next question (nextqClick on a question that is not the last), on a new
// window each run.
int measureStart(const QString &dataDir, int runs, int nextQuestions)
{
    std::vector<double> choosing, starting, advancing;
    QString shown;
    for (int i = 0; i < runs; ++i) {
        auto w = openWindow(dataDir);
        // A person of their own each run: the run before left its test running, and the
        // same person on the same PC would be offered it back at once.
        enterNames(*w, QStringLiteral("Иванов%1").arg(i), QStringLiteral("Иван"));
        typeInto(ui::find<QComboBox>(*w, "plist"), subject);
        click(ui::find<QPushButton>(*w, "choose1"));
        typeInto(ui::find<QComboBox>(*w, "tlist"), topic);
        click(ui::find<QPushButton>(*w, "choose2"));
        typeInto(ui::find<QComboBox>(*w, "nlist"), testName);
        // Found before the clock starts: the times are the handlers' alone.
        auto *chooseTest = ui::find<QPushButton>(*w, "choose3");
        auto *start = ui::find<QPushButton>(*w, "ok");
        auto *next = ui::find<QPushButton>(*w, "nextq");
        choosing.push_back(millisecondsOf([&] { click(chooseTest); }));
        starting.push_back(millisecondsOf([&] { click(start); }));
        shown = ui::panel(*w, 0)->text();
        for (int k = 0; k < nextQuestions; ++k)
            advancing.push_back(millisecondsOf([&] { click(next); }));
        const QString current = ui::panel(*w, 3)->text();
        if (current != QStringLiteral("Текущий вопрос - %1").arg(nextQuestions + 1))
            qFatal("the test did not go on: %s", qPrintable(current));
    }
    say(QStringLiteral("choose3Click: %1").arg(text(spread(choosing))));
    say(QStringLiteral("okClick: %1; status panel 0 \"%2\"").arg(text(spread(starting)), shown));
    say(QStringLiteral("next question: %1").arg(text(spread(advancing))));
    say(memory());
    return 0;
}

int measureResults(const QString &dataDir, int runs)
{
    std::unique_ptr<TTest> w;
    const double opening = millisecondsOf([&] { w = openWindow(dataDir); });
    const QString afterOpening = memory();
    std::vector<double> completions, showings;
    // Found before the clock starts: the times are the handlers' alone.
    auto *answerField = ui::find<QLineEdit>(*w, "wrnum");
    auto *next = ui::find<QPushButton>(*w, "nextq");
    auto *finished = ui::find<QPushButton>(*w, "ok3");
    auto *results = ui::find<QAction>(*w, "N4");
    for (int i = 0; i <= runs; ++i) { // the first round warms up and is not counted
        choose(ui::find<QAction>(*w, "N3"));
        chooseTheTest(*w);
        click(ui::find<QPushButton>(*w, "ok"));
        answerField->clear();
        typeText(answerField, QStringLiteral("2"));
        const double completion = millisecondsOf([&] { click(next); });
        if (!finished->isEnabled())
            qFatal("the test did not complete");
        click(finished);
        const double showing = millisecondsOf([&] {
            choose(results);
            w->grab();
        });
        if (i > 0) {
            completions.push_back(completion);
            showings.push_back(showing);
        }
    }
    // Where the completion's time goes: the refresh of the grid alone, without an insert.
    std::vector<double> reopenings;
    for (int i = 0; i < runs; ++i)
        reopenings.push_back(millisecondsOf([&] { refreshResults(*w); }));
    say(QStringLiteral("window made (res opened) in %1 ms; %2")
            .arg(opening, 0, 'f', 3)
            .arg(afterOpening));
    say(QStringLiteral("completion (last answer: insert, reopen): %1")
            .arg(text(spread(completions))));
    say(QStringLiteral("  of which the refresh (reopenResults alone): %1")
            .arg(text(spread(reopenings))));
    say(QStringLiteral("results view (N4 + grab): %1").arg(text(spread(showings))));
    say(QStringLiteral("grid rows %1; %2")
            .arg(ui::find<ResultsGrid>(*w, "DBGrid1")->model()->rowCount())
            .arg(memory()));
    return 0;
}

int measureCountdown(const QString &dataDir)
{
    auto w = openWindow(dataDir);
    chooseTheTest(*w);
    QElapsedTimer clock;
    std::vector<double> at;
    QStringList texts;
    // Connected after the window's own handler: runs once the tick has set the label.
    QObject::connect(ui::find<QTimer>(*w, "time"), &QTimer::timeout, w.get(), [&] {
        at.push_back(clock.nsecsElapsed() / 1e6);
        texts << ui::find<AutoLabel>(*w, "Label13")->text();
        if (at.size() == countdownTicks)
            QCoreApplication::quit();
    });
    click(ui::find<QPushButton>(*w, "ok"));
    clock.start(); // the timer was started inside okClick, within a millisecond
    const QString first = ui::find<AutoLabel>(*w, "Label13")->text();
    QCoreApplication::exec();

    double worst = 0;
    int worstTick = 0;
    for (int k = 1; k <= countdownTicks; ++k) {
        const double drift = at[k - 1] - 1000.0 * k;
        if (std::abs(drift) > std::abs(worst)) {
            worst = drift;
            worstTick = k;
        }
    }
    bool stepsOfOne = true;
    for (int k = 0; k < countdownTicks; ++k)
        stepsOfOne = stepsOfOne && texts[k] == QString::number(first.toInt() - k - 1);
    say(QStringLiteral("countdown: %1 ticks, label %2 -> %3 (%4); tick 60 at %5 ms (drift %6 ms); "
                       "largest drift %7 ms at tick %8")
            .arg(countdownTicks)
            .arg(first, texts.last(),
                stepsOfOne ? QStringLiteral("one a tick") : QStringLiteral("SKIPPED OR REPEATED"))
            .arg(at.back(), 0, 'f', 3)
            .arg(at.back() - 1000.0 * countdownTicks, 0, 'f', 3)
            .arg(worst, 0, 'f', 3)
            .arg(worstTick));
    return 0;
}

// --- the parent: data directories and one child per measurement -------------------------

QString makeDataDir(const QTemporaryDir &root, const QString &name, int questions, int storedRows,
    const QByteArray &options)
{
    // Made by the data tool, as a teacher would, with its indexes.
    const QString dir = root.filePath(name);
    QProcess init;
    init.start(QStringLiteral(TESTDB_EXE), { QStringLiteral("init"), dir });
    if (!init.waitForFinished(-1) || init.exitStatus() != QProcess::NormalExit
        || init.exitCode() != 0)
        qFatal("testdb init %s failed: %s", qPrintable(dir), init.readAllStandardError().data());
    bulk::addTest(dir, subject, topic, testName, questions);
    if (storedRows > 0)
        bulk::appendResults(dir, storedRows);
    QFile file(dir + QStringLiteral("/option.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(options) != options.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return dir;
}

void runChild(const QString &title, const QStringList &arguments)
{
    say(QStringLiteral("== %1").arg(title));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        say(QStringLiteral("   FAILED"));
}

int runAll(bool results, bool countdown)
{
    QTemporaryDir root;
    for (int questions : { 10, 1000, 100000, 1000000 }) {
        const QString dir
            = makeDataDir(root, QStringLiteral("start-%1").arg(questions), questions, 0, noLimits);
        runChild(QStringLiteral("test start, %1 questions").arg(questions),
            { QStringLiteral("start"), dir,
                QString::number(questions >= 1000000 ? 3
                        : questions >= 100000        ? 5
                                                     : 20),
                QString::number(std::min(questions - 1, 20)) });
    }
    for (int rows : results ? std::vector<int> { 10, 1000000 } : std::vector<int> {}) {
        const QString dir
            = makeDataDir(root, QStringLiteral("results-%1").arg(rows), 1, rows, noLimits);
        runChild(QStringLiteral("completion and results view, %1 stored rows").arg(rows),
            { QStringLiteral("results"), dir, QStringLiteral("20") });
    }
    if (results && countdown)
        runChild(QStringLiteral("per-question countdown, 60 ticks (61 s)"),
            { QStringLiteral("countdown"),
                makeDataDir(root, QStringLiteral("countdown"), 1, 0, questionLimit) });
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption(
        { QStringLiteral("skip-countdown"), QStringLiteral("Leave out the 61 s countdown.") });
    options.addOption({ QStringLiteral("start-only"),
        QStringLiteral("Only the choosing, the start and the next questions of tests.") });
    options.addPositionalArgument(QStringLiteral("measurement"),
        QStringLiteral("(child) start DIR RUNS NEXT | results DIR RUNS | countdown DIR"));
    options.process(app);
    const QStringList args = options.positionalArguments();
    if (args.isEmpty())
        return runAll(!options.isSet(QStringLiteral("start-only")),
            !options.isSet(QStringLiteral("skip-countdown")));
    if (args.size() == 4 && args[0] == QLatin1String("start"))
        return measureStart(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("results"))
        return measureResults(args[1], args[2].toInt());
    if (args.size() == 2 && args[0] == QLatin1String("countdown"))
        return measureCountdown(args[1]);
    options.showHelp(2);
}
