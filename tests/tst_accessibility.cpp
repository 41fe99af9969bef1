// What a screen reader and a keyboard-only user get from the main window: the names and roles
// of the controls, the status bar, the results grid as a table, and a whole test taken with
// keys alone.
#include "app/ttest.h"
#include "copies/bulkdata.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"
#include "support/windowstate.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace driver;

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString subject = QStringLiteral("Физика");
const QString topic = QStringLiteral("Механика");
const QString testName = QStringLiteral("Кинематика");
const QStringList columnTitles
    = { "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "Дата решения теста" };

// What the window sends to a screen reader, as it would reach one.
struct Announcement
{
    QAccessible::Event type;
    QAccessibleInterface *target;
};
QList<Announcement> announcements;

void record(QAccessibleEvent *event)
{
    announcements.append({ event->type(), event->accessibleInterface() });
}

struct Fixture
{
    // storedRows rows are in res before the window opens; the test has `questions` questions.
    explicit Fixture(int storedRows = 0, int questions = 3)
    {
        dir.addSimpleTest(subject, topic, testName, questions);
        dir.writeOptions(noLimits);
        if (storedRows > 0)
            bulk::appendResults(dir.data(), storedRows);
        w = std::make_unique<TTest>(dir.data());
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    QAccessibleInterface *grid() const
    {
        return QAccessible::queryAccessibleInterface(ui::find<ResultsGrid>(*w, "DBGrid1"));
    }
    QAccessibleTableInterface *table() const { return grid()->tableInterface(); }

    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

// Keys go where a keyboard sends them: to an open menu, else to the control that has the
// focus, else to the window.
QWidget *keyTarget()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *focused = QApplication::focusWidget())
        return focused;
    return QApplication::activeWindow();
}

void press(Qt::Key key)
{
    QTest::keyClick(keyTarget(), key);
}

void type(const QString &text)
{
    typeText(keyTarget(), text);
}

QString focusName()
{
    const QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

// Tab, and the control that then has the focus.
QString tab()
{
    press(Qt::Key_Tab);
    return focusName();
}

// Alt alone puts the keyboard on the menu bar; Down opens "Тест" on its first item that can
// be chosen; Down moves on; Return chooses.
QString chooseFromTestMenu(int downs)
{
    QTest::keyPress(keyTarget(), Qt::Key_Alt);
    QTest::keyRelease(keyTarget(), Qt::Key_Alt, Qt::AltModifier);
    for (int i = 0; i < downs; ++i)
        press(Qt::Key_Down);
    const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QString item = menu && menu->activeAction() ? menu->activeAction()->text() : QString();
    press(Qt::Key_Return);
    return item;
}

QString roleName(QAccessible::Role role)
{
    return QString::number(int(role), 16);
}

// The labels that a field is labelled by (its group box is one as well, and left out here).
QStringList labelsOf(QAccessibleInterface *field)
{
    QStringList names;
    for (const auto &[label, relation] : field->relations(QAccessible::Label))
        if (qobject_cast<const QLabel *>(label->object()))
            names << label->object()->objectName();
    names.sort();
    return names;
}

QStringList rowNames(QAccessibleTableInterface *table, int row)
{
    QStringList names;
    for (int column = 0; column < table->columnCount(); ++column)
        names << table->cellAt(row, column)->text(QAccessible::Name);
    return names;
}

QString shownDate(const QString &iso)
{
    return QLocale().toString(QDate::fromString(iso, Qt::ISODate), QLocale::ShortFormat);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As when a screen reader runs: the window then announces what changes.
        QAccessible::installUpdateHandler(record);
        QPlatformAccessibility *platform
            = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    void init() { announcements.clear(); }

    // Each field is named by its label and related to it; the status bar is a status bar.
    void namesAndRoles_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("surname") << "snam" << QAccessible::EditableText << "Фамилия"
                                 << QStringList { "Label9" };
        QTest::newRow("first name")
            << "nam" << QAccessible::EditableText << "Имя" << QStringList { "Label7" };
        QTest::newRow("subject") << "plist" << QAccessible::ComboBox << "Предмет"
                                 << QStringList { "Label1" };
        QTest::newRow("topic") << "tlist" << QAccessible::ComboBox << "Тема"
                               << QStringList { "Label2" };
        QTest::newRow("test name")
            << "nlist" << QAccessible::ComboBox << "Название" << QStringList { "Label3" };
        QTest::newRow("answer number")
            << "wrnum" << QAccessible::EditableText << "Выберите номер правильного ответа"
            << QStringList { "Label10", "Label11" };
        QTest::newRow("seconds per question")
            << "timev" << QAccessible::EditableText << "На один ворос (сек)" << QStringList {};
        QTest::newRow("minutes per test")
            << "timet" << QAccessible::EditableText << "На весь тест (мин)" << QStringList {};
        QTest::newRow("button") << "ok2" << QAccessible::Button << "Готово" << QStringList {};
        QTest::newRow("spinner up")
            << "UpDown1/up" << QAccessible::Button << "Больше" << QStringList {};
        QTest::newRow("spinner down")
            << "UD/down" << QAccessible::Button << "Меньше" << QStringList {};
        QTest::newRow("status bar")
            << "StatusBar1" << QAccessible::StatusBar << "Строка состояния" << QStringList {};
        QTest::newRow("results grid")
            << "DBGrid1" << QAccessible::Table << "[Результаты]" << QStringList {};
    }

    void namesAndRoles()
    {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QStringList, labels);
        Fixture f;
        QWidget *widget = f.w.get();
        for (const QString &name : control.split(QLatin1Char('/')))
            widget = widget ? widget->findChild<QWidget *>(name) : nullptr;
        QVERIFY(widget);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(roleName(iface->role()), roleName(role));
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(labelsOf(iface), labels);
    }

    // The four panels are the status bar's first children and say what they show, also as it
    // changes during a test; the notice of a result stored later follows them, hidden.
    void statusBarPanels()
    {
        Fixture f;
        QAccessibleInterface *bar
            = QAccessible::queryAccessibleInterface(f.w->findChild<QWidget *>("StatusBar1"));
        const QStringList atStart
            = { "Вопросов:", "Дано ответов:", "Из них правильных:", "Текущий вопрос - " };
        const QStringList inTest
            = { "Вопросов:3", "Дано ответов:0", "Из них правильных:0", "Текущий вопрос - 1" };
        for (const QStringList &expected : { atStart, inTest }) {
            QCOMPARE(bar->childCount(), 5);
            QCOMPARE(bar->child(4)->text(QAccessible::Name), QStringLiteral("Результат сохранён"));
            QVERIFY(bar->child(4)->state().invisible);
            QStringList names;
            for (int i = 0; i < 4; ++i) {
                QCOMPARE(roleName(bar->child(i)->role()), roleName(QAccessible::StaticText));
                QCOMPARE(bar->child(i)->parent(), bar);
                names << bar->child(i)->text(QAccessible::Name);
            }
            QCOMPARE(names, expected);
            enterNames(*f.w, "Иванов", "Иван");
            chooseTest(*f.w, subject, topic, testName);
            click(ui::find<QPushButton>(*f.w, "ok"));
        }
    }

    // From the name view to the stored row with keys alone. Each view that an action shows
    // has the focus on its first field, the answer field with its number selected; a button
    // is pressed by Enter (the view's default one) or by Tab to it and Space; the answer is
    // typed over the selected number or set by the arrow keys.
    void wholeTestByKeyboard_data()
    {
        QTest::addColumn<bool>("arrows");
        QTest::addColumn<bool>("enter");
        QTest::newRow("answers typed, Enter") << false << true;
        QTest::newRow("answers by the arrow keys, Enter") << true << true;
        QTest::newRow("answers typed, Tab and Space") << false << false;
        QTest::newRow("answers by the arrow keys, Tab and Space") << true << false;
    }

    void wholeTestByKeyboard()
    {
        QFETCH(bool, arrows);
        QFETCH(bool, enter);
        // Enter, or Tab to the button named and Space.
        const auto pressButton = [enter](const QString &button) {
            if (enter) {
                press(Qt::Key_Return);
                return;
            }
            QCOMPARE(tab(), button);
            press(Qt::Key_Space);
        };
        Fixture f;
        TTest &w = *f.w;
        QCOMPARE(focusName(), QStringLiteral("snam"));
        type("Иванов");
        QCOMPARE(tab(), QStringLiteral("nam"));
        type("Иван");
        pressButton("ok2");
        QVERIFY(ui::find<QGroupBox>(w, "vid1")->isVisible());

        QCOMPARE(focusName(), QStringLiteral("plist"));
        type(subject);
        pressButton("choose1");
        QCOMPARE(focusName(), QStringLiteral("tlist"));
        type(topic);
        pressButton("choose2");
        QCOMPARE(focusName(), QStringLiteral("nlist"));
        type(testName);
        pressButton("choose3");
        QCOMPARE(focusName(), QStringLiteral("ok"));
        if (enter)
            press(Qt::Key_Return);
        else
            press(Qt::Key_Space);
        QVERIFY(ui::find<QGroupBox>(w, "vid2")->isVisible());

        for (int question = 1; question <= 3; ++question) {
            QCOMPARE(focusName(), QStringLiteral("wrnum"));
            QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->selectedText(),
                ui::find<QLineEdit>(w, "wrnum")->text());
            const QString right = QStringLiteral("Вопрос %1 ответ %2");
            int position = 0;
            for (int k = 1; k <= 3 && position == 0; ++k)
                position = shownPosition(w, right.arg(k).arg(1 + k % 3));
            QVERIFY(position > 0);
            if (arrows) {
                for (int i = 0; i < 2; ++i)
                    press(Qt::Key_Down);
                for (int i = 1; i < position; ++i)
                    press(Qt::Key_Up);
            } else {
                type(QString::number(position));
            }
            QCOMPARE(ui::find<QLineEdit>(w, "wrnum")->text(), QString::number(position));
            pressButton("nextq");
        }
        QVERIFY(f.log.entries.isEmpty());
        QCOMPARE(shownMark(w), QStringLiteral("5"));
        QCOMPARE(focusName(), QStringLiteral("ok3"));
        if (enter)
            press(Qt::Key_Return);
        else
            press(Qt::Key_Space);
        QVERIFY(ui::find<QGroupBox>(w, "vid3")->isVisible());
        QCOMPARE(focusName(), QStringLiteral("snam"));

        QCOMPARE(chooseFromTestMenu(1), QStringLiteral("Результаты"));
        QVERIFY(ui::find<QGroupBox>(w, "vid4")->isVisible());
        QCOMPARE(focusName(), QStringLiteral("DBGrid1"));
        const QStringList stored = f.dir.results().value(0);
        QCOMPARE(f.dir.results().size(), 1);
        QCOMPARE(
            stored.mid(0, 6), QStringList({ "Иванов", "Иван", "5", subject, topic, testName }));
        QAccessibleInterface *grid
            = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QCOMPARE(grid->tableInterface()->rowCount(), 1);
        QCOMPARE(rowNames(grid->tableInterface(), 0), stored.mid(0, 6) << shownDate(stored[6]));
        QCOMPARE(grid->focusChild(), grid->tableInterface()->cellAt(0, 0));

        QCOMPARE(chooseFromTestMenu(2), QStringLiteral("Опции"));
        QCOMPARE(focusName(), QStringLiteral("chv"));
    }

    // Enter presses the button that has the focus rather than the view's default one: on
    // "Отмена" it goes back; in the list it presses "Выбрать".
    void enterPressesTheFocusedButton()
    {
        Fixture f;
        enterNames(*f.w, "Иванов", "Иван");
        QCOMPARE(focusName(), QStringLiteral("plist"));
        QCOMPARE(tab(), QStringLiteral("choose1"));
        QCOMPARE(tab(), QStringLiteral("cancel"));
        press(Qt::Key_Return);
        QVERIFY(ui::find<QGroupBox>(*f.w, "vid3")->isVisible());
        QCOMPARE(focusName(), QStringLiteral("snam"));
    }

    // The grid as a table: its column titles, every cell as shown, the first row current,
    // nothing editable; rows far down are read like the first.
    void resultsTable_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty") << 0;
        QTest::newRow("three rows") << 3;
        QTest::newRow("a million rows") << 1000000;
    }

    void resultsTable()
    {
        QFETCH(int, rows);
        Fixture f(rows);
        choose(ui::find<QAction>(*f.w, "N4"));
        QAccessibleInterface *grid = f.grid();
        QAccessibleTableInterface *table = f.table();
        QVERIFY(table);
        QVERIFY(grid->state().readOnly);
        QCOMPARE(table->rowCount(), rows);
        QCOMPARE(table->columnCount(), 7);
        QCOMPARE(grid->childCount(), 7 * (rows + 1));
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(table->columnDescription(column), columnTitles[column]);
            QAccessibleInterface *title = grid->child(column);
            QCOMPARE(roleName(title->role()), roleName(QAccessible::ColumnHeader));
            QCOMPARE(title->text(QAccessible::Name), columnTitles[column]);
            QCOMPARE(title->parent(), grid);
        }
        QCOMPARE(table->cellAt(rows, 0), nullptr);
        QCOMPARE(table->cellAt(0, 7), nullptr);
        if (rows == 0) {
            QCOMPARE(table->selectedRows(), QList<int>());
            QCOMPARE(table->selectedCellCount(), 0);
            return;
        }
        QCOMPARE(table->selectedRows(), QList<int> { 0 });
        QCOMPARE(table->selectedCellCount(), 7);
        QCOMPARE(table->selectedCells().value(6), table->cellAt(0, 6));
        QVERIFY(table->isRowSelected(0));
        QVERIFY(!table->isRowSelected(rows - 1) || rows == 1);

        for (const int row : { 0, rows / 2, rows - 1 }) {
            const QStringList expected = { bulk::surnameOf(row + 1), "Имя", "4", "Предмет", "Тема",
                "Тест", shownDate("2024-05-17") };
            QCOMPARE(rowNames(table, row), expected);
            for (int column = 0; column < 7; ++column) {
                QAccessibleInterface *cell = table->cellAt(row, column);
                QCOMPARE(roleName(cell->role()), roleName(QAccessible::Cell));
                QVERIFY(cell->state().readOnly);
                QCOMPARE(cell->state().selected, row == 0);
                QCOMPARE(cell->parent(), grid);
                const int index = grid->indexOfChild(cell);
                QCOMPARE(index, (row + 1) * 7 + column);
                QCOMPARE(grid->child(index), cell);
                QAccessibleTableCellInterface *place = cell->tableCellInterface();
                QCOMPARE(place->rowIndex(), row);
                QCOMPARE(place->columnIndex(), column);
                QCOMPARE(place->table(), grid);
                QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name),
                    columnTitles[column]);
            }
        }
        // A cell on screen is where the grid paints it; one far down is off screen.
        QAccessibleInterface *first = table->cellAt(0, 1);
        const QRect painted = ui::find<ResultsGrid>(*f.w, "DBGrid1")->cellRect(0, 1);
        QCOMPARE(first->rect(),
            QRect(
                ui::find<ResultsGrid>(*f.w, "DBGrid1")->viewport()->mapToGlobal(painted.topLeft()),
                painted.size()));
        QCOMPARE(grid->childAt(first->rect().center().x(), first->rect().center().y()), first);
        QVERIFY(!first->state().offscreen);
        QCOMPARE(table->cellAt(rows - 1, 0)->state().offscreen, rows > 10);
    }

    // The current row is the selected row wherever it is moved from: keys, a click, or a
    // reader's own selectRow. While the grid has the focus, its first cell has it and the
    // reader is told.
    void currentRowIsTheSelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("current");
        QTest::newRow("End") << "End" << 29;
        QTest::newRow("Down Down") << "Down Down" << 2;
        QTest::newRow("PgDown") << "PgDown" << -2; // one page: as many rows as are shown
        QTest::newRow("click on row 4") << "click" << 4;
        QTest::newRow("selectRow 17") << "selectRow" << 17;
    }

    void currentRowIsTheSelection()
    {
        QFETCH(QString, how);
        QFETCH(int, current);
        Fixture f(30);
        choose(ui::find<QAction>(*f.w, "N4"));
        ResultsGrid *grid = ui::find<ResultsGrid>(*f.w, "DBGrid1");
        grid->setFocus();
        QVERIFY(grid->hasFocus());
        if (current == -2)
            current = grid->visibleRows();
        announcements.clear();
        if (how == "click")
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->rowRect(4).center());
        else if (how == "selectRow")
            QVERIFY(f.table()->selectRow(current));
        else
            for (const QString &key : how.split(' '))
                QTest::keyClick(grid, QKeySequence(key)[0].key());
        QCOMPARE(grid->currentRow(), current);
        QAccessibleTableInterface *table = f.table();
        QCOMPARE(table->selectedRows(), QList<int> { current });
        QAccessibleInterface *cell = table->cellAt(current, 0);
        QVERIFY(cell->state().selected);
        QVERIFY(cell->state().focused);
        QVERIFY(!table->cellAt(current, 1)->state().focused);
        QVERIFY(!table->cellAt(0, 0)->state().selected);
        QCOMPARE(f.grid()->focusChild(), cell);

        bool focusTold = false;
        bool selectionTold = false;
        for (const Announcement &a : std::as_const(announcements)) {
            focusTold = focusTold || (a.type == QAccessible::Focus && a.target == cell);
            selectionTold
                = selectionTold || (a.type == QAccessible::SelectionWithin && a.target == f.grid());
        }
        QVERIFY(focusTold);
        QVERIFY(selectionTold);
        QVERIFY(!table->unselectRow(current));
        QCOMPARE(table->selectedRows(), QList<int> { current });
    }

    // A completed test reopens the table: the reader is told, and the table, once shown
    // again, holds the new row, its first row current.
    void storedResultIsAnnounced()
    {
        Fixture f(2, 1);
        choose(ui::find<QAction>(*f.w, "N4"));
        QCOMPARE(f.table()->rowCount(), 2);
        choose(ui::find<QAction>(*f.w, "N3"));
        enterNames(*f.w, "Петров", "Пётр");
        chooseTest(*f.w, subject, topic, testName);
        click(ui::find<QPushButton>(*f.w, "ok"));
        announcements.clear();
        answer(*f.w, 2);
        QVERIFY(ui::find<QPushButton>(*f.w, "ok3")->isEnabled());
        bool resetTold = false;
        for (const Announcement &a : std::as_const(announcements))
            resetTold
                = resetTold || (a.type == QAccessible::TableModelChanged && a.target == f.grid());
        QVERIFY(resetTold);
        click(ui::find<QPushButton>(*f.w, "ok3"));
        choose(ui::find<QAction>(*f.w, "N4"));
        QAccessibleTableInterface *table = f.table();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(rowNames(table, 2).mid(0, 3), QStringList({ "Петров", "Пётр", "5" }));
        QCOMPARE(table->selectedRows(), QList<int> { 0 });
    }

    // A reader that walks a million rows does not make the grid keep a million cells: the
    // cells off screen are released, those on screen and the titles stay.
    void cellsOffScreenAreReleased()
    {
        Fixture f(1000000);
        choose(ui::find<QAction>(*f.w, "N4"));
        QAccessibleTableInterface *table = f.table();
        const QAccessible::Id onScreen = QAccessible::uniqueId(table->cellAt(1, 3));
        const QAccessible::Id title = QAccessible::uniqueId(f.grid()->child(3));
        const QAccessible::Id farDown = QAccessible::uniqueId(table->cellAt(500000, 0));
        for (int row = 600000; row < 602000; ++row)
            QVERIFY(table->cellAt(row, 0));
        QCOMPARE(QAccessible::accessibleInterface(farDown), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(onScreen), table->cellAt(1, 3));
        QCOMPARE(QAccessible::accessibleInterface(title), f.grid()->child(3));
        QCOMPARE(table->cellAt(500000, 0)->text(QAccessible::Name), bulk::surnameOf(500001));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
