// The envelope of an impulse response: a decaying tone reads as its decay,
// not as its zero crossings; the dB form is against its peak, held to the
// floor.
#include "dsp/logsweep/ImpulseEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

TEST(ImpulseEnvelope, DecayingTone_ReadsAsItsDecay_AwayFromTheEnds)
{
    struct Case {
        double cyclesPerSample;
        double decayFrames;
        std::size_t length;
    };
    const Case cases[] = {{0.05, 200.0, 1000}, {0.21, 80.0, 777}, {0.013, 1500.0, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<double> x(c.length);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] = std::exp(-static_cast<double>(n) / c.decayFrames) *
                   std::sin(2.0 * std::numbers::pi * c.cyclesPerSample * static_cast<double>(n) + 0.3);
        const std::vector<double> envelope = ImpulseEnvelope(x);
        ASSERT_EQ(envelope.size(), x.size());
        // Two periods in from the start, where the onset's step no longer
        // shows, to where the tone is 30 dB down (the Hilbert transform of
        // the step falls off as 1/n and reaches that far).
        const auto first = static_cast<std::size_t>(2.0 / c.cyclesPerSample);
        const auto last = std::min<std::size_t>(x.size() - first, static_cast<std::size_t>(3.45 * c.decayFrames));
        for (std::size_t n = first; n < last; n += 7) {
            const double expected = std::exp(-static_cast<double>(n) / c.decayFrames);
            // The decay within a period changes the tone's spectrum slightly:
            // a few percent of its level.
            EXPECT_NEAR(envelope[n] / expected, 1.0, 0.05) << n;
        }
    }
}

TEST(ImpulseEnvelope, EmptyInput_GivesNothing)
{
    EXPECT_TRUE(ImpulseEnvelope({}).empty());
}

TEST(EnvelopeDb, IsAgainstThePeak_HeldToTheFloor)
{
    const std::vector<double> envelope = {0.0, 0.5, 1.0e-9, 2.0, 0.2, std::nan("")};
    const std::vector<double> db = EnvelopeDb(envelope, -100.0);
    ASSERT_EQ(db.size(), envelope.size());
    EXPECT_DOUBLE_EQ(db[0], -100.0);
    EXPECT_NEAR(db[1], -12.0412, 1e-4);
    EXPECT_DOUBLE_EQ(db[2], -100.0);
    EXPECT_DOUBLE_EQ(db[3], 0.0);
    EXPECT_NEAR(db[4], -20.0, 1e-9);
    EXPECT_DOUBLE_EQ(db[5], -100.0);
    EXPECT_EQ(EnvelopeDb(std::vector<double>(3, 0.0), -80.0), std::vector<double>(3, -80.0));
}
