#pragma once
// A captioned group of radio buttons with one selected item (or none), laid
// out in columns, as the measurement pages and dialogs use them. GUI thread.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

class RadioGroup final : public QGroupBox {
    Q_OBJECT
public:
    // Items fill the columns top to bottom, then left to right.
    RadioGroup(const QString& caption, const QStringList& items, int columns = 1,
               QWidget* parent = nullptr);

    // The selected item, -1 when none is.
    int ItemIndex() const;
    // Selects item index; -1 (or any index outside the items) clears the
    // selection. Never emits Click: only the user's choice does.
    void SetItemIndex(int index);

    int Count() const;
    QRadioButton* Button(int index) const;

    // Selects the item as a click of the user would, emitting Click when
    // the selection changes. Index outside the items does nothing.
    void ClickItem(int index);

signals:
    // The user changed the selection (mouse or keyboard).
    void Click();

private:
    void ButtonToggled(int index, bool checked);

    QButtonGroup* group = nullptr;
    std::vector<QRadioButton*> buttons;
    bool settingFromCode = false;
};
