#include "about/aboutbox.h"
#include "about/icon.h"
#include "about/rek.h"
#include "app/failure.h"
#include "app/messages.h"
#include "app/ttest.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

namespace {

// Test seam: with TESTER_MESSAGE_LOG naming a file, message boxes are written there
// (caption, tab, text) instead of shown, so that a test can run the real executable.
void logMessagesTo(const QString &path)
{
    messages::setSink([path](messages::Kind, const QString &caption, const QString &text) {
        QFile log(path);
        if (log.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&log) << caption << '\t' << text << '\n';
    });
}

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Test"));
    // A box shown before the main window must not end the program when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString log = qEnvironmentVariable("TESTER_MESSAGE_LOG"); !log.isEmpty())
        logMessagesTo(log);

    std::unique_ptr<TTest> window;
    try {
        window = std::make_unique<TTest>();
    } catch (const Failure &failure) {
        messages::applicationError(failure.kind() + QStringLiteral(": ") + failure.text());
        return 1;
    }
    window->setWindowIcon(programIcon());
    TAboutBox aboutBox; // made at start-up and never shown: every choice makes its own
    Trek maker;
    window->setMakerWindow(&maker);

    QuitOnClose quitOnClose;
    window->installEventFilter(&quitOnClose);
    window->show();
    return app.exec();
}
