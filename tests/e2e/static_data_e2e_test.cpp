// The static group against dunel-sim on a pseudo-terminal: the recording parameters written and
// read back, a listing of 300 files in pages, deleting three selected files, formatting with the
// receiver's echo, and the empty directory afterwards.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/connection.h"
#include "app/file_directory.h"
#include "app/main_window.h"
#include "app/shell_features.h"
#include "app/static_params.h"
#include "shell_harness.h"
#include "sim_window.h"

using namespace shell_test;
using dunel::app::FileDirectoryFeature;
using dunel::app::StaticParamsFeature;
using F = FileDirectoryFeature;

class StaticDataE2eTest : public QObject {
    Q_OBJECT
private slots:
    void parametersWrittenAndReadBack();
    void listDeleteAndFormat();

private:
    // The simulator on COM7, the window, and the port open.
    struct Bench : SimWindow {
        bool start(const QStringList& args) {
            // The protocol's pauses pass in real time here, so that the simulator's replies to
            // the two requests of one button come as two packets, as on a cable.
            clock.onPause(
                [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
            return SimWindow::start(args) && openPort();
        }
        F& directory() { return *form->feature<F>(); }
    };
};

void StaticDataE2eTest::parametersWrittenAndReadBack() {
    Bench bench;
    QVERIFY(bench.start({}));
    const auto& w = bench.w();
    QLineEdit* const edits[] = {w.intervalEdit, w.cutoffEdit, w.prefixEdit, w.fileSnEdit};
    auto fields = [&] {
        QStringList texts;
        for (QLineEdit* e : edits) texts << e->text();
        return texts;
    };
    auto setFields = [&](const QStringList& texts) {
        for (int i = 0; i < 4; ++i) edits[i]->setText(texts[i]);
    };
    // The simulator starts with 5 s, 10 degrees, "0" and "001". Each step waits for both
    // replies before the next click, as a user would: replies that meet on the line would
    // come as one packet.
    setFields({"5", "33", "X", "999"});
    w.readStaticButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(fields(), (QStringList{"5", "10", "0", "001"}), 10000);
    QCOMPARE(bench.form->status(), QString("已读取设置参数！"));

    setFields({"30", "45", "B", "7"});
    w.setStaticButton->click();
    QCOMPARE(w.fileSnEdit->text(), QString("007"));
    QTRY_COMPARE_WITH_TIMEOUT(bench.form->status(), QString("已设置截止角和采集间隔参数！"), 10000);
    QTest::qWait(300);  // the prefix write's acknowledgement, which shows nothing

    setFields({"", "", "", ""});
    w.readStaticButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(fields(), (QStringList{"30", "45", "B", "007"}), 10000);
    QCOMPARE(bench.form->status(), QString("已读取设置参数！"));
    QVERIFY(bench.prompter.prompts().isEmpty());
}

void StaticDataE2eTest::listDeleteAndFormat() {
    Bench bench;
    QVERIFY(bench.start({"--files", "300", "--format-ms", "200"}));
    bench.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(bench.form.get()));
    const auto& w = bench.w();
    StringGrid* grid = w.fileGrid;

    w.refreshDirButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.directory().listedCount(), 300, 30000);
    QCOMPARE(grid->gridRows(), 301);
    QCOMPARE(grid->cell(0, 300), QString("300"));
    QCOMPARE(grid->cell(1, 300), QString("A0010300.DAT"));
    QCOMPARE(bench.form->status(), QString("已经刷新目录！"));

    // Rows 3 to 5 selected with the mouse, deleted, and the directory listed again.
    grid->scrollToTop();
    auto rowCentre = [&](int row) {
        return grid->visualRect(grid->model()->index(row - 1, 1)).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(5));
    bench.prompter.answerConfirm(true);
    w.deleteSelectedButton->click();
    QCOMPARE(
        bench.prompter.confirmations(),
        QStringList{"是否删除以下静态文件？\r\nA0010003.DAT\r\nA0010004.DAT\r\nA0010005.DAT\r\n"});
    QTRY_COMPARE_WITH_TIMEOUT(bench.prompter.messages(), QStringList{"删除完毕！"}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bench.directory().listedCount(), 297, 30000);
    QCOMPARE(grid->cell(1, 3), QString("A0010006.DAT"));
    QCOMPARE(grid->gridRows(), 298);

    // Format: the echo comes after 200 ms and ends the wait.
    bench.prompter.answerConfirm(true);
    w.formatButton->click();
    QCOMPARE(bench.prompter.messages(), (QStringList{"删除完毕！", "格式化完毕！"}));
    QCOMPARE(bench.form->status(), QString("格式化完毕！"));
    QCOMPARE(grid->gridRows(), 15);
    QCOMPARE(grid->cell(1, 1), QString());

    w.refreshDirButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench.prompter.messages().size(), 3, 10000);
    QCOMPARE(bench.prompter.messages().last(), QString("没有记录文件！"));
    QCOMPARE(bench.form->status(), QString("没有记录文件！"));
}

QTEST_MAIN(StaticDataE2eTest)
#include "static_data_e2e_test.moc"
