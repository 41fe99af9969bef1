#include "testdb/commandline.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("testdb"));
    return runTestdb(QCoreApplication::arguments().mid(1));
}
