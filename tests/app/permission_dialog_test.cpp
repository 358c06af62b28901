// The modification-permission dialog TForm2: its controls, the password check, and the
// production prompter that shows it (QtPrompter::askPermission).
#include "app/dialogs/permission_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/qt_prompter.h"

class PermissionDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The dialog's title follows the application name, so it is set before any test.
    void initTestCase() { QApplication::setApplicationName("Dunel Desk"); }

    void controls() {
        TForm2 dialog;
        QCOMPARE(dialog.windowTitle(), QString("Dunel Desk"));
        QVERIFY(dialog.isModal());
        // Equal minimum and maximum sizes mean a fixed size.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        // Each named child is the object its accessor returns.
        QCOMPARE(dialog.findChild<QLabel*>("Label1"), dialog.promptLabel());
        QCOMPARE(dialog.findChild<QLineEdit*>("Edit1"), dialog.passwordEdit());
        QCOMPARE(dialog.findChild<QPushButton*>("Button1"), dialog.okButton());
        QCOMPARE(dialog.findChild<QPushButton*>("Button2"), dialog.cancelButton());
        QCOMPARE(dialog.promptLabel()->text(),
                 QString("防止误操作,请输入修改允许密码：\r\n quillmox"));
        QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.passwordEdit()->font().bold());
        QCOMPARE(dialog.okButton()->text(), QString("确定"));
        QCOMPARE(dialog.cancelButton()->text(), QString("取消"));
        // The two-line prompt fits its label.
        const QFontMetrics fm = dialog.promptLabel()->fontMetrics();
        // Height is checked for two lines and width for the longer first line.
        QVERIFY(2 * fm.height() <= dialog.promptLabel()->height());
        QVERIFY(fm.horizontalAdvance("防止误操作,请输入修改允许密码：") <=
                dialog.promptLabel()->width());
    }

    void password_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Only the exact text is accepted: case, blanks at either end, a prefix or nothing all
        // fail.
        QTest::newRow("right") << "quillmox" << true;
        QTest::newRow("capital first letter") << "Quillmox" << false;
        QTest::newRow("upper case") << "QUILLMOX" << false;
        QTest::newRow("trailing blank") << "quillmox " << false;
        QTest::newRow("leading blank") << " quillmox" << false;
        QTest::newRow("prefix only") << "quill" << false;
        QTest::newRow("empty") << "" << false;
    }

    void password() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TForm2 dialog;
        QStringList messages;
        // The sink collects the dialog's messages so the test can read them.
        dialog.setMessageSink([&](const QString& text) { messages << text; });
        dialog.show();
        dialog.passwordEdit()->setText(typed);
        // A right password accepts and hides; a wrong one gives one message and leaves the dialog
        // open.
        dialog.okButton()->click();
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(messages, QStringList{"密码错误！"});
            QVERIFY(dialog.isVisible());                     // stays open
            QCOMPARE(dialog.passwordEdit()->text(), typed);  // keeps what was typed
        }
    }

    void cancel() {
        TForm2 dialog;
        dialog.show();
        dialog.passwordEdit()->setText("quillmox");
        // Cancel rejects even after the right password was typed.
        dialog.cancelButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    // Through the prompter: the entry is cleared before the dialog shows; a wrong attempt then
    // the right one grants permission once; cancelling or closing refuses it.
    void askPermission_data() {
        QTest::addColumn<QStringList>("attempts");  // typed in turn; "<cancel>", "<close>"
        QTest::addColumn<bool>("granted");
        QTest::addColumn<int>("wrongMessages");
        QTest::newRow("right") << QStringList{"quillmox"} << true << 0;
        QTest::newRow("wrong then right") << QStringList{"quilmox", "quillmox"} << true << 1;
        QTest::newRow("cancel") << QStringList{"<cancel>"} << false << 0;
        QTest::newRow("wrong then close box") << QStringList{"x", "<close>"} << false << 1;
    }

    void askPermission() {
        QFETCH(QStringList, attempts);
        QFETCH(bool, granted);
        QFETCH(int, wrongMessages);
        TForm2 dialog;
        int wrong = 0;
        dialog.setMessageSink([&](const QString&) { ++wrong; });
        // Pre-filled so clearedBeforeShown can show that the prompter empties the entry.
        dialog.passwordEdit()->setText("left over");
        QtPrompter prompter(nullptr, &dialog);

        bool clearedBeforeShown = false;
        // A zero timer fires only once an event loop runs, here the one askPermission waits in, so
        // it acts on the dialog as shown; each wrong attempt leaves it open for the next.
        QTimer::singleShot(0, &dialog, [&] {
            clearedBeforeShown = dialog.passwordEdit()->text().isEmpty();
            for (const QString& attempt : attempts) {
                if (attempt == "<cancel>") {
                    dialog.cancelButton()->click();
                } else if (attempt == "<close>") {
                    // Closing the dialog refuses like cancelling.
                    dialog.close();
                } else {
                    dialog.passwordEdit()->setText(attempt);
                    dialog.okButton()->click();
                }
            }
        });
        QCOMPARE(prompter.askPermission(), granted);
        QVERIFY(clearedBeforeShown);
        // Only wrong passwords reach the sink; cancel and close add nothing.
        QCOMPARE(wrong, wrongMessages);
    }

    void askPermissionWithoutDialogRefuses() {
        QtPrompter prompter;
        // With no dialog the prompter refuses.
        QVERIFY(!prompter.askPermission());
    }
};

QTEST_MAIN(PermissionDialogTest)
#include "permission_dialog_test.moc"
