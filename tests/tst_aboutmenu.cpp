// The menu items "О программе" and "-=Merovan=-" of the main window.

#include "about/aboutbox.h"
#include "about/linklabel.h"
#include "about/rek.h"
#include "about/urlopener.h"
#include "app/ttest.h"
#include "support/fixture.h"
#include "support/messagelog.h"

#include "support/driver.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// What the URL seam was asked to open, with the maker window's state at that moment.
struct OpenedUrl
{
    QString url;
    bool makerVisible = false;
    bool makerOnTop = false;
};

} // namespace

class TestAboutMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutChoicesMakeNewModalWindows_data();
    void aboutChoicesMakeNewModalWindows();
    void makerChoiceShowsOnTopThenOpensHome();
    void makerChoiceWhileShownBringsItToFront();
    void makerLinkOpensAdvertisement();

private:
    QStringList urls() const;

    std::unique_ptr<DataDir> dir;
    std::unique_ptr<MessageLog> log;
    std::unique_ptr<TTest> w;
    Trek *rek = nullptr; // the main window's own
    QList<OpenedUrl> opened;
};

void TestAboutMenu::init()
{
    dir = std::make_unique<DataDir>();
    log = std::make_unique<MessageLog>();
    w = std::make_unique<TTest>(dir->data());
    rek = makerWindow(*w);
    opened.clear();
    urlopener::setOpener([this](const QUrl &url) {
        opened.append({ url.toString(), rek->isVisible(),
            rek->windowFlags().testFlag(Qt::WindowStaysOnTopHint) });
    });
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void TestAboutMenu::cleanup()
{
    urlopener::setOpener({});
    rek = nullptr;
    w.reset();
    log.reset();
    dir.reset();
}

QStringList TestAboutMenu::urls() const
{
    QStringList result;
    for (const OpenedUrl &entry : opened)
        result << entry.url;
    return result;
}

void TestAboutMenu::aboutChoicesMakeNewModalWindows_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("closed by OK") << false;
    QTest::newRow("closed by Enter") << true;
}

void TestAboutMenu::aboutChoicesMakeNewModalWindows()
{
    QFETCH(bool, byEnter);

    // The one that start-up makes stays hidden.
    TAboutBox startUpBox;
    QList<QPointer<TAboutBox>> shown;
    const auto closeIt = [&](QWidget *modal) {
        auto *box = qobject_cast<TAboutBox *>(modal);
        shown << box;
        if (!box)
            return;
        QVERIFY(box->isModal());
        QVERIFY(!box->parentWidget());
        QVERIFY(box != &startUpBox);
        if (byEnter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(box->OKButton, Qt::LeftButton);
    };

    for (int choice = 0; choice < 2; ++choice) {
        driver::whenModalOpen(closeIt);
        driver::choose(ui::find<QAction>(*w, "N1"));
        QCOMPARE(shown.size(), choice + 1);
        // Returned only after the window was closed; nothing is left of it.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_VERIFY(!shown.last());
    }
    // Each window was gone before the next was made, so the two were distinct objects.
    QVERIFY(!startUpBox.isVisible());
    QCOMPARE(opened.size(), 0);
    QCOMPARE(log->entries.size(), 1); // only the empty catalogue's message of start-up
}

void TestAboutMenu::makerChoiceShowsOnTopThenOpensHome()
{
    QVERIFY(!rek->isVisible());
    driver::choose(ui::find<QAction>(*w, "Merovan1"));
    QVERIFY(rek->isVisible());
    QVERIFY(rek->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(urls(), QStringList { QStringLiteral(EXPECTED_HOME_URL) });
    // On top and shown before the browser is asked for the page.
    QVERIFY(opened[0].makerVisible);
    QVERIFY(opened[0].makerOnTop);

    // Closing only hides it; the next choice shows it again, still on top.
    QVERIFY(rek->close());
    QVERIFY(!rek->isVisible());
    driver::choose(ui::find<QAction>(*w, "Merovan1"));
    QVERIFY(rek->isVisible());
    QVERIFY(rek->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(urls(), QStringList(2, QStringLiteral(EXPECTED_HOME_URL)));
    QVERIFY(opened[1].makerVisible && opened[1].makerOnTop);
    QCOMPARE(rek->pos(), QPoint(189, 119));
    QCOMPARE(rek->size(), QSize(536, 348));
}

void TestAboutMenu::makerChoiceWhileShownBringsItToFront()
{
    driver::choose(ui::find<QAction>(*w, "Merovan1"));
    QVERIFY(QTest::qWaitForWindowExposed(rek));
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), w.get());

    driver::choose(ui::find<QAction>(*w, "Merovan1"));
    QTRY_COMPARE(QApplication::activeWindow(), rek);
    QVERIFY(rek->isVisible());
    QCOMPARE(urls(), QStringList(2, QStringLiteral(EXPECTED_HOME_URL)));
}

void TestAboutMenu::makerLinkOpensAdvertisement()
{
    driver::choose(ui::find<QAction>(*w, "Merovan1"));
    QVERIFY(QTest::qWaitForWindowExposed(rek));
    QTest::mouseClick(rek->Label5, Qt::LeftButton, {}, QPoint(20, 12));
    QTest::mouseClick(rek, Qt::LeftButton, {}, QPoint(260, 330));
    QCOMPARE(urls(),
        (QStringList { QStringLiteral(EXPECTED_HOME_URL), QStringLiteral(EXPECTED_AD_URL) }));
}

QTEST_MAIN(TestAboutMenu)
#include "tst_aboutmenu.moc"
