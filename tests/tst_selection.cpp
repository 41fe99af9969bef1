// The three-step choice of subject, topic and test.
#include "app/ttest.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace driver;

namespace {

// Which of the choice view's controls are enabled, in a fixed order:
// plist choose1 tlist choose2 nlist choose3 ok cancel.
QString enabledState(const TTest &w)
{
    QString state;
    // The order here must match the position of each sign in the state strings below; moving a
    // control shifts the meaning of all of them.
    for (QWidget *c : std::initializer_list<QWidget *> { ui::find<QComboBox>(w, "plist"),
             ui::find<QPushButton>(w, "choose1"), ui::find<QComboBox>(w, "tlist"),
             ui::find<QPushButton>(w, "choose2"), ui::find<QComboBox>(w, "nlist"),
             ui::find<QPushButton>(w, "choose3"), ui::find<QPushButton>(w, "ok"),
             ui::find<QPushButton>(w, "cancel") })
        state += c->isEnabled() ? '+' : '-';
    return state;
}

// Reads the texts in list order and keeps duplicates, so tests can count equal names and search
// for their position.
QStringList itemsOf(QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Each string marks one step, with + for an enabled control. Here plist, choose1 and cancel are
// on; the next two strings move the enabled pair on to tlist with choose2, then nlist with
// choose3. At the end ok and cancel remain.
const QString chooseSubject = "++-----+";
const QString chooseTopic = "--++---+";
const QString chooseTestState = "----++-+";
const QString ready = "------++";

} // namespace

// Walks the choice from subject to topic to test through the real widgets, then compares three
// things: which controls are enabled, what quizState holds and which messages were logged. Qt Test
// calls init and cleanup around each test function and each data row, so a row that changes the
// data can't affect the next.
class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    // Builds one path that works, Физика, Механика, Кинематика with a single question, and a dead
    // end at each level: a subject without topics, a topic without tests and a test without
    // questions. The failure rows rely on these names.
    void init()
    {
        dir = std::make_unique<DataDir>();
        const int physics = dir->addSubject("Физика");
        const int mechanics = dir->addTopic(physics, "Механика");
        kinematicsId = dir->addTest(mechanics, "Кинематика");
        dir->addQuestion(kinematicsId, 1, "Что такое скорость?", 1, { "a", "b", "c" });
        dir->addTest(mechanics, "Пустой тест");
        dir->addTopic(physics, "Оптика");
        dir->addSubject("Пустой предмет");
        log = std::make_unique<MessageLog>();
        w = std::make_unique<TTest>(dir->data());
        w->show();
        enterNames(*w, "Иванов", "Иван");
    }

    void cleanup()
    {
        // Takes things down in the reverse of the order in init, so the window goes while the log
        // and its data folder still exist.
        w.reset();
        log.reset();
        dir.reset();
    }

    void viewStatesOfASuccessfulChoice()
    {
        QCOMPARE(enabledState(*w), chooseSubject);
        typeInto(ui::find<QComboBox>(*w, "plist"), "Физика");
        click(ui::find<QPushButton>(*w, "choose1"));
        QCOMPARE(enabledState(*w), chooseTopic);
        QCOMPARE(itemsOf(ui::find<QComboBox>(*w, "tlist")), (QStringList { "Механика", "Оптика" }));
        // The list is filled but no entry is preselected, so the second step needs a pick or typed
        // text first.
        QCOMPARE(ui::find<QComboBox>(*w, "tlist")->currentText(), QString());
        ui::find<QComboBox>(*w, "tlist")->setCurrentIndex(0); // picked from the drop-down
        click(ui::find<QPushButton>(*w, "choose2"));
        QCOMPARE(enabledState(*w), chooseTestState);
        QCOMPARE(itemsOf(ui::find<QComboBox>(*w, "nlist")),
            (QStringList { "Кинематика", "Пустой тест" }));
        typeInto(ui::find<QComboBox>(*w, "nlist"), "Кинематика");
        click(ui::find<QPushButton>(*w, "choose3"));
        QCOMPARE(enabledState(*w), ready);
        QVERIFY(log->entries.isEmpty());
        QCOMPARE(quizState(*w).subject, QStringLiteral("Физика"));
        QCOMPARE(quizState(*w).topic, QStringLiteral("Механика"));
        QCOMPARE(quizState(*w).testname, QStringLiteral("Кинематика"));
        QCOMPARE(quizState(*w).testid, kinematicsId);
        // The count equals the single question that init added to this test.
        QCOMPARE(quizState(*w).reccount, 1);
    }

    void failures_data()
    {
        QTest::addColumn<int>("step"); // the step that fails, 1..3
        QTest::addColumn<QString>("text"); // typed into that step's list
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // subject/topic/testname after the click
        QTest::addColumn<int>("reccount"); // -1: as before the click
        const QString noSubject = "Ошибка:Тесты на такой предмет отсутствуют!";
        const QString noTopic = "Ошибка:Тесты на такую тему отсутствуют!";
        const QString noQuestions = "Ошибка:Вопросы с таким названием теста отсутствуют!";
        const QString missing = "Ошибка:Не хватает данных!";
        // An empty text or a single blank counts as missing data and isn't stored, whereas two
        // blanks pass that check, are stored and fail only in the lookup.
        QTest::newRow("subject empty") << 1 << "" << missing << "" << -1;
        QTest::newRow("subject one blank") << 1 << " " << missing << "" << -1;
        QTest::newRow("subject two blanks") << 1 << "  " << noSubject << "  " << -1;
        QTest::newRow("subject unknown") << 1 << "Химия" << noSubject << "Химия" << -1;
        // The subject exists but has no topics, so the message is that of an unknown subject while
        // reccount becomes 0. For an unknown name reccount keeps its old value, hence -1 in those
        // rows.
        QTest::newRow("subject without topics")
            << 1 << "Пустой предмет" << noSubject << "Пустой предмет" << 0;
        // Names match by exact case: the lower-case spelling finds nothing although Физика exists.
        QTest::newRow("subject other case") << 1 << "физика" << noSubject << "физика" << -1;
        QTest::newRow("topic empty") << 2 << "" << missing << "" << -1;
        QTest::newRow("topic unknown") << 2 << "Термодинамика" << noTopic << "Термодинамика" << -1;
        QTest::newRow("topic without tests") << 2 << "Оптика" << noTopic << "Оптика" << 0;
        QTest::newRow("test one blank") << 3 << " " << missing << "" << -1;
        QTest::newRow("test unknown") << 3 << "Динамика" << noQuestions << "Динамика" << -1;
        QTest::newRow("test without questions")
            << 3 << "Пустой тест" << noQuestions << "Пустой тест" << 0;
    }

    // After a failed step only the stored text (and, where the lookup found a row with
    // nothing under it, reccount) has changed; lists, texts and enabled states are as before.
    void failures()
    {
        QFETCH(int, step);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(int, reccount);
        // Lists and buttons share one index, step - 1, so step 2 uses tlist with choose2.
        QComboBox *lists[] = { ui::find<QComboBox>(*w, "plist"), ui::find<QComboBox>(*w, "tlist"),
            ui::find<QComboBox>(*w, "nlist") };
        QPushButton *buttons[] = { ui::find<QPushButton>(*w, "choose1"),
            ui::find<QPushButton>(*w, "choose2"), ui::find<QPushButton>(*w, "choose3") };
        const QString before[] = { "Физика", "Механика" };
        // Completes the steps before the failing one with valid names: step 3 first chooses Физика
        // and Механика, while step 1 skips the loop.
        for (int s = 1; s < step; ++s) {
            typeInto(lists[s - 1], before[s - 1]);
            click(buttons[s - 1]);
        }
        // The snapshots are taken after the preparing steps, so that the comparisons below show
        // only what the failing click changed.
        const int testidBefore = quizState(*w).testid;
        const int reccountBefore = quizState(*w).reccount;
        const QString state = enabledState(*w);
        QStringList itemsBefore[3];
        for (int i = 0; i < 3; ++i)
            itemsBefore[i] = itemsOf(lists[i]);
        log->clear();

        typeInto(lists[step - 1], text);
        click(buttons[step - 1]);

        QCOMPARE(log->texts(), QStringList { message });
        // Picks the stored field that belongs to the step, so step 3 compares testname.
        const QString *storedField[]
            = { &quizState(*w).subject, &quizState(*w).topic, &quizState(*w).testname };
        QCOMPARE(*storedField[step - 1], stored);
        QCOMPARE(quizState(*w).reccount, reccount < 0 ? reccountBefore : reccount);
        QCOMPARE(quizState(*w).testid, testidBefore);
        QCOMPARE(enabledState(*w), state);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(itemsOf(lists[i]), itemsBefore[i]);
        QCOMPARE(lists[step - 1]->currentText(), text);

        // The step can be tried again with another text.
        typeInto(lists[step - 1], QStringList { "Физика", "Механика", "Кинематика" }[step - 1]);
        // The log isn't cleared before this second try, so finding the same single message proves
        // that the valid text raised no new one.
        click(buttons[step - 1]);
        QCOMPARE(log->texts(), QStringList { message });
        QVERIFY(enabledState(*w) != state);
    }

    void engineErrorKeepsTheStoredText()
    {
        // The first window is destroyed before the file is removed, and a new one is built on the
        // folder without it. The log stays in place to catch the error.
        w.reset();
        dir->removeFile("tema.db");
        w = std::make_unique<TTest>(dir->data());
        enterNames(*w, "Иванов", "Иван");
        typeInto(ui::find<QComboBox>(*w, "plist"), "Физика");
        click(ui::find<QPushButton>(*w, "choose1"));
        QCOMPARE(log->entries.size(), 1);
        QCOMPARE(log->entries[0].kind, messages::Kind::Error);
        QCOMPARE(log->entries[0].text, databaseErrorBox("no such table: tema"));
        // The typed subject is kept even though the query failed, and the view stays at the first
        // step.
        QCOMPARE(quizState(*w).subject, QStringLiteral("Физика"));
        QCOMPARE(enabledState(*w), chooseSubject);
    }

    // Two subjects share a topic name and two topics share a test name: each choice leads
    // to its own tests and questions, and the stored names belong together.
    void lookupsStayInsideTheChosenSubjectAndTopic()
    {
        const int history = dir->addSubject("История");
        const int intro = dir->addTopic(history, "Механика");
        const int other = dir->addTest(intro, "Кинематика");
        dir->addQuestion(other, 1, "Когда?", 2, { "x", "y", "z" });
        const int ancient = dir->addTopic(history, "Древний мир");
        const int sameName = dir->addTest(ancient, "Кинематика");
        dir->addQuestion(sameName, 1, "Где?", 3, { "p", "q", "r" });
        // The subjects above were added after init entered the names; entering them again restarts
        // the choice with the new data in place.
        enterNames(*w, "Иванов", "Иван");

        chooseTest(*w, "История", "Механика", "Кинематика");
        QCOMPARE(quizState(*w).testid, other);
        // Механика under Физика also holds Пустой тест; its absence here shows that the topic was
        // looked up within История.
        QCOMPARE(itemsOf(ui::find<QComboBox>(*w, "nlist")), QStringList { "Кинематика" });

        enterNames(*w, "Иванов", "Иван");
        chooseTest(*w, "История", "Древний мир", "Кинематика");
        // Both tests named Кинематика under История differ only by topic, so the id tells whether
        // the chosen topic was respected.
        QCOMPARE(quizState(*w).testid, sameName);

        enterNames(*w, "Иванов", "Иван");
        chooseTest(*w, "Физика", "Механика", "Кинематика");
        QCOMPARE(quizState(*w).testid, kinematicsId);
        QVERIFY(log->entries.isEmpty());
    }

    void topicOfAnotherSubjectIsNotFound()
    {
        // The topic exists, but under История; with Физика chosen it gets the same message as an
        // unknown one, and the view stays at the topic step.
        const int history = dir->addSubject("История");
        dir->addTopic(history, "Древний мир");
        typeInto(ui::find<QComboBox>(*w, "plist"), "Физика");
        click(ui::find<QPushButton>(*w, "choose1"));
        typeInto(ui::find<QComboBox>(*w, "tlist"), "Древний мир");
        click(ui::find<QPushButton>(*w, "choose2"));
        QCOMPARE(log->texts(), QStringList { "Ошибка:Тесты на такую тему отсутствуют!" });
        QCOMPARE(enabledState(*w), chooseTopic);
    }

    void firstOfTwoSubjectsWithOneNameIsFound()
    {
        const int second = dir->addSubject("Физика");
        dir->addTopic(second, "Только во втором");
        enterNames(*w, "Иванов", "Иван");
        QCOMPARE(itemsOf(ui::find<QComboBox>(*w, "plist")).count("Физика"), 2);
        // Selects the later of the two equal entries, yet the topics that appear belong to the
        // first subject: the lookup goes by the text, not by the position in the list.
        ui::find<QComboBox>(*w, "plist")
            ->setCurrentIndex(itemsOf(ui::find<QComboBox>(*w, "plist")).lastIndexOf("Физика"));
        click(ui::find<QPushButton>(*w, "choose1"));
        QCOMPARE(itemsOf(ui::find<QComboBox>(*w, "tlist")), (QStringList { "Механика", "Оптика" }));
    }

    // After the first step the topic list shows no text, so clicking on at once reports missing
    // data.
    void choosingTheTopicRightAfterTheSubjectNeedsAName()
    {
        typeInto(ui::find<QComboBox>(*w, "plist"), "Физика");
        click(ui::find<QPushButton>(*w, "choose1"));
        click(ui::find<QPushButton>(*w, "choose2"));
        QCOMPARE(log->texts(), QStringList { "Ошибка:Не хватает данных!" });
    }

    void typedTextIsCutAt25Characters()
    {
        // Thirty characters go in and 25 remain; the limit acts while typing, before any button is
        // clicked.
        typeInto(ui::find<QComboBox>(*w, "plist"), QString(30, QChar(u'Ы')));
        QCOMPARE(ui::find<QComboBox>(*w, "plist")->currentText().size(), 25);
    }

private:
    // Held by pointer so that init can build them afresh and a test can replace the window midway.
    // Members are destroyed in reverse order, which again puts the window first.
    std::unique_ptr<DataDir> dir;
    std::unique_ptr<MessageLog> log;
    std::unique_ptr<TTest> w;
    int kinematicsId = 0;
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
