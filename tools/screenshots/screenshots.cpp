// Walks the real main window through its views on a data directory and takes a screenshot
// of the whole X screen in each (ImageMagick's `import -window root`), so that a person can
// look at what a user sees. Run under Xvfb from the directory that holds data/:
//   cd demo && xvfb-run -a -s "-screen 0 800x600x24" ../build/tools/screenshots OUTDIR
#include "about/aboutbox.h"
#include "app/messages.h"
#include "app/ttest.h"
#include "app/widgets.h"
#include "results/resultsgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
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

void pickFirst(QComboBox *list, QPushButton *choose)
{
    list->setCurrentIndex(0);
    choose->click();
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

    w.snam->setText("Иванов");
    w.nam->setText("Иван");
    w.ok2->click();
    pickFirst(w.plist, w.choose1);
    pickFirst(w.tlist, w.choose2);
    w.nlist->setCurrentIndex(w.nlist->count() - 1);
    w.nlist->showPopup();
    shoot("2-choice");
    w.nlist->hidePopup();
    w.choose3->click();

    w.ok->click();
    shoot("3-test-first");
    w.nextqClick();
    shoot("4-test-second");
    while (!w.ok3->isEnabled())
        w.nextqClick();
    shoot("5-finished");

    w.ok3->click();
    w.N4Click();
    shoot("6-results");
    // The last columns, the date among them, lie right of the window's width.
    QScrollBar *across = w.DBGrid1->horizontalScrollBar();
    across->setValue(across->maximum());
    shoot("6-results-right");
    w.guard(&TTest::N6Click);
    shoot("7-options");

    QTimer::singleShot(500, [] {
        shoot("8-about");
        QApplication::activeModalWidget()->close();
    });
    w.N1Click();
    w.Merovan1Click();
    shoot("9-maker");
    return 0;
}
