/*
 * Lays out radio buttons in a grid and reports the selection as an item index. The button group
 * holds the selection, with each button's id equal to its index in the buttons vector. Toggles
 * from the user and from SetItemIndex both arrive in ButtonToggled, where settingFromCode tells
 * them apart.
 */
#include "platform/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), group(new QButtonGroup(this))
{
    columns = std::max(columns, 1);
    const int count = static_cast<int>(items.size());
    // Rounds up so that every item finds a cell: 7 items in 3 columns give 3 rows, and item 4
    // lands in row 1, column 1.
    const int rows = (count + columns - 1) / columns;
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(items[i], this);
        group->addButton(button, i);
        buttons.push_back(button);
        layout->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    }
    connect(group, &QButtonGroup::idToggled, this, &RadioGroup::ButtonToggled);
}

int RadioGroup::ItemIndex() const
{
    // Qt gives -1 when no button is checked.
    return group->checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    // The group signals toggles synchronously inside setChecked, so the flag has to span both
    // branches.
    settingFromCode = true;
    if (index >= 0 && index < Count()) {
        buttons[static_cast<std::size_t>(index)]->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group never lets its last button go.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
    settingFromCode = false;
}

int RadioGroup::Count() const
{
    return static_cast<int>(buttons.size());
}

QRadioButton* RadioGroup::Button(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return buttons[static_cast<std::size_t>(index)];
}

void RadioGroup::ClickItem(int index)
{
    if (QRadioButton* button = Button(index))
        button->click();
}

void RadioGroup::ButtonToggled(int, bool checked)
{
    // Moving the selection toggles two buttons, the old one off and the new one on. Reacting only
    // to the checked one gives a single Click.
    if (checked && !settingFromCode)
        emit Click();
}
