// The main window's handlers for the About and maker menu items.

#include "app/ttest.h"

#include "about/aboutbox.h"
#include "about/rek.h"
#include "about/urlopener.h"

void TTest::N1Click()
{
    // Each choice gets a window of its own; it is gone once closed, and nothing refers to it.
    auto *box = new TAboutBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

// Made when first needed rather than at start-up: its two pictures and fonts would delay
// the main window for a window that most runs never show.
Trek *TTest::makerWindow()
{
    if (!rek)
        rek = std::make_unique<Trek>();
    return rek.get();
}

void TTest::Merovan1Click()
{
    Trek *maker = makerWindow();
    // Changing the flags of a shown window re-creates it, so only the first choice sets it.
    if (!maker->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        maker->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    maker->show();
    maker->raise();
    maker->activateWindow();
    urlopener::open(QUrl(QStringLiteral(TESTER_HOME_URL)));
}
