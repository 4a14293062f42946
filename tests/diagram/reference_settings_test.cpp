// The kept references between runs: their files beside the settings file
// and section KURVEN, read back after a restart; bad values read as their
// defaults and names never leave the folder.
#include "diagram/ReferenceSettings.h"

#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <iterator>

namespace {

// Three points falling by 1 dB each, enough for the reader, which refuses fewer than two. The
// level tells the traces of a test apart.
ReferenceTrace Trace(const std::string& name, float level, CurveOrigin origin)
{
    return {{100.0F, 200.0F, 300.0F}, {{ReferenceAxis::Level, {level, level - 1, level - 2}}}, origin, name};
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own, which is deleted with its files afterwards.
class ReferenceSettingsTest : public testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    QTemporaryDir dir;
    std::string settings = dir.filePath(QStringLiteral("kalvox1.cfg")).toStdString();
    std::string folder = dir.path().toStdString() + "/";
};

TEST_F(ReferenceSettingsTest, References_SurviveARestart_OldestFirstWithTheirInstrument)
{
    ReferenceStore store;
    // Four places for five traces, so "kept 1" to "kept 4" remain. The third has an origin with
    // all its fields set, to show that they are saved too and not just the instrument.
    for (int i = 0; i < 5; ++i) // the fifth replaced the first
        store.Keep(Trace("kept " + std::to_string(i), -10.0F * i,
                         i == 2 ? CurveOrigin{CurveInstrument::Analyser, 5, 4096, 8.5} : CurveOrigin{CurveInstrument::Sweep}));
    ASSERT_TRUE(SaveReferenceSettings(settings, store));

    ReferenceStore restarted;
    LoadReferenceSettings(settings, restarted);
    ASSERT_EQ(restarted.Count(), 4);
    // Both stores are read by age, not by place, so the test holds even if a trace returns in
    // another place than it had.
    const std::vector<int> order = restarted.SlotsOldestFirst();
    for (int n = 0; n < 4; ++n) {
        const ReferenceTrace* trace = restarted.At(order[static_cast<std::size_t>(n)]);
        const ReferenceTrace expected = *store.At(store.SlotsOldestFirst()[static_cast<std::size_t>(n)]);
        EXPECT_EQ(trace->name, expected.name);
        EXPECT_EQ(trace->frequencies, expected.frequencies);
        EXPECT_EQ(trace->curves, expected.curves);
        EXPECT_EQ(trace->origin, expected.origin) << n;
    }
    // The settings hold the bare file name without its folder.
    EXPECT_EQ(GetPrivateProfileString("KURVEN", "REF1", "", 200, settings), "kalvox-ref1.csv");

    // Forgotten: the names emptied, the files gone.
    store.Forget();
    // Saving the emptied store has to clean up after the earlier save, or the forgotten traces
    // would return at the next start.
    ASSERT_TRUE(SaveReferenceSettings(settings, store));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "kalvox-ref1.csv")));
    ReferenceStore empty;
    LoadReferenceSettings(settings, empty);
    EXPECT_EQ(empty.Count(), 0);
}

TEST_F(ReferenceSettingsTest, NoReferences_LeaveTheSettingsFileWithoutTheirSection)
{
    // Puts another section in first, so that there is a settings file to look through after the
    // save.
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "X", "1", settings));
    ASSERT_TRUE(SaveReferenceSettings(settings, ReferenceStore{}));
    std::ifstream file(settings);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("KURVEN"), std::string::npos) << text;
}

TEST_F(ReferenceSettingsTest, BadValues_ReadAsDefaults_AndNamesNeverLeaveTheFolder)
{
    ReferenceStore store;
    store.Keep(Trace("one", -1.0F, {CurveInstrument::Analyser, 2, 1024}));
    ASSERT_TRUE(SaveReferenceSettings(settings, store));
    // A file outside the folder that a name might reach.
    const std::string outside = dir.path().toStdString() + "/../kalvox-outside.csv";
    { std::ofstream(outside) << "frequency_hz,curve1\n100,-1\n200,-2\n"; }
    std::ofstream(folder + "other.csv") << "frequency_hz,curve1\n100,-1\n200,-2\n";
    const struct {
        const char* key;
        const char* value;
    } edits[] = {
        {"REF1WINDOW", "99"}, {"REF2", "../kalvox-outside.csv"}, {"REF3", "/etc/passwd"},
        {"REF4", ".hidden"},
    };
    for (const auto& e : edits)
        ASSERT_TRUE(WritePrivateProfileString("KURVEN", e.key, e.value, settings));
    ReferenceStore restarted;
    LoadReferenceSettings(settings, restarted);
    // Only REF1 loads. The names in REF2 to REF4 climb out of the folder, start at the root or
    // begin with a dot, and each is passed over without stopping the rest.
    ASSERT_EQ(restarted.Count(), 1);
    // A window the analyser does not have: the points stay points.
    EXPECT_EQ(restarted.At(0)->origin.instrument, CurveInstrument::File);

    // Letters, digits, dot, underscore and hyphen pass. Both kinds of slash are refused, as are a
    // space, a letter outside ASCII, and names that are empty or only dots.
    const struct {
        const char* name;
        bool plain;
    } names[] = {{"kalvox-ref1.csv", true}, {"a_b-2.frd", true}, {"", false}, {".", false}, {"..", false},
                 {"../x.csv", false}, {"a/b.csv", false}, {"a\\b", false}, {"x y.csv", false},
                 {"\xC3\xA4.csv", false}};
    for (const auto& n : names)
        EXPECT_EQ(IsPlainReferenceName(n.name), n.plain) << n.name;
    // Each character is allowed here, so the length alone is the reason to refuse.
    EXPECT_FALSE(IsPlainReferenceName(std::string(65, 'a')));
    // This file lies beside the temporary folder, so it is not deleted along with it.
    std::remove(outside.c_str());
}

TEST_F(ReferenceSettingsTest, AMissingOrBrokenFile_IsLeftOutSilently)
{
    ReferenceStore store;
    store.Keep(Trace("one", -1.0F, {CurveInstrument::Sweep}));
    store.Keep(Trace("two", -2.0F, {CurveInstrument::Sweep}));
    ASSERT_TRUE(SaveReferenceSettings(settings, store));
    // Overwrites the first trace's file after the save. One unreadable value drops the whole
    // trace, but not the one after it.
    std::ofstream(folder + "kalvox-ref1.csv") << "frequency_hz,curve1\n100,broken\n";
    ReferenceStore restarted;
    LoadReferenceSettings(settings, restarted);
    ASSERT_EQ(restarted.Count(), 1);
    // The surviving trace moves up to the first place and keeps the name it was given, not the
    // name of its file.
    EXPECT_EQ(restarted.At(0)->name, "two");
}

} // namespace
