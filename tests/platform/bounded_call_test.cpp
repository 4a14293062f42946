// RunBounded on its own: calls that return at once, one that never does in
// time, and the server state that makes later calls give up without waiting.
#include "platform/alsa/BoundedCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits (without a time limit of its own) until done holds or 10 s pass.
template <typename Done>
bool Eventually(Done done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

TEST(RunBounded, ReturnsEveryResult_WhenManyInstantCallsHaveAShortLimit)
{
    ServerState server;
    for (int i = 0; i < 300; ++i) {
        const auto result = RunBounded([i] { return i * 3; }, 250ms, server);
        ASSERT_TRUE(result.has_value()) << "call " << i;
        EXPECT_EQ(*result, i * 3);
    }
    EXPECT_TRUE(server.answering());
}

TEST(RunBounded, ReturnsAMoveOnlyResult)
{
    ServerState server;
    const auto result = RunBounded([] { return std::make_unique<int>(42); }, 250ms, server);
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(*result, nullptr);
    EXPECT_EQ(**result, 42);
}

TEST(RunBounded, GivesUpAndLaterCallsAreNotMade_UntilTheServerIsReset_WhenACallDoesNotReturnInTime)
{
    ServerState server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuckReturned{false};
    const auto stuck = RunBounded(
        [released, &stuckReturned] {
            released.wait();
            stuckReturned = true;
            return 1;
        },
        20ms, server);
    EXPECT_FALSE(stuck.has_value());
    EXPECT_FALSE(server.answering());

    // Given up at once: the call is never made, however long its limit.
    std::atomic<int> made{0};
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(RunBounded([&made] { return ++made; }, 10s, server).has_value());
    EXPECT_EQ(made, 0);

    server.reset();
    const auto again = RunBounded([&made] { return ++made; }, 10s, server);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, 1);

    // The abandoned call goes on by itself and ends once it can.
    release.set_value();
    EXPECT_TRUE(Eventually([&] { return stuckReturned.load(); }));
}

// What a refused call owns closes elsewhere: closing a PCM or a mixer waits
// for the server that does not answer.
TEST(RunBounded, DestroysARefusedCallOffTheCallersThread)
{
    ServerState server;
    server.markNotAnswering();
    auto destroyedOn = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> destroyed = destroyedOn->get_future();
    std::shared_ptr<int> owned(new int(7), [destroyedOn](int* p) {
        destroyedOn->set_value(std::this_thread::get_id());
        delete p;
    });
    EXPECT_FALSE(RunBounded([owned = std::move(owned)] { return *owned; }, 10s, server).has_value());
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
    EXPECT_NE(destroyed.get(), std::this_thread::get_id());
}

} // namespace
