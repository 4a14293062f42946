// SIGINT, SIGTERM and SIGHUP taken into the event loop: raised in this very
// process, each reaches the handler from the loop, and only then stops
// counting as pending; a hold keeps it waiting.
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

namespace {

// Runs the event loop until done() or 5 s have passed.
bool RunEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class TerminationSignalsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CatchTerminationSignals([this](int signal) {
            handed.push_back(signal);
            pendingInHandler.push_back(PendingTerminationSignal());
        });
    }
    void TearDown() override
    {
        ReleaseTerminationSignals();
    }

    std::vector<int> handed;
    std::vector<int> pendingInHandler;
};

TEST_F(TerminationSignalsTest, EachSignal_IsPendingUntilTheLoopHandsItOn_ThenNoLonger)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        handed.clear();
        pendingInHandler.clear();
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(PendingTerminationSignal(), signal) << "caught, not yet handed on";
        ASSERT_TRUE(RunEventsUntil([this] { return !handed.empty(); }));
        EXPECT_EQ(handed, std::vector<int>{signal});
        EXPECT_EQ(pendingInHandler, std::vector<int>{0}) << "handed on: no longer pending";
        EXPECT_EQ(PendingTerminationSignal(), 0);
    }
}

TEST_F(TerminationSignalsTest, SignalDuringAHold_WaitsInNestedLoops_AndIsHandedOnAfterIt)
{
    {
        const TerminationSignalHold outer;
        {
            const TerminationSignalHold inner;
            ASSERT_EQ(std::raise(SIGTERM), 0);
        }
        // Still held by the outer one: a nested loop must not hand it on.
        for (int round = 0; round < 50; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(PendingTerminationSignal(), SIGTERM);
    }
    ASSERT_TRUE(RunEventsUntil([this] { return !handed.empty(); }));
    EXPECT_EQ(handed, std::vector<int>{SIGTERM});
    EXPECT_EQ(PendingTerminationSignal(), 0);
}

} // namespace
