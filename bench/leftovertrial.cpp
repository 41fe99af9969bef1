// Leftover trial: two copies of the program share one data directory. One saves the options
// file in a loop; the other removes leftovers of killed saves in a loop, as every start and
// every save does. No save may fail for it, and the file must always end whole.
//
//   leftovertrial [--saves N] [--naive]
//
// --naive lets the second process remove every name of a save's new file without asking
// whether a save still holds it: the baseline that shows what the check prevents.
#include "common/failure.h"
#include "options/optionsfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray content("1\r\n15\r\n0\r\n45\r\n1\r\n");

void removeWithoutAsking(const QString &path)
{
    const QDir directory = QFileInfo(path).absoluteDir();
    const QRegularExpression name(QStringLiteral("^\\.option\\.txt\\.[0-9a-f]+\\.tmp$"));
    for (const QString &entry : directory.entryList(QDir::Files | QDir::Hidden)) {
        if (name.match(entry).hasMatch())
            QFile::remove(directory.filePath(entry));
    }
}

// Runs in the child until it is stopped; never returns.
[[noreturn]] void removeLeftoversForever(const QString &path, bool naive)
{
    for (;;) {
        if (naive)
            removeWithoutAsking(path);
        else
            removeLeftoverTemporaries(path);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ "saves", "Number of saves.", "N", "2000" });
    parser.addOption({ "naive", "Remove leftovers without the check." });
    parser.process(app);
    const int saves = parser.value("saves").toInt();

    QTemporaryDir dir;
    const QString path = dir.filePath("option.txt");
    saveOptionsFile(path, content);

    const pid_t cleaner = ::fork();
    if (cleaner == 0)
        removeLeftoversForever(path, parser.isSet("naive"));

    QElapsedTimer clock;
    clock.start();
    int failed = 0;
    QString firstFailure;
    for (int i = 0; i < saves; ++i) {
        try {
            saveOptionsFile(path, content);
        } catch (const FileError &e) {
            if (failed++ == 0)
                firstFailure = e.text();
        }
    }
    const qint64 elapsed = clock.elapsed();
    ::kill(cleaner, SIGKILL);
    ::waitpid(cleaner, nullptr, 0);

    QFile file(path);
    const bool whole = file.open(QIODevice::ReadOnly) && file.readAll() == content;
    std::printf("%d saves in %lld ms beside a %s cleaner: %d failed%s%s; file %s\n", saves,
        static_cast<long long>(elapsed), parser.isSet("naive") ? "naive" : "checking", failed,
        failed ? ", the first with " : "", qPrintable(firstFailure), whole ? "whole" : "NOT whole");
    return failed == 0 && whole ? 0 : 1;
}
