/*
 * Builds a small fixed-size modal dialog with a bevelled panel above an OK button. The constructor
 * sets the window's font and palette first, because the labels inherit the font and are sized to
 * their text as they are made. Each child widget has a Qt parent that deletes it, so the member
 * pointers own nothing. Pressing OK ends the dialog through accept.
 */
#include "about/aboutbox.h"

#include "about/icon.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <qdrawutil.h>

namespace {

constexpr QSize clientSize { 268, 101 };
constexpr QRect panelGeometry { 0, 0, 268, 65 };
constexpr QRect imageGeometry { 32, 16, 32, 32 };
constexpr QRect buttonGeometry { 91, 74, 83, 22 };

// A panel with a lowered outer bevel and a raised inner one, one pixel each.
class DoubleBevelPanel : public QFrame
{
public:
    explicit DoubleBevelPanel(QWidget *parent = nullptr)
        : QFrame(parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        QPainter painter(this);
        // One pixel in from each edge, inside the line the base class has just drawn: a 268 × 65
        // panel gets its inner bevel at 266 × 63. With no brush given, the interior stays
        // unfilled.
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
    }
};

QFont aboutFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points keep the text in step with the pixel layout whatever the screen's
    // DPI.
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setUpWindow();
    // The button is made first so that it leads the tab order, before the panel.
    createButton();
    createPanel();
    centreOnScreen();
}

void TAboutBox::setUpWindow()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    // CustomizeWindowHint drops the default title bar hints, leaving just the title and the close
    // button named here.
    setWindowFlags(
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(clientSize);
    setFont(aboutFont());
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::ButtonText, Qt::black);
    setPalette(colours);
}

void TAboutBox::createPanel()
{
    Panel1 = new DoubleBevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(panelGeometry);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(imageGeometry);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(programIconPath()));

    Label2 = addLabel("Label2", QStringLiteral("Тест"), { 152, 8 });
    Label1 = addLabel("Label1", QStringLiteral("Автор: коллектив"), { 104, 24 });
    Label3 = addLabel("Label3", QStringLiteral("г. Энск, 2026"), { 128, 40 });
}

// Panel1 must exist already, since it becomes the label's parent and position is measured within
// it.
QLabel *TAboutBox::addLabel(const char *name, const QString &text, QPoint position)
{
    auto *label = new QLabel(text, Panel1);
    label->setObjectName(QString::fromLatin1(name));
    label->move(position);
    label->adjustSize();
    return label;
}

void TAboutBox::createButton()
{
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(buttonGeometry);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::centreOnScreen()
{
    // The size leaves out the title bar and frame. An available area of 1920 × 1040 at the origin
    // puts the top left corner at 826, 470.
    setGeometry(QStyle::alignedRect(
        Qt::LeftToRight, Qt::AlignCenter, clientSize, screen()->availableGeometry()));
}
