// The results grid on a model of its own that records which rows it is asked for: it reads
// only the rows on screen whatever the row count, moves its current row by the keyboard and
// the mouse without ever adding a row, and paints its title row, lines and indicator.
#include "results/resultsgrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int columns = 7;
constexpr int rowsOnScreen = 10;

// A table of any number of rows whose values are made from their row and column; every
// row asked for, through index() or data(), is recorded.
class RecordingModel : public QAbstractTableModel
{
public:
    explicit RecordingModel(int rows)
        : m_rows(rows)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : columns;
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        asked.insert(row);
        return QAbstractTableModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        asked.insert(index.row());
        if (role != Qt::DisplayRole)
            return {};
        if (index.column() == columns - 1)
            return QDate(2024, 1, 1).addDays(index.row() % 1000);
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QStringLiteral("Title %1").arg(section);
    }

    void reset(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    void insert(int first, int count)
    {
        beginInsertRows({}, first, first + count - 1);
        m_rows += count;
        endInsertRows();
    }
    void remove(int first, int count)
    {
        beginRemoveRows({}, first, first + count - 1);
        m_rows -= count;
        endRemoveRows();
    }

    mutable QSet<int> asked;

private:
    int m_rows = 0;
};

QSet<int> rowRange(int first, int count)
{
    QSet<int> rows;
    for (int r = first; r < first + count; ++r)
        rows.insert(r);
    return rows;
}

// A shown grid whose viewport holds exactly rowsOnScreen whole rows and all seven columns.
struct Fixture
{
    explicit Fixture(int rows)
        : model(rows)
    {
        grid.setModel(&model);
        grid.resize(800, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const int chrome = grid.height() - grid.viewport()->height();
        grid.resize(grid.width(), chrome + rowsOnScreen * grid.rowHeight());
        QApplication::processEvents();
        QCOMPARE(grid.viewport()->height(), rowsOnScreen * grid.rowHeight());
        QCOMPARE(grid.visibleRows(), rowsOnScreen);
    }

    // What the user sees: the viewport as painted now.
    QImage painted() { return grid.viewport()->grab().toImage(); }

    RecordingModel model;
    ResultsGrid grid;
};

// Keys by their names in QKeySequence, separated by spaces; false for a name it does not know.
bool pressKeys(ResultsGrid &grid, const QString &keys)
{
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence(key)[0];
        if (combination.key() == Qt::Key_unknown)
            return false;
        QTest::keyClick(&grid, combination.key(), combination.keyboardModifiers());
    }
    return true;
}

} // namespace

class TestResultsGrid : public QObject
{
    Q_OBJECT

private slots:
    // A million rows: showing the grid, and each way of going to other rows, reads the rows
    // that are then on screen and no other.
    void readsOnlyTheRowsOnScreen_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("top");
        QTest::newRow("a new grid shown") << "new grid" << 0;
        QTest::newRow("Ctrl+End") << "Ctrl+End" << 1000000 - rowsOnScreen;
        QTest::newRow("End") << "End" << 1000000 - rowsOnScreen;
        QTest::newRow("scroll bar to the middle") << "bar" << 500000;
        QTest::newRow("current row set far down") << "set" << 700000 - rowsOnScreen + 1;
    }

    void readsOnlyTheRowsOnScreen()
    {
        QFETCH(QString, action);
        QFETCH(int, top);
        Fixture f(1000000);
        f.painted();
        f.model.asked.clear();
        if (action == "new grid") {
            ResultsGrid other;
            other.setModel(&f.model);
            other.resize(f.grid.size());
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            other.viewport()->grab();
            QCOMPARE(other.topRow(), top);
            QCOMPARE(f.model.asked, rowRange(top, rowsOnScreen));
            return;
        }
        if (action == "bar")
            f.grid.verticalScrollBar()->setValue(500000);
        else if (action == "set")
            f.grid.setCurrentRow(700000);
        else
            QVERIFY(pressKeys(f.grid, action));
        f.painted();
        QCOMPARE(f.grid.topRow(), top);
        QCOMPARE(f.model.asked, rowRange(top, rowsOnScreen));
    }

    // Key by key from the first row; the current row never goes past the last one.
    void keyboardMovesTheCurrentRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("top");
        QTest::newRow("Down") << 100 << "Down" << 1 << 0;
        QTest::newRow("Up at the first row") << 100 << "Up" << 0 << 0;
        QTest::newRow("Down to the row below the screen")
            << 100 << "Down Down Down Down Down Down Down Down Down Down" << 10 << 1;
        QTest::newRow("back up above the screen")
            << 100
            << "Down Down Down Down Down Down Down Down Down Down Down "
               "Up Up Up Up Up Up Up Up Up Up"
            << 1 << 1;
        QTest::newRow("PgDown") << 100 << "PgDown" << 10 << 10;
        QTest::newRow("PgDown twice, PgUp") << 100 << "PgDown PgDown PgUp" << 10 << 10;
        QTest::newRow("PgUp at the first row") << 100 << "PgUp" << 0 << 0;
        QTest::newRow("PgDown stops at the last row")
            << 100
            << "PgDown PgDown PgDown PgDown PgDown PgDown PgDown PgDown "
               "PgDown PgDown PgDown PgDown"
            << 99 << 90;
        QTest::newRow("End") << 100 << "End" << 99 << 90;
        QTest::newRow("Ctrl+End") << 100 << "Ctrl+End" << 99 << 90;
        QTest::newRow("Down past the last row") << 100 << "End Down Down" << 99 << 90;
        QTest::newRow("PgDown at the last row") << 100 << "End PgDown" << 99 << 90;
        QTest::newRow("PgUp from the last row") << 100 << "End PgUp" << 89 << 80;
        QTest::newRow("Home") << 100 << "End Home" << 0 << 0;
        QTest::newRow("Ctrl+Home") << 100 << "End Ctrl+Home" << 0 << 0;
        QTest::newRow("PgDown in less than two pages") << 15 << "PgDown" << 10 << 5;
        QTest::newRow("one row") << 1 << "Down PgDown End Ctrl+End" << 0 << 0;
        QTest::newRow("no rows") << 0 << "Down PgDown End Home Up" << -1 << 0;
        QTest::newRow("keys that would edit elsewhere")
            << 100
            << "Down A 7 Space Delete Insert Ctrl+Insert Ctrl+Delete F2 Return "
               "Enter Backspace Escape"
            << 1 << 0;
    }

    void keyboardMovesTheCurrentRow()
    {
        QFETCH(int, rows);
        QFETCH(QString, keys);
        QFETCH(int, current);
        QFETCH(int, top);
        Fixture f(rows);
        QVERIFY(pressKeys(f.grid, keys));
        QCOMPARE(f.grid.currentRow(), current);
        QCOMPARE(f.grid.topRow(), top);
        QCOMPARE(f.model.rowCount(), rows);
        QVERIFY(f.grid.viewport()->findChildren<QWidget *>().isEmpty()); // no editor
    }

    // A click makes its row current, in the indicator column too; a click below the last
    // row, a double click and the wheel change no row.
    void mouse()
    {
        Fixture f(30);
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.rowRect(3).center());
        QCOMPARE(f.grid.currentRow(), 3);
        const QPoint indicatorOfRow5(
            ResultsGrid::indicatorWidth / 2, f.grid.rowRect(5).center().y());
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, indicatorOfRow5);
        QCOMPARE(f.grid.currentRow(), 5);
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.rowRect(5).center());
        QCOMPARE(f.grid.currentRow(), 5);
        QVERIFY(f.grid.viewport()->findChildren<QWidget *>().isEmpty());

        const QPoint middle = f.grid.viewport()->rect().center();
        QWheelEvent down(middle, f.grid.viewport()->mapToGlobal(middle), {}, { 0, -120 },
            Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.grid.viewport(), &down);
        QCOMPARE(f.grid.topRow(), QApplication::wheelScrollLines());
        QCOMPARE(f.grid.currentRow(), 5);
        QCOMPARE(f.model.rowCount(), 30);

        f.model.reset(3);
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.rowRect(1).center());
        QCOMPARE(f.grid.currentRow(), 1);
        QVERIFY(f.grid.rowRect(3).isEmpty());
        QTest::mouseClick(
            f.grid.viewport(), Qt::LeftButton, {}, QPoint(50, 4 * f.grid.rowHeight() + 5));
        QCOMPARE(f.grid.currentRow(), 1);
    }

    // A reset (the table reopened) makes the first row current and shows it at the top;
    // rows that arrive in an empty grid get a current row.
    void resetPutsTheFirstRowAtTheTop_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("current");
        QTest::newRow("more rows") << 100 << 1000 << 0;
        QTest::newRow("fewer rows") << 100 << 20 << 0;
        QTest::newRow("emptied") << 100 << 0 << -1;
        QTest::newRow("filled") << 0 << 50 << 0;
    }

    void resetPutsTheFirstRowAtTheTop()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(int, current);
        Fixture f(before);
        QVERIFY(pressKeys(f.grid, "End Up"));
        f.model.reset(after);
        QCOMPARE(f.grid.currentRow(), current);
        QCOMPARE(f.grid.topRow(), 0);
        QCOMPARE(f.grid.verticalScrollBar()->maximum(), std::max(0, after - rowsOnScreen));
        QVERIFY(pressKeys(f.grid, "End"));
        QCOMPARE(f.grid.currentRow(), after - 1);
    }

    // Rows inserted or removed elsewhere keep the same row current; when the current row
    // itself goes, the next one (or the new last one) is current.
    void insertedAndRemovedRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("rows into an empty grid") << 0 << -1 << true << 0 << 25 << 0;
        QTest::newRow("inserted before the current row") << 20 << 10 << true << 0 << 5 << 15;
        QTest::newRow("inserted at the current row") << 20 << 10 << true << 10 << 5 << 15;
        QTest::newRow("inserted after the current row") << 20 << 10 << true << 11 << 5 << 10;
        QTest::newRow("removed before the current row") << 20 << 10 << false << 0 << 3 << 7;
        QTest::newRow("removed around the current row") << 20 << 10 << false << 8 << 5 << 8;
        QTest::newRow("removed after the current row") << 20 << 10 << false << 11 << 9 << 10;
        QTest::newRow("removed the last rows") << 20 << 19 << false << 15 << 5 << 14;
        QTest::newRow("removed every row") << 20 << 10 << false << 0 << 20 << -1;
    }

    void insertedAndRemovedRows()
    {
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(bool, insert);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, currentAfter);
        Fixture f(rows);
        f.grid.setCurrentRow(current);
        QCOMPARE(f.grid.currentRow(), current);
        if (insert)
            f.model.insert(first, count);
        else
            f.model.remove(first, count);
        QCOMPARE(f.grid.currentRow(), currentAfter);
        const int rowsAfter = f.model.rowCount();
        QCOMPARE(f.grid.verticalScrollBar()->maximum(), std::max(0, rowsAfter - rowsOnScreen));
        QVERIFY(pressKeys(f.grid, "End"));
        QCOMPARE(f.grid.currentRow(), rowsAfter - 1);
    }

    // The title row holds the model's titles; a column widened by dragging its right edge
    // in the title row moves the columns after it and widens what scrolls across.
    void columnsCanBeResizedByDragging()
    {
        Fixture f(5);
        QHeaderView *header = f.grid.horizontalHeader();
        QVERIFY(header->isVisible());
        QCOMPARE(header->count(), columns);
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(header->mapTo(&f.grid, QPoint(0, 0)).x(),
            f.grid.viewport()->mapTo(&f.grid, QPoint(ResultsGrid::indicatorWidth, 0)).x());
        QCOMPARE(f.grid.viewport()->y(), header->geometry().bottom() + 1);

        const int before = header->sectionSize(0);
        const int edge = header->sectionViewportPosition(0) + before - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QMouseEvent drag(QEvent::MouseMove, QPointF(edge + 150, y),
            header->viewport()->mapToGlobal(QPointF(edge + 150, y)), Qt::NoButton, Qt::LeftButton,
            {});
        QApplication::sendEvent(header->viewport(), &drag);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 150, y));
        QCOMPARE(header->sectionSize(0), before + 150);
        QCOMPARE(header->sectionViewportPosition(1), before + 150);

        // The columns are now wider than the view: Right and Left scroll across.
        QScrollBar *across = f.grid.horizontalScrollBar();
        QCOMPARE(across->maximum(),
            header->length() - (f.grid.viewport()->width() - ResultsGrid::indicatorWidth));
        QVERIFY(across->maximum() > 0);
        QVERIFY(pressKeys(f.grid, "Right Right"));
        QVERIFY(across->value() > 0);
        QCOMPARE(header->offset(), across->value());
        QVERIFY(pressKeys(f.grid, "Left Left"));
        QCOMPARE(across->value(), 0);
        QCOMPARE(f.grid.currentRow(), 0);
    }

    // The current row is highlighted and marked by a black triangle in the indicator
    // column; the other rows are not; the rows are separated by lines.
    void indicatorAndHighlightFollowTheCurrentRow()
    {
        Fixture f(5);
        QVERIFY(pressKeys(f.grid, "Down Down"));
        const QImage image = f.painted();
        const QColor highlight = f.grid.palette().color(
            f.grid.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        const QColor base = f.grid.palette().color(QPalette::Base);
        // A point of each row's first cell right of its text, clear of the lines.
        const int blankX
            = ResultsGrid::indicatorWidth + f.grid.horizontalHeader()->sectionSize(0) - 10;
        for (int row = 0; row < 5; ++row) {
            const int middle = f.grid.rowRect(row).center().y();
            const bool current = row == 2;
            QCOMPARE(image.pixelColor(4, middle) == QColor(Qt::black), current);
            QCOMPARE(image.pixelColor(blankX, middle), current ? highlight : base);
            QVERIFY(image.pixelColor(blankX, f.grid.rowRect(row).bottom()) != base);
        }
        QCOMPARE(image.pixelColor(blankX, f.grid.rowRect(4).bottom() + 5), base); // no row 5
    }

    void valuesAsTheyAreShown()
    {
        const QDate day(2024, 5, 17);
        QCOMPARE(ResultsGrid::displayText(day), QLocale().toString(day, QLocale::ShortFormat));
        QCOMPARE(ResultsGrid::displayText(QStringLiteral("4,5")), QStringLiteral("4,5"));
        QCOMPARE(ResultsGrid::displayText(QVariant()), QString());
    }
};

QTEST_MAIN(TestResultsGrid)
#include "tst_resultsgrid.moc"
