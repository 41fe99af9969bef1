// The options file on its own: how lines are read, the exact bytes written, and every file
// error on real files and real file systems (a full tmpfs, read-only mounts, a lowered
// descriptor limit).

#include "common/failure.h"
#include "options/optionsfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Line by line: per-question limit on, 15 seconds, per-test limit off, 45 minutes, verdict on.
// optionsFileContent() takes its arguments in the same order.
const QByteArray defaults("1\r\n15\r\n0\r\n45\r\n1\r\n");
// Differs from defaults in every line while having the same length of 17 bytes, so a file left
// partly rewritten cannot pass for either of them.
const QByteArray otherOptions("0\r\n20\r\n1\r\n30\r\n0\r\n");

// Asks for the effective user, the one that counts when the system grants access. Tests branch on
// it because root can mount but is not stopped by file modes, while for an ordinary user it is the
// other way round.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Creates the file or replaces its whole content. A failure marks the running test as failed but
// returns only from this helper.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from an empty one. It also lets fileErrors()
// compare before and after when there is no readable file: both sides are then the marker.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Hidden entries are included because the new file of a save begins with a dot; without them no
// test here would notice one left behind. A directory that does not exist gives an empty list.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The first `count` lines the reader gives, or the text of the error it threw.
QStringList readLines(const QString &path, int count, QString *error = nullptr)
{
    // Lives outside the try block, so lines read before an error are still returned. Opening and
    // reading are both inside it, and either may throw.
    QStringList lines;
    try {
        OptionsReader reader(path);
        for (int i = 0; i < count; ++i)
            lines << reader.nextLine();
    } catch (const FileError &e) {
        // The string is written only when something was thrown, so a caller starting with an empty
        // one can take empty for success.
        if (error)
            *error = e.text();
    }
    return lines;
}

// Asks for five lines, as many as an options file has, so errors on opening and on reading both
// show. Empty means no error.
QString readError(const QString &path)
{
    QString error;
    readLines(path, 5, &error);
    return error;
}

// Turns the outcome of a save into a comparable text, empty on success. An exception of another
// type is not caught here and ends the test as unexpected.
QString saveError(const QString &path, const QByteArray &content)
{
    try {
        saveOptionsFile(path, content);
    } catch (const FileError &e) {
        return e.text();
    }
    return {};
}

// A mount that is undone when it goes out of scope.
class Mount
{
public:
    // Returns null when the system refuses the mount, which callers turn into a skip. The object
    // is made after the mount has succeeded, so the destructor undoes nothing that was not done.
    // make_unique() cannot reach the private constructor, hence the plain new.
    static std::unique_ptr<Mount> tmpfs(const QString &target, const char *options)
    {
        if (::mount("tmpfs", QFile::encodeName(target), "tmpfs", 0, options) != 0)
            return nullptr;
        return std::unique_ptr<Mount>(new Mount(target));
    }

    // target shows source's files; read-only when asked.
    static std::unique_ptr<Mount> bind(const QString &source, const QString &target, bool readOnly)
    {
        const QByteArray to = QFile::encodeName(target);
        if (::mount(QFile::encodeName(source), to, nullptr, MS_BIND, nullptr) != 0)
            return nullptr;
        // Takes ownership before the second mount call: if making it read-only fails, returning
        // null also undoes the first step. Two calls are needed because Linux ignores the
        // read-only flag while creating a bind mount and honours it on a remount.
        auto mounted = std::unique_ptr<Mount>(new Mount(target));
        if (readOnly
            && ::mount(nullptr, to, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return nullptr;
        return mounted;
    }

    // Detaching takes the mount out of the tree at once, even if something still has a file open
    // on it.
    ~Mount() { ::umount2(m_target.constData(), MNT_DETACH); }

private:
    explicit Mount(const QString &target)
        : m_target(QFile::encodeName(target))
    {
    }
    // The path already in the file system's encoding, kept because the destructor needs it after
    // the caller's string may be gone.
    QByteArray m_target;
};

// Fills the file system that holds dir: writes a filler file until no byte more fits.
void fillFileSystem(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir + "/filler"), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'x');
    // Whole blocks fill the disk quickly, then single bytes use up what a block no longer fits
    // into. A partly written block returns a positive count and the loop simply goes on.
    for (qsizetype size : { block.size(), qsizetype(1) }) {
        while (::write(fd, block.constData(), size_t(size)) > 0) { }
        // Makes sure the loop stopped for lack of space and not for another error. errno has to be
        // read before any other call can change it.
        QCOMPARE(errno, ENOSPC);
    }
    ::close(fd);
}

// Lowers the limit of open descriptors and uses up the rest, until it goes out of scope.
class DescriptorsExhausted
{
public:
    DescriptorsExhausted()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // Only the soft limit is lowered. The hard one stays, so the destructor can put the old
        // value back without special rights.
        rlimit lowered = m_saved;
        lowered.rlim_cur = 64;
        m_lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        int fd;
        // With descriptors 0 to 2 in use, opening succeeds for 3 to 63, 61 times, and the next
        // attempt fails. The order of the conditions matters: nothing is opened if lowering
        // failed, and the size check ends the loop even if the limit has no effect.
        while (m_lowered && m_held.size() < 64 && (fd = ::open("/dev/null", O_RDONLY)) >= 0)
            m_held.push_back(fd);
        // Copied at once, because later calls may overwrite errno before exhausted() is asked.
        m_lastErrno = errno;
    }
    // Gives back the held descriptors and the old limit. Until then nothing in the process can
    // open a file, Qt included.
    ~DescriptorsExhausted()
    {
        for (int fd : m_held)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // True if the limit was set and the last failure was really the per-process one. Callers must
    // ask before relying on the state, and skip otherwise.
    bool exhausted() const { return m_lowered && m_lastErrno == EMFILE; }

private:
    rlimit m_saved {};
    bool m_lowered = false;
    std::vector<int> m_held;
    int m_lastErrno = 0;
};

// Runs a save in a child process that the system kills in the middle of writing its new file
// (the file size limit is one byte); returns how the child ended.
int killedSave(const QString &path)
{
    // The limit and the signal must hit a separate process, since lowering the hard limit cannot
    // be taken back without rights and the signal ends whoever writes past it.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit oneByte { 1, 1 };
        ::setrlimit(RLIMIT_FSIZE, &oneByte);
        // No exception may carry the child out of this function, or a second copy of the test run
        // would go on from there. For the same reason it ends by _exit(), which runs no exit
        // handlers and does not flush output inherited from the parent.
        try {
            saveOptionsFile(path, defaults);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The raw status, to be taken apart with WIFSIGNALED and WTERMSIG. A child that got through
    // the save without being killed ends normally, which the caller can tell apart.
    return status;
}

} // namespace

// The tests treat the reader, the content builder and the save as one contract: what is read,
// built and saved must agree byte by byte. Pure text cases run from tables; failures are produced
// by real directories, modes, mounts and limits, and each is judged by the error text, the bytes
// of option.txt and the list of files beside it. Slots that need something the system does not
// grant are skipped, not failed.
class TestOptionsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lines_data();
    void lines();
    void bytesComeBackUnchanged();
    void content_data();
    void content();

    void fileErrors_data();
    void fileErrors();
    void saveReplacesWithoutTemporaryLeft();
    void tooManyOpenFiles();

    void fullDiskKeepsOldFile();
    void directoryRefusingNewFilesRewritesInPlace();
    void readOnlyDirectoryAndFileDenied();

    void leftoverOfKilledSaveRemovedByNextSave();
    void leftoverNames_data();
    void leftoverNames();

private:
    // The mounts these tests make stay inside this process, even if it dies.
    bool m_privateMounts = false;
};

// Qt Test runs this before the other slots. As root it moves the process into its own mount
// namespace. Marking everything under / private is part of that: where the root mount is shared,
// new mounts would otherwise still spread to the rest of the system.
void TestOptionsFile::initTestCase()
{
    if (isRoot() && ::unshare(CLONE_NEWNS) == 0)
        m_privateMounts = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Expected lines have no line end. A line ends at LF, and one CR directly before that LF goes with
// it; any other CR is content. Reading past the end gives empty lines, not an error.
void TestOptionsFile::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected"); // six lines: one past the last of the file

    // The sixth, empty entry is the read past the end, so the first four rows must agree whatever
    // their line ends are and whether or not the last one is there.
    const QStringList five { "1", "15", "0", "45", "1", "" };
    QTest::newRow("CR LF") << defaults << five;
    QTest::newRow("LF only") << QByteArray("1\n15\n0\n45\n1\n") << five;
    QTest::newRow("mixed") << QByteArray("1\r\n15\n0\r\n45\n1\r\n") << five;
    QTest::newRow("no line end at the end") << QByteArray("1\r\n15\r\n0\r\n45\r\n1") << five;
    QTest::newRow("three lines") << QByteArray("1\r\n15\r\n0\r\n")
                                 << QStringList { "1", "15", "0", "", "", "" };
    QTest::newRow("empty file") << QByteArray() << QStringList { "", "", "", "", "", "" };
    // Empty lines and the end of the file look the same to the caller, so this row expects the
    // same result as the empty file.
    QTest::newRow("empty lines") << QByteArray("\r\n\n\r\n")
                                 << QStringList { "", "", "", "", "", "" };
    // The second line holds CR CR LF: the CR next to LF belongs to the line end, the one before it
    // remains as "\r".
    QTest::newRow("CR inside a line stays")
        << QByteArray("1\r2\r\n\r\r\n") << QStringList { "1\r2", "\r", "", "", "", "" };
    // No LF follows, so this CR is not part of a line end.
    QTest::newRow("CR at the very end stays")
        << QByteArray("1\r\n15\r") << QStringList { "1", "15\r", "", "", "", "" };
    QTest::newRow("blanks kept") << QByteArray(" 7\r\n7 \r\n")
                                 << QStringList { " 7", "7 ", "", "", "", "" };
    QTest::newRow("more than five lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n")
                                          << QStringList { "1", "2", "3", "4", "5", "6" };

    // Lines that cross the reader's buffer, and a CR LF split across it.
    const QByteArray longLine(5000, 'a');
    QTest::newRow("long line") << (longLine + "\r\n2\r\n")
                               << QStringList { QString(longLine), "2", "", "", "", "" };
    const QByteArray upToBoundary(4095, 'b');
    // After 4095 letters the CR is byte 4096 and the LF byte 4097, so a buffer of 4096 bytes ends
    // between the two. The CR must still be dropped, and "z" must not lose or gain a character.
    QTest::newRow("CR LF across the buffer end")
        << (upToBoundary + "\r\nz\r\n")
        << QStringList { QString(upToBoundary), "z", "", "", "", "" };

    // Past the size limit the file reads as if it ended there.
    const qsizetype limit = OptionsReader::sizeLimit;
    const QByteArray wholeLimit(limit, 'c');
    // The first line alone uses up the limit. Its remaining letters, its line end and the 15 all
    // lie beyond it, so the next line is already empty.
    QTest::newRow("line longer than the limit is cut")
        << (wholeLimit + "ccc\r\n15\r\n")
        << QStringList { QString(wholeLimit), "", "", "", "", "" };
    const QByteArray nearlyAll(limit - 3, 'd');
    // The letters take limit - 3 bytes and CR LF two more, which leaves one byte: the 1 of "15".
    // The second line therefore reads "1" and the third is empty.
    QTest::newRow("line crossing the limit is cut, later lines empty")
        << (nearlyAll + "\r\n15\r\n0\r\n")
        << QStringList { QString(nearlyAll), "1", "", "", "", "" };
    // Limit - 3 letters, CR LF and "7" add up to exactly the limit, so nothing is cut. Together
    // with the row above this fixes the border to the byte.
    QTest::newRow("file of exactly the limit reads whole")
        << (nearlyAll + "\r\n7") << QStringList { QString(nearlyAll), "7", "", "", "", "" };
}

void TestOptionsFile::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    writeBytes(path, bytes);

    QString error;
    // If the reader threw, the list would be shorter than six and this comparison would fail
    // first.
    QCOMPARE(readLines(path, 6, &error), expected);
    QCOMPARE(error, QString());
}

// Whatever single bytes a person put in a line are shown as characters that saving turns
// back into the same bytes.
void TestOptionsFile::bytesComeBackUnchanged()
{
    QByteArray everyByte;
    // Collects 253 different bytes: 1 to 255 without CR and LF, which would change where the line
    // ends.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            everyByte += char(b);
    }
    const QByteArray file = "0\r\n" + everyByte + "\r\n1\r\n" + everyByte + "\r\n0\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    writeBytes(path, file);

    const QStringList lines = readLines(path, 5);
    // Stops the test before lines[1] and lines[3] are used if the reader gave fewer lines.
    QCOMPARE(lines.size(), 5);
    // One character per byte. Decoding as UTF-8 would join or replace bytes above 127, and the
    // round trip below could not give them back.
    QCOMPARE(lines[1].size(), everyByte.size());
    // The flags repeat the 0, 1, 0 in the file, and the two texts are the seconds and minutes
    // lines just read, so the result must equal the original file.
    QCOMPARE(optionsFileContent(false, lines[1], true, lines[3], false), file);
}

// The columns stand in the order of the arguments of optionsFileContent(). A flag becomes 1 or 0,
// a text goes in as it is, and each of the five ends with CR LF.
void TestOptionsFile::content_data()
{
    QTest::addColumn<bool>("perQuestion");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<bool>("perTest");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("verdict");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("defaults") << true << "15" << false << "45" << true
                              << QByteArray::fromHex("310D0A31350D0A300D0A34350D0A310D0A");
    QTest::newRow("inverse") << false << "7" << true << "999" << false
                             << QByteArray("0\r\n7\r\n1\r\n999\r\n0\r\n");
    // The texts are not checked or trimmed when saving; "abc" is written like any number.
    QTest::newRow("texts unchanged")
        << true << "abc" << true << " 7 " << true << QByteArray("1\r\nabc\r\n1\r\n 7 \r\n1\r\n");
    // An empty text still takes up its line, so the lines after it keep their positions.
    QTest::newRow("empty texts") << false << "" << false << "" << false
                                 << QByteArray("0\r\n\r\n0\r\n\r\n0\r\n");
}

void TestOptionsFile::content()
{
    QFETCH(bool, perQuestion);
    QFETCH(QString, seconds);
    QFETCH(bool, perTest);
    QFETCH(QString, minutes);
    QFETCH(bool, verdict);
    QFETCH(QByteArray, expected);

    QCOMPARE(optionsFileContent(perQuestion, seconds, perTest, minutes, verdict), expected);
}

// An empty expected text means the operation succeeds. Reading and saving have separate columns
// because they can differ: a missing file cannot be read, yet a save creates it.
void TestOptionsFile::fileErrors_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expectedReadError");
    QTest::addColumn<QString>("expectedSaveError");

    QTest::newRow("file missing") << "no file"
                                  << "File not found"
                                  << "";
    // The save does not make the missing directory; fileErrors() checks at its end that it is
    // still absent.
    QTest::newRow("data missing") << "no data"
                                  << "Invalid filename"
                                  << "Invalid filename";
    QTest::newRow("data is a file") << "data is a file"
                                    << "Invalid filename"
                                    << "Invalid filename";
    QTest::newRow("option.txt is a directory") << "file is a directory"
                                               << "File access denied"
                                               << "File access denied";
    // The file's own mode decides, although the directory would accept a new file to replace it
    // with.
    QTest::newRow("read-only file") << "read-only file"
                                    << ""
                                    << "File access denied";
    // Saving does not need to read the old content, so a file that may only be written can still
    // be replaced.
    QTest::newRow("unreadable file") << "unreadable file"
                                     << "File access denied"
                                     << "";
}

// Each failure on opening or reading, for the reader and for a save; a failed save leaves
// what was there.
void TestOptionsFile::fileErrors()
{
    QFETCH(QString, layout);
    QFETCH(QString, expectedReadError);
    QFETCH(QString, expectedSaveError);

    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString path = data + "/option.txt";
    // Builds the layout step by step. "data is a file" puts a plain file where the directory
    // should be, "no data" creates nothing, and "no file" stops at the empty directory.
    if (layout == "data is a file") {
        writeBytes(data, otherOptions);
    } else if (layout != "no data") {
        QVERIFY(QDir(root.path()).mkdir("data"));
        if (layout == "file is a directory")
            QVERIFY(QDir(data).mkdir("option.txt"));
        else if (layout != "no file")
            writeBytes(path, otherOptions);
    }
    if (layout == "read-only file" || layout == "unreadable file") {
        if (isRoot())
            QSKIP("file modes do not stop root");
        QVERIFY(QFile::setPermissions(
            path, layout == "read-only file" ? QFile::ReadOwner : QFile::WriteOwner));
    }
    // Taken after the layout and its modes are complete, so any later difference comes from the
    // read or the save.
    const QStringList before = entries(data);
    const QByteArray bytesBefore = readBytes(path);

    QCOMPARE(readError(path), expectedReadError);
    QCOMPARE(saveError(path, defaults), expectedSaveError);

    if (expectedSaveError.isEmpty()) {
        // The row "unreadable file" took away the right to read, so it is given back before the
        // bytes can be checked.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readBytes(path), defaults);
    } else {
        // A refused save must change neither the bytes nor the set of files, so a temporary file
        // left behind would fail here as well.
        QCOMPARE(readBytes(path), bytesBefore);
        QCOMPARE(entries(data), before);
    }
    QCOMPARE(QFileInfo::exists(data), layout != "no data");
}

void TestOptionsFile::saveReplacesWithoutTemporaryLeft()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    // 100 bytes against the 17 of defaults: if the old file were overwritten without being
    // shortened, its tail would show up in the comparison.
    writeBytes(path, QByteArray(100, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    QCOMPARE(saveError(path, defaults), QString());
    QCOMPARE(readBytes(path), defaults);
    // Nothing but the file itself may be left, hidden names included.
    QCOMPARE(entries(dir.path()), QStringList { "option.txt" });
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path), &info), 0);
    // The mask drops the file type bits and keeps the permissions. Owner read and write plus group
    // read is 0640, so the replaced file must carry on the old mode and not take the default of a
    // new file.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
}

void TestOptionsFile::tooManyOpenFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    writeBytes(path, otherOptions);

    QString readFailure;
    QString saveFailure;
    {
        // Confined to this block so that the descriptors are free again before the checks below,
        // which must open the file and the directory themselves. That is why the two error texts
        // are stored first and compared later.
        DescriptorsExhausted exhausted;
        if (!exhausted.exhausted())
            QSKIP("the limit of open files could not be reached");
        readFailure = readError(path);
        saveFailure = saveError(path, defaults);
    }
    QCOMPARE(readFailure, QStringLiteral("Too many open files"));
    QCOMPARE(saveFailure, QStringLiteral("Too many open files"));
    QCOMPARE(readBytes(path), otherOptions);
    // The failed save may not leave a new file behind either.
    QCOMPARE(entries(dir.path()), QStringList { "option.txt" });
}

// A save on a full disk fails, and the file it was to replace keeps every byte. Writing in
// place would first free the old file's space and then succeed with other bytes.
void TestOptionsFile::fullDiskKeepsOldFile()
{
    if (!isRoot())
        QSKIP("mounting a small file system needs root");
    QTemporaryDir mountPoint;
    // Declared after mountPoint, so it is unmounted before the temporary directory is removed.
    const auto mounted = Mount::tmpfs(mountPoint.path(), "size=16k");
    if (!mounted)
        QSKIP("tmpfs cannot be mounted here");
    const QString data = mountPoint.filePath("data");
    const QString path = data + "/option.txt";
    QVERIFY(QDir(mountPoint.path()).mkdir("data"));
    // Has to happen before the filling, since afterwards there is no room for it. The filler lies
    // beside data/, not in it, so it does not appear in the list checked below.
    writeBytes(path, otherOptions);
    fillFileSystem(mountPoint.path());

    QCOMPARE(saveError(path, defaults), QStringLiteral("Disk full"));
    QCOMPARE(readBytes(path), otherOptions);
    // The save must also clear away whatever it had begun to write.
    QCOMPARE(entries(data), QStringList { "option.txt" });

    // It was the space: with room again the same save goes through.
    QVERIFY(QFile::remove(mountPoint.filePath("filler")));
    QCOMPARE(saveError(path, defaults), QString());
    QCOMPARE(readBytes(path), defaults);
}

// data/ takes no new file while option.txt may be written: the save rewrites it in place.
// As root, modes do not stop the program, so data/ is a read-only mount and option.txt a
// writable file mounted over it.
void TestOptionsFile::directoryRefusingNewFilesRewritesInPlace()
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString path = data + "/option.txt";
    QVERIFY(QDir(root.path()).mkdir("data"));
    writeBytes(path, otherOptions);

    std::unique_ptr<Mount> readOnlyData;
    std::unique_ptr<Mount> writableFile;
    if (isRoot()) {
        const QString outside = root.filePath("writable-option.txt");
        writeBytes(outside, otherOptions);
        // Mounting the directory over itself gives the same files a read-only view.
        readOnlyData = Mount::bind(data, data, true);
        // The file mounted on top lies outside data/ and has a mount of its own, so it stays
        // writable while everything around it is read-only. It needs the first mount in place,
        // hence the check.
        writableFile = readOnlyData ? Mount::bind(outside, path, false) : nullptr;
        if (!writableFile)
            QSKIP("bind mounts are not possible here");
        // Proves the setting before the save is tried: creating a file in data/ must fail, and
        // because the file system is read-only.
        QCOMPARE(::open(QFile::encodeName(data + "/probe"), O_WRONLY | O_CREAT, 0644), -1);
        QCOMPARE(errno, EROFS);
    } else {
        // Read and search rights without write: files inside can be reached, but no entry can be
        // added or removed.
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    }

    // Outcome, bytes and list are taken while the mounts are up. Once they are gone, path shows
    // the covered file in data/, which the save did not touch.
    const QString failure = saveError(path, defaults);
    const QByteArray after = readBytes(path);
    const QStringList left = entries(data);
    // The file mount sits on top of the directory mount, so it is undone first.
    writableFile.reset();
    readOnlyData.reset();
    // Comes before the checks, which may return early; without the write right the temporary
    // directory could not be emptied.
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(failure, QString());
    QCOMPARE(after, defaults);
    QCOMPARE(left, QStringList { "option.txt" });
}

// Neither a new file nor the file itself may be written: the save is refused, nothing
// changes.
void TestOptionsFile::readOnlyDirectoryAndFileDenied()
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString path = data + "/option.txt";
    QVERIFY(QDir(root.path()).mkdir("data"));
    writeBytes(path, otherOptions);

    std::unique_ptr<Mount> readOnlyData;
    if (isRoot()) {
        // This time nothing writable is mounted over option.txt, so rewriting in place is blocked
        // as well.
        readOnlyData = Mount::bind(data, data, true);
        if (!readOnlyData)
            QSKIP("bind mounts are not possible here");
    } else {
        // Without root, two modes do the same: the file may only be read and the directory takes
        // no new entry.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    }

    const QString failure = saveError(path, defaults);
    const QByteArray after = readBytes(path);
    const QStringList left = entries(data);
    readOnlyData.reset();
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The system reports a read-only mount and a missing right by different codes, yet both ways
    // must end in this one text.
    QCOMPARE(failure, QStringLiteral("File access denied"));
    QCOMPARE(after, otherOptions);
    QCOMPARE(left, QStringList { "option.txt" });
}

// A save killed between making its new file and putting it in place leaves that file; the
// next save removes it, and no file that only looks like one.
void TestOptionsFile::leftoverOfKilledSaveRemovedByNextSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    writeBytes(path, otherOptions);

    const int status = killedSave(path);
    QVERIFY(WIFSIGNALED(status));
    // This signal is the one for exceeding the file size limit, so the child was stopped while
    // writing and not by something else.
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    // The killed save had not yet put its file in place, so the old one is whole.
    QCOMPARE(readBytes(path), otherOptions);
    const QStringList left = entries(dir.path());
    QCOMPARE(left.size(), 2);
    // The number in the name varies, so it is found by pattern: lower-case hex digits between the
    // file name and ".tmp". value(0) gives an empty string when nothing matches, which the next
    // check reports with the names found.
    const QString leftover
        = left.filter(QRegularExpression("^\\.option\\.txt\\.[0-9a-f]+\\.tmp$")).value(0);
    QVERIFY2(!leftover.isEmpty(), qPrintable(left.join(' ')));
    // The same name in capitals is a different file on a case-sensitive file system, and not one a
    // save would create.
    const QString lookAlike = leftover.toUpper();
    writeBytes(dir.filePath(lookAlike), "kept");

    QCOMPARE(saveError(path, defaults), QString());
    QCOMPARE(readBytes(path), defaults);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(entries(dir.path()), (QStringList { lookAlike, "option.txt" }));
    QCOMPARE(readBytes(dir.filePath(lookAlike)), QByteArray("kept"));
}

// The rows describe the number in the name as one to eight lower-case hex digits without a leading
// zero, 0 itself being allowed: what a 32-bit number looks like when printed in hex. A file that
// deviates in one point must stay.
void TestOptionsFile::leftoverNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, held by a save, directory, symlink
    QTest::addColumn<bool>("removed");

    QTest::newRow("number 0") << ".option.txt.0.tmp"
                              << "file" << true;
    QTest::newRow("one digit") << ".option.txt.9.tmp"
                               << "file" << true;
    QTest::newRow("eight digits") << ".option.txt.ffffffff.tmp"
                                  << "file" << true;
    QTest::newRow("mixed digits") << ".option.txt.1a2b3c4d.tmp"
                                  << "file" << true;

    // One digit more than the largest value, ffffffff, can have.
    QTest::newRow("nine digits") << ".option.txt.123456789.tmp"
                                 << "file" << false;
    QTest::newRow("upper-case digits") << ".option.txt.1A2B.tmp"
                                       << "file" << false;
    QTest::newRow("leading zero") << ".option.txt.0abc.tmp"
                                  << "file" << false;
    QTest::newRow("no number") << ".option.txt..tmp"
                               << "file" << false;
    QTest::newRow("not hex") << ".option.txt.xyz.tmp"
                             << "file" << false;
    QTest::newRow("not hidden") << "option.txt.abc.tmp"
                                << "file" << false;
    QTest::newRow("something after") << ".option.txt.abc.tmp~"
                                     << "file" << false;
    QTest::newRow("another extension") << ".option.txt.abc.tmp.bak"
                                       << "file" << false;
    QTest::newRow("another file's") << ".other.txt.abc.tmp"
                                    << "file" << false;
    // Catches a pattern in which the dot of the file name would match any character.
    QTest::newRow("any character for the dot") << ".option_txt.abc.tmp"
                                               << "file" << false;
    // From here on the name is right and the kind of entry, or a lock on it, is what protects it.
    QTest::newRow("a directory") << ".option.txt.abc.tmp"
                                 << "directory" << false;
    QTest::newRow("a symlink") << ".option.txt.abc.tmp"
                               << "symlink" << false;
    // Another copy of the program sharing data/ is saving right now.
    QTest::newRow("held by a save") << ".option.txt.abc.tmp"
                                    << "held by a save" << false;
}

// Exactly the names a save gives its new file, and only plain files no save holds, go.
void TestOptionsFile::leftoverNames()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    writeBytes(path, otherOptions);
    const QString candidate = dir.filePath(name);
    QStringList expected { "option.txt" };
    // The list starts from what must survive: option.txt, plus the candidate unless the row says
    // it goes.
    if (!removed)
        expected << name;
    int holder = -1;
    if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (kind == "symlink") {
        // The link points to a real file in the same directory, so it shows whether a save removes
        // the link or reaches through it to the target.
        writeBytes(dir.filePath("elsewhere"), "kept");
        QVERIFY(QFile::link(dir.filePath("elsewhere"), candidate));
        expected << "elsewhere";
    } else {
        writeBytes(candidate, "1\r\n");
    }
    if (kind == "held by a save") {
        holder = ::open(QFile::encodeName(candidate), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        // Such a lock belongs to the opened file and not to the process, so it also conflicts with
        // a lock the save tries through a descriptor of its own, although both run in this one
        // process.
        QCOMPARE(::flock(holder, LOCK_EX), 0);
    }

    const QString failure = saveError(path, defaults);
    // Listed while the lock is still held; closing the descriptor releases it and must wait until
    // the save is over.
    QStringList left = entries(dir.path());
    left.sort();
    if (holder >= 0)
        ::close(holder);

    // A leftover that has to stay is no reason for the save to fail.
    QCOMPARE(failure, QString());
    QCOMPARE(readBytes(path), defaults);
    // Both lists are sorted by the same rule, since a directory listing has its own order, which
    // ignores case.
    expected.sort();
    QCOMPARE(left, expected);
    if (kind == "symlink")
        QCOMPARE(readBytes(dir.filePath("elsewhere")), QByteArray("kept"));
}

// These tests use no widgets, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestOptionsFile)
#include "tst_optionsfile.moc"
