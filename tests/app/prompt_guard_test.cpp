// The window's prompter on its own: a loss while a prompt is open ends that prompt's
// operation (the open prompt and every later one answer Cancel, nothing more is shown) until
// the event loop takes posted events again; a loss with no prompt open ends nothing.
#include "app/prompt_guard.h"

#include <QCoreApplication>
#include <QTest>

#include "support/scripted_prompter.h"

using dunel::app::PromptGuard;
using Kind = ScriptedPrompter::Kind;
using Prompt = ScriptedPrompter::Prompt;

Q_DECLARE_METATYPE(ScriptedPrompter::Kind)

namespace {

const QString kLoss = "lost";

// Asks one prompt of `kind`; the answer as text: "" for a message box, "true"/"false" for a
// confirmation or the permission dialog, the path for a file dialog.
QString ask(PromptGuard& guard, Kind kind) {
    switch (kind) {
        case Kind::Message:
            guard.message("box");
            return {};
        case Kind::Confirm:
            return guard.confirm("sure?") ? "true" : "false";
        case Kind::Permission:
            return guard.askPermission() ? "true" : "false";
        case Kind::OpenFile:
            return guard.openFile("filter");
        case Kind::SaveFile:
            return guard.saveFile("filter");
    }
    return {};
}

const QList<Kind> kAllKinds{Kind::Message, Kind::Confirm, Kind::Permission, Kind::OpenFile,
                            Kind::SaveFile};

// The answers of ask() for every kind, in the order of kAllKinds.
QStringList askAll(PromptGuard& guard) {
    QStringList answers;
    for (Kind kind : kAllKinds) answers << ask(guard, kind);
    return answers;
}
const QStringList kCancelled{"", "false", "false", "", ""};
const QStringList kGoOn{"", "true", "true", "/tmp/a", "/tmp/b"};

// Every prompt that takes an answer would go on when asked: OK, a path.
void scriptGoOn(ScriptedPrompter& shown) {
    shown.answerConfirm(true);
    shown.answerPermission(true);
    shown.answerOpenFile("/tmp/a");
    shown.answerSaveFile("/tmp/b");
}

}  // namespace

class PromptGuardTest : public QObject {
    Q_OBJECT
private slots:
    void lossInsidePromptEndsItsOperation_data();
    void lossInsidePromptEndsItsOperation();
    void lossWithoutPromptEndsNothing();
    void resetEndsAtOnce();
};

void PromptGuardTest::lossInsidePromptEndsItsOperation_data() {
    QTest::addColumn<Kind>("kind");  // the prompt open when the port goes
    QTest::newRow("message box") << Kind::Message;
    QTest::newRow("confirmation") << Kind::Confirm;
    QTest::newRow("permission dialog") << Kind::Permission;
    QTest::newRow("file-open dialog") << Kind::OpenFile;
    QTest::newRow("file-save dialog") << Kind::SaveFile;
}

void PromptGuardTest::lossInsidePromptEndsItsOperation() {
    QFETCH(Kind, kind);
    ScriptedPrompter shown;
    PromptGuard guard(shown);
    scriptGoOn(shown);
    bool lost = false;
    shown.onPrompt([&](const Prompt& p) {
        if (lost || p.kind != kind) return;
        lost = true;
        // What the connection does when the prompt's modal loop delivers the loss; the loop
        // goes on taking events while the box is open.
        guard.portLost();
        guard.lossMessage(kLoss);
        QCoreApplication::processEvents();
    });

    // The prompt that was open answers Cancel whatever the user chose.
    QCOMPARE(ask(guard, kind), kCancelled[kAllKinds.indexOf(kind)]);
    QVERIFY(guard.abandoned());
    // The rest of the operation shows nothing and is answered Cancel at once.
    QCOMPARE(askAll(guard), kCancelled);
    const QList<Prompt> shownSoFar{{kind, shown.prompts().first().text}, {Kind::Message, kLoss}};
    QCOMPARE(shown.prompts(), shownSoFar);
    QVERIFY(guard.abandoned());

    // Back in the event loop: the next operation is shown and answered again.
    QCoreApplication::processEvents();
    QVERIFY(!guard.abandoned());
    scriptGoOn(shown);
    shown.clearRecord();
    QCOMPARE(askAll(guard), kGoOn);
    QCOMPARE(shown.prompts().size(), kAllKinds.size());
}

void PromptGuardTest::lossWithoutPromptEndsNothing() {
    ScriptedPrompter shown;
    PromptGuard guard(shown);
    guard.portLost();
    guard.lossMessage(kLoss);
    QVERIFY(!guard.abandoned());
    shown.answerConfirm(true);
    QVERIFY(guard.confirm("sure?"));
    QCOMPARE(shown.messages(), QStringList{kLoss});
    QCOMPARE(shown.confirmations(), QStringList{"sure?"});
}

void PromptGuardTest::resetEndsAtOnce() {
    ScriptedPrompter shown;
    PromptGuard guard(shown);
    shown.onPrompt([&](const Prompt&) { guard.portLost(); });
    guard.message("box");
    QVERIFY(guard.abandoned());
    guard.reset();
    QVERIFY(!guard.abandoned());
    shown.onPrompt({});
    shown.answerPermission(true);
    QVERIFY(guard.askPermission());
}

QTEST_GUILESS_MAIN(PromptGuardTest)
#include "prompt_guard_test.moc"
