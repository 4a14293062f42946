// The radio group: one item or none selected, and Click only for the user's
// changes (code that selects an item must not run the group's handler).
#include "platform/ui/RadioGroup.h"

#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

class RadioGroupTest : public ::testing::Test {
protected:
    RadioGroupTest()
    {
        // Each Click emission raises the counter, so a test can tell a silent selection from a
        // reported one.
        QObject::connect(&group, &RadioGroup::Click, [this] { ++clicks; });
    }

    RadioGroup group{QStringLiteral("Betrieb"), {QStringLiteral("einzeln"),
                                                 QStringLiteral("fortlaufend"),
                                                 QStringLiteral("drittens")}};
    int clicks = 0;
};

TEST_F(RadioGroupTest, StartsWithoutSelection)
{
    EXPECT_EQ(group.title(), QStringLiteral("Betrieb"));
    EXPECT_EQ(group.Count(), 3);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.Button(1)->text(), QStringLiteral("fortlaufend"));
    // Three items have the indexes 0 to 2, so 3 is the first index without a button and gives a
    // null pointer.
    EXPECT_EQ(group.Button(3), nullptr);
}

TEST_F(RadioGroupTest, SetItemIndex_SelectsOrClears_WithoutClick)
{
    group.SetItemIndex(2);
    EXPECT_EQ(group.ItemIndex(), 2);
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(group.Button(2)->isChecked());
    // Item 1 is selected first, so that the -1 after index 7 comes from clearing and not from a
    // group that was empty already.
    group.SetItemIndex(1);
    group.SetItemIndex(7); // outside the items: cleared as well
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(RadioGroupTest, UserClick_EmitsOnce_OnlyWhenSelectionChanges)
{
    group.SetItemIndex(0);
    group.ClickItem(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    // Item 1 is selected already: the second click changes nothing, and the count stays at 1.
    group.ClickItem(1);
    EXPECT_EQ(clicks, 1);
    group.ClickItem(5);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RadioGroupTest, UserClick_AfterClearedSelection_SelectsAgain)
{
    group.SetItemIndex(0);
    group.SetItemIndex(-1);
    // If clearing had left item 0 marked as the current one, this click would count as no change
    // and emit nothing.
    group.ClickItem(0);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
}

} // namespace
