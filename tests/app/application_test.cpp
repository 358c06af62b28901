// The application object: an exception that escapes an event handler is shown and the event
// loop goes on.
#include "app/application.h"

#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "comm/Comm32.h"

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void escapedExceptionIsShown_data();
    void escapedExceptionIsShown();
};

void ApplicationTest::escapedExceptionIsShown_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard exception") << 0 << "bad value";
    QTest::newRow("serial library error")
        << 1 << QString::fromUtf8(KestrinComm32::EComm32Error(13).what());
    QTest::newRow("anything else") << 2 << "发生未知错误！";
}

void ApplicationTest::escapedExceptionIsShown() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    auto* app = qobject_cast<DunelApplication*>(qApp);
    QVERIFY(app);
    QStringList shown;
    app->setExceptionSink([&](const QString& t) { shown << t; });

    // A handler that throws, run from the event loop like a click or a device event.
    QObject context;
    QTimer::singleShot(0, &context, [kind] {
        if (kind == 0) throw std::invalid_argument("bad value");
        if (kind == 1) throw KestrinComm32::EComm32Error(13);
        throw 42;
    });
    bool laterEventRan = false;
    QTimer::singleShot(10, &context, [&] { laterEventRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(laterEventRan, 10000);
    app->setExceptionSink({});
    QCOMPARE(shown, QStringList{text});
}

int main(int argc, char** argv) {
    DunelApplication app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
