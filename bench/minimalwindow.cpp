// The yardstick for start-up time: the least that a Qt Widgets program with a main window
// shows, a QMainWindow with a menu and a status bar, of the main window's size.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()->addMenu(QStringLiteral("Тест"))->addAction(QStringLiteral("Выход"));
    window.statusBar()->showMessage(QStringLiteral("Вопросов:"));
    window.resize(448, 300);
    window.show();
    return app.exec();
}
