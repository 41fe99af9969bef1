// A result row that res refuses for a real cause, made by another process or the system:
// a lock held past the busy timeout, a read-only res.db or data folder, a full disk, and a
// copy killed while it keeps a row. Each time the row ends up in res exactly once.
#include "app/ttest.h"
#include "catalogue/database.h"
#include "catalogue/failuretext.h"
#include "copies/copyprocess.h"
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
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <csignal>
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

// The copy's program and arguments, run as the user nobody when this test runs as root, since
// file modes do not stop root: the test's root folder is opened to nobody, and the given
// paths are handed to nobody. Empty when that cannot be done here.
QStringList asUnprivileged(const QStringList &command, const DataDir &dir, const QStringList &own)
{
    if (geteuid() != 0)
        return command;
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const passwd *nobody = getpwnam("nobody");
    if (setpriv.isEmpty() || !nobody)
        return {};
    chmod(dir.root(), 0755);
    for (const QString &path : own)
        chown(path, nobody);
    return QStringList { setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups" } + command;
}

const char *noUnprivilegedUser
    = "running as root without setpriv or a user nobody: file modes would not stop the writes";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The lines of a copy's message box, its first line prefixed as the copy prints it.
QStringList messageLines(const QString &text)
{
    QStringList lines = text.split('\n');
    lines[0].prepend("message Test: ");
    return lines;
}

// Waits until the copy has printed `count` lines that begin with prefix.
bool waitForLines(Copy &copy, const QString &prefix, int count)
{
    QElapsedTimer clock;
    clock.start();
    while (copy.linesStartingWith(prefix).size() < count) {
        if (!copy.running() || clock.elapsed() > 20000)
            return false;
        copy.poll(100);
    }
    return true;
}

const QString unsavedStart = QStringLiteral("Результат не сохранён: его не приняли");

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
        QCOMPARE(log.texts(), QStringList { databaseErrorBox("database is locked") });
        QVERIFY2(completionMs >= Database::busyTimeoutMs - 500,
            qPrintable(QString::number(completionMs)));
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
        QVERIFY(ui::find<QTimer>(w, "retryTimer")->isActive());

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
        QVERIFY2(lockEndToStoredMs <= resultRetryIntervalMs() + 1000,
            qPrintable(QString::number(lockEndToStoredMs)));

        QCOMPARE(f.dir.results().size(), 1);
        QCOMPARE(f.dir.results()[0].mid(0, 3), (QStringList { "Иванов", "Иван", "5" }));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QVERIFY(!ui::find<QTimer>(w, "retryTimer")->isActive());
        QVERIFY(ui::find<QLabel>(w, "savedNotice")->isVisible());
        QCOMPARE(log.texts(), QStringList { databaseErrorBox("database is locked") });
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
                QStringList { messageLines(databaseErrorBox("results are closed")).first() });
            QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
            copy.killNow();
        }
        f.dir.exec("res", "drop trigger refuse");

        MessageLog log;
        bool noticeShown = false;
        QCOMPARE(
            runWith(f.dir.data(),
                [&](TTest &w) { noticeShown = ui::find<QLabel>(w, "savedNotice")->isVisible(); }),
            0);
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
        const QStringList command = asUnprivileged(QStringList { QStringLiteral(COPYDRIVER_EXE) }
                + keepArguments(f.dir.data(), "Только чтение"),
            f.dir, { f.dir.data(), f.dir.home(), f.dir.file("res.db") });
        if (command.isEmpty())
            QSKIP(noUnprivilegedUser);
        chmod(target, writable & 0555);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", f.dir.home());
        Copy copy(command.mid(1), command[0], env);
        QVERIFY2(!copy.waitForLine("completed").isEmpty(), qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.linesStartingWith("message"),
            QStringList {
                messageLines(databaseErrorBox("attempt to write a readonly database")).first() });
        QCOMPARE(spoolfile::rows(f.spool()).size(), 1);
        QVERIFY(f.dir.results().isEmpty());

        chmod(target, writable);
        QVERIFY2(!copy.waitForLine("notice", 3 * resultRetryIntervalMs()).isEmpty(),
            qPrintable(copy.lines().join('\n')));
        QCOMPARE(copy.linesStartingWith("notice"), QStringList { "notice Результат сохранён" });
        QCOMPARE(f.dir.results(), f.copyRow("Только чтение"));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
        QCOMPARE(copy.linesStartingWith("message").size(), 1);
    }

    // res refuses the row and the user may not write in the home folder, so no spool file
    // can be made: the completion's box gives both reasons, and at exit the program says that
    // the result is not saved and why, never that it will be stored later, and offers to try
    // again as often as the person asks.
    void unwritableHomeAtExit_data()
    {
        QTest::addColumn<QStringList>("answers"); // to each question at exit, in turn
        QTest::addColumn<bool>("repairedFirst"); // res takes rows before the first answer
        QTest::newRow("tried again once res takes rows") << QStringList { "yes" } << true;
        QTest::newRow("tried again in vain, then left") << QStringList { "yes", "no" } << false;
        QTest::newRow("left at once") << QStringList { "no" } << false;
    }

    void unwritableHomeAtExit()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, repairedFirst);
        Data f;
        f.dir.exec("res", refuse);
        QDir().mkpath(f.dir.home());
        chmod(f.dir.home(), 0555);
        const QStringList command
            = asUnprivileged({ QStringLiteral(COPYDRIVER_EXE), "leave", f.dir.data(), "Без дома" },
                f.dir, { f.dir.data(), f.dir.file("res.db") });
        if (command.isEmpty())
            QSKIP(noUnprivilegedUser);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", f.dir.home());
        Copy copy(command.mid(1), command[0], env);
        QVERIFY2(!copy.waitForLine("completed").isEmpty(), qPrintable(copy.lines().join('\n')));
        const QString why = QStringLiteral("results are closed\nCannot create directory %1/Test")
                                .arg(f.dir.home());
        QVERIFY2(copy.lines().join('\n').contains(messageLines(databaseErrorBox(why)).join('\n')),
            qPrintable(copy.lines().join('\n')));

        const QString question = QStringLiteral("Результат не сохранён: его не приняли ни таблица "
                                                "результатов, ни файл отложенных результатов, и "
                                                "после выхода он будет потерян.\n%1\n"
                                                "Попробовать ещё раз?")
                                     .arg(failuretext::saidOfEngine(why));
        for (int asked = 1; asked <= answers.size(); ++asked) {
            QVERIFY2(waitForLines(copy, messageLines(question)[0], asked),
                qPrintable(copy.lines().join('\n')));
            if (asked == 1 && repairedFirst)
                f.dir.exec("res", "drop trigger refuse");
            copy.answer(answers[asked - 1]);
        }
        QCOMPARE(copy.finish(), 0);
        const QString output = copy.lines().join('\n');
        QVERIFY2(output.contains(messageLines(question).join('\n')), qPrintable(output));
        QCOMPARE(copy.linesStartingWith(messageLines(question)[0]).size(), answers.size());
        QVERIFY2(!output.contains("будет записан"), qPrintable(output));
        QCOMPARE(f.dir.results(), repairedFirst ? f.copyRow("Без дома") : QList<QStringList> {});
        QVERIFY(!QFileInfo::exists(f.spool()));
    }

    // A row that waits in memory, since neither res nor the spool file took it, is stored in
    // res or kept in the spool file when a signal ends the program, which then ends by that
    // signal; when neither takes it still, the standard error says that it is lost and why.
    void endSignalKeepsRow_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("takenBy"); // "res", "spool" or "none"
        QTest::newRow("SIGTERM, res takes the row") << SIGTERM << "res";
        QTest::newRow("SIGHUP, res takes the row") << SIGHUP << "res";
        QTest::newRow("SIGTERM, the spool file takes the row") << SIGTERM << "spool";
        QTest::newRow("SIGHUP, the spool file takes the row") << SIGHUP << "spool";
        QTest::newRow("SIGTERM, nothing takes the row") << SIGTERM << "none";
    }

    void endSignalKeepsRow()
    {
        QFETCH(int, signal);
        QFETCH(QString, takenBy);
        Data f;
        f.dir.exec("res", refuse);
        // A file where the spool's folder would have to be made.
        const QString inTheWay = f.dir.home() + "/Test";
        QDir().mkpath(f.dir.home());
        writeFile(inTheWay, "in the way");
        Copy copy({ "stay", f.dir.data(), "Сигнал" }, QStringLiteral(COPYDRIVER_EXE),
            QProcessEnvironment::systemEnvironment(), QProcess::MergedChannels);
        QVERIFY2(!copy.waitForLine("completed").isEmpty(), qPrintable(copy.lines().join('\n')));
        QVERIFY2(copy.lines().contains("Cannot create directory " + inTheWay + "."),
            qPrintable(copy.lines().join('\n')));

        if (takenBy == "res")
            f.dir.exec("res", "drop trigger refuse");
        else if (takenBy == "spool")
            QVERIFY(QFile::remove(inTheWay));
        QCOMPARE(::kill(pid_t(copy.pid()), signal), 0);
        QCOMPARE(copy.finish(), -1);
        QVERIFY2(copy.endedBy(signal), qPrintable(QString::number(copy.exitCode())));
        QCOMPARE(f.dir.results(), takenBy == "res" ? f.copyRow("Сигнал") : QList<QStringList> {});
        QCOMPARE(spoolfile::rows(f.spool()).size(), takenBy == "spool" ? 1 : 0);
        const QStringList lost { "Результат не сохранён: его не приняли ни таблица результатов, ни "
                                 "файл отложенных результатов, и после выхода он будет потерян.",
            "results are closed", "Cannot create directory " + inTheWay };
        const QString output = copy.lines().join('\n');
        QVERIFY2(output.contains(lost.join('\n')) == (takenBy == "none"), qPrintable(output));
        if (takenBy == "spool") {
            f.dir.exec("res", "drop trigger refuse");
            QCOMPARE(runWith(f.dir.data(), [](TTest &) {}), 0);
            QCOMPARE(f.dir.results(), f.copyRow("Сигнал"));
        }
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
            QStringList { messageLines(databaseErrorBox("database or disk is full")).first() });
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
        QVERIFY2(!copy.waitForLine("notice", 3 * resultRetryIntervalMs()).isEmpty(),
            qPrintable(copy.lines().join('\n')));
        QCOMPARE(storedRows(), f.copyRow("Полный диск"));
        QVERIFY(spoolfile::rows(f.spool()).isEmpty());
    }
};

QTEST_MAIN(TestSpoolCopies)
#include "tst_spoolcopies.moc"
