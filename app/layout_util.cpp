/*
 * Builds one control at a fixed pixel rectangle inside its parent. Each helper creates the widget
 * as a child of the parent and passes it through place() to set its object name and geometry. It
 * then sets defaults for that kind of control: plain-text labels, buttons that are not
 * auto-default, and editable combo boxes with no item selected. Group boxes are a local subclass
 * that paints the frame through the middle of the title. slimArrow() gives one combo box its own
 * proxy style.
 */
#include "app/layout_util.h"

#include <qdrawutil.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>

namespace layout {

namespace {

// A group box drawn as on Windows: the frame's top line runs through the middle of the title,
// which interrupts it, so the children's design-time positions (y 16 below the title's top) lie
// inside the frame. Fusion would start the frame below the title instead.
class GroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // The title rectangle starts 2 pixels left of kTitleX and is 4 pixels wider than the text,
    // leaving a 2-pixel gap on each side of the title. The frame's top is half a font height down,
    // so with a 16-pixel font the line runs at y 8, through the title's middle.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics fm = fontMetrics();
        const QRect titleRect(kTitleX - 2, 0, fm.horizontalAdvance(title()) + 4, fm.height());

        // An etched frame (dark line, light line inside it), interrupted by the title.
        painter.save();
        // The title rectangle is cut out of the clip, so the frame line stops at the title. The
        // clip is undone by restore(), so the title text drawn afterwards is not clipped.
        painter.setClipRegion(QRegion(rect()) - QRegion(titleRect));
        const QRect frame = rect().adjusted(0, fm.height() / 2, 0, 0);
        // Sunken, with a line width of 1 and no mid line: a dark line with a light line inside it,
        // the etched look.
        qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
        painter.restore();

        // The rectangle is narrowed back to the text itself. TextHideMnemonic drops '&'
        // underlines, and isEnabled() greys the title when the box is disabled.
        style()->drawItemText(&painter, titleRect.adjusted(2, 0, -2, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
    }

private:
    static constexpr int kTitleX = 8;
};

// Fusion with a 13-pixel drop-down button and a 2-pixel text margin in combo boxes.
class SlimArrowStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style it is given, so the base style is deleted
    // with the proxy.
    SlimArrowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        // Only the arrow and the edit field are reshaped; all other parts keep Fusion's geometry.
        // For a 57-pixel combo box at x 0, right() is 56, so the arrow covers x 44 to 56. The edit
        // field starts at x 2 and is 57 - 13 - 2 = 42 wide, inset 2 pixels at top and bottom.
        if (control == CC_ComboBox && (sub == SC_ComboBoxArrow || sub == SC_ComboBoxEditField)) {
            const QRect r = option->rect;
            const int arrowWidth = 13;
            if (sub == SC_ComboBoxArrow)
                return QRect(r.right() - arrowWidth + 1, r.top(), arrowWidth, r.height());
            return QRect(r.left() + 2, r.top() + 2, r.width() - arrowWidth - 2, r.height() - 4);
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
};

// Sets the name and geometry and returns the same pointer, with its own type, so callers can go on
// configuring it.
template <class W>
W* place(W* widget, const QString& name, int x, int y, int w, int h) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

}  // namespace

QGroupBox* group(QWidget* parent, const QString& name, const QString& title, int x, int y, int w,
                 int h) {
    return place(new GroupBox(title, parent), name, x, y, w, h);
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
              int h) {
    auto* l = place(new QLabel(text, parent), name, x, y, w, h);
    // Plain text, so a caption is never guessed to be rich text and shown with markup applied.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h) {
    auto* b = place(new QPushButton(text, parent), name, x, y, w, h);
    // The button is not auto-default. Auto-default is what Qt uses to pick which button Enter
    // presses in a dialog.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* edit(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                int h) {
    auto* e = place(new QLineEdit(text, parent), name, x, y, w, h);
    // setText leaves the cursor at the end, which scrolls a long text to its tail. Moving the
    // cursor to 0 shows the start instead, for example the hint in the 249-pixel firmware path
    // field.
    e->setCursorPosition(0);
    return e;
}

QComboBox* editableCombo(QWidget* parent, const QString& name, const QStringList& items,
                         const QString& text, int x, int y, int w, int h) {
    auto* c = place(new QComboBox(parent), name, x, y, w, h);
    c->setEditable(true);
    // Typed text is not added to the list as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // The order matters. addItems on an empty combo box selects item 0. Clearing the index to -1
    // would also clear the edit text, so the index is cleared first and the text is set
    // afterwards.
    c->setCurrentIndex(-1);
    c->setEditText(text);
    return c;
}

QComboBox* listCombo(QWidget* parent, const QString& name, int x, int y, int w, int h) {
    return place(new QComboBox(parent), name, x, y, w, h);
}

// The caller has already created the combo box with its parent, for example new PopupComboBox(g),
// so only the name and geometry are set here.
QComboBox* listCombo(QComboBox* combo, const QString& name, int x, int y, int w, int h) {
    return place(combo, name, x, y, w, h);
}

void slimArrow(QComboBox* combo) {
    // Every call makes its own style instance. setStyle does not take ownership, so the style is
    // parented to the combo box and deleted with it.
    auto* slim = new SlimArrowStyle;
    slim->setParent(combo);
    combo->setStyle(slim);
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                 int h) {
    return place(new QCheckBox(text, parent), name, x, y, w, h);
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h) {
    return place(new QRadioButton(text, parent), name, x, y, w, h);
}

}  // namespace layout
