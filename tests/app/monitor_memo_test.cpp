// The monitor memo: its line cap, "保存到文件…" in its context menu, and Qt's own texts (the
// memo's menu, a message box's buttons) in Chinese like the window.
#include "app/monitor_memo.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "app/qt_translations.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::MonitorMemoFeature;

namespace {

// Gathers the texts of a menu's actions, skipping separators, so a test can search the labels that
// Qt and the feature put in the memo's context menu.
QStringList actionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// Finds the save entry by its object name rather than its text, so the lookup works in any
// installed language; it yields null when the entry is absent.
QAction* saveAction(QMenu* menu) {
    return menu->findChild<QAction*>("saveMonitorAction");
}

}  // namespace

class MonitorMemoTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheMostRecentLines();
    void savesTheTextAsUtf8();
    void saveCancelledOrFailing();
    void qtTextsInChinese();
};

// Appends kMaxLines + 250 numbered lines and checks that only the newest kMaxLines stay, so the
// first kept line is numbered 251 and the last is numbered total.
void MonitorMemoTest::keepsTheMostRecentLines() {
    PeerWindow win(false);
    win.create();
    QPlainTextEdit* memo = win.w().monitorMemo;
    const int total = MonitorMemoFeature::kMaxLines + 250;
    // Packets of several lines each, as the receiver's text arrives.
    for (int first = 1; first <= total; first += 50) {
        QStringList lines;
        for (int i = first; i < first + 50; ++i) lines << QString("$GPGGA,%1").arg(i);
        memo->appendPlainText(lines.join('\n'));
    }
    QCOMPARE(memo->blockCount(), MonitorMemoFeature::kMaxLines);
    QCOMPARE(memo->document()->firstBlock().text(),
             QString("$GPGGA,%1").arg(total - MonitorMemoFeature::kMaxLines + 1));
    QCOMPARE(memo->document()->lastBlock().text(), QString("$GPGGA,%1").arg(total));
}

// A Chinese line checks the UTF-8 encoding, and the expected bytes show that each line ends with a
// newline.
void MonitorMemoTest::savesTheTextAsUtf8() {
    PeerWindow win(false);
    win.create();
    QTemporaryDir dir;
    const QString path = dir.filePath("monitor.txt");
    win.w().monitorMemo->appendPlainText("$GPGGA,1");
    win.w().monitorMemo->appendPlainText("信号强度 23");
    // The scripted answer has to be queued before the trigger, because the save action asks the
    // prompter for a path while it runs.
    win.prompter.answerSaveFile(path);

    std::unique_ptr<QMenu> menu(win.feature<MonitorMemoFeature>().createContextMenu());
    QAction* save = saveAction(menu.get());
    QVERIFY(save);
    QCOMPARE(save->text(), QString("保存到文件…"));
    QVERIFY(save->isEnabled());
    save->trigger();

    // The filter goes to the prompter as description and pattern pairs separated by '|'.
    QCOMPARE(win.prompter.texts(ScriptedPrompter::Kind::SaveFile),
             QStringList{"文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*"});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QString("$GPGGA,1\n信号强度 23\n").toUtf8());
    QVERIFY(win.prompter.messages().isEmpty());
    QCOMPARE(win.form->status(), "监视内容已保存到 " + path);
}

void MonitorMemoTest::saveCancelledOrFailing() {
    PeerWindow win(false);
    win.create();
    auto& feature = win.feature<MonitorMemoFeature>();
    {
        // The menu sits in its own block so it is deleted before the memo gets text.
        std::unique_ptr<QMenu> menu(feature.createContextMenu());
        QVERIFY(!saveAction(menu.get())->isEnabled());  // nothing to save yet
    }
    win.w().monitorMemo->appendPlainText("text");
    const QString status = win.form->status();
    feature.saveToFile();  // cancelled: nothing written, nothing said
    QVERIFY(win.prompter.messages().isEmpty());
    QCOMPARE(win.form->status(), status);

    // An unwritable path gives exactly one message, which starts with the path followed by CRLF.
    win.prompter.answerSaveFile("/nonexistent-folder/monitor.txt");
    feature.saveToFile();
    QCOMPARE(win.prompter.messages().size(), 1);
    QVERIFY(win.prompter.messages()[0].startsWith(
        "保存文件时发生错误： /nonexistent-folder/monitor.txt\r\n"));
}

void MonitorMemoTest::qtTextsInChinese() {
    PeerWindow win(false);
    win.create();
    // The Qt translations are installed after the window is created, and the failure text names
    // the missing package.
    QVERIFY2(dunel::app::installQtTranslations(*QCoreApplication::instance()),
             "Qt's Chinese translations are not installed (qt6-translations-l10n)");
    win.w().monitorMemo->appendPlainText("text");
    std::unique_ptr<QMenu> menu(win.feature<MonitorMemoFeature>().createContextMenu());
    const QStringList texts = actionTexts(menu.get());
    // At least three entries are expected: Qt's copy and select-all plus the feature's save entry.
    QVERIFY2(texts.size() >= 3, qPrintable(texts.join(", ")));
    auto has = [&texts](const QString& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&part](const QString& t) { return t.contains(part); });
    };
    QVERIFY2(has("复制") && has("全选") && has("保存到文件…"), qPrintable(texts.join(", ")));
    QVERIFY2(!has("Copy") && !has("Select All"), qPrintable(texts.join(", ")));

    // The box is never shown; only its buttons' translated texts are read.
    QMessageBox box(QMessageBox::Information, "Dunel Desk", "串口未打开!请先打开串口",
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("取消"));
}

QTEST_MAIN(MonitorMemoTest)
#include "monitor_memo_test.moc"
