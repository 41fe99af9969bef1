// The session without a window: the choice and its statements, where a finished result goes,
// and the options, on both engines, with the core library alone.
#include "catalogue/database.h"
#include "catalogue/resultspool.h"
#include "catalogue/resultstable.h"
#include "common/failure.h"
#include "session/session.h"
#include "support/engines.h"
#include "support/fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

namespace {

const QString missingData = QStringLiteral("Ошибка:Не хватает данных!");
const QByteArray noLimits("0\r\n15\r\n0\r\n45\r\n1\r\n");

// A session opened on the data directory, with every message and error it says written down.
struct OpenSession
{
    explicit OpenSession(const DataDir &dir)
        : session(dir.data())
    {
        QObject::connect(
            &session, &Session::message, &session, [this](const QString &text) { said << text; });
        QObject::connect(&session, &Session::failed, &session,
            [this](const QString &text) { failures << text; });
        QObject::connect(&session, &Session::listFilled, &session,
            [this](Session::ChoiceStep list, const QStringList &names) {
                lists[static_cast<int>(list)] = names;
            });
        // As the window does: the question on screen is judged with the answer field's "1".
        QObject::connect(&session, &Session::answerDue, &session, [this] {
            session.act([this] { session.answer(QStringLiteral("1")); }, Session::Step::Answer);
        });
        session.open(Session::openDatabase(dir.data())());
        QObject::connect(&session.run(), &TestRun::questionShown, &session,
            [this](int, const QString &text) { question = text; });
        QObject::connect(&session.run(), &TestRun::answersPlaced, &session,
            [this](const QStringList &texts) { placed = texts; });
    }

    // Delivers one tick of the named timer when it runs, as the event loop would.
    void tick(const char *name)
    {
        QTimer *timer = session.timer(name);
        QVERIFY2(timer, name);
        if (!timer->isActive())
            return;
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
    }

    // Gives every answer of the test as the person would, picking the right one by its text
    // (the fixture's "Вопрос k" has "Вопрос k ответ m" right for m = 1 + k % 3).
    void answerAllRight()
    {
        while (!session.run().isFinished()) {
            const int k = question.section(' ', 1).toInt();
            const QString right = question + QStringLiteral(" ответ %1").arg(1 + k % 3);
            const int position = int(placed.indexOf(right)) + 1;
            QVERIFY2(position > 0, qPrintable(right));
            session.act([this, position] { session.answer(QString::number(position)); });
        }
    }

    Session session;
    QStringList said;
    QStringList failures;
    QStringList lists[3];
    // The question on screen and its answers in the order shown.
    QString question;
    QStringList placed;
};

TestChoice kinematics(int testId)
{
    return { QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Физика"),
        QStringLiteral("Механика"), QStringLiteral("Кинематика"), testId };
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    // The spool's folder under the user's data location is named after the program.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Test")); }

    // The names, then the three steps: each step's lookup stays inside the step before it,
    // and fills the next list from what it found.
    void choiceStepsFindInsideTheStepBefore_data() { addEngineRows(); }
    void choiceStepsFindInsideTheStepBefore()
    {
        QFETCH(bool, onServer);
        DataDir dir(engineOf(onServer));
        const int chemistry = dir.addSubject("Химия");
        dir.addTest(dir.addTopic(chemistry, "Механика"), "Кинематика");
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 3);
        dir.addTest(dir.addTopic(dir.addSubject("Физика2"), "Оптика"), "Линзы");
        OpenSession s(dir);
        QSignalSpy views(&s.session, &Session::viewShown);
        QSignalSpy chosen(&s.session, &Session::stepChosen);

        s.session.enterNames("Иванов", "Иван");
        QCOMPARE(views.size(), 1);
        QCOMPARE(views.at(0).at(0).value<Session::View>(), Session::View::Choice);
        QCOMPARE(s.lists[0], (QStringList { "Химия", "Физика", "Физика2" }));
        s.session.choose(Session::ChoiceStep::Subject, "Физика");
        QCOMPARE(s.lists[1], QStringList { "Механика" });
        s.session.choose(Session::ChoiceStep::Topic, "Механика");
        QCOMPARE(s.lists[2], QStringList { "Кинематика" });
        s.session.choose(Session::ChoiceStep::Test, "Кинематика");
        QCOMPARE(chosen.size(), 3);
        QCOMPARE(s.said, QStringList());
        const QuizState &quiz = s.session.quiz();
        QCOMPARE(quiz.surname, QStringLiteral("Иванов"));
        QCOMPARE(quiz.firstname, QStringLiteral("Иван"));
        QCOMPARE(quiz.testname, QStringLiteral("Кинематика"));
        QCOMPARE(quiz.testid, testId);
        QCOMPARE(quiz.reccount, 3);
    }

    // A step that finds nothing, or is given no text, says why and leaves the step undone.
    void choiceRefusals_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QStringList>("steps"); // subject, topic, test: as far as given
        QTest::addColumn<QString>("said");
        for (const bool onServer : { false, true }) {
            const char *engine = onServer ? "server" : "files";
            QTest::addRow("%s: no surname", engine)
                << onServer << " " << QStringList() << missingData;
            QTest::addRow("%s: a blank subject", engine)
                << onServer << "Иванов" << QStringList { " " } << missingData;
            QTest::addRow("%s: an unknown subject", engine)
                << onServer << "Иванов" << QStringList { "Химия" }
                << "Ошибка:Тесты на такой предмет отсутствуют!";
            QTest::addRow("%s: a subject without topics", engine)
                << onServer << "Иванов" << QStringList { "Пустой предмет" }
                << "Ошибка:Тесты на такой предмет отсутствуют!";
            QTest::addRow("%s: a topic of another subject", engine)
                << onServer << "Иванов" << QStringList { "Физика", "Органика" }
                << "Ошибка:Тесты на такую тему отсутствуют!";
            QTest::addRow("%s: a test without questions", engine)
                << onServer << "Иванов" << QStringList { "Физика", "Механика", "Пустой тест" }
                << "Ошибка:Вопросы с таким названием теста отсутствуют!";
        }
    }
    void choiceRefusals()
    {
        QFETCH(bool, onServer);
        QFETCH(QString, surname);
        QFETCH(QStringList, steps);
        QFETCH(QString, said);
        DataDir dir(engineOf(onServer));
        const int mechanics = dir.addTopic(dir.addSubject("Физика"), "Механика");
        dir.addQuestion(dir.addTest(mechanics, "Кинематика"), 1, "Вопрос", 1, { "a", "b", "c" });
        dir.addTest(mechanics, "Пустой тест");
        dir.addTopic(dir.addSubject("Химия2"), "Органика");
        dir.addSubject("Пустой предмет");
        OpenSession s(dir);
        QSignalSpy chosen(&s.session, &Session::stepChosen);

        s.session.enterNames(surname, "Иван");
        for (int i = 0; i < steps.size(); ++i)
            s.session.choose(static_cast<Session::ChoiceStep>(i), steps.at(i));
        QCOMPARE(s.said, QStringList { said });
        QCOMPARE(chosen.size(), std::max(0, int(steps.size()) - 1));
    }

    // A finished test's row goes to res, and the results read it; a refusal keeps it in the
    // spool, says the engine's words and tries again until res takes it.
    void finishedResultReachesRes_data() { addEngineRows(); }
    void finishedResultReachesRes()
    {
        QFETCH(bool, onServer);
        DataDir dir(engineOf(onServer));
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
        dir.writeOptions(noLimits);
        OpenSession s(dir);
        QSignalSpy reopened(&s.session, &Session::resultsReopened);

        s.session.startTest(kinematics(testId));
        s.answerAllRight();
        QCOMPARE(s.failures, QStringList());
        QCOMPARE(dir.results().size(), 1);
        QCOMPARE(dir.results().at(0).mid(0, 6),
            (QStringList { "Иванов", "Иван", "5", "Физика", "Механика", "Кинематика" }));
        QCOMPARE(reopened.size(), 1);
        QCOMPARE(s.session.results().rowCount(), 1);
        QVERIFY(!s.session.timer("time")->isActive() && !s.session.timer("retryTimer")->isActive());
    }

    void refusedResultIsKeptAndStoredLater_data() { addEngineRows(); }
    void refusedResultIsKeptAndStoredLater()
    {
        QFETCH(bool, onServer);
        DataDir dir(engineOf(onServer));
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        OpenSession s(dir);
        QSignalSpy saved(&s.session, &Session::resultSaved);
        QSignalSpy noticeEnded(&s.session, &Session::savedNoticeEnded);

        dir.refuseResults();
        s.session.startTest(kinematics(testId));
        s.answerAllRight();
        QCOMPARE(s.failures.size(), 1);
        QVERIFY2(s.failures.at(0).contains("results are closed"), qPrintable(s.failures.at(0)));
        QVERIFY(dir.results().isEmpty());
        QVERIFY(s.session.spool().holdsRows());
        QVERIFY(s.session.timer("retryTimer")->isActive());

        s.tick("retryTimer"); // res still refuses: quietly again
        QCOMPARE(s.failures.size(), 1);
        QVERIFY(s.session.timer("retryTimer")->isActive());
        QCOMPARE(saved.size(), 0);

        dir.allowResults();
        s.tick("retryTimer");
        QCOMPARE(dir.results().size(), 1);
        QCOMPARE(dir.results().at(0).at(2), QStringLiteral("5"));
        QVERIFY(!s.session.spool().holdsRows());
        QVERIFY(!s.session.timer("retryTimer")->isActive());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(s.session.results().rowCount(), 1);
        s.tick("noticeTimer");
        QCOMPARE(noticeEnded.size(), 1);
        QVERIFY(!s.session.timer("noticeTimer")->isActive());
    }

    // Before the program ends, a row that neither res nor the spool file took is offered to
    // be tried again; "Выйти без сохранения" gives it up, a retry that succeeds stores it.
    void rowAtStakeAtExitIsOfferedAgain_data()
    {
        QTest::addColumn<bool>("retryStores");
        QTest::newRow("given up") << false;
        QTest::newRow("stored on the retry") << true;
    }
    void rowAtStakeAtExitIsOfferedAgain()
    {
        QFETCH(bool, retryStores);
        DataDir dir;
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 1);
        dir.writeOptions(noLimits);
        OpenSession s(dir);
        dir.refuseResults();
        // The spool file cannot be made: a file stands where its folder would be.
        QVERIFY(QDir().mkpath(dir.home()));
        QFile inTheWay(dir.home() + "/Test");
        QVERIFY(inTheWay.open(QIODevice::WriteOnly) && inTheWay.write("in the way") > 0);
        inTheWay.close();
        s.session.startTest(kinematics(testId));
        s.answerAllRight();
        QVERIFY(s.session.spool().holdsRowsInMemory());
        QStringList asked;
        s.session.setAsker([&](const QString &text, const QString &yes, const QString &no) {
            asked << text << yes << no;
            if (retryStores)
                dir.allowResults();
            return retryStores;
        });
        s.session.act([&s] { s.session.storeKeptBeforeExit(); });
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.mid(1), (QStringList { "Попробовать ещё раз", "Выйти без сохранения" }));
        QVERIFY(asked.at(0).startsWith("Результат не сохранён: его не приняли ни таблица "
                                       "результатов, ни файл отложенных результатов"));
        QVERIFY(asked.at(0).endsWith("\nПопробовать ещё раз?"));
        QCOMPARE(dir.results().size(), retryStores ? 1 : 0);
    }

    // A countdown that runs out has the question on screen judged as wrong, with what the
    // answer field holds; the whole test's, after its message, ends the test there.
    void timeOutsJudgeTheQuestionOnScreen_data()
    {
        QTest::addColumn<QByteArray>("timer");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("finished");
        QTest::newRow("the question's") << QByteArray("time") << 16 << QStringList() << false;
        QTest::newRow("the test's")
            << QByteArray("time2") << 61
            << QStringList { "Время, выделенное для решения теста вышло!" } << true;
    }
    void timeOutsJudgeTheQuestionOnScreen()
    {
        QFETCH(QByteArray, timer);
        QFETCH(int, secondsLater);
        QFETCH(QStringList, said);
        QFETCH(bool, finished);
        DataDir dir;
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 3);
        dir.writeOptions("1\r\n15\r\n1\r\n1\r\n1\r\n");
        OpenSession s(dir);
        QDateTime now = QDateTime::currentDateTimeUtc();
        s.session.run().setClock([&now] { return now; });
        s.session.startTest(kinematics(testId));
        QVERIFY(s.session.timer("time")->isActive() && s.session.timer("time2")->isActive());

        now = now.addSecs(secondsLater);
        s.tick(timer.constData());
        QCOMPARE(s.said, said);
        QCOMPARE(s.failures, QStringList());
        QCOMPARE(s.session.run().rightcount(), 0);
        QCOMPARE(s.session.run().isFinished(), finished);
        QCOMPARE(s.session.run().qcurrent(), finished ? 3 : 2);
        QCOMPARE(dir.results().size(), finished ? 1 : 0);
    }

    // The options view's reading stops at the first line it cannot convert, and what came
    // after keeps what it was; the start reads a switch as on only for "1", the view for any
    // number but 0.
    void optionsAsTheViewAndTheStartReadThem_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("shown"); // the five controls: + or - for a switch
        QTest::addColumn<bool>("questionClock");
        QTest::addColumn<bool>("testClock");
        QTest::newRow("both limits on")
            << QByteArray("1\r\n20\r\n1\r\n30\r\n0\r\n") << false << "+ 20 + 30 -" << true << true;
        QTest::newRow("a switch of 2") << QByteArray("2\r\n20\r\n0\r\n30\r\n1\r\n") << false
                                       << "+ 20 - 30 +" << false << false;
        QTest::newRow("the third line no number")
            << QByteArray("1\r\n20\r\nx\r\n30\r\n1\r\n") << true << "+ 20 - old -" << true << false;
    }
    void optionsAsTheViewAndTheStartReadThem()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readFails);
        QFETCH(QString, shown);
        QFETCH(bool, questionClock);
        QFETCH(bool, testClock);
        DataDir dir;
        const int testId = dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
        dir.writeOptions(file);
        OpenSession s(dir);

        Session::Options options { false, "old", false, "old", false };
        bool failed = false;
        try {
            s.session.readOptions(options);
        } catch (const Failure &) {
            failed = true;
        }
        QCOMPARE(failed, readFails);
        const auto sign = [](bool on) { return QString(on ? "+" : "-"); };
        QCOMPARE(QStringList({ sign(options.questionLimit), options.secondsPerQuestion,
                                 sign(options.testLimit), options.minutesPerTest,
                                 sign(options.showVerdict) })
                     .join(' '),
            shown);

        s.session.act([&] { s.session.startTest(kinematics(testId)); });
        QCOMPARE(s.failures.size(), readFails ? 1 : 0);
        QCOMPARE(s.session.timer("time")->isActive(), questionClock);
        QCOMPARE(s.session.timer("time2")->isActive(), testClock);
    }

    // What is saved is read back as it was saved; the defaults are those of "По умолчанию".
    void savedOptionsReadBack()
    {
        DataDir dir;
        OpenSession s(dir);
        const Session::Options saved { false, "999", true, "7", false };
        s.session.saveOptions(saved);
        QCOMPARE(dir.readOptions(), QByteArray("0\r\n999\r\n1\r\n7\r\n0\r\n"));
        Session::Options read = Session::defaultOptions();
        s.session.readOptions(read);
        QCOMPARE(read, saved);
        QCOMPARE(Session::defaultOptions(), (Session::Options { true, "15", false, "45", true }));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
