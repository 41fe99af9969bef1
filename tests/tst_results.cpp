// The results grid: its columns, what it lists and when it rereads res, and that nothing the
// user does in it changes a row.
#include "app/ttest.h"
#include "copies/bulkdata.h"
#include "results/resultsgrid.h"
#include "support/driver.h"
#include "support/engines.h"
#include "support/fixture.h"
#include "support/messagelog.h"
#include "support/ui.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

using namespace driver;

namespace {

const QByteArray noLimits = "0\r\n15\r\n0\r\n45\r\n1\r\n";
const QString subject = QStringLiteral("Физика");
const QString topic = QStringLiteral("Механика");
const QString testName = QStringLiteral("Кинематика");

const QString insertRow
    = QStringLiteral("insert into res (Sirname, Name, Mark, Predmet, Tema, Nazvanie, DateTest) "
                     "values (?, ?, ?, ?, ?, ?, ?)");

QVariantList rowValues(const QStringList &texts)
{
    QVariantList values;
    for (const QString &text : texts)
        values << text;
    return values;
}

// Each test runs on SQLite files and on the server.
schema::Engine currentEngine()
{
    QFETCH_GLOBAL(bool, onServer);
    return engineOf(onServer);
}

struct Fixture
{
    // storedRows rows are in res before the window opens.
    explicit Fixture(int storedRows = 0)
        : dir(currentEngine())
    {
        dir.addSimpleTest(subject, topic, testName, 1);
        dir.writeOptions(noLimits);
        if (storedRows > 0)
            bulk::appendResults(dir.data(), storedRows);
    }
    void open()
    {
        w = std::make_unique<TTest>(dir.data());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    ResultsGrid *grid() const { return ui::find<ResultsGrid>(*w, "DBGrid1"); }

    DataDir dir;
    MessageLog log;
    std::unique_ptr<TTest> w;
};

// The one question of the test has its right answer at stored position 2: grade 5.
void completeTest(TTest &w, const QString &surname, const QString &firstname)
{
    choose(ui::find<QAction>(w, "N3"));
    enterNames(w, surname, firstname);
    chooseTest(w, subject, topic, testName);
    click(ui::find<QPushButton>(w, "ok"));
    answer(w, 2);
    QVERIFY(ui::find<QPushButton>(w, "ok3")->isEnabled());
    click(ui::find<QPushButton>(w, "ok3"));
}

// Every row of the grid as the model gives it to the grid, the date as ISO text.
QList<QStringList> gridRows(const ResultsGrid *grid)
{
    const QAbstractItemModel *model = grid->model();
    QList<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QVariant value = model->index(r, c).data();
            row << (value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate)
                                                       : value.toString());
        }
        rows << row;
    }
    return rows;
}

// An editor of a cell is a widget on the grid's viewport, which otherwise holds none.
int openEditors(const ResultsGrid *grid)
{
    int shown = 0;
    for (const QWidget *child : grid->viewport()->findChildren<QWidget *>())
        shown += child->isVisible() ? 1 : 0;
    return shown;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }

    void columnsInOrderWithTheirTitles()
    {
        Fixture f;
        f.dir.exec("res", insertRow,
            rowValues({ "Petrov", "Petr", "4,5", "Subject", "Topic", "Test", "2024-05-17" }));
        f.open();
        choose(ui::find<QAction>(*f.w, "N4"));

        const QHeaderView *header = f.grid()->horizontalHeader();
        QVERIFY(header->isVisible());
        QStringList titles;
        for (int section = 0; section < header->count(); ++section)
            titles << header->model()->headerData(section, Qt::Horizontal).toString();
        QCOMPARE(titles,
            (QStringList {
                "Sirname", "Name", "Mark", "Predmet", "Tema", "Nazvanie", "Дата решения теста" }));
        QCOMPARE(gridRows(f.grid()),
            (QList<QStringList> {
                { "Petrov", "Petr", "4,5", "Subject", "Topic", "Test", "2024-05-17" } }));

        // The date is a date, shown in the user's date format.
        const QModelIndex dateCell = f.grid()->model()->index(0, 6);
        QCOMPARE(dateCell.data().typeId(), QMetaType::QDate);
        QCOMPARE(ResultsGrid::displayText(dateCell.data()),
            QLocale().toString(QDate(2024, 5, 17), QLocale::ShortFormat));
    }

    void emptyResultsShowTitlesOnly()
    {
        Fixture f;
        f.open();
        choose(ui::find<QAction>(*f.w, "N4"));
        QVERIFY(!ui::find<QGroupBox>(*f.w, "vid4")->isHidden());
        QCOMPARE(f.grid()->model()->rowCount(), 0);
        QCOMPARE(f.grid()->horizontalHeader()->count(), 7);
        QVERIFY(f.grid()->horizontalHeader()->isVisible());
        QVERIFY(!f.w->grab().isNull());
        QCOMPARE(f.log.texts(), QStringList());
    }

    // The grid lists what res held at the last opening: showing it again, or rows that
    // another copy adds, change nothing until a test of this copy is completed.
    void rereadOnlyAfterAStoredResult()
    {
        Fixture f;
        f.dir.exec(
            "res", insertRow, rowValues({ "First", "Row", "3", "S", "T", "N", "2024-01-09" }));
        f.open();
        f.dir.exec(
            "res", insertRow, rowValues({ "Other", "Copy", "4", "S", "T", "N", "2024-01-10" }));
        const QList<QStringList> atStart { { "First", "Row", "3", "S", "T", "N", "2024-01-09" } };

        choose(ui::find<QAction>(*f.w, "N4"));
        QCOMPARE(gridRows(f.grid()), atStart);
        choose(ui::find<QAction>(*f.w, "N6"));
        choose(ui::find<QAction>(*f.w, "N4"));
        QCOMPARE(gridRows(f.grid()), atStart);
        choose(ui::find<QAction>(*f.w, "N3"));
        choose(ui::find<QAction>(*f.w, "N4"));
        QCOMPARE(gridRows(f.grid()), atStart);

        completeTest(*f.w, "Иванов", "Иван");
        choose(ui::find<QAction>(*f.w, "N4"));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(gridRows(f.grid()),
            (QList<QStringList> { atStart[0], { "Other", "Copy", "4", "S", "T", "N", "2024-01-10" },
                { "Иванов", "Иван", "5", subject, topic, testName, today } }));
        QCOMPARE(f.grid()->currentRow(), 0);
        QCOMPARE(f.log.texts(), QStringList());
    }

    // After a completion the first row is current and in sight, wherever the user had gone.
    void firstRowCurrentAfterCompletion()
    {
        Fixture f(300);
        f.open();
        choose(ui::find<QAction>(*f.w, "N4"));
        QTest::keyClick(f.grid(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.grid()->currentRow(), 299);
        QVERIFY(f.grid()->verticalScrollBar()->value() > 0);

        completeTest(*f.w, "Иванов", "Иван");
        choose(ui::find<QAction>(*f.w, "N4"));
        f.w->grab();
        QCOMPARE(f.grid()->model()->rowCount(), 301);
        QCOMPARE(f.grid()->currentRow(), 0);
        QCOMPARE(f.grid()->topRow(), 0);
        QCOMPARE(f.grid()->verticalScrollBar()->value(), 0);
    }

    // The rows are counted when the grid is first shown. A completion, before that or
    // after it, leaves the grid listing every stored row in the order of res, with the rows
    // that another copy added meanwhile and the new one, the first row current.
    void everyRowListedAfterACompletion_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<QString>("removed"); // row keys taken out of res before the opening
        QTest::newRow("first shown after it, rows without gaps") << false << QString();
        QTest::newRow("first shown after it, rows with gaps") << false << "3, 4, 200";
        QTest::newRow("shown before it, rows without gaps") << true << QString();
        QTest::newRow("shown before it, rows with gaps") << true << "3, 4, 200";
    }

    void everyRowListedAfterACompletion()
    {
        QFETCH(bool, shownBefore);
        QFETCH(QString, removed);
        Fixture f(300);
        if (!removed.isEmpty())
            f.dir.exec("res",
                QStringLiteral("delete from res where %1 in (%2)").arg(f.dir.rowKey(), removed));
        f.open();
        f.dir.exec(
            "res", insertRow, rowValues({ "Other", "Copy", "4", "S", "T", "N", "2024-01-10" }));
        if (shownBefore) {
            choose(ui::find<QAction>(*f.w, "N4"));
            f.w->grab();
            QCOMPARE(f.grid()->rowCount(), removed.isEmpty() ? 300 : 297);
        }

        completeTest(*f.w, "Иванов", "Иван");
        choose(ui::find<QAction>(*f.w, "N4"));
        f.w->grab();
        const QList<QStringList> stored = f.dir.results();
        QCOMPARE(stored.size(), removed.isEmpty() ? 302 : 299);
        QCOMPARE(gridRows(f.grid()), stored);
        QCOMPARE(f.grid()->rowCount(), stored.size());
        QCOMPARE(
            f.grid()->verticalScrollBar()->maximum(), int(stored.size()) - f.grid()->visibleRows());
        QCOMPARE(f.grid()->currentRow(), 0);
        QCOMPARE(f.log.texts(), QStringList());
    }

    // Rows are read in windows; every row shows its own values, in the order of res, also
    // where rows were removed from res by another tool and read in any order.
    void everyRowShowsItsValues_data()
    {
        QTest::addColumn<QString>("removed"); // row keys taken out of res before the opening
        QTest::newRow("rows without gaps") << QString();
        QTest::newRow("rows with gaps") << "1, 2, 128, 129, 600, 601, 602, 1500";
    }

    void everyRowShowsItsValues()
    {
        QFETCH(QString, removed);
        Fixture f(1500);
        if (!removed.isEmpty())
            f.dir.exec("res", "delete from res where " + f.dir.rowKey() + " in (" + removed + ")");
        f.open();
        choose(ui::find<QAction>(*f.w, "N4"));
        const QList<QStringList> stored = f.dir.results();
        QCOMPARE(gridRows(f.grid()), stored);

        // Backwards, and by the keyboard from the end, painting as the user would see it.
        const QAbstractItemModel *model = f.grid()->model();
        for (int r = model->rowCount() - 1; r >= 0; r -= 97)
            QCOMPARE(model->index(r, 0).data().toString(), stored[r][0]);
        QTest::keyClick(f.grid(), Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(f.grid(), Qt::Key_PageUp);
        f.w->grab();
        const int top = f.grid()->topRow();
        QVERIFY(top > 0);
        QCOMPARE(model->index(top, 0).data().toString(), stored[top][0]);
        QCOMPARE(f.log.texts(), QStringList());
    }

    void userActionsChangeNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("typing into a cell") << "type";
        QTest::newRow("F2 to edit") << "F2";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("double click on a cell") << "double click";
        QTest::newRow("Insert") << "Insert";
        QTest::newRow("Ctrl+Insert") << "Ctrl+Insert";
        QTest::newRow("Delete") << "Delete";
        QTest::newRow("Ctrl+Delete") << "Ctrl+Delete";
        QTest::newRow("Backspace") << "Backspace";
        QTest::newRow("Down at the last row") << "Down at last";
        QTest::newRow("PageDown at the last row") << "PageDown at last";
        QTest::newRow("Down past the end from the first row") << "Down past end";
    }

    void userActionsChangeNothing()
    {
        QFETCH(QString, action);
        Fixture f(3);
        f.open();
        choose(ui::find<QAction>(*f.w, "N4"));
        ResultsGrid *grid = f.grid();
        grid->setFocus();
        const QList<QStringList> before = gridRows(grid);
        // On files, not even a byte of res.db changes; the server's rows are compared below.
        const bool onFiles = f.dir.engine() == schema::Engine::Files;
        const QByteArray fileBefore = onFiles ? fileBytes(f.dir.file("res.db")) : QByteArray();
        grid->setCurrentRow(1);
        const QHeaderView *titles = grid->horizontalHeader();
        const QPoint cell(ResultsGrid::indicatorWidth + titles->sectionViewportPosition(2)
                + titles->sectionSize(2) / 2,
            grid->rowRect(1).center().y());

        if (action == "type")
            QTest::keyClicks(grid, "abc9");
        else if (action == "F2")
            QTest::keyClick(grid, Qt::Key_F2);
        else if (action == "Enter")
            QTest::keyClick(grid, Qt::Key_Return);
        else if (action == "double click")
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        else if (action == "Insert")
            QTest::keyClick(grid, Qt::Key_Insert);
        else if (action == "Ctrl+Insert")
            QTest::keyClick(grid, Qt::Key_Insert, Qt::ControlModifier);
        else if (action == "Delete")
            QTest::keyClick(grid, Qt::Key_Delete);
        else if (action == "Ctrl+Delete")
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        else if (action == "Backspace")
            QTest::keyClick(grid, Qt::Key_Backspace);
        else if (action == "Down at last" || action == "PageDown at last") {
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(grid->currentRow(), 2);
            QTest::keyClick(grid, action == "Down at last" ? Qt::Key_Down : Qt::Key_PageDown);
            QCOMPARE(grid->currentRow(), 2);
        } else if (action == "Down past end") {
            grid->setCurrentRow(0);
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->currentRow(), 2);
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
        QApplication::processEvents();

        QCOMPARE(openEditors(grid), 0);
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(gridRows(grid), before);
        if (onFiles)
            QCOMPARE(fileBytes(f.dir.file("res.db")), fileBefore);
        QCOMPARE(f.dir.results(), before);
        QCOMPARE(f.log.texts(), QStringList());
    }
};

QTEST_MAIN(TestResults)
#include "tst_results.moc"
