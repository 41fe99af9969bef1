// The spool file itself, on real files: a damaged file is set aside under a dated name and
// never deleted, a locked one is never taken for damaged, and a row that neither res nor the
// file takes stays in memory with both reasons told.
#include "catalogue/database.h"
#include "catalogue/resultspool.h"
#include "common/failure.h"
#include "support/fixture.h"
#include "support/spoolfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace {

const QString refuse = QStringLiteral("create trigger refuse before insert on res begin "
                                      "select raise(abort, 'results are closed'); end");
const QString repair = QStringLiteral("drop trigger refuse");

ResultRow rowOf(const QString &surname)
{
    return { surname, "Иван", "5", "Физика", "Механика", "Кинематика", QDate(2026, 5, 4) };
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The files of a folder whose names match pattern, sorted.
QStringList filesMatching(const QString &dir, const QString &pattern)
{
    const QRegularExpression name(QRegularExpression::anchoredPattern(pattern));
    QStringList found;
    for (const QString &entry : QDir(dir).entryList(QDir::Files, QDir::Name))
        if (name.match(entry).hasMatch())
            found << entry;
    return found;
}

const QString datedSpool = QStringLiteral(R"(spool-damaged-\d{4}-\d\d-\d\d-\d{6}\.db)");

// A second connection that holds the spool file's write lock until it is destroyed.
class Locker
{
public:
    explicit Locker(const QString &file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("begin exclusive")))
            qFatal("cannot lock %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
    }
    ~Locker()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name);
            QSqlQuery(db).exec(QStringLiteral("rollback"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Locker(const Locker &) = delete;
    Locker &operator=(const Locker &) = delete;

private:
    QString m_name = QUuid::createUuid().toString();
};

} // namespace

class TestResultSpool : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the damage, the file is renamed under a dated name with its bytes unchanged, the
    // owner is told the new name, a new file takes the row, and the row reaches res once res takes
    // rows again. The damaged file stays.
    void damagedFileSetAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("no database at all") << "garbage";
        QTest::newRow("a damaged page among kept rows") << "page";
    }

    void damagedFileSetAside()
    {
        QFETCH(QString, damage);
        DataDir dir;
        dir.exec("res", refuse);
        const QString spoolDir = dir.home() + "/Test";
        const QString file = spoolDir + "/spool.db";
        QVERIFY(QDir().mkpath(spoolDir));
        if (damage == "garbage") {
            writeBytes(file, QByteArray(3 * 4096, '\x5a'));
        } else {
            ResultSpool earlier(dir.data(), file);
            for (int i = 0; i < 200; ++i)
                earlier.keep(rowOf(QStringLiteral("Ранний %1 ").arg(i) + QString(40, u'ж')));
            DataDir::damageMiddlePageOf(file);
        }
        const QByteArray damagedBytes = bytesOf(file);

        ResultSpool spool(dir.data(), file);
        QStringList told;
        spool.whenSetAside([&](const QString &keptAs) { told << keptAs; });
        spool.keep(rowOf("Иванов"));

        const QStringList setAside = filesMatching(spoolDir, datedSpool);
        QCOMPARE(setAside.size(), 1);
        const QString keptAs = spoolDir + '/' + setAside[0];
        QCOMPARE(told, QStringList { keptAs });
        QCOMPARE(bytesOf(keptAs), damagedBytes);
        const QString dataKey = QFileInfo(dir.data()).canonicalFilePath();
        QCOMPARE(spoolfile::rows(file), (QList<QStringList> { { dataKey, "Иванов", "5" } }));

        dir.exec("res", repair);
        QCOMPARE(spool.storeKept(Database::busyTimeoutMs), 1);
        QCOMPARE(dir.results().size(), 1);
        QCOMPARE(dir.results()[0][0], QStringLiteral("Иванов"));
        QVERIFY(!spool.holdsRows());
        QCOMPARE(filesMatching(spoolDir, datedSpool), setAside);
        QCOMPARE(bytesOf(keptAs), damagedBytes);
    }

    // A second damaged file is set aside under a name of its own, beside the first.
    void secondDamagedFileNamedApart()
    {
        DataDir dir;
        dir.exec("res", refuse);
        const QString spoolDir = dir.home() + "/Test";
        const QString file = spoolDir + "/spool.db";
        QVERIFY(QDir().mkpath(spoolDir));
        ResultSpool spool(dir.data(), file);
        for (const char fill : { 'a', 'b' }) {
            writeBytes(file, QByteArray(4096, fill));
            spool.keep(rowOf("Иванов"));
        }
        const QStringList setAside = filesMatching(
            spoolDir, QStringLiteral(R"(spool-damaged-\d{4}-\d\d-\d\d-\d{6}(-2)?\.db)"));
        QCOMPARE(setAside.size(), 2);
        QSet<QByteArray> contents;
        for (const QString &name : setAside)
            contents << bytesOf(spoolDir + '/' + name);
        QCOMPARE(contents, (QSet<QByteArray> { QByteArray(4096, 'a'), QByteArray(4096, 'b') }));
        QCOMPARE(spoolfile::rows(file).size(), 1);
    }

    // A file that another connection holds locked is sound: the attempt fails with both
    // reasons, nothing is set aside, and the row stays in memory until the file takes it.
    void lockedFileNotSetAside()
    {
        DataDir dir;
        dir.exec("res", refuse);
        const QString spoolDir = dir.home() + "/Test";
        const QString file = spoolDir + "/spool.db";
        // A file where the spool's folder would have to be: the row cannot be filed at first.
        QVERIFY(QDir().mkpath(dir.home()));
        writeBytes(spoolDir, "in the way");
        ResultSpool spool(dir.data(), file);
        QVERIFY_THROWS_EXCEPTION(Failure, spool.keep(rowOf("Иванов")));
        QVERIFY(spool.holdsRowsInMemory());

        QVERIFY(QFile::remove(spoolDir));
        QVERIFY(QDir().mkpath(spoolDir));
        {
            ResultSpool(dir.data(), file).holdsRows(); // makes the file, empty
            Locker locker(file);
            QString why;
            try {
                spool.storeKept(200);
            } catch (const Failure &failure) {
                why = failure.text();
            }
            QCOMPARE(why, QStringLiteral("results are closed\ndatabase is locked"));
            QVERIFY(spool.holdsRowsInMemory());
        }
        QVERIFY(filesMatching(spoolDir, datedSpool).isEmpty());

        // Unlocked, the file takes the row while res still refuses it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, spool.storeKept(200));
        QVERIFY(!spool.holdsRowsInMemory());
        QCOMPARE(spoolfile::rows(file).size(), 1);
        dir.exec("res", repair);
        QCOMPARE(spool.storeKept(200), 1);
        QCOMPARE(dir.results().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestResultSpool)
#include "tst_resultspool.moc"
