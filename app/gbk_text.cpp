#include "app/gbk_text.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace dunel::app {

namespace {

// Decodes a run of bytes completely. The decoder keeps an unfinished two-byte character back
// and drops it at the end; a line feed, which is never a second byte, makes it give that byte
// up as U+FFFD.
QString decodeRun(QStringDecoder& gbk, std::string_view bytes) {
    QByteArray input(bytes.data(), qsizetype(bytes.size()));
    input.append('\n');
    QString text = gbk.decode(input);
    text.chop(1);
    return text;
}

}  // namespace

QString fromGbk(std::string_view bytes) {
    QStringDecoder gbk("GBK");
    if (!gbk.isValid()) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // 0xFF is neither a single byte nor part of a character in GBK, yet the decoder maps it to
    // a private-use character; it shows as U+FFFD like the other bytes that are not GBK.
    QString text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t ff = bytes.find('\xFF', start);
        text += decodeRun(gbk, bytes.substr(start, ff == std::string_view::npos ? ff : ff - start));
        if (ff == std::string_view::npos) break;
        text += QChar(0xFFFD);
        start = ff + 1;
    }
    return text;
}

std::string toGbk(const QString& text) {
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.isValid() ? QByteArray(gbk.encode(text)) : text.toLatin1();
    return bytes.toStdString();
}

qsizetype gbkLength(const QString& text) {
    return static_cast<qsizetype>(toGbk(text).size());
}

}  // namespace dunel::app
