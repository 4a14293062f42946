#pragma once
// The base of command tests on a private sound server (run on each server
// through OnEachServer, PulseServerTest.h): a temporary directory for the
// program's files, and a wait for the moment the server records for a
// client (a block or a span is under way).
#include "tests/platform/PulseServerTest.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

class ServerCommandTest : public PulseServerTest {
protected:
    // Only guards against a hang; nothing is timed.
    static constexpr int GuardMs = 60000;

    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (ServerMissing())
            return;
        std::mt19937 random(std::random_device{}());
        dir = std::filesystem::temp_directory_path() / ("kalvox-server-command-" + std::to_string(random()));
        std::filesystem::create_directories(dir);
    }

    void TearDown() override
    {
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
        PulseServerTest::TearDown();
    }

    // True once the server records for a client.
    bool WaitForCapture() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!server->list("source-outputs").empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::filesystem::path dir;
};
