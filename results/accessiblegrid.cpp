#include "results/accessiblegrid.h"

#include "results/resultsgrid.h"

#include <QHeaderView>
#include <QWindow>

namespace {

// Cells kept for a reader at most before those off screen are released: a few screens'
// worth, whatever the number of rows.
constexpr std::size_t keptCells = 1024;

// One cell of the grid, or one column title (row titleRow). It holds only its place and
// reads everything else from the grid when asked.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    GridCell(ResultsGrid *grid, int row, int column)
        : m_grid(grid)
        , m_row(row)
        , m_column(column)
    {
    }

    bool isTitle() const { return m_row == AccessibleGrid::titleRow; }

    bool isValid() const override
    {
        return m_grid && m_grid->model() && m_column < m_grid->model()->columnCount()
            && (isTitle() || m_row < m_grid->rowCount());
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_grid);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        const QAbstractItemModel *model = m_grid->model();
        if (isTitle())
            return model->headerData(m_column, Qt::Horizontal).toString();
        return ResultsGrid::displayText(model->data(model->index(m_row, m_column)));
    }
    void setText(QAccessible::Text, const QString &) override { } // the grid edits nothing

    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (isTitle()) {
            const QHeaderView *header = m_grid->horizontalHeader();
            const QRect section(header->sectionViewportPosition(m_column), 0,
                header->sectionSize(m_column), header->height());
            return { header->viewport()->mapToGlobal(section.topLeft()), section.size() };
        }
        const QRect cell = m_grid->cellRect(m_row, m_column);
        if (cell.isEmpty())
            return {};
        return { m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size() };
    }

    QAccessible::Role role() const override
    {
        return isTitle() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_grid->isVisible();
        if (isTitle())
            return state;
        state.offscreen = m_grid->cellRect(m_row, m_column).isEmpty();
        state.selectable = true;
        state.selected = isSelected();
        state.focusable = true;
        state.focused = state.selected && m_column == 0 && m_grid->hasFocus();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface && !isTitle())
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return m_grid && m_row == m_grid->currentRow(); }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        if (!isValid())
            return {};
        return { static_cast<AccessibleGrid *>(table())->titleCell(m_column) };
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<ResultsGrid> m_grid;
    int m_row;
    int m_column;
};

QAccessibleInterface *gridFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(ResultsGrid::staticMetaObject.className()))
        if (auto *grid = qobject_cast<ResultsGrid *>(object))
            return new AccessibleGrid(grid);
    return nullptr;
}

} // namespace

AccessibleGrid::AccessibleGrid(ResultsGrid *grid)
    : QAccessibleWidget(grid, QAccessible::Table)
{
}

AccessibleGrid::~AccessibleGrid()
{
    releaseAllCells();
}

void AccessibleGrid::install()
{
    QAccessible::installFactory(gridFactory);
}

ResultsGrid *AccessibleGrid::grid() const
{
    return static_cast<ResultsGrid *>(widget());
}

QAccessible::State AccessibleGrid::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}

int AccessibleGrid::columnCount() const
{
    return grid()->model() ? grid()->model()->columnCount() : 0;
}

int AccessibleGrid::rowCount() const
{
    return grid()->rowCount();
}

int AccessibleGrid::childCount() const
{
    return columnCount() * (rowCount() + 1);
}

QAccessibleInterface *AccessibleGrid::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || index >= childCount())
        return nullptr;
    return cachedCell(index / columns + titleRow, index % columns);
}

int AccessibleGrid::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *cell = dynamic_cast<const GridCell *>(child);
    if (!cell || !cell->isValid() || cell->table() != this)
        return -1;
    return (cell->rowIndex() - titleRow) * columnCount() + cell->columnIndex();
}

QAccessibleInterface *AccessibleGrid::childAt(int x, int y) const
{
    const QHeaderView *header = grid()->horizontalHeader();
    const QPoint inHeader = header->viewport()->mapFromGlobal(QPoint(x, y));
    if (header->viewport()->rect().contains(inHeader)) {
        const int column = header->logicalIndexAt(inHeader.x());
        return column < 0 ? nullptr : titleCell(column);
    }
    const QPoint inRows = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = grid()->rowAt(inRows.y());
    const int column = header->logicalIndexAt(inRows.x() - ResultsGrid::indicatorWidth);
    return row < 0 || column < 0 ? nullptr : cellAt(row, column);
}

QAccessibleInterface *AccessibleGrid::focusChild() const
{
    if (!grid()->hasFocus() || grid()->currentRow() < 0 || columnCount() == 0)
        return nullptr;
    return cellAt(grid()->currentRow(), 0);
}

void *AccessibleGrid::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *AccessibleGrid::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(row, column);
}

QAccessibleInterface *AccessibleGrid::titleCell(int column) const
{
    if (column < 0 || column >= columnCount())
        return nullptr;
    return cachedCell(titleRow, column);
}

int AccessibleGrid::selectedCellCount() const
{
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface *> AccessibleGrid::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column)
            cells << cellAt(row, column);
    return cells;
}

QString AccessibleGrid::columnDescription(int column) const
{
    return grid()->model() ? grid()->model()->headerData(column, Qt::Horizontal).toString()
                           : QString();
}

int AccessibleGrid::selectedRowCount() const
{
    return grid()->currentRow() < 0 ? 0 : 1;
}

QList<int> AccessibleGrid::selectedRows() const
{
    if (grid()->currentRow() < 0)
        return {};
    return { grid()->currentRow() };
}

bool AccessibleGrid::isRowSelected(int row) const
{
    return row >= 0 && row == grid()->currentRow();
}

bool AccessibleGrid::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    grid()->setCurrentRow(row);
    return true;
}

void AccessibleGrid::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Cells hold only their place, so they stay right; a reader that kept one is told of the
    // change by the event itself. Releasing them keeps only what is asked for afresh.
    releaseAllCells();
}

QAccessibleInterface *AccessibleGrid::cachedCell(int row, int column) const
{
    const auto place = std::make_pair(row, column);
    if (const auto found = m_cells.find(place); found != m_cells.end())
        return QAccessible::accessibleInterface(found->second);
    if (m_cells.size() >= keptCells)
        releaseCellsOffScreen();
    auto *cell = new GridCell(grid(), row, column);
    m_cells.emplace(place, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void AccessibleGrid::releaseCellsOffScreen() const
{
    const int top = grid()->topRow();
    const int bottom = top + grid()->visibleRows();
    const int current = grid()->currentRow();
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const int row = it->first.first;
        const bool kept = row == titleRow || row == current || (row >= top && row < bottom);
        if (kept) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it->second);
        it = m_cells.erase(it);
    }
}

void AccessibleGrid::releaseAllCells() const
{
    for (const auto &[place, id] : m_cells)
        QAccessible::deleteAccessibleInterface(id);
    m_cells.clear();
}
