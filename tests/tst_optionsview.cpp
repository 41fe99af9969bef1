// The options view in the real main window: filling it from the options file line by line
// (and where a bad line stops it), the defaults, what a save writes, and the spinners.

#include "app/ttest.h"
#include "app/widgets.h"
#include "options/optionsfile.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// A save made right after the defaults button must match these bytes exactly, as defaultsSaved
// checks. Loaded, they show as ticked, 15, clear, 45, ticked.
const QByteArray defaults = QByteArray::fromHex("310D0A31350D0A300D0A34350D0A310D0A");
// Each of the five values differs from what the defaults button shows, so a test that starts from
// this file can tell a stray write of the defaults from no write.
const QByteArray otherOptions("0\r\n20\r\n1\r\n30\r\n0\r\n");

// A box's state as a word, so that a whole view fits in one QStringList and a failed QCOMPARE
// prints readable text.
QString flag(bool on)
{
    return on ? QStringLiteral("ticked") : QStringLiteral("clear");
}

// chv, timev, cht, timet, res as the view shows them.
QStringList shown(const TTest &w)
{
    return { flag(ui::find<QCheckBox>(w, "chv")->isChecked()),
        ui::find<QLineEdit>(w, "timev")->text(), flag(ui::find<QCheckBox>(w, "cht")->isChecked()),
        ui::find<QLineEdit>(w, "timet")->text(), flag(ui::find<QCheckBox>(w, "res")->isChecked()) };
}

// The reverse of shown(): state needs five entries in the same order, and any flag word other than
// "ticked" clears its box.
void setShown(TTest &w, const QStringList &state)
{
    ui::find<QCheckBox>(w, "chv")->setChecked(state[0] == "ticked");
    ui::find<QLineEdit>(w, "timev")->setText(state[1]);
    ui::find<QCheckBox>(w, "cht")->setChecked(state[2] == "ticked");
    ui::find<QLineEdit>(w, "timet")->setText(state[3]);
    ui::find<QCheckBox>(w, "res")->setChecked(state[4] == "ticked");
}

// Every control differs from what the default file would put there.
const QStringList before { "clear", "old-v", "ticked", "old-t", "clear" };

// A main window on a data directory of its own, with its message boxes recorded.
struct Window
{
    // The order of these members matters: the window is built from dir, and log stands before it
    // so that boxes shown while it starts are recorded too. Destruction runs the other way, so the
    // window goes first.
    DataDir dir;
    MessageLog log;
    TTest w { dir.data() };

    // Drops what the start itself reported, such as the box about missing tests on a fresh data
    // directory, so the tests count only boxes from their own actions.
    Window() { log.clear(); }

    // The texts of the error boxes shown since the last call; any other box shows as one
    // that is marked as such.
    QStringList errors()
    {
        QStringList texts;
        for (const MessageLog::Entry &e : log.entries)
            texts << (e.kind == messages::Kind::Error ? e.text : "not an error: " + e.text);
        // Emptying the log lets one test check several actions in turn, as missingDataDirectory
        // does for the load and then the save.
        log.clear();
        return texts;
    }
};

// Whether this process holds the file open.
bool isOpen(const QString &path)
{
    // The entries in /proc/self/fd point at resolved paths, so the path is resolved before
    // comparing. A file that does not exist resolves to an empty string and counts as not open.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps links in the listing that lead to no existing path, as those of pipes and
    // sockets do.
    const auto filter = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &fd : descriptors.entryList(filter)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target)
            return true;
    }
    return false;
}

// A typed empty list for the data rows, because a bare {} cannot stand to the right of <<.
QStringList noErrors()
{
    return {};
}

// Puts something other than an options file at path: a FIFO, a symlink to /dev/zero, a
// directory, or a regular file of 100 MB without a line end.
void putInPlace(const QString &kind, const QString &path)
{
    // The path has to be free first: neither mkfifo nor QFile::link replaces an existing file. A
    // failing QVERIFY here leaves only this helper, so the caller has to ask whether the test has
    // failed.
    QVERIFY(QFile::remove(path));
    if (kind == "FIFO") {
        // Nobody opens the other end, so a plain blocking open for reading would wait here
        // forever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "symlink to /dev/zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1 << 20 is 1,048,576 bytes, so the hundred writes below make 104,857,600 bytes of the
        // digit 1 with no line end among them.
        const QByteArray megabyte(1 << 20, '1');
        for (int i = 0; i < 100; ++i)
            QCOMPARE(file.write(megabyte), megabyte.size());
    }
}

// What is at path, the symlink itself rather than what it points at.
QString describe(const QString &path)
{
    const QFileInfo info(path);
    // Asked before anything else, since the size taken from info further down would be that of the
    // link's target.
    if (info.isSymLink())
        return "symlink to " + info.symLinkTarget();
    struct stat status
    {
    };
    // lstat looks at the entry without following or opening it; opening a FIFO just to describe it
    // could block the test.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "nothing";
    if (S_ISFIFO(status.st_mode))
        return "FIFO";
    if (S_ISDIR(status.st_mode))
        return "directory";
    return QStringLiteral("file of %1 bytes").arg(info.size());
}

// Hidden and System are needed to see dot files, such as the temporary files of a save, and FIFOs.
// Without them a leftover would go unnoticed.
QStringList everyEntry(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test runs the private slots in the order declared here, and runs a slot once for each row
// that the slot of the same name with _data adds.
class TestOptionsView : public QObject
{
    Q_OBJECT

private slots:
    void switchesViewBeforeOpeningFile();
    void load_data();
    void load();
    void missingDataDirectory();
    void defaultsWriteNothing();
    void defaultsSaved();
    void save_data();
    void save();
    void roundTrip_data();
    void roundTrip();
    void spinners_data();
    void spinners();
    void unusableFileFailsAtOnce_data();
    void unusableFileFailsAtOnce();
    void startRemovesLeftoversOfSaves();
};

// The options view comes up even when its file cannot be opened.
void TestOptionsView::switchesViewBeforeOpeningFile()
{
    Window win;
    TTest &w = win.w;
    win.dir.removeFile("option.txt");
    // Starts from a known state with only vid1 showing and N6 enabled, so each check below sees a
    // change made by the action.
    for (QGroupBox *v : { ui::find<QGroupBox>(w, "vid2"), ui::find<QGroupBox>(w, "vid3"),
             ui::find<QGroupBox>(w, "vid4"), ui::find<QGroupBox>(w, "vid5") })
        v->hide();
    ui::find<QGroupBox>(w, "vid1")->show();
    ui::find<QAction>(w, "N6")->setEnabled(true);
    ui::find<QAction>(w, "N3")->setEnabled(false);
    ui::find<QAction>(w, "N4")->setEnabled(false);

    driver::choose(ui::find<QAction>(w, "N6"));

    // The main window is not shown in this test, so isVisible() would be false for all of its
    // children. isHidden() tells whether the group box itself was hidden.
    for (QGroupBox *v : { ui::find<QGroupBox>(w, "vid1"), ui::find<QGroupBox>(w, "vid2"),
             ui::find<QGroupBox>(w, "vid3"), ui::find<QGroupBox>(w, "vid4") })
        QVERIFY2(v->isHidden(), qPrintable(v->objectName()));
    QVERIFY(!ui::find<QGroupBox>(w, "vid5")->isHidden());
    QVERIFY(!ui::find<QAction>(w, "N6")->isEnabled());
    QVERIFY(ui::find<QAction>(w, "N3")->isEnabled());
    QVERIFY(ui::find<QAction>(w, "N4")->isEnabled());
    QCOMPARE(win.errors(), QStringList { "File not found." });
}

void TestOptionsView::load_data()
{
    // QByteArray() is null and means no file, while QByteArray("") is empty but not null and means
    // a file of no bytes. The last two rows rely on this and expect different errors.
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("errors");

    const QStringList fromFile { "ticked", "15", "clear", "45", "ticked" };
    QTest::newRow("CR LF") << defaults << fromFile << noErrors();
    QTest::newRow("LF only") << QByteArray("1\n15\n0\n45\n1\n") << fromFile << noErrors();
    QTest::newRow("no line end after the last line")
        << QByteArray("1\r\n15\r\n0\r\n45\r\n1") << fromFile << noErrors();
    QTest::newRow("three lines") << QByteArray("1\r\n15\r\n0\r\n")
                                 << QStringList { "ticked", "15", "clear", "", "clear" }
                                 << QStringList { "'' is not a valid integer value." };
    QTest::newRow("flag 2 is on") << QByteArray("2\r\n20\r\n0\r\n30\r\n0\r\n")
                                  << QStringList { "ticked", "20", "clear", "30", "clear" }
                                  << noErrors();
    // The error comes at the first flag, before any control has changed, so the whole of before
    // remains.
    QTest::newRow("abc in line 1") << QByteArray("abc\r\n20\r\n0\r\n30\r\n1\r\n") << before
                                   << QStringList { "'abc' is not a valid integer value." };
    QTest::newRow("abc in line 2 is shown")
        << QByteArray("1\r\nabc\r\n0\r\n30\r\n1\r\n")
        << QStringList { "ticked", "abc", "clear", "30", "ticked" } << noErrors();
    QTest::newRow("blank before flag")
        << QByteArray(" 7\r\n20\r\n0\r\n30\r\n 7\r\n")
        << QStringList { "ticked", "20", "clear", "30", "ticked" } << noErrors();
    QTest::newRow("blank after flag in line 3")
        << QByteArray("1\r\n20\r\n7 \r\n30\r\n1\r\n")
        << QStringList { "ticked", "20", "ticked", "old-t", "clear" }
        << QStringList { "'7 ' is not a valid integer value." };
    QTest::newRow("signed flags") << QByteArray("+7\r\n20\r\n-0\r\n30\r\n+1\r\n")
                                  << QStringList { "ticked", "20", "clear", "30", "ticked" }
                                  << noErrors();
    // 99999999999 would fit in 64 bits but is above the 32-bit limit of 2147483647, so it is
    // refused like text. The four lines ahead of it are already shown.
    QTest::newRow("too large in line 5")
        << QByteArray("1\r\n20\r\n0\r\n30\r\n99999999999\r\n")
        << QStringList { "ticked", "20", "clear", "30", "clear" }
        << QStringList { "'99999999999' is not a valid integer value." };
    QTest::newRow("empty file") << QByteArray("") << before
                                << QStringList { "'' is not a valid integer value." };
    QTest::newRow("no file") << QByteArray() << before << QStringList { "File not found." };
}

void TestOptionsView::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, errors);
    Window win;
    if (file.isNull())
        win.dir.removeFile("option.txt");
    else
        win.dir.writeOptions(file);
    // Set before the load, so that a control the load did not reach can be recognised by its old
    // value.
    setShown(win.w, before);
    const QString path = win.dir.file("option.txt");
    bool openWhileShown = false;
    // Runs while a message is being recorded, which is the moment to see whether the file is still
    // held open. In rows without an error it does not run, and the last check covers those.
    win.log.onMessage = [&](const MessageLog::Entry &) { openWhileShown = isOpen(path); };

    driver::choose(ui::find<QAction>(win.w, "N6"));

    QCOMPARE(shown(win.w), expected);
    QCOMPARE(win.errors(), errors);
    QVERIFY2(!openWhileShown, "the options file is still open while its error is shown");
    QVERIFY(!isOpen(path));
}

// Without data/ neither the load nor the save gets anywhere, and the save makes no data/.
void TestOptionsView::missingDataDirectory()
{
    Window win;
    win.dir.writeOptions(defaults);
    const QString away = win.dir.root() + "/moved";
    // The window was built while the directory was still there, so only the two handlers meet its
    // absence.
    QVERIFY(QDir().rename(win.dir.data(), away));
    setShown(win.w, before);

    driver::choose(ui::find<QAction>(win.w, "N6"));
    QCOMPARE(shown(win.w), before);
    // A missing directory gives a different text from a missing file, which load() expects to be
    // "File not found."
    QCOMPARE(win.errors(), QStringList { "Invalid filename." });

    driver::click(ui::find<QPushButton>(win.w, "save"));
    QCOMPARE(win.errors(), QStringList { "Invalid filename." });
    // Checked before moving the directory back, as the rename needs the name to be free. The old
    // file must then still hold its bytes.
    QVERIFY(!QFileInfo::exists(win.dir.data()));
    QVERIFY(QDir().rename(away, win.dir.data()));
    QCOMPARE(win.dir.readOptions(), defaults);
}

void TestOptionsView::defaultsWriteNothing()
{
    Window win;
    win.dir.writeOptions(otherOptions);
    setShown(win.w, before);

    // This button puts the defaults into the view only. The file holds otherOptions, so reading it
    // back unchanged shows that nothing was written.
    driver::click(ui::find<QPushButton>(win.w, "otmena"));

    QCOMPARE(shown(win.w), (QStringList { "ticked", "15", "clear", "45", "ticked" }));
    QCOMPARE(win.dir.readOptions(), otherOptions);
    QVERIFY(win.log.entries.isEmpty());
}

void TestOptionsView::defaultsSaved()
{
    Window win;
    win.dir.writeOptions(otherOptions);
    setShown(win.w, before);

    driver::click(ui::find<QPushButton>(win.w, "otmena"));
    driver::click(ui::find<QPushButton>(win.w, "save"));

    QCOMPARE(win.dir.readOptions(), defaults);
    // The values 1, 15, 0, 45 and 1 take 7 characters and the five CR LF pairs take 10, which
    // makes 17 bytes.
    QCOMPARE(win.dir.readOptions().size(), 17);
    QVERIFY(win.log.entries.isEmpty());
}

void TestOptionsView::save_data()
{
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("chv ticked, timev 7") << QStringList { "ticked", "7", "ticked", "45", "clear" }
                                         << QByteArray("1\r\n7\r\n1\r\n45\r\n0\r\n");
    QTest::newRow("all clear") << QStringList { "clear", "999", "clear", "1", "clear" }
                               << QByteArray("0\r\n999\r\n0\r\n1\r\n0\r\n");
    // A save does not check the two texts: abc goes out as it stands, and the empty timet becomes
    // an empty line, so the file still has five lines.
    QTest::newRow("texts as shown") << QStringList { "ticked", "abc", "ticked", "", "ticked" }
                                    << QByteArray("1\r\nabc\r\n1\r\n\r\n1\r\n");
}

// A save writes what the view shows and leaves the view as it was.
void TestOptionsView::save()
{
    QFETCH(QStringList, state);
    QFETCH(QByteArray, expected);
    Window win;
    win.dir.writeOptions(otherOptions);
    driver::choose(ui::find<QAction>(win.w, "N6"));
    setShown(win.w, state);

    driver::click(ui::find<QPushButton>(win.w, "save"));

    QCOMPARE(win.dir.readOptions(), expected);
    QCOMPARE(shown(win.w), state);
    QVERIFY(!ui::find<QGroupBox>(win.w, "vid5")->isHidden());
    QVERIFY(win.log.entries.isEmpty());
    // Hidden makes the pattern match names with a leading dot too, so a temporary file left beside
    // option.txt would fail the test.
    QCOMPARE(QDir(win.dir.data()).entryList({ "*option*" }, QDir::Files | QDir::Hidden),
        QStringList { "option.txt" });
}

void TestOptionsView::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("abc in line 2")
        << QByteArray("1\r\nabc\r\n0\r\n45\r\n1\r\n") << QByteArray("1\r\nabc\r\n0\r\n45\r\n1\r\n");
    // A lone E9 byte is not valid UTF-8, so reading the file as UTF-8 would lose it. The byte has
    // to come back from the text box unchanged.
    QTest::newRow("byte above ASCII") << QByteArray("0\r\n15\r\n1\r\n4\xE9\r\n0\r\n")
                                      << QByteArray("0\r\n15\r\n1\r\n4\xE9\r\n0\r\n");
    // A box limited to three characters would turn 1500 into 150. The leading blanks and zeros of
    // the other text must survive as well.
    QTest::newRow("longer than three characters")
        << QByteArray("1\r\n1500\r\n1\r\n  0045 min\r\n1\r\n")
        << QByteArray("1\r\n1500\r\n1\r\n  0045 min\r\n1\r\n");
    QTest::newRow("LF only") << QByteArray("0\n20\n1\n30\n0\n") << otherOptions;
    QTest::newRow("flags 2, +7 and -0")
        << QByteArray("2\r\n20\r\n+7\r\n30\r\n-0\r\n") << QByteArray("1\r\n20\r\n1\r\n30\r\n0\r\n");
}

// What the view loads it saves back as it showed it; flags are written as 1 or 0.
void TestOptionsView::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    Window win;
    win.dir.writeOptions(file);

    driver::choose(ui::find<QAction>(win.w, "N6"));
    driver::click(ui::find<QPushButton>(win.w, "save"));

    QCOMPARE(win.dir.readOptions(), saved);
    QVERIFY(win.log.entries.isEmpty());
}

void TestOptionsView::spinners_data()
{
    QTest::addColumn<bool>("minutes"); // UpDown2 with timet, else UpDown1 with timev
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");

    for (bool minutes : { false, true }) {
        const char *box = minutes ? "timet" : "timev";
        // A lambda with a deduced return type would drop the reference that newRow returns and try
        // to copy the row, so it hands out a pointer and each use dereferences it.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(box, name)));
        };
        *row("up from 15") << minutes << "15"
                           << "up"
                           << "16";
        *row("down from 15") << minutes << "15"
                             << "down"
                             << "14";
        *row("down at 1") << minutes << "1"
                          << "down"
                          << "1";
        *row("up at 999") << minutes << "999"
                          << "up"
                          << "999";
        *row("arrow key up") << minutes << "998"
                             << "key up"
                             << "999";
        *row("arrow key down") << minutes << "2"
                               << "key down"
                               << "1";
        *row("typing does nothing") << minutes << "15"
                                    << "type 7"
                                    << "15";
    }
}

// The number loaded from the file is where the spinner steps from.
void TestOptionsView::spinners()
{
    // The action words have to match those in spinners_data, since any word not listed below falls
    // through to typing a 7.
    QFETCH(bool, minutes);
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    Window win;
    TTest &w = win.w;
    win.dir.writeOptions(QStringLiteral("1\r\n%1\r\n0\r\n%1\r\n1\r\n").arg(start).toLatin1());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    driver::choose(ui::find<QAction>(w, "N6"));
    QLineEdit *box = minutes ? ui::find<QLineEdit>(w, "timet") : ui::find<QLineEdit>(w, "timev");
    UpDown *spinner = minutes ? ui::find<UpDown>(w, "UpDown2") : ui::find<UpDown>(w, "UpDown1");
    QCOMPARE(box->text(), start);

    if (action == "up")
        QTest::mouseClick(spinner->upButton(), Qt::LeftButton);
    else if (action == "down")
        QTest::mouseClick(spinner->downButton(), Qt::LeftButton);
    else if (action == "key up")
        QTest::keyClick(box, Qt::Key_Up);
    else if (action == "key down")
        QTest::keyClick(box, Qt::Key_Down);
    else
        QTest::keyClicks(box, "7");

    QCOMPARE(box->text(), expected);
    // The other box must not have moved, which would show a spinner tied to the wrong one.
    QCOMPARE((minutes ? ui::find<QLineEdit>(w, "timev") : ui::find<QLineEdit>(w, "timet"))->text(),
        start);
    QVERIFY(win.log.entries.isEmpty());
}

void TestOptionsView::unusableFileFailsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("error");

    // These names select the branch in putInPlace, where any other name, such as the 100 MB one,
    // makes the large file. The handler words are matched in the same way by the test itself.
    for (const char *kind : { "FIFO", "symlink to /dev/zero", "directory" }) {
        for (const char *handler : { "Опции", "test start", "save" }) {
            QTest::addRow("%s: %s", kind, handler)
                << kind << QString::fromUtf8(handler) << "File access denied.";
        }
    }
    // Only the start of the line is read, and it is no number.
    const QString cutLine
        = "'" + QString(OptionsReader::sizeLimit, '1') + "' is not a valid integer value.";
    for (const char *handler : { "Опции", "test start" }) {
        QTest::addRow("100 MB on one line: %s", handler)
            << "100 MB on one line" << QString::fromUtf8(handler) << cutLine;
    }
}

// Whatever stands in place of the options file, the handler that opens it shows its error
// box at once and leaves the thing as it was.
void TestOptionsView::unusableFileFailsAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, handler);
    QFETCH(QString, error);
    DataDir dir;
    // With a test present the start shows no box about missing tests, so the log can be expected
    // empty before the handler runs.
    dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
    dir.writeOptions(defaults);
    MessageLog log;
    TTest w(dir.data());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (handler == "test start") {
        driver::enterNames(w, "Иванов", "Иван");
        driver::chooseTest(w, "Физика", "Механика", "Кинематика");
    } else if (handler == "save") {
        // The save button belongs to the options view, so that view is opened first, while the
        // file is still a good one.
        driver::choose(ui::find<QAction>(w, "N6"));
    }
    QCOMPARE(log.texts(), QStringList());
    const QString path = dir.file("option.txt");
    putInPlace(kind, path);
    // A failed check inside putInPlace returns only from there, so without this the handler would
    // run against a half-made setup.
    if (QTest::currentTestFailed())
        return;
    // This local hides the list of the same name above. It records the kind of entry, or the size
    // for a regular file, so that a replaced or rewritten one is noticed.
    const QString before = describe(path);
    const QStringList entriesBefore = everyEntry(dir.data());

    QElapsedTimer clock;
    clock.start();
    if (handler == "Опции")
        driver::choose(ui::find<QAction>(w, "N6"));
    else if (handler == "save")
        driver::click(ui::find<QPushButton>(w, "save"));
    else
        driver::click(ui::find<QPushButton>(w, "ok"));
    const qint64 elapsed = clock.elapsed();

    // Exactly one box is expected. QCOMPARE returns on a mismatch, so entries[0] below exists
    // whenever it is reached.
    QCOMPARE(log.texts(), QStringList { error });
    QCOMPARE(log.entries[0].kind, messages::Kind::Error);
    // This bound catches a slow handler, for instance one that reads all 100 MB. One that blocks
    // for good does not get as far as this check.
    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(describe(path), before);
    QCOMPARE(everyEntry(dir.data()), entriesBefore);
}

// A start removes what saves killed midway left in data/, and nothing that only looks like it.
void TestOptionsView::startRemovesLeftoversOfSaves()
{
    DataDir dir;
    dir.writeOptions(otherOptions);
    const QStringList tablesAndOptions = everyEntry(dir.data());
    // Each name misses the pattern in one way: capital hex digits, no leading dot, something after
    // .tmp, or another file's name. All four must survive the start.
    const QStringList lookAlikes { ".option.txt.7FE3A91C.tmp", "option.txt.7fe3a91c.tmp",
        ".option.txt.7fe3a91c.tmp.bak", ".res.db.7fe3a91c.tmp" };
    for (const QString &name :
        lookAlikes + QStringList { ".option.txt.0.tmp", ".option.txt.7fe3a91c.tmp" }) {
        QFile file(dir.file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("1\r\n"), 3);
    }
    MessageLog log;

    // Building the window is the start under test, so the files above have to be in place before
    // it, and the log has to exist to record its box.
    TTest w(dir.data());

    QStringList expected = tablesAndOptions + lookAlikes;
    // Both lists are sorted by the same rule, because the order QDir gives need not match that of
    // the joined list.
    expected.sort();
    QStringList left = everyEntry(dir.data());
    left.sort();
    QCOMPARE(left, expected);
    QCOMPARE(dir.readOptions(), otherOptions);
    QCOMPARE(log.texts(), QStringList { "Тесты отсутствуют" });
}

// Supplies a main() that creates the application object and runs the slots. The .moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestOptionsView)
#include "tst_optionsview.moc"
