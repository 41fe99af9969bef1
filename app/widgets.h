#pragma once

#include <QLabel>
#include <QList>
#include <QMargins>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;

// A label that sizes itself to its text whenever the text is set: one line; or, once told a
// width to keep within, a longer text wraps onto lines of that width, the first line where the
// one line stands and the rest below it, or the lines centred on where the one line stands.
class AutoLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Grow { Down, UpAndDown };

    explicit AutoLabel(QWidget *parent = nullptr);
    void setText(const QString &text);
    // Keeps the label within width from where it stands now.
    void wrapWithin(int width, Grow grow);
    // Where its one line stands once it wraps within a width.
    int lineTop() const { return m_lineTop; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void place();
    QSize oneLineSize();
    bool measuredAsPlainText() const;

    int m_wrapWidth = 0;
    Grow m_grow = Grow::Down;
    int m_lineTop = 0;
    std::optional<QString> m_placedFor; // the text it was last sized and placed for
};

// An up-down spinner bound to an edit box: its arrows (and the arrow keys in the edit box)
// step the number shown in the box by one within its range and write it into the box.
class UpDown : public QWidget
{
    Q_OBJECT

public:
    UpDown(QLineEdit *associate, int minimum, int maximum, QWidget *parent = nullptr);

    int position() const { return m_position; }
    void setPosition(int position);
    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void step(int delta);

    QLineEdit *m_associate = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_down = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
};

// Keeps the given children filling their parent (less the margins) whenever it is resized,
// whether they are shown or hidden: the stacked views and the results grid.
class KeepFilled : public QObject
{
    Q_OBJECT

public:
    KeepFilled(QWidget *parent, QList<QWidget *> children, QMargins margins = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();

    QWidget *m_parent = nullptr;
    QList<QWidget *> m_children;
    QMargins m_margins;
};

// The status bar: text panels side by side from the left, each of its own width, or as wide
// as its text where that is wider; the last one always stretches to the right end. Where the
// texts need more than the bar has, the window widens.
class StatusPanels : public QWidget
{
    Q_OBJECT

public:
    StatusPanels(const QStringList &texts, const QList<int> &widths, QWidget *parent = nullptr);

    QLabel *panel(int index) const { return m_panels.at(index); }
    void setText(int index, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static bool sameWidth(const QString &a, const QString &b);
    int fittedWidth(int index) const;
    void arrange();

    QList<QLabel *> m_panels;
    QList<int> m_widths;
    QList<int> m_fitted; // each panel's width for its text, as last measured
    QList<int> m_chrome; // what a panel adds to its text's advance: frame and margins
};
