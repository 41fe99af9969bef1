// Views and menu items after every action, the name entry, the selection reset and "Выход".
#include "app/processexit.h"
#include "app/ttest.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace driver;

namespace {

// Five lines in the order per-question flag, seconds, per-test flag, minutes, verdict flag. Both
// time flags are 0, so neither the 15 nor the 45 limits a test started with this file.
const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";

// One data directory, one message log and one shown window per test. Members are destroyed in
// reverse order, so the window goes first, while the log and the directory it was built with still
// exist. Keep w the last member.
struct Fixture
{
    // The files have to exist before the window is built, which is why w is a pointer filled in
    // here: a plain member would be constructed before this body runs.
    Fixture()
    {
        dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        w = std::make_unique<TTest>(dir.data());
        w->show();
    }
    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

// Brings a fresh window into one of the navigation states, through the real controls.
void reach(TTest &w, const QString &state)
{
    // A fresh window already stands at the name entry, so there is nothing to do. The "results"
    // and "options" states branch off from here. The others lie on one chain, name, choice, test,
    // finished, and each returns as soon as its own step is done.
    if (state == "name")
        return;
    if (state == "results") {
        choose(ui::find<QAction>(w, "N4"));
        return;
    }
    if (state == "options") {
        choose(ui::find<QAction>(w, "N6"));
        return;
    }
    enterNames(w, "Иванов", "Иван");
    if (state == "choice")
        return;
    chooseTest(w, "Физика", "Механика", "Кинематика");
    click(ui::find<QPushButton>(w, "ok"));
    if (state == "test")
        return;
    // One answer is enough to end the test that Fixture adds.
    answer(w, 1);
    // A misspelt state name matches none of the returns above, runs down the whole chain and fails
    // here. The macro returns from this helper alone, so the caller still carries on with a test
    // already marked as failed.
    QCOMPARE(state, QStringLiteral("finished"));
}

// Performs the single action named by a row of transitions_data(). It expects reach() to have put
// the window where the action makes sense: "ok" needs the choice view, "nextq last" a running test
// whose next answer is its last. An unknown name fails the test instead of passing as an action
// without effect.
void act(TTest &w, const QString &action)
{
    if (action == "ok2 accepted")
        enterNames(w, "Петров", "Пётр");
    else if (action == "ok2 refused")
        enterNames(w, "Петров", " ");
    else if (action == "cancel")
        click(ui::find<QPushButton>(w, "cancel"));
    else if (action == "ok") {
        chooseTest(w, "Физика", "Механика", "Кинематика");
        click(ui::find<QPushButton>(w, "ok"));
    } else if (action == "nextq last")
        answer(w, 2);
    else if (action == "ok3")
        click(ui::find<QPushButton>(w, "ok3"));
    else if (action == "N3")
        choose(ui::find<QAction>(w, "N3"));
    else if (action == "N4")
        choose(ui::find<QAction>(w, "N4"));
    else if (action == "N6")
        choose(ui::find<QAction>(w, "N6"));
    else
        QFAIL(qPrintable("unknown action " + action));
}

// Gives the names of the views not hidden, joined by commas. Exactly one view gives "vid3"; two at
// once would give "vid1,vid3" and none an empty string, so comparing with a single name also
// proves that the other four are hidden.
QString shownView(const TTest &w)
{
    QStringList shown;
    // isHidden() looks at the view's own state, whereas isVisible() also depends on the window
    // around it being shown. noSubjectsAtEntryStillShowsTheChoice() does not call show() on its
    // window and still needs a useful answer.
    for (QGroupBox *view : { ui::find<QGroupBox>(w, "vid1"), ui::find<QGroupBox>(w, "vid2"),
             ui::find<QGroupBox>(w, "vid3"), ui::find<QGroupBox>(w, "vid4"),
             ui::find<QGroupBox>(w, "vid5") })
        if (!view->isHidden())
            shown << view->objectName();
    return shown.join(',');
}

// Encodes the three items in the fixed order N3, N4, N6. With N4 disabled and the others enabled
// the result is "+-+". The menu column of transitions_data() relies on this order.
QString menuState(const TTest &w)
{
    QString state;
    for (QAction *item :
        { ui::find<QAction>(w, "N3"), ui::find<QAction>(w, "N4"), ui::find<QAction>(w, "N6") })
        state += item->isEnabled() ? '+' : '-';
    return state;
}

} // namespace

// Each test drives the window through its real controls and then looks at widgets, quiz state,
// logged messages or files in the data directory. transitions() covers the moves between views
// from a table; the other slots check what a move must clear, keep or store. No state passes from
// one slot to the next, because each builds its own window and data directory.
class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    // A row names the starting state for reach(), the action for act(), and the view and menu
    // expected afterwards. The pattern behind the menu column: the results and options views
    // disable their own item, the names and choice views disable N3, and a test, running or
    // finished, disables all three.
    void transitions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("menu"); // N3, N4, N6: + enabled, - disabled
        QTest::newRow("name: names accepted") << "name"
                                              << "ok2 accepted"
                                              << "vid1"
                                              << "-++";
        QTest::newRow("name: names refused") << "name"
                                             << "ok2 refused"
                                             << "vid3"
                                             << "-++";
        QTest::newRow("choice: cancel") << "choice"
                                        << "cancel"
                                        << "vid3"
                                        << "-++";
        QTest::newRow("choice: start the test") << "choice"
                                                << "ok"
                                                << "vid2"
                                                << "---";
        // The last answer does not leave the test view; ok3 does, as the next row shows.
        QTest::newRow("test: last answer") << "test"
                                           << "nextq last"
                                           << "vid2"
                                           << "---";
        QTest::newRow("finished: ok3") << "finished"
                                       << "ok3"
                                       << "vid3"
                                       << "-++";
        QTest::newRow("name: results") << "name"
                                       << "N4"
                                       << "vid4"
                                       << "+-+";
        QTest::newRow("choice: results") << "choice"
                                         << "N4"
                                         << "vid4"
                                         << "+-+";
        QTest::newRow("options: results") << "options"
                                          << "N4"
                                          << "vid4"
                                          << "+-+";
        QTest::newRow("name: options") << "name"
                                       << "N6"
                                       << "vid5"
                                       << "++-";
        QTest::newRow("choice: options") << "choice"
                                         << "N6"
                                         << "vid5"
                                         << "++-";
        QTest::newRow("results: options") << "results"
                                          << "N6"
                                          << "vid5"
                                          << "++-";
        QTest::newRow("results: back to names") << "results"
                                                << "N3"
                                                << "vid3"
                                                << "-++";
        QTest::newRow("options: back to names") << "options"
                                                << "N3"
                                                << "vid3"
                                                << "-++";
        // From here on the action is an item disabled in the starting state, so the expected view
        // and menu are those of the start.
        QTest::newRow("name: N3 cannot be chosen") << "name"
                                                   << "N3"
                                                   << "vid3"
                                                   << "-++";
        // N3 is disabled here although vid1 is shown and not vid3; the direct way back to the
        // names is cancel.
        QTest::newRow("choice: N3 cannot be chosen") << "choice"
                                                     << "N3"
                                                     << "vid1"
                                                     << "-++";
        QTest::newRow("test: N3 cannot be chosen") << "test"
                                                   << "N3"
                                                   << "vid2"
                                                   << "---";
        QTest::newRow("test: N4 cannot be chosen") << "test"
                                                   << "N4"
                                                   << "vid2"
                                                   << "---";
        QTest::newRow("test: N6 cannot be chosen") << "test"
                                                   << "N6"
                                                   << "vid2"
                                                   << "---";
        QTest::newRow("finished: N4 cannot be chosen") << "finished"
                                                       << "N4"
                                                       << "vid2"
                                                       << "---";
        QTest::newRow("results: N4 cannot be chosen") << "results"
                                                      << "N4"
                                                      << "vid4"
                                                      << "+-+";
        QTest::newRow("options: N6 cannot be chosen") << "options"
                                                      << "N6"
                                                      << "vid5"
                                                      << "++-";
    }

    void transitions()
    {
        QFETCH(QString, from);
        QFETCH(QString, action);
        QFETCH(QString, view);
        QFETCH(QString, menu);
        // Built anew for every row, so a row cannot depend on where an earlier one left the
        // window.
        Fixture f;
        reach(*f.w, from);
        act(*f.w, action);
        QCOMPARE(shownView(*f.w), view);
        QCOMPARE(menuState(*f.w), menu);
        // These four must stay enabled in every state of the table, even during a test when N3, N4
        // and N6 are off. N2 is a whole menu, so its enabled state is read from the action that
        // represents it.
        for (QAction *always :
            { ui::find<QMenu>(*f.w, "N2")->menuAction(), ui::find<QAction>(*f.w, "N5"),
                ui::find<QAction>(*f.w, "N1"), ui::find<QAction>(*f.w, "Merovan1") })
            QVERIFY(always->isEnabled());
    }

    // Checks ok3 on both sides of the last answer: disabled while the question is open, enabled
    // once it is answered. Leaving by it must also hide the two labels.
    void finishedTestEnablesOnlyOk3()
    {
        Fixture f;
        reach(*f.w, "test");
        QVERIFY(!ui::find<QPushButton>(*f.w, "ok3")->isEnabled());
        answer(*f.w, 1);
        QVERIFY(ui::find<QPushButton>(*f.w, "ok3")->isEnabled());
        click(ui::find<QPushButton>(*f.w, "ok3"));
        QVERIFY(ui::find<QLabel>(*f.w, "Label15")->isHidden());
        QVERIFY(ui::find<QLabel>(*f.w, "Label16")->isHidden());
    }

    // A second start that fails at the options file after starting the per-question
    // countdown leaves ok3 enabled from the first test; leaving by it stops the countdown.
    void leavingAfterAFailedStartStopsTheCountdown()
    {
        Fixture f;
        reach(*f.w, "finished");
        // Turns both limits on with 15 seconds and unreadable minutes. The third line has to be 1
        // for the limit on the fourth to matter. This is written after the first test has
        // finished, so that one ran with noLimits.
        f.dir.writeOptions("1\r\n15\r\n1\r\nabc\r\n1\r\n");
        click(ui::find<QPushButton>(*f.w, "ok3"));
        enterNames(*f.w, "Иванов", "Иван");
        chooseTest(*f.w, "Физика", "Механика", "Кинематика");
        // Drops earlier messages, so the comparison below sees exactly those of the failing start.
        f.log.clear();
        click(ui::find<QPushButton>(*f.w, "ok"));
        QCOMPARE(f.log.texts(), QStringList { "'abc' is not a valid integer value." });
        QVERIFY(ui::find<QTimer>(*f.w, "time")->isActive());
        QVERIFY(ui::find<QPushButton>(*f.w, "ok3")->isEnabled());
        click(ui::find<QPushButton>(*f.w, "ok3"));
        QVERIFY(!ui::find<QTimer>(*f.w, "time")->isActive());
        // Twenty ticks are more than the 15 seconds set above, so a countdown still taking one off
        // per tick would run out inside this loop. The single result counted afterwards is that of
        // the first, finished test.
        for (int i = 0; i < 20; ++i)
            ui::tick(*f.w, "time");
        QCOMPARE(f.dir.results().size(), 1);
    }

    // The rule the rows describe: an empty text and a single blank are refused in either field,
    // everything else here passes. Nothing is trimmed first, so two blanks count as a name and
    // blanks around a name are part of it.
    void names_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("firstname");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("first name empty") << "Иванов"
                                          << "" << false;
        QTest::newRow("first name one blank") << "Иванов"
                                              << " " << false;
        QTest::newRow("surname empty") << ""
                                       << "Иван" << false;
        QTest::newRow("surname one blank") << " "
                                           << "Иван" << false;
        QTest::newRow("both empty") << ""
                                    << "" << false;
        QTest::newRow("two blanks each") << "  "
                                         << "  " << true;
        QTest::newRow("blanks around") << "Иванов "
                                       << " Иван" << true;
        // The longest surname that comes through whole; namesAreCutAt25Characters() covers the
        // side beyond it. A Cyrillic letter takes two bytes in UTF-8, so the row also shows that
        // characters are counted and not bytes.
        QTest::newRow("25 characters") << QString(25, QChar(u'Щ')) << "Иван" << true;
    }

    // Acceptance moves the texts unchanged into the quiz state and empties both fields without a
    // message. Refusal does the reverse: the fields keep what was typed and the surname in the
    // quiz state stays empty.
    void names()
    {
        QFETCH(QString, surname);
        QFETCH(QString, firstname);
        QFETCH(bool, accepted);
        Fixture f;
        enterNames(*f.w, surname, firstname);
        if (accepted) {
            QVERIFY(f.log.entries.isEmpty());
            QCOMPARE(quizState(*f.w).surname, surname);
            QCOMPARE(quizState(*f.w).firstname, firstname);
            QCOMPARE(ui::find<QLineEdit>(*f.w, "snam")->text(), QString());
            QCOMPARE(ui::find<QLineEdit>(*f.w, "nam")->text(), QString());
        } else {
            // The whole list is compared, so two bad fields at once, as in the row "both empty",
            // must still give one message.
            QCOMPARE(f.log.texts(), QStringList { "Ошибка:Не хватает данных!" });
            QVERIFY(quizState(*f.w).surname.isEmpty());
            QCOMPARE(ui::find<QLineEdit>(*f.w, "snam")->text(), surname);
            QCOMPARE(ui::find<QLineEdit>(*f.w, "nam")->text(), firstname);
        }
    }

    void namesAreCutAt25Characters()
    {
        Fixture f;
        enterNames(*f.w, QString(30, QChar(u'Ж')), "Иван");
        QCOMPARE(quizState(*f.w).surname, QString(25, QChar(u'Ж')));
    }

    void subjectListIsReadAgainAtEveryEntry()
    {
        Fixture f;
        enterNames(*f.w, "Иванов", "Иван");
        QCOMPARE(ui::find<QComboBox>(*f.w, "plist")->count(), 1);
        // Added while the choice is already on show. The count then goes from 1 to 0 on cancel and
        // to 2 on the next entry, which proves that the directory is read again and that old items
        // are not kept beside the new ones.
        f.dir.addSubject("Химия");
        click(ui::find<QPushButton>(*f.w, "cancel"));
        QCOMPARE(ui::find<QComboBox>(*f.w, "plist")->count(), 0);
        enterNames(*f.w, "Иванов", "Иван");
        QCOMPARE(ui::find<QComboBox>(*f.w, "plist")->count(), 2);
        QCOMPARE(ui::find<QComboBox>(*f.w, "plist")->itemText(1), QStringLiteral("Химия"));
    }

    void noSubjectsAtEntryStillShowsTheChoice()
    {
        // Fixture cannot be used here because it adds a subject; this directory gets no test at
        // all.
        DataDir dir;
        MessageLog log;
        TTest w(dir.data());
        // Building the window may log messages of its own; the check below is about the name entry
        // alone.
        log.clear();
        enterNames(w, "Иванов", "Иван");
        QCOMPARE(log.texts(), QStringList { "Тесты отсутствуют" });
        QCOMPARE(shownView(w), QStringLiteral("vid1"));
        QCOMPARE(ui::find<QComboBox>(w, "plist")->count(), 0);
    }

    void selectionResetPutsTheChoiceBack()
    {
        Fixture f;
        enterNames(*f.w, "Иванов", "Иван");
        typeInto(ui::find<QComboBox>(*f.w, "plist"), "Физика");
        click(ui::find<QPushButton>(*f.w, "choose1"));
        typeInto(ui::find<QComboBox>(*f.w, "tlist"), "Механика");
        // Shows that choose1 really filled the second list. Without this, the count of 0 after
        // cancel would prove nothing.
        QCOMPARE(ui::find<QComboBox>(*f.w, "tlist")->count(), 1);
        click(ui::find<QPushButton>(*f.w, "cancel"));
        for (QComboBox *list : { ui::find<QComboBox>(*f.w, "plist"),
                 ui::find<QComboBox>(*f.w, "tlist"), ui::find<QComboBox>(*f.w, "nlist") }) {
            // Items and shown text are checked apart, since an empty list does not by itself mean
            // an empty text.
            QCOMPARE(list->count(), 0);
            QCOMPARE(list->currentText(), QString());
        }
        // The choice is back at its first step: subject list and its button enabled, everything
        // that depends on a chosen subject disabled.
        QVERIFY(ui::find<QComboBox>(*f.w, "plist")->isEnabled());
        QVERIFY(ui::find<QPushButton>(*f.w, "choose1")->isEnabled());
        // The element type is spelled out because the list mixes combo boxes and buttons, from
        // which the compiler could not deduce a common pointer type.
        for (QWidget *off : std::initializer_list<QWidget *> { ui::find<QComboBox>(*f.w, "tlist"),
                 ui::find<QPushButton>(*f.w, "choose2"), ui::find<QComboBox>(*f.w, "nlist"),
                 ui::find<QPushButton>(*f.w, "choose3"), ui::find<QPushButton>(*f.w, "ok") })
            QVERIFY(!off->isEnabled());
        // Cancel resets the selection but not the person: the confirmed first name is still in the
        // quiz state.
        QCOMPARE(quizState(*f.w).firstname, QStringLiteral("Иван"));
    }

    // The names are typed but not confirmed. Going to the results and back must not bring them up
    // again.
    void unconfirmedNamesAreEmptiedOnTheWayBack()
    {
        Fixture f;
        typeText(ui::find<QLineEdit>(*f.w, "snam"), "Сидоров");
        typeText(ui::find<QLineEdit>(*f.w, "nam"), "Сидор");
        choose(ui::find<QAction>(*f.w, "N4"));
        choose(ui::find<QAction>(*f.w, "N3"));
        QCOMPARE(ui::find<QLineEdit>(*f.w, "snam")->text(), QString());
        QCOMPARE(ui::find<QLineEdit>(*f.w, "nam")->text(), QString());
    }

    void exitDuringATestEndsWithCodeZeroAndStoresNothing()
    {
        Fixture f;
        reach(*f.w, "test");
        struct Ended
        {
            int code;
        };
        // A real exit would end the test program. The replacement throws instead, so that, as with
        // an exit, control does not return to the code that asked for it, and the code arrives in
        // the catch below.
        processexit::setEnding([](int code) { throw Ended { code }; });
        // Differs from the expected 0, so the check fails if the menu item never asks for an exit.
        int code = -1;
        try {
            driver::choose(ui::find<QAction>(*f.w, "N5"));
        } catch (const Ended &ended) {
            code = ended.code;
        }
        // Has to come before the checks: a failing check returns at once and would leave the
        // throwing replacement in place for whatever runs later.
        processexit::setEnding({});
        QCOMPARE(code, 0);
        // The broken-off test must leave no result, and the options file must still hold the bytes
        // the fixture wrote.
        QVERIFY(f.dir.results().isEmpty());
        QCOMPARE(f.dir.readOptions(), noLimits);
    }
};

// Creates the QApplication that widgets need and runs the private slots in the order of their
// declaration.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
