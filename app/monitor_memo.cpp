/*
 * Caps the monitor memo at kMaxLines and gives it a custom context menu: Qt's standard entries
 * plus a save action. Its connections hang on context_, so they end with the feature, and the
 * destructor puts the default menu policy back. Saving asks the prompter for a path, writes
 * through QSaveFile, and reports a failure as a message and a success on the status line.
 */
#include "app/monitor_memo.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "app/main_window.h"
#include "app/prompts.h"

namespace dunel::app {

namespace {

QString shown(const char* source) {
    return QCoreApplication::translate("MonitorMemoFeature", source);
}

}  // namespace

MonitorMemoFeature::MonitorMemoFeature(TForm1& form) : form_(form) {
    QPlainTextEdit* memo = form_.widgets().monitorMemo;
    // Lines beyond the cap leave from the top as new ones arrive.
    memo->setMaximumBlockCount(kMaxLines);
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(memo, &QWidget::customContextMenuRequested, &context_,
                     [this, memo](const QPoint& pos) {
                         // A new menu is built on each request and deleted once the blocking
                         // exec() returns, so the save action's enabled state always matches the
                         // memo's text at that moment.
                         QMenu* menu = createContextMenu();
                         menu->exec(memo->viewport()->mapToGlobal(pos));
                         delete menu;
                     });
}

MonitorMemoFeature::~MonitorMemoFeature() {
    form_.widgets().monitorMemo->setContextMenuPolicy(Qt::DefaultContextMenu);
}

QMenu* MonitorMemoFeature::createContextMenu() {
    QMenu* menu = form_.widgets().monitorMemo->createStandardContextMenu();
    menu->addSeparator();
    QAction* save = menu->addAction(shown(kSaveCaption));
    save->setObjectName("saveMonitorAction");
    save->setEnabled(!form_.widgets().monitorMemo->document()->isEmpty());
    QObject::connect(save, &QAction::triggered, &context_, [this] { saveToFile(); });
    return menu;
}

void MonitorMemoFeature::saveToFile() {
    const QString path = form_.prompter().saveFile(shown(kSaveFilter));
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    QSaveFile file(path);
    const QByteArray text = form_.widgets().monitorMemo->toPlainText().toUtf8() + '\n';
    // QSaveFile replaces the target only on commit(), so an open error, a short write or a failed
    // commit leaves any existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        form_.prompter().message(
            QCoreApplication::translate("MonitorMemoFeature", "保存文件时发生错误： %1\r\n%2")
                .arg(path, file.errorString()));
        return;
    }
    form_.setStatus(
        QCoreApplication::translate("MonitorMemoFeature", "监视内容已保存到 %1").arg(path));
}

}  // namespace dunel::app
