// The port list read from the port map: at most nine names in the map's order, -1 when the
// map cannot be read at all.
#include "app/port_list.h"

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "comm/platform/port_map.h"

namespace fs = std::filesystem;
using KestrinComm32::platform::PortMap;
using KestrinComm32::platform::PortMapRoots;

class PortListTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { PortMap::setDefaultRoots(PortMapRoots{}); }

    void listsVirtualPortsInMapOrder_data();
    void listsVirtualPortsInMapOrder();
    void unreadableMapGivesMinusOne();
    void noTableOnlyCounts();

private:
    // A ports folder with the given COM<n> entries (symlinks to a plain file) and an empty
    // fake sysfs.
    void makeMap(const QStringList& names) {
        const fs::path root = dir_->path().toStdString();
        fs::create_directories(root / "ports");
        fs::create_directories(root / "sys");
        std::ofstream(root / "target").put('x');
        for (const QString& name : names)
            fs::create_symlink(root / "target", root / "ports" / name.toStdString());
        PortMap::setDefaultRoots({(root / "ports").string(), (root / "sys").string(), "/dev"});
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

void PortListTest::listsVirtualPortsInMapOrder_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("COM3 and COM10") << QStringList{"COM10", "COM3"} << QStringList{"COM3", "COM10"};
    QTest::newRow("COM1 and COM10 are not mixed up")
        << QStringList{"COM1", "COM10"} << QStringList{"COM1", "COM10"};
    QTest::newRow("none") << QStringList{} << QStringList{};
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve << QString("COM%1").arg(i);
    QTest::newRow("only the first nine of twelve") << twelve << twelve.mid(0, 9);
}

void PortListTest::listsVirtualPortsInMapOrder() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    makeMap(entries);
    dunel::app::PortNameTable table{};
    QCOMPARE(dunel::app::listSerialPorts(&table), listed.size());
    for (int i = 0; i < listed.size(); ++i) QCOMPARE(QString(table[i].data()), listed[i]);
    const auto names = dunel::app::serialPortNames();
    QVERIFY(names);
    QCOMPARE(int(names->size()), int(listed.size()));
}

void PortListTest::unreadableMapGivesMinusOne() {
    // The ports "folder" is a plain file and there is no sysfs: nothing can be read.
    const fs::path root = dir_->path().toStdString();
    std::ofstream(root / "not-a-folder").put('x');
    PortMap::setDefaultRoots(
        {(root / "not-a-folder").string(), (root / "missing").string(), "/dev"});
    dunel::app::PortNameTable table{};
    QCOMPARE(dunel::app::listSerialPorts(&table), -1);
    QVERIFY(!dunel::app::serialPortNames());
}

void PortListTest::noTableOnlyCounts() {
    makeMap({"COM2", "COM5"});
    QCOMPARE(dunel::app::listSerialPorts(nullptr), 2);
}

QTEST_GUILESS_MAIN(PortListTest)
#include "port_list_test.moc"
