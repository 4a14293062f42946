// Posted messages arrive once each, with their own numbers, however many are
// in flight and from whichever thread they were posted, also when their
// memory is reused for the next ones.
#include "platform/Messages.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

class Receiver final : public QObject {
public:
    std::vector<std::pair<WPARAM, LPARAM>> received;

protected:
    void customEvent(QEvent* event) override
    {
        if (const MessageEvent* m = AsMessage(event); m != nullptr && m->message == WM_USER + 7)
            received.emplace_back(m->wParam, m->lParam);
    }
};

TEST(PostMessage, EveryMessageArrivesOnceWithItsNumbers_FromSeveralThreadsInRounds)
{
    Receiver receiver;
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    std::set<std::pair<WPARAM, LPARAM>> expected;
    // Two rounds: the second one's messages take the memory of the first's.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> posters;
        for (int t = 0; t < Threads; ++t) {
            posters.emplace_back([&receiver, t, round] {
                for (int i = 0; i < PerThread; ++i)
                    PostMessage(&receiver, WM_USER + 7, static_cast<WPARAM>(round * 10 + t), i);
            });
            for (int i = 0; i < PerThread; ++i)
                expected.emplace(static_cast<WPARAM>(round * 10 + t), i);
        }
        for (std::thread& poster : posters)
            poster.join();
        QCoreApplication::sendPostedEvents(&receiver, 0);
    }
    using Numbers = std::set<std::pair<WPARAM, LPARAM>>;
    ASSERT_EQ(receiver.received.size(), expected.size());
    EXPECT_EQ(Numbers(receiver.received.begin(), receiver.received.end()), expected);
}

TEST(PostMessage, NoTarget_PostsNothingAndSaysSo)
{
    EXPECT_FALSE(PostMessage(nullptr, WM_USER + 7, 1, 2));
}

} // namespace
