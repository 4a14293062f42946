#pragma once
// A fixture base that gives each test its own private PulseAudio server.
// Derived fixtures call PulseServerTest::SetUp() first and return when
// IsSkipped() or HasFatalFailure(); only missing packages skip, any other
// reason the server did not come up fails the test.
#include "PulseServer.h"

#include <gtest/gtest.h>
#include <memory>

class PulseServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<PulseServer>();
        if (!server->running()) {
            if (server->reason().find("not installed") != std::string::npos)
                GTEST_SKIP() << server->reason();
            FAIL() << server->reason();
        }
    }

    void TearDown() override { server.reset(); }

    bool ServerMissing() const { return IsSkipped() || HasFatalFailure(); }

    std::unique_ptr<PulseServer> server;
};
