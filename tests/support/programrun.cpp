#include "support/programrun.h"

#include "app/startup.h"
#include "app/ttest.h"
#include "support/driver.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

TTest *mainWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<TTest *>(top))
            return w;
    return nullptr;
}

} // namespace

int runDriving(const QString &dataDir, const std::function<void(TTest &)> &once)
{
    // The program's own first turn of the event loop (the views it builds once shown, the
    // kept rows stored at start) comes before this one, as before anything a person does; on
    // a server, so does the opening of the database beside the event loop.
    QTimer::singleShot(0, qApp, [once] {
        QTimer::singleShot(0, qApp, [once] {
            TTest *w = mainWindow();
            if (!w)
                qFatal("runProgram made no main window");
            if (!QTest::qWaitFor([w] { return databaseOpen(*w); }, 20000))
                qFatal("the main window's database did not open");
            once(*w);
        });
    });
    return runProgram(dataDir);
}

int runWith(const QString &dataDir, const std::function<void(TTest &)> &during)
{
    return runDriving(dataDir, [during](TTest &w) {
        during(w);
        w.close();
    });
}

void completeOneQuestionTest(TTest &w, const QString &surname)
{
    driver::choose(ui::find<QAction>(w, "N3"));
    driver::enterNames(w, surname, QStringLiteral("Иван"));
    driver::chooseTest(
        w, QStringLiteral("Физика"), QStringLiteral("Механика"), QStringLiteral("Кинематика"));
    driver::click(ui::find<QPushButton>(w, "ok"));
    driver::answer(w, 2);
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
}
