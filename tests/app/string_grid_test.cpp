// StringGrid: TStringGrid addressing over a QTableWidget (header row and fixed column as the
// table's headers), row counts, and the selection rectangle after clicks.
#include "app/string_grid.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

// Grid addresses are (column, row) with row 0 and column 0 shown as the table's headers;
// StringGrid(4, 15) has 4 columns and 15 rows in that count.
class StringGridTest : public QObject {
    Q_OBJECT

private slots:
    void cells_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::newRow("corner") << 0 << 0;
        QTest::newRow("header row") << 2 << 0;
        QTest::newRow("fixed column") << 0 << 5;
        // Row 14 is the last of 15, so the far corner data cell is covered.
        QTest::newRow("data cell") << 3 << 14;
    }

    void cells() {
        QFETCH(int, col);
        QFETCH(int, row);
        StringGrid grid(4, 15);
        QCOMPARE(grid.cell(col, row), QString());
        grid.setCell(col, row, "2009年7月15日9时5分");
        QCOMPARE(grid.cell(col, row), QString("2009年7月15日9时5分"));
        // No other cell changed.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 15; ++r)
                if (c != col || r != row) QCOMPARE(grid.cell(c, r), QString());
    }

    void headersShowCellTexts() {
        StringGrid grid(3, 17);
        grid.setCell(1, 0, "发射频率MHz");
        grid.setCell(0, 16, "15");
        // Grid column 1 is table column 0 and grid row 16 is table row 15: the headers take grid
        // index 0.
        QCOMPARE(grid.horizontalHeaderItem(0)->text(), QString("发射频率MHz"));
        QCOMPARE(grid.verticalHeaderItem(15)->text(), QString("15"));
        // Rows without a text in the fixed column show nothing, not the table's row numbers.
        QCOMPARE(grid.model()->headerData(3, Qt::Vertical).toString(), QString());
    }

    void outOfRangeIsIgnored() {
        StringGrid grid(4, 15);
        // An index equal to the count is already outside, as is -1; writes there are dropped and
        // reads give an empty text.
        grid.setCell(4, 1, "x");
        grid.setCell(1, 15, "x");
        grid.setCell(-1, 0, "x");
        QCOMPARE(grid.cell(4, 1), QString());
        QCOMPARE(grid.cell(1, 15), QString());
        QCOMPARE(grid.cell(-1, 0), QString());
    }

    void rowCountChanges() {
        StringGrid grid(4, 15);
        QCOMPARE(grid.gridRows(), 15);
        QCOMPARE(grid.gridCols(), 4);
        grid.setCell(1, 14, "A0010014.DAT");
        grid.setGridRows(22);
        QCOMPARE(grid.gridRows(), 22);
        // 22 grid rows are 21 table rows, the header row being the table's header.
        QCOMPARE(grid.rowCount(), 21);
        // Growing keeps existing cells; the new rows start empty.
        QCOMPARE(grid.cell(1, 14), QString("A0010014.DAT"));
        grid.setCell(0, 21, "21");
        QCOMPARE(grid.cell(0, 21), QString("21"));
        QCOMPARE(grid.cell(0, 20), QString());
        grid.setGridRows(15);
        QCOMPARE(grid.gridRows(), 15);
        // After shrinking, row 21 is out of range again and reads empty.
        QCOMPARE(grid.cell(0, 21), QString());
    }

    void widths() {
        StringGrid grid(4, 15);
        grid.setColWidth(0, 30);
        grid.setColWidth(3, 158);
        grid.setDefaultRowHeight(20);
        QCOMPARE(grid.colWidth(0), 30);
        QCOMPARE(grid.colWidth(3), 158);
        // The default row height sets the header row's height as well as the data rows'.
        QCOMPARE(grid.horizontalHeader()->height(), 20);
        QCOMPARE(grid.rowHeight(5), 20);
    }

    // Whole-row selection with ranges: a click selects one row, a shift-click extends it.
    void selectionAfterClicks() {
        StringGrid grid(4, 15);
        grid.resize(385, 295);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // gridClicked fires once per click, shift-clicks included.
        QSignalSpy clicks(&grid, &StringGrid::gridClicked);

        QCOMPARE(grid.selection(), StringGrid::Rect{});
        auto rowCentre = [&](int row) {
            // Grid row r is model row r - 1, because the header row is not in the model.
            return grid.visualRect(grid.model()->index(row - 1, 1)).center();
        };
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(3));
        QCOMPARE(clicks.count(), 1);
        // The rectangle is in grid addressing: columns 1 to 3, every data column with the fixed
        // column left out, then the rows from top to bottom.
        QCOMPARE(grid.selection(), (StringGrid::Rect{1, 3, 3, 3}));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(5));
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(grid.selection(), (StringGrid::Rect{1, 3, 3, 5}));

        // selectRows and clearSelection set the same rectangle by code, without clicks.
        grid.selectRows(2, 4);
        QCOMPARE(grid.selection(), (StringGrid::Rect{1, 2, 3, 4}));
        grid.clearSelection();
        QCOMPARE(grid.selection(), StringGrid::Rect{});
    }
};

QTEST_MAIN(StringGridTest)
#include "string_grid_test.moc"
