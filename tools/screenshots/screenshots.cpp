// Walks the real main window through its views on a data directory and takes a screenshot
// of the whole X screen in each (ImageMagick's `import -window root`), so that a person can
// look at what a user sees. Run under Xvfb from the directory that holds data/, on the
// smallest screen that the programs are made for, with the fonts of a fresh system:
//   cd demo && export FONTCONFIG_FILE=../build/tests/fonts/fresh/fonts.conf
//   xvfb-run -a -s "-screen 0 1024x768x24" ../build/tools/screenshots OUTDIR
#include "about/aboutbox.h"
#include "app/messages.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "catalogue/database.h"
#include "catalogue/schema.h"
#include "catalogue/sittingstore.h"
#include "results/resultsgrid.h"
#include "room/room.h"
#include "run/gradetext.h"
#include "testroom/roomwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString outDir;

void shoot(const QString &name)
{
    QTest::qWait(300);
    const QString file = QDir(outDir).filePath(name + ".png");
    QProcess::execute("import", { "-window", "root", file });
    qInfo("%s", qPrintable(file));
}

// The main window's control of that name, found as a person finds it: by what it is.
template <typename Control> Control *control(const QObject &window, const char *name)
{
    auto *found = window.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the main window has no %s named %s", Control::staticMetaObject.className(), name);
    return found;
}

void pickFirst(QComboBox *list, QPushButton *choose)
{
    list->setCurrentIndex(0);
    choose->click();
}

// A room in the middle of a lesson: some running, two whose PCs went quiet two minutes ago,
// some finished, one abandoned, one with extra time.
void fillRoom(const QString &dataDir)
{
    for (const schema::Table &table : schema::all())
        Database::createTableFile(dataDir, table);
    Database::createSittingFile(dataDir);
    Database db(dataDir);
    SittingStore store(db);
    const QStringList surnames = { "Алексеева", "Борисов", "Васильева", "Григорьев", "Дмитриева",
        "Егоров", "Жукова", "Зайцев", "Ильина", "Козлов", "Лебедева" };
    const int questions = 10;
    QSqlQuery quiet(db.connection());
    quiet.prepare("update sitting set started = ?, seen = ? where uuid = ?");
    for (int i = 0; i < surnames.size(); ++i) {
        SittingStart start { surnames.at(i), i % 2 ? "Иван" : "Мария", "Математика", "Дроби",
            "Сложение дробей", 1, questions, "screenshot", 0, 30 };
        const QString uuid = store.begin(start);
        const int answered = i < 4 ? questions : 2 + (i * 3) % 7;
        int right = 0;
        for (int k = 1; k <= answered; ++k) {
            const bool correct = (k * 7 + i) % 4 != 0;
            right += correct;
            store.recordAnswer(uuid, { k, k, k, 1, correct });
        }
        if (i < 4) {
            store.finish(uuid,
                { start.surname, start.firstname, numberText(gradeOf(right, questions)),
                    start.subject, start.topic, start.testname, QDate::currentDate() });
        } else if (i == 4) {
            store.abandon(uuid);
        } else if (i == 5 || i == 8) {
            const QString then
                = QDateTime::currentDateTimeUtc().addSecs(-150).toString(Qt::ISODateWithMs);
            quiet.addBindValue(then);
            quiet.addBindValue(then);
            quiet.addBindValue(uuid);
            quiet.exec();
        }
    }
}

void shootConsole()
{
    QTemporaryDir room;
    const QString dataDir = room.filePath("data");
    QDir().mkpath(dataDir);
    fillRoom(dataDir);
    Room console(dataDir);
    RoomWindow window(console);
    window.show();
    const QString extra = window.table->model()->index(7, 0).data(RoomModel::UuidRole).toString();
    console.grantExtraTime(extra, 10);
    window.table->selectRow(0);
    shoot("10-console");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Test");
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    messages::setSink([](messages::Kind, const QString &caption, const QString &text) {
        qInfo("message %s: %s", qPrintable(caption), qPrintable(text));
    });

    TTest w;
    w.show();
    shoot("1-name");

    control<QLineEdit>(w, "snam")->setText("Иванов");
    control<QLineEdit>(w, "nam")->setText("Иван");
    control<QPushButton>(w, "ok2")->click();
    pickFirst(control<QComboBox>(w, "plist"), control<QPushButton>(w, "choose1"));
    pickFirst(control<QComboBox>(w, "tlist"), control<QPushButton>(w, "choose2"));
    auto *tests = control<QComboBox>(w, "nlist");
    tests->setCurrentIndex(tests->count() - 1);
    tests->showPopup();
    shoot("2-choice");
    tests->hidePopup();
    control<QPushButton>(w, "choose3")->click();

    control<QPushButton>(w, "ok")->click();
    shoot("3-test-first");
    auto *next = control<QPushButton>(w, "nextq");
    next->click();
    shoot("4-test-second");
    // The longest texts that the view shows: a question of two lines, counts of five digits.
    auto *questionLabel = control<AutoLabel>(w, "vopros");
    const QString question = questionLabel->text();
    questionLabel->setText(
        "Как называется уменьшенное изображение земной поверхности на плоскости?");
    for (const auto &[panel, text] : { std::pair(0, "Вопросов:99999"), { 1, "Дано ответов:99998" },
             { 2, "Из них правильных:99998" }, { 3, "Текущий вопрос - 99999" } })
        control<StatusPanels>(w, "StatusBar1")->setText(panel, text);
    shoot("4-test-longest");
    // The notice of a server out of reach, as the longest texts leave the view: the session
    // says it so when the server is lost during a test.
    emit w.session().outageShown(Session::Awaiting::Answer);
    shoot("4-test-outage");
    control<QLabel>(w, "outageNotice")->hide();
    questionLabel->setText(question);
    while (!control<QPushButton>(w, "ok3")->isEnabled())
        next->click();
    shoot("5-finished");

    control<QPushButton>(w, "ok3")->click();
    control<QAction>(w, "N4")->trigger();
    shoot("6-results");
    // The last columns, the date among them, lie right of the window's width.
    QScrollBar *across = control<ResultsGrid>(w, "DBGrid1")->horizontalScrollBar();
    across->setValue(across->maximum());
    shoot("6-results-right");
    control<QAction>(w, "N6")->trigger();
    shoot("7-options");

    QTimer::singleShot(500, [] {
        shoot("8-about");
        QApplication::activeModalWidget()->close();
    });
    control<QAction>(w, "N1")->trigger();
    control<QAction>(w, "Merovan1")->trigger();
    shoot("9-maker");
    shootConsole();
    return 0;
}
