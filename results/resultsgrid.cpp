#include "results/resultsgrid.h"

#include "results/accessiblegrid.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace {

constexpr int textPadding = 2;
constexpr int horizontalStep = 20;

// Before any grid exists, so that no reader ever meets one as a plain widget.
void installAccessibility()
{
    AccessibleGrid::install();
}
Q_CONSTRUCTOR_FUNCTION(installAccessibility)

} // namespace

ResultsGrid::ResultsGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setHighlightSections(false);
    m_header->setSectionsClickable(false);
    m_header->setFocusPolicy(Qt::NoFocus);
    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(horizontalStep);
    updateGeometries();
}

void ResultsGrid::setModel(QAbstractItemModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_rowsPending = !isVisible(); // before the title row's signals ask for the rows
    m_header->setModel(model);
    fitColumnsToTitles();
    connectModel();
    modelWasReset();
}

void ResultsGrid::fitColumnsToTitles()
{
    for (int column = 0; column < m_header->count(); ++column)
        m_header->resizeSection(
            column, std::max(m_header->sectionSize(column), m_header->sectionSizeHint(column)));
}

void ResultsGrid::connectModel()
{
    if (!m_model)
        return;
    QAbstractItemModel *model = m_model;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
        [this] { m_rowsPending = m_rowsPending || !isVisible(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { modelWasReset(); });
    connect(model, &QObject::destroyed, this, [this] { modelWasReset(); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { rowsWereInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) { rowsWereRemoved(first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            dataWasChanged(topLeft.row(), bottomRight.row());
        });
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { viewport()->update(); });
}

int ResultsGrid::rowCount() const
{
    return m_model && !m_rowsPending ? m_model->rowCount() : 0;
}

int ResultsGrid::visibleRows() const
{
    return std::max(1, viewport()->height() / fixedRowHeight);
}

void ResultsGrid::setCurrentRow(int row)
{
    const int rows = rowCount();
    const int clamped = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    if (clamped != m_currentRow) {
        m_currentRow = clamped;
        viewport()->update();
        announceCurrentRow();
    }
    if (clamped >= 0)
        scrollToRow(clamped);
}

int ResultsGrid::topRow() const
{
    return verticalScrollBar()->value();
}

void ResultsGrid::setTopRow(int row)
{
    verticalScrollBar()->setValue(row); // the bar's range does the clamping
}

QRect ResultsGrid::rowRect(int row) const
{
    const int onScreen = row - topRow();
    if (row < 0 || row >= rowCount() || onScreen < 0
        || onScreen * fixedRowHeight >= viewport()->height())
        return {};
    return { 0, onScreen * fixedRowHeight, viewport()->width(), fixedRowHeight };
}

int ResultsGrid::rowAt(int y) const
{
    if (y < 0 || y >= viewport()->height())
        return -1;
    const int row = topRow() + y / fixedRowHeight;
    return row < rowCount() ? row : -1;
}

QRect ResultsGrid::cellRect(int row, int column) const
{
    const QRect area = rowRect(row);
    if (area.isEmpty() || column < 0 || column >= m_header->count())
        return {};
    return { indicatorWidth + m_header->sectionViewportPosition(column), area.top(),
        m_header->sectionSize(column), fixedRowHeight };
}

QString ResultsGrid::displayText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    return value.toString();
}

void ResultsGrid::modelWasReset()
{
    m_rowsPending = !isVisible();
    m_currentRow = rowCount() > 0 ? 0 : -1;
    updateScrollBars();
    setTopRow(0);
    viewport()->update();
    announceRowChange(QAccessibleTableModelChangeEvent::ModelReset);
}

void ResultsGrid::rowsWereInserted(int first, int last)
{
    if (m_rowsPending)
        return;
    // The same row stays current; an empty grid gets its first current row.
    if (m_currentRow < 0)
        m_currentRow = 0;
    else if (first <= m_currentRow)
        m_currentRow += last - first + 1;
    updateScrollBars();
    viewport()->update();
    announceRowChange(QAccessibleTableModelChangeEvent::RowsInserted, first, last);
}

void ResultsGrid::rowsWereRemoved(int first, int last)
{
    if (m_rowsPending)
        return;
    const int rows = rowCount();
    if (m_currentRow > last)
        m_currentRow -= last - first + 1;
    else if (m_currentRow >= first)
        m_currentRow = rows == 0 ? -1 : std::min(first, rows - 1);
    updateScrollBars();
    viewport()->update();
    announceRowChange(QAccessibleTableModelChangeEvent::RowsRemoved, first, last);
}

void ResultsGrid::dataWasChanged(int firstRow, int lastRow)
{
    const int top = topRow();
    if (lastRow >= top && firstRow <= top + visibleRows())
        viewport()->update();
    announceRowChange(QAccessibleTableModelChangeEvent::DataChanged, firstRow, lastRow);
}

// A reader follows the current row through the focus on its first cell, and hears that
// the selection changed.
void ResultsGrid::announceCurrentRow()
{
    if (!QAccessible::isActive() || m_currentRow < 0)
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    if (hasFocus()) {
        QAccessibleEvent focus(
            table->tableInterface()->cellAt(m_currentRow, 0), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(table, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&selection);
}

void ResultsGrid::announceRowChange(
    QAccessibleTableModelChangeEvent::ModelChangeType change, int first, int last)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(this, change);
    event.setFirstRow(first);
    event.setLastRow(last);
    QAccessible::updateAccessibility(&event);
}

void ResultsGrid::updateGeometries()
{
    const int titleHeight = m_header->sizeHint().height();
    if (viewportMargins().top() != titleHeight)
        setViewportMargins(0, titleHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left() + indicatorWidth, area.top() - titleHeight,
        std::max(0, area.width() - indicatorWidth), titleHeight);
    updateScrollBars();
}

void ResultsGrid::updateScrollBars()
{
    const int rows = visibleRows();
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - rows));
    const int columnsWidth = std::max(0, viewport()->width() - indicatorWidth);
    horizontalScrollBar()->setPageStep(columnsWidth);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - columnsWidth));
}

void ResultsGrid::scrollToRow(int row)
{
    const int top = topRow();
    if (row < top)
        setTopRow(row);
    else if (row >= top + visibleRows())
        setTopRow(row - visibleRows() + 1);
}

void ResultsGrid::moveBy(int rows, bool scrollAlong)
{
    if (m_currentRow < 0)
        return;
    if (scrollAlong) // a page key keeps the current row where it is on screen
        setTopRow(topRow() + rows);
    setCurrentRow(m_currentRow + rows);
}

bool ResultsGrid::event(QEvent *event)
{
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Paint)
        paintCorner();
    return handled;
}

void ResultsGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_rowsPending)
        modelWasReset();
}

void ResultsGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void ResultsGrid::scrollContentsBy(int, int)
{
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void ResultsGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    announceCurrentRow();
}

void ResultsGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveBy(-1, false);
        break;
    case Qt::Key_Down:
        moveBy(1, false);
        break;
    case Qt::Key_PageUp:
        moveBy(-visibleRows(), true);
        break;
    case Qt::Key_PageDown:
        moveBy(visibleRows(), true);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(rowCount() - 1);
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default: // the grid edits nothing: every other key is not its business
        event->ignore();
        return;
    }
    event->accept();
}

void ResultsGrid::mousePressEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0)
        setCurrentRow(row);
    event->accept();
}

void ResultsGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event); // a press like any other: there is nothing to open
}

void ResultsGrid::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ResultsGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int top = topRow();
    const int first = top + std::max(0, exposed.top()) / fixedRowHeight;
    const int last = std::min(rowCount() - 1, top + exposed.bottom() / fixedRowHeight);
    for (int row = first; row <= last; ++row)
        paintRow(painter, row, exposed);
}

void ResultsGrid::paintRow(QPainter &painter, int row, const QRect &exposed)
{
    const QRect area = rowRect(row);
    const bool current = row == m_currentRow;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QStyleOptionViewItem option;
    option.initFrom(this);
    const QColor lineColor = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const int columnsEnd
        = std::min(area.right() + 1, indicatorWidth + m_header->length() - m_header->offset());

    painter.fillRect(
        QRect(area.left(), area.top(), indicatorWidth, fixedRowHeight), palette().button());
    if (current)
        paintIndicator(painter, row);

    painter.save();
    painter.setClipRect(
        QRect(indicatorWidth, area.top(), area.width() - indicatorWidth, fixedRowHeight) & exposed);
    const int firstVisual = m_header->visualIndexAt(std::max(0, exposed.left() - indicatorWidth));
    int lastVisual = m_header->visualIndexAt(exposed.right() - indicatorWidth);
    if (lastVisual < 0)
        lastVisual = m_header->count() - 1;
    for (int visual = firstVisual; firstVisual >= 0 && visual <= lastVisual; ++visual) {
        const int column = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(column))
            continue;
        const QRect cell = cellRect(row, column);
        if (current)
            painter.fillRect(cell, palette().color(group, QPalette::Highlight));
        const QRect textArea = cell.adjusted(textPadding, 0, -textPadding - 1, -1);
        const QString text = displayText(m_model->data(m_model->index(row, column)));
        painter.setPen(
            palette().color(group, current ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text, Qt::ElideRight, textArea.width()));
        painter.setPen(lineColor);
        painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
    painter.restore();

    painter.setPen(lineColor);
    painter.drawLine(indicatorWidth - 1, area.top(), indicatorWidth - 1, area.bottom());
    painter.drawLine(area.left(), area.bottom(), columnsEnd - 1, area.bottom());
}

void ResultsGrid::paintIndicator(QPainter &painter, int row)
{
    const QRect area = rowRect(row);
    const int middle = area.top() + fixedRowHeight / 2;
    const QPoint triangle[] = { { 3, middle - 4 }, { 3, middle + 4 }, { 7, middle } };
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle, 3);
    painter.restore();
}

QRect ResultsGrid::cornerRect() const
{
    const QRect area = viewport()->geometry();
    const int titleHeight = viewportMargins().top();
    return { area.left(), area.top() - titleHeight, indicatorWidth, titleHeight };
}

void ResultsGrid::paintCorner()
{
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = cornerRect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}
