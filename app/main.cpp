#include "app/messages.h"
#include "app/startup.h"
#include "common/beside.h"

#include <QApplication>
#include <fontconfig/fontconfig.h>

int main(int argc, char *argv[])
{
    // Reading the system's font configuration is the longest single step of a start, and
    // connecting to the display needs no fonts: the two go on side by side, and the first
    // widget that measures a text finds the configuration read.
    Beside<void> fonts([] { FcInit(); });
    QApplication app(argc, argv);
    fonts.wait();
    messages::logToFileFromEnvironment();
    return runProgram();
}
