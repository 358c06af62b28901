// What an editable combo box stands for. Its edit field may show a text of the user's own while
// an item is still selected; such a text chooses no item, and neither does an empty field.
#pragma once

#include <QComboBox>

namespace dunel::app {

// The selected item while the box shows exactly that item's text; -1 when no item is selected
// or the shown text was typed (or cleared) by the user.
inline int selectedItem(const QComboBox* combo) {
    const int index = combo->currentIndex();
    if (index < 0 || combo->currentText() != combo->itemText(index)) return -1;
    return index;
}

}  // namespace dunel::app
