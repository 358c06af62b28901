// The window's own messages, status texts, switched captions and the permission dialog in each
// language: English without a CJK character, traditional Chinese without a simplified-only one,
// simplified Chinese byte for byte the source texts; captions and status texts fit the controls
// that show them. The operations core's texts as the window shows them are checked the same way
// once the core's translations are built in.
#include <iconv.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "app/application.h"
#include "app/connection.h"
#include "app/dialogs/permission_dialog.h"
#include "app/file_directory.h"
#include "app/firmware_transfer.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/monitor_memo.h"
#include "app/qt_translations.h"
#include "link/radio_frames.h"
#include "ops/identity.h"
#include "ops/session.h"
#include "ops/static_params.h"
#include "ops/text.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::ops::TextLanguage;

namespace {

// A text the user reads, where it showed, and the source text it stands for.
struct Shown {
    QString where;
    QString text;
    QString source;
};

bool hasCjk(const QString& text) {
    static const QRegularExpression cjk(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// Whether every character has a Big5 code: a traditional text has no simplified-only character.
bool inBig5(const QString& text) {
    const iconv_t cd = iconv_open("BIG5", "UTF-8");
    if (cd == iconv_t(-1)) return false;
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 2 + 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = std::size_t(in.size());
    std::size_t outLeft = std::size_t(out.size());
    const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1) && inLeft == 0;
    iconv_close(cd);
    return ok;
}

// Each text in the language's form: the source under simplified Chinese, no CJK character in
// English, traditional characters only (so different from a source with simplified ones).
void checkLanguage(TextLanguage language, const QList<Shown>& shown) {
    for (const Shown& s : shown) {
        const QByteArray where = (s.where + ": " + s.text).toUtf8();
        QVERIFY2(!s.text.isEmpty(), where.constData());
        switch (language) {
            case TextLanguage::SimplifiedChinese:
                QCOMPARE(s.text, s.source);
                break;
            case TextLanguage::English:
                QVERIFY2(!hasCjk(s.text), where.constData());
                break;
            case TextLanguage::TraditionalChinese:
                QVERIFY2(inBig5(s.text), where.constData());
                if (!inBig5(s.source)) QVERIFY2(s.text != s.source, where.constData());
                break;
        }
    }
}

// The caption is drawn whole inside the button's contents rectangle.
bool captionFits(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return button->fontMetrics().horizontalAdvance(button->text()) <= contents.width();
}

// Every line of the label within its width, all lines within its height.
bool labelFits(const QLabel* label) {
    const QFontMetrics fm = label->fontMetrics();
    const QRect area = label->contentsRect();
    const QStringList lines = label->text().split(QRegularExpression("\r\n|\n"));
    for (const QString& line : lines) {
        if (fm.horizontalAdvance(line) > area.width()) return false;
    }
    return int(lines.size()) * fm.height() <= area.height();
}

bool statusFits(const QLabel* status, const QString& text) {
    return status->fontMetrics().horizontalAdvance(text) <= status->contentsRect().width();
}

const Bytes kSiRequest = dunel::link::buildReceiverFrame('S', 'I');
const Bytes kShRequest = dunel::link::buildReceiverFrame('S', 'H');

}  // namespace

class ShownLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowTexts_data();
    void windowTexts();
    void permissionDialog_data();
    void permissionDialog();
    void monitorFollowsTheSwitchedCaption_data();
    void monitorFollowsTheSwitchedCaption();
    void coreTexts_data();
    void coreTexts();

private:
    void languages();
    // Installs the row's language (restored to simplified Chinese by cleanupTestCase).
    TextLanguage install();
    void openPort(PeerWindow& win);
    // Records the status line after each step.
    void status(PeerWindow& win, QList<Shown>& shown, const QString& where, const QString& source,
                bool mustFit = true);
};

void ShownLanguageTest::initTestCase() {
    QApplication::setApplicationName("Dunel Desk");
}

void ShownLanguageTest::cleanupTestCase() {
    dunel::app::installLanguage(*qApp, TextLanguage::SimplifiedChinese);
}

void ShownLanguageTest::languages() {
    QTest::addColumn<int>("language");
    QTest::newRow("en") << int(TextLanguage::English);
    QTest::newRow("zh_TW") << int(TextLanguage::TraditionalChinese);
    QTest::newRow("zh_CN") << int(TextLanguage::SimplifiedChinese);
}

TextLanguage ShownLanguageTest::install() {
    QFETCH(int, language);
    const auto chosen = static_cast<TextLanguage>(language);
    if (!dunel::app::installLanguage(*qApp, chosen))
        qWarning("a translation is missing for language %d", language);
    return chosen;
}

void ShownLanguageTest::openPort(PeerWindow& win) {
    auto& conn = win.feature<dunel::app::ConnectionFeature>();
    win.w().openButton->click();
    QVERIFY(conn.device().Active());
    QTRY_VERIFY_WITH_TIMEOUT(!win.peer.received().empty(), 5000);
    win.prompter.clearRecord();
}

void ShownLanguageTest::status(PeerWindow& win, QList<Shown>& shown, const QString& where,
                               const QString& source, bool mustFit) {
    const QString text = win.form->status();
    if (mustFit) QVERIFY2(statusFits(win.w().statusLabel, text), qPrintable(where + ": " + text));
    shown.append({where + " (status)", text, source});
}

void ShownLanguageTest::windowTexts_data() {
    languages();
}

// The window's own texts along a session: start-up, a click without an open port, opening,
// the signal test, the VPN and network pages, the monitor's save, an upgrade that asks before
// the window closes, closing and losing the port.
void ShownLanguageTest::windowTexts() {
    const TextLanguage language = install();
    QList<Shown> shown;
    PeerWindow win;
    answerIdentity(win.peer);
    win.create();
    const auto& w = win.w();
    status(win, shown, "start-up", "请先打开对应串口！");

    w.readStaticButton->click();
    w.setGprsButton->click();
    QCOMPARE(win.prompter.messages().size(), 2);
    for (const QString& m : win.prompter.messages())
        shown.append({"port guard", m, "串口未打开!请先打开串口"});
    status(win, shown, "network write without a port", "通讯串口没有打开！");

    openPort(win);
    if (QTest::currentTestFailed()) return;
    shown.append({"open button", w.openButton->text(), "关闭串口"});
    QVERIFY(captionFits(w.openButton));
    status(win, shown, "opened", "已打开串口7");
    QVERIFY(win.form->status().contains('7'));

    w.signalTestButton->click();
    shown.append({"signal test button", w.signalTestButton->text(), "停止测试GPRS信号强度"});
    QVERIFY(captionFits(w.signalTestButton));
    w.signalTestButton->click();
    shown.append({"signal test button", w.signalTestButton->text(), "测试GPRS信号强度"});
    QVERIFY(captionFits(w.signalTestButton));

    w.readVpnButton->click();
    status(win, shown, "VPN read", "读取VPN参数......");
    w.readGprsButton->click();
    status(win, shown, "network read", "正在读参数......");

    auto& memo = *win.form->feature<dunel::app::MonitorMemoFeature>();
    std::unique_ptr<QMenu> menu(memo.createContextMenu());
    const auto* save = menu->findChild<QAction*>("saveMonitorAction");
    QVERIFY(save);
    shown.append({"monitor menu", save->text(), "保存到文件…"});
    QTemporaryDir dir;
    const QString path = dir.filePath("monitor.txt");
    win.prompter.answerSaveFile(path);
    memo.saveToFile();
    status(win, shown, "monitor saved", "监视内容已保存到 " + path, false);  // a path of any length
    const QString missing = dir.filePath("no-such-folder/monitor.txt");
    win.prompter.answerSaveFile(missing);
    memo.saveToFile();
    QCOMPARE(win.prompter.messages().size(), 1);
    // The second line is Qt's own error text, in Qt's translation.
    shown.append({"monitor save failed", win.prompter.messages().first().section("\r\n", 0, 0),
                  "保存文件时发生错误： " + missing});
    const QStringList filters = win.prompter.texts(ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(filters.size(), 2);
    shown.append(
        {"monitor save filter", filters.first(), "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*"});
    win.prompter.clearRecord();

    // An upgrade in progress asks before the window closes; the first answer keeps it open.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(QByteArray(1000, '\x11'));
    buffer->open(QIODevice::ReadOnly);
    win.form->disableAllButtons();
    win.form->feature<dunel::app::FirmwareTransferFeature>()->start(
        std::move(buffer), 1000, 98, dunel::link::UpgradeTarget::Host);
    win.prompter.answerConfirm(false);
    QVERIFY(!win.form->close());
    win.prompter.answerConfirm(true);
    QVERIFY(win.form->close());
    QCOMPARE(win.prompter.confirmations().size(), 2);
    for (const QString& q : win.prompter.confirmations())
        shown.append({"close during an upgrade", q,
                      "正在升级固件，现在关闭会中断升级，接收机可能因此没有可用的固件。\r\n"
                      "确定要关闭吗？"});
    // Closing the window closed the port as the button does.
    QVERIFY(!win.feature<dunel::app::ConnectionFeature>().device().Active());
    shown.append({"open button", w.openButton->text(), "打开串口"});
    QVERIFY(captionFits(w.openButton));
    status(win, shown, "closed", "已关闭串口!");

    openPort(win);
    if (QTest::currentTestFailed()) return;
    win.peer.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!win.feature<dunel::app::ConnectionFeature>().device().Active(),
                             10000);
    status(win, shown, "port lost", "串口COM7已断开!");
    QVERIFY(win.form->status().contains("COM7"));

    shown.append({"unknown error", DunelApplication::exceptionText(std::make_exception_ptr(42)),
                  "发生未知错误！"});
    checkLanguage(language, shown);
}

void ShownLanguageTest::permissionDialog_data() {
    languages();
}

void ShownLanguageTest::permissionDialog() {
    const TextLanguage language = install();
    TForm2 dialog;
    QStringList messages;
    dialog.setMessageSink([&](const QString& text) { messages << text; });
    dialog.show();
    dialog.passwordEdit()->setText("wrong");
    dialog.okButton()->click();
    QCOMPARE(messages.size(), 1);
    // The password itself is shown as it is, after the prompt.
    QVERIFY(dialog.promptLabel()->text().endsWith("\r\n quillmox"));
    checkLanguage(language, {{"prompt", dialog.promptLabel()->text(),
                              "防止误操作,请输入修改允许密码：\r\n quillmox"},
                             {"OK", dialog.okButton()->text(), "确定"},
                             {"Cancel", dialog.cancelButton()->text(), "取消"},
                             {"wrong password", messages.first(), "密码错误！"}});
    QVERIFY(labelFits(dialog.promptLabel()));
    QVERIFY(captionFits(dialog.okButton()));
    QVERIFY(captionFits(dialog.cancelButton()));
}

void ShownLanguageTest::monitorFollowsTheSwitchedCaption_data() {
    languages();
}

// Whether the display is paused is read from the pause button's caption: in every language,
// the monitor runs again when the display is resumed and a page other than "其它设置" is left.
void ShownLanguageTest::monitorFollowsTheSwitchedCaption() {
    const TextLanguage language = install();
    PeerWindow win(false);
    win.create();
    const auto& w = win.w();
    QList<Shown> shown;
    w.notebook->setCurrentIndex(2);
    w.pauseMonitorButton->click();
    QVERIFY(!win.form->monitorEnabled);
    shown.append({"pause button", w.pauseMonitorButton->text(), "继续显示"});
    QVERIFY(captionFits(w.pauseMonitorButton));
    w.pauseMonitorButton->click();
    QVERIFY(win.form->monitorEnabled);
    shown.append({"pause button", w.pauseMonitorButton->text(), "暂停显示"});
    QVERIFY(captionFits(w.pauseMonitorButton));

    w.notebook->setCurrentIndex(0);  // leaving "其它设置": off
    QVERIFY(!win.form->monitorEnabled);
    w.notebook->setCurrentIndex(1);  // leaving another page, not paused: on
    QVERIFY(win.form->monitorEnabled);
    w.notebook->setCurrentIndex(2);
    w.pauseMonitorButton->click();
    w.notebook->setCurrentIndex(0);
    w.notebook->setCurrentIndex(1);  // paused: stays off
    QVERIFY(!win.form->monitorEnabled);
    checkLanguage(language, shown);
}

void ShownLanguageTest::coreTexts_data() {
    languages();
}

// The operations core's texts where the window shows them: the port lost, an open failure, a
// refused frequency, a field too long, a confirmation, the identification labels; and an Ardel
// receiver is still recognised by its translated model label.
void ShownLanguageTest::coreTexts() {
    const TextLanguage language = install();
    QList<Shown> shown;
    PeerWindow win;
    win.map.addName("COM3");  // listed, but no serial device
    answerIdentity(win.peer, instrumentPayload(13, dunel::link::kModelCodeArdel));
    win.create();
    const auto& w = win.w();

    QVERIFY(win.feature<dunel::app::ConnectionFeature>().selectPort("COM3"));
    w.openButton->click();
    QCOMPARE(win.prompter.messages().size(), 1);
    shown.append({"open failure", win.prompter.messages().first().section("： ", 0, 0),
                  "打开串口时发生错误"});
    win.prompter.clearRecord();

    QVERIFY(win.feature<dunel::app::ConnectionFeature>().selectPort("COM7"));
    openPort(win);
    if (QTest::currentTestFailed()) return;
    for (QLabel* label : {w.modelLabel, w.hostFirmwareLabel, w.machineNumberLabel,
                          w.moduleTypeLabel, w.moduleFirmwareLabel, w.moduleHardwareLabel}) {
        const QString source =
            QString::fromStdString(dunel::app::IdentificationFeature::sourceLabel(label->text()));
        shown.append({label->objectName(), label->text().section(QRegularExpression("[：:]"), 0, 0),
                      source.section(QRegularExpression("[：:]"), 0, 0)});
    }
    QCOMPARE(w.modelLabel->text().right(5), QString("Ardel"));
    win.peer.clearReceived();
    w.passThroughButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(win.peer.received(),
                              dunel::link::buildPassThroughFrame(dunel::link::kPassThroughHost),
                              5000);

    w.showDefaultsButton->click();
    win.prompter.clearRecord();
    w.channelGrid->setCell(1, 1, "abc");
    win.prompter.answerPermission(true);
    w.writeChannelsButton->click();
    QCOMPARE(win.prompter.messages().size(), 1);
    shown.append(
        {"refused frequency", win.prompter.messages().first(),
         "频道0发射频率输入有误！\r\n频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！"});
    win.prompter.clearRecord();

    w.vpnPasswordEdit->setText(QString(20, 'p'));
    w.setVpnButton->click();
    shown.append(
        {"VPN field too long", win.prompter.messages().value(0), "VPN密码超过长度(最多16字节)！"});
    win.prompter.clearRecord();

    w.formatButton->click();  // the question is answered with Cancel
    shown.append({"format question", win.prompter.confirmations().value(0),
                  dunel::app::FileDirectoryFeature::kFormatQuestion});
    win.prompter.clearRecord();

    win.peer.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(win.prompter.messages().size(), 1, 10000);
    shown.append({"port lost", win.prompter.messages().first(), dunel::ops::kPortLostText});
    checkLanguage(language, shown);
}

QTEST_MAIN(ShownLanguageTest)
#include "shown_language_test.moc"
