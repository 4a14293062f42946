#pragma once
// Fixture bases that give each test its own private sound server, so every
// test runs once on PulseAudio and once on PipeWire (pipewire-pulse).
// Derived fixtures call PulseServerTest::SetUp() first and return when
// IsSkipped() or HasFatalFailure(); only missing packages skip, any other
// reason the server did not come up fails the test.
//
//   class MyTest : public OnEachServer<PulseServerTest> {};
//   TEST_P(MyTest, ...) { server->... }
//   KALVOX_ON_EACH_SERVER(MyTest);
//
// A fixture with cases of its own takes OnEachServerWith<Fixture, Case>
// (TestCase() is the case) and KALVOX_ON_EACH_SERVER_WITH(MyTest, cases).
#include "PulseServer.h"
#include "platform/alsa/BoundedCall.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class PulseServerTest : public ::testing::Test {
protected:
    // The server this test runs on (the test's parameter).
    virtual ServerKind Kind() const = 0;

    void SetUp() override
    {
        server = std::make_unique<PulseServer>(Kind());
        if (!server->running()) {
            if (server->reason().find("not installed") != std::string::npos)
                GTEST_SKIP() << server->reason();
            FAIL() << server->reason();
        }
    }

    void TearDown() override
    {
        server.reset();
        // A server frozen in one test is not the next test's server.
        SoundServer().reset();
    }

    bool ServerMissing() const { return IsSkipped() || HasFatalFailure(); }

    std::unique_ptr<PulseServer> server;
};

inline std::vector<ServerKind> EachServer()
{
    return {ServerKind::PulseAudio, ServerKind::PipeWire};
}

template <typename Fixture>
class OnEachServer : public Fixture, public ::testing::WithParamInterface<ServerKind> {
protected:
    ServerKind Kind() const override { return GetParam(); }
};

template <typename Fixture, typename Case>
class OnEachServerWith : public Fixture, public ::testing::WithParamInterface<std::tuple<ServerKind, Case>> {
protected:
    ServerKind Kind() const override { return std::get<0>(this->GetParam()); }
    const Case& TestCase() const { return std::get<1>(this->GetParam()); }
};

// "PulseAudio" / "PipeWire", then "_" and the case's name where there is a case.
struct ServerParamName {
    std::string operator()(const ::testing::TestParamInfo<ServerKind>& info) const { return ServerName(info.param); }
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<ServerKind, Case>>& info) const
    {
        return std::string(ServerName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    }
};

#define KALVOX_ON_EACH_SERVER(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Server, Fixture, ::testing::ValuesIn(EachServer()), ServerParamName())

#define KALVOX_ON_EACH_SERVER_WITH(Fixture, cases)                                                             \
    INSTANTIATE_TEST_SUITE_P(Server, Fixture, ::testing::Combine(::testing::ValuesIn(EachServer()), cases), \
                             ServerParamName())
