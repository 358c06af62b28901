// StringGrid: a QTableWidget addressed like a TStringGrid, with one fixed header row and one
// fixed column.
//
// Coordinates are TStringGrid's: cell(col, row), column first; row 0 is the
// fixed header row, column 0 the fixed column; gridRows() counts the header row (the file grid
// starts with 15 rows: the header and 14 data rows). The fixed row and column are drawn by the
// table's headers, so they stay in view while the data scrolls:
//   - cell(c, 0) for c >= 1 is the horizontal header text of column c,
//   - cell(0, r) for r >= 1 is the vertical header text of row r,
//   - cell(0, 0) is the text of the top-left corner.
// Data cells (c >= 1, r >= 1) are table items; a cell without an item reads as "".
#pragma once

#include <QTableWidget>

class QAbstractButton;

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    // The selected rectangle in grid coordinates (TGridRect: Left, Top, Right, Bottom).
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    // `cols` and `rows` count the fixed column and the header row.
    StringGrid(int cols, int rows, QWidget* parent = nullptr);

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    int gridCols() const { return columnCount() + 1; }
    int gridRows() const { return rowCount() + 1; }
    // Rows beyond the new count are dropped; new rows start empty (also in the fixed column).
    void setGridRows(int rows);

    // Width of grid column `col` (column 0 is the fixed column).
    void setColWidth(int col, int width);
    int colWidth(int col) const;
    // Height of every row, the header row included.
    void setDefaultRowHeight(int height);

    // The current selection as a grid rectangle (the first selected range); all 0 when nothing
    // is selected.
    Rect selection() const;
    // Selects rows top..bottom (grid rows, >= 1) across all data columns.
    void selectRows(int top, int bottom);

signals:
    // A mouse click with any button (in the cells or on the row numbers of the fixed column) or
    // a key press that may have changed the selection, after the selection has been updated
    // (the grid's OnClick).
    void gridClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A press outside every cell (the strip right of the last column) starts no selection: that
    // gesture changes nothing, up to its release.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QTableWidgetItem* headerItem(Qt::Orientation orientation, int index);

    QString cornerText_;
    QAbstractButton* corner_ = nullptr;
    bool pressedOutsideCells_ = false;
};
