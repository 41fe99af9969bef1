#include "app/messages.h"
#include "app/startup.h"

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (const QString log = qEnvironmentVariable("TESTER_MESSAGE_LOG"); !log.isEmpty())
        logMessagesTo(log);
    return runProgram();
}
