#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About window: the program's name, icon, author and year over one OK button.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr; // author credit
    QLabel *Label2 = nullptr; // program name
    QLabel *Label3 = nullptr; // place and year
    QPushButton *OKButton = nullptr;

private:
    void setUpWindow();
    void createPanel();
    void createButton();
    QLabel *addLabel(const char *name, const QString &text, QPoint position);
    void centreOnScreen();
};
