// The hidden message window: one per application, and only the data
// message of the layer's own capture header reaches the block handler.
#include "SoundFixture.h"

#include "platform/Messages.h"
#include "sound/Capture.h"
#include "sound/Tdummy.h"

#include <vector>

namespace {

class TdummyTest : public FaultSoundTest {
protected:
    void SetUp() override { StartWith(); }
};

TEST_F(TdummyTest, DummyWindow_IsCreatedOnce_AndIsTheCallbackWindow)
{
    Tdummy* window = DummyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DummyWindow(), window);
    EXPECT_EQ(CallbackWindow(), window);
    EXPECT_EQ(window->caption(), "dummy");
}

TEST_F(TdummyTest, DataMessage_WithForeignHeader_IsIgnored)
{
    int calls = 0;
    // Registers the handler; the block under way stays queued in the event loop.
    ASSERT_EQ(StartCapture(64, 44100, 0, [&calls] {
                  ++calls;
                  std::int32_t count = 0, overloads = 0, tag = 0;
                  GetSampleBlock(count, overloads, tag);
              }),
              0);
    WAVEHDR foreign;
    PostMessage(DummyWindow(), MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(&foreign));
    PostMessage(DummyWindow(), WM_USER + 1, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(calls, 1) << "only the layer's own header counts";
}

TEST_F(TdummyTest, PostedMessage_ReachesTheHandlerSetForIt_AndNoOther)
{
    static std::vector<LPARAM> seen;
    seen.clear();
    // Numbers no unit of the layer routes.
    constexpr unsigned Routed = WM_USER + 50;
    constexpr unsigned Unrouted = WM_USER + 51;
    SetDummyMessageHandler(Routed, [](LPARAM lParam) { seen.push_back(lParam); });
    PostMessage(DummyWindow(), Unrouted, 0, 8);
    PostMessage(DummyWindow(), Routed, 0, 7);
    ASSERT_TRUE(RunUntil([] { return !seen.empty(); }));
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(seen, std::vector<LPARAM>{7});

    // A second handler for the same message takes the first one's place.
    SetDummyMessageHandler(Routed, [](LPARAM lParam) { seen.push_back(-lParam); });
    PostMessage(DummyWindow(), Routed, 0, 9);
    ASSERT_TRUE(RunUntil([] { return seen.size() == 2; }));
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(seen, (std::vector<LPARAM>{7, -9}));
}

} // namespace
