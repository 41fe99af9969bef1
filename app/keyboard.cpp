#include "app/keyboard.h"

#include "run/testrun.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {

QGroupBox *shownView(const KeyboardControls &w)
{
    for (QGroupBox *view : { w.vid1, w.vid2, w.vid3, w.vid4, w.vid5 })
        if (view->isVisibleTo(w.window))
            return view;
    return nullptr;
}

QWidget *firstEnabled(std::initializer_list<QWidget *> candidates)
{
    for (QWidget *candidate : candidates)
        if (candidate->isEnabled())
            return candidate;
    return nullptr;
}

// Each view's first field: the surname; the first list still to choose from; the answer while
// the test runs, "Готово" once it is over; the grid; the first check box.
QWidget *firstField(const KeyboardControls &w, const QGroupBox *view)
{
    if (view == w.vid3)
        return w.snam;
    if (view == w.vid1)
        return firstEnabled({ w.plist, w.tlist, w.nlist, w.ok });
    if (view == w.vid2)
        return firstEnabled({ w.wrnum, w.ok3 });
    if (view == w.vid4)
        return w.DBGrid1;
    return w.chv;
}

// The button that takes the view a step on: "Готово", the choice's next "Выбрать", "следующий".
QPushButton *defaultButton(const KeyboardControls &w, const QGroupBox *view)
{
    QWidget *button = nullptr;
    if (view == w.vid3)
        button = w.ok2;
    else if (view == w.vid1)
        button = firstEnabled({ w.choose1, w.choose2, w.choose3, w.ok });
    else if (view == w.vid2)
        button = firstEnabled({ w.nextq, w.ok3 });
    return static_cast<QPushButton *>(button);
}

void focusFirstField(const KeyboardControls &w, QGroupBox *view)
{
    QWidget *first = firstField(w, view);
    if (!first || !first->isEnabled())
        return;
    first->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(first))
        edit->selectAll();
}

void pressOnEnter(const KeyboardControls &w, QGroupBox *view)
{
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *shortcut = new QShortcut(QKeySequence(key), view);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, view, [w, view] {
            auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
            QPushButton *button
                = focused && view->isAncestorOf(focused) ? focused : defaultButton(w, view);
            if (button && button->isEnabled())
                button->click();
        });
    }
}

// Where the person is: the view, and in the test view the question and whether it is over.
struct Place
{
    QGroupBox *view = nullptr;
    qint32 question = 0;
    bool over = false;
    bool operator==(const Place &) const = default;
};

Place placeOf(const KeyboardControls &w)
{
    QGroupBox *view = shownView(w);
    if (view != w.vid2)
        return { view };
    return { view, w.run->qcurrent(), w.ok3->isEnabled() };
}

// Watches the actions that may show another view or another question: the first field of
// what is new takes the focus. A tick that changes nothing leaves the focus alone.
class Settler : public QObject
{
public:
    explicit Settler(const KeyboardControls &w)
        : QObject(w.window)
        , m_window(w)
        , m_place(placeOf(w))
    {
    }

    void settle()
    {
        const Place now = placeOf(m_window);
        if (now.view && now != m_place)
            focusFirstField(m_window, now.view);
        m_place = now;
    }

private:
    const KeyboardControls m_window;
    Place m_place;
};

} // namespace

void connectKeyboard(const KeyboardControls &w)
{
    auto *settler = new Settler(w);
    const auto settle = [settler] { settler->settle(); };
    for (QPushButton *b :
        { w.ok2, w.cancel, w.ok3, w.choose1, w.choose2, w.choose3, w.ok, w.nextq })
        QObject::connect(b, &QPushButton::clicked, settler, settle);
    for (QAction *a : { w.N3, w.N4, w.N6 })
        QObject::connect(a, &QAction::triggered, settler, settle);
    for (QTimer *t : { w.time, w.time2 })
        QObject::connect(t, &QTimer::timeout, settler, settle);
    for (QGroupBox *view : { w.vid1, w.vid2, w.vid3, w.vid4, w.vid5 })
        pressOnEnter(w, view);
}
