#pragma once

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPointer>

class QHeaderView;
class QPainter;

// A read-only grid over a table model that paints only the rows on screen. It keeps no
// per-row data of any kind (a view with a row header would hold some for every row and
// rebuild it at each model reset), so its memory and the cost of a model reset do not
// depend on the number of rows. Rows have one fixed height; the title row is a real
// horizontal header whose columns the user can widen or narrow; a narrow indicator column
// on the left marks the current row. There is no editor and no way to add or remove a row.
// A screen reader sees it as a read-only table (results/accessiblegrid.h) and is told when
// the current row moves and when the rows change.
// A grid that is hidden when its model is set or reset asks the model for its rows only
// when it is shown (counting the rows of a large table reads all of it); until then it has
// none, and once shown its first row is current, as after any reset.
class ResultsGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int fixedRowHeight = 17;
    static constexpr int indicatorWidth = 12;

    explicit ResultsGrid(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    QHeaderView *horizontalHeader() const { return m_header; }

    int rowCount() const;
    int rowHeight() const { return fixedRowHeight; }
    // Rows that fit whole in the viewport (at least one), the page of PageUp and PageDown.
    int visibleRows() const;

    // The current row, -1 when there are no rows. Setting it clamps it to the rows there
    // are and scrolls so that it is in sight.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);

    // The first row on screen; setting it clamps it to 0..rowCount - visibleRows.
    int topRow() const;
    void setTopRow(int row);

    // Viewport coordinates: the whole row, indicator included (empty when the row is not
    // on screen); the row under a height, -1 where there is none.
    QRect rowRect(int row) const;
    int rowAt(int y) const;
    // Viewport coordinates of one cell (empty when its row is not on screen).
    QRect cellRect(int row, int column) const;

    // A cell's value as the grid shows it: a date in the user's short date format.
    static QString displayText(const QVariant &value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void connectModel();
    void fitColumnsToTitles();
    void modelWasReset();
    void rowsWereInserted(int first, int last);
    void rowsWereRemoved(int first, int last);
    void dataWasChanged(int firstRow, int lastRow);
    void updateGeometries();
    void updateScrollBars();
    void scrollToRow(int row);
    void moveBy(int rows, bool scrollAlong);
    void paintRow(QPainter &painter, int row, const QRect &exposed);
    void paintIndicator(QPainter &painter, int row);
    void paintCorner();
    QRect cornerRect() const;
    void announceCurrentRow();
    void announceRowChange(
        QAccessibleTableModelChangeEvent::ModelChangeType change, int first = -1, int last = -1);

    QPointer<QAbstractItemModel> m_model;
    QHeaderView *m_header = nullptr;
    int m_currentRow = -1;
    bool m_rowsPending = false; // reset while hidden: the model's rows are not yet asked for
};
