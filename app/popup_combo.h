// A combo box that runs a callback right before its list opens, so that the list can be read
// afresh (ports plugged in after start-up).
#pragma once

#include <QComboBox>
#include <functional>
#include <utility>

class PopupComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    void setBeforePopup(std::function<void()> callback) { beforePopup_ = std::move(callback); }

    void showPopup() override {
        if (beforePopup_) beforePopup_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> beforePopup_;
};
