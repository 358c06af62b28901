// The monitor memo's own behaviour beside its buttons (app/diagnostics.h) and its filling
// (app/receive_handler.cpp): it keeps the most recent 20,000 lines, so a tool left running for
// days does not grow without bound, and its context menu adds "保存到文件…" (the text as UTF-8)
// to Qt's usual entries (copy, select all, ...).
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

class QMenu;
class TForm1;

namespace dunel::app {

class MonitorMemoFeature {
public:
    explicit MonitorMemoFeature(TForm1& form);
    ~MonitorMemoFeature();

    MonitorMemoFeature(const MonitorMemoFeature&) = delete;
    MonitorMemoFeature& operator=(const MonitorMemoFeature&) = delete;

    // The memo's context menu; the caller owns it.
    QMenu* createContextMenu();
    // "保存到文件…": asks for a file and writes the memo's text to it as UTF-8.
    void saveToFile();

    static constexpr int kMaxLines = 20000;
    // Shown translated (context "MonitorMemoFeature").
    static constexpr const char* kSaveCaption =
        QT_TRANSLATE_NOOP("MonitorMemoFeature", "保存到文件…");
    static constexpr const char* kSaveFilter =
        QT_TRANSLATE_NOOP("MonitorMemoFeature", "文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*");

private:
    TForm1& form_;
    QObject context_;
};

}  // namespace dunel::app
