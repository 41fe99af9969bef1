// The console over a room whose server grades: the room's options shown and changed there,
// one more attempt, a sitting moved to another seat, and the seat beside the PC's own claim.
#include "catalogue/database.h"
#include "catalogue/gradingserver.h"
#include "catalogue/roomoptions.h"
#include "catalogue/roomwatch.h"
#include "room/room.h"
#include "support/messagelog.h"
#include "support/pgcluster.h"
#include "support/roomserver.h"
#include "testroom/roomoptionsdialog.h"
#include "testroom/roomwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <memory>

namespace {

constexpr int testid = 1;
constexpr int questions = 2;

QList<QStringList> rowsOf(const PgConnection &connection, const QString &statement)
{
    QSqlQuery query = call(connection, statement, {});
    QList<QStringList> rows;
    while (query.next())
        rows << QStringList { query.value(0).toString(), query.value(1).toString() };
    return rows;
}

void fillCatalogue(const PgConnection &admin)
{
    admin.exec("insert into predmet (ID, name) values (1, 'Математика')");
    admin.exec("insert into tema (ID, id_p, name) values (1, 1, 'Дроби')");
    admin.exec("insert into nazvanie (ID, id_t, name) values (1, 1, 'Сложение')");
    for (int number = 1; number <= questions; ++number) {
        admin.exec("insert into vopros (id, id_t, number, name, wright) values (:id, 1, :id, "
                   "'Вопрос', 1)",
            { { "id", number } });
        admin.exec("insert into otvet (Id_v, name) values (:id, 'а')", { { "id", number } });
    }
}

} // namespace

class TestRoomConsole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void optionsShownAndChangedThere();
    void anotherAttemptLetsExactlyOneThrough();
    void movedToANamedSeatOrAny_data();
    void movedToANamedSeatOrAny();
    void pcColumnShowsTheSeatAndOnlyADifferingClaim();
    void timeLeftCountsTheTimeLostToAnOutage();
    void fitsASmallScreen();
    void stalledNotificationsReadAfreshAtMostEvery5s();
    void aHeldNotificationHidesNoOtherAnswer();

private:
    void openConsole();
    // A begin from a PC's role, which gives the host name it likes.
    QString begin(const QString &pc, const QString &surname, const QString &host) const;
    // Whether the PC's role may begin another sitting of the person now.
    bool mayBegin(const QString &pc, const QString &surname) const;
    void interrupt(const QString &uuid) const;
    // A PC's answer to a question that ran out of time.
    void timeOut(const QString &pc, const QString &uuid, int question) const;
    void choose(const QString &uuid);
    int rowOf(const QString &uuid) const;
    QString cell(const QString &uuid, int column, int role = Qt::DisplayRole) const;
    QString lastLogAction() const;

    std::unique_ptr<RoomServer> m_server;
    std::unique_ptr<PgConnection> m_admin;
    std::unique_ptr<MessageLog> m_messages;
    std::unique_ptr<Room> m_room;
    std::unique_ptr<RoomWindow> m_window;
};

void TestRoomConsole::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestRoomConsole::init()
try {
    m_server = std::make_unique<RoomServer>();
    m_admin = std::make_unique<PgConnection>(m_server->admin());
    fillCatalogue(*m_admin);
    m_messages = std::make_unique<MessageLog>();
    QFile::remove(RoomWindow::settingsFile());
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestRoomConsole::cleanup()
{
    m_window.reset();
    m_room.reset();
    m_messages.reset();
    m_admin.reset();
    m_server.reset();
    QFile::remove(RoomWindow::settingsFile());
}

void TestRoomConsole::openConsole()
{
    m_room = std::make_unique<Room>(m_server->dataDir());
    m_window = std::make_unique<RoomWindow>(*m_room);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QString TestRoomConsole::begin(const QString &pc, const QString &surname, const QString &host) const
{
    const PgConnection seat(m_server->pc(pc));
    QSqlQuery begun = call(seat, grading::beginCall,
        { QUuid::createUuid().toString(QUuid::WithoutBraces), surname, QStringLiteral("Анна"),
            QStringLiteral("Математика"), QStringLiteral("Дроби"), QStringLiteral("Сложение"),
            testid, host, questions, QStringLiteral("plan"), 0.0, 0.0 });
    if (!begun.next())
        throw PgError(QStringLiteral("the begin returned no row"));
    return begun.value(0).toString();
}

bool TestRoomConsole::mayBegin(const QString &pc, const QString &surname) const
{
    try {
        begin(pc, surname, pc);
        return true;
    } catch (const PgError &e) {
        if (!QString::fromUtf8(e.what()).contains(QStringLiteral("attempt")))
            throw;
        return false;
    }
}

void TestRoomConsole::interrupt(const QString &uuid) const
{
    call(*m_admin, "update sitting set seen = now() - interval '40 seconds' where uuid = ?::uuid",
        { uuid });
}

void TestRoomConsole::timeOut(const QString &pc, const QString &uuid, int question) const
{
    call(PgConnection(m_server->pc(pc)), grading::answerCall,
        { uuid, question, QVariant(QMetaType::fromType<qint64>()),
            QVariant(QMetaType::fromType<int>()) });
}

int TestRoomConsole::rowOf(const QString &uuid) const
{
    const QAbstractItemModel *shown = m_window->table->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        if (shown->index(row, 0).data(RoomModel::UuidRole).toString() == uuid)
            return row;
    return -1;
}

QString TestRoomConsole::cell(const QString &uuid, int column, int role) const
{
    const int row = rowOf(uuid);
    return row < 0 ? QString() : m_window->table->model()->index(row, column).data(role).toString();
}

void TestRoomConsole::choose(const QString &uuid)
{
    QTRY_VERIFY(rowOf(uuid) >= 0);
    const QModelIndex index = m_window->table->model()->index(rowOf(uuid), 0);
    QTest::mouseClick(m_window->table->viewport(), Qt::LeftButton, {},
        m_window->table->visualRect(index).center());
    QCOMPARE(m_window->currentSitting(), uuid);
}

QString TestRoomConsole::lastLogAction() const
{
    const QAbstractItemModel *log = m_window->logView->model();
    return log->rowCount() ? log->index(log->rowCount() - 1, ActionLog::Action).data().toString()
                           : QString();
}

// The room's options as its server keeps them, in a line; the dialog changes them on the
// server as the teacher's, logged, and the next begin runs by them whatever the PC asks.
// Cancelling, or saving them unchanged, changes and logs nothing.
void TestRoomConsole::optionsShownAndChangedThere()
try {
    openConsole();
    auto *bar = m_window->findChild<QWidget *>(QStringLiteral("roomBar"));
    QVERIFY(bar && bar->isVisible());
    // Whole in its tooltip, and as far as the window's width goes on the line.
    auto *shown = m_window->findChild<QLabel *>(QStringLiteral("options"));
    QVERIFY(!shown->text().isEmpty());
    QVERIFY(shown->toolTip().startsWith(shown->text().chopped(1)));
    QCOMPARE(shown->toolTip(),
        QStringLiteral(
            "Тренировка · На вопрос: 15 с · На тест: нет · Верно/неверно: видно · Попыток: "
            "любое число"));

    // The dialog shown, or null.
    const auto openDialog = [&] {
        QTest::mouseClick(
            m_window->findChild<QPushButton *>(QStringLiteral("changeOptions")), Qt::LeftButton);
        RoomOptionsDialog *dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = m_window->findChild<RoomOptionsDialog *>(QStringLiteral("roomOptions"));
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    };
    const auto press = [](QDialog *dialog, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
    };
    RoomOptionsDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("questionLimit"))->isChecked());
    QVERIFY(!dialog->findChild<QSpinBox *>(QStringLiteral("testMinutes"))->isEnabled());
    dialog->findChild<QCheckBox *>(QStringLiteral("testLimit"))->setChecked(true);
    dialog->findChild<QSpinBox *>(QStringLiteral("testMinutes"))->setValue(20);
    press(dialog, QDialogButtonBox::Cancel);
    QTRY_VERIFY(!m_window->findChild<RoomOptionsDialog *>());
    dialog = openDialog();
    QVERIFY(dialog);
    press(dialog, QDialogButtonBox::Ok);
    QTRY_VERIFY(!m_window->findChild<RoomOptionsDialog *>());
    QCOMPARE(m_window->logView->model()->rowCount(), 0);

    dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QSpinBox *>(QStringLiteral("testMinutes"))->isEnabled());
    dialog->findChild<QCheckBox *>(QStringLiteral("testLimit"))->setChecked(true);
    QVERIFY(dialog->findChild<QSpinBox *>(QStringLiteral("testMinutes"))->isEnabled());
    dialog->findChild<QSpinBox *>(QStringLiteral("testMinutes"))->setValue(20);
    dialog->findChild<QSpinBox *>(QStringLiteral("questionSeconds"))->setValue(40);
    // Switched off, its number is kept for the next time it is switched on.
    dialog->findChild<QCheckBox *>(QStringLiteral("questionLimit"))->setChecked(false);
    dialog->findChild<QCheckBox *>(QStringLiteral("showVerdict"))->setChecked(false);
    dialog->findChild<QCheckBox *>(QStringLiteral("attemptsLimit"))->setChecked(true);
    dialog->findChild<QSpinBox *>(QStringLiteral("attempts"))->setValue(2);
    dialog->findChild<QCheckBox *>(QStringLiteral("exam"))->setChecked(true);
    press(dialog, QDialogButtonBox::Ok);
    QTRY_VERIFY(!m_window->findChild<RoomOptionsDialog *>());
    QVERIFY2(m_messages->entries.isEmpty(), qPrintable(m_messages->texts().join('\n')));

    const QString said = QStringLiteral(
        "Экзамен · На вопрос: нет · На тест: 20 мин · Верно/неверно: скрыто · Попыток: 2 в день");
    QCOMPARE(shown->toolTip(), said);
    const Database teacher(m_server->dataDir(), {}, Database::Access::Read);
    QCOMPARE(roomoptions::read(teacher), std::optional(QStringList { "0", "40", "1", "20", "0" }));
    QCOMPARE(rowsOf(*m_admin, "select attempts, exam from room_option"),
        (QList<QStringList> { { "2", "true" } }));
    QCOMPARE(rowsOf(*m_admin, "select action, detail from sitting_action"),
        (QList<QStringList> { { "options", said } }));
    QCOMPARE(rowsOf(*m_admin, "select who, sitting from sitting_action"),
        (QList<QStringList> { { Room::who(), QString() } }));
    QCOMPARE(lastLogAction(), QStringLiteral("изменены правила класса"));
    dialog = openDialog();
    QVERIFY(dialog);
    const auto *seconds = dialog->findChild<QSpinBox *>(QStringLiteral("questionSeconds"));
    QVERIFY(!seconds->isEnabled());
    QCOMPARE(seconds->value(), 40);
    press(dialog, QDialogButtonBox::Cancel);

    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Белова"), "pc1");
    QCOMPARE(rowsOf(*m_admin,
                 QStringLiteral("select question_seconds, test_minutes from sitting where uuid "
                                "= '%1'")
                     .arg(uuid)),
        (QList<QStringList> { { "0", "20" } }));
    // In exam mode the answer tells the PC nothing of right or wrong.
    QSqlQuery answered = call(PgConnection(m_server->pc("pc1")), grading::answerCall,
        { uuid, 1, QVariant(QMetaType::fromType<qint64>()), QVariant(QMetaType::fromType<int>()) });
    QVERIFY(answered.next());
    QVERIFY(answered.isNull(0));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// Attempts limited to one a day: the abandoned sitting counts, and the teacher's one more,
// for the chosen sitting's person and test, lets exactly one more begin through, logged.
void TestRoomConsole::anotherAttemptLetsExactlyOneThrough()
try {
    roomoptions::setAttempts(Database(m_server->dataDir(), {}, Database::Access::Write), 1);
    const QString first = begin(QStringLiteral("pc1"), QStringLiteral("Белов"), "pc1");
    call(PgConnection(m_server->pc("pc1")), grading::abandonCall, { first });
    QVERIFY(!mayBegin(QStringLiteral("pc1"), QStringLiteral("Белов")));
    openConsole();
    auto *another = m_window->findChild<QPushButton *>(QStringLiteral("anotherAttempt"));
    choose(first);
    QVERIFY(another->isEnabled());
    QTest::mouseClick(another, Qt::LeftButton);
    QVERIFY2(m_messages->entries.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(lastLogAction(), QStringLiteral("разрешена ещё попытка"));
    QCOMPARE(m_window->logView->model()->index(0, ActionLog::Detail).data().toString(),
        QStringLiteral("Белов Анна, тест 1"));

    QVERIFY(mayBegin(QStringLiteral("pc2"), QStringLiteral("Белов")));
    QVERIFY(!mayBegin(QStringLiteral("pc2"), QStringLiteral("Белов")));
} catch (const PgError &e) {
    QFAIL(e.what());
}

void TestRoomConsole::movedToANamedSeatOrAny_data()
{
    QTest::addColumn<QString>("to"); // a PC's name, or "*" for any seat
    QTest::addColumn<QString>("shown"); // the PC column once moved

    QTest::newRow("named") << "pc2"
                           << "pc2 (назвался pc1)";
    QTest::newRow("any") << "*"
                         << "любой (назвался pc1)";
}

// Only an interrupted sitting moves. Until it does, the other seat is refused it; once moved
// there, or to any seat, the other seat resumes it; the move shows in its PC column and in
// the log.
void TestRoomConsole::movedToANamedSeatOrAny()
try {
    QFETCH(QString, to);
    QFETCH(QString, shown);
    const QString seat = to == "*" ? to : m_server->pcRole(to);
    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Орлова"), "pc1");
    openConsole();
    auto *move = m_window->findChild<QPushButton *>(QStringLiteral("move"));
    choose(uuid);
    QVERIFY(!move->isEnabled()); // its PC still refreshes it
    interrupt(uuid);
    QTRY_COMPARE(cell(uuid, RoomModel::State), QStringLiteral("прерван"));
    const PgConnection pc2(m_server->pc("pc2"));
    const QVariantList person = { QStringLiteral("Орлова"), QStringLiteral("Анна"), testid };
    QVERIFY_THROWS_EXCEPTION(PgError, call(pc2, grading::interruptedCall, person));

    QTRY_VERIFY(move->isEnabled());
    QTest::mouseClick(move, Qt::LeftButton);
    auto *seats = m_window->findChild<QMenu *>(QStringLiteral("seats"));
    QTRY_VERIFY(seats->isVisible());
    QStringList offered;
    for (const QAction *action : seats->actions())
        offered << action->text();
    QCOMPARE(offered,
        (QStringList { QStringLiteral("На любой компьютер"), QStringLiteral("На pc1"),
            QStringLiteral("На pc2") }));
    const QString chosen = to == "*" ? offered.at(0) : QStringLiteral("На %1").arg(to);
    for (QAction *action : seats->actions())
        if (action->text() == chosen)
            action->trigger();
    seats->hide();
    QVERIFY2(m_messages->entries.isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(cell(uuid, RoomModel::Host), shown);
    QCOMPARE(lastLogAction(), QStringLiteral("перенесён на другой компьютер"));
    QCOMPARE(rowsOf(*m_admin, "select action, detail from sitting_action"),
        (QList<QStringList> { { "moved",
            to == "*" ? QStringLiteral("на любой компьютер")
                      : QStringLiteral("на компьютер %1").arg(seat) } }));

    QSqlQuery resumed = call(pc2, grading::interruptedCall, person);
    QVERIFY(resumed.next());
    QCOMPARE(resumed.value(0).toString(), uuid);
    QTRY_COMPARE(cell(uuid, RoomModel::Host), QStringLiteral("pc2 (назвался pc1)"));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// The seat is the server's word; the host name is what the PC says of itself, shown only
// where it differs, and then as the PC's claim.
void TestRoomConsole::pcColumnShowsTheSeatAndOnlyADifferingClaim()
try {
    const QString role = m_server->pcRole("pc1");
    const QString named = begin(QStringLiteral("pc1"), QStringLiteral("Белова"), "pc1");
    const QString byRole = begin(QStringLiteral("pc1"), QStringLiteral("Зайцева"), role);
    const QString spoofed = begin(QStringLiteral("pc1"), QStringLiteral("Орлова"), "pc02");
    const QString longClaim = begin(QStringLiteral("pc1"), QStringLiteral("Ершова"),
        QStringLiteral("pc02-in-the-other-room-by-the-window"));
    openConsole();
    QTRY_VERIFY(rowOf(longClaim) >= 0);
    for (const QString &honest : { named, byRole }) {
        QCOMPARE(cell(honest, RoomModel::Host), QStringLiteral("pc1"));
        QCOMPARE(cell(honest, RoomModel::Host, Qt::ToolTipRole), QString());
    }
    QCOMPARE(cell(spoofed, RoomModel::Host), QStringLiteral("pc1 (назвался pc02)"));
    QCOMPARE(cell(spoofed, RoomModel::Host, Qt::ToolTipRole),
        QStringLiteral("Тест ведёт компьютер pc1 (роль %1); имя «pc02» компьютер назвал сам")
            .arg(role));
    // However long the claim, the column stays narrow; the tooltip holds it whole.
    QCOMPARE(cell(longClaim, RoomModel::Host), QStringLiteral("pc1 (назвался pc02-in-the-oth…)"));
    QVERIFY(cell(longClaim, RoomModel::Host, Qt::ToolTipRole)
                .contains(QStringLiteral("«pc02-in-the-other-room-by-the-window»")));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A PC cut off from the server for 100 s: its sitting's deadline moves by them on the
// server, and the console's time left with it.
void TestRoomConsole::timeLeftCountsTheTimeLostToAnOutage()
try {
    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Белова"), "pc1");
    call(*m_admin,
        "update sitting set test_minutes = 20, started = now(), "
        "seen = now() - interval '100 seconds' where uuid = ?::uuid",
        { uuid });
    call(PgConnection(m_server->pc("pc1")), grading::heartbeatCall, { uuid });
    openConsole();
    QTRY_VERIFY(rowOf(uuid) >= 0);
    const QString left = cell(uuid, RoomModel::TimeLeft);
    QVERIFY2(left.startsWith(QStringLiteral("21:")), qPrintable(left));
} catch (const PgError &e) {
    QFAIL(e.what());
}

// On a screen of 1024 × 768 the room's bar is whole beside the rest: its buttons at their
// full width, at the window's first size and at its smallest.
void TestRoomConsole::fitsASmallScreen()
try {
    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Константинопольская"),
        QStringLiteral("a-rather-long-host-name"));
    openConsole();
    choose(uuid);
    const QRect screen = m_window->screen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1024, 768));
    QVERIFY2(screen.contains(m_window->frameGeometry()),
        qPrintable(QStringLiteral("%1 × %2, at least %3 × %4")
                       .arg(m_window->width())
                       .arg(m_window->height())
                       .arg(m_window->minimumSizeHint().width())
                       .arg(m_window->minimumSizeHint().height())));
    for (const QSize size : { m_window->size(), m_window->minimumSizeHint() }) {
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        QVERIFY(screen.size().boundedTo(size) == size);
        const QWidget *bar = m_window->findChild<QWidget *>(QStringLiteral("roomBar"));
        QList<const QPushButton *> buttons
            = { m_window->extraButton, m_window->finishButton, m_window->exportButton };
        for (const char *name : { "anotherAttempt", "move", "changeOptions" })
            buttons << bar->findChild<QPushButton *>(QString::fromLatin1(name));
        for (const QPushButton *button : buttons) {
            const QRect place(button->mapTo(m_window.get(), QPoint()), button->size());
            QVERIFY2(
                button->width() >= button->sizeHint().width() && m_window->rect().contains(place),
                qPrintable(button->text()));
        }
    }
} catch (const PgError &e) {
    QFAIL(e.what());
}

QTEST_MAIN(TestRoomConsole)
// Notifications that a listener in another database holds up: the console reads the day
// afresh, at most every 5 s while they stall, and so shows each new answer; once the queue
// empties, the notifications come again and the reading afresh stops.
void TestRoomConsole::stalledNotificationsReadAfreshAtMostEvery5s()
try {
    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Белова"), "pc1");
    openConsole();
    QTRY_VERIFY(rowOf(uuid) >= 0);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> reads;
    connect(&m_room->sittings(), &QAbstractItemModel::modelReset, this,
        [&] { reads << clock.elapsed(); });
    // The flood names no sitting: skipped, and said once.
    const QRegularExpression skipped(
        QStringLiteral("skipped a notification that names no sitting"));
    QTest::ignoreMessage(QtWarningMsg, skipped);
    QTest::failOnWarning(skipped);
    const StalledQueue stalled(*m_server, QStringLiteral("pc2"));
    constexpr int withinMs = RoomWatch::afreshMs + 2 * RoomWatch::checkMs;
    for (int question = 1; question <= questions; ++question) {
        timeOut(QStringLiteral("pc1"), uuid, question);
        QTRY_COMPARE_WITH_TIMEOUT(cell(uuid, RoomModel::Answered),
            QStringLiteral("%1 из %2").arg(question).arg(questions), withinMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(reads.size() >= 3, 2 * withinMs);
    for (qsizetype i = 1; i < reads.size(); ++i)
        QVERIFY2(reads.at(i) - reads.at(i - 1) >= RoomWatch::afreshMs,
            qPrintable(
                QStringLiteral("read afresh %1 ms apart").arg(reads.at(i) - reads.at(i - 1))));

    stalled.release();
    // The queue empties as the listener's server process reads it, which a busy machine
    // delays by seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!stalled.pastTheShare(), 30000);
    const qsizetype readsStalled = reads.size();
    const QString next = begin(QStringLiteral("pc1"), QStringLiteral("Орлова"), "pc1");
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(next) >= 0, 2000);
    QTest::qWait(RoomWatch::afreshMs + RoomWatch::checkMs);
    QCOMPARE(reads.size(), readsStalled);
} catch (const PgError &e) {
    QFAIL(e.what());
}

// A PC's calls notify at most every quarter of a second: one that keeps its call's
// transaction open keeps that quarter's notification with it. The console still shows
// another PC's answer of that quarter within 2 s.
void TestRoomConsole::aHeldNotificationHidesNoOtherAnswer()
try {
    const QString held = begin(QStringLiteral("pc2"), QStringLiteral("Белов"), "pc2");
    const QString uuid = begin(QStringLiteral("pc1"), QStringLiteral("Белова"), "pc1");
    openConsole();
    QTRY_VERIFY(rowOf(held) >= 0 && rowOf(uuid) >= 0);
    QTest::qWait(RoomWatch::noticeEveryMs);
    const PgConnection holder(m_server->pc("pc2"));
    QVERIFY(holder.db().transaction());
    call(holder, grading::heartbeatCall, { held });
    timeOut(QStringLiteral("pc1"), uuid, 1);
    QTRY_COMPARE_WITH_TIMEOUT(cell(uuid, RoomModel::Answered), QStringLiteral("1 из 2"), 2000);
    QVERIFY(holder.db().rollback());
} catch (const PgError &e) {
    QFAIL(e.what());
}

#include "tst_roomconsole.moc"
