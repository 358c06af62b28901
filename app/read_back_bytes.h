// The bytes a read-back put into a text field. A receiver may hold bytes that are not valid GBK
// (or that decode to text which encodes back differently); a field that shows them and that the
// user has not edited since is written back with exactly those bytes, not with its text
// encoded again.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "ops/field_text.h"

class QLineEdit;

namespace dunel::app {

class ReadBackBytes {
public:
    // Watches the edit: any change of its text other than fill() forgets the bytes.
    explicit ReadBackBytes(QLineEdit* edit);

    ReadBackBytes(const ReadBackBytes&) = delete;
    ReadBackBytes& operator=(const ReadBackBytes&) = delete;

    // Shows the bytes decoded from GBK and keeps them while the text stays as shown.
    void fill(const std::string& bytes);
    // The kept bytes, or nullopt once the text was edited (or never filled).
    const std::optional<std::string>& bytes() const { return bytes_; }
    // The kept bytes, else the field's text as trimmed GBK.
    std::string bytesOrTrimmedText() const;
    // The field's text and the kept bytes, as the checks of ops/ take them.
    ops::TextField field() const;

private:
    QLineEdit* edit_;
    std::optional<std::string> bytes_;
    bool filling_ = false;
    QObject context_;
};

}  // namespace dunel::app
