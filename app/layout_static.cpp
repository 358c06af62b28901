// Layout of the static management group "静态管理". Bounds are design-time
// bounds; formCreate() moves the group 30 pixels up, makes it and the file grid 30 pixels taller
// and moves the two parameter buttons.
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/layout_util.h"
#include "app/main_window.h"

using namespace layout;

void TForm1::buildStaticGroup() {
    QGroupBox* g = group(this, "staticGroup", QCoreApplication::translate("MainWindow", "静态管理"),
                         8, 248, 401, 377);
    w_.staticGroup = g;

    // Recording parameters.
    w_.intervalCaptionLabel =
        label(g, "intervalCaptionLabel", QCoreApplication::translate("MainWindow", "采集间隔："), 8,
              20 + kCaptionDy, 64);
    w_.intervalEdit = edit(g, "Edit2", QStringLiteral("5"), 72, 20, 81);
    w_.cutoffCaptionLabel =
        label(g, "cutoffCaptionLabel", QCoreApplication::translate("MainWindow", "截   止  角："),
              8, 46 + kCaptionDy, 64);
    w_.cutoffEdit = edit(g, "Edit3", QStringLiteral("12"), 72, 46, 81);

    // Hidden prefix and file serial number (formCreate() hides them; the static
    // parameters still send and fill them).
    w_.prefixCaptionLabel =
        label(g, "prefixCaptionLabel", QCoreApplication::translate("MainWindow", "Prefixion："),
              168, 20 + kCaptionDy, 64);
    w_.prefixEdit = edit(g, "Edit23", QStringLiteral("0"), 232, 20, 49);
    w_.fileSnCaptionLabel =
        label(g, "fileSnCaptionLabel", QCoreApplication::translate("MainWindow", "File SN："), 168,
              46 + kCaptionDy, 64);
    w_.fileSnEdit = edit(g, "Edit24", QStringLiteral("001"), 232, 46, 49);

    // Design-time places of the two parameter buttons; formCreate() moves them to (168, 31) and
    // (288, 33).
    w_.readStaticButton =
        button(g, "Button5", QCoreApplication::translate("MainWindow", "读回参数"), 288, 16, 97);
    w_.setStaticButton =
        button(g, "Button6", QCoreApplication::translate("MainWindow", "设置参数"), 288, 48, 97);

    // File directory.
    w_.refreshDirButton =
        button(g, "Button7", QCoreApplication::translate("MainWindow", "刷新目录"), 8, 74, 113);
    w_.deleteSelectedButton =
        button(g, "Button8", QCoreApplication::translate("MainWindow", "删除选中"), 137, 74, 113);
    w_.formatButton = button(
        g, "Button9", QCoreApplication::translate("MainWindow", "格式化/全部删除"), 264, 74, 121);

    StringGrid* grid = new StringGrid(4, 15, g);
    grid->setObjectName("StringGrid1");
    grid->setGeometry(8, 104, 385, 265);
    grid->setDefaultRowHeight(20);
    const int widths[] = {30, 94, 75, 158};
    for (int c = 0; c < 4; ++c) grid->setColWidth(c, widths[c]);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w_.fileGrid = grid;
}
