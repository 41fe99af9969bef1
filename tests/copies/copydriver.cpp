// A copy of the program for trials with several processes on one data directory. It makes
// the real main window over DIR and drives it through its controls; every line it prints is
// flushed at once, so that a reader sees it even when the process is killed right after.
//
//   copydriver view DIR SECONDS    shows the results view and scrolls the grid to the middle
//                                  and the end again and again for SECONDS, then takes a test
//   copydriver complete DIR NAME   takes one test as NAME
//   copydriver loop DIR NAME       takes tests as NAME, numbered 1, 2, ... until killed
//   copydriver keep DIR NAME       takes one test as NAME and goes on running until killed, so
//                                  that its retry timer can store a row that res refused
//   copydriver stay DIR NAME       as keep, in the program itself (runProgram), which a signal
//                                  ends
//   copydriver leave DIR NAME      takes one test as NAME in the program itself, then closes
//                                  its window; each question box is answered by a line read
//                                  from the standard input, "yes" or anything else for no
//   copydriver sit DIR NAME        takes one test as NAME, going on with an interrupted one
//                                  when asked, each answer as copies::intendedAnswer says, a
//                                  few milliseconds apart, the event loop running between
//   copydriver halt DIR NAME       in the program itself, gives the first two answers of a test
//                                  as sit does, says "halted" and runs on until a signal ends
//                                  it
//
// Lines: "message CAPTION: TEXT" for every message box; "showing ROWS"; "row R SIRNAME";
// "scrolled STEPS"; "completing N" just before the answer that completes test N; "stored" or
// "stored N" once that answer has returned without a message box; "rows ROWS" (the grid's);
// "completed" once the test of keep, stay or leave has completed, stored or not; "notice TEXT"
// when the notice of a stored kept row shows; "answered P" after the answer at position P of
// sit.
#include "app/messages.h"
#include "app/ttest.h"
#include "common/failure.h"
#include "copies/taketest.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/programrun.h"
#include "support/ui.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

const QString firstName = QStringLiteral("Копия");
// Between two answers of sit: a kill then lands inside a test more often than between.
// COPYDRIVER_SIT_PAUSE_MS sets another pause, a person's pace, say.
int sitPauseMs()
{
    static const int ms = qEnvironmentVariableIsSet("COPYDRIVER_SIT_PAUSE_MS")
        ? qEnvironmentVariableIntValue("COPYDRIVER_SIT_PAUSE_MS")
        : 5;
    return ms;
}

int messageCount = 0;

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void recordMessages()
{
    messages::setSink([](messages::Kind, const QString &caption, const QString &text) {
        ++messageCount;
        say(QStringLiteral("message %1: %2").arg(caption, text));
    });
    messages::setAnswerer([](const QString &) {
        char line[16] = {};
        return std::fgets(line, sizeof line, stdin) && QByteArray(line).trimmed() == "yes";
    });
}

// Takes one test; says "completing" before its last answer and "stored" after it when the
// test completed without a message box.
bool completeOne(TTest &w, const QString &surname, const QString &firstname, const QString &number)
{
    const int before = messageCount;
    copies::startFirstTest(w, surname, firstname);
    say(QStringLiteral("completing %1").arg(number).trimmed());
    copies::answerToTheEnd(w);
    QCoreApplication::processEvents(); // a queued error box shows now
    if (!copies::completed(w) || messageCount != before)
        return false;
    say(QStringLiteral("stored %1").arg(number).trimmed());
    driver::click(ui::find<QPushButton>(w, "ok3"));
    return true;
}

QString sirnameAt(const TTest &w, int row)
{
    return ui::find<ResultsGrid>(w, "DBGrid1")->model()->index(row, 0).data().toString();
}

// Scrolls the results grid between the middle and the end, a little further each step so
// that every step reads rows that are not in memory, and paints the window each time.
class Scroller : public QObject
{
public:
    explicit Scroller(TTest &w)
        : QObject(&w)
        , m_w(w)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    }

    void start()
    {
        const int rows = ui::find<ResultsGrid>(m_w, "DBGrid1")->model()->rowCount();
        showRow(rows / 2);
        say(QStringLiteral("row %1 %2").arg(rows / 2).arg(sirnameAt(m_w, rows / 2)));
        showRow(rows - 1);
        say(QStringLiteral("row %1 %2").arg(rows - 1).arg(sirnameAt(m_w, rows - 1)));
        m_timer.start(5);
    }

    void stop()
    {
        m_timer.stop();
        say(QStringLiteral("scrolled %1").arg(m_steps));
    }

private:
    void step()
    {
        const int rows = ui::find<ResultsGrid>(m_w, "DBGrid1")->model()->rowCount();
        const int drift = (m_steps / 2 * 1000) % (rows / 2 + 1);
        showRow(m_steps % 2 == 0 ? rows / 2 + drift : rows - 1 - drift);
        ++m_steps;
    }

    void showRow(int row)
    {
        ResultsGrid *grid = ui::find<ResultsGrid>(m_w, "DBGrid1");
        grid->setCurrentRow(row);
        grid->setTopRow(row - grid->visibleRows() / 2);
        m_w.grab();
    }

    TTest &m_w;
    QTimer m_timer;
    int m_steps = 0;
};

int viewThenComplete(TTest &w, int seconds)
{
    driver::choose(ui::find<QAction>(w, "N4"));
    w.grab();
    say(QStringLiteral("showing %1").arg(ui::find<ResultsGrid>(w, "DBGrid1")->model()->rowCount()));
    auto *scroller = new Scroller(w);
    scroller->start();
    int code = 1;
    QTimer::singleShot(seconds * 1000, &w, [&] {
        scroller->stop();
        driver::choose(ui::find<QAction>(w, "N3"));
        if (completeOne(w, QStringLiteral("Просмотр"), firstName, QString()))
            code = 0;
        say(QStringLiteral("rows %1").arg(
            ui::find<ResultsGrid>(w, "DBGrid1")->model()->rowCount()));
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return code;
}

int completeLoop(TTest &w, const QString &surname)
{
    for (int n = 1;; ++n)
        if (!completeOne(w, surname, QString::number(n), QString::number(n)))
            return 1;
}

// Takes one test and says "completed"; then says "notice TEXT" whenever the notice of a
// stored kept row shows. False when the test did not complete.
bool completeAndWatch(TTest &w, const QString &surname)
{
    copies::startFirstTest(w, surname, firstName);
    say(QStringLiteral("completing"));
    copies::answerToTheEnd(w);
    QCoreApplication::processEvents(); // a queued error box shows now
    if (!copies::completed(w))
        return false;
    say(QStringLiteral("completed"));
    auto *watch = new QTimer(&w);
    QObject::connect(watch, &QTimer::timeout, &w, [&w, shown = false]() mutable {
        const bool visible = ui::find<QLabel>(w, "savedNotice")->isVisible();
        if (visible && !shown)
            say(QStringLiteral("notice ") + ui::find<QLabel>(w, "savedNotice")->text());
        shown = visible;
    });
    watch->start(20);
    return true;
}

int completeAndStay(TTest &w, const QString &surname)
{
    return completeAndWatch(w, surname) ? QCoreApplication::exec() : 1;
}

// The program itself over dataDir; after the test, leaving closes the window.
int runProgramAndComplete(const QString &dataDir, const QString &surname, bool leaving)
{
    int code = 0;
    const int programCode = runDriving(dataDir, [&](TTest &w) {
        if (!completeAndWatch(w, surname))
            code = 1;
        if (leaving || code != 0)
            w.close();
    });
    return code != 0 ? code : programCode;
}

// Answers as intended while the test runs, at most `limit` answers.
void sitThrough(TTest &w, int limit)
{
    for (int given = 0; given < limit && ui::find<QPushButton>(w, "nextq")->isEnabled()
         && !ui::find<QGroupBox>(w, "vid2")->isHidden();
         ++given) {
        const QString position = ui::panel(w, 3)->text().section(QLatin1Char(' '), -1);
        copies::answerAsIntended(w);
        say(QStringLiteral("answered ") + position);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < sitPauseMs())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

int sit(TTest &w, const QString &surname)
{
    messages::setAnswerer([](const QString &) { return true; });
    copies::startFirstTest(w, surname, firstName);
    const int before = messageCount;
    sitThrough(w, std::numeric_limits<int>::max());
    if (!copies::completed(w) || messageCount != before)
        return 1;
    say(QStringLiteral("stored"));
    return 0;
}

int halt(const QString &dataDir, const QString &surname)
{
    return runDriving(dataDir, [&surname](TTest &w) {
        messages::setAnswerer([](const QString &) { return true; });
        copies::startFirstTest(w, surname, firstName);
        sitThrough(w, 2);
        say(QStringLiteral("halted"));
    });
}

int usage()
{
    std::fputs(
        "usage: copydriver view DIR SECONDS | complete DIR NAME | loop DIR NAME | keep DIR NAME"
        " | stay DIR NAME | leave DIR NAME | sit DIR NAME | halt DIR NAME\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The program's own name, so that a copy keeps refused rows where the program does.
    QApplication::setApplicationName(QStringLiteral("Test"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return usage();
    const QString &command = args[1];
    recordMessages();
    if (command == QLatin1String("halt"))
        return halt(args[2], args[3]);
    if (command == QLatin1String("stay") || command == QLatin1String("leave"))
        return runProgramAndComplete(args[2], args[3], command == QLatin1String("leave"));
    std::unique_ptr<TTest> window;
    try {
        window = std::make_unique<TTest>(args[2]);
    } catch (const Failure &failure) {
        say(QStringLiteral("message start: ") + failure.text());
        return 1;
    }
    TTest &w = *window;
    w.show();
    if (command == QLatin1String("view"))
        return viewThenComplete(w, args[3].toInt());
    if (command == QLatin1String("complete"))
        return completeOne(w, args[3], firstName, QString()) ? 0 : 1;
    if (command == QLatin1String("loop"))
        return completeLoop(w, args[3]);
    if (command == QLatin1String("keep"))
        return completeAndStay(w, args[3]);
    if (command == QLatin1String("sit"))
        return sit(w, args[3]);
    return usage();
}
