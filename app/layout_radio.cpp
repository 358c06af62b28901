// Layout of the radio group "电台频率设置（接收机应工作在UHF移动台方式）": the
// channel grid on the left, the band selector, the radio buttons and the air rate on the right.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/layout_util.h"
#include "app/main_window.h"

using namespace layout;

// The group shares the notebook's x 416 and width of 353 and sits below it, since the notebook
// ends at 56 + 305 = 361.
void TForm1::buildRadioGroup() {
    QGroupBox* g = group(
        this, "radioGroup",
        QCoreApplication::translate("MainWindow", "电台频率设置（接收机应工作在UHF移动台方式）"),
        416, 368, 353, 255);
    w_.radioGroup = g;

    StringGrid* grid = new StringGrid(3, 17, g);
    grid->setObjectName("StringGrid2");
    grid->setGeometry(8, 20, 213, 227);
    grid->setDefaultRowHeight(20);
    // The three column widths, 36 + 80 + 80, add up to 196 pixels. The rest of the 213-pixel grid
    // is left for the vertical scroll bar, which is always shown.
    grid->setColWidth(0, 36);
    grid->setColWidth(1, 80);
    grid->setColWidth(2, 80);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing the current cell, as do a double click and the edit key.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_.channelGrid = grid;

    // The right column runs from x 228 to 345, 8 pixels short of the group's 353 width. The
    // buttons below step 29 pixels apart.
    const int x = 228;
    const int w = 117;
    // Both radio buttons have the same parent, so Qt makes them exclusive of each other; 460M is
    // checked at start.
    w_.band460Radio = radio(g, "RadioButton1", QStringLiteral("460M"), x, 22, 57);
    w_.band460Radio->setChecked(true);
    w_.band230Radio = radio(g, "RadioButton2", QStringLiteral("230M"), x + 60, 22, 57);

    w_.passThroughButton =
        button(g, "Button16", QCoreApplication::translate("MainWindow", "连接内置电台"), x, 44, w);
    w_.readChannelsButton =
        button(g, "Button13", QCoreApplication::translate("MainWindow", "读回频率参数"), x, 73, w);
    w_.writeChannelsButton =
        button(g, "Button14", QCoreApplication::translate("MainWindow", "设置频率参数"), x, 102, w);
    w_.showDefaultsButton = button(
        g, "Button15", QCoreApplication::translate("MainWindow", "查看频率默认值"), x, 131, w);

    w_.airRateCaptionLabel =
        label(g, "airRateCaptionLabel", QCoreApplication::translate("MainWindow", "波特率："), x,
              164 + kCaptionDy, 48);
    // The combo box fills the 117-pixel column after the 48-pixel caption: it is 69 pixels wide
    // and also ends at x 345.
    w_.airRateCombo =
        editableCombo(g, "ComboBox4", {QStringLiteral("9600"), QStringLiteral("19200")},
                      QStringLiteral("19200"), x + 48, 164, w - 48);
    w_.setAirRateButton = button(
        g, "Button18", QCoreApplication::translate("MainWindow", "设置空中波特率"), x, 193, w);
    w_.queryAirRateButton = button(
        g, "Button19", QCoreApplication::translate("MainWindow", "查询空中波特率"), x, 222, w);
}
