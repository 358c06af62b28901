// Small helpers that build one control of the main window at a fixed pixel position inside its
// parent, with its object name. Used by the layout_*.cpp files only.
#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace layout {

// Caption labels, edit fields and combo boxes share these heights, so that a caption placed at
// (field y + kCaptionDy) lines up with its field.
inline constexpr int kFieldHeight = 21;
inline constexpr int kCaptionHeight = 17;
inline constexpr int kCaptionDy = 2;
inline constexpr int kButtonHeight = 25;

QGroupBox* group(QWidget* parent, const QString& name, const QString& title, int x, int y, int w,
                 int h);
QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
              int h = kCaptionHeight);
QPushButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h = kButtonHeight);
QLineEdit* edit(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                int h = kFieldHeight);
// An editable combo box (the Delphi csDropDown style): items, no item selected, `text` shown.
QComboBox* editableCombo(QWidget* parent, const QString& name, const QStringList& items,
                         const QString& text, int x, int y, int w, int h = kFieldHeight);
// A drop-down list combo box without an edit field.
QComboBox* listCombo(QWidget* parent, const QString& name, int x, int y, int w,
                     int h = kFieldHeight);
// The same for a combo box already made (a subclass), as a child of its parent.
QComboBox* listCombo(QComboBox* combo, const QString& name, int x, int y, int w,
                     int h = kFieldHeight);
// Gives a narrow combo box a slimmer drop-down button, so that its text has room ("COM10" in the
// 57-pixel port combo box).
void slimArrow(QComboBox* combo);
QCheckBox* check(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                 int h = kCaptionHeight);
QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h = kCaptionHeight);

}  // namespace layout
