/*
 * Checks the snapping rule of the generator window by table: a window follows its target when it
 * is less than its own width and height away, or when forced.
 */
#include "generator/GeneratorDocking.h"

#include <gtest/gtest.h>

namespace {

struct DockCase {
    const char* name;
    QRect window;
    QPoint target;
    bool force;
    bool follows;
};

// A 200 x 150 generator window; the group box origin at (300, 400).
const DockCase DockCases[] = {
    {"on target", {300, 400, 200, 150}, {300, 400}, false, true},
    {"just inside one width left", {101, 400, 200, 150}, {300, 400}, false, true},
    {"one width left", {100, 400, 200, 150}, {300, 400}, false, false},
    {"just inside one height below", {300, 549, 200, 150}, {300, 400}, false, true},
    {"one height below", {300, 550, 200, 150}, {300, 400}, false, false},
    {"far away", {1000, 900, 200, 150}, {300, 400}, false, false},
    {"far away forced", {1000, 900, 200, 150}, {300, 400}, true, true},
    {"near in x, far in y", {310, 50, 200, 150}, {300, 400}, false, false},
};

TEST(GeneratorDockPosition, FollowsOnlyWithinOneWindowSizeOrWhenForced)
{
    for (const DockCase& c : DockCases) {
        SCOPED_TRACE(c.name);
        const auto position = GeneratorDockPosition(c.window, c.target, c.force);
        // Ends the test on a mismatch, so the dereference below never meets an empty result. At x
        // = 101 the distance is 199 of 200 and the window follows; at 100 it does not.
        ASSERT_EQ(position.has_value(), c.follows);
        if (c.follows) {
            EXPECT_EQ(*position, c.target);
        }
    }
}

} // namespace
