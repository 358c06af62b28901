#include "app/read_back_bytes.h"

#include <QLineEdit>

#include "app/gbk_text.h"

namespace dunel::app {

ReadBackBytes::ReadBackBytes(QLineEdit* edit) : edit_(edit) {
    QObject::connect(edit_, &QLineEdit::textChanged, &context_, [this] {
        if (!filling_) bytes_.reset();
    });
}

void ReadBackBytes::fill(const std::string& bytes) {
    const QString text = fromGbk(bytes);
    filling_ = true;
    edit_->setText(text);
    filling_ = false;
    // A handler of the change that put another text in the field has edited it.
    if (edit_->text() == text)
        bytes_ = bytes;
    else
        bytes_.reset();
}

std::string ReadBackBytes::bytesOrTrimmedText() const {
    return ops::fieldBytes(field());
}

ops::TextField ReadBackBytes::field() const {
    return {edit_->text().toStdString(), bytes_};
}

}  // namespace dunel::app
