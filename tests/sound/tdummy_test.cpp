// The hidden message window: one per application, and only the data
// message of the layer's own capture header reaches the block handler.
#include "SoundFixture.h"

#include "platform/Messages.h"
#include "sound/Capture.h"
#include "sound/Tdummy.h"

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

} // namespace
