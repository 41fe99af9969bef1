/*
 * Runs the export and report commands against many kinds of output target and against a damaged
 * results database. The targets test builds the target, records its type and inode, runs the tool,
 * then checks the exit code, the error text and what became of the path. The helpers in the
 * unnamed namespace make the special files and inspect them with direct system calls. The second
 * test overwrites part of res.db and expects a failure that leaves an existing target as it was.
 */
#include "support/fixture.h"
#include "tst_testdb_run.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// testdb export and report alike: where they may write, and that a read of res that fails
// is an error, never a short result.
class TestdbOutput : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void failedReadIsAnError_data();
    void failedReadIsAnError();
};

namespace {

// A new value needs rows in targets_data() and a case in the first switch of targets(), which
// builds it; the second switch is only for targets whose content is checked.
enum class Target {
    NewFile,
    RegularFile,
    Fifo,
    NullDevice,
    FullDevice,
    Directory,
    Socket,
    Block,
    LinkLoop,
};

// What each command writes first.
QByteArray beginning(const QString &command)
{
    return command == "export" ? QByteArray("Sirname,Name,Mark") : QByteArray("<!DOCTYPE html>");
}

QStringList commandLine(const QString &command, const QString &dataDir, const QString &target)
{
    return { command, dataDir, command == "export" ? "--csv" : "--html", target };
}

// The file type bits of a path itself (not of what a link points to); 0 if it is missing.
mode_t typeOf(const QString &path)
{
    struct stat info
    {
    };
    // With lstat a link loop still reports S_IFLNK; stat would fail on it, and the comparison
    // before and after the run would be 0 against 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

ino_t inodeOf(const QString &path)
{
    struct stat info
    {
    };
    // Gives 0 when nothing is there, so for a new file the later "inode has changed" check holds
    // as soon as the file exists.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A device node of our own where we may make one (as root), so that no device of the
// machine is at stake; otherwise the machine's, which a user cannot replace anyway.
QString deviceNode(
    const QString &path, mode_t type, unsigned major, unsigned minor, const QString &machineDevice)
{
    // When mknod fails, the caller gets machineDevice back and must use the returned path, not the
    // one it passed in.
    if (::mknod(QFile::encodeName(path).constData(), type | 0666, makedev(major, minor)) == 0)
        return path;
    return machineDevice;
}

// Binding is what creates the socket file. The descriptor is handed back through fd even when the
// function fails, and closing it is up to the caller.
bool makeSocket(const QString &path, int &fd)
{
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The test is >= and not > because the zeroed array must keep at least one null byte after the
    // name.
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    return ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
}

} // namespace

void TestdbOutput::targets_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); // a part of standard error; empty when it succeeds

    for (const QString command : { "export", "report" }) {
        const auto row = [&](const char *name) {
            // QTestData cannot be copied, so std::ref carries the reference out of the lambda and
            // the caller goes on adding columns to the same row, for example "export: new file".
            return std::ref(QTest::addRow("%s: %s", qPrintable(command), name) << command);
        };
        row("new file") << Target::NewFile << 0 << QString();
        row("regular file replaced") << Target::RegularFile << 0 << QString();
        row("fifo streamed") << Target::Fifo << 0 << QString();
        row("null device streamed") << Target::NullDevice << 0 << QString();
        // This device opens normally and fails only on writing, so the row tests the handling of
        // write errors rather than of a refused target.
        row("full device: write error")
            << Target::FullDevice << 2 << QString("No space left on device");
        row("directory refused") << Target::Directory << 2 << QString("is a directory");
        row("socket refused") << Target::Socket << 2 << QString("is a socket");
        row("block device refused") << Target::Block << 2 << QString("is a block device");
        row("symbolic link loop refused")
            << Target::LinkLoop << 2 << QString("Too many levels of symbolic links");
    }
}

void TestdbOutput::targets()
{
    QFETCH(QString, command);
    QFETCH(Target, target);
    QFETCH(int, exitCode);
    QFETCH(QString, error);

    DataDir data;
    data.exec("res", "insert into res values ('Иванов', 'Пётр', '5', 'П', 'Т', 'Н', '2024-05-01')");
    QTemporaryDir out;
    QString path = out.filePath("target");
    int socketFd = -1;
    QProcess reader; // reads the FIFO as another program would
    switch (target) {
    case Target::NewFile:
        break;
    case Target::RegularFile:
        writeTextFile(path, "old content");
        break;
    case Target::Fifo:
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Opening a FIFO for writing blocks until someone opens it for reading, so the reader has
        // to be started before the tool runs.
        reader.start("cat", { path });
        QVERIFY(reader.waitForStarted());
        break;
    case Target::NullDevice:
        // path may now be the machine's device, and the checks below follow whichever one was
        // chosen.
        path = deviceNode(path, S_IFCHR, 1, 3, "/dev/null");
        break;
    case Target::FullDevice:
        path = deviceNode(path, S_IFCHR, 1, 7, "/dev/full");
        break;
    case Target::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case Target::Socket:
        QVERIFY(makeSocket(path, socketFd));
        break;
    case Target::LinkLoop:
        // Two links that point at each other: target leads to other, and other back to target. The
        // first can be made while its destination is still missing.
        QVERIFY(QFile::link(out.filePath("other"), path));
        QVERIFY(QFile::link(path, out.filePath("other")));
        break;
    case Target::Block:
        // The empty fallback keeps a real disk out of the test: without the right to make a node,
        // the row is skipped.
        if (deviceNode(path, S_IFBLK, 7, 0, QString()).isEmpty())
            QSKIP("making a block device node needs root");
        break;
    }
    const mode_t typeBefore = typeOf(path);
    const ino_t inodeBefore = inodeOf(path);

    const TestdbRun run = runTestdb(commandLine(command, data.data(), path));
    // Closed before the first check, because a failing QCOMPARE returns from the function at once.
    // The socket file itself stays on disk, so its type can still be compared.
    if (socketFd >= 0)
        ::close(socketFd);
    QCOMPARE(run.exitCode, exitCode);
    if (!error.isEmpty()) {
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY2(run.err.contains(path), qPrintable(run.err));
    }
    // A new file is left out since its type goes from 0 to a regular file.
    if (target != Target::NewFile)
        QCOMPARE(typeOf(path), typeBefore); // a device, FIFO, folder or socket stays one

    switch (target) {
    case Target::NewFile:
    case Target::RegularFile: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith(beginning(command)));
        // Replaced by a rename: a new file, and no temporary file left beside it.
        QVERIFY(inodeOf(path) != inodeBefore);
        // Hidden and system entries are listed too, so a temporary file with a leading dot would
        // show up.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList { "target" });
        break;
    }
    case Target::Fifo:
        // The reader ends only when the writer closes the FIFO. Had the tool put a regular file in
        // its place, the reader would wait on and this would time out.
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY(reader.readAllStandardOutput().startsWith(beginning(command)));
        break;
    default:
        break;
    }
}

void TestdbOutput::failedReadIsAnError_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("export to standard output") << "export" << false;
    QTest::newRow("export --csv") << "export" << true;
    QTest::newRow("report --html") << "report" << true;
}

void TestdbOutput::failedReadIsAnError()
{
    QFETCH(QString, command);
    QFETCH(bool, toFile);

    // Enough rows for some hundred pages; then a page in the middle is overwritten.
    constexpr int rows = 20000;
    DataDir data;
    // The recursive query counts from 1 and stops once i reaches the bound value, giving 20000
    // rows in a single statement.
    data.exec("res",
        "insert into res with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < ?) select 'Фамилия ' || i, 'Имя', '5', 'П', 'Т', 'Н', '2024-05-01' from n",
        { rows });
    QFile res(data.file("res.db"));
    QVERIFY(res.open(QIODevice::ReadWrite));
    constexpr qint64 pageSize = 4096;
    const qint64 pages = res.size() / pageSize;
    QVERIFY2(pages > 100, qPrintable(QString::number(pages)));
    // Integer division comes first, so the offset falls on a page boundary: 301 pages give 150 *
    // 4096 = 614400. Damage in the middle spares the first page with the header and schema, so the
    // database still opens and the read fails partway.
    QVERIFY(res.seek(pages / 2 * pageSize));
    // The word has 8 bytes and is repeated 512 times, which fills exactly one page of 4096.
    QCOMPARE(res.write(QByteArray("garbage!").repeated(pageSize / 8)), pageSize);
    // Closing flushes the buffered write, so the tool finds the damage on disk.
    res.close();

    QTemporaryDir out;
    const QString target = out.filePath("target");
    writeTextFile(target, "old content");
    const TestdbRun run = runTestdb(
        toFile ? commandLine(command, data.data(), target) : QStringList { command, data.data() });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("malformed"), qPrintable(run.err));
    QVERIFY2(run.err.contains("res.db"), qPrintable(run.err));
    // Output may be partial when rows go to standard output, so only the success message is ruled
    // out, not all text.
    QVERIFY2(!run.out.contains("wrote"), qPrintable(run.out));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old content")); // a failed run replaces nothing
}

QTEST_GUILESS_MAIN(TestdbOutput)
#include "tst_testdb_output.moc"
