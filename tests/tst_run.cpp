// A test run through the main window: the start, the answer check, the completion and the
// stored result, on real widgets over real data files.
#include "app/ttest.h"
#include "app/widgets.h"
#include "options/optionsfile.h"
#include "results/resultsgrid.h"
#include "run/random.h"
#include "run/testrun.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAction>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <map>
#include <set>

using namespace driver;

namespace {

const QString rightVerdict = QStringLiteral("Правильный ответ!");
const QString wrongVerdict = QStringLiteral("Неправильный ответ!");
const QByteArray noLimits = optionsFileContent(false, "15", false, "45", true);

// A data directory with tests, the options file and the main window over them.
struct Run
{
    explicit Run(schema::Engine engine = schema::Engine::Files)
        : dir(engine)
    {
        dir.writeOptions(noLimits);
    }

    TTest &open()
    {
        w = std::make_unique<TTest>(dir.data());
        w->show();
        return *w;
    }
    // Starts a test as the choice view leaves it chosen.
    void start(int testId)
    {
        startChosenTest(*w, { "Иванов", "Иван", "Физика", "Механика", "Кинематика", testId });
    }
    int storedRows() const { return dir.rows("res", "select count(*) from res")[0][0].toInt(); }

    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

// The number k of a question "Вопрос k" made by addSimpleTest, and where its right answer
// (stored answer 1 + k % 3) stands now.
int shownNumber(const TTest &w)
{
    return shownQuestion(w).section(QLatin1Char(' '), 1).toInt();
}

QString rightText(const TTest &w)
{
    return shownQuestion(w) + QStringLiteral(" ответ %1").arg(1 + shownNumber(w) % 3);
}

int rightPosition(const TTest &w)
{
    return shownPosition(w, rightText(w));
}

int wrongPosition(const TTest &w)
{
    return rightPosition(w) % 3 + 1;
}

void typeAnswer(TTest &w, const QString &text)
{
    ui::find<QLineEdit>(w, "wrnum")->clear();
    QTest::keyClicks(ui::find<QLineEdit>(w, "wrnum"), text);
    click(ui::find<QPushButton>(w, "nextq"));
}

QStringList shownAnswers(const TTest &w)
{
    return { ui::find<AutoLabel>(w, "var1")->text(), ui::find<AutoLabel>(w, "var2")->text(),
        ui::find<AutoLabel>(w, "var3")->text() };
}

QStringList panels(const TTest &w)
{
    return { ui::panel(w, 0)->text(), ui::panel(w, 1)->text(), ui::panel(w, 2)->text(),
        ui::panel(w, 3)->text() };
}

QStringList startPanels(int questions)
{
    return { QStringLiteral("Вопросов:%1").arg(questions), QStringLiteral("Дано ответов:0"),
        QStringLiteral("Из них правильных:0"), QStringLiteral("Текущий вопрос - 1") };
}

} // namespace

Q_DECLARE_METATYPE(schema::Engine)

class TestRunWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { rng::setSeedSource({}); }

    void endToEnd_data();
    void endToEnd();
    void startState_data();
    void startState();
    void oneQuestion();
    void fewAnswerRows_data();
    void fewAnswerRows();
    void firstQuestionWithoutAnswersFails();
    void questionNumberNotAnInteger_data();
    void questionNumberNotAnInteger();
    void laterQuestionsArranged();
    void nonIntegerAnswer_data();
    void nonIntegerAnswer();
    void rightAnswerStoredOutsideRange();
    void laterQuestionStoredOutsideRangeKeepsLabels();
    void switchedOffLimitIgnoresItsNumber();
    void optionsFailure_data();
    void optionsFailure();
    void secondTestStartsClean();
    void testOfMoreThanAHundredQuestions();
    void shuffleThroughTheStart();
    void failedCompletion_data();
    void failedCompletion();
};

void TestRunWindow::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // Every start draws from its own fixed seed, so each run repeats itself.
    rng::setSeedSource([seed = quint64(0)]() mutable { return ++seed; });
}

void TestRunWindow::endToEnd_data()
{
    QTest::addColumn<schema::Engine>("engine");
    QTest::newRow("files") << schema::Engine::Files;
    QTest::newRow("server") << schema::Engine::Server;
}

// A person enters the names, chooses the test and answers five questions, some rightly.
void TestRunWindow::endToEnd()
{
    QFETCH(schema::Engine, engine);
    Run run(engine);
    run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 5);
    TTest &w = run.open();

    enterNames(w, "Иванов", "Иван");
    chooseTest(w, "Физика", "Механика", "Кинематика");
    QVERIFY(ui::find<QPushButton>(w, "ok")->isEnabled());
    click(ui::find<QPushButton>(w, "ok"));
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    QCOMPARE(panels(w), startPanels(5));

    const bool answersRight[5] = { true, false, true, true, false };
    std::set<QString> asked;
    int right = 0;
    for (int k = 1; k <= 5; ++k) {
        asked.insert(shownQuestion(w));
        QVERIFY(rightPosition(w) != 0);
        const int given = answersRight[k - 1] ? rightPosition(w) : wrongPosition(w);
        answer(w, given);
        right += answersRight[k - 1];
        QCOMPARE(shownVerdict(w), answersRight[k - 1] ? rightVerdict : wrongVerdict);
        QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->text(), QString::number(given));
        QCOMPARE(ui::panel(w, 0)->text(), QStringLiteral("Вопросов:5"));
        QCOMPARE(ui::panel(w, 1)->text(), QStringLiteral("Дано ответов:%1").arg(k));
        QCOMPARE(ui::panel(w, 2)->text(), QStringLiteral("Из них правильных:%1").arg(right));
        QCOMPARE(ui::panel(w, 3)->text(),
            k < 5 ? QStringLiteral("Текущий вопрос - %1").arg(k + 1)
                  : QStringLiteral("Текущий вопрос - "));
    }
    QCOMPARE(asked.size(), std::size_t(5));
    QVERIFY(run.log.entries.isEmpty());

    QCOMPARE(shownMark(w), QStringLiteral("3"));
    QVERIFY(ui::find<QLabel>(w, "mark")->isVisible());
    QVERIFY(ui::find<QLabel>(w, "Label8")->isVisible());
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(!ui::find<QPushButton>(w, "nextq")->isEnabled());
    QVERIFY(!ui::find<QLineEdit>(w, "wrnum")->isEnabled());
    QVERIFY(!ui::find<UpDown>(w, "UD")->isEnabled());
    for (QWidget *hidden : std::initializer_list<QWidget *> { ui::find<AutoLabel>(w, "vopros"),
             ui::find<AutoLabel>(w, "var1"), ui::find<AutoLabel>(w, "var2"),
             ui::find<AutoLabel>(w, "var3") })
        QVERIFY(!hidden->isVisible());

    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(run.dir.results(),
        QList<QStringList>(
            { { "Иванов", "Иван", "3", "Физика", "Механика", "Кинематика", today } }));
    const QAbstractItemModel *grid = ui::find<ResultsGrid>(w, "DBGrid1")->model();
    QCOMPARE(grid->rowCount(), 1);
    const QStringList expected = { "Иванов", "Иван", "3", "Физика", "Механика", "Кинематика" };
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(grid->data(grid->index(0, column)).toString(), expected[column]);
    QCOMPARE(grid->data(grid->index(0, 6)).toDate(), QDate::currentDate());
}

void TestRunWindow::startState_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("questionLimit");
    QTest::addColumn<bool>("testLimit");
    QTest::addColumn<bool>("verdict");

    QTest::newRow("no limits, verdict shown") << noLimits << false << false << true;
    QTest::newRow("seconds per question")
        << optionsFileContent(true, "15", false, "45", false) << true << false << false;
    QTest::newRow("minutes per test")
        << optionsFileContent(false, "15", true, "45", true) << false << true << true;
    QTest::newRow("only 1 switches on")
        << QByteArray("2\r\n15\r\n-1\r\n45\r\n3\r\n") << false << false << false;
    QTest::newRow("both limits") << optionsFileContent(true, "15", true, "45", false) << true
                                 << true << false;
}

void TestRunWindow::startState()
{
    QFETCH(QByteArray, options);
    QFETCH(bool, questionLimit);
    QFETCH(bool, testLimit);
    QFETCH(bool, verdict);

    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 4);
    run.dir.writeOptions(options);
    TTest &w = run.open();
    run.start(testId);
    QVERIFY(run.log.entries.isEmpty());

    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    QVERIFY(!ui::find<QGroupBox>(w, "vid1")->isVisible());
    QVERIFY(!ui::find<QGroupBox>(w, "vid3")->isVisible());
    QCOMPARE(shownQuestion(w), QStringLiteral("Вопрос %1").arg(testRun(w).order()[1]));
    QVERIFY(ui::find<AutoLabel>(w, "vopros")->isVisible());
    const QString q = shownQuestion(w);
    QCOMPARE(shownAnswers(w), QStringList({ q + " ответ 1", q + " ответ 2", q + " ответ 3" }));
    QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->text(), QStringLiteral("1"));
    QVERIFY(ui::find<QLineEdit>(w, "wrnum")->isEnabled() && ui::find<UpDown>(w, "UD")->isEnabled()
        && ui::find<QPushButton>(w, "nextq")->isEnabled());
    QVERIFY(!ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(
        !ui::find<QLabel>(w, "mark")->isVisible() && !ui::find<QLabel>(w, "Label8")->isVisible());
    QVERIFY(!ui::find<QAction>(w, "N3")->isEnabled() && !ui::find<QAction>(w, "N4")->isEnabled()
        && !ui::find<QAction>(w, "N6")->isEnabled());
    QCOMPARE(panels(w), startPanels(4));
    QCOMPARE(testRun(w).qcurrent(), 1);
    QCOMPARE(testRun(w).rightcount(), 0);
    QCOMPARE(testRun(w).firstdone(), 0);
    QCOMPARE(testRun(w).qtotal(), 4);

    QCOMPARE(shownVerdict(w), QString());
    QCOMPARE(ui::find<QLabel>(w, "Label15")->isVisible(), verdict);
    QCOMPARE(ui::find<QLabel>(w, "Label16")->isVisible(), verdict);
    QCOMPARE(ui::find<QTimer>(w, "time")->isActive(), questionLimit);
    QCOMPARE(ui::find<AutoLabel>(w, "Label13")->isVisible(), questionLimit);
    QCOMPARE(ui::find<QLabel>(w, "Label18")->isVisible(), questionLimit);
    QCOMPARE(ui::find<QTimer>(w, "time2")->isActive(), testLimit);
    QCOMPARE(ui::find<AutoLabel>(w, "Label12")->isVisible(), testLimit);
    QCOMPARE(ui::find<QLabel>(w, "Label17")->isVisible(), testLimit);
    if (questionLimit)
        QCOMPARE(ui::find<AutoLabel>(w, "Label13")->text(), QStringLiteral("15"));
    if (testLimit)
        QCOMPARE(ui::find<AutoLabel>(w, "Label12")->text(), QStringLiteral("45"));
}

void TestRunWindow::oneQuestion()
{
    Run run;
    const int testId = run.dir.addTest(run.dir.addTopic(run.dir.addSubject("S"), "T"), "N");
    run.dir.addQuestion(testId, 7, "Единственный", 2, { "раз", "два", "три" });
    TTest &w = run.open();
    run.start(testId);

    QCOMPARE(testRun(w).order()[1], 7);
    QCOMPARE(shownQuestion(w), QStringLiteral("Единственный"));
    QCOMPARE(shownAnswers(w), QStringList({ "раз", "два", "три" }));
    QCOMPARE(ui::panel(w, 0)->text(), QStringLiteral("Вопросов:1"));
    answer(w, 2);
    QCOMPARE(shownVerdict(w), rightVerdict);
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QCOMPARE(run.storedRows(), 1);
}

void TestRunWindow::fewAnswerRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("one row") << QStringList { "а" } << QStringList { "а", "а", "а" };
    QTest::newRow("two rows") << QStringList { "а", "б" } << QStringList { "а", "б", "б" };
    QTest::newRow("four rows") << QStringList { "а", "б", "в", "г" }
                               << QStringList { "а", "б", "в" };
}

// Past the last answer row the last one repeats, for the first question and a later one.
void TestRunWindow::fewAnswerRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, read);
    Run run;
    const int testId = run.dir.addTest(run.dir.addTopic(run.dir.addSubject("S"), "T"), "N");
    run.dir.addQuestion(testId, 1, "Первый", 1, rows);
    run.dir.addQuestion(testId, 2, "Второй", 1, rows);
    TTest &w = run.open();
    run.start(testId);

    QCOMPARE(shownAnswers(w), read);
    answer(w, 1);
    QCOMPARE(testRun(w).storedAnswers(), read);
    QStringList shown = shownAnswers(w);
    shown.sort();
    QStringList sortedRead = read;
    sortedRead.sort();
    QCOMPARE(shown, sortedRead);
    QVERIFY(run.log.entries.isEmpty());
}

void TestRunWindow::firstQuestionWithoutAnswersFails()
{
    Run run;
    const int testId = run.dir.addTest(run.dir.addTopic(run.dir.addSubject("S"), "T"), "N");
    run.dir.addQuestion(testId, 1, "Без ответов", 1, {});
    TTest &w = run.open();
    run.start(testId);

    QCOMPARE(run.log.entries.size(), 1);
    QCOMPARE(run.log.entries[0].kind, messages::Kind::Error);
    QCOMPARE(shownQuestion(w), QStringLiteral("Без ответов"));
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    // Failed before the menu items were disabled: they are the way out.
    QVERIFY(ui::find<QAction>(w, "N4")->isEnabled() && ui::find<QAction>(w, "N6")->isEnabled());
}

void TestRunWindow::questionNumberNotAnInteger_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("no number") << QVariant() << "Field 'number' has no value.";
    QTest::newRow("a word") << QVariant("два")
                            << "'два' is not a valid integer value for field 'number'";
    QTest::newRow("beyond 32 bits") << QVariant(qint64(5000000000))
                                    << "'5000000000' is not a valid integer value for field "
                                       "'number'";
}

// The start reads the questions' numbers alone; one that is no integer ends it with the
// engine's error before any question is shown.
void TestRunWindow::questionNumberNotAnInteger()
{
    QFETCH(QVariant, number);
    QFETCH(QString, error);
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 3);
    run.dir.exec("vopros", "update vopros set number = ? where number = 2", { number });
    TTest &w = run.open();
    run.start(testId);

    QCOMPARE(run.log.texts(), QStringList { databaseErrorBox(error) });
    QCOMPARE(run.log.entries[0].kind, messages::Kind::Error);
    QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());
    QCOMPARE(shownQuestion(w), QString());
    QVERIFY(ui::find<QAction>(w, "N4")->isEnabled() && ui::find<QAction>(w, "N6")->isEnabled());
}

// Every later question shows its three answers with the right one where the draw put it,
// and over many questions every arrangement comes up.
void TestRunWindow::laterQuestionsArranged()
{
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 61);
    TTest &w = run.open();
    run.start(testId);
    std::map<std::pair<int, int>, int> draws;
    for (int k = 1; k < 61; ++k) {
        answer(w, rightPosition(w));
        const QString q = shownQuestion(w);
        QStringList shown = shownAnswers(w);
        QCOMPARE(shown.at(testRun(w).rightpos() - 1), rightText(w));
        shown.sort();
        QCOMPARE(shown, QStringList({ q + " ответ 1", q + " ответ 2", q + " ответ 3" }));
        ++draws[{ testRun(w).rightpos(), testRun(w).swapflag() }];
    }
    QCOMPARE(draws.size(), std::size_t(6));
    answer(w, rightPosition(w));
    QCOMPARE(shownMark(w), QStringLiteral("5"));
}

void TestRunWindow::nonIntegerAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("trailing blank") << "2 ";
    QTest::newRow("decimal") << "1.0";
}

// Only the first check has run: no verdict, count or panel changes, and the question stays.
void TestRunWindow::nonIntegerAnswer()
{
    QFETCH(QString, text);
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 3);
    TTest &w = run.open();
    run.start(testId);
    const QString question = shownQuestion(w);

    typeAnswer(w, text);
    QCOMPARE(run.log.texts(),
        QStringList(QStringLiteral("'%1' is not a valid integer value.").arg(text)));
    QCOMPARE(run.log.entries[0].kind, messages::Kind::Error);
    QCOMPARE(shownVerdict(w), QString());
    QCOMPARE(panels(w), startPanels(3));
    QCOMPARE(shownQuestion(w), question);
    QCOMPARE(testRun(w).firstdone(), 1);
    QCOMPARE(testRun(w).rightpos(), testRun(w).wrightstored());

    answer(w, rightPosition(w));
    QCOMPARE(shownVerdict(w), rightVerdict);
    QCOMPARE(testRun(w).qcurrent(), 2);
    QCOMPARE(run.log.entries.size(), 1);
}

void TestRunWindow::rightAnswerStoredOutsideRange()
{
    for (int given : { 1, 2, 3 }) {
        Run run;
        const int testId = run.dir.addTest(run.dir.addTopic(run.dir.addSubject("S"), "T"), "N");
        run.dir.addQuestion(testId, 1, "Неверно записан", 5, { "раз", "два", "три" });
        TTest &w = run.open();
        run.start(testId);
        answer(w, given);
        QCOMPARE(shownVerdict(w), wrongVerdict);
        QCOMPARE(shownMark(w), QStringLiteral("0"));
    }
}

void TestRunWindow::laterQuestionStoredOutsideRangeKeepsLabels()
{
    Run run;
    const int testId = run.dir.addTest(run.dir.addTopic(run.dir.addSubject("S"), "T"), "N");
    run.dir.addQuestion(testId, 1, "Обычный", 1, { "раз", "два", "три" });
    run.dir.addQuestion(testId, 2, "Неверно записан", 0, { "четыре", "пять", "шесть" });
    TTest &w = run.open();
    // The order is random: start again until the ordinary question comes first.
    for (int attempt = 0; attempt < 20 && shownQuestion(w) != QStringLiteral("Обычный"); ++attempt)
        run.start(testId);
    QCOMPARE(shownQuestion(w), QStringLiteral("Обычный"));

    answer(w, 1);
    QCOMPARE(shownQuestion(w), QStringLiteral("Неверно записан"));
    QCOMPARE(shownAnswers(w), QStringList({ "раз", "два", "три" }));
    QVERIFY(run.log.entries.isEmpty());
}

void TestRunWindow::switchedOffLimitIgnoresItsNumber()
{
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
    run.dir.writeOptions("0\r\nabc\r\n0\r\nxyz\r\n0\r\n");
    TTest &w = run.open();
    run.start(testId);
    QVERIFY(run.log.entries.isEmpty());
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive() && !ui::find<QTimer>(w, "time2")->isActive());
    QVERIFY(!ui::find<AutoLabel>(w, "Label13")->isVisible()
        && !ui::find<AutoLabel>(w, "Label12")->isVisible());
    QVERIFY(ui::find<QPushButton>(w, "nextq")->isEnabled());
}

void TestRunWindow::optionsFailure_data()
{
    QTest::addColumn<QByteArray>("options"); // empty: no options file
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("questionTimer");

    QTest::newRow("no file") << QByteArray() << "File not found." << false;
    QTest::newRow("line 1 no integer") << QByteArray("x\r\n15\r\n0\r\n45\r\n1\r\n")
                                       << "'x' is not a valid integer value." << false;
    QTest::newRow("line 2 no integer while on") << QByteArray("1\r\n1a\r\n0\r\n45\r\n1\r\n")
                                                << "'1a' is not a valid integer value." << false;
    QTest::newRow("line 3 after a limit on")
        << QByteArray("1\r\n15\r\n\r\n45\r\n1\r\n") << "'' is not a valid integer value." << true;
    QTest::newRow("four lines") << QByteArray("1\r\n15\r\n0\r\n45\r\n")
                                << "'' is not a valid integer value." << true;
}

// The test view shows the first question with its panels and the menu items are disabled,
// but the answer controls are not readied: after a finished test they stay as it left them.
void TestRunWindow::optionsFailure()
{
    QFETCH(QByteArray, options);
    QFETCH(QString, error);
    QFETCH(bool, questionTimer);

    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
    TTest &w = run.open();
    run.start(testId);
    answer(w, 1);
    answer(w, 1);
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    if (options.isEmpty())
        run.dir.removeFile("option.txt");
    else
        run.dir.writeOptions(options);

    run.start(testId);
    QCOMPARE(run.log.texts(), QStringList(error));
    QCOMPARE(shownQuestion(w), QStringLiteral("Вопрос %1").arg(testRun(w).order()[1]));
    QCOMPARE(panels(w), startPanels(2));
    QVERIFY(!ui::find<QAction>(w, "N3")->isEnabled() && !ui::find<QAction>(w, "N4")->isEnabled()
        && !ui::find<QAction>(w, "N6")->isEnabled());
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(!ui::find<QPushButton>(w, "nextq")->isEnabled());
    QVERIFY(ui::find<QLabel>(w, "mark")->isVisible());
    QCOMPARE(ui::find<QTimer>(w, "time")->isActive(), questionTimer);
    QVERIFY(!ui::find<QTimer>(w, "time2")->isActive());
}

void TestRunWindow::secondTestStartsClean()
{
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 3);
    TTest &w = run.open();
    run.start(testId);
    answer(w, rightPosition(w));
    answer(w, wrongPosition(w));
    answer(w, rightPosition(w));
    QCOMPARE(shownMark(w), QStringLiteral("3.33333333333333"));
    click(ui::find<QPushButton>(w, "ok3"));

    run.start(testId);
    QCOMPARE(testRun(w).qcurrent(), 1);
    QCOMPARE(testRun(w).rightcount(), 0);
    QCOMPARE(testRun(w).firstdone(), 0);
    QCOMPARE(panels(w), startPanels(3));
    QCOMPARE(shownVerdict(w), QString());
    QVERIFY(
        !ui::find<QLabel>(w, "mark")->isVisible() && !ui::find<QLabel>(w, "Label8")->isVisible());
    QVERIFY(!ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(ui::find<QPushButton>(w, "nextq")->isEnabled()
        && ui::find<QLineEdit>(w, "wrnum")->isEnabled() && ui::find<UpDown>(w, "UD")->isEnabled());
    for (QWidget *shown : std::initializer_list<QWidget *> { ui::find<AutoLabel>(w, "vopros"),
             ui::find<AutoLabel>(w, "var1"), ui::find<AutoLabel>(w, "var2"),
             ui::find<AutoLabel>(w, "var3") })
        QVERIFY(shown->isVisible());
    QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->text(), QStringLiteral("1"));

    for (int k = 0; k < 3; ++k)
        answer(w, rightPosition(w));
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QCOMPARE(run.storedRows(), 2);
}

// The order grows with the test: every one of 150 questions is asked, each once.
void TestRunWindow::testOfMoreThanAHundredQuestions()
{
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 150);
    TTest &w = run.open();
    run.start(testId);
    QCOMPARE(ui::panel(w, 0)->text(), QStringLiteral("Вопросов:150"));
    std::set<QString> asked;
    for (int k = 1; k <= 150; ++k) {
        QCOMPARE(ui::panel(w, 3)->text(), QStringLiteral("Текущий вопрос - %1").arg(k));
        asked.insert(shownQuestion(w));
        answer(w, rightPosition(w));
    }
    QCOMPARE(asked.size(), std::size_t(150));
    QVERIFY(run.log.entries.isEmpty());
    QCOMPARE(shownMark(w), QStringLiteral("5"));
    QCOMPARE(run.dir.results().size(), 1);
}

// Over many starts every question of four comes at every position about equally often, the
// last one read from the table first too.
void TestRunWindow::shuffleThroughTheStart()
{
    Run run;
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 4);
    TTest &w = run.open();
    const int starts = 6000;
    int count[5][5] = {};
    for (int s = 0; s < starts; ++s) {
        run.start(testId);
        QCOMPARE(shownQuestion(w), QStringLiteral("Вопрос %1").arg(testRun(w).order()[1]));
        for (int position = 1; position <= 4; ++position)
            ++count[testRun(w).order()[position]][position];
    }
    QVERIFY(run.log.entries.isEmpty());
    const double expected = starts / 4.0;
    for (int question = 1; question <= 4; ++question)
        for (int position = 1; position <= 4; ++position)
            QVERIFY2(qAbs(count[question][position] - expected) <= 0.2 * expected,
                qPrintable(QStringLiteral("question %1 at %2: %3 times")
                               .arg(question)
                               .arg(position)
                               .arg(count[question][position])));
}

void TestRunWindow::failedCompletion_data()
{
    QTest::addColumn<schema::Engine>("engine");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("engineText");
    QTest::newRow("insert refused") << schema::Engine::Files
                                    << "create trigger refuse before insert on res begin "
                                       "select raise(abort, 'results are closed'); end"
                                    << "drop trigger refuse"
                                    << "results are closed";
    QTest::newRow("column missing") << schema::Engine::Files << "alter table res drop column Mark"
                                    << "alter table res add column Mark text"
                                    << "table res has no column named mark";
    QTest::newRow("server: insert refused")
        << schema::Engine::Server
        << "create rule refuse as on insert to res do instead select 1 / 0"
        << "drop rule refuse on res"
        << "division by zero";
    QTest::newRow("server: column missing")
        << schema::Engine::Server << "alter table res drop column Mark"
        << "alter table res add column Mark text collate \"C\""
        << "column \"mark\" of relation \"res\" does not exist";
}

// The error box gives the engine's words, the countdowns end all the same, nothing is
// stored, and the next test starts and stores its row and the kept one.
void TestRunWindow::failedCompletion()
{
    QFETCH(schema::Engine, engine);
    QFETCH(QString, refusal);
    QFETCH(QString, repair);
    QFETCH(QString, engineText);

    Run run(engine);
    const int testId = run.dir.addSimpleTest("Физика", "Механика", "Кинематика", 2);
    run.dir.writeOptions(optionsFileContent(true, "15", true, "45", true));
    run.dir.exec("res", refusal);
    TTest &w = run.open();
    run.start(testId);
    answer(w, rightPosition(w));
    answer(w, wrongPosition(w));

    QCOMPARE(run.log.entries.size(), 1);
    QCOMPARE(run.log.entries[0].kind, messages::Kind::Error);
    QVERIFY2(run.log.entries[0].text.contains(engineText), qPrintable(run.log.entries[0].text));
    QCOMPARE(run.storedRows(), 0);
    QCOMPARE(shownMark(w), QStringLiteral("2.5"));
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    QVERIFY(!ui::find<QTimer>(w, "time")->isActive() && !ui::find<QTimer>(w, "time2")->isActive());
    for (QWidget *label : std::initializer_list<QWidget *> { ui::find<AutoLabel>(w, "Label12"),
             ui::find<AutoLabel>(w, "Label13"), ui::find<QLabel>(w, "Label17"),
             ui::find<QLabel>(w, "Label18") })
        QVERIFY(!label->isVisible());

    run.dir.exec("res", repair);
    click(ui::find<QPushButton>(w, "ok3"));
    run.start(testId);
    answer(w, rightPosition(w));
    answer(w, rightPosition(w));
    QCOMPARE(run.dir.rows("res", "select Mark from res order by Mark"),
        (QList<QStringList> { { "2.5" }, { "5" } }));
    QCOMPARE(run.log.entries.size(), 1);
}

QTEST_MAIN(TestRunWindow)
#include "tst_run.moc"
