#pragma once

#include <QWidget>

class QLabel;
class LinkLabel;

// The maker's advertisement: two pictures, four slogans and a link to the shop's page.
// Made hidden at start-up; closing it only hides it.
class Trek : public QWidget
{
    Q_OBJECT

public:
    explicit Trek(QWidget *parent = nullptr);

    // Opens the advertisement page.
    void Label5Click();

    QLabel *Image2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    LinkLabel *Label5 = nullptr;

private:
    void setUpWindow();
    void createPictures();
    void createSlogans();
    void createLink();
    QLabel *addPicture(const char *name, const QString &path, QRect frame);
    QLabel *addSlogan(const char *name, const QString &text, QPoint position);
};
