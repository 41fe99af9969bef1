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

void TTest::Merovan1Click()
{
    Q_ASSERT(rek);
    // Changing the flags of a shown window re-creates it, so only the first choice sets it.
    if (!rek->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        rek->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    rek->show();
    rek->raise();
    rek->activateWindow();
    urlopener::open(QUrl(QStringLiteral(TESTER_HOME_URL)));
}
