// The reusable spin button and the colour helper.
#include "DiagramTestSupport.h"
#include "platform/ui/Colors.h"
#include "platform/ui/SpinButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class Spin : public testing::Test {
protected:
    void SetUp() override
    {
        // The halves meet at y = 15, so the tests press at y = 3 for up and at y = 27 for down.
        button.resize(20, 30);
        QObject::connect(&button, &SpinButton::upClicked, [this] { ++ups; });
        QObject::connect(&button, &SpinButton::downClicked, [this] { ++downs; });
    }

    // The last argument is the buttons held once the event has happened: the left one after a
    // press, none after a release.
    void Press(QPoint at) { SendMouse(&button, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void Release(QPoint at) { SendMouse(&button, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // Runs the event loop until pred holds or a generous deadline passes.
    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        // Repeats arrive only while events are being processed. The predicate is evaluated once
        // more at the end, so a condition met in the last round still counts, and a timeout
        // returns false.
        QElapsedTimer timer;
        timer.start();
        while (!pred() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }

    SpinButton button;
    int ups = 0;
    int downs = 0;
};

} // namespace

TEST_F(Spin, Press_ClicksTheHalfUnderThePointerOnce)
{
    // The release follows at once, before a repeat is due, so exactly one click is counted.
    Press({10, 3});
    Release({10, 3});
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 0);
    Press({10, 27});
    Release({10, 27});
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 1);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 3}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(ups, 1) << "only the left button clicks";
}

TEST_F(Spin, Holding_RepeatsUntilReleased)
{
    Press({10, 27});
    EXPECT_EQ(button.PressedHalf(), SpinButton::Half::Down);
    // The press gives the first click; the others can only come from repeats while the button is
    // held.
    ASSERT_TRUE(WaitFor([&] { return downs >= 3; }));
    Release({10, 27});
    const int afterRelease = downs;
    // Longer than the first repeat delay: nothing more may arrive.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2 * SpinButton::RepeatDelayMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(downs, afterRelease);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(button.PressedHalf(), SpinButton::Half::None);
}

TEST_F(Spin, Disabled_DoesNotClick)
{
    button.setEnabled(false);
    Press({10, 3});
    Release({10, 3});
    EXPECT_EQ(ups, 0);
}

TEST_F(Spin, Paint_UsesTheOwnersColours)
{
    button.SetColors(QColor(192, 192, 192), QColor(0, 0, 0));
    // Rendering into an image needs no visible window. The white ground is neither of the two
    // colours set, so an unpainted pixel counts as neither face nor arrow.
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    button.render(&image);
    EXPECT_EQ(image.pixelColor(3, 7), QColor(192, 192, 192)) << "face";
    int arrowUp = 0;
    int arrowDown = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 0))
                ++(y < 15 ? arrowUp : arrowDown);
    EXPECT_GT(arrowUp, 5);
    EXPECT_GT(arrowDown, 5);
    // The up arrow points up: its top row is narrower than its bottom row.
    int first = -1;
    int last = -1;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 0)) {
                // first keeps the topmost row with an arrow pixel, while last is overwritten down
                // to the lowest one.
                if (first < 0)
                    first = y;
                last = y;
            }
    const auto width = [&](int y) {
        int n = 0;
        for (int x = 0; x < 20; ++x)
            n += image.pixelColor(x, y) == QColor(0, 0, 0) ? 1 : 0;
        return n;
    };
    EXPECT_LT(width(first), width(last));
}

TEST(Colors, ColorFromBgr_ReadsRedFromTheLowByte)
{
    // The layout is 0x00BBGGRR: 0x00123456 has red 0x56, green 0x34 and blue 0x12. The top byte is
    // ignored, so 0xFF000000 is black.
    const std::pair<std::uint32_t, QColor> cases[] = {
        {255, QColor(255, 0, 0)},         {65535, QColor(255, 255, 0)},     {16776960, QColor(0, 255, 255)},
        {16711680, QColor(0, 0, 255)},    {12632256, QColor(192, 192, 192)}, {8421504, QColor(128, 128, 128)},
        {0xFF000000U, QColor(0, 0, 0)},   {0x00123456U, QColor(0x56, 0x34, 0x12)}};
    for (const auto& [bgr, colour] : cases) {
        EXPECT_EQ(ColorFromBgr(bgr), colour) << bgr;
        // The top byte is lost in the conversion, so the way back is compared without it.
        EXPECT_EQ(BgrFromColor(colour), bgr & 0x00FFFFFFU) << bgr;
    }
}
