#include "app/widgets.h"

#include "common/intparse.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

AutoLabel::AutoLabel(QWidget *parent)
    : QLabel(parent)
{
}

void AutoLabel::setText(const QString &text)
{
    // The same text again (a countdown that stands still) keeps its size and place: measuring
    // it anew would cost a text layout and a repaint.
    if (m_placedFor == text && this->text() == text)
        return;
    QLabel::setText(text);
    place();
}

void AutoLabel::wrapWithin(int width, Grow grow)
{
    m_wrapWidth = width;
    m_grow = grow;
    m_lineTop = y();
    place();
}

void AutoLabel::changeEvent(QEvent *event)
{
    // Another font or style measures the text anew the next time it is set.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_placedFor.reset();
    QLabel::changeEvent(event);
}

void AutoLabel::place()
{
    const QSize line = oneLineSize();
    const bool wraps = m_wrapWidth > 0 && line.width() > m_wrapWidth;
    if (wordWrap() != wraps)
        setWordWrap(wraps);
    resize(wraps ? QSize(m_wrapWidth, heightForWidth(m_wrapWidth)) : line);
    if (m_wrapWidth > 0)
        move(x(),
            m_grow == Grow::UpAndDown ? m_lineTop - (height() - line.height()) / 2 : m_lineTop);
    m_placedFor = text();
}

// The size that QLabel's own hint gives the text unwrapped. The hint lays the text out three
// times (as wide, as narrow and as one line as it may be), which for an unwrapped plain text
// come out the same: here it is laid out once, as the hint lays it out.
QSize AutoLabel::oneLineSize()
{
    ensurePolished();
    if (!measuredAsPlainText()) {
        if (wordWrap())
            setWordWrap(false);
        return sizeHint();
    }
    const QMargins around = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const auto direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = (QStyle::visualAlignment(direction, alignment()) | Qt::TextExpandTabs)
        & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    constexpr int hintRoom = 2000; // the square that QLabel's hint lays an unwrapped text in
    const int room = hintRoom - around.left() - around.right();
    const QSize text = fontMetrics().boundingRect(0, 0, room, hintRoom, flags, this->text()).size();
    return text.grownBy(around).expandedTo(minimumSize());
}

// A text that QLabel measures with the font's metrics alone: no rich text, no mnemonic, no
// indent beside a frame, no text control; else its own hint measures it. So it does a label
// without text, which it gives the room of one character.
bool AutoLabel::measuredAsPlainText() const
{
    if (text().isEmpty())
        return false;
    const bool plain = textFormat() == Qt::PlainText
        || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    const bool mnemonic = buddy() && text().contains(QLatin1Char('&'));
    const bool indented = indent() > 0 || (indent() < 0 && frameWidth() > 0);
    const bool selectable
        = textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return plain && !mnemonic && !indented && !selectable && focusPolicy() == Qt::NoFocus;
}

UpDown::UpDown(QLineEdit *associate, int minimum, int maximum, QWidget *parent)
    : QWidget(parent)
    , m_associate(associate)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_position(minimum)
{
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_up->setArrowType(Qt::UpArrow);
    // An arrow says nothing to a screen reader.
    m_up->setAccessibleName(QStringLiteral("Больше"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAccessibleName(QStringLiteral("Меньше"));
    for (QToolButton *b : { m_up, m_down }) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
    m_associate->installEventFilter(this);
}

void UpDown::setPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
}

// The box may hold a number that the program put there (the defaults, a file): the step
// starts from it, as a person reading the box expects.
void UpDown::step(int delta)
{
    if (!isEnabled())
        return;
    if (const auto shown = tryParseInteger(m_associate->text()))
        setPosition(*shown);
    setPosition(m_position + delta);
    m_associate->setText(QString::number(m_position));
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_associate && event->type() == QEvent::KeyPress && m_associate->isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

KeepFilled::KeepFilled(QWidget *parent, QList<QWidget *> children, QMargins margins)
    : QObject(parent)
    , m_parent(parent)
    , m_children(std::move(children))
    , m_margins(margins)
{
    parent->installEventFilter(this);
    fill();
}

bool KeepFilled::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        fill();
    return QObject::eventFilter(watched, event);
}

void KeepFilled::fill()
{
    for (QWidget *child : std::as_const(m_children))
        child->setGeometry(m_parent->rect().marginsRemoved(m_margins));
}

namespace {

// A reader should meet the bar as a status bar, not as an anonymous filler.
QAccessibleInterface *statusPanelsFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(StatusPanels::staticMetaObject.className()))
        if (auto *bar = qobject_cast<StatusPanels *>(object))
            return new QAccessibleWidget(bar, QAccessible::StatusBar);
    return nullptr;
}

void installStatusPanelsAccessibility()
{
    QAccessible::installFactory(statusPanelsFactory);
}
Q_CONSTRUCTOR_FUNCTION(installStatusPanelsAccessibility)

} // namespace

StatusPanels::StatusPanels(const QStringList &texts, const QList<int> &widths, QWidget *parent)
    : QWidget(parent)
    , m_widths(widths)
{
    for (int i = 0; i < texts.size(); ++i) {
        auto *panel = new QLabel(texts[i], this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMargin(1);
        m_panels << panel;
    }
}

void StatusPanels::setText(int index, const QString &text)
{
    QLabel *panel = m_panels.at(index);
    const QString before = panel->text();
    panel->setText(text);
    // Measuring is most of what showing a count costs. A count that keeps its number of
    // digits keeps its width (the faces' digits share one advance); otherwise only this
    // panel is measured, and the panels are placed anew only when its width changed.
    if (sameWidth(before, text) && index < m_fitted.size())
        return;
    const int fitted = fittedWidth(index);
    if (fitted == m_fitted.value(index, -1))
        return;
    m_fitted.resize(m_panels.size());
    m_fitted[index] = fitted;
    arrange();
}

void StatusPanels::resizeEvent(QResizeEvent *)
{
    // The font may have changed since the texts were measured, and with it the frames.
    m_chrome.clear();
    m_fitted.clear();
    for (int i = 0; i < m_panels.size(); ++i) {
        const QLabel *panel = m_panels.at(i);
        m_chrome << panel->sizeHint().width()
                - panel->fontMetrics().horizontalAdvance(panel->text());
        m_fitted << fittedWidth(i);
    }
    arrange();
}

bool StatusPanels::sameWidth(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(a[i].isDigit() && b[i].isDigit()))
            return false;
    return true;
}

int StatusPanels::fittedWidth(int index) const
{
    const QLabel *panel = m_panels.at(index);
    return std::max(m_widths.value(index),
        m_chrome.value(index) + panel->fontMetrics().horizontalAdvance(panel->text()));
}

void StatusPanels::arrange()
{
    int needed = 0;
    for (int fitted : std::as_const(m_fitted))
        needed += fitted;
    if (needed > width()) {
        // The same target however often it is asked before the window has widened.
        QWidget *top = window();
        const int wide = top->width() - width() + needed;
        top->setMinimumWidth(std::max(top->minimumWidth(), wide));
        top->resize(std::max(top->width(), wide), top->height());
    }
    int left = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        const bool last = i + 1 == m_panels.size();
        const int fitted = m_fitted.value(i);
        const int width = last ? std::max(fitted, this->width() - left) : fitted;
        m_panels[i]->setGeometry(left, 0, width, height());
        left += width;
    }
}
