// A result row that res refuses is kept and stored later, exactly once: by the retry timer,
// at the next completion, before the program ends, or at its next start.
#include "app/processexit.h"
#include "app/ttest.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/programrun.h"
#include "support/spoolfile.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace driver;

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString refuse = QStringLiteral("create trigger refuse before insert on res begin "
                                      "select raise(abort, 'results are closed'); end");
const QString repair = QStringLiteral("drop trigger refuse");
const QString unsavedText
    = QStringLiteral("Результат не сохранён: он будет записан при следующем запуске");

struct Ended
{
    int code;
};

// A data directory with one test of one question (right answer 2) whose res refuses rows.
struct Refusing
{
    Refusing()
    {
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        dir.exec("res", refuse);
    }
    QString spool() const { return spoolfile::of(dir.home()); }
    QString dataKey() const { return QFileInfo(dir.data()).canonicalFilePath(); }
    QStringList storedRow(const QString &surname) const
    {
        return { surname, "Иван", "5", "Физика", "Механика", "Кинематика",
            QDate::currentDate().toString(Qt::ISODate) };
    }

    DataDir dir;
    MessageLog log;
};

void exitThroughN5(TTest &w)
{
    processexit::setEnding([](int code) { throw Ended { code }; });
    int code = -1;
    try {
        driver::choose(ui::find<QAction>(w, "N5"));
    } catch (const Ended &ended) {
        code = ended.code;
    }
    processexit::setEnding({});
    QCOMPARE(code, 0);
}

} // namespace

class TestSpool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own name: runProgram sets it too, and the spool file lies under it.
        QApplication::setApplicationName(QStringLiteral("Test"));
    }

    // The refusal is shown once, with the engine's words; retries while res still refuses
    // are quiet; once res takes rows again, the row is stored once at each kind of retry.
    void keptRowStoredOnce_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("retry timer") << "timer";
        QTest::newRow("next completion") << "completion";
        QTest::newRow("Выход") << "N5";
        QTest::newRow("closing the main window") << "close";
        QTest::newRow("next start") << "start";
    }

    void keptRowStoredOnce()
    {
        QFETCH(QString, moment);
        Refusing f;
        QList<QStringList> expected { f.storedRow("Иванов") };
        bool noticeShown = false;
        const auto completeRefused = [&](TTest &w) {
            completeOneQuestionTest(w, "Иванов");
            QCOMPARE(f.log.entries.size(), 1);
            QCOMPARE(f.log.entries[0].kind, messages::Kind::Error);
            QCOMPARE(f.log.entries[0].text, databaseErrorBox("results are closed"));
            QVERIFY(f.dir.results().isEmpty());
            QCOMPARE(spoolfile::rows(f.spool()),
                (QList<QStringList> { { f.dataKey(), "Иванов", "5" } }));
            QVERIFY(ui::find<QTimer>(w, "retryTimer")->isActive());
            ui::tick(w, "retryTimer");
            QCOMPARE(f.log.entries.size(), 1);
            QVERIFY(ui::find<QTimer>(w, "retryTimer")->isActive());
            QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
            f.dir.exec("res", repair);
        };

        if (moment == "close") {
            QCOMPARE(runWith(f.dir.data(), completeRefused), 0);
        } else {
            {
                TTest w(f.dir.data());
                w.show();
                completeRefused(w);
                if (moment == "timer") {
                    ui::tick(w, "retryTimer");
                    QVERIFY(!ui::find<QTimer>(w, "retryTimer")->isActive());
                } else if (moment == "completion") {
                    click(ui::find<QPushButton>(w, "ok3"));
                    completeOneQuestionTest(w, "Петров");
                    expected.prepend(f.storedRow("Петров"));
                } else if (moment == "N5") {
                    exitThroughN5(w);
                }
                noticeShown = ui::find<QLabel>(w, "savedNotice")->isVisible();
                if (noticeShown) {
                    QCOMPARE(ui::find<QLabel>(w, "savedNotice")->text(),
                        QStringLiteral("Результат сохранён"));
                    QCOMPARE(ui::find<QLabel>(w, "savedNotice")->geometry(),
                        ui::find<QLabel>(w, "savedNotice")->parentWidget()->rect());
                    QCOMPARE(ui::panel(w, 3)->text(), QStringLiteral("Текущий вопрос - "));
                    QVERIFY(ui::find<QTimer>(w, "noticeTimer")->isActive());
                    ui::tick(w, "noticeTimer");
                    QVERIFY(!ui::find<QLabel>(w, "savedNotice")->isVisible());
                }
            }
            if (moment == "start")
                QCOMPARE(runWith(f.dir.data(),
                             [&](TTest &w) {
                                 noticeShown = ui::find<QLabel>(w, "savedNotice")->isVisible();
                             }),
                    0);
        }
        QCOMPARE(noticeShown, moment == "timer" || moment == "completion" || moment == "start");
        QCOMPARE(f.dir.results(), expected);
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QCOMPARE(f.log.entries.size(), 1);

        // Nothing is left to store a second time.
        QCOMPARE(runWith(f.dir.data(), [](TTest &) {}), 0);
        QCOMPARE(f.dir.results(), expected);
    }

    // Still refused at the end: the program says so, and the next start stores the row.
    void unsavedAtExit_data()
    {
        QTest::addColumn<bool>("throughN5");
        QTest::newRow("Выход") << true;
        QTest::newRow("closing the main window") << false;
    }

    void unsavedAtExit()
    {
        QFETCH(bool, throughN5);
        Refusing f;
        const auto completeAndLeave = [&](TTest &w) {
            completeOneQuestionTest(w, "Иванов");
            if (throughN5)
                exitThroughN5(w);
        };
        if (throughN5) {
            TTest w(f.dir.data());
            completeAndLeave(w);
        } else {
            QCOMPARE(runWith(f.dir.data(), completeAndLeave), 0);
        }
        QCOMPARE(
            f.log.texts(), (QStringList { databaseErrorBox("results are closed"), unsavedText }));
        QCOMPARE(f.log.entries[1].kind, messages::Kind::Message);
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);

        f.dir.exec("res", repair);
        QCOMPARE(runWith(f.dir.data(), [](TTest &) {}), 0);
        QCOMPARE(f.dir.results(), QList<QStringList> { f.storedRow("Иванов") });
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QCOMPARE(f.log.entries.size(), 2);
    }

    // Two data directories share the user's spool file but never each other's rows; a data
    // directory named by a relative path is the same directory as by its absolute path.
    void rowsStayWithTheirDataDirectory()
    {
        Refusing a;
        DataDir b;
        b.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        b.writeOptions(noLimits);
        qputenv("XDG_DATA_HOME", QFile::encodeName(a.dir.home()));
        {
            TTest w(a.dir.data());
            completeOneQuestionTest(w, "Иванов");
        }
        {
            TTest w(b.data());
            storeKeptAtStart(w);
            completeOneQuestionTest(w, "Петров");
            ui::tick(w, "retryTimer");
            QVERIFY(!ui::find<QLabel>(w, "savedNotice")->isVisible());
        }
        QCOMPARE(b.results(), QList<QStringList> { a.storedRow("Петров") });
        QCOMPARE(
            spoolfile::rows(a.spool()), (QList<QStringList> { { a.dataKey(), "Иванов", "5" } }));

        a.dir.exec("res", repair);
        const QString before = QDir::currentPath();
        QDir::setCurrent(a.dir.root());
        {
            TTest w(QStringLiteral("data"));
            storeKeptAtStart(w);
        }
        QDir::setCurrent(before);
        QCOMPARE(a.dir.results(), QList<QStringList> { a.storedRow("Иванов") });
        QCOMPARE(b.results(), QList<QStringList> { a.storedRow("Петров") });
        QVERIFY(spoolfile::rows(a.spool()).isEmpty());
    }

    // A damaged spool file met at a completion whose row res refuses: the row goes into a new
    // file, and once the completion's box is closed the person is told where the damaged file
    // was kept.
    void damagedSpoolFileTold()
    {
        Refusing f;
        QVERIFY(QDir().mkpath(QFileInfo(f.spool()).path()));
        QFile damaged(f.spool());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();

        TTest w(f.dir.data());
        w.show();
        completeOneQuestionTest(w, "Иванов");
        QTRY_COMPARE(f.log.entries.size(), 2);
        QCOMPARE(f.log.entries[0].text, databaseErrorBox("results are closed"));
        const QStringList setAside
            = QDir(QFileInfo(f.spool()).path()).entryList({ "spool-damaged-*.db" }, QDir::Files);
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(f.log.entries[1].kind, messages::Kind::Message);
        QCOMPARE(f.log.entries[1].text,
            QStringLiteral("Файл отложенных результатов повреждён, и результаты из него не "
                           "записаны. Он сохранён как %1/%2; для новых результатов создан "
                           "новый файл.")
                .arg(QFileInfo(f.spool()).path(), setAside[0]));
        QCOMPARE(
            spoolfile::rows(f.spool()), (QList<QStringList> { { f.dataKey(), "Иванов", "5" } }));
    }

    // When the spool file cannot be made either, the box says both, the row waits in memory,
    // and the retry stores it once.
    void spoolFileUnusable()
    {
        Refusing f;
        // A file where the data location's directory would have to be made.
        qputenv("XDG_DATA_HOME", QFile::encodeName(f.dir.file("option.txt")));
        TTest w(f.dir.data());
        w.show();
        completeOneQuestionTest(w, "Иванов");
        QCOMPARE(f.log.entries.size(), 1);
        QCOMPARE(f.log.entries[0].text,
            databaseErrorBox(QStringLiteral("results are closed\nCannot create directory %1/Test")
                                 .arg(f.dir.file("option.txt"))));
        QVERIFY(ui::find<QTimer>(w, "retryTimer")->isActive());

        ui::tick(w, "retryTimer");
        QVERIFY(f.dir.results().isEmpty());
        f.dir.exec("res", repair);
        ui::tick(w, "retryTimer");
        QVERIFY(!ui::find<QTimer>(w, "retryTimer")->isActive());
        QVERIFY(ui::find<QLabel>(w, "savedNotice")->isVisible());
        QCOMPARE(f.dir.results(), QList<QStringList> { f.storedRow("Иванов") });
        QCOMPARE(f.log.entries.size(), 1);
    }
};

QTEST_MAIN(TestSpool)
#include "tst_spool.moc"
