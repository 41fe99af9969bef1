#include "app/startup.h"

#include "about/icon.h"
#include "app/endsignals.h"
#include "app/messages.h"
#include "app/ttest.h"
#include "catalogue/failuretext.h"
#include "common/failure.h"

#include <QApplication>
#include <QTimer>

namespace {

// Closing the main window ends the program, even while the maker window is open.
class QuitOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

// One of the session's ways of storing the kept rows, its errors shown.
void storeKept(Session &session, void (Session::*way)())
{
    session.act([&session, way] { (session.*way)(); });
}

} // namespace

int runProgram(const QString &dataDir)
{
    QApplication::setApplicationName(QStringLiteral("Test"));
    // A box shown before the main window must not end the program when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<TTest> window;
    try {
        window = std::make_unique<TTest>(dataDir, nullptr, TTest::Construction::ShownFirst);
    } catch (const Failure &failure) {
        messages::applicationError(
            failure.kind() + QStringLiteral(": ") + failuretext::said(failure));
        return 1;
    }
    window->setWindowIcon(programIcon());

    // A session's end or a shutdown stores or keeps the result before the program ends.
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::received, window.get(), [&window](int signal) {
        // Before its database is open the window keeps nothing.
        if (window->isOpen())
            storeKept(window->session(), &Session::storeKeptOnSignal);
        EndSignals::endBy(signal);
    });

    QuitOnClose quitOnClose;
    window->installEventFilter(&quitOnClose);
    const auto storeKeptAtStart
        = [&window] { storeKept(window->session(), &Session::storeKeptAtStart); };
    if (window->isOpen()) {
        // After the views that the window builds once it is up.
        QTimer::singleShot(0, window.get(), storeKeptAtStart);
    } else {
        QObject::connect(window.get(), &TTest::opened, window.get(), storeKeptAtStart);
        // A server that cannot be reached ends the start as a missing file does: the box,
        // exit code 1, and no window left up.
        QObject::connect(
            window.get(), &TTest::openFailed, window.get(), [&window](const QString &text) {
                window->hide();
                messages::applicationError(text);
                QApplication::exit(1);
            });
    }
    window->show();
    const int code = QApplication::exec();
    if (window->isOpen())
        storeKept(window->session(), &Session::storeKeptBeforeExit);
    return code;
}
