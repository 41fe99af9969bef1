// The lock files that real copies of the program leave beside sitting.db: a sitting's file
// goes once its sitting has ended, wherever it ended, and a file that a live copy holds stays
// whatever the others do.
#include "copies/copyprocess.h"
#include "support/fixture.h"

#include <QDir>
#include <QSysInfo>
#include <QTest>
#include <csignal>

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString surname = QStringLiteral("Замок");
const QString otherPc = QStringLiteral("pc.of.room-7");

QString output(const Copy &copy)
{
    return copy.lines().join(QLatin1Char('\n'));
}

class Room
{
public:
    Room()
    {
        m_dir.addSittingTables();
        m_dir.addSimpleTest("Физика", "Механика", "Кинематика", 4);
        m_dir.writeOptions(noLimits);
    }
    QString data() const { return m_dir.data(); }
    DataDir &dir() { return m_dir; }
    QStringList lockFiles() const
    {
        return QDir(m_dir.data()).entryList({ QStringLiteral("sitting-*.lock") }, QDir::Files);
    }
    QString lockFileOf(const QString &uuid, const QString &host) const
    {
        return QStringLiteral("sitting-%1.%2.lock").arg(uuid, host);
    }
    // The only sitting of the person, as its uuid.
    QString sittingOf(const QString &person) const
    {
        const QList<QStringList> found = m_dir.rows(
            "sitting", QStringLiteral("select uuid from sitting where surname = '%1'").arg(person));
        return found.size() == 1 ? found[0][0] : QString();
    }
    // A copy that has given two answers of its test and runs on, holding its sitting.
    std::unique_ptr<Copy> halted(const QString &person) const
    {
        auto copy = std::make_unique<Copy>(QStringList { "halt", data(), person });
        if (copy->waitForLine("halted").isEmpty())
            qFatal("the copy did not halt: %s", qPrintable(output(*copy)));
        return copy;
    }
    // A whole test taken by a copy as the person: 0 when it finished with no box.
    int sat(const QString &person) const
    {
        Copy copy({ "sit", data(), person });
        const int code = copy.finish(60000);
        if (code != 0)
            qWarning("%s", qPrintable(output(copy)));
        return code;
    }

private:
    DataDir m_dir;
};

void killNow(Copy &copy)
{
    QCOMPARE(::kill(pid_t(copy.pid()), SIGKILL), 0);
    copy.killNow();
}

} // namespace

class TestSittingLocks : public QObject
{
    Q_OBJECT

private slots:
    void endedElsewhereLeavesNoLockFile_data();
    void endedElsewhereLeavesNoLockFile();
    void aLiveCopysLockFileStays();
};

enum class Ending {
    ResumedHere, // the person starts again on this PC and finishes
    ResumedFromAnotherPc, // begun on another PC, resumed here once unseen for 30 s
    EndedByAnotherProgram, // abandoned in sitting.db; the next copy to start here sees it
};
Q_DECLARE_METATYPE(Ending)

void TestSittingLocks::endedElsewhereLeavesNoLockFile_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("resumed on the same PC and finished") << Ending::ResumedHere;
    QTest::newRow("begun on another PC, finished here") << Ending::ResumedFromAnotherPc;
    QTest::newRow("abandoned by another program") << Ending::EndedByAnotherProgram;
}

// The first copy is killed in the middle of its test, which leaves its lock file behind.
void TestSittingLocks::endedElsewhereLeavesNoLockFile()
{
    QFETCH(Ending, ending);
    Room room;
    {
        const auto first = room.halted(surname);
        killNow(*first);
    }
    const QString uuid = room.sittingOf(surname);
    const QString here = room.lockFileOf(uuid, QSysInfo::machineHostName());
    QCOMPARE(room.lockFiles(), QStringList { here });

    QString next = surname;
    if (ending == Ending::ResumedFromAnotherPc) {
        QVERIFY(QDir(room.data()).rename(here, room.lockFileOf(uuid, otherPc)));
        room.dir().exec("sitting",
            "update sitting set host = ?, seen = '2000-01-01T00:00:00.000Z' where uuid = ?",
            { otherPc, uuid });
    } else if (ending == Ending::EndedByAnotherProgram) {
        room.dir().exec(
            "sitting", "update sitting set state = 'abandoned' where uuid = ?", { uuid });
        next = QStringLiteral("Другой");
    }
    QCOMPARE(room.sat(next), 0);

    QCOMPARE(room.lockFiles(), QStringList());
    const QString endedAs = ending == Ending::EndedByAnotherProgram ? "abandoned" : "finished";
    QCOMPARE(room.dir().rows("sitting", "select state from sitting where uuid = '" + uuid + "'"),
        QList<QStringList> { { endedAs } });
}

// A copy that still runs its sitting keeps its lock file while other copies start, finish and
// let theirs go beside it, even when sitting.db says its sitting has ended; once that copy
// is gone, the next start removes the file.
void TestSittingLocks::aLiveCopysLockFileStays()
{
    Room room;
    auto live = room.halted(surname);
    const QString uuid = room.sittingOf(surname);
    const QString held = room.lockFileOf(uuid, QSysInfo::machineHostName());
    room.dir().exec("sitting", "update sitting set state = 'abandoned' where uuid = ?", { uuid });

    QCOMPARE(room.sat(QStringLiteral("Другой")), 0);
    QCOMPARE(room.lockFiles(), QStringList { held });
    QVERIFY2(live->running(), qPrintable(output(*live)));

    killNow(*live);
    QCOMPARE(room.sat(QStringLiteral("Третий")), 0);
    QCOMPARE(room.lockFiles(), QStringList());
}

QTEST_MAIN(TestSittingLocks)
#include "tst_sittinglocks.moc"
