// The file directory on a scripted pty receiver: listings in pages of eight with their
// continuation requests, the grid's columns, the stored selection and "删除选中" with its
// checks, the 'F' 'D' reply, and "格式化/全部删除" with its echo wait on the manual clock.
#include "app/file_directory.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include "app/connection.h"
#include "app/main_window.h"
#include "link/directory_frames.h"
#include "static_data_harness.h"

using namespace static_test;
using dunel::app::ConnectionFeature;
using dunel::app::FileDirectoryFeature;
using F = FileDirectoryFeature;

namespace {

// Collects the texts of cell columns 0 to 3 of one grid row: the fixed row-number column, then
// name, size and time. The tests compare whole rows against this list, as in the expected rows of
// columns().
QStringList rowTexts(const StringGrid* grid, int row) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << grid->cell(c, row);
    return cells;
}

// Both frames come from the link layer and are built once. The format tests compare the written
// bytes against kFormatRequest, and split kFormatEcho so it can be sent in pieces.
const Bytes kFormatRequest = dunel::link::buildFormatRequest();
const Bytes kFormatEcho = dunel::link::buildReceiverFrame('F', 'D');

}  // namespace

namespace QTest {
// Lets QCOMPARE print two differing Rects as "(left, top, right, bottom)". QTest frees the
// returned string with delete[], so the text is copied out with qstrdup.
template <>
char* toString(const StringGrid::Rect& r) {
    return qstrdup(QString("(%1, %2, %3, %4)")
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.right)
                       .arg(r.bottom)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// Each slot builds its own PeerWindow, so no grid, selection or peer record carries over between
// slots or data rows.
class FileDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    void listing_data();
    void listing();
    void columns();
    void replyShorterThanAnEntry();
    void replyClaimingMoreThanItHolds();
    void deleteSelection_data();
    void deleteSelection();
    void deleteSendsTheReceivedNameBytes();
    void rowNumbersSelectLikeCells_data();
    void rowNumbersSelectLikeCells();
    void deleteReplyListsAgain();
    void relistShowsTheStoredSelection();
    void formatWithEcho();
    void formatWithoutEchoThenLateEcho();
    void formatCancelled();
    void portLostDuringFormat();
    void closedPortSendsNothing();

private:
    // Lists `files` files and waits for the last page.
    static bool listFiles(PeerWindow& win, int files);
    // Selects rows top..bottom as a user does: a mouse click on the top row, then Shift+Down.
    static void selectByClicks(StringGrid* grid, int top, int bottom);
};

// The ListingServer answers each listing request the refresh sends with the next page of generated
// files. The result is true only when serving, settling and the feature's listed count all agree,
// so callers can wrap it in QVERIFY.
bool FileDirectoryTest::listFiles(PeerWindow& win, int files) {
    ListingServer server(win.peer);
    win.w().refreshDirButton->click();
    return server.serve(files) && settle(win) &&
           win.form->feature<FileDirectoryFeature>()->listedCount() == files;
}

// Scrolling to the top first keeps the clicked row inside the viewport. Grid row N is model row
// N-1 because grid row 0 is the header. Each Shift+Down then extends the selection by one row, so
// top 3 and bottom 5 give one click and two presses.
void FileDirectoryTest::selectByClicks(StringGrid* grid, int top, int bottom) {
    grid->scrollToTop();
    const QPoint at = grid->visualRect(grid->model()->index(top - 1, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int row = top; row < bottom; ++row) QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
}

// A full page of eight makes the handler ask for the next index, and a short or empty page ends
// the listing. The grid keeps 15 rows, the header plus 14, until more files arrive. From then on
// it has one row per file plus the header, so 20 files give 21 rows.
void FileDirectoryTest::listing_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<QList<int>>("requests");  // first indices asked for
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    const QString listed = "已经刷新目录！";
    QTest::newRow("empty receiver")
        << 0 << 15 << QList<int>{0} << QString("没有记录文件！") << QStringList{"没有记录文件！"};
    QTest::newRow("3 files") << 3 << 15 << QList<int>{0} << listed << QStringList{};
    QTest::newRow("8 files: an empty second page ends silently")
        << 8 << 15 << QList<int>{0, 8} << listed << QStringList{};
    QTest::newRow("14 files fill the empty grid")
        << 14 << 15 << QList<int>{0, 8} << listed << QStringList{};
    QTest::newRow("20 files: the grid grows to 21 rows")
        << 20 << 21 << QList<int>{0, 8, 16} << listed << QStringList{};
    QList<int> pages;
    // 300 files take 37 full pages (0 to 288) and a last page at 296 holding four, so 38 requests
    // are expected.
    for (int first = 0; first <= 296; first += 8) pages << first;
    QTest::newRow("300 files: counts from 256 on have a high byte")
        << 300 << 301 << pages << listed << QStringList{};
}

void FileDirectoryTest::listing() {
    QFETCH(int, files);
    QFETCH(int, gridRows);
    QFETCH(QList<int>, requests);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    PeerWindow win;
    QVERIFY(openWindow(win));
    QVERIFY(listFiles(win, files));

    // The expected stream is every listing request in order, concatenated, so an extra, missing or
    // reordered request fails the comparison.
    Bytes expected;
    for (int first : requests) expected = expected + dunel::link::buildListingRequest(first);
    const Bytes sent = writtenSoFar(win);
    QCOMPARE(qbytes(sent), qbytes(expected));
    // The 300-file row also looks for one request frame spelled out byte by byte, so it does not
    // rest only on buildListingRequest agreeing with the handler.
    if (files == 300) {
        QVERIFY(contains(
            sent, Bytes{0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x08, 0x01, 0x09, 0x0D, 0x0A}));
    }
    const StringGrid* grid = win.w().fileGrid;
    QCOMPARE(grid->gridRows(), gridRows);
    QCOMPARE(win.form->status(), status);
    QCOMPARE(win.prompter.messages(), messages);
    // Each listed row carries its 1-based number and the generated base name plus ".DAT". Every
    // row after the last file, up to the grid's end, must be blank in all four columns.
    for (int row = 1; row <= files; ++row) {
        QCOMPARE(grid->cell(0, row), QString::number(row));
        QCOMPARE(grid->cell(1, row), QString::fromStdString(baseName(row)) + ".DAT");
    }
    for (int row = files + 1; row < grid->gridRows(); ++row)
        QCOMPARE(rowTexts(grid, row), QStringList(4, QString()));

    // A second refresh starts over from an empty grid of 15 rows.
    QVERIFY(listFiles(win, 2));
    // After 300 files the grid is back at 15 rows. Row 3 must be blank because only two files came
    // back, so nothing from the earlier listing may remain there.
    QCOMPARE(grid->gridRows(), 15);
    QCOMPARE(rowTexts(grid, 3), QStringList(4, QString()));
}

// Name, size and time columns exactly as received: padding kept, GBK decoded, bytes that are
// not GBK shown as a replacement character.
void FileDirectoryTest::columns() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    const Bytes dat = bytesOf("DAT");
    const Bytes gbkName = {0xB2, 0xE2, 0xCA, 0xD4, ' ', ' ', ' ', ' '};  // 测试
    const Bytes badName = {'A', 0xFF, 'B', 0xFF, 'C', 'D', 'E', 0xB2};   // no GBK at 1, 3, 7
    // Each dirEntry takes a base name, an extension, two time words and a byte size. The time
    // words map to the time strings expected in rows below.
    const Bytes entries = dirEntry(bytesOf("A0010001"), dat, 0x48A0, 0x3AEF, 1000) +
                          dirEntry(bytesOf("A0010002"), dat, 0x48A0, 0x3AEF, 1024) +
                          dirEntry(bytesOf("A0010003"), dat, 0x48A0, 0x3AEF, 2047) +
                          dirEntry(bytesOf("A0010004"), dat, 0x48A0, 0x3AEF, 2048) +
                          dirEntry(bytesOf("ABCDE   "), dat, 0x0000, 0x0021, 0) +
                          dirEntry(gbkName, bytesOf("TXT"), 0xBF7F, 0x4C21, 1048576) +
                          dirEntry(badName,
                                   bytesOf("D\xFF"
                                           "T"),
                                   0x48A0, 0x3AEF, 5000);
    win.peer.answer(dunel::link::buildListingRequest(0), listingReply(entries));
    win.w().refreshDirButton->click();
    QVERIFY(settle(win));
    const StringGrid* grid = win.w().fileGrid;
    const QString t = "2009年7月15日9时5分";
    const QChar bad(0xFFFD);
    // Sizes show kilobytes rounded down, never below 1k: 0 and 1000 bytes give "1k", 2047 gives
    // "1k", 2048 gives "2k", 5000 gives "4k", 1048576 gives "1024k". Names keep their space
    // padding, and every byte GBK cannot decode, in the extension too, becomes U+FFFD.
    const QList<QStringList> rows = {
        {"1", "A0010001.DAT", "1k", t},
        {"2", "A0010002.DAT", "1k", t},
        {"3", "A0010003.DAT", "1k", t},
        {"4", "A0010004.DAT", "2k", t},
        {"5", "ABCDE   .DAT", "1k", "1980年1月1日0时0分"},
        {"6", "测试    .TXT", "1024k", "2018年1月1日23时59分"},
        {"7", QString("A%1B%1CDE%1.D%1T").arg(bad), "4k", t},
    };
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(rowTexts(grid, i + 1), rows[i]);
    QCOMPARE(win.form->status(), QString("已经刷新目录！"));
}

// A reply of 1 to 31 bytes adds no entry but reports the refresh.
void FileDirectoryTest::replyShorterThanAnEntry() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    // Thirty-one bytes is one short of a whole entry, so nothing is added, yet the refresh still
    // reports success and no box appears.
    win.peer.answer(dunel::link::buildListingRequest(0), listingReply(Bytes(31, 'A')));
    win.w().refreshDirButton->click();
    QVERIFY(settle(win));
    QCOMPARE(win.form->feature<FileDirectoryFeature>()->listedCount(), 0);
    QCOMPARE(win.form->status(), QString("已经刷新目录！"));
    QVERIFY(win.prompter.messages().isEmpty());
    // The first name cell stays empty, so the partial bytes were not shown as a row.
    QCOMPARE(win.w().fileGrid->cell(1, 1), QString());
}

// A length field that claims 16 entries while the handler reads 300 bytes of the packet: the
// nine whole entries present are added, nothing from beyond them, and the next page is asked
// for from index 9.
void FileDirectoryTest::replyClaimingMoreThanItHolds() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    Bytes packet{0x24, 0x24, 'F', 'M', 0x00, 0x02};  // length 512
    // Sixteen generated entries follow the six header bytes. With 32-byte entries, as the 31-byte
    // case implies, nine fit within 300 bytes (9×32 = 288, or 294 with the header) and a tenth
    // would need 320.
    for (int i = 1; i <= 16; ++i) packet = packet + fileEntry(i);
    win.peer.answer(dunel::link::buildListingRequest(0), packet);
    // The continuation from index 9 is answered with an empty page so the listing ends there.
    win.peer.answer(dunel::link::buildListingRequest(9), listingReply({}));
    win.w().refreshDirButton->click();
    // Waits up to ten seconds for the continuation from index 9, the number of entries actually
    // added rather than the count the length field claims.
    QVERIFY(QTest::qWaitFor(
        [&] { return contains(win.peer.received(), dunel::link::buildListingRequest(9)); }, 10000));
    QVERIFY(settle(win));
    QCOMPARE(win.form->feature<FileDirectoryFeature>()->listedCount(), 9);
    const StringGrid* grid = win.w().fileGrid;
    // Nine files stay within the empty grid's 15 rows. Row 10 being blank shows nothing beyond the
    // ninth entry was read.
    QCOMPARE(grid->gridRows(), 15);
    QCOMPARE(grid->cell(1, 9), QString("A0010009.DAT"));
    QCOMPARE(grid->cell(1, 10), QString());
}

void FileDirectoryTest::deleteSelection_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("top");  // 0: the grid is never clicked
    QTest::addColumn<int>("bottom");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("payload");  // the names sent; empty: nothing sent
    // Joins the 8-byte base names of rows from..to in order, the payload a delete frame for those
    // rows must carry.
    auto names = [](int from, int to) {
        QByteArray b;
        for (int i = from; i <= to; ++i) b += QByteArray::fromStdString(baseName(i));
        return b;
    };
    QTest::newRow("rows 3 to 5") << 20 << 3 << 5 << true << QStringList{} << true
                                 << QByteArray("A0010003A0010004A0010005");
    QTest::newRow("one row") << 20 << 7 << 7 << true << QStringList{} << true << names(7, 7);
    QTest::newRow("rows 3 to 5, cancelled")
        << 20 << 3 << 5 << false << QStringList{} << true << QByteArray();
    // Rows 2 to 30 are 29 rows and pass. Rows 2 to 31 are 30 and are refused before any question
    // is asked.
    QTest::newRow("29 rows are accepted")
        << 40 << 2 << 30 << true << QStringList{} << true << names(2, 30);
    QTest::newRow("30 rows are refused")
        << 40 << 2 << 31 << true << QStringList{"一次只能删除少于30个文件！"} << false
        << QByteArray();
    QTest::newRow("before any click on the grid")
        << 20 << 0 << 0 << true << QStringList{"没有选中要删除的文件！"} << false << QByteArray();
    // With 5 files, rows 6 and up have no name. A selection that merely ends there is refused with
    // the same message as one lying wholly in them.
    QTest::newRow("selection ends on an empty row")
        << 5 << 3 << 7 << true << QStringList{"不要选中没有文件名的记录行！"} << false
        << QByteArray();
    QTest::newRow("selection on empty rows")
        << 5 << 6 << 8 << true << QStringList{"不要选中没有文件名的记录行！"} << false
        << QByteArray();
}

void FileDirectoryTest::deleteSelection() {
    QFETCH(int, files);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(bool, confirm);
    QFETCH(QStringList, messages);
    QFETCH(bool, asked);
    QFETCH(QByteArray, payload);
    PeerWindow win;
    QVERIFY(openWindow(win));
    // The form is shown and exposed because selectByClicks clicks at real positions, which need
    // laid-out geometry.
    win.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.form.get()));
    QVERIFY(listFiles(win, files));
    StringGrid* grid = win.w().fileGrid;
    if (top) selectByClicks(grid, top, bottom);
    const auto* dir = win.form->feature<FileDirectoryFeature>();
    // The stored selection spans cell columns 1 to 3 of the chosen rows, although the click landed
    // on a single cell.
    if (top) QCOMPARE(dir->storedSelection(), (StringGrid::Rect{1, top, 3, bottom}));
    // Dropping the peer's record discards the listing requests, so the later comparison sees only
    // what the delete sends.
    win.peer.clearReceived();
    // The answer is queued before the click. Rows whose checks refuse the selection never ask,
    // leaving it unused.
    win.prompter.answerConfirm(confirm);

    win.w().deleteSelectedButton->click();
    QCOMPARE(win.prompter.messages(), messages);
    if (asked) {
        // The question names each selected file as base name plus ".DAT", each line ended by CR
        // LF, in row order.
        QString question = "是否删除以下静态文件？\r\n";
        for (int row = top; row <= bottom; ++row)
            question += QString::fromStdString(baseName(row)) + ".DAT\r\n";
        QCOMPARE(win.prompter.confirmations(), QStringList{question});
    } else {
        QVERIFY(win.prompter.confirmations().isEmpty());
    }
    const Bytes sent = writtenSoFar(win);
    if (payload.isEmpty()) {
        QVERIFY(sent.empty());
    } else {
        QCOMPARE(qbytes(sent), qbytes(dunel::link::buildReceiverFrame(
                                   'F', 'D', Bytes(payload.begin(), payload.end()))));
        // The two bytes at offsets 4 and 5, low byte first, must equal the payload length; three
        // names of eight bytes give 24, bytes 0x18 and 0x00.
        QCOMPARE(sent[4] | (sent[5] << 8), int(payload.size()));
    }
}

// The name cells show decoded text; the delete request carries the base-name bytes as received,
// also where they are not GBK and the cell shows a replacement character.
void FileDirectoryTest::deleteSendsTheReceivedNameBytes() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    const Bytes gbkName = {0xB2, 0xE2, 0xCA, 0xD4, ' ', ' ', ' ', ' '};  // 测试
    const Bytes badName = {'A', 0xFF, 'B', '1', '2', '3', '4', 0xB2};
    win.peer.answer(dunel::link::buildListingRequest(0),
                    listingReply(fileEntry(1) + dirEntry(gbkName, bytesOf("DAT"), 0, 0, 0) +
                                 dirEntry(badName, bytesOf("DAT"), 0, 0, 0)));
    win.w().refreshDirButton->click();
    QVERIFY(settle(win));
    StringGrid* grid = win.w().fileGrid;
    QCOMPARE(grid->cell(1, 2), QString("测试    .DAT"));
    QCOMPARE(grid->cell(1, 3), QString("A\uFFFDB1234\uFFFD.DAT"));
    // Selecting rows and emitting gridClicked stores the selection as a click would, without mouse
    // events or a shown window.
    grid->selectRows(2, 3);
    emit grid->gridClicked();
    win.prompter.answerConfirm(true);
    win.peer.clearReceived();
    win.w().deleteSelectedButton->click();
    // The question shows the decoded cell text with U+FFFD. The frame below must still carry
    // gbkName and badName byte for byte.
    QCOMPARE(win.prompter.confirmations(),
             QStringList{"是否删除以下静态文件？\r\n测试    .DAT\r\nA\uFFFDB1234\uFFFD.DAT\r\n"});
    QCOMPARE(qbytes(writtenSoFar(win)),
             qbytes(dunel::link::buildReceiverFrame('F', 'D', gbkName + badName)));
}

// Mouse gestures on the grid, each a list of steps: "name N" clicks row N's name cell, "number N"
// clicks row N's number in the fixed column, "right N" and "middle N" click row N's name with
// that button, a "+" in front adds Shift, "drag A B" drags along
// the row numbers from row A to row B, "strip" clicks the empty strip right of the last column,
// "stripdrag N" drags from that strip to row N's name cell.
void FileDirectoryTest::rowNumbersSelectLikeCells_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    // A plain click on a row number selects only that row and replaces the earlier name-cell
    // selection.
    QTest::newRow("number 3 after name 1") << QStringList{"name 1", "number 3"} << 3 << 3;
    QTest::newRow("shift-click on the numbers") << QStringList{"number 2", "+number 5"} << 2 << 5;
    QTest::newRow("shift-click a number after a name")
        << QStringList{"name 1", "+number 4"} << 1 << 4;
    // Dragging along numbers 4 to 6 replaces the selection made by clicking row 9's name.
    QTest::newRow("drag along the numbers") << QStringList{"name 9", "drag 4 6"} << 4 << 6;
    QTest::newRow("the strip changes nothing") << QStringList{"name 2", "strip"} << 2 << 2;
    QTest::newRow("the strip after a number") << QStringList{"number 6", "strip"} << 6 << 6;
    // A drag starting in the strip selects nothing new, even though it ends on row 7's name, so
    // row 3 stays selected.
    QTest::newRow("a drag from the strip into the cells")
        << QStringList{"name 3", "stripdrag 7"} << 3 << 3;
    // Right and middle buttons select a single row just as a left click does.
    QTest::newRow("right-click on a name after another")
        << QStringList{"name 1", "right 3"} << 3 << 3;
    QTest::newRow("middle-click on a name after a number")
        << QStringList{"number 2", "middle 5"} << 5 << 5;
}

// What is highlighted is what is stored and what "删除选中" deletes, however the rows were
// chosen.
void FileDirectoryTest::rowNumbersSelectLikeCells() {
    QFETCH(QStringList, steps);
    QFETCH(int, top);
    QFETCH(int, bottom);
    PeerWindow win;
    QVERIFY(openWindow(win));
    win.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.form.get()));
    QVERIFY(listFiles(win, 20));
    StringGrid* grid = win.w().fileGrid;
    QHeaderView* numbers = grid->verticalHeader();
    // Returns the centre of row N's section in the vertical header's viewport; section N-1 because
    // header sections follow model rows.
    auto numberAt = [&](int row) {
        const int y = numbers->sectionViewportPosition(row - 1) + numbers->sectionSize(row - 1) / 2;
        return QPoint(numbers->width() / 2, y);
    };
    for (const QString& step : steps) {
        const QStringList part = step.split(' ');
        // A leading "+" adds Shift to that step's clicks, so "+number 5" extends from the previous
        // anchor instead of replacing it.
        const bool shift = part[0].startsWith('+');
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        const QString what = shift ? part[0].mid(1) : part[0];
        if (what == "name" || what == "right" || what == "middle") {
            const QPoint at =
                grid->visualRect(grid->model()->index(part[1].toInt() - 1, 0)).center();
            const Qt::MouseButton button = what == "right"    ? Qt::RightButton
                                           : what == "middle" ? Qt::MiddleButton
                                                              : Qt::LeftButton;
            QTest::mouseClick(grid->viewport(), button, mods, at);
        } else if (what == "number") {
            QTest::mouseClick(numbers->viewport(), Qt::LeftButton, mods, numberAt(part[1].toInt()));
        } else if (what == "drag") {
            const int from = part[1].toInt();
            const int to = part[2].toInt();
            QTest::mousePress(numbers->viewport(), Qt::LeftButton, mods, numberAt(from));
            // Moving through every row in between makes the drag arrive row by row, not as one
            // jump from start to end.
            for (int row = from + 1; row <= to; ++row)
                QTest::mouseMove(numbers->viewport(), numberAt(row));
            QTest::mouseRelease(numbers->viewport(), Qt::LeftButton, mods, numberAt(to));
        } else if (what == "strip" || what == "stripdrag") {
            // The strip point lies 3 pixels right of the last model column at the height of grid
            // row 2. QVERIFY2 fails the row when the columns fill the viewport and leave no strip
            // to click.
            const int lastRight = grid->columnViewportPosition(2) + grid->columnWidth(2);
            QVERIFY2(lastRight + 4 < grid->viewport()->width(), "no empty strip to click");
            const QPoint strip(lastRight + 3,
                               grid->visualRect(grid->model()->index(1, 0)).center().y());
            if (what == "strip") {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, strip);
                continue;
            }
            const QPoint to =
                grid->visualRect(grid->model()->index(part[1].toInt() - 1, 0)).center();
            QTest::mousePress(grid->viewport(), Qt::LeftButton, mods, strip);
            // The halfway move makes the drag cross the cells rather than jump straight to the
            // target.
            QTest::mouseMove(grid->viewport(), (strip + to) / 2);
            QTest::mouseMove(grid->viewport(), to);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, mods, to);
        }
    }
    // The highlighted rows, the stored rows and the names sent by the delete must all be the same
    // rectangle.
    const StringGrid::Rect rows{1, top, 3, bottom};
    QCOMPARE(grid->selection(), rows);
    QCOMPARE(win.form->feature<FileDirectoryFeature>()->storedSelection(), rows);

    win.prompter.answerConfirm(true);
    win.peer.clearReceived();
    win.w().deleteSelectedButton->click();
    Bytes names;
    // The expected payload is the base names of top..bottom in order, so a selection that differed
    // from the highlight would send other names.
    for (int row = top; row <= bottom; ++row) names = names + bytesOf(baseName(row));
    QCOMPARE(qbytes(writtenSoFar(win)), qbytes(dunel::link::buildReceiverFrame('F', 'D', names)));
}

// The 'F' 'D' reply: "删除完毕！" in the status line and a box, then a listing from index 0.
void FileDirectoryTest::deleteReplyListsAgain() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    QVERIFY(listFiles(win, 20));
    win.w().fileGrid->selectRows(3, 5);
    emit win.w().fileGrid->gridClicked();
    win.prompter.answerConfirm(true);
    // The receiver deletes rows 3 to 5 and then holds 17 files.
    const Bytes request =
        dunel::link::buildReceiverFrame('F', 'D', bytesOf("A0010003A0010004A0010005"));
    win.peer.clearReceived();
    // The peer answers the exact delete frame with a bare 'F' 'D' reply, which is what triggers
    // the new listing.
    win.peer.answer(request, dunel::link::buildReceiverFrame('F', 'D'));
    ListingServer server(win.peer);
    win.w().deleteSelectedButton->click();
    QVERIFY(server.serve(17));
    QVERIFY(settle(win));
    // After the delete frame, 17 files need requests from 0, 8 and 16: two full pages and a last
    // one of one file.
    QCOMPARE(qbytes(writtenSoFar(win)), qbytes(request + listingRequests({0, 8, 16})));
    QCOMPARE(win.form->feature<FileDirectoryFeature>()->listedCount(), 17);
    QCOMPARE(win.w().fileGrid->gridRows(), 18);
    QCOMPARE(win.form->status(), QString("已经刷新目录！"));
    // Only the delete box appears. The listing reports through the status line, and gives no box
    // because files remain.
    QCOMPARE(win.prompter.messages(), QStringList{"删除完毕！"});
}

// Clearing the grid for a new listing drops the rows past its empty size with their highlight;
// the stored selection stays, and is highlighted again once the listing brings its rows back.
void FileDirectoryTest::relistShowsTheStoredSelection() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    QVERIFY(listFiles(win, 20));
    StringGrid* grid = win.w().fileGrid;
    // Rows 16 and 17 exist only because 20 files grew the grid to 21 rows.
    grid->selectRows(16, 17);
    emit grid->gridClicked();
    // The relisting first clears the grid to 15 rows, which drops rows 16 and 17 and their
    // highlight. Once the 20 files are back, the grid's selection must match the stored one again.
    QVERIFY(listFiles(win, 20));
    const StringGrid::Rect rows{1, 16, 3, 17};
    QCOMPARE(win.form->feature<FileDirectoryFeature>()->storedSelection(), rows);
    QCOMPARE(grid->selection(), rows);
}

void FileDirectoryTest::formatWithEcho() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    QVERIFY(listFiles(win, 20));
    win.peer.clearReceived();
    // The device is kept so delivery can be checked inside the wait and after it.
    auto& device = win.feature<ConnectionFeature>().device();
    // The receiver echoes while the wait idles, in two pieces; at the first idle step the wait
    // shows what it looks like from inside: delivery off, the status, the hourglass, the grid
    // cleared.
    bool seenInside = false;
    int steps = 0;
    // onIdle runs at each idle step of the manual clock while the format wait spins, and steps
    // counts those calls.
    win.clock.onIdle([&] {
        ++steps;
        if (steps == 1) {
            seenInside = !device.UsePackage() && win.form->status() == "正在格式化......请稍候!" &&
                         QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor &&
                         win.w().fileGrid->gridRows() == 15 &&
                         win.w().fileGrid->cell(1, 1).isEmpty();
        }
        // The echo goes out split after its third byte, at step 5 and step 10, so the wait must
        // join the two pieces before it sees the reply.
        if (steps == 5) win.peer.send(Bytes(kFormatEcho.begin(), kFormatEcho.begin() + 3));
        if (steps == 10) win.peer.send(Bytes(kFormatEcho.begin() + 3, kFormatEcho.end()));
        // A real millisecond per step lets bytes sent by the peer arrive before the next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    win.prompter.answerConfirm(true);
    const std::int64_t start = win.clock.nowMs();
    win.w().formatButton->click();
    QCOMPARE(win.prompter.confirmations(),
             QStringList{"格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?"});
    QVERIFY(seenInside);
    // At least ten steps means the wait was still running when the second piece went. Ending under
    // 40000 ms of clock time means it ended on the echo, not on the limit.
    QVERIFY(steps >= 10);
    QVERIFY(win.clock.nowMs() - start < 40000);
    QCOMPARE(win.prompter.messages(), QStringList{"格式化完毕！"});
    QCOMPARE(win.form->status(), QString("格式化完毕！"));
    QVERIFY(device.UsePackage());
    QVERIFY(!QApplication::overrideCursor());
    // Only the format request was written: a confirmed format does not start a new listing.
    QCOMPARE(qbytes(writtenSoFar(win)), qbytes(kFormatRequest));
}

// No echo within 40 s of the clock: not reported as done. An echo that comes later is an
// ordinary 'F' 'D' reply: "删除完毕！" and a new listing.
void FileDirectoryTest::formatWithoutEchoThenLateEcho() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    // With 250 ms steps, the 40-second limit is reached after about 160 idle steps.
    win.clock.setIdleStepMs(250);
    win.prompter.answerConfirm(true);
    const std::int64_t start = win.clock.nowMs();
    win.w().formatButton->click();
    const std::int64_t waited = win.clock.nowMs() - start;
    // The wait must end past 40000 ms and no more than two steps later; with these steps that is
    // at most 40500.
    QVERIFY2(waited > 40000 && waited <= 40000 + 2 * 250, qPrintable(QString::number(waited)));
    QCOMPARE(win.prompter.messages(), QStringList{"接收机在40秒内没有确认格式化，格式化可能仍在进行"
                                                  "。\r\n请稍后点击“刷新目录”查看结果。"});
    QCOMPARE(win.form->status(), QString("接收机尚未确认格式化！"));
    QVERIFY(!win.prompter.messages().contains("格式化完毕！"));
    // Even after the timeout, delivery is on again and the wait cursor is gone.
    QVERIFY(win.feature<ConnectionFeature>().device().UsePackage());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(qbytes(writtenSoFar(win)), qbytes(kFormatRequest));

    win.peer.clearReceived();
    ListingServer server(win.peer);
    // The late echo arrives outside any wait, so it is handled as a delete reply and starts a
    // listing from index 0.
    win.peer.send(kFormatEcho);
    // Serving zero files adds the "没有记录文件！" box after "删除完毕！".
    QVERIFY(server.serve(0));
    QVERIFY(settle(win));
    QCOMPARE(
        win.prompter.messages(),
        (QStringList{
            "接收机在40秒内没有确认格式化，格式化可能仍在进行。\r\n请稍后点击“刷新目录”查看结果。",
            "删除完毕！", "没有记录文件！"}));
    QCOMPARE(qbytes(writtenSoFar(win)), qbytes(dunel::link::buildListingRequest(0)));
    QCOMPARE(win.form->status(), QString("没有记录文件！"));
}

void FileDirectoryTest::formatCancelled() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    QVERIFY(listFiles(win, 3));
    win.peer.clearReceived();
    // Refusing the question must leave everything as it was before the click.
    win.prompter.answerConfirm(false);
    win.w().formatButton->click();
    QCOMPARE(win.prompter.confirmations(),
             QStringList{"格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?"});
    QVERIFY(win.prompter.messages().isEmpty());
    // Zero idle steps shows the wait never started, and the intact row 3 shows the grid is cleared
    // only after confirming.
    QCOMPARE(win.clock.idleSteps(), 0);
    QCOMPARE(win.w().fileGrid->cell(1, 3), QString("A0010003.DAT"));
    QVERIFY(writtenSoFar(win).empty());
}

// The port goes during the wait: the wait ends at once and the connection's message is the
// only one; no format result is claimed.
void FileDirectoryTest::portLostDuringFormat() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    int steps = 0;
    win.clock.onIdle([&] {
        // Hanging up at step 20 removes the port in the middle of the wait.
        if (++steps == 20) win.peer.hangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    win.prompter.answerConfirm(true);
    const std::int64_t start = win.clock.nowMs();
    win.w().formatButton->click();
    QVERIFY(win.clock.nowMs() - start < 40000);
    // No message yet right after the click: the wait claims no result, and the connection's
    // message comes only later.
    QVERIFY(win.prompter.messages().isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    // Waits for the open button to return to its closed-port text, which marks the connection
    // noticing the loss.
    QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    QCOMPARE(win.prompter.messages(),
             QStringList{"串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。"});
    QCOMPARE(win.form->status(), QString("串口COM7已断开!"));
}

void FileDirectoryTest::closedPortSendsNothing() {
    PeerWindow win;
    QVERIFY(win.peer.ok());
    // The window is created without opening the port, so every button meets a closed port.
    win.create();
    // Two confirmations are queued for delete and format. A button that asked before checking the
    // port would take one, and the question would be recorded.
    win.prompter.answerConfirm(true);
    win.prompter.answerConfirm(true);
    for (QPushButton* b :
         {win.w().refreshDirButton, win.w().deleteSelectedButton, win.w().formatButton})
        b->click();
    // One closed-port message per button, three in all, and no question or wait.
    QCOMPARE(win.prompter.messages(), QStringList(3, QString("串口未打开!请先打开串口")));
    QVERIFY(win.prompter.confirmations().isEmpty());
    QCOMPARE(win.clock.idleSteps(), 0);
    // A real 100 ms lets any stray bytes reach the peer before its record is checked.
    QTest::qWait(100);
    QVERIFY(win.peer.received().empty());
}

QTEST_MAIN(FileDirectoryTest)
#include "file_directory_test.moc"
