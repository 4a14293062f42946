#pragma once
// A command run in this process on a fresh tapped loopback card with the
// instant clock, in a private program directory (no settings file unless a
// test writes one), its output and exit code caught.
#include "platform/wave/WaveServices.h"
#include "sound/SoundState.h"
#include "tests/analyser/TapCard.h"
#include "sound_file_fixture.h"

#include <QCoreApplication>

#include <memory>
#include <sstream>
#include <string>

struct CommandResult {
    int code = -1;
    std::string out;
    std::string err;
};

// run(out, err) is the command; its exit code and both streams come back.
template <typename Run>
CommandResult RunCaught(Run run)
{
    std::ostringstream out;
    std::ostringstream err;
    CommandResult r;
    r.code = run(out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

class TappedCommandTest : public SoundFileTest {
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kalvox-cli-test";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
    }

    void SetUp() override
    {
        SoundFileTest::SetUp();
        previousDir = SetProgramDir(dir.string() + "/");
        previousServices = SetWaveServices(NewCard());
    }

    void TearDown() override
    {
        SetWaveServices(std::move(previousServices));
        SetProgramDir(previousDir);
        SoundFileTest::TearDown();
    }

    std::unique_ptr<TapCard> NewCard()
    {
        auto card = std::make_unique<TapCard>();
        card->Card().setInstantClock(true);
        tap = card.get();
        return card;
    }

    // A new card, as a second run of the program would find it (its noise
    // starts from its seed again).
    void FreshCard() { SetWaveServices(NewCard()); }

    std::string previousDir;
    std::unique_ptr<WaveServices> previousServices;
    TapCard* tap = nullptr;
};
