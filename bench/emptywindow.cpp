// The yardstick for start-up time: a Qt Widgets program that only shows an empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.resize(448, 300);
    window.show();
    return app.exec();
}
