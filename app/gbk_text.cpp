#include "app/gbk_text.h"

#include <QByteArray>
#include <QStringDecoder>

namespace dunel::app {

QString fromGbk(std::string_view bytes) {
    QStringDecoder gbk("GBK");
    if (!gbk.isValid()) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    // The decoder keeps an unfinished two-byte character back and drops it at the end. A line
    // feed, which is never a second byte, makes it give that byte up as U+FFFD.
    QByteArray input(bytes.data(), qsizetype(bytes.size()));
    input.append('\n');
    QString text = gbk.decode(input);
    text.chop(1);
    return text;
}

}  // namespace dunel::app
