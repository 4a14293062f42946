#pragma once
// Test fixtures for the sound layer: each test gets its own settings
// directory (test programs run in parallel and must not share the program's
// kalvox1.cfg) and a registry holding just the devices it needs.
#include "FaultBackend.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

class PrivateSettingsDir {
public:
    PrivateSettingsDir();
    ~PrivateSettingsDir();
    std::string File() const; // the settings file inside it
    std::string Dir() const;

private:
    QTemporaryDir dir;
    std::string previous;
};

// Installs a DeviceRegistry with one FaultBackend (or, with viaRegistry
// false, the backend alone, so every call reaches it unfiltered);
// configure() may change the backend's devices before the feature list is
// built and the sound system started (skipped when start is false).
class FaultSoundTest : public ::testing::Test {
protected:
    void StartWith(const std::function<void(FaultBackend&)>& configure = {}, bool start = true,
                   bool viaRegistry = true);
    void TearDown() override;

    // Lines appended to the feature list since StartWith.
    std::vector<std::string> NewFeatureLines() const;
    // Runs the event loop until done() or the timeout (real time) has passed.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);

    FaultBackend* backend = nullptr;
    std::size_t featureLinesAtStart = 0;
    PrivateSettingsDir settings;
};
