// cmake/CheckLayers.cmake on small trees: which includes fail the build and
// what it says of them, and that the includes the layers allow pass.
#include "tests/correction/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The folders the build passes, in its order.
const char* const Folders = "dsp,platform,correction,sound,generator,diagram,analyser,sweep,scope,"
                            "calibration,settings,app,cli";

// One source file of a small tree. Only its include lines matter, so a file holds nothing else,
// and one without includes is written empty just so that it exists.
struct File {
    // Relative to the case's temporary folder. The part before the first slash is the folder whose
    // layer the case puts the file in, as sound in sound/A.cpp.
    std::string path;
    // The brackets or quotes are part of the string, so one list can mix <cmath> and "dsp/B.h".
    std::vector<std::string> includes; // as written after #include
};

// One tree and the verdict expected on it. The members are filled by position in the list of cases
// below, so their order matters.
struct LayerCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<File> files;
    // Empty: the check passes; else every line must be in its message.
    std::vector<std::string> offences;
    // Last and with a default, so a case leaves it out unless it needs its own list of folders, as
    // the newroom case does.
    const char* folders = Folders;
};

// Each case runs on a fixture object of its own, with its own TempDir.
class LayerCheck : public ::testing::TestWithParam<LayerCase> {
protected:
    // A fatal failure here skips the test body. With an empty dir the paths in Write would become
    // relative, and the tree would land in the working directory.
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "no temporary folder"; }

    void Write(const File& file) const
    {
        const fs::path path = dir / file.path;
        // Opening a stream creates the file but not its folders, and platform/wave/W.h needs two
        // of them. Folders that already exist are no error.
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        for (const std::string& include : file.includes)
            out << "#include " << include << "\n";
    }

    // The check's output (both streams); its exit code in code.
    std::string Run(const char* folders, int& code) const
    {
        // Lies at the top of the tree, beside the layer folders and not inside one of them.
        const fs::path output = dir / "output.txt";
        // The definitions come before -P because CMake hands a script only those set ahead of it.
        // The folders are parted by commas, since an unquoted semicolon would end the shell
        // command. The file redirection precedes 2>&1, so that stderr, where CMake writes its
        // errors, follows stdout into the file.
        const std::string command = std::string("'") + KALVOX_CMAKE + "' -DSOURCE_DIR='" + dir.string() +
                                    "' -DFOLDERS=" + folders + " -P '" + KALVOX_CHECK_LAYERS + "' >'" +
                                    output.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // system() returns a wait status, not the exit code: on Linux, an exit with 1 arrives as
        // 256. A run ended by a signal has no exit code and gives -1, which can't pass for
        // success.
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(output);
        // Reads the characters unchanged. A formatted read would drop white space, and the
        // offences are matched with their two spaces before the bracket.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Must stay declared before dir, which refers to its path, as members are initialised in the
    // order of declaration.
    TempDir temp;
    const fs::path& dir = temp.path;
};

TEST_P(LayerCheck, Includes_FailTheBuild_OnlyWhereTheyBreakTheLayers)
{
    const LayerCase& c = GetParam();
    // The whole tree is on disk before the check runs, as one file's includes name others.
    for (const File& file : c.files)
        Write(file);
    int code = 0;
    const std::string output = Run(c.folders, code);
    // An empty list demands exit code 0, and the output is shown only to explain a failure.
    if (c.offences.empty()) {
        EXPECT_EQ(code, 0) << output;
        return;
    }
    // Not fatal, so the loop below still names each missing line. It looks only for the listed
    // lines, so an include that must be allowed belongs in a case without offences.
    EXPECT_NE(code, 0) << output;
    // CMake wraps nothing of an indented line, so each offence is whole.
    for (const std::string& offence : c.offences)
        EXPECT_NE(output.find(offence), std::string::npos) << "missing: " << offence << "\n" << output;
}

// A unit is a path without its extension, so a header and its .cpp count as one. In TwoUnits,
// sound/A.h includes sound/B.h, and sound/B.cpp includes sound/A.h: no file leads back to itself,
// yet the units A and B form a circle. In ThreeUnits, D includes A but nothing includes D, so it
// has no line among the offences. Headers that are included also appear as files of their own,
// mostly with an empty list.
INSTANTIATE_TEST_SUITE_P(
    Trees, LayerCheck,
    testing::Values(
        LayerCase{"Dsp_StandardLibraryFftwAndItself",
                  {{"dsp/A.cpp", {"<cmath>", "<fftw3.h>", "\"dsp/B.h\""}}, {"dsp/B.h", {"<vector>"}}},
                  {}},
        LayerCase{"Dsp_QtOrSystemHeader",
                  {{"dsp/A.cpp", {"<QString>", "<unistd.h>"}}},
                  {"dsp/A.cpp: #include <QString>  (dsp/ uses the standard library and FFTW alone)",
                   "dsp/A.cpp: #include <unistd.h>  (dsp/ uses the standard library and FFTW alone)"}},
        LayerCase{"Dsp_Platform",
                  {{"dsp/A.cpp", {"\"platform/Profile.h\""}}, {"platform/Profile.h", {}}},
                  {"dsp/A.cpp: #include \"platform/Profile.h\"  (dsp/ uses the standard library and FFTW alone)"}},
        LayerCase{"Sound_DspPlatformAndDeviceRooms",
                  {{"sound/A.cpp", {"\"dsp/B.h\"", "\"platform/wave/W.h\"", "\"platform/ui/U.h\""}},
                   {"dsp/B.h", {}},
                   {"platform/wave/W.h", {}},
                   {"platform/ui/U.h", {}}},
                  {}},
        LayerCase{"Sound_ARoomOfItsFloorOrAbove",
                  {{"sound/A.cpp", {"\"diagram/D.h\"", "\"generator/G.h\""}},
                   {"diagram/D.h", {}},
                   {"generator/G.h", {}}},
                  {"sound/A.cpp: #include \"diagram/D.h\"  (the sound layer stands on dsp/ and platform/ alone)",
                   "sound/A.cpp: #include \"generator/G.h\"  (the sound layer stands on dsp/ and platform/ alone)"}},
        LayerCase{"AboveSound_DeviceRoom",
                  {{"analyser/A.cpp", {"\"platform/wave/W.h\""}},
                   {"correction/C.cpp", {"\"platform/loopback/L.h\""}},
                   {"cli/M.cpp", {"\"platform/alsa/B.h\""}},
                   {"platform/wave/W.h", {}},
                   {"platform/loopback/L.h", {}},
                   {"platform/alsa/B.h", {}}},
                  {"analyser/A.cpp: #include \"platform/wave/W.h\"  (only the sound layer and platform/ include "
                   "the device rooms)",
                   "correction/C.cpp: #include \"platform/loopback/L.h\"  (only the sound layer and platform/ "
                   "include the device rooms)",
                   "cli/M.cpp: #include \"platform/alsa/B.h\"  (only the sound layer and platform/ include the "
                   "device rooms)"}},
        LayerCase{"AlsaHeader_OutsidePlatformAlsa",
                  {{"platform/alsa/A.cpp", {"<alsa/asoundlib.h>"}}, {"sound/S.cpp", {"<alsa/asoundlib.h>"}}},
                  {"sound/S.cpp: #include <alsa/asoundlib.h>  (only platform/alsa includes ALSA headers)"}},
        LayerCase{"Downwards_EveryFloor",
                  {{"app/M.cpp", {"\"settings/S.h\"", "\"analyser/A.h\"", "\"sound/X.h\""}},
                   {"cli/C.cpp", {"\"settings/S.h\"", "\"sweep/R.h\""}},
                   {"settings/S.h", {"\"scope/P.h\"", "\"correction/K.h\""}},
                   {"analyser/A.h", {"\"diagram/D.h\"", "\"sound/X.h\""}},
                   {"sweep/R.h", {"\"correction/K.h\"", "\"dsp/F.h\""}},
                   {"scope/P.h", {"\"platform/ui/U.h\""}},
                   {"diagram/D.h", {"\"platform/P.h\""}},
                   {"correction/K.h", {}},
                   {"sound/X.h", {}},
                   {"dsp/F.h", {}},
                   {"platform/P.h", {"\"dsp/F.h\""}},
                   {"platform/ui/U.h", {"\"platform/P.h\""}}},
                  {}},
        LayerCase{"Upwards",
                  {{"diagram/D.cpp", {"\"analyser/A.h\""}},
                   {"analyser/A.cpp", {"\"settings/S.h\""}},
                   {"platform/P.cpp", {"\"sound/X.h\""}},
                   {"analyser/A.h", {}},
                   {"settings/S.h", {}},
                   {"sound/X.h", {}}},
                  {"diagram/D.cpp: #include \"analyser/A.h\"  (analyser/ lies above diagram/)",
                   "analyser/A.cpp: #include \"settings/S.h\"  (settings/ lies above analyser/)",
                   "platform/P.cpp: #include \"sound/X.h\"  (sound/ lies above platform/)"}},
        LayerCase{"ProgramAndCommandLine_IncludedByOthers",
                  {{"cli/C.cpp", {"\"app/M.h\""}}, {"app/M.cpp", {"\"cli/C.h\""}}, {"app/M.h", {}}, {"cli/C.h", {}}},
                  {"cli/C.cpp: #include \"app/M.h\"  (only app/ includes app/)",
                   "app/M.cpp: #include \"cli/C.h\"  (only cli/ includes cli/)"}},
        LayerCase{"TwoUnits_IncludeEachOther",
                  {{"sound/A.h", {"\"sound/B.h\""}}, {"sound/B.h", {}}, {"sound/B.cpp", {"\"sound/A.h\""}}},
                  {"sound/A -> sound/B  (units on an include circle)",
                   "sound/B -> sound/A  (units on an include circle)"}},
        LayerCase{"ThreeUnits_OnACircle_AndOneOutsideIt",
                  {{"platform/loopback/A.h", {"\"platform/loopback/B.h\""}},
                   {"platform/loopback/B.cpp", {"\"platform/loopback/C.h\""}},
                   {"platform/loopback/C.cpp", {"\"platform/loopback/A.h\""}},
                   {"platform/loopback/D.cpp", {"\"platform/loopback/A.h\""}}},
                  {"platform/loopback/A -> platform/loopback/B  (units on an include circle)",
                   "platform/loopback/B -> platform/loopback/C  (units on an include circle)",
                   "platform/loopback/C -> platform/loopback/A  (units on an include circle)"}},
        LayerCase{"Units_InAChainAndAFork_WithoutACircle",
                  {{"sound/A.h", {"\"sound/B.h\"", "\"sound/C.h\""}},
                   {"sound/A.cpp", {"\"sound/A.h\"", "\"sound/C.h\""}},
                   {"sound/B.h", {"\"sound/C.h\""}},
                   {"sound/B.cpp", {"\"sound/B.h\""}},
                   {"sound/C.h", {}}},
                  {}},
        LayerCase{"Folder_WithoutAFloor",
                  {{"newroom/N.cpp", {}}},
                  {"newroom/ has no floor in cmake/CheckLayers.cmake: give it one"},
                  "dsp,sound,newroom"}),
    [](const testing::TestParamInfo<LayerCase>& info) { return std::string(info.param.name); });

} // namespace
