// The port goes while a prompt is open (a message box, a confirmation, the permission dialog):
// the operation that opened the prompt ends there. Nothing more is written or shown, the
// status line keeps the connection's text, and the next operation is served as usual.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/dialogs/permission_dialog.h"
#include "app/qt_prompter.h"
#include "link/board_packet.h"
#include "link/radio_frames.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using Kind = ScriptedPrompter::Kind;

namespace {

const QString kPortLost = "串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。";
const QString kLostStatus = "串口COM7已断开!";
const QString kPortNotOpen = "串口未打开!请先打开串口";

// What starts the operation: a reply from the receiver, or a click.
using Start = std::function<void(PeerWindow&)>;

Start send(Bytes reply) {
    return [reply](PeerWindow& win) { win.peer.send(reply); };
}

Start click(QPushButton* TForm1::Widgets::*button) {
    return [button](PeerWindow& win) { (win.w().*button)->click(); };
}

Bytes quietenAndIdentify() {
    const auto u = dunel::link::kUnlogallCom1.bytes();
    const auto& off = dunel::link::kBoardOutputOff;
    return Bytes(u.begin(), u.end()) + Bytes(u.begin(), u.end()) + Bytes(off.begin(), off.end()) +
           dunel::link::buildReceiverFrame('S', 'I') + dunel::link::buildReceiverFrame('S', 'H');
}

}  // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(ScriptedPrompter::Kind)

class PromptLossTest : public QObject {
    Q_OBJECT
private slots:
    void lossEndsTheOperation_data();
    void lossEndsTheOperation();
    void lossInsideRealModalLoop_data();
    void lossInsideRealModalLoop();
};

void PromptLossTest::lossEndsTheOperation_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<Kind>("kind");     // the prompt open when the port goes
    QTest::addColumn<QString>("text");  // and its text
    // Its status line would follow the box.
    QTest::newRow("message box: channels written")
        << send(dunel::link::buildRadioFrame('b')) << Kind::Message << QString("写频道频率成功!");
    // The directory would be listed again: "port not open" would follow the box.
    QTest::newRow("message box: files deleted") << send(dunel::link::buildReceiverFrame('F', 'D'))
                                                << Kind::Message << QString("删除完毕！");
    // The format would set its status line and wait.
    QTest::newRow("confirmation: format")
        << click(&TForm1::Widgets::formatButton) << Kind::Confirm
        << QString("格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?");
    // The channel cells would be checked, and the bad one reported.
    QTest::newRow("permission dialog: write channels")
        << click(&TForm1::Widgets::writeChannelsButton) << Kind::Permission << QString();
}

void PromptLossTest::lossEndsTheOperation() {
    QFETCH(Start, start);
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    PeerWindow win;
    answerIdentity(win.peer);
    PtyPeer second;
    QVERIFY(second.ok());
    answerIdentity(second);
    win.map.addPort("COM8", second.slaveName());
    win.create();
    QVERIFY(win.openPort());
    win.w().channelGrid->setCell(1, 1, "abc");
    // The user would go on: OK to the confirmation, the right password.
    win.prompter.answerConfirm(true);
    win.prompter.answerPermission(true);
    bool lost = false;
    win.prompter.onPrompt([&](const ScriptedPrompter::Prompt& p) {
        if (lost || p.kind != kind || p.text != text) return;
        lost = true;
        // The cable is pulled while the prompt is open; its modal loop hears of it.
        win.peer.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    });

    start(win);
    QTRY_VERIFY_WITH_TIMEOUT(lost, 10000);
    const QList<ScriptedPrompter::Prompt> shown{{kind, text}, {Kind::Message, kPortLost}};
    QCOMPARE(win.prompter.prompts(), shown);
    QCOMPARE(win.form->status(), kLostStatus);

    // Back in the event loop, the next operation is served: the port guard speaks, and the
    // next port opened receives its opening sequence and nothing left from the lost one.
    win.prompter.onPrompt({});
    QCoreApplication::processEvents();
    win.prompter.clearRecord();
    win.w().deleteSelectedButton->click();
    QCOMPARE(win.prompter.messages(), QStringList{kPortNotOpen});
    win.prompter.clearRecord();
    win.w().portCombo->setCurrentIndex(win.w().portCombo->findText("COM8"));
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QCOMPARE(win.form->status(), QString("已打开串口8"));
    QVERIFY(win.prompter.prompts().isEmpty());
    const Bytes expected = quietenAndIdentify();
    QTRY_VERIFY_WITH_TIMEOUT(second.received().size() >= expected.size(), 10000);
    QTest::qWait(100);  // anything queued before would have shown up by now
    QCOMPARE(qbytes(second.received()), qbytes(expected));
}

void PromptLossTest::lossInsideRealModalLoop_data() {
    QTest::addColumn<Start>("start");
    QTest::newRow("confirmation: format") << click(&TForm1::Widgets::formatButton);
    QTest::newRow("permission dialog: write channels")
        << click(&TForm1::Widgets::writeChannelsButton);
}

// The production prompter: the loss arrives through the open box's (or dialog's) own modal
// loop, the loss message opens over it, and the user then says OK (the right password) to the
// prompt that was open. The operation goes no further all the same.
void PromptLossTest::lossInsideRealModalLoop() {
    QFETCH(Start, start);
    // Declared first: the window's prompts go here until the window is gone.
    QtPrompter production;
    TForm2 permissionDialog;
    production.setPermissionDialog(&permissionDialog);
    PeerWindow win;
    answerIdentity(win.peer);
    win.form = std::make_unique<TForm1>(production, win.clock);
    production.setWindow(win.form.get());
    dunel::app::installShellFeatures(*win.form);
    QVERIFY(win.openPort());
    win.w().channelGrid->setCell(1, 1, "abc");

    const QString question = "格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?";
    const QString shownLoss = QString(kPortLost).replace("\r\n", "\n");
    QStringList boxes;  // every other box shown, in order
    bool hungUp = false;
    bool lossAnswered = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        const bool asked = modal == &permissionDialog || (box && box->text() == question);
        if (asked && !hungUp) {
            hungUp = true;
            win.peer.hangUp();
        } else if (asked && lossAnswered) {
            if (box) {
                box->button(QMessageBox::Ok)->click();
            } else {
                permissionDialog.passwordEdit()->setText("quillmox");
                permissionDialog.okButton()->click();
            }
        } else if (box && !asked) {
            boxes << box->text();
            lossAnswered = lossAnswered || box->text() == shownLoss;
            box->button(QMessageBox::Ok)->click();
        }
    });
    user.start();
    start(win);
    user.stop();
    QVERIFY(hungUp);
    QCOMPARE(boxes, QStringList{shownLoss});
    QCOMPARE(win.form->status(), kLostStatus);
}

QTEST_MAIN(PromptLossTest)
#include "prompt_loss_test.moc"
