// A room of copies of the program on one server data directory, each taking tests one after
// another: every result that a copy reports stored is in res exactly once, the one that a
// killed copy was completing at most once, and no copy sees an error.
#include "copies/copyprocess.h"
#include "support/fixture.h"

#include <QDeadlineTimer>
#include <QTest>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int copies = 12;
constexpr int loadSeconds = 10;
const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";

QString copyName(int i)
{
    return QStringLiteral("Копия %1").arg(i);
}

// The numbers after `prefix` in a copy's lines "prefix N".
std::vector<QString> numbersAfter(const Copy &copy, const QString &prefix)
{
    std::vector<QString> numbers;
    for (const QString &line : copy.linesStartingWith(prefix + ' '))
        numbers.push_back(line.section(' ', 1));
    return numbers;
}

} // namespace

class TestRoomLoad : public QObject
{
    Q_OBJECT

private slots:
    void everyStoredRowOnce()
    {
        DataDir dir(schema::Engine::Server);
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);

        std::vector<std::unique_ptr<Copy>> room;
        for (int i = 1; i <= copies; ++i)
            room.push_back(std::make_unique<Copy>(QStringList { "loop", dir.data(), copyName(i) }));
        // The copies run for the whole time; their output is read as it comes.
        const QDeadlineTimer end(loadSeconds * 1000);
        while (!end.hasExpired())
            for (auto &copy : room)
                copy->poll(10);
        for (auto &copy : room)
            copy->killNow();

        // Rows by surname and first name (the test's number), with how often each is there.
        std::map<QPair<QString, QString>, int> stored;
        for (const QStringList &row :
            dir.rows("res", "select Sirname, Name, count(*) from res group by Sirname, Name"))
            stored[{ row[0], row[1] }] = row[2].toInt();

        int reported = 0;
        for (int i = 1; i <= copies; ++i) {
            const Copy &copy = *room[i - 1];
            QCOMPARE(copy.linesStartingWith("message"), QStringList());
            const auto done = numbersAfter(copy, "stored");
            const auto begun = numbersAfter(copy, "completing");
            QVERIFY2(!done.empty(), qPrintable(copy.lines().join('\n')));
            for (const QString &n : done) {
                const QPair<QString, QString> key { copyName(i), n };
                QCOMPARE(stored[key], 1);
                stored.erase(key);
            }
            reported += int(done.size());
            // The test that the kill interrupted, if any, was stored at most once.
            if (begun.size() > done.size()) {
                QCOMPARE(begun.size(), done.size() + 1);
                const auto last = stored.find({ copyName(i), begun.back() });
                if (last != stored.end()) {
                    QCOMPARE(last->second, 1);
                    stored.erase(last);
                }
            }
        }
        // Nothing else is in res.
        QCOMPARE(stored.size(), std::size_t(0));
        qInfo("%d copies stored %d results in %d s", copies, reported, loadSeconds);
    }
};

QTEST_GUILESS_MAIN(TestRoomLoad)
#include "tst_roomload.moc"
