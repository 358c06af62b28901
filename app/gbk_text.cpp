/*
 * Converts between QString and GBK bytes by passing UTF-8 through the ops/gbk.h conversion
 * functions.
 */
#include "app/gbk_text.h"

#include "ops/gbk.h"

namespace dunel::app {

QString fromGbk(std::string_view bytes) {
    const std::string text = ops::gbkToUtf8(bytes);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toGbk(const QString& text) {
    return ops::utf8ToGbk(text.toStdString());
}

qsizetype gbkLength(const QString& text) {
    return static_cast<qsizetype>(ops::gbkLength(text.toStdString()));
}

}  // namespace dunel::app
