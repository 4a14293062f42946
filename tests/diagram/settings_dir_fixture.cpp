// Every diagram window reads and writes section DIAGPRIV of the settings
// file; the test programs keep theirs in a directory of their own, so they
// never see each other's colours or touch the one beside the programs.
#include "sound/SoundState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class PrivateSettingsDir final : public testing::Environment {
public:
    void SetUp() override
    {
        directory = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(directory->isValid());
        previous = SetProgramDir(directory->path().toStdString() + "/");
    }
    void TearDown() override
    {
        SetProgramDir(previous);
        directory.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> directory;
    std::string previous;
};

[[maybe_unused]] testing::Environment* const settingsDir =
    testing::AddGlobalTestEnvironment(new PrivateSettingsDir);

} // namespace
