// A sitting file that cannot keep a test: the test is not taken without it, and the person is
// told in Russian why, with the file and the fix; a damaged one stops the program's start.
#include "app/ttest.h"
#include "common/failure.h"
#include "options/optionsfile.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace driver;

namespace {

// A data directory that keeps sittings, with a test of two questions.
struct Room
{
    Room()
    {
        dir.addSittingTables();
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
        dir.writeOptions(optionsFileContent(false, "15", false, "45", true));
    }
    QString sittingFile() const { return QDir::toNativeSeparators(dir.file("sitting.db")); }

    DataDir dir;
};

void startTest(TTest &w)
{
    enterNames(w, "Иванов", "Иван");
    chooseTest(w, "Физика", "Механика", "Кинематика");
    click(ui::find<QPushButton>(w, "ok"));
}

// A file that no one may write, root included: root ignores file modes, not the immutable
// flag. Writable again when it goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(QString path)
        : m_path(std::move(path))
    {
        m_made = geteuid() == 0 ? QProcess::execute("chattr", { "+i", m_path }) == 0
                                : ::chmod(QFile::encodeName(m_path).constData(), 0444) == 0;
    }
    ~ReadOnlyFile()
    {
        if (geteuid() == 0)
            QProcess::execute("chattr", { "-i", m_path });
        else
            ::chmod(QFile::encodeName(m_path).constData(), 0644);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
};

// Page 2 of an SQLite file overwritten, as a failing disk leaves it.
void damagePageTwo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 3 * 4096 || !file.seek(4096)
        || file.write(QByteArray(4096, '\x5a')) != 4096)
        qFatal("cannot damage %s", qPrintable(path));
}

} // namespace

class TestRefusedSitting : public QObject
{
    Q_OBJECT

private slots:
    void readOnlySittingFileRefusesTheTest();
    void damagedSittingFileStopsTheStart();
};

// The box names the file and the fix; the test choice shows again, nothing is kept or stored;
// once the file may be written, the program started again takes the test with its sitting.
void TestRefusedSitting::readOnlySittingFileRefusesTheTest()
{
    Room room;
    MessageLog log;
    {
        const ReadOnlyFile readOnly(room.dir.file("sitting.db"));
        if (!readOnly.made())
            QSKIP("the sitting file cannot be made read-only here");
        TTest w(room.dir.data());
        w.show();
        startTest(w);
        QCOMPARE(log.texts(),
            QStringList { "Тест не начат: файл " + room.sittingFile()
                + " открыт только для чтения, и ответы некуда сохранить. Разрешите запись в "
                  "этот файл и в его папку и запустите программу снова." });
        QCOMPARE(log.entries[0].kind, messages::Kind::Error);
        QVERIFY(ui::find<QGroupBox>(w, "vid1")->isVisible()
            && !ui::find<QGroupBox>(w, "vid2")->isVisible());
        QVERIFY(!ui::find<QTimer>(w, "time")->isActive()
            && !ui::find<QTimer>(w, "time2")->isActive()
            && !ui::find<QTimer>(w, "heartbeat")->isActive());
        QVERIFY(ui::find<QAction>(w, "N4")->isEnabled() && ui::find<QAction>(w, "N6")->isEnabled());
    }
    QCOMPARE(
        room.dir.rows("sitting", "select count(*) from sitting"), QList<QStringList>({ { "0" } }));
    QVERIFY(room.dir.results().isEmpty());
    log.clear();
    TTest w(room.dir.data());
    w.show();
    startTest(w);
    QVERIFY(log.entries.isEmpty());
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    answer(w, 1);
    answer(w, 1);
    QCOMPARE(room.dir.results().size(), 1);
    QCOMPARE(room.dir.rows("sitting", "select state from sitting"),
        QList<QStringList>({ { "finished" } }));
}

// Damage that no read of the start would meet (a page of the sitting tables) is found by the
// check of the whole file: the start fails with the file and the fix named.
void TestRefusedSitting::damagedSittingFileStopsTheStart()
{
    Room room;
    damagePageTwo(room.dir.file("sitting.db"));
    MessageLog log;
    try {
        TTest w(room.dir.data());
        QFAIL("the program started on a damaged sitting file");
    } catch (const DatabaseError &error) {
        QVERIFY2(error.text().startsWith(
                     "Файл сохранённых тестов " + room.sittingFile() + " повреждён ("),
            qPrintable(error.text()));
        QVERIFY2(error.text().endsWith(
                     "), и программа не может сохранять тесты. Перенесите его из папки данных "
                     "(ответы прежних тестов в нём ещё могут пригодиться) и создайте новый "
                     "командой «testdb upgrade "
                     + QDir::toNativeSeparators(QDir(room.dir.data()).absolutePath()) + "»."),
            qPrintable(error.text()));
    }
    QVERIFY(log.entries.isEmpty());
}

QTEST_MAIN(TestRefusedSitting)
#include "tst_refusedsitting.moc"
