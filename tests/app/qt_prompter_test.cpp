// The production prompter's message boxes and file filter, and the production clock.
#include "app/qt_prompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/real_clock.h"

namespace {

// Answers the next message box: records its text and buttons, then presses `answer`.
void answerNextBox(QString* text, QMessageBox::StandardButtons* buttons,
                   QMessageBox::StandardButton answer) {
    // The box blocks the caller until it closes, so the answer is queued with a zero-delay timer
    // before the call that shows the box; the timer then fires inside the box's own event loop.
    // The lambda captures the two pointers by value, and the caller's locals they point to stay
    // alive because the caller is still blocked in the box.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If the active modal widget is not a QMessageBox when the timer fires, nothing is
        // recorded or pressed, and the out-parameters keep whatever they held before.
        if (!box) return;
        *text = box->text();
        *buttons = box->standardButtons();
        // Clicking the standard button closes the box with that answer, and that answer is what
        // the blocked prompter call goes on with.
        box->button(answer)->click();
    });
}

// Counts paint events delivered to the object it is installed on. Returning false passes every
// event on, so the widget still paints normally while it is being counted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

class QtPrompterTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test function, for the whole application.
    void initTestCase() { QApplication::setApplicationName("Dunel Desk"); }

    void message() {
        QtPrompter prompter;
        QString text;
        QMessageBox::StandardButtons buttons;
        answerNextBox(&text, &buttons, QMessageBox::Ok);
        // The input uses "\r\n" line breaks; the comparison below shows that each one reaches the
        // box as a single "\n".
        prompter.message("读取仪器信息超时！\r\n请检查接收机是否连接正确！");
        // Shown with plain line breaks.
        QCOMPARE(text, QString("读取仪器信息超时！\n请检查接收机是否连接正确！"));
        // A plain message offers only the Ok button.
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    // The button is stored as an int column and cast back to the enum in confirm().
    void confirm_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("OK") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
    }

    void confirm() {
        QFETCH(int, answer);
        QFETCH(bool, result);
        QtPrompter prompter;
        QString text;
        QMessageBox::StandardButtons buttons;
        answerNextBox(&text, &buttons, QMessageBox::StandardButton(answer));
        // confirm() returns true only for Ok and false for Cancel; the trailing "\r\n" also
        // becomes a trailing "\n" in the box text.
        QCOMPARE(prompter.confirm("是否删除以下静态文件？\r\nA0010001.DAT\r\n"), result);
        QCOMPARE(text, QString("是否删除以下静态文件？\nA0010001.DAT\n"));
        QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }

    // Each input is "description|pattern" pairs joined by "|". Each pair becomes a "description
    // (patterns)" entry, and entries are joined by ";;". In the firmware row the description's own
    // "(*.*)" is dropped and rebuilt from the pattern, so "所有文件(*.*)|*.*" becomes "所有文件 (*)". An
    // empty filter gives an empty result.
    void fileFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qtFilter");
        QTest::newRow("firmware") << "Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|"
                                     "*.088.kxb|所有文件(*.*)|*.*"
                                  << "Dunel固件文件 (*.098.kxb);;Ardel固件文件 (*.088.kxb);;"
                                     "所有文件 (*)";
        QTest::newRow("text without pattern") << "Text|*.txt"
                                              << "Text (*.txt)";
        // Patterns separated by ";" inside one pair come out separated by a blank, inside one pair
        // of parentheses.
        QTest::newRow("several patterns") << "Data|*.dat;*.bin"
                                          << "Data (*.dat *.bin)";
        QTest::newRow("empty") << ""
                               << "";
    }

    void fileFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, qtFilter);
        // toQtFilter is static, so no prompter or shown box is needed.
        QCOMPARE(QtPrompter::toQtFilter(filter), qtFilter);
    }

    // nowMs is non-negative, a 30 ms pause advances it by at least 30, and a later reading is
    // never smaller.
    void clockTime() {
        RealClock clock;
        const std::int64_t start = clock.nowMs();
        QVERIFY(start >= 0);
        clock.pauseMs(30);
        const std::int64_t after = clock.nowMs();
        QVERIFY(after - start >= 30);
        QVERIFY(clock.nowMs() >= after);
    }

    // A wait step repaints what is pending, but handles neither user input nor queued calls.
    void idleStepRepaintsOnly() {
        // The line edit sits below the label so each widget has its own area inside the 200×60
        // window.
        QWidget window;
        window.resize(200, 60);
        auto* label = new QLabel("before", &window);
        auto* edit = new QLineEdit(&window);
        edit->move(0, 30);
        window.show();
        // The window is exposed and its first paints are flushed before counting starts. Otherwise
        // the initial paint of the label would count as the repaint under test.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        // The filter is installed only after the flush, so the one paint it should see is the one
        // scheduled by setText.
        PaintCounter counter;
        label->installEventFilter(&counter);
        label->setText("after");  // schedules a repaint
        bool queuedRan = false;
        // A queued call and a posted key press are left pending together with the repaint; they
        // show whether an idle step dispatches them.
        QMetaObject::invokeMethod(
            &window, [&] { queuedRan = true; }, Qt::QueuedConnection);
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));

        RealClock clock;
        // At most 100 steps, stopping at the first counted paint, so a step that never paints
        // fails the check below instead of looping forever.
        for (int i = 0; i < 100 && counter.paints == 0; ++i) clock.idleStep();
        QVERIFY(counter.paints > 0);
        // After the repaint, the queued call has not run and the key press has not reached the
        // edit.
        QVERIFY(!queuedRan);
        QCOMPARE(edit->text(), QString());

        // A full event pass then delivers both, which shows they were only held back and not
        // discarded.
        QCoreApplication::processEvents();
        QVERIFY(queuedRan);
        QCOMPARE(edit->text(), QString("a"));
        // The counter, declared after the window, is destroyed before the label; the filter is
        // detached first.
        label->removeEventFilter(&counter);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and message boxes need, then runs the
// private slots.
QTEST_MAIN(QtPrompterTest)
#include "qt_prompter_test.moc"
