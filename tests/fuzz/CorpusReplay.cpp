// Replays a fuzz target's checked-in corpus, one test per file, so an input
// that once broke a property keeps being tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KALVOX_FUZZ_CORPUS))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

// GoogleTest allows only letters, digits and underscores here, so a-b.bin becomes a_b_bin. The
// results must also be unique: files that differ only in punctuation would clash.
std::string TestName(const testing::TestParamInfo<std::filesystem::path>& info)
{
    std::string name = info.param.filename().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                    '_');
    return name;
}

class CorpusReplay : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusReplay, KeepsTheTargetsProperties)
{
    std::ifstream in(GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Nothing is asserted afterwards, since a broken property aborts the process, and files later
    // in the order are then not run.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, testing::ValuesIn(CorpusFiles()), TestName);

TEST(CorpusReplay, EmptyInputKeepsTheTargetsProperties)
{
    // Gives the target a valid pointer to go with the size of 0.
    const unsigned char none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
}

} // namespace
