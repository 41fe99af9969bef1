#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <map>
#include <utility>

class ResultsGrid;

// The results grid as a screen reader sees it: a read-only table whose children are the
// column titles, then the cells row by row. The current row is the one selected row, and
// its first cell has the focus while the grid has it. Cells are made only when asked for
// and read their value when asked, so a million rows cost nothing until a reader looks;
// the cells made are kept for a screen or so and then released, off-screen ones first.
class AccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit AccessibleGrid(ResultsGrid *grid);
    ~AccessibleGrid() override;

    // Makes every ResultsGrid answer with this interface.
    static void install();

    ResultsGrid *grid() const;

    // QAccessibleInterface
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // Selecting a row makes it current, as a click on it would; one row is always current.
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // The title of a column, the row above the first row.
    QAccessibleInterface *titleCell(int column) const;

    static constexpr int titleRow = -1;

private:
    QAccessibleInterface *cachedCell(int row, int column) const;
    void releaseCellsOffScreen() const;
    void releaseAllCells() const;

    mutable std::map<std::pair<int, int>, QAccessible::Id> m_cells; // by row and column
};
