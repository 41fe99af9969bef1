/*
 * Places overlapping child labels at pixel positions in a white window and opens a web page when
 * the link is clicked. Siblings made later are painted on top, so the slogans must come after the
 * pictures: Label1 starts at x 292, over Image1, which ends at x 313. Label5 turns a mouse click
 * into its clicked signal, which runs Label5Click and hands the address to urlopener. The window
 * is the parent of these widgets and deletes them with itself.
 */
#include "about/rek.h"

#include "about/linklabel.h"
#include "about/urlopener.h"

#include <QLabel>

namespace {

constexpr QSize clientSize { 536, 348 };
constexpr QPoint screenPosition { 189, 119 };
// Runs past the right and bottom edges of the 536 × 348 window, which leaves 296 × 252 in view.
constexpr QRect image2Frame { 240, 96, 297, 257 };
// Starts outside the window, hiding the picture's left 8 and top 32 pixels; 313 × 249 of the frame
// stays in view.
constexpr QRect image1Frame { -8, -32, 321, 281 };
constexpr QRect linkGeometry { 16, 296, 220, 24 };
const QColor navy { 0, 0, 128 };

QFont makerFont(int pixelSize, bool emphasised)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(emphasised);
    return font;
}

// Navy text on a white box of the label's own size.
void paintNavyOnWhite(QLabel *label)
{
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, navy);
    label->setPalette(colours);
    // A label does not fill its own background by default, so without this a picture underneath
    // would show through behind the text.
    label->setAutoFillBackground(true);
}

} // namespace

Trek::Trek(QWidget *parent)
    : QWidget(parent)
{
    setUpWindow();
    createPictures();
    createSlogans();
    createLink();
}

void Trek::Label5Click()
{
    urlopener::open(QUrl(QStringLiteral(TESTER_AD_URL)));
}

void Trek::setUpWindow()
{
    setObjectName(QStringLiteral("rek"));
    setWindowTitle(QStringLiteral("MEROVAN"));
    // An open advertisement must not keep the program alive once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(makerFont(11, false));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    resize(clientSize);
    move(screenPosition);
}

void Trek::createPictures()
{
    // Made in this order so that Image1 is painted over Image2 where they overlap.
    Image2 = addPicture("Image2", QStringLiteral(":/about/images/maker2.jpg"), image2Frame);
    Image1 = addPicture("Image1", QStringLiteral(":/about/images/maker1.jpg"), image1Frame);
}

QLabel *Trek::addPicture(const char *name, const QString &path, QRect frame)
{
    auto *picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The pixmap is not scaled: with the top left alignment, a picture larger than its frame loses
    // its right and bottom edges.
    picture->setPixmap(QPixmap(path));
    picture->setGeometry(frame);
    return picture;
}

void Trek::createSlogans()
{
    Label1 = addSlogan("Label1", QStringLiteral("НОВИНКИ ЦИФРОВОЙ ТЕХНИКИ"), { 292, 11 });
    Label4 = addSlogan("Label4", QStringLiteral("БЫСТРАЯ ДОСТАВКА"), { 344, 39 });
    Label3 = addSlogan("Label3", QStringLiteral("ОГРОМНЫЙ ВЫБОР"), { 360, 68 });
    Label2 = addSlogan("Label2", QStringLiteral("ПРОДАЖА ТОВАРОВ СО СКИДКАМИ"), { 16, 261 });
}

QLabel *Trek::addSlogan(const char *name, const QString &text, QPoint position)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(makerFont(13, true));
    paintNavyOnWhite(label);
    label->move(position);
    // Must follow setFont, since the size, and with it the white box, is taken from the text in
    // the current font.
    label->adjustSize();
    return label;
}

void Trek::createLink()
{
    Label5 = new LinkLabel(QStringLiteral("www.shop.example"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    QFont font = makerFont(19, true);
    font.setUnderline(true);
    Label5->setFont(font);
    paintNavyOnWhite(Label5);
    Label5->setGeometry(linkGeometry);
    connect(Label5, &LinkLabel::clicked, this, &Trek::Label5Click);
}
