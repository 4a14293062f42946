#pragma once
// The fuzz targets' property checks. A broken property ends the process the
// way a crash does, so libFuzzer keeps the input and the corpus replay
// fails on it.
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void FuzzFail(const char* property, const std::string& detail)
{
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFail(#condition, (detail));                                                        \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);
