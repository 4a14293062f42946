/*
 * Checks the order in which PageSwitch runs the routines of its pages, using routines that write
 * into a log, and checks that pages without routines are accepted.
 */
#include "app/PageSwitch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every set-up and tear-down as "activate N" / "leave N".
class PageSwitchTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < PageCount; ++i)
            pages.setRoutines(i, {[this, i] { calls.push_back("activate " + std::to_string(i)); },
                                  [this, i] { calls.push_back("leave " + std::to_string(i)); }});
    }

    PageSwitch pages;
    std::vector<std::string> calls;
};

TEST_F(PageSwitchTest, FirstChange_SetsUpPageWithoutTearingDown)
{
    EXPECT_TRUE(pages.mainPageFirst());
    pages.change(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 0"}));
    EXPECT_FALSE(pages.mainPageFirst());
    EXPECT_EQ(pages.currentPage(), 0);
}

TEST_F(PageSwitchTest, ChangeToOtherPageAndBack_LeavesOldPageBeforeSettingUpNew)
{
    pages.change(0);
    pages.change(2);
    pages.change(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 0", "leave 0", "activate 2", "leave 2",
                                               "activate 0"}));
}

TEST_F(PageSwitchTest, FirstChange_ToPageOtherThanZero_TearsNothingDown)
{
    pages.change(1);
    pages.change(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"activate 1", "leave 1", "activate 2"}));
}

TEST_F(PageSwitchTest, IndexOutsideTable_ChangesNothing)
{
    // These are the nearest indices outside 0 to PageCount - 1. As mainPageFirst() stays true, the
    // next valid change still counts as the first and tears nothing down.
    pages.change(-1);
    pages.change(PageCount);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(pages.mainPageFirst());
}

TEST_F(PageSwitchTest, LeaveAll_TearsDownEveryPageWhicheverIsCurrent)
{
    pages.change(2);
    // Drops the "activate 2" entry, so the log compared below holds just what leaveAll() did.
    calls.clear();
    pages.leaveAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"leave 0", "leave 1", "leave 2"}));
}

TEST(PageSwitchEmpty, MissingRoutines_AreSkipped)
{
    PageSwitch pages;
    // No routines are set on this switch, yet the current page must still follow each change.
    pages.change(0);
    pages.change(1);
    pages.leaveAll();
    EXPECT_EQ(pages.currentPage(), 1);
}

} // namespace
