/*
 * Gives a QTableWidget the cell addressing of a grid whose row 0 and column 0 are fixed cells. An
 * address (col, row) maps to a horizontal header item when row is 0 and to a vertical header item
 * when col is 0. Any other address maps to the item at (row-1, col-1), and (0, 0) maps to
 * cornerText_, which is painted on the table's corner button. The constructor installs a vertical
 * header that reports its releases. The mouse and key handlers emit gridClicked after a click,
 * drag or key release on the cells or on the row numbers. A press outside every cell is swallowed,
 * and so are its moves and its release.
 */
#include "app/string_grid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <functional>
#include <utility>

namespace {

// The fixed column (the row numbers). A click, drag or shift-click on it selects rows as one in
// the cells does, so it is a click on the grid too: `released` runs once the selection is made.
class RowNumberHeader : public QHeaderView {
public:
    // released_ must hold a callable, because it runs after every mouse release on the header.
    RowNumberHeader(QWidget* parent, std::function<void()> released)
        : QHeaderView(Qt::Vertical, parent), released_(std::move(released)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler runs first, so the row selection is complete when released_ runs.
        QHeaderView::mouseReleaseEvent(event);
        released_();
    }

private:
    std::function<void()> released_;
};

}  // namespace

StringGrid::StringGrid(int cols, int rows, QWidget* parent)
    : QTableWidget(rows - 1, cols - 1, parent) {
    auto* rowNumbers = new RowNumberHeader(this, [this] { emit gridClicked(); });
    rowNumbers->setSectionsClickable(true);
    setVerticalHeader(rowNumbers);
    // Empty header items replace the section numbers that the table shows when a section has no
    // item.
    for (int c = 1; c < cols; ++c) setHorizontalHeaderItem(c - 1, new QTableWidgetItem());
    for (int r = 1; r < rows; ++r) setVerticalHeaderItem(r - 1, new QTableWidgetItem());

    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setHighlightSections(false);
        // A minimum of 1 lets setColWidth and setDefaultRowHeight go below the style's default
        // minimum section size.
        header->setMinimumSectionSize(1);
    }
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // The corner is the top-left fixed cell; the table draws it as an empty button, so paint the
    // text of cell (0, 0) on it.
    corner_ = findChild<QAbstractButton*>();
    // When no button is found, the corner text is still kept but never painted.
    if (corner_) corner_->installEventFilter(this);
}

QTableWidgetItem* StringGrid::headerItem(Qt::Orientation orientation, int index) {
    if (orientation == Qt::Horizontal) {
        QTableWidgetItem* item = horizontalHeaderItem(index);
        if (!item) {
            item = new QTableWidgetItem();
            setHorizontalHeaderItem(index, item);
        }
        return item;
    }
    QTableWidgetItem* item = verticalHeaderItem(index);
    if (!item) {
        item = new QTableWidgetItem();
        setVerticalHeaderItem(index, item);
    }
    return item;
}

QString StringGrid::cell(int col, int row) const {
    // An out-of-range address reads as empty text, and so does a cell that was never set.
    if (col < 0 || row < 0 || col >= gridCols() || row >= gridRows()) return {};
    if (col == 0 && row == 0) return cornerText_;
    const QTableWidgetItem* it = row == 0   ? horizontalHeaderItem(col - 1)
                                 : col == 0 ? verticalHeaderItem(row - 1)
                                            : item(row - 1, col - 1);
    return it ? it->text() : QString();
}

void StringGrid::setCell(int col, int row, const QString& text) {
    // A write to an out-of-range address is ignored.
    if (col < 0 || row < 0 || col >= gridCols() || row >= gridRows()) return;
    if (col == 0 && row == 0) {
        cornerText_ = text;
        // The repaint goes through eventFilter, which draws cornerText_.
        if (corner_) corner_->update();
        return;
    }
    if (row == 0) {
        headerItem(Qt::Horizontal, col - 1)->setText(text);
        return;
    }
    if (col == 0) {
        headerItem(Qt::Vertical, row - 1)->setText(text);
        return;
    }
    // A cell gets an item on its first write, and a later write changes only the text of that
    // item.
    QTableWidgetItem* it = item(row - 1, col - 1);
    if (!it) {
        it = new QTableWidgetItem();
        setItem(row - 1, col - 1, it);
    }
    it->setText(text);
}

void StringGrid::setGridRows(int rows) {
    const int old = rowCount();
    // rows counts the fixed row, so setGridRows(17) gives 16 table rows, while 0 or 1 give none.
    setRowCount(std::max(rows - 1, 0));
    // Only the rows added here get new empty header items.
    for (int r = old; r < rowCount(); ++r) headerItem(Qt::Vertical, r);
}

void StringGrid::setColWidth(int col, int width) {
    if (col == 0) {
        // Column 0 is the vertical header, so its width is the header's fixed width.
        verticalHeader()->setFixedWidth(width);
    } else {
        setColumnWidth(col - 1, width);
    }
}

int StringGrid::colWidth(int col) const {
    return col == 0 ? verticalHeader()->width() : columnWidth(col - 1);
}

void StringGrid::setDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    // The header row takes the same height, so the fixed row matches the others.
    horizontalHeader()->setFixedHeight(height);
}

StringGrid::Rect StringGrid::selection() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return {};
    const QTableWidgetSelectionRange& r = ranges.first();
    // Only the first selected range counts, and each index gains 1 for the fixed row and column.
    // For example, table row 0, column 2 becomes col 3, row 1. An empty selection gives a default
    // Rect.
    return {r.leftColumn() + 1, r.topRow() + 1, r.rightColumn() + 1, r.bottomRow() + 1};
}

void StringGrid::selectRows(int top, int bottom) {
    clearSelection();
    // The selection is cleared even when the range is refused. Rows must lie between 1 and
    // gridRows()-1 with top no greater than bottom, and an accepted range spans every column.
    if (top < 1 || bottom < top || bottom >= gridRows() || columnCount() == 0) return;
    setRangeSelected(QTableWidgetSelectionRange(top - 1, 0, bottom - 1, columnCount() - 1), true);
}

bool StringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == corner_ && event->type() == QEvent::Paint) {
        QPainter painter(corner_);
        QStyleOptionHeader opt;
        opt.initFrom(this);  // the grid's state and palette: the corner button itself is disabled
        opt.rect = corner_->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        opt.orientation = Qt::Horizontal;
        opt.text = cornerText_;
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.state |= QStyle::State_Raised;
        // Focus and hover states are dropped, so the corner is drawn as a plain raised header
        // section.
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        style()->drawControl(QStyle::CE_Header, &opt, &painter, corner_);
        // Returning true keeps the button from painting over the header that was just drawn.
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

void StringGrid::mousePressEvent(QMouseEvent* event) {
    // A press on the empty area outside the cells is not passed to the table, so it changes
    // neither the selection nor the current cell.
    pressedOutsideCells_ = !indexAt(event->position().toPoint()).isValid();
    if (pressedOutsideCells_) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    // Moves made with a button still held after such a press are swallowed as well.
    if (pressedOutsideCells_ && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (pressedOutsideCells_) {
        // The flag stays set while another button is still held, so the rest of that gesture is
        // swallowed too. No release of it emits gridClicked.
        pressedOutsideCells_ = event->buttons() != Qt::NoButton;
        event->accept();
        return;
    }
    QTableWidget::mouseReleaseEvent(event);
    // Any button moves the highlight, so any release is a click on the grid.
    emit gridClicked();
}

void StringGrid::keyReleaseEvent(QKeyEvent* event) {
    QTableWidget::keyReleaseEvent(event);
    // Any key release counts as a click, since keys can move the current cell.
    emit gridClicked();
}
