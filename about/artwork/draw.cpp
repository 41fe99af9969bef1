// Renders the About icon and the two maker pictures into the folder given on the command
// line. The results are committed as resources; run again only when the drawing changes.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <stdexcept>

namespace {

// The sixteen entries of the icon: fifteen classic display colours and transparency.
QList<QRgb> iconPalette()
{
    return { qRgba(0, 0, 0, 0), qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0),
        qRgb(0, 0, 128), qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(0, 0, 255),
        qRgb(0, 255, 255), qRgb(255, 255, 255) };
}

// A test sheet with answer lines, a ticked box and a pencil, in the palette's colours.
QImage drawIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Sheet with a folded corner and a grey shadow.
    p.fillRect(QRect(6, 3, 21, 27), QColor(128, 128, 128));
    QPolygon sheet { { 4, 1 }, { 20, 1 }, { 25, 6 }, { 25, 28 }, { 4, 28 } };
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawPolygon(sheet);
    p.setBrush(QColor(192, 192, 192));
    p.drawPolygon(QPolygon { { 20, 1 }, { 20, 6 }, { 25, 6 } });

    // Three questions: a box and a line each; the middle one is ticked.
    for (int row = 0; row < 3; ++row) {
        const int y = 8 + row * 7;
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(7, y, 4, 4);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(14, y + 2, 22, y + 2);
    }
    QPen tick(QColor(0, 128, 0), 2);
    p.setPen(tick);
    p.drawLine(7, 17, 9, 20);
    p.drawLine(9, 20, 14, 13);

    // Pencil across the lower right corner.
    QPen wood(QColor(255, 255, 0), 3);
    p.setPen(wood);
    p.drawLine(29, 17, 20, 26);
    p.setPen(QPen(QColor(128, 0, 0), 1));
    p.drawLine(30, 18, 21, 27);
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.drawLine(30, 16, 31, 15);
    p.setPen(QColor(0, 0, 0));
    p.drawPoint(18, 28);
    p.drawPoint(19, 28);
    p.drawPoint(18, 27);
    p.end();

    return image.convertToFormat(
        QImage::Format_Indexed8, iconPalette(), Qt::ThresholdDither | Qt::AvoidDither);
}

void drawPhone(QPainter &p, QRect body, QColor screenTop)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 48));
    p.drawRoundedRect(body, 4, 4);
    const QRect screen = body.adjusted(3, 6, -3, -8);
    QLinearGradient glow(screen.topLeft(), screen.bottomRight());
    glow.setColorAt(0, screenTop);
    glow.setColorAt(1, screenTop.darker(180));
    p.setBrush(glow);
    p.drawRect(screen);
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(QPoint(body.center().x(), body.bottom() - 4), 2, 2);
}

void drawLaptop(QPainter &p, QRect lid)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 74, 84));
    p.drawRoundedRect(lid, 3, 3);
    QLinearGradient glow(lid.topLeft(), lid.bottomRight());
    glow.setColorAt(0, QColor(120, 200, 255));
    glow.setColorAt(1, QColor(30, 80, 170));
    p.setBrush(glow);
    p.drawRect(lid.adjusted(4, 4, -4, -4));
    QPolygon base { { lid.left() - 8, lid.bottom() + 8 }, { lid.right() + 8, lid.bottom() + 8 },
        { lid.right() + 2, lid.bottom() + 1 }, { lid.left() - 2, lid.bottom() + 1 } };
    p.setBrush(QColor(150, 154, 164));
    p.drawPolygon(base);
}

void drawCamera(QPainter &p, QRect body)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(body, 4, 4);
    p.drawRect(body.left() + 6, body.top() - 5, 12, 6);
    QRadialGradient lens(body.center(), body.height() / 2.6);
    lens.setColorAt(0, QColor(120, 160, 220));
    lens.setColorAt(0.5, QColor(20, 30, 70));
    lens.setColorAt(1, QColor(90, 90, 90));
    p.setBrush(lens);
    p.drawEllipse(body.center(), body.height() / 3, body.height() / 3);
    p.setBrush(QColor(230, 60, 40));
    p.drawEllipse(QPoint(body.right() - 7, body.top() + 6), 3, 3);
}

// A shop front with a striped awning and gadgets in its window.
QImage drawShopFront()
{
    QImage image(324, 288, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 288);
    sky.setColorAt(0, QColor(150, 205, 250));
    sky.setColorAt(1, QColor(235, 245, 255));
    p.fillRect(image.rect(), sky);

    // The building and the pavement in front of it.
    p.fillRect(QRect(20, 40, 290, 220), QColor(222, 196, 160));
    p.fillRect(QRect(0, 258, 324, 30), QColor(170, 170, 175));
    p.setPen(QColor(140, 140, 146));
    for (int x = 0; x < 324; x += 36)
        p.drawLine(x, 258, x - 12, 288);

    // Sign board.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(QRect(48, 48, 234, 34), 6, 6);
    QFont signFont(QStringLiteral("DejaVu Sans"));
    signFont.setPixelSize(20);
    signFont.setBold(true);
    p.setFont(signFont);
    p.setPen(QColor(255, 220, 60));
    p.drawText(QRect(48, 48, 234, 34), Qt::AlignCenter, QStringLiteral("ЦИФРОВОЙ МИР"));

    // Awning: red and white stripes with a scalloped edge.
    const int awningTop = 90, awningBottom = 118;
    for (int i = 0; i < 10; ++i) {
        const int x = 24 + i * 28;
        p.setBrush(i % 2 ? QColor(255, 255, 255) : QColor(210, 40, 40));
        p.drawRect(x, awningTop, 28, awningBottom - awningTop);
        p.drawChord(QRect(x, awningBottom - 10, 28, 20), 180 * 16, 180 * 16);
    }

    // Shop window with shelves and the door.
    const QRect window(36, 132, 190, 112);
    p.setBrush(QColor(250, 250, 240));
    p.setPen(QPen(QColor(90, 60, 40), 5));
    p.drawRect(window);
    p.setPen(QPen(QColor(160, 130, 100), 3));
    p.drawLine(window.left() + 3, 196, window.right() - 3, 196);
    drawLaptop(p, QRect(50, 150, 60, 40));
    drawPhone(p, QRect(126, 150, 22, 40), QColor(120, 240, 160));
    drawPhone(p, QRect(156, 154, 20, 36), QColor(255, 170, 90));
    drawCamera(p, QRect(186, 162, 32, 28));
    drawPhone(p, QRect(50, 202, 20, 36), QColor(200, 140, 255));
    drawCamera(p, QRect(80, 210, 36, 28));
    drawLaptop(p, QRect(128, 206, 42, 28));

    p.setPen(QPen(QColor(90, 60, 40), 5));
    p.setBrush(QColor(120, 170, 200));
    p.drawRect(QRect(240, 132, 56, 124));
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(286, 196), 4, 4);

    // A price tag hanging in the window.
    p.setBrush(QColor(255, 230, 0));
    const QRect tag(182, 206, 40, 22);
    p.drawRoundedRect(tag, 4, 4);
    signFont.setPixelSize(12);
    p.setFont(signFont);
    p.setPen(QColor(200, 0, 0));
    p.drawText(tag, Qt::AlignCenter, QStringLiteral("−20%"));
    return image;
}

void drawParcel(QPainter &p, QRect box, QColor colour)
{
    p.setPen(QPen(colour.darker(160), 2));
    p.setBrush(colour);
    p.drawRect(box);
    p.setPen(QPen(QColor(240, 230, 200), 4));
    p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 1);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawRect(QRect(box.left() + 6, box.top() + 6, 18, 10));
}

// A delivery van with a stack of parcels beside it. The window shows only the left
// 296 × 252 of this picture, and the shop front covers its top left corner, so the
// drawing keeps to the part that stays in view.
QImage drawDelivery()
{
    QImage image(357, 278, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ground(0, 0, 0, 278);
    ground.setColorAt(0, QColor(255, 255, 255));
    ground.setColorAt(0.62, QColor(225, 240, 255));
    ground.setColorAt(0.63, QColor(200, 200, 205));
    ground.setColorAt(1, QColor(160, 160, 168));
    p.fillRect(image.rect(), ground);
    p.setPen(QPen(QColor(255, 255, 255), 4, Qt::DashLine));
    p.drawLine(0, 240, 357, 240);

    // The van and its speed lines, drawn as if at x 130 and moved left into view.
    p.save();
    p.translate(-56, 0);
    // Speed lines behind the van.
    p.setPen(QPen(QColor(120, 160, 220), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(86 + i * 6, 120 + i * 18, 120 + i * 6, 120 + i * 18);

    // The van: cargo body, cab, windows and wheels.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    p.setPen(QPen(QColor(0, 0, 128), 3));
    p.drawRoundedRect(QRect(130, 92, 120, 100), 6, 6);
    QPainterPath cab;
    cab.moveTo(250, 112);
    cab.lineTo(282, 112);
    cab.lineTo(300, 146);
    cab.lineTo(300, 192);
    cab.lineTo(250, 192);
    cab.closeSubpath();
    p.setBrush(QColor(210, 40, 40));
    p.drawPath(cab);
    p.setBrush(QColor(170, 215, 245));
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.drawPolygon(QPolygon { { 258, 120 }, { 278, 120 }, { 292, 146 }, { 258, 146 } });
    p.setBrush(QColor(210, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawRect(QRect(140, 150, 100, 16));
    for (const int x : { 166, 272 }) {
        p.setBrush(QColor(30, 30, 30));
        p.drawEllipse(QPoint(x, 196), 17, 17);
        p.setBrush(QColor(190, 190, 190));
        p.drawEllipse(QPoint(x, 196), 7, 7);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(130, 100, 120, 44), Qt::AlignCenter, QStringLiteral("ДОСТАВКА"));
    p.restore();

    // Parcels stacked on the right.
    drawParcel(p, QRect(238, 168, 52, 44), QColor(205, 150, 90));
    drawParcel(p, QRect(246, 130, 38, 38), QColor(220, 170, 110));
    drawParcel(p, QRect(152, 208, 44, 30), QColor(190, 140, 80));
    return image;
}

void save(const QImage &image, const QString &path)
{
    if (!image.save(path))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawartwork OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    try {
        save(drawIcon(), out.filePath(QStringLiteral("icon.png")));
        save(drawShopFront(), out.filePath(QStringLiteral("maker1.jpg")));
        save(drawDelivery(), out.filePath(QStringLiteral("maker2.jpg")));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
