// A result row that res refuses for a real cause, made by another process or the system:
// a lock held past the busy timeout, a read-only res.db or data folder, a full disk, and a
// copy killed while it keeps a row. Each time the row ends up in res exactly once.
#include "app/ttest.h"
#include "catalogue/database.h"
#include "copies/copyprocess.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/programrun.h"
#include "support/spoolfile.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace driver;

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString refuse = QStringLiteral("create trigger refuse before insert on res begin "
                                      "select raise(abort, 'results are closed'); end");
constexpr int lockMs = 20000;

// A data directory with one test of one question whose right answer is 2.
struct Data
{
    Data()
    {
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
    }
    QString spool() const { return spoolfile::of(dir.home()); }
    // The row of a copy driver's test: it answers 1, so the grade is 0.
    QList<QStringList> copyRow(const QString &surname) const
    {
        return { { surname, "Копия", "0", "Физика", "Механика", "Кинематика",
            QDate::currentDate().toString(Qt::ISODate) } };
    }

    DataDir dir;
};

// A process whose output lines are kept; killed with SIGKILL when still running at the end.
QStringList keepArguments(const QString &dataDir, const QString &surname)
{
    return { "keep", dataDir, surname };
}

void chown(const QString &path, const passwd *user)
{
    if (::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0)
        qFatal("cannot chown %s", qPrintable(path));
}

void chmod(const QString &path, mode_t mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("cannot chmod %s", qPrintable(path));
}

} // namespace

class TestSpoolCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The program's own name, as runProgram and the copy driver set it: the spool file
        // lies under it.
        QApplication::setApplicationName(QStringLiteral("Test"));
    }

    // Another program holds res.db with "begin exclusive" for 20 s from before the
    // completion: the completion gives up after the busy timeout, and the retry timer
    // stores the row within a few seconds after the lock ends.
    void lockHeldPastTheBusyTimeout()
    {
        Data f;
        MessageLog log;
        TTest w(f.dir.data());
        w.show();

        QProcess holder;
        holder.setProcessChannelMode(QProcess::MergedChannels);
        holder.start(QStringLiteral("sqlite3"), { f.dir.file("res.db") });
        QVERIFY2(holder.waitForStarted(), "sqlite3 is needed (scripts/install-deps installs it)");
        QByteArray said;
        QElapsedTimer clock;
        qint64 releasedMs = -1;
        connect(&holder, &QProcess::readyRead, this, [&] {
            said += holder.readAll();
            if (releasedMs < 0 && said.contains("released"))
                releasedMs = clock.elapsed();
        });
        holder.write("begin exclusive;\nselect 'locked';\n");
        QTRY_VERIFY(said.contains("locked"));
        clock.start();

        const qint64 startedMs = clock.elapsed();
        completeOneQuestionTest(w, "Иванов");
        const qint64 completionMs = clock.elapsed() - startedMs;
        QCOMPARE(log.texts(), QStringList { "database is locked." });
        QVERIFY2(completionMs >= Database::busyTimeoutMs - 500,
            qPrintable(QString::number(completionMs)));
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
        QVERIFY(w.retryTimer->isActive());

        QTimer::singleShot(std::max<qint64>(0, lockMs - clock.elapsed()), Qt::PreciseTimer, &holder,
            [&] { holder.write("commit;\nselect 'released';\n"); });
        QTRY_VERIFY_WITH_TIMEOUT(releasedMs >= 0, lockMs + 10000);
        qint64 storedMs = -1;
        const auto stored = [&] {
            storedMs = clock.elapsed();
            return !spoolfile::fileRows(f.dir.file("res.db"), "select * from res").isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored(), 10000);
        const qint64 lockEndToStoredMs = storedMs - releasedMs;
        qInfo("lock held %lld ms; lock end to row stored: %lld ms", releasedMs, lockEndToStoredMs);
        QVERIFY2(lockEndToStoredMs <= TTest::retryIntervalMs + 1000,
            qPrintable(QString::number(lockEndToStoredMs)));

        QCOMPARE(f.dir.results().size(), 1);
        QCOMPARE(f.dir.results()[0].mid(0, 3), (QStringList { "Иванов", "Иван", "5" }));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QVERIFY(!w.retryTimer->isActive());
        QVERIFY(w.savedNotice->isVisible());
        QCOMPARE(log.texts(), QStringList { "database is locked." });
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }

    // A copy keeps a refused row and is killed with SIGKILL; the next start stores the row,
    // and the start after it finds nothing left to store.
    void killedCopyStoredAtNextStart()
    {
        Data f;
        f.dir.exec("res", refuse);
        {
            Copy copy(keepArguments(f.dir.data(), "Убитый"));
            QVERIFY2(!copy.waitForLine("completed").isEmpty(), qPrintable(copy.lines().join('\n')));
            QCOMPARE(copy.linesStartingWith("message"),
                QStringList { "message Test: results are closed." });
            QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
            copy.killNow();
        }
        f.dir.exec("res", "drop trigger refuse");

        MessageLog log;
        bool noticeShown = false;
        QCOMPARE(
            runWith(f.dir.data(), [&](TTest &w) { noticeShown = w.savedNotice->isVisible(); }), 0);
        QVERIFY(noticeShown);
        QCOMPARE(f.dir.results(), f.copyRow("Убитый"));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QCOMPARE(runWith(f.dir.data(), [](TTest &) {}), 0);
        QCOMPARE(f.dir.results(), f.copyRow("Убитый"));
        QVERIFY(log.entries.isEmpty());
    }

    // res.db or its folder is read-only to the copy; once the mode is restored, the copy's
    // retry timer stores the row. Run as nobody, since file modes do not stop root.
    void readOnlyResults_data()
    {
        QTest::addColumn<QString>("readOnly"); // "res.db" or the data folder
        QTest::newRow("res.db read-only") << "res.db";
        QTest::newRow("data folder read-only") << "data";
    }

    void readOnlyResults()
    {
        QFETCH(QString, readOnly);
        Data f;
        const QString target = readOnly == "res.db" ? f.dir.file("res.db") : f.dir.data();
        const mode_t writable = readOnly == "res.db" ? 0644 : 0755;
        QDir().mkpath(f.dir.home());
        QString program = QStringLiteral(COPYDRIVER_EXE);
        QStringList arguments = keepArguments(f.dir.data(), "Только чтение");
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            const passwd *nobody = getpwnam("nobody");
            if (setpriv.isEmpty() || !nobody)
                QSKIP("running as root without setpriv or a user nobody: file modes would not "
                      "stop the writes");
            chmod(f.dir.root(), 0755);
            for (const QString &path : { f.dir.data(), f.dir.home(), f.dir.file("res.db") })
                chown(path, nobody);
            arguments
                = QStringList { "--reuid=nobody", "--regid=nogroup", "--clear-groups", program }
                + arguments;
            program = setpriv;
        }
        chmod(target, writable & 0555);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", f.dir.home());
        Copy copy(arguments, program, env);
        QVERIFY2(!copy.waitForLine("completed").isEmpty(), qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.linesStartingWith("message"),
            QStringList { "message Test: attempt to write a readonly database." });
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
        QVERIFY(f.dir.results().isEmpty());

        chmod(target, writable);
        QVERIFY2(!copy.waitForLine("notice", 3 * TTest::retryIntervalMs).isEmpty(),
            qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.linesStartingWith("notice"), QStringList { "notice Результат сохранён" });
        QCOMPARE(f.dir.results(), f.copyRow("Только чтение"));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QCOMPARE(copy.linesStartingWith("message").size(), 1);
    }

    // The data directory lies on a small tmpfs that is full; once space is freed, the copy's
    // retry timer stores the row. The tmpfs is mounted in a private mount namespace of the
    // copy, which this test reaches through /proc/PID/root.
    void fullDisk()
    {
        if (geteuid() != 0)
            QSKIP("mounting a tmpfs in a private mount namespace needs root");
        if (QProcess::execute("unshare", { "-m", "true" }) != 0)
            QSKIP("unshare -m is not allowed here");
        Data f;
        const QString mountPoint = f.dir.root() + "/small";
        QDir().mkpath(mountPoint);
        const QString script = QStringLiteral(R"(mount -t tmpfs -o size=1m tmpfs "$1" || exit 77
cp -a "$2" "$1"/data || exit 78
dd if=/dev/zero of="$1"/filler bs=4096 2>/dev/null
exec "$3" keep "$1"/data "$4")");
        Copy copy({ "-m", "--propagation", "private", "sh", "-c", script, "sh", mountPoint,
                      f.dir.data(), QStringLiteral(COPYDRIVER_EXE), "Полный диск" },
            QStringLiteral("unshare"));
        const QString completed = copy.waitForLine("completed");
        if (completed.isEmpty() && !copy.running() && copy.exitCode() == 77)
            QSKIP("cannot mount a tmpfs in a private mount namespace");
        QVERIFY2(!completed.isEmpty(), qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.linesStartingWith("message"),
            QStringList { "message Test: database or disk is full." });
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);

        const QString small = QStringLiteral("/proc/%1/root%2").arg(copy.pid()).arg(mountPoint);
        // SQLite resolves the magic link of /proc/PID/root to this namespace's root: a copy of
        // the file is read instead.
        const auto storedRows = [&] {
            const QString copied = f.dir.root() + "/res-copy.db";
            QFile::remove(copied);
            if (!QFile::copy(small + "/data/res.db", copied))
                qFatal("cannot copy res.db out of the tmpfs");
            return spoolfile::fileRows(
                copied, "select Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest from res");
        };
        QVERIFY(storedRows().isEmpty());
        QVERIFY(QFile::remove(small + "/filler"));
        QVERIFY2(!copy.waitForLine("notice", 3 * TTest::retryIntervalMs).isEmpty(),
            qPrintable(copy.lines().join('\n')));
        QCOMPARE(storedRows(), f.copyRow("Полный диск"));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
    }
};

QTEST_MAIN(TestSpoolCopies)
#include "tst_spoolcopies.moc"
