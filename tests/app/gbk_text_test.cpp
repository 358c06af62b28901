// GBK text: byte lengths as the input checks count them, encoding for frames, and decoding of
// received bytes, including bytes that are not GBK.
#include "app/gbk_text.h"

#include <QTest>

using dunel::app::fromGbk;
using dunel::app::gbkLength;
using dunel::app::toGbk;

// Each test takes its rows from the matching `_data` method, so adding a case means adding a row,
// not new test code.
class GbkTextTest : public QObject {
    Q_OBJECT
private slots:
    void encodeAndCount_data();
    void encodeAndCount();
    void decode_data();
    void decode();
};

// Every row is checked three ways: the text encodes to exactly these bytes, `gbkLength` equals
// their count, and the bytes decode back to the text. For example, "5中" is two characters but 3
// bytes, and "测试.DAT" is 8.
void GbkTextTest::encodeAndCount_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("digits") << "60" << QByteArray("60");
    QTest::newRow("one Chinese character") << "中" << QByteArray::fromHex("D6D0");
    QTest::newRow("digit and Chinese character") << "5中" << QByteArray::fromHex("35D6D0");
    QTest::newRow("file name") << "测试.DAT" << QByteArray::fromHex("B2E2CAD42E444154");
}

void GbkTextTest::encodeAndCount() {
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    QCOMPARE(QByteArray::fromStdString(toGbk(text)), gbk);
    QCOMPARE(gbkLength(text), gbk.size());
    QCOMPARE(fromGbk(gbk.toStdString()), text);
}

// Each byte that cannot start or finish a GBK character decodes to one U+FFFD. A lead byte with no
// valid second byte (end of data, a blank, 0xFF) gives one U+FFFD and the next byte is read on its
// own, so "41B2FF42" yields two.
void GbkTextTest::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    QTest::newRow("ASCII") << QByteArray("A0010001") << "A0010001";
    QTest::newRow("0xFF is no GBK byte") << QByteArray::fromHex("41FF42") << "A" + bad + "B";
    QTest::newRow("lead byte at the end") << QByteArray::fromHex("4142B2") << "AB" + bad;
    QTest::newRow("lead byte before a blank")
        << QByteArray::fromHex("41B22042") << "A" + bad + " B";
    QTest::newRow("lead byte before 0xFF")
        << QByteArray::fromHex("41B2FF42") << "A" + bad + bad + "B";
    // The valid pair B2E2 between the two bad bytes still decodes to 测, the same bytes as the
    // first character of the file name row.
    QTest::newRow("0xFF at both ends") << QByteArray::fromHex("FFB2E2FF") << bad + "测" + bad;
    QTest::newRow("0x80 is the euro sign of the Windows code page")
        << QByteArray::fromHex("3580") << QString("5\u20AC");
}

void GbkTextTest::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(fromGbk(bytes.toStdString()), text);
}

QTEST_MAIN(GbkTextTest)
#include "gbk_text_test.moc"
