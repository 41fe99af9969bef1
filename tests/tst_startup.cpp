// The main window as it stands when the event loop starts, and the start failures of the
// real executable.
#include "about/aboutbox.h"
#include "about/rek.h"
#include "about/urlopener.h"
#include "app/messages.h"
#include "app/startup.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "catalogue/failuretext.h"
#include "catalogue/resultstable.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {

// One expected row of the controls table: where a control sits, what it says and which state it is
// in. controlsAtStart_data makes a test row from each entry, and controlsAtStart looks the control
// up by name and compares it field by field.
struct ControlAtStart
{
    // Qt object name, by which findChild looks the control up; it also names the test row, so a
    // failure names the control.
    const char *name;
    // Object name of the direct parent. The positions below are relative to that parent, not to
    // the window.
    const char *parent;
    // A null pointer skips the text check, as for the grid and the up-down buttons, while ""
    // demands that the text be empty.
    const char *text;
    int left, top, width, height; // a label sizes itself to its text within these; -1: any
    // Compared with isEnabled(), which is the effective state: a control inside a disabled parent
    // would read false as well.
    bool enabled;
    // Compared with isHidden(), which tells whether the control itself is hidden. A control on a
    // hidden view still reads false: plist is false although its view vid1 is true, while Label8
    // is hidden in its own right.
    bool hidden;
};

// Every control of the five views, as the window must hold it at start.
const ControlAtStart controls[] = {
    { "vid1", "views", "[Выберите тест]", 0, 0, 448, 262, true, true },
    { "vid2", "views", "[Решайте тест]", 0, 0, 448, 262, true, true },
    { "vid3", "views", "[Как вас зовут?]", 0, 0, 448, 262, true, false },
    { "vid4", "views", "[Результаты]", 0, 0, 448, 262, true, true },
    { "vid5", "views", "[Опции]", 0, 0, 448, 262, true, true },
    { "Label9", "vid3", "Фамилия", 25, 16, 57, 13, true, false },
    { "snam", "vid3", "", 24, 32, 121, 21, true, false },
    { "Label7", "vid3", "Имя", 26, 64, 26, 13, true, false },
    { "nam", "vid3", "", 24, 80, 121, 21, true, false },
    { "ok2", "vid3", "Готово", 24, 112, 75, 25, true, false },
    { "Label1", "vid1", "Предмет", 16, 16, 53, 13, true, false },
    { "plist", "vid1", "", 16, 32, 145, 21, true, false },
    { "choose1", "vid1", "Выбрать", 184, 27, 75, 25, true, false },
    { "Label2", "vid1", "Тема", 16, 61, 32, 13, true, false },
    { "tlist", "vid1", "", 16, 77, 145, 21, false, false },
    { "choose2", "vid1", "Выбрать", 184, 74, 75, 25, false, false },
    { "Label3", "vid1", "Название", 16, 109, 59, 13, true, false },
    { "nlist", "vid1", "", 16, 125, 145, 21, false, false },
    { "choose3", "vid1", "Выбрать", 184, 122, 75, 25, false, false },
    { "ok", "vid1", "Готово", 184, 165, 75, 28, false, false },
    { "cancel", "vid1", "Отмена", 84, 168, 75, 23, true, false },
    { "vopros", "vid2", "", 80, 27, -1, 0, true, false },
    { "Label4", "vid2", "1.", 16, 51, 12, 13, true, false },
    { "var1", "vid2", "", 40, 51, -1, 0, true, false },
    { "Label5", "vid2", "2.", 16, 83, 12, 13, true, false },
    { "var2", "vid2", "", 40, 83, -1, 0, true, false },
    { "Label6", "vid2", "3.", 16, 115, 12, 13, true, false },
    { "var3", "vid2", "", 40, 115, -1, 0, true, false },
    { "Label10", "vid2", "Выберите номер", 252, 52, 100, 13, true, false },
    { "Label11", "vid2", "правильного ответа", 244, 68, 121, 13, true, false },
    { "wrnum", "vid2", "1", 284, 84, 18, 21, true, false },
    { "UD", "vid2", nullptr, 302, 84, 12, 21, true, false },
    { "nextq", "vid2", "следующий", 261, 116, 75, 26, true, false },
    { "ok3", "vid2", "Готово", 261, 146, 75, 26, false, false },
    { "Label8", "vid2", "Ваша оценка -", 41, 153, 86, 13, true, true },
    { "mark", "vid2", "", 129, 153, 38, 14, true, true },
    { "Label16", "vid2", "Предыдущий вопрос:", 16, 216, 127, 13, true, false },
    { "Label15", "vid2", "", 16, 232, 137, 13, true, true },
    { "Label17", "vid2", "На тест (мин):", 232, 216, 86, 13, true, false },
    { "Label12", "vid2", "На тест", 320, 216, -1, 0, true, false },
    { "Label18", "vid2", "На текущий вопрос (сек):", 164, 232, 154, 13, true, false },
    { "Label13", "vid2", "На текущий вопрос", 320, 232, -1, 0, true, false },
    { "DBGrid1", "vid4", nullptr, 2, 15, 444, 245, true, false },
    { "Label14", "vid5", "Ограничение по времени", 64, 24, 151, 13, true, false },
    { "chv", "vid5", "На один ворос (сек)", 24, 48, 145, 17, true, false },
    { "timev", "vid5", "1", 40, 72, 105, 21, true, false },
    { "UpDown1", "vid5", nullptr, 145, 72, 12, 21, true, false },
    { "cht", "vid5", "На весь тест (мин)", 24, 120, 137, 17, true, false },
    { "timet", "vid5", "1", 40, 144, 105, 21, true, false },
    { "UpDown2", "vid5", nullptr, 145, 144, 12, 21, true, false },
    { "res", "vid5", "Результат ответа на вопрос", 24, 200, 193, 17, true, false },
    { "save", "vid5", "Сохранить изм.", 240, 88, 97, 25, true, false },
    { "otmena", "vid5", "По умолчанию", 240, 122, 97, 25, true, false },
};

// Reads the visible text of a control by trying the widget kinds in turn. A kind that is not
// covered, such as the results grid, gives an empty string, so its table entry holds a null text
// and the comparison is skipped.
QString textOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    // For an editable list this is the text in its edit field, which may be empty although the
    // list has items.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return {};
}

// Copies the list's entries from first to last, repeats included, so that a test can compare
// content and order at once.
QStringList itemsOf(QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The top-level windows of one kind that exist now.
template <typename Window> QList<Window *> topLevels()
{
    QList<Window *> found;
    // Hidden windows are in this list too, so an empty result means that no such window exists,
    // not merely that none can be seen.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(top))
            found << window;
    return found;
}

// Records the class of every window that is shown while it lives.
class ShownWindows : public QObject
{
public:
    // A filter on the application object sees the events of the widgets before they do. The object
    // must therefore be made before the code whose windows it is to record.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    // Class names in the order of showing; a window shown twice appears twice.
    QStringList classes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget test comes first because the static_cast is valid for widgets alone.
        // isWindow() then leaves out child controls, which get show events of their own when their
        // window appears.
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow())
            classes << watched->metaObject()->className();
        // False lets the event go on to its receiver, so recording does not change what the
        // program does.
        return false;
    }
};

// What a run of the executable in a process of its own left behind: its exit code and the lines of
// its message log.
struct Run
{
    // Stays -1 when the program did not finish within the wait, which tells a killed run from one
    // that ended with 0 or 1.
    int exitCode = -1;
    // One entry for each non-empty line of the log. A box whose text has several lines takes
    // several entries, so a caller that wants the whole text joins them again.
    QStringList messages;
};

// Runs the real program in `root` with its message boxes written to a log.
Run runProgram(const QString &root, int waitMs)
{
    // Starts the executable with its own environment, waits at most waitMs, kills it if it is
    // still running, and then reads the log. The in-process tests call runProgram with one
    // argument, which is another overload: it takes the data folder instead of its parent and
    // returns the exit code itself.
    QProcess p;
    // The program looks for its data folder below the working directory, so `root` is the folder
    // that holds data/.
    p.setWorkingDirectory(root);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString log = root + "/messages.log";
    env.insert("TESTER_MESSAGE_LOG", log);
    // Qt's offscreen platform draws without a display, so the run needs no screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The run's own home: libpq looks there for the password file.
    env.insert("HOME", root);
    // libpq prefers the file named by this variable to the one in the home folder. If it were
    // inherited, the password file that a test puts in `root` would be passed over.
    env.remove("PGPASSFILE");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESTER_EXE), {});
    Run run;
    if (!p.waitForFinished(waitMs)) {
        // After the kill a second wait lets the process really end before the log is read and
        // before the QProcess object is destroyed.
        p.kill();
        p.waitForFinished();
    } else {
        run.exitCode = p.exitCode();
    }
    QFile f(log);
    // Without a log file the messages stay empty. The text is decoded as UTF-8 because the
    // messages are Cyrillic.
    if (f.open(QIODevice::ReadOnly))
        run.messages = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// The named controls of a window, in the order they were made.
QStringList namedControls(const QWidget &window)
{
    // findChildren goes through all levels below the window. Controls without an object name are
    // left out, which keeps the nameless helper widgets that Qt makes out of the comparison.
    QStringList names;
    for (const QWidget *control : window.findChildren<QWidget *>())
        if (!control->objectName().isEmpty())
            names << control->objectName();
    return names;
}

// The named controls that Tab visits from the surname field on, once round.
QStringList tabChain(QWidget *start)
{
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to `start`, which is itself
    // not listed. Hidden and disabled controls are part of the ring and are listed too.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (!w->objectName().isEmpty())
            names << w->objectName();
    return names;
}

} // namespace

// Two ways of starting are tested here: in this process, where windows and the MessageLog can be
// inspected directly, and as the real executable, where the exit code and a log file are all that
// can be seen. Tests that make a window create the DataDir first and the MessageLog second,
// because the constructor of the window already reads the data and may raise a message.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // The program's window leaves the views that the start does not show to the event loop's
    // first turn, and on a server also the opening of the database and FormCreate; then it
    // holds the same controls in the same tab order as a window made whole, the same
    // subjects, its grid shows the results, and its handlers answer.
    void windowShownFirstEndsAsOneMadeWhole_data() { addEngineRows(); }

    // Builds two windows on the same data, one whole and one shown first, and uses the whole one
    // as the reference. The order matters: the checks of the unfinished state have to run before
    // anything turns the event loop.
    void windowShownFirstEndsAsOneMadeWhole()
    {
        QFETCH(bool, onServer);
        DataDir dir(engineOf(onServer));
        // The data gives the numbers checked below: two subjects make a reccount of 2, and the
        // single row in res makes one row in the grid.
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
        dir.addSubject("Химия");
        dir.exec("res", "insert into res (Sirname) values ('Петров')");
        MessageLog log;
        TTest whole(dir.data());
        TTest shownFirst(dir.data(), nullptr, TTest::Construction::ShownFirst);
        // No event has been processed yet, so the deferred views are still missing and the count
        // must be smaller.
        QVERIFY(namedControls(shownFirst).size() < namedControls(whole).size());
        // With local files the database is open as soon as the constructor returns; on a server
        // the opening waits for the event loop.
        QCOMPARE(databaseOpen(shownFirst), !onServer);
        // QTRY_VERIFY runs the event loop between its attempts, and that is what lets the deferred
        // work happen. A plain QVERIFY would look once and fail on a server.
        QTRY_VERIFY(databaseOpen(shownFirst));
        QTRY_COMPARE(namedControls(shownFirst), namedControls(whole));
        // Controls made later than the others could end up at another place in the focus ring, so
        // the tab order is compared apart from the list of controls.
        QCOMPARE(tabChain(ui::find<QLineEdit>(shownFirst, "snam")),
            tabChain(ui::find<QLineEdit>(whole, "snam")));
        QCOMPARE(
            itemsOf(ui::find<QComboBox>(shownFirst, "plist")), (QStringList { "Физика", "Химия" }));
        QCOMPARE(quizState(shownFirst).reccount, 2);
        QCOMPARE(quizState(shownFirst).capcurrent, QStringLiteral("Текущий вопрос - "));
        QVERIFY(!ui::find<QAction>(shownFirst, "N3")->isEnabled());
        // The grid must hang on the window's own results table; the row count on the next line
        // then shows that the table was filled.
        QCOMPARE(ui::find<ResultsGrid>(shownFirst, "DBGrid1")->model(),
            static_cast<QAbstractItemModel *>(resultsTable(shownFirst)));
        QCOMPARE(resultsTable(shownFirst)->rowCount(), 1);
        // Entering the names goes through the handlers of the window. That the subject view vid1
        // is no longer hidden afterwards shows that they are connected.
        driver::enterNames(shownFirst, "Иванов", "Иван");
        QVERIFY(!ui::find<QGroupBox>(shownFirst, "vid1")->isHidden());
        QVERIFY(log.entries.isEmpty());
    }

    // A server that the window shown first cannot reach ends the start as a missing file
    // does: the window is hidden before the one "Application Error" box, the program ends
    // with exit code 1, and no window stays up.
    void serverStartFailureLeavesNoWindowUp_data()
    {
        // The text is put in server.conf after %1 is filled in. A host that begins with a slash is
        // a socket folder to libpq, not a machine name.
        QTest::addColumn<QString>("serverConf"); // %1: the test cluster's socket folder
        // A part of the server's own text; the test looks for it anywhere in the box.
        QTest::addColumn<QString>("error");
        QTest::newRow("no server at the socket") << "host=%1/nowhere dbname=tests user=tester_admin"
                                                 << "connection to server on socket";
        QTest::newRow("no such database") << "host=%1 dbname=nosuch user=tester_admin"
                                          << "database \"nosuch\" does not exist";
    }

    // Runs the start in this process, so that the callback of the message log can look at the
    // windows at the very moment the box comes up.
    void serverStartFailureLeavesNoWindowUp()
    {
        QFETCH(QString, serverConf);
        QFETCH(QString, error);
        DataDir dir;
        QFile conf(dir.file("server.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(serverConf.arg(qEnvironmentVariable("TESTER_PG_SOCKET_DIR")).toUtf8());
        // Closing writes the buffered text to disk before the program reads the file.
        conf.close();
        MessageLog log;
        QStringList visibleAtTheBox;
        // Notes each main window that is visible when a message arrives. Checking after runProgram
        // has returned would be too late, since the windows are gone by then.
        log.onMessage = [&](const MessageLog::Entry &) {
            for (TTest *window : topLevels<TTest>())
                if (window->isVisible())
                    visibleAtTheBox << window->objectName();
        };
        // Should the start not fail as expected, the event loop would go on for good. After 20
        // seconds this ends it with code 7, which cannot be mistaken for the expected 1.
        QTimer endAnyway;
        endAnyway.setSingleShot(true);
        connect(&endAnyway, &QTimer::timeout, this, [] { QApplication::exit(7); });
        endAnyway.start(20000);
        QCOMPARE(runProgram(dir.data()), 1);
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].kind, messages::Kind::ApplicationError);
        QVERIFY2(log.entries[0].text.startsWith("Ошибка базы данных: ")
                && log.entries[0].text.contains(error),
            qPrintable(log.entries[0].text));
        // An empty list means that the window was hidden before the box came up; the next line
        // checks that it was also destroyed.
        QCOMPARE(visibleAtTheBox, QStringList());
        QVERIFY(topLevels<TTest>().isEmpty());
    }

    void controlsAtStart_data()
    {
        // The row holds an index into the table, because an int can be a test column as it is,
        // while the struct would first have to be made known to Qt's meta-type system.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(controls)); ++i)
            QTest::newRow(controls[i].name) << i;
    }

    // Each row gets a window of its own, so no control is seen in a state that an earlier check
    // left behind. The data folder has no subjects; the message this raises goes to the log.
    void controlsAtStart()
    {
        QFETCH(int, row);
        const ControlAtStart &c = controls[row];
        DataDir dir;
        MessageLog log;
        TTest w(dir.data());
        w.show();
        // Sizes are final once the window is really on the screen, so the geometry is read after
        // this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The search covers all levels, so the parent has to be checked separately below.
        auto *widget = w.findChild<QWidget *>(QLatin1String(c.name));
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), QLatin1String(c.parent));
        if (c.text)
            QCOMPARE(textOf(widget), QString::fromUtf8(c.text));
        QCOMPARE(widget->pos(), QPoint(c.left, c.top));
        // Labels and other controls are measured differently. Label9 may take at most 57 x 13 and
        // must be exactly as large as its text needs, whereas the field snam must be exactly 121 x
        // 21.
        if (qobject_cast<AutoLabel *>(widget)) {
            // A label sizes itself to its text; in the window's font its text takes no more
            // room than the layout gives it.
            QCOMPARE(widget->size(), widget->sizeHint());
            // A width of -1 switches off both limits, so the height in such an entry, 0 for
            // vopros, is not looked at.
            if (c.width >= 0)
                QVERIFY2(widget->width() <= c.width && widget->height() <= c.height,
                    qPrintable(
                        QStringLiteral("%1 x %2").arg(widget->width()).arg(widget->height())));
        } else {
            QCOMPARE(widget->size(), QSize(c.width, c.height));
        }
        QCOMPARE(widget->isEnabled(), c.enabled);
        QCOMPARE(widget->isHidden(), c.hidden);
    }

    // Checks settings that the controls table has no column for: window title and font, input
    // limits, check boxes and timers.
    void settingsAtStart()
    {
        DataDir dir;
        MessageLog log;
        TTest w(dir.data());
        QCOMPARE(w.windowTitle(), QStringLiteral("Тест"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The height is the sum of the two parts checked next: 262 for the views and 19 for the
        // status bar make 281.
        QCOMPARE(w.centralWidget()->size(), QSize(448, 281));
        QCOMPARE(w.findChild<QWidget *>("views")->size(), QSize(448, 262));
        const auto *bar = w.findChild<QWidget *>("StatusBar1");
        QCOMPARE(bar->geometry(), QRect(0, 262, 448, 19));
        QCOMPARE(w.font().pixelSize(), 11);
        QVERIFY(w.font().bold());
        for (QComboBox *list : { ui::find<QComboBox>(w, "plist"), ui::find<QComboBox>(w, "tlist"),
                 ui::find<QComboBox>(w, "nlist") }) {
            // This has to come before the next line: a list that is not editable has no edit
            // field, and lineEdit() would return null.
            QVERIFY(list->isEditable());
            QCOMPARE(list->lineEdit()->maxLength(), 25);
        }
        QCOMPARE(ui::find<QLineEdit>(w, "snam")->maxLength(), 25);
        QCOMPARE(ui::find<QLineEdit>(w, "nam")->maxLength(), 25);
        for (QLineEdit *number :
            { ui::find<QLineEdit>(w, "timev"), ui::find<QLineEdit>(w, "timet") }) {
            // Read-only stops typing but not setText(), so the program can still put a value in,
            // as the next step does.
            QVERIFY(number->isReadOnly());
            number->setText("1500"); // what a hand-edited file may hold stays whole
            QCOMPARE(number->text(), QStringLiteral("1500"));
        }
        for (QCheckBox *box : { ui::find<QCheckBox>(w, "chv"), ui::find<QCheckBox>(w, "cht"),
                 ui::find<QCheckBox>(w, "res") })
            QVERIFY(!box->isChecked());
        // Neither timer may run before a test has begun. Their periods are one second and one
        // minute.
        QVERIFY(!ui::find<QTimer>(w, "time")->isActive());
        QVERIFY(!ui::find<QTimer>(w, "time2")->isActive());
        QCOMPARE(ui::find<QTimer>(w, "time")->interval(), 1000);
        QCOMPARE(ui::find<QTimer>(w, "time2")->interval(), 60000);
        // Qt's default coarse timer may be off by up to 5 percent, which is 3 seconds in a period
        // of 60000 ms; a precise one keeps to milliseconds.
        QCOMPARE(ui::find<QTimer>(w, "time2")->timerType(), Qt::PreciseTimer);
    }

    // Checks the order within each view. Nothing is said about how the last control of one chain
    // leads to the first of the next.
    void tabOrder()
    {
        DataDir dir;
        MessageLog log;
        TTest w(dir.data());
        using Chain = QList<QWidget *>;
        // One chain for each view that takes input, in the order in which Tab has to go through
        // it.
        const QList<Chain> chains = {
            Chain { ui::find<QLineEdit>(w, "snam"), ui::find<QLineEdit>(w, "nam"),
                ui::find<QPushButton>(w, "ok2") },
            Chain { ui::find<QComboBox>(w, "plist"), ui::find<QPushButton>(w, "choose1"),
                ui::find<QComboBox>(w, "tlist"), ui::find<QPushButton>(w, "choose2"),
                ui::find<QComboBox>(w, "nlist"), ui::find<QPushButton>(w, "choose3"),
                ui::find<QPushButton>(w, "ok"), ui::find<QPushButton>(w, "cancel") },
            Chain { ui::find<QLineEdit>(w, "wrnum"), ui::find<QPushButton>(w, "nextq"),
                ui::find<QPushButton>(w, "ok3") },
            Chain { ui::find<QCheckBox>(w, "chv"), ui::find<QCheckBox>(w, "cht"),
                ui::find<QLineEdit>(w, "timev"), ui::find<QLineEdit>(w, "timet"),
                ui::find<QCheckBox>(w, "res"), ui::find<QPushButton>(w, "save"),
                ui::find<QPushButton>(w, "otmena") },
        };
        // The next widget in the focus chain that takes focus and is not a part of this one
        // (the edit field of a drop-down list).
        const auto nextStop = [](QWidget *w) {
            // Disabled and hidden controls count as stops here. Otherwise tlist and choose2, both
            // disabled at start, would be skipped and the chain could not be checked before a
            // subject is chosen.
            QWidget *next = w->nextInFocusChain();
            // Both conditions are needed: the edit field inside a list takes focus itself and
            // would otherwise count as the next stop, and labels in between take none. If nothing
            // else qualified, the walk would come back to the widget itself and end there.
            while (w->isAncestorOf(next) || next->focusPolicy() == Qt::NoFocus)
                next = next->nextInFocusChain();
            return next;
        };
        // Compares neighbours, so a chain of three controls gives two comparisons.
        for (const auto &chain : chains)
            for (int i = 0; i + 1 < chain.size(); ++i)
                QCOMPARE(nextStop(chain[i]), chain[i + 1]);
    }

    // Checks the captions, the order of the menu and the panels of the status bar, first at the
    // start size and then in a larger window. One subject is enough for the start to fill the
    // panels; noSubjects shows them empty without one.
    void menuAndStatusBarAtStart()
    {
        DataDir dir;
        dir.addSubject("Физика");
        MessageLog log;
        TTest w(dir.data());
        // Pairs each action with its caption. For the submenu N2 it is the action that stands for
        // it in the menu bar.
        const QList<QPair<QAction *, QString>> items = {
            { ui::find<QMenu>(w, "N2")->menuAction(), "Тест" },
            { ui::find<QAction>(w, "N3"), "Протестироваться" },
            { ui::find<QAction>(w, "N4"), "Результаты" },
            { ui::find<QAction>(w, "N6"), "Опции" },
            { ui::find<QAction>(w, "N5"), "Выход" },
            { ui::find<QAction>(w, "N1"), "О программе" },
            { ui::find<QAction>(w, "Merovan1"), "-=Merovan=-" },
        };
        for (const auto &[action, caption] : items) {
            QCOMPARE(action->text(), caption);
            // The comparison is true for each action but N3, so N3 must be disabled and the others
            // enabled.
            QCOMPARE(action->isEnabled(), action != ui::find<QAction>(w, "N3"));
        }
        // Comparing the whole list of actions also rules out extra entries and separators.
        QCOMPARE(ui::find<QMenu>(w, "N2")->actions(),
            (QList<QAction *> { ui::find<QAction>(w, "N3"), ui::find<QAction>(w, "N4"),
                ui::find<QAction>(w, "N6"), ui::find<QAction>(w, "N5") }));
        QCOMPARE(w.menuBar()->actions(),
            (QList<QAction *> { ui::find<QMenu>(w, "N2")->menuAction(), ui::find<QAction>(w, "N1"),
                ui::find<QAction>(w, "Merovan1") }));
        // The same four texts are expected twice: in the panels, and further down in the state
        // that quizState reports.
        const QStringList captions
            = { "Вопросов:", "Дано ответов:", "Из них правильных:", "Текущий вопрос - " };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ui::panel(w, i)->text(), captions[i]);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Right edges at 75, 180 and 315; the last panel reaches the end of the bar.
        QCOMPARE(ui::panel(w, 0)->geometry(), QRect(0, 0, 75, 19));
        QCOMPARE(ui::panel(w, 1)->geometry(), QRect(75, 0, 105, 19));
        QCOMPARE(ui::panel(w, 2)->geometry(), QRect(180, 0, 135, 19));
        QCOMPARE(ui::panel(w, 3)->geometry(), QRect(315, 0, 133, 19));
        // A larger window (maximised): views, grid and status bar fill it, the rest stays put.
        w.resize(800, 600);
        // The layout follows a resize when the events are processed, so this waits for the new
        // width before the panels are read.
        QTRY_COMPARE(w.centralWidget()->width(), 800);
        // QRect::right() is left + width - 1, so a panel that reaches the edge of an 800 pixel
        // window gives 799.
        QCOMPARE(ui::panel(w, 3)->geometry().right(), 799);
        QCOMPARE(ui::panel(w, 2)->geometry(), QRect(180, 0, 135, 19));
        // Opens the results view first, so that the grid is on a visible view when its size is
        // checked.
        driver::choose(ui::find<QAction>(w, "N4"));
        // The grid keeps its margins: 2 on the left and right, so 800 - 4 = 796, and 15 above with
        // 2 below, the 17 in the sum; 19 is the status bar. At the start size the same margins
        // give 448 - 4 = 444 and 262 - 17 = 245, as in the controls table.
        QTRY_COMPARE(ui::find<ResultsGrid>(w, "DBGrid1")->geometry(),
            QRect(2, 15, 796, 600 - w.menuBar()->height() - 19 - 17));
        // The same place as in the controls table, so the button has not moved with the window.
        QCOMPARE(ui::find<QPushButton>(w, "ok2")->pos(), QPoint(24, 112));
        QCOMPARE(quizState(w).capquestions, captions[0]);
        QCOMPARE(quizState(w).capanswered, captions[1]);
        QCOMPARE(quizState(w).capright, captions[2]);
        QCOMPARE(quizState(w).capcurrent, captions[3]);
        QVERIFY(log.entries.isEmpty());
    }

    // The list must show the subjects as the database returns them: neither sorted nor freed of
    // repeats.
    void subjectsInEngineOrderWithRepeats()
    {
        DataDir dir;
        for (const char *name : { "Химия", "Алгебра", "Химия", "Биология" })
            dir.addSubject(QString::fromUtf8(name));
        MessageLog log;
        TTest w(dir.data());
        QCOMPARE(itemsOf(ui::find<QComboBox>(w, "plist")),
            (QStringList { "Химия", "Алгебра", "Химия", "Биология" }));
        // Nothing is chosen in advance: the edit field is empty although the list has four
        // entries.
        QCOMPARE(ui::find<QComboBox>(w, "plist")->currentText(), QString());
        // The repeated subject counts twice, so the number is 4 and not 3.
        QCOMPARE(quizState(w).reccount, 4);
    }

    // An empty subject table is not a failure: the constructor reports it with an ordinary message
    // and the window remains usable, with the names view showing.
    void noSubjects()
    {
        DataDir dir;
        MessageLog log;
        TTest w(dir.data());
        QCOMPARE(log.texts(), QStringList { "Тесты отсутствуют" });
        QCOMPARE(log.entries[0].kind, messages::Kind::Message);
        QCOMPARE(log.entries[0].caption, QStringLiteral("Test"));
        QCOMPARE(ui::find<QComboBox>(w, "plist")->count(), 0);
        // With no subjects the start does not get as far as setting these captions, which the
        // other start tests find filled.
        QVERIFY(quizState(w).capquestions.isEmpty());
        QVERIFY(quizState(w).capcurrent.isEmpty());
        QVERIFY(!ui::find<QAction>(w, "N3")->isEnabled());
        QVERIFY(!ui::find<QGroupBox>(w, "vid3")->isHidden());
    }

    // Puts a subject without a name between two good ones. Reading stops at the bad row, so the
    // first subject is in the list and the third is not, but the window is still made and the
    // error is a plain one, not an "Application Error".
    void errorInsideFormCreateIsShownAndStartGoesOn()
    {
        DataDir dir;
        dir.addSubject("Первый");
        dir.exec("predmet", "insert into predmet (ID, name) values (2, null)");
        dir.addSubject("Третий");
        MessageLog log;
        TTest w(dir.data());
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].kind, messages::Kind::Error);
        QCOMPARE(log.entries[0].text, databaseErrorBox("Field 'name' has no value"));
        QCOMPARE(itemsOf(ui::find<QComboBox>(w, "plist")), QStringList { "Первый" });
        // The captions stay empty because the error ends the rest of this step, just as they do
        // when there are no subjects.
        QVERIFY(quizState(w).capquestions.isEmpty());
        QVERIFY(!ui::find<QAction>(w, "N3")->isEnabled());
    }

    // The rows fix a rule that goes by character code: a full stop is added when the last
    // character lies above '.' (0x2E). The slash, 0x2F, gets one; the comma, 0x2C, the exclamation
    // mark, 0x21, and the closing bracket, 0x29, do not. Digits and letters, Cyrillic ones
    // included, lie above it.
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("quote") << "'abc' is not a valid integer value"
                               << "'abc' is not a valid integer value.";
        QTest::newRow("cyrillic") << "Ошибка"
                                  << "Ошибка.";
        QTest::newRow("digit") << "I/O error 5"
                               << "I/O error 5.";
        QTest::newRow("slash above dot") << "a/"
                                         << "a/.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("comma below dot") << "a,"
                                         << "a,";
        QTest::newRow("exclamation") << "Стоп!"
                                     << "Стоп!";
        QTest::newRow("closing bracket") << "(x)"
                                         << "(x)";
        // An empty text has no last character to look at and must stay empty.
        QTest::newRow("empty") << ""
                               << "";
    }

    // Sends the text through messages::error and reads back what the box would show; no window or
    // data is needed.
    void fullStopRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        MessageLog log;
        messages::error(nullptr, text);
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].caption, QStringLiteral("Test"));
        QCOMPARE(log.entries[0].kind, messages::Kind::Error);
        QCOMPARE(log.entries[0].text, shown);
    }

    // Each row spoils one thing: a missing path, a damaged file, a server.conf or the mode of a
    // password file. An empty string or 0 leaves that part as the DataDir made it.
    void startFailuresOfTheExecutable_data()
    {
        // Path below the root folder: either "data" itself or one file in it.
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("damaged"); // a file of data/ made, and overwritten
        QTest::addColumn<QString>("serverConf"); // %1: the test cluster's socket folder
        // A part of the box text, in which %1 and %2 are filled in when the test runs.
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("passwordFileMode"); // of ~/.pgpass; 0: there is none
        QTest::newRow("no data directory")
            << "data"
            << ""
            << ""
            << "Папка с тестами %2/data не найдена, а программы testdb, которая её делает, на "
               "этом компьютере нет: обратитесь к учителю. Учитель делает папку на своём "
               "компьютере (пакет tester-teacher"
            << 0;
        QTest::newRow("no predmet.db") << "data/predmet.db"
                                       << ""
                                       << ""
                                       << "no such table: predmet" << 0;
        QTest::newRow("no res.db") << "data/res.db"
                                   << ""
                                   << ""
                                   << "no such table: res" << 0;
        QTest::newRow("a sitting file that is no database")
            << ""
            << "sitting.db"
            << ""
            << "data/sitting.db: file is not a database" << 0;
        // server.conf names no port here, so the name of the socket file is expected to end in
        // PostgreSQL's default, 5432.
        QTest::newRow("no server at the socket") << ""
                                                 << ""
                                                 << "host=%1/nowhere dbname=tests user=tester_admin"
                                                 << "Сервер на сокете %1/nowhere/.s.PGSQL.5432 не "
                                                    "отвечает: он не запущен или недоступен по "
                                                    "сети. Учителю: запустите на сервере "
                                                    "PostgreSQL"
                                                 << 0;
        QTest::newRow("no such database on the server")
            << ""
            << ""
            << "host=%1 dbname=nosuch user=tester_admin"
            << "database \"nosuch\" does not exist" << 0;
        // The start has to be refused because of the password in the file. The last check of the
        // test makes sure that the box does not repeat it.
        QTest::newRow("a password in server.conf")
            << ""
            << ""
            << "host=%1 dbname=tests user=tester_admin password=secret"
            << "holds a password" << 0;
        // %2 stands for the folder of data/, which is also the home of the program's run.
        QTest::newRow("no password for the role")
            << ""
            << ""
            << "host=%1 dbname=tests user=tester_student"
            << "Сервер просит пароль роли tester_student, а его нет. Впишите строку "
               "«%1:*:tests:tester_student:PASSWORD» (с настоящим паролем) в %2/.pgpass и дайте "
               "файлу права 0600 (chmod 600 %2/.pgpass)"
            << 0;
        // libpq ignores a password file that the group or others can reach. Mode 0644 lets both
        // read it, so the message has to name the mode and the command that corrects it.
        QTest::newRow("a password file that others may read")
            << ""
            << ""
            << "host=%1 dbname=tests user=tester_student"
            << "Файл %2/.pgpass есть, но его права 0644 открыты другим, и libpq его не читает: "
               "выполните chmod 600 %2/.pgpass."
            << 0644;
    }

    // Prepares the folder as the row says, runs the real executable in it, and expects exit code 1
    // with exactly one box.
    void startFailuresOfTheExecutable()
    {
        QFETCH(QString, removed);
        QFETCH(QString, damaged);
        QFETCH(QString, serverConf);
        QFETCH(QString, error);
        QFETCH(int, passwordFileMode);
        DataDir dir;
        dir.addSubject("Физика");
        if (passwordFileMode != 0) {
            QFile passwords(dir.root() + "/.pgpass");
            QVERIFY(passwords.open(QIODevice::WriteOnly));
            // The fields are host, port, database, role and password; the stars match anything, so
            // this line would apply to the role of the row if the file were read.
            passwords.write("*:*:*:tester_student:wrong\n");
            passwords.close();
            // The mode is set explicitly after writing, because the mode of a newly made file
            // depends on the umask of the account that runs the tests.
            QVERIFY(::chmod(QFile::encodeName(passwords.fileName()).constData(),
                        mode_t(passwordFileMode))
                == 0);
        }
        if (!removed.isEmpty()) {
            const QString path = dir.root() + "/" + removed;
            // The folder needs a recursive removal, a single file a plain one; either must
            // succeed, or the run would test an undamaged start.
            QVERIFY(removed == "data" ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        if (!damaged.isEmpty()) {
            // The tables are made first and the file is overwritten afterwards; the other way
            // round this step would meet the damaged file.
            dir.addSittingTables();
            QFile file(dir.file(damaged));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 4096 bytes of 'x' lack the header that SQLite expects at the start of a file, hence
            // "file is not a database".
            QCOMPARE(file.write(QByteArray(4096, 'x')), 4096);
        }
        if (!serverConf.isEmpty()) {
            // The file object lives in this block, so its destructor has written and closed the
            // file before the program starts.
            QFile conf(dir.file("server.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(serverConf.arg(qEnvironmentVariable("TESTER_PG_SOCKET_DIR")).toUtf8());
        }
        const Run run = runProgram(dir.root(), 20000);
        // A run that had to be killed has -1 here, so this also catches a program that went on in
        // spite of the failure.
        QCOMPARE(run.exitCode, 1);
        // One box; the server's message may run over several lines.
        const QString box = run.messages.join(QLatin1Char('\n'));
        // The log has the caption, a tab and the text. Counting this start of an entry counts
        // boxes, which the number of lines would not do.
        QCOMPARE(box.count(QStringLiteral("Application Error\t")), 1);
        QVERIFY2(box.startsWith("Application Error\tОшибка базы данных: "), qPrintable(box));
        const QString socketDir = qEnvironmentVariable("TESTER_PG_SOCKET_DIR");
        // Works on a copy, because replace() changes the string in place. Rows that hold neither
        // %1 nor %2 pass through unchanged.
        QVERIFY2(box.contains(QString(error).replace("%1", socketDir).replace("%2", dir.root())),
            qPrintable(box));
        // Checked for each row, though the word occurs in just one server.conf.
        QVERIFY2(!box.contains("secret"), qPrintable(box));
    }

    // Closing the main window ends the event loop with exit code 0, also while the maker
    // window is open, and nothing is written.
    void closingTheMainWindowEndsWithCodeZero_data()
    {
        QTest::addColumn<bool>("makerOpen");
        QTest::newRow("main window alone") << false;
        QTest::newRow("maker window open") << true;
    }

    // Runs the program in this process and closes its window from inside the event loop, then
    // checks the exit code and that results and options are as they were.
    void closingTheMainWindowEndsWithCodeZero()
    {
        QFETCH(bool, makerOpen);
        DataDir dir;
        dir.addSubject("Физика");
        // Options that differ from an empty file, so that writing them anew or resetting them
        // would show in the byte comparison at the end.
        dir.writeOptions("1\r\n15\r\n0\r\n45\r\n1\r\n");
        MessageLog log;
        QStringList seen;
        // Queued now, it runs once runProgram has made the window and started the loop. The
        // references stay valid because runProgram returns before the locals go out of scope.
        QTimer::singleShot(0, [&] {
            TTest *w = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *main = qobject_cast<TTest *>(top))
                    w = main;
            // A failure here leaves the lambda but not the test; the loop then runs until the
            // timer below ends it.
            QVERIFY(w);
            // Remembering the first subject shows later that this code ran and that the window had
            // its data before it was closed.
            seen << ui::find<QComboBox>(*w, "plist")->itemText(0);
            if (makerOpen)
                driver::choose(ui::find<QAction>(*w, "Merovan1"));
            w->close();
        });
        // Choosing "-=Merovan=-" may ask for an address to be opened; this replacement does
        // nothing, so no browser starts.
        urlopener::setOpener([](const QUrl &) {});
        // Should closing not end the loop, this ends it with another code.
        QTimer endAnyway;
        endAnyway.setSingleShot(true);
        connect(&endAnyway, &QTimer::timeout, this, [] { QApplication::exit(7); });
        endAnyway.start(10000);
        const int code = runProgram(dir.data());
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the replacement in place for later tests.
        urlopener::setOpener({});
        QCOMPARE(code, 0);
        QCOMPARE(seen, QStringList { "Физика" });
        QVERIFY(log.entries.isEmpty());
        QVERIFY(dir.results().isEmpty());
        // Compared byte for byte, line ends included, so even rewriting the same values with other
        // line ends would be noticed.
        QCOMPARE(dir.readOptions(), QByteArray("1\r\n15\r\n0\r\n45\r\n1\r\n"));
    }

    // A copy of the program whose qt.conf shows Qt its platforms but no SQL driver, as on a
    // room's PC without the driver's package.
    void missingServerDriverNamesItsPackage()
    {
        DataDir dir;
        QTemporaryDir copy;
        const QString program = copy.filePath("tester");
        QVERIFY(QFile::copy(QStringLiteral(TESTER_EXE), program));
        const QString plugins = copy.filePath("plugins");
        QVERIFY(QDir().mkpath(plugins));
        // Linking the platforms folder alone lets the offscreen platform load while no SQL driver
        // can be found; without the link the copy could not start its window system at all.
        QVERIFY(QFile::link(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms", plugins + "/platforms"));
        QFile conf(copy.filePath("qt.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Replaces the plugin folder built into Qt. The file must be complete before the program
        // starts, since it is read during start-up.
        conf.write("[Paths]\nPlugins = " + plugins.toUtf8() + "\n");
        conf.close();
        QFile server(dir.file("server.conf"));
        QVERIFY(server.open(QIODevice::WriteOnly));
        // The host does not have to exist: the missing driver ends the start before a connection
        // is tried.
        server.write("host=school dbname=tests user=tester_student\n");
        server.close();

        QProcess p;
        p.setWorkingDirectory(dir.root());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESTER_MESSAGE_LOG", dir.root() + "/messages.log");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QFile log(dir.root() + "/messages.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString box = QString::fromUtf8(log.readAll());
        // The text has to name both the cause and the package to install, as the reader of the box
        // is the one who can install it.
        QVERIFY2(box.startsWith("Application Error\tОшибка базы данных: ")
                && box.contains("Не установлен драйвер PostgreSQL для Qt, а data/server.conf "
                                "называет сервер: установите пакет libqt6sql6-psql"),
            qPrintable(box));
    }

    // The same failure as a row of the executable test, but here the kind, the caption and the
    // full text can be compared exactly.
    void startFailureInProcessSaysApplicationError()
    {
        DataDir dir;
        dir.removeFile("res.db");
        MessageLog log;
        QCOMPARE(runProgram(dir.data()), 1);
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].kind, messages::Kind::ApplicationError);
        QCOMPARE(log.entries[0].caption, QStringLiteral("Application Error"));
        // The expected text is built with the program's own failuretext function, so the test does
        // not repeat the wording that goes around the engine's message.
        QCOMPARE(log.entries[0].text,
            QStringLiteral("Ошибка базы данных: ")
                + failuretext::saidOfEngine("no such table: res"));
    }

    // The data files are opened before the window shows: a failure says so in its box and
    // no window is ever shown.
    void startFailureShowsNoWindow_data()
    {
        // A file name within data/, unlike in the executable test, where paths start at the root.
        // Empty stands for the whole folder.
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("error");
        QTest::newRow("no data directory") << ""
                                           << "Папка с тестами ";
        QTest::newRow("no predmet.db") << "predmet.db"
                                       << "no such table: predmet";
        QTest::newRow("no res.db") << "res.db"
                                   << "no such table: res";
    }

    void startFailureShowsNoWindow()
    {
        QFETCH(QString, removed);
        QFETCH(QString, error);
        DataDir dir;
        dir.addSubject("Физика");
        if (removed.isEmpty())
            QVERIFY(QDir(dir.data()).removeRecursively());
        else
            dir.removeFile(removed);
        MessageLog log;
        // Must exist before runProgram, or a window shown early would be missed.
        ShownWindows shown;
        QCOMPARE(runProgram(dir.data()), 1);
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].kind, messages::Kind::ApplicationError);
        // The box has two shapes: the program's own text follows the prefix directly, as for a
        // missing folder, while the engine's text stands at the end behind detailLead.
        QVERIFY2(log.entries[0].text.startsWith("Ошибка базы данных: " + error)
                || log.entries[0].text.endsWith(failuretext::detailLead + error),
            qPrintable(log.entries[0].text));
        // The record also holds a window that was shown briefly and closed again; the next line
        // looks for one that was made but not shown.
        QCOMPARE(shown.classes, QStringList());
        QVERIFY(topLevels<TTest>().isEmpty());
    }

    // The start-up makes neither the About window nor the maker window; the first
    // "-=Merovan=-" makes the maker window, and later ones show that same window again.
    void aboutAndMakerWindowsAreMadeWhenChosen()
    {
        DataDir dir;
        dir.addSubject("Физика");
        MessageLog log;
        urlopener::setOpener([](const QUrl &) {});
        QList<int> makers; // at start, after the first choice, after the second
        // Starts at -1, so that the expected 0 can come only from a count that was really made.
        int aboutBoxes = -1;
        bool shownAgain = false;
        QTimer::singleShot(0, [&] {
            const QList<TTest *> main = topLevels<TTest>();
            QCOMPARE(main.size(), 1);
            aboutBoxes = int(topLevels<TAboutBox>().size());
            makers << int(topLevels<Trek>().size());
            // A person chooses once the program's own first turn, which readies the menu,
            // is over.
            QTimer::singleShot(0, [&, w = main[0]] {
                driver::choose(ui::find<QAction>(*w, "Merovan1"));
                makers << int(topLevels<Trek>().size());
                // value(0) gives null for an empty list, which the next line turns into a test
                // failure; indexing an empty list would be an error.
                Trek *first = topLevels<Trek>().value(0);
                QVERIFY(first && first->isVisible());
                // Closing is expected to hide the window and not to delete it, since the second
                // choice must bring the same object back.
                first->close();
                driver::choose(ui::find<QAction>(*w, "Merovan1"));
                makers << int(topLevels<Trek>().size());
                // Comparing the pointers tells the old window shown again from a new one that took
                // its place, which the count of 1 alone could not do.
                shownAgain = topLevels<Trek>().value(0) == first && first->isVisible();
                w->close();
            });
        });
        QTimer endAnyway;
        endAnyway.setSingleShot(true);
        connect(&endAnyway, &QTimer::timeout, this, [] { QApplication::exit(7); });
        endAnyway.start(10000);
        const int code = runProgram(dir.data());
        urlopener::setOpener({});
        QCOMPARE(code, 0);
        QCOMPARE(aboutBoxes, 0);
        // None at start, one after the first choice, and still one after the second.
        QCOMPARE(makers, (QList<int> { 0, 1, 1 }));
        QVERIFY(shownAgain);
        QVERIFY(log.entries.isEmpty());
    }

    // The real program must go on running after the message, so the run is meant to use up its 3
    // seconds and be killed; a program that ended by itself would give a code other than -1.
    void executableWithNoSubjectsGoesOnAfterTheMessage()
    {
        DataDir dir;
        const Run run = runProgram(dir.root(), 3000);
        QCOMPARE(run.exitCode, -1); // still running when killed: the window was open
        // The message is already in the log although the process was killed, so it was written
        // when the box came up and not at the end.
        QCOMPARE(run.messages, QStringList { "Test\tТесты отсутствуют" });
    }
};

// Makes the QApplication that the widgets need and runs the slots in the order of their
// declaration. The moc file is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
