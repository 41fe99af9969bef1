/*
 * Drives the console window through its real widgets while sittings are written beside it, and
 * checks what the table, summary, log, charts and messages then show. The suite runs for each
 * engine row, and init() gives every test a fresh data directory with one three-question test, a
 * SittingPc to write sittings and a MessageLog to catch messages. A test usually begins its first
 * sittings, calls openConsole(), then writes more and polls with the QTRY macros until the window
 * has caught up. Sittings are followed by uuid, since rows move with sorting and filtering. The
 * window works on the Room and the Room on the directory, so cleanup() takes them down in that
 * order.
 */
#include "catalogue/failuretext.h"
#include "catalogue/query.h"
#include "catalogue/roomwatch.h"
#include "catalogue/sittingstore.h"
#include "common/failure.h"
#include "room/room.h"
#include "run/gradetext.h"
#include "run/testrun.h"
#include "support/engines.h"
#include "support/messagelog.h"
#include "support/pgcluster.h"
#include "support/sittingpc.h"
#include "testroom/roomproxy.h"
#include "testroom/roomwindow.h"
#include "testroom/testpanel.h"

#include <QAccessible>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

// The console's window over a room of PCs that write their sittings on connections of their
// own, on files and on the server.
class TestTestRoom : public QObject
{
    Q_OBJECT

private slots:
    // A data function for initTestCase makes global rows: the whole set of tests runs again for
    // each row, with init() and cleanup() around every test function.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void answerShowsWithinASecond();
    void interruptedStandsOutInWordAndColour();
    void extraTimeReachesTheRunningSitting();
    void finishStoresTheResultOnce();
    void filterByTestAndSortByColumn();
    void exportWritesTheTableShown();
    void pictureShowsGradesAndQuestions();
    void keysAloneGrantExtraTime();
    void layoutKeptBetweenStarts();
    void unreadableNotificationLeavesTheConsoleLive();
    void fitsASmallScreen();
    void droppedServerShowsAndCatchesUp();
    void theRunModelOnAnotherConnection();
    void startRefusesADirectoryWithoutSittings();

private:
    // The helpers work on m_window, so openConsole() has to come before rowOf(), cell() and
    // choose(); start() needs only the m_testid that init() sets.
    void openConsole();
    int rowOf(const QString &uuid) const;
    QString cell(const QString &uuid, int column) const;
    void choose(const QString &uuid);
    // A testid of 0 stands for the test that init() made.
    SittingPc::Start start(const QString &surname, int testid = 0) const;

    // Declared in order of dependence: members are destroyed from the last to the first, so the
    // window would go before its Room and the Room before the directory even without cleanup().
    std::unique_ptr<DataDir> m_dir;
    std::unique_ptr<SittingPc> m_pc;
    std::unique_ptr<MessageLog> m_messages;
    std::unique_ptr<Room> m_room;
    std::unique_ptr<RoomWindow> m_window;
    qint32 m_testid = 0;
    // Ids of the questions as the database gave them, in order of number: question 1 is at index
    // 0.
    QList<qint32> m_questions;
};

void TestTestRoom::initTestCase_data()
{
    // The rows carry the bool onServer, which init() and the tests bound to one engine read with
    // QFETCH_GLOBAL.
    addEngineRows();
}

void TestTestRoom::initTestCase()
{
    // Sends the QStandardPaths locations to Qt's test directories, away from the files of the user
    // who runs the tests.
    QStandardPaths::setTestModeEnabled(true);
}

// Runs before each test function on each engine, so no sitting, result or log entry passes from
// one test to another.
void TestTestRoom::init()
{
    QFETCH_GLOBAL(bool, onServer);
    m_dir = std::make_unique<DataDir>(engineOf(onServer));
    // The sitting tables are a step of their own: a DataDir without it is what
    // startRefusesADirectoryWithoutSittings() needs.
    m_dir->addSittingTables();
    // Built from the inside out, as each call needs the id that the inner one returns: subject,
    // then topic, then test.
    m_testid = m_dir->addTest(
        m_dir->addTopic(m_dir->addSubject(QStringLiteral("Математика")), QStringLiteral("Дроби")),
        QStringLiteral("Сложение"));
    // Qt Test runs all the functions on one object, so the list still holds the ids of the last
    // directory; without the clearing, at(0) would name a question of that one.
    m_questions.clear();
    for (int number = 1; number <= 3; ++number)
        m_questions << m_dir->addQuestion(m_testid, number, QStringLiteral("Вопрос %1").arg(number),
            1, { QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в") });
    m_pc = std::make_unique<SittingPc>(*m_dir);
    m_messages = std::make_unique<MessageLog>();
    // A window layout kept by an earlier run would change the sizes and positions that the tests
    // click on and measure.
    QFile::remove(RoomWindow::settingsFile());
}

void TestTestRoom::cleanup()
{
    // The window is built on *m_room and goes first; the directory goes last, after whatever was
    // opened on its data.
    m_window.reset();
    m_room.reset();
    m_messages.reset();
    m_pc.reset();
    m_dir.reset();
    QFile::remove(RoomWindow::settingsFile());
}

// Whatever is in the data before this call is in the table when it returns, so tests compare such
// cells at once; later changes have to be waited for.
void TestTestRoom::openConsole()
{
    m_room = std::make_unique<Room>(m_dir->data());
    m_window = std::make_unique<RoomWindow>(*m_room);
    m_window->show();
    // Mouse clicks, focus and column geometry need a window that is laid out and on screen, not
    // just shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The defaults fix what the cells read: three questions give "из 3", and 20 minutes give a time
// left that starts at "20:00" and soon reads "19:".
SittingPc::Start TestTestRoom::start(const QString &surname, int testid) const
{
    SittingPc::Start s;
    s.surname = surname;
    s.firstname = QStringLiteral("Анна");
    s.testid = testid ? testid : m_testid;
    s.questions = 3;
    s.testMinutes = 20;
    return s;
}

// Searches the model the table shows, after filter and sort, so the result is a row of the view
// and is good only until the next change. A sitting that is filtered out or not yet read gives -1.
int TestTestRoom::rowOf(const QString &uuid) const
{
    const QAbstractItemModel *shown = m_window->table->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        if (shown->index(row, 0).data(RoomModel::UuidRole).toString() == uuid)
            return row;
    return -1;
}

// A sitting without a row gives an empty string, so a QTRY comparison goes on polling until the
// row appears instead of reading through an invalid index.
QString TestTestRoom::cell(const QString &uuid, int column) const
{
    const int row = rowOf(uuid);
    return row < 0 ? QString() : m_window->table->model()->index(row, column).data().toString();
}

// Selects by a real click, so the window's own selection handling runs, and then checks that the
// window took this sitting as the current one.
void TestTestRoom::choose(const QString &uuid)
{
    QTRY_VERIFY(rowOf(uuid) >= 0);
    // The row is looked up again after the wait, as refreshes may have moved it.
    const QModelIndex index = m_window->table->model()->index(rowOf(uuid), 0);
    const QRect place = m_window->table->visualRect(index);
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table widget, whose origin lies above the header.
    QTest::mouseClick(m_window->table->viewport(), Qt::LeftButton, {}, place.center());
    QCOMPARE(m_window->currentSitting(), uuid);
}

void TestTestRoom::answerShowsWithinASecond()
{
    // Begun before the console opens, so it tests the first load; the sitting begun below tests
    // the live update.
    const QString before = m_pc->begin(start(QStringLiteral("Белова")));
    openConsole();
    QCOMPARE(cell(before, RoomModel::Answered), QStringLiteral("0 из 3"));

    const QString later = m_pc->begin(start(QStringLiteral("Орлова")));
    QTRY_COMPARE_WITH_TIMEOUT(cell(later, RoomModel::State), QStringLiteral("идёт"), 1000);
    m_pc->answer(later, 1, m_questions.at(0), true);
    QTRY_COMPARE_WITH_TIMEOUT(cell(later, RoomModel::Answered), QStringLiteral("1 из 3"), 1000);
    // No wait is needed here: once the answered count has arrived, the count of right answers has
    // to have come in the same refresh.
    QCOMPARE(cell(later, RoomModel::Right), QStringLiteral("1"));
    // A wrong answer raises the answered count alone: 2 of 3 answered, still 1 right.
    m_pc->answer(later, 2, m_questions.at(1), false);
    QTRY_COMPARE_WITH_TIMEOUT(cell(later, RoomModel::Answered), QStringLiteral("2 из 3"), 1000);
    QCOMPARE(cell(later, RoomModel::Right), QStringLiteral("1"));
    QCOMPARE(cell(later, RoomModel::Host), QSysInfo::machineHostName());
    // Neither files nor a server that does not grade keep seats or the room's options.
    QVERIFY(!m_window->roomBar->isVisible());
    QCOMPARE(cell(later, RoomModel::Test), QStringLiteral("Математика / Дроби / Сложение"));

    // The grade is stored as long text and shown to two decimals: 1.66666666666667 reads as 1.67.
    m_pc->finish(later, QStringLiteral("1.66666666666667"));
    QTRY_COMPARE_WITH_TIMEOUT(
        cell(later, RoomModel::State), QStringLiteral("завершён, оценка 1.67"), 1000);
    // One sitting has just finished and the one begun before the opening still runs, hence 1, 0,
    // 1, 0.
    QCOMPARE(m_window->summary->text(),
        QStringLiteral("Идут: 1   Прерваны: 0   Завершены: 1   Брошены: 0"));
}

void TestTestRoom::interruptedStandsOutInWordAndColour()
{
    const QString quiet = m_pc->begin(start(QStringLiteral("Белова")));
    const QString alive = m_pc->begin(start(QStringLiteral("Орлова")));
    openConsole();
    // Puts the sitting past the interruption limit by five seconds, so the test need not sit out
    // the real interval.
    m_pc->age(quiet, interruptedAfterSeconds + 5);
    QTRY_COMPARE(cell(quiet, RoomModel::State), QStringLiteral("прерван"));
    QCOMPARE(cell(alive, RoomModel::State), QStringLiteral("идёт"));
    const QAbstractItemModel *shown = m_window->table->model();
    // The colour is read from the surname cell, not the state cell, so the row has to stand out
    // beyond the column that holds the word.
    const QVariant colour = shown->index(rowOf(quiet), RoomModel::Surname).data(Qt::BackgroundRole);
    QVERIFY(colour.isValid());
    // A running sitting must give no background at all; otherwise the colour would tell nothing.
    QVERIFY(!shown->index(rowOf(alive), RoomModel::Surname).data(Qt::BackgroundRole).isValid());
    QTRY_COMPARE(m_window->summary->text(),
        QStringLiteral("Идут: 1   Прерваны: 1   Завершены: 0   Брошены: 0"));
    // A screen reader reads the state's word in its column, under the column's title.
    QAccessibleTableInterface *table
        = QAccessible::queryAccessibleInterface(m_window->table)->tableInterface();
    QVERIFY(table);
    // The accessible cell is addressed by view row and column, the same numbers that rowOf() and
    // the RoomModel columns give.
    QAccessibleInterface *stateCell = table->cellAt(rowOf(quiet), RoomModel::State);
    QCOMPARE(stateCell->text(QAccessible::Name), QStringLiteral("прерван"));
    QCOMPARE(table->columnDescription(RoomModel::State), QStringLiteral("Состояние"));

    // Its PC comes back: the refresh alone, without an answer, makes it run again.
    m_pc->heartbeat(quiet);
    QTRY_COMPARE(cell(quiet, RoomModel::State), QStringLiteral("идёт"));
}

void TestTestRoom::extraTimeReachesTheRunningSitting()
{
    const QString uuid = m_pc->begin(start(QStringLiteral("Белова")));
    openConsole();
    choose(uuid);
    // Twenty minutes read as "20:00" within the first second and as "19:.." after it, so both are
    // accepted.
    const QString before = cell(uuid, RoomModel::TimeLeft);
    QVERIFY2(before.startsWith(QStringLiteral("19:")) || before == QStringLiteral("20:00"),
        qPrintable(before));
    m_window->minutes->setValue(7);
    QVERIFY(m_window->extraButton->isEnabled());
    QTest::mouseClick(m_window->extraButton, Qt::LeftButton);
    // Granting time asks no question and reports no failure, so the log of messages stays empty.
    QVERIFY2(m_messages->entries.isEmpty(), qPrintable(m_messages->texts().join('\n')));

    // The running program's next refresh brings the minutes that move its deadline.
    QCOMPARE(m_pc->heartbeat(uuid), 7);
    // 20 + 7 = 27 minutes less the seconds already gone reads as "26:..". The table has to show it
    // after the grant, without the sitting being begun again.
    QTRY_VERIFY(cell(uuid, RoomModel::TimeLeft).startsWith(QStringLiteral("26:")));
    QCOMPARE(m_room->log().rowCount(), 1);
    QCOMPARE(m_window->logView->model()->index(0, ActionLog::Action).data().toString(),
        QStringLiteral("добавлено время"));
    QCOMPARE(m_window->logView->model()->index(0, ActionLog::Person).data().toString(),
        QStringLiteral("Белова Анна"));
    QCOMPARE(m_window->logView->model()->index(0, ActionLog::Who).data().toString(), Room::who());

    m_pc->finish(uuid, QStringLiteral("5"));
    // The row stays chosen while its state changes, so the button has to follow the refresh and
    // not just the selection.
    QTRY_VERIFY(!m_window->extraButton->isEnabled());
}

void TestTestRoom::finishStoresTheResultOnce()
{
    const QString died = m_pc->begin(start(QStringLiteral("Белова")));
    const QString running = m_pc->begin(start(QStringLiteral("Орлова")));
    m_pc->answer(died, 1, m_questions.at(0), true);
    m_pc->answer(died, 2, m_questions.at(1), true);
    openConsole();
    choose(running);
    // A sitting that still runs cannot be finished from the console; the button comes on for the
    // interrupted one below.
    QVERIFY(!m_window->finishButton->isEnabled());

    m_pc->age(died, interruptedAfterSeconds + 10);
    QTRY_COMPARE(cell(died, RoomModel::State), QStringLiteral("прерван"));
    choose(died);
    QTRY_VERIFY(m_window->finishButton->isEnabled());
    // The teacher is asked first; "Отмена" leaves the test as it was.
    QTest::mouseClick(m_window->finishButton, Qt::LeftButton);
    QCOMPARE(m_messages->texts(),
        QStringList { "Завершить тест: Белова Анна, Сложение? Оценка будет выставлена по "
                      "данным ответам (2 из 3), вопросы без ответа засчитываются неверными." });
    // With no answer handler set, the MessageLog leaves the question unconfirmed, so neither a
    // result nor a new state may appear.
    QCOMPARE(m_dir->results().size(), 0);
    QCOMPARE(cell(died, RoomModel::State), QStringLiteral("прерван"));
    m_messages->clear();
    // From here on every question is confirmed; the entries are cleared first so that the count
    // below covers this click alone.
    m_messages->answer = [](const MessageLog::Entry &) { return true; };
    QTest::mouseClick(m_window->finishButton, Qt::LeftButton);
    // Exactly one entry, the question: a failure while storing would have added a second.
    QCOMPARE(m_messages->entries.size(), 1);
    QCOMPARE(m_messages->entries.at(0).kind, messages::Kind::Question);
    m_messages->clear();

    // Two right of three: the grade the program would have stored.
    QTRY_COMPARE(cell(died, RoomModel::State), QStringLiteral("завершён, оценка 3.33"));
    // The result keeps the grade's full text, 5 × 2 / 3 = 3.33333333333333, while the table shows
    // 3.33. The date is the day of the finish.
    QCOMPARE(m_dir->results(),
        QList<QStringList>({ { "Белова", "Анна", "3.33333333333333", "Математика", "Дроби",
            "Сложение", QDate::currentDate().toString(Qt::ISODate) } }));
    QVERIFY(!m_window->finishButton->isEnabled());
    // A second finish, as from a second console, is refused and stores nothing.
    QVERIFY_THROWS_EXCEPTION(Failure, m_room->finish(died));
    QCOMPARE(m_dir->results().size(), 1);
    // One entry for three attempts: neither the cancelled finish nor the refused one is logged.
    QCOMPARE(m_window->logView->model()->rowCount(), 1);
    QCOMPARE(m_window->logView->model()->index(0, ActionLog::Detail).data().toString(),
        QStringLiteral("оценка 3.33333333333333"));
}

void TestTestRoom::filterByTestAndSortByColumn()
{
    const int other = m_dir->addTest(m_dir->addTopic(m_dir->addSubject(QStringLiteral("История")),
                                         QStringLiteral("Древний мир")),
        QStringLiteral("Египет"));
    // start() fills in the surname and test id; the names set below have to match the rows just
    // added, as the filter's entry is looked up by that text.
    SittingPc::Start history = start(QStringLiteral("Ершов"), other);
    history.subject = QStringLiteral("История");
    history.topic = QStringLiteral("Древний мир");
    history.testname = QStringLiteral("Египет");
    const QString a = m_pc->begin(start(QStringLiteral("Белова")));
    const QString b = m_pc->begin(start(QStringLiteral("Орлова")));
    const QString c = m_pc->begin(history);
    // The right answers are chosen to differ, 0 for Белова, 1 for Ершов and 2 for Орлова, so each
    // sort order has one possible outcome.
    m_pc->answer(b, 1, m_questions.at(0), true);
    m_pc->answer(b, 2, m_questions.at(1), true);
    m_pc->answer(c, 1, 500, true);
    openConsole();
    QCOMPARE(m_window->table->model()->rowCount(), 3);

    QComboBox *filter = m_window->testFilter;
    // Two tests and, at index 0, the entry that lets every sitting through.
    QCOMPARE(filter->count(), 3);
    filter->setCurrentIndex(filter->findText(QStringLiteral("История / Древний мир / Египет")));
    QCOMPARE(m_window->table->model()->rowCount(), 1);
    QCOMPARE(rowOf(c), 0);
    filter->setCurrentIndex(0);
    QCOMPARE(m_window->table->model()->rowCount(), 3);

    // A click on a column's title sorts by it; a second click turns the order round.
    QHeaderView *header = m_window->table->horizontalHeader();
    // A point a few pixels inside the column's left edge, in the header viewport's own
    // coordinates; it allows for the column's present place.
    const QPoint right(header->sectionViewportPosition(RoomModel::Right) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, right);
    const auto order = [&] {
        QStringList names;
        for (int row = 0; row < m_window->table->model()->rowCount(); ++row)
            names << m_window->table->model()->index(row, RoomModel::Surname).data().toString();
        return names;
    };
    // Ascending by right answers: 0, 1, 2.
    QCOMPARE(order(), QStringList({ "Белова", "Ершов", "Орлова" }));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, right);
    QCOMPARE(order(), QStringList({ "Орлова", "Ершов", "Белова" }));
    // New answers keep the order by the column.
    m_pc->answer(a, 1, m_questions.at(0), true);
    m_pc->answer(a, 2, m_questions.at(1), true);
    m_pc->answer(a, 3, m_questions.at(2), true);
    // Белова now has 3 right, so descending gives 3, 2, 1. The answers may arrive one by one, and
    // the wait passes over the orders in between.
    QTRY_COMPARE(order(), QStringList({ "Белова", "Орлова", "Ершов" }));
}

void TestTestRoom::exportWritesTheTableShown()
{
    // A surname that a spreadsheet would run as a formula, with quotes inside it; the one below
    // holds a comma. Together they try the escaping of a field.
    m_pc->begin(start(QStringLiteral("=HYPERLINK(\"http://x\")")));
    // The table lists sittings by their start, kept to the millisecond: two begins within one
    // would come in either order.
    QTest::qWait(2);
    m_pc->begin(start(QStringLiteral("Белова, Анна")));
    openConsole();
    const QString path = m_dir->root() + QStringLiteral("/room.csv");
    m_window->exportTo(path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each record, which is why the
    // expected title line ends in one.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // titles, two rows, and the end of the last record
    QCOMPARE(lines.at(0),
        QByteArray("Фамилия,Имя,Компьютер,Тест,Начало,Отвечено,Верных,Осталось,Состояние\r"));
    // The leading apostrophe makes a spreadsheet take the field as text; the quotes inside are
    // doubled and the whole field is quoted.
    QVERIFY2(lines.at(1).startsWith("\"'=HYPERLINK(\"\"http://x\"\")\",Анна,"
                 + QSysInfo::machineHostName().toUtf8() + ','),
        lines.at(1));
    // A comma inside a field must not start a new column, so the field is quoted; the plain first
    // name is not.
    QVERIFY2(lines.at(2).startsWith("\"Белова, Анна\",Анна,"), lines.at(2));
    QVERIFY(lines.at(1).contains(",0 из 3,0,"));
    QCOMPARE(lines.at(3), QByteArray());
    // An export is logged like the other actions, with the path it wrote to.
    QCOMPARE(m_room->log().rowCount(), 1);
    QCOMPARE(m_room->log().actions().at(0).action, QStringLiteral("export"));
    QVERIFY(m_room->log().actions().at(0).detail.contains(path));

    // Filtered, only the rows shown go out.
    m_window->testFilter->addItem(QStringLiteral("none"), 999);
    // No sitting belongs to test 999, so choosing this entry empties the table.
    m_window->testFilter->setCurrentIndex(m_window->testFilter->count() - 1);
    m_window->exportTo(path);
    file.close();
    // Opened anew so that reading starts at the beginning of the file just written.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // One line feed: the titles are written even when no row is shown.
    QCOMPARE(file.readAll().count('\n'), 1);
}

void TestTestRoom::pictureShowsGradesAndQuestions()
{
    const QString five = m_pc->begin(start(QStringLiteral("Белова")));
    const QString three = m_pc->begin(start(QStringLiteral("Орлова")));
    for (int i = 0; i < 3; ++i)
        m_pc->answer(five, i + 1, m_questions.at(i), true);
    // Answered in another order than the numbers: question 3 first, then 1, then 2. Counting by
    // place instead of by question would give other figures below.
    m_pc->answer(three, 1, m_questions.at(2), true);
    m_pc->answer(three, 2, m_questions.at(0), true);
    m_pc->answer(three, 3, m_questions.at(1), false);
    m_pc->finish(five, QStringLiteral("5"));
    m_pc->finish(three, QStringLiteral("3.33333333333333"));
    openConsole();
    // The panel draws the test of the chosen sitting, so one has to be chosen before the picture
    // is read.
    choose(three);

    const TestPicture &p = m_window->panel->picture();
    // Indexed by whole grade from 0 to 5: the 5 counts at index 5 and 3.33 at index 3.
    QCOMPARE(p.grades, (std::array<int, 6> { 0, 0, 0, 1, 0, 1 }));
    QCOMPARE(p.questions.size(), 3);
    QCOMPARE(p.questions.at(1).number, 2);
    // Question 2 was answered right by Белова and wrong by Орлова: 1 of 2, the 50% read out below.
    QCOMPARE(p.questions.at(1).right, 1);

    // What a screen reader reads: the same numbers as a table, and the charts named.
    QAccessibleInterface *numbers
        = QAccessible::queryAccessibleInterface(m_window->panel->numbers());
    QVERIFY(numbers && numbers->tableInterface());
    QAccessibleTableInterface *table = numbers->tableInterface();
    QStringList read;
    // Each row is joined as "label: value", so a check covers both cells and their pairing.
    for (int row = 0; row < table->rowCount(); ++row)
        read << table->cellAt(row, 0)->text(QAccessible::Name) + QStringLiteral(": ")
                + table->cellAt(row, 1)->text(QAccessible::Name);
    QVERIFY2(read.contains(QStringLiteral("Оценка 5: 1 уч.")), qPrintable(read.join('\n')));
    QVERIFY(read.contains(QStringLiteral("Оценка 4: 0 уч.")));
    QVERIFY(read.contains(QStringLiteral("Вопрос №2: 1 из 2 верно (50%)")));
    QVERIFY(read.contains(QStringLiteral("Вопрос №3: 2 из 2 верно (100%)")));
    QAccessibleInterface *chart
        = QAccessible::queryAccessibleInterface(m_window->panel->gradesChart());
    QCOMPARE(chart->text(QAccessible::Name), QStringLiteral("Оценки"));
    QVERIFY(chart->text(QAccessible::Description).contains(QStringLiteral("5 — 1")));

    // A new answer of the test moves the picture.
    const QString next = m_pc->begin(start(QStringLiteral("Ершов")));
    m_pc->answer(next, 1, m_questions.at(1), true);
    // Two sittings had answered question 2; the third brings the count to 3 though its test is
    // still running.
    QTRY_COMPARE(m_window->panel->picture().questions.at(1).answered, 3);
}

void TestTestRoom::keysAloneGrantExtraTime()
{
    const QString uuid = m_pc->begin(start(QStringLiteral("Белова")));
    openConsole();
    // The table has to hold the focus from the start, or the keys below would need a click first.
    QTRY_VERIFY(m_window->table->hasFocus());
    QTest::keyClick(m_window->table, Qt::Key_Down);
    QTest::keyClick(m_window->table, Qt::Key_Home);
    QCOMPARE(m_window->currentSitting(), uuid);
    // The controls above the table come before it in the tab order.
    QWidget *focused = m_window->table;
    // The limit on presses ends the loop if the button is never reached; the comparison after it
    // then fails instead of the test hanging.
    for (int presses = 0; presses < 12 && focused != m_window->extraButton; ++presses) {
        // Each key goes to the widget that has the focus now, as a real keyboard would send it.
        QTest::keyClick(focused, Qt::Key_Backtab);
        focused = QApplication::focusWidget();
    }
    QCOMPARE(focused, m_window->extraButton);
    QTest::keyClick(m_window->extraButton, Qt::Key_Space);
    // The minutes field was not touched, so its starting value of 10 is what the sitting gets.
    QCOMPARE(m_pc->heartbeat(uuid), 10);
}

void TestTestRoom::layoutKeptBetweenStarts()
{
    openConsole();
    m_window->resize(1000, 700);
    m_window->splitter->setSizes({ 600, 360 });
    // The sizes are read back because the splitter may fit the requested ones to the room it has;
    // what it really used is what must return.
    const QList<int> sizes = m_window->splitter->sizes();
    m_window->close();
    m_window.reset();
    // A new window over the same Room can know the old layout only from the settings file.
    m_window = std::make_unique<RoomWindow>(*m_room);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), QSize(1000, 700));
    QCOMPARE(m_window->splitter->sizes(), sizes);
}

// Anyone who may connect may notify the channel: a payload that names no sitting is skipped
// and said once, and the console goes on showing what happens.
void TestTestRoom::unreadableNotificationLeavesTheConsoleLive()
{
    QFETCH_GLOBAL(bool, onServer);
    // Files have no notification channel, so the row for files has nothing to test.
    if (!onServer)
        QSKIP("notifications are the server's");
    const QString uuid = m_pc->begin(start(QStringLiteral("Белова")));
    openConsole();
    QFile conf(m_dir->file(QStringLiteral("server.conf")));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // A connection apart from the console's and the SittingPc's, opened with the connection string
    // in server.conf.
    const PgConnection pc(QString::fromUtf8(conf.readAll()));
    const QRegularExpression skipped(
        QStringLiteral("skipped a notification that names no sitting"));
    // Lets one such warning pass, and fails the test if none comes. The next line makes any
    // further one a failure, so two bad payloads may give just one warning.
    QTest::ignoreMessage(QtWarningMsg, skipped);
    QTest::failOnWarning(skipped);
    pc.exec("notify tester_sitting, 'not-a-uuid'");
    pc.exec("notify tester_sitting, ''");
    // A readable change after the two bad ones: it shows in the table only if the console still
    // follows the sittings.
    m_pc->answer(uuid, 1, m_questions.at(0), true);
    QTRY_COMPARE_WITH_TIMEOUT(cell(uuid, RoomModel::Answered), QStringLiteral("1 из 3"), 2000);
    // A bad payload is not a lost connection, so the notice stays empty.
    QVERIFY(m_window->connection->text().isEmpty());
}

// On a screen of 1024 × 768 (the tests' screen), with a size kept from a larger one: the
// window opens within the screen, and at that size and at its smallest every column of the
// table and of the log is in view, the longest state and a long name among them, and so
// are both charts.
void TestTestRoom::fitsASmallScreen()
{
    // A long surname and a finished state with its grade make the widest contents for the columns
    // to hold.
    const QString finished = m_pc->begin(start(QStringLiteral("Константинопольская")));
    m_pc->answer(finished, 1, m_questions.at(0), true);
    // The grade has a decimal comma here; the shortened text at the end of the test has to keep
    // it: 3,33.
    m_pc->finish(finished, QStringLiteral("3,33333333333333"));
    const QString quiet = m_pc->begin(start(QStringLiteral("Белова")));
    m_pc->age(quiet, interruptedAfterSeconds + 5);
    {
        // In a block of its own: QSettings writes out its values when destroyed, so the file is
        // there before the window reads it.
        QSettings kept(RoomWindow::settingsFile(), QSettings::IniFormat);
        kept.setValue(QStringLiteral("window/size"), QSize(1360, 1000));
    }
    openConsole();
    choose(quiet);
    // Gives the log its one row, so its columns are measured with contents.
    m_room->grantExtraTime(quiet, 10);
    const QRect screen = m_window->screen()->availableGeometry();
    // A precondition: on any other screen size the checks below would prove nothing about 1024 ×
    // 768.
    QCOMPARE(screen.size(), QSize(1024, 768));
    // The frame is checked, not just the contents, since the title bar and borders take up room on
    // the screen too.
    QVERIFY2(screen.contains(m_window->frameGeometry()),
        qPrintable(QStringLiteral("%1 × %2").arg(m_window->width()).arg(m_window->height())));

    // Every column whole, but those that may give way, which still show their beginning.
    const auto allInView = [](QTableView *view, const QList<int> &mayShrink) {
        const QHeaderView *header = view->horizontalHeader();
        const int shown = view->viewport()->width();
        for (int column = 0; column < header->count(); ++column) {
            // The column's right edge in the viewport; past the viewport's width, part of it would
            // need scrolling.
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            // A column that may give way needs 50 pixels; the others need the whole width their
            // contents and title ask for.
            const int least = mayShrink.contains(column) ? 50 : header->sectionSizeHint(column);
            if (right > shown || header->sectionSize(column) < least) {
                qWarning("column %d: %d wide, ends at %d of %d", column,
                    header->sectionSize(column), right, shown);
                return false;
            }
        }
        return true;
    };
    // Both sizes are taken before the first resize: the one the window opened with and the
    // smallest its layout allows.
    for (const QSize size : { m_window->size(), m_window->minimumSizeHint() }) {
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        // boundedTo() takes the smaller of each dimension, so it returns the size unchanged just
        // when neither width nor height exceeds the screen.
        QVERIFY(screen.size().boundedTo(size) == size);
        QVERIFY(allInView(m_window->table, { RoomModel::Host, RoomModel::Test }));
        QTRY_COMPARE(m_window->logView->model()->rowCount(), 1);
        QVERIFY(allInView(m_window->logView, { ActionLog::Detail }));
        for (QChartView *chart :
            { m_window->panel->gradesChart(), m_window->panel->questionsChart() })
            QVERIFY(chart->isVisible() && chart->height() >= chart->minimumHeight());
    }
    QCOMPARE(cell(finished, RoomModel::State), QStringLiteral("завершён, оценка 3,33"));
}

void TestTestRoom::droppedServerShowsAndCatchesUp()
{
    QFETCH_GLOBAL(bool, onServer);
    if (!onServer)
        QSKIP("a connection to drop is the server's");
    const QString uuid = m_pc->begin(start(QStringLiteral("Белова")));
    openConsole();
    QVERIFY(m_window->connection->text().isEmpty());

    // The server takes no new connection to the room's database and ends every one but the
    // PC's, which goes on writing.
    QFile conf(m_dir->file(QStringLiteral("server.conf")));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // Opened while the database still takes connections; after the change below this could no
    // longer connect.
    const PgConnection pc(QString::fromUtf8(conf.readAll()));
    QSqlQuery name = pc.exec("select current_database()");
    QVERIFY(name.next());
    const QString database = name.value(0).toString();
    // Goes to another database of the cluster, so the ban on new connections and the ending of the
    // old ones leave it able to lift the ban.
    const PgConnection admin(pgcluster::connectionString(
        pgcluster::socketDir(), QStringLiteral("postgres"), pgcluster::adminRole));
    const QString allow = QStringLiteral("alter database \"%1\" allow_connections %2");
    // The ban comes before the ending of connections: in the other order the console could connect
    // again at once and never show the loss.
    admin.exec(allow.arg(database, "false"));
    pc.exec("select pg_terminate_backend(pid) from pg_stat_activity where datname = "
            "current_database() and pid <> pg_backend_pid()");
    // Written by plain SQL on this connection, as the statement before it ended the others to the
    // database.
    pc.exec("insert into sitting_answer (sitting, position, question, correct, at) values "
            "(:sitting, 1, :question, 1, now())",
        { { "sitting", uuid }, { "question", m_questions.at(0) } });
    // The loss is noticed by a periodic check, so the wait allows for three of its intervals.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_window->connection->text().startsWith(QStringLiteral("Нет связи с сервером")),
        3 * RoomWatch::checkMs);
    // The teacher reads the cause in Russian; the engine's English stays below it.
    const QString cause = m_window->connection->toolTip();
    // Greater than 0 means that the detail is there and that some text stands before it.
    const qsizetype detail = cause.indexOf(failuretext::detailLead);
    QVERIFY2(detail > 0, qPrintable(cause));
    QVERIFY2(cause.contains(QRegularExpression(QStringLiteral("^[А-ЯЁ]"))), qPrintable(cause));
    // The answer is already in the database, but the table keeps the last state it read.
    QCOMPARE(cell(uuid, RoomModel::Answered), QStringLiteral("0 из 3"));

    admin.exec(allow.arg(database, "true"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->connection->text().isEmpty(), 3 * RoomWatch::checkMs);
    // Compared without a wait: by the time the notice clears, the console must have read what it
    // missed, as no notification will come for it again.
    QCOMPARE(cell(uuid, RoomModel::Answered), QStringLiteral("1 из 3"));
    // Listening again: the next answer comes as before.
    m_pc->answer(uuid, 2, m_questions.at(1), true);
    QTRY_COMPARE_WITH_TIMEOUT(cell(uuid, RoomModel::Answered), QStringLiteral("2 из 3"), 1000);
}

// The program's own run model on a connection of its own, as on a student's PC: its answers
// show in the table, the extra time granted here moves its deadline at its next heartbeat,
// and once its PC has gone quiet the finish here stores its result once, even when the PC
// comes back and finishes too.
void TestTestRoom::theRunModelOnAnotherConnection()
{
    const int testid = m_dir->addSimpleTest("Физика", "Механика", "Кинематика", 3);
    // A second Database over the same data, so whatever passes between the run and the console
    // goes through the stored rows.
    Database pcDb(m_dir->data());
    Query query(pcDb);
    SittingStore store(pcDb);
    TestRun run(query, pcDb.rowKey());
    QString question;
    QStringList shown;
    QString minutesLeft;
    // The run tells what it shows by signals alone; these variables hold the latest question,
    // answers and minutes for the lambda and checks below.
    connect(
        &run, &TestRun::questionShown, &run, [&](int, const QString &text) { question = text; });
    connect(&run, &TestRun::answersPlaced, &run, [&](const QStringList &texts) { shown = texts; });
    connect(&run, &TestRun::testCountdown, &run, [&](const QString &text) { minutesLeft = text; });
    // The stored answer 1 + k % 3 of "Вопрос k" is right (DataDir::addSimpleTest).
    const auto rightPlace = [&] {
        // The number after the space: "Вопрос 2" gives k = 2, whose right answer is 1 + 2 % 3 = 3.
        // The place of "ответ 3" among the answers shown, counted from 1, is what the student
        // would type.
        const int k = question.section(QLatin1Char(' '), 1).toInt();
        return QString::number(
            shown.indexOf(question + QStringLiteral(" ответ %1").arg(1 + k % 3)) + 1);
    };
    // The store and the time limit are set before beginSitting(), so that the sitting is stored,
    // and stored with its limit.
    run.keepSittingsIn(&store);
    run.start({ "Белова", "Анна", "Физика", "Механика", "Кинематика", testid });
    run.setTestLimit(20);
    run.beginSitting();
    const QString uuid = run.sitting();
    openConsole();
    QCOMPARE(cell(uuid, RoomModel::Answered), QStringLiteral("0 из 3"));

    // rightPlace() is worked out anew before each answer, as every question brings its own answers
    // and order.
    run.answer(rightPlace());
    QTRY_COMPARE_WITH_TIMEOUT(cell(uuid, RoomModel::Answered), QStringLiteral("1 из 3"), 1000);
    QCOMPARE(cell(uuid, RoomModel::Right), QStringLiteral("1"));

    // Makes the run tell its minutes left, so there is a figure to compare with after the grant.
    run.tickTest();
    const int before = minutesLeft.toInt();
    choose(uuid);
    m_window->minutes->setValue(7);
    QTest::mouseClick(m_window->extraButton, Qt::LeftButton);
    QVERIFY2(m_messages->entries.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // The run learns of the grant here: until this call its deadline stands where it was.
    run.heartbeat();
    QCOMPARE(minutesLeft.toInt(), before + 7);

    // Its PC dies before the second answer.
    m_pc->age(uuid, interruptedAfterSeconds + 10);
    QTRY_COMPARE(cell(uuid, RoomModel::State), QStringLiteral("прерван"));
    QTRY_VERIFY(m_window->finishButton->isEnabled());
    m_messages->answer = [](const MessageLog::Entry &) { return true; };
    QTest::mouseClick(m_window->finishButton, Qt::LeftButton);
    QCOMPARE(m_messages->entries.size(), 1); // the question alone
    // One right of three, the two unanswered ones counted as wrong: 5 × 1 / 3, shown as 1.67 and
    // stored in full.
    const QString grade = numberText(gradeOf(1, 3));
    QTRY_COMPARE(cell(uuid, RoomModel::State), QStringLiteral("завершён, оценка 1.67"));
    QCOMPARE(m_dir->results().size(), 1);
    QCOMPARE(m_dir->results().at(0).at(2), grade);
    // The PC comes back and its program finishes the test as well: res keeps the one row.
    run.answer(rightPlace());
    // With this third answer the run completes on its side, with three right answers and so a
    // better grade than the stored one.
    run.answer(rightPlace());
    QVERIFY(run.isFinished());
    // The stored grade must remain that of one right answer: the first finish counts, and the
    // later one neither adds a row nor changes it.
    store.finish(uuid, run.finishedRow());
    QCOMPARE(m_dir->results().size(), 1);
    QCOMPARE(m_dir->results().at(0).at(2), grade);
}

void TestTestRoom::startRefusesADirectoryWithoutSittings()
{
    QFETCH_GLOBAL(bool, onServer);
    // A directory of its own beside m_dir, without addSittingTables().
    const DataDir bare(engineOf(onServer));
    const QString log = bare.root() + QStringLiteral("/messages.txt");
    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program is a process of its own, out of the MessageLog's reach; this variable names the
    // file in which its messages are then read.
    environment.insert(QStringLiteral("TESTER_MESSAGE_LOG"), log);
    console.setProcessEnvironment(environment);
    // No arguments are given below; the program is started in the directory it is to open.
    console.setWorkingDirectory(bare.root());
    console.start(QStringLiteral(TESTROOM_EXE), {});
    QVERIFY(console.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 1);
    QFile messages(log);
    QVERIFY(messages.open(QIODevice::ReadOnly));
    const QString said = QString::fromUtf8(messages.readAll());
    // An entry begins with the message's title and a tab; the reason follows.
    QVERIFY2(said.startsWith(QStringLiteral("Application Error\t")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("keeps no sittings")), qPrintable(said));
}

// The widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestTestRoom)
#include "tst_testroom.moc"
