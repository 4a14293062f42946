#include "platform/Profile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A settings file as a person leaves it after editing by hand.
constexpr const char* HandEdited =
    "orphan=before any section\n"
    "; Kalvox settings\n"
    "# edited by hand\n"
    "\n"
    "[Main]\n"
    "#Rate=96000\n"
    "  Rate   =   44100   \n"
    "\tBits=16\t\n"
    "Formula = a=b+c\n"
    "rate=48000\n"
    ";Points=2048\n"
    "Empty=\n"
    "no equals sign here\n"
    "\n"
    "[ fft ]\n"
    "Points=1024\n"
    "\n"
    "[MAIN]\n"
    "Second=from the repeated section\n"
    "\n"
    "; trailing comment\n";

// Puts a CR before each LF, so the input must have bare LF ends: "a\r\n" would come out as
// "a\r\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class ProfileFile : public testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs with paths into a
    // folder that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string PathOf(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    // Replaces the whole content of an existing file in place, which lets a test also use it as an
    // edit made by another program. Binary mode keeps CR and LF exactly as given.
    std::string Write(const char* name, const std::string& bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A file that cannot be opened reads as an empty string, so comparing with the expected bytes
    // fails instead of stopping the test.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Counts files, links and folders directly inside the test folder, without "." and ".." and
    // without descending. A forgotten temporary file therefore raises the count by one.
    std::size_t EntriesInDir() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                                                      std::filesystem::directory_iterator()));
    }

    // Removed with its content when the fixture is destroyed. Each test gets a new fixture, so
    // file names can repeat between tests.
    QTemporaryDir dir;
};

// One lookup and the value it must give; the layout test uses it as well, for reading back after a
// write.
struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

// The parameter is true for CR LF line ends and false for LF alone.
class ProfileRead : public ProfileFile, public testing::WithParamInterface<bool> {};

TEST_P(ProfileRead, HandEditedFile_GivesTrimmedFirstValues_InEitherLineEnding)
{
    const std::string text = GetParam() ? WithCrLf(HandEdited) : std::string(HandEdited);
    const std::string path = Write("kalvox1.cfg", text);
    const ReadCase cases[] = {
        {"Main", "Rate", "44100"},             // trimmed, first duplicate wins
        {"main", "RATE", "44100"},             // names ignore case
        {"MAIN", "bits", "16"},                // tabs are blanks
        {"Main", "Formula", "a=b+c"},          // the first '=' splits
        {"Main", "Empty", ""},                 // present but empty is not missing
        {"Main", "Points", "<default>"},       // commented out
        {"Main", "#Rate", "<default>"},        // a comment, though it holds '='
        {"FFT", "Points", "1024"},             // blanks inside the brackets
        {"fft", "Rate", "<default>"},          // key of another section
        {"Main", "Second", "from the repeated section"},
        {"Main", "orphan", "<default>"},       // keys before any section belong to none
        {"Main", "no equals sign here", "<default>"},
        {"Missing", "Rate", "<default>"},
        {" Main ", " Rate ", "44100"},         // arguments are trimmed like the file
    };
    // The default "<default>" appears nowhere in the file, so a missing key can be told from one
    // that is present with an empty value.
    for (const ReadCase& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<default>", 256, path), c.expected)
            << c.section << "/" << c.key;
}

INSTANTIATE_TEST_SUITE_P(LineEndings, ProfileRead, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "CrLf" : "Lf"; });

// The size counts a closing null as a C buffer would: size 4 leaves room for three characters, so
// "abcdef" gives "abc", and 7 is the smallest size that holds all six.
TEST_F(ProfileFile, Read_CutsValueAndDefault_ToBufferSizeLessOne)
{
    const std::string path = Write("cut.cfg", "[S]\nk=abcdef\n");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "zz", 4, path), "abc");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "zz", 7, path), "abcdef");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "zz", 1, path), "");
    // Size 0 has no room even for the null and must give an empty string; taking one from an
    // unsigned zero would wrap to a huge length and cut nothing.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "zz", 0, path), "");
    EXPECT_EQ(GetPrivateProfileString("S", "other", "default", 4, path), "def");
}

TEST_F(ProfileFile, Read_GivesDefault_WhenFileMissingOrADirectory)
{
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 256, PathOf("absent.cfg")), "d");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 256, dir.path().toStdString()), "d");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", 256, ""), "d");
}

TEST_F(ProfileFile, Write_ChangesOnlyTheKeyLine_KeepingCrLfLinesByteForByte)
{
    const std::string path = Write("kalvox1.cfg", WithCrLf(HandEdited));
    ASSERT_TRUE(WritePrivateProfileString("main", "RATE", "96000", path));

    std::string expected = WithCrLf(HandEdited);
    const std::string oldLine = "  Rate   =   44100   \r\n";
    // The whole old line goes, with its blanks and its CR LF, and the new one ends in LF alone.
    // The key keeps the file's spelling "Rate" although the call says "RATE", and the later
    // duplicate "rate=48000" stays.
    expected.replace(expected.find(oldLine), oldLine.size(), "Rate=96000\n");
    EXPECT_EQ(Read(path), expected);
    EXPECT_EQ(GetPrivateProfileString("Main", "Rate", "", 256, path), "96000");
}

TEST_F(ProfileFile, Write_PutsNewKeyAfterLastKeyOfFirstSection_BeforeItsBlankLines)
{
    const std::string path = Write("kalvox1.cfg", HandEdited);
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "Points", "4096", path));

    std::string expected = HandEdited;
    const std::string anchor = "Empty=\n";
    // "Empty=" is the last line with a key in the first [Main]. The line without an equals sign
    // therefore ends up below the new key, and the repeated [MAIN] further down gets nothing.
    expected.insert(expected.find(anchor) + anchor.size(), "Points=4096\n");
    EXPECT_EQ(Read(path), expected);
}

TEST_F(ProfileFile, Write_PlacesKeyByTheFilesLayout)
{
    struct KeyValue {
        const char* section;
        const char* key;
        const char* value;
    };
    // A file before and after one write; the rule is printed when the case fails.
    struct WriteCase {
        const char* rule;
        const char* before;
        KeyValue write;
        const char* after;
        std::vector<ReadCase> reads; // read back after the write
    };
    // Added lines end in LF even where the file uses CR LF. A missing final line break is supplied
    // only when something is added behind it: writing to [A] leaves the closing "x=1" as it was,
    // while adding to [B] first ends that line.
    const WriteCase cases[] = {
        {"a new key goes right after the header of a section without keys",
         "[A]\n; nothing yet\n\n[B]\nx=1", {"a", "k", "v"}, "[A]\nk=v\n; nothing yet\n\n[B]\nx=1", {}},
        {"a key added after a last line without line break gets one between",
         "[A]\nk=v\n; nothing yet\n\n[B]\nx=1", {"B", "y", "2"},
         "[A]\nk=v\n; nothing yet\n\n[B]\nx=1\ny=2\n", {}},
        {"a missing section goes to the end, after a blank line", "[A]\r\nk=v", {"GEN", "Freq", "1000"},
         "[A]\r\nk=v\n\n[GEN]\nFreq=1000\n", {{"gen", "freq", "1000"}, {"A", "k", "v"}}},
        {"a byte order mark is kept and is not part of the first section's name",
         "\xEF\xBB\xBF[MAIN]\r\nLeft=10\r\n", {"MAIN", "Top", "20"},
         "\xEF\xBB\xBF[MAIN]\r\nLeft=10\r\nTop=20\n", {{"MAIN", "Left", "10"}}},
        {"the first of duplicate keys changes, so it is what reads back", "[S]\nk=1\n[s]\nk=2\n",
         {"S", "K", "3"}, "[S]\nk=3\n[s]\nk=2\n", {{"S", "k", "3"}}},
    };
    for (const WriteCase& c : cases) {
        // Each case writes the file anew, so none depends on the result of the one before.
        const std::string path = Write("layout.cfg", c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.write.section, c.write.key, c.write.value, path)) << c.rule;
        EXPECT_EQ(Read(path), c.after) << c.rule;
        for (const ReadCase& read : c.reads)
            EXPECT_EQ(GetPrivateProfileString(read.section, read.key, "", 256, path), read.expected) << c.rule;
    }
}

TEST_F(ProfileFile, Write_CreatesMissingFile_AndReadsBackUtf8Bytes)
{
    const std::string path = PathOf("new.cfg");
    // The literal is split after \xBC because "b" and "e" are hex digits too and would otherwise
    // be read as part of the escape.
    ASSERT_TRUE(WritePrivateProfileString("Main", "Titel", "Frequenzgang \xC3\xBC" "ber 1 kHz", path));
    ASSERT_TRUE(WritePrivateProfileString("Main", "Rate", "8000", path));
    // In a new file the section header comes first, without the blank line that precedes a section
    // added to existing text.
    EXPECT_EQ(Read(path), "[Main]\nTitel=Frequenzgang \xC3\xBC" "ber 1 kHz\nRate=8000\n");
    EXPECT_EQ(GetPrivateProfileString("MAIN", "TITEL", "", 256, path), "Frequenzgang \xC3\xBC" "ber 1 kHz");
}

TEST_F(ProfileFile, Write_RefusesNamesAndValuesThatWouldAddLines_LeavingFileAlone)
{
    const std::string original = "[S]\nk=1\n";
    const std::string path = Write("bad.cfg", original);
    // Written as it stands, this value would end its line and start a section named Injected.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1\n[Injected]", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1\r", path));
    // The first '=' splits a line, so "a=b=1" would read back as key "a" with the value "b=1".
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "1", path));
    // A line starting with ';' is a comment, so this key could never be read back.
    EXPECT_FALSE(WritePrivateProfileString("S", ";k", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "1", path));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "1", path));
    EXPECT_EQ(Read(path), original);
}

// Tests run as root, for whom file modes do not stop a write, so the failing
// places are ones no mode bit controls: a "directory" that is a regular file,
// a target that is a directory, and a write cut short by the file size limit.
TEST_F(ProfileFile, Write_ReturnsFalse_WhenParentIsARegularFile)
{
    const std::string parent = Write("notadir", "plain file\n");
    // The path runs through a regular file, so nothing can be created below it, whoever asks.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", parent + "/kalvox1.cfg"));
    EXPECT_EQ(Read(parent), "plain file\n");
}

TEST_F(ProfileFile, Write_ReturnsFalse_WhenTargetIsADirectory)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("kalvox1.cfg"));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", PathOf("kalvox1.cfg")));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("kalvox1.cfg")));
}

TEST_F(ProfileFile, Write_LeavesOldFileIntact_WhenWritingFailsPartWay)
{
    const std::string original = WithCrLf(HandEdited);
    const std::string path = Write("kalvox1.cfg", original);
    const std::size_t entriesBefore = EntriesInDir();

    // Files may grow to 16 bytes only: the temporary file fails like a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignoring it before
    // the limit is lowered makes the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without special rights.
    limited.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WritePrivateProfileString("Main", "Rate", "96000", path);
    // The limit covers every file this process writes, perhaps the test's own output, so it is
    // lifted before the checks can report anything.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(Read(path), original);
    EXPECT_EQ(EntriesInDir(), entriesBefore) << "no temporary file is left behind";
}

TEST_F(ProfileFile, Write_LeavesNoTemporaryFile_WhenItSucceeds)
{
    const std::string path = Write("kalvox1.cfg", HandEdited);
    ASSERT_TRUE(WritePrivateProfileString("FFT", "Window", "2", path));
    EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(ProfileFile, Write_KeepsTheFilesModeAndALink_AndANewFileFollowsTheUmask)
{
    const std::string path = Write("kalvox1.cfg", HandEdited);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // Replacing a file by a newly made one would lose its mode, so the 0640 set above has to be
    // carried over.
    ASSERT_TRUE(WritePrivateProfileString("Main", "Bits", "24", path));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);

    // A settings file kept elsewhere and linked: the file it names changes.
    const std::string link = PathOf("linked.cfg");
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE(WritePrivateProfileString("Main", "Bits", "32", link));
    // Looks at the link itself: a rename onto the link's path would have put a regular file in its
    // place and left the linked file unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(GetPrivateProfileString("Main", "Bits", "", 20, path), "32");

    // A new file asks for 0666, and the mask 027 takes away group write and all rights of others:
    // 0666 & ~027 = 0640.
    const mode_t previous = ::umask(027);
    const std::string fresh = PathOf("fresh.cfg");
    const bool created = WritePrivateProfileString("Main", "Bits", "8", fresh);
    ::umask(previous);
    ASSERT_TRUE(created);
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // The settings file, the link and the new file.
    EXPECT_EQ(EntriesInDir(), 3u);
}

// At the program's close the writes are kept in the process and written by
// a detached process, so the program can end without waiting on the disk.
TEST_F(ProfileFile, DeferredWrites_AreSeenHereAtOnce_ThenWrittenByADetachedWriter)
{
    const std::string path = Write("kalvox1.cfg", HandEdited);
    // From here until FinishDeferredWrites, successful writes change only what this process reads
    // back.
    DeferProfileWrites();
    ASSERT_TRUE(WritePrivateProfileString("Main", "Bits", "24", path));
    ASSERT_TRUE(WritePrivateProfileString("fft", "Points", "2048", path)); // on top of the first
    // A target that cannot be written is refused at the call, not first when the deferred writes
    // are carried out.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir.path().toStdString())) << "a folder";
    EXPECT_EQ(GetPrivateProfileString("Main", "Bits", "", 20, path), "24");
    EXPECT_EQ(GetPrivateProfileString("fft", "Points", "", 20, path), "2048");
    EXPECT_EQ(Read(path), HandEdited) << "nothing written yet";

    FinishDeferredWrites();
    // A read waits for the writer.
    EXPECT_EQ(GetPrivateProfileString("Main", "Bits", "", 20, path), "24");
    EXPECT_EQ(GetPrivateProfileString("fft", "Points", "", 20, path), "2048");
    EXPECT_NE(Read(path).find("Points=2048"), std::string::npos);
    // The detached writer cannot be joined from here, so the folder is polled, at most 500 times
    // 10 ms, about five seconds.
    for (int wait = 0; wait < 500 && EntriesInDir() > 1; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(EntriesInDir(), 1u) << "no temporary file is left behind";

    // Deferring ends there: the next write goes straight to the file.
    ASSERT_TRUE(WritePrivateProfileString("Main", "Bits", "16", path));
    EXPECT_NE(Read(path).find("Bits=16"), std::string::npos);
}

// A read waits for a writer that holds the folder the file lies in; for a
// settings file linked from another folder, the folder of the file the link
// names, where the writer locks.
TEST_F(ProfileFile, Read_WaitsForAWriterThatHoldsTheFilesFolder_AlsoThroughALink)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    struct Case {
        const char* name;
        std::string file;   // what the writer replaces
        std::string folder; // what it holds
        std::string read;   // the path read
    };
    const std::string direct = Write("kalvox1.cfg", "[Main]\nBits=8\n");
    const std::string target = Write("elsewhere/linked.cfg", "[Main]\nBits=8\n");
    const std::string link = PathOf("linked.cfg");
    std::filesystem::create_symlink(target, link);
    const Case cases[] = {{"direct", direct, dir.path().toStdString(), direct},
                          {"linked", target, PathOf("elsewhere"), link}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> locked;
        std::thread writer([&] {
            const int folder = ::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(folder, 0);
            ASSERT_EQ(::flock(folder, LOCK_EX), 0);
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ofstream(c.file, std::ios::binary | std::ios::trunc) << "[Main]\nBits=24\n";
            ::close(folder);
        });
        locked.get_future().wait();
        EXPECT_EQ(GetPrivateProfileString("Main", "Bits", "", 20, c.read), "24");
        writer.join();
    }
}

TEST_F(ProfileFile, Document_ManySets_SaveTheBytesOfOneWriteEach_InOneReplace)
{
    struct Entry {
        const char* section;
        const char* key;
        const char* value;
    };
    // A changed key, new keys in an existing and a new section, a key of the
    // new section again, and a refused name (skipped by both).
    const Entry entries[] = {{"MAIN", "rate", "96000"}, {"fft", "Window", "2"},
                             {"OSZI", "TB", "5"},       {"Oszi", "DIV1", "10"},
                             {"OSZI", "TB", "7"},       {"MAIN", "a=b", "1"}};
    // Two files with the same bytes: one gets a write per key, the other all Sets in one Save, and
    // both must end up identical.
    const std::string onePerKey = Write("single.cfg", WithCrLf(HandEdited));
    const std::string batched = Write("batched.cfg", WithCrLf(HandEdited));

    ProfileDocument document(batched);
    for (const Entry& entry : entries) {
        const bool written = WritePrivateProfileString(entry.section, entry.key, entry.value, onePerKey);
        // Set must accept and refuse the same names as the single write, here refusing "a=b", and
        // a refused entry must not spoil the later Save.
        EXPECT_EQ(document.Set(entry.section, entry.key, entry.value), written) << entry.key;
    }
    EXPECT_EQ(document.Get("oszi", "tb", "", 256), "7") << "reads see the Sets so far";
    EXPECT_EQ(Read(batched), WithCrLf(HandEdited)) << "nothing is written before Save";
    ASSERT_TRUE(document.Save(batched));
    EXPECT_EQ(Read(batched), Read(onePerKey));
    EXPECT_EQ(EntriesInDir(), 2u) << "no temporary file is left behind";
}

// A document reuses the index of the last one of its file only while the
// file holds exactly what was indexed or saved.
TEST_F(ProfileFile, Document_SeesTheFileAsItIsNow_AfterAnotherDocumentOrAnEdit)
{
    const std::string path = Write("kalvox1.cfg", "[S]\nk=1\nj=2\n");
    EXPECT_EQ(ProfileDocument(path).Get("S", "k", "", 20), "1");
    // With the size unchanged at 12 bytes, a check of the file size alone would miss this edit and
    // give the old "1".
    Write("kalvox1.cfg", "[S]\nk=3\nj=4\n"); // same size, edited in place
    EXPECT_EQ(ProfileDocument(path).Get("S", "k", "", 20), "3");

    ProfileDocument first(path);
    ASSERT_TRUE(first.Set("S", "k", "5"));
    ASSERT_TRUE(first.Set("T", "new", "6"));
    // Opened while the first document still holds unsaved Sets, so it shows whether these leak
    // through a shared index.
    ProfileDocument unsaved(path);
    EXPECT_EQ(unsaved.Get("S", "k", "", 20), "3") << "a Set is nothing until saved";
    ASSERT_TRUE(first.Save(path));
    ProfileDocument second(path);
    EXPECT_EQ(second.Get("S", "k", "", 20), "5");
    EXPECT_EQ(second.Get("T", "new", "", 20), "6");
    ASSERT_TRUE(second.Set("S", "j", "7"));
    ASSERT_TRUE(second.Save(path));
    EXPECT_EQ(Read(path), "[S]\nk=5\nj=7\n\n[T]\nnew=6\n");

    // The file shrinks and loses section T. An index kept from the last Save would still find
    // "new" there and would place "j" at a position that no longer fits.
    Write("kalvox1.cfg", "[S]\nk=8\n");
    ProfileDocument third(path);
    EXPECT_EQ(third.Get("T", "new", "none", 20), "none");
    ASSERT_TRUE(third.Set("S", "j", "9"));
    ASSERT_TRUE(third.Save(path));
    EXPECT_EQ(Read(path), "[S]\nk=8\nj=9\n");
}

TEST_F(ProfileFile, Document_SavedTwice_WritesWhatWasSetSinceInTheSameLayout)
{
    const std::string path = Write("kalvox1.cfg", "[S]\nk=1\n");
    ProfileDocument document(path);
    ASSERT_TRUE(document.Set("S", "k", "2"));
    ASSERT_TRUE(document.Save(path));
    // The second round starts from the layout the first Save left: "m" goes behind "k", then "k"
    // is changed again, without a second copy of either line.
    ASSERT_TRUE(document.Set("S", "m", "3"));
    ASSERT_TRUE(document.Set("S", "k", "4"));
    ASSERT_TRUE(document.Save(path));
    EXPECT_EQ(Read(path), "[S]\nk=4\nm=3\n");
}

TEST_F(ProfileFile, Document_OfUnreadableFile_GivesDefaultsAndRefusesWrites)
{
    // A folder of the file's name can be neither read as settings nor replaced. The document can
    // still be constructed and asked, but Set already refuses, before any Save.
    ASSERT_TRUE(QDir(dir.path()).mkdir("kalvox1.cfg"));
    ProfileDocument document(PathOf("kalvox1.cfg"));
    EXPECT_EQ(document.Get("S", "k", "default", 256), "default");
    EXPECT_FALSE(document.Set("S", "k", "v"));
    EXPECT_FALSE(document.Save(PathOf("kalvox1.cfg")));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("kalvox1.cfg")));
}

// What a child process printed and how it ended: its exit code, or nothing
// when a signal ended it or it ran past its time (then it is killed), so a
// read that would block or never end fails the test instead of hanging it.
struct ChildRun {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

ChildRun RunInChild(const std::string& folder, const std::function<void(std::ostream&)>& body)
{
    const std::string outPath = folder + "/child.out";
    const std::string errPath = folder + "/child.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            ::dup2(err, 2);
#if !defined(__SANITIZE_ADDRESS__)
        // A read without end runs out of memory here, not the machine's.
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        {
            std::ofstream out(outPath, std::ios::binary);
            body(out);
        }
        ::_exit(0);
    }
    ChildRun run;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.err = "(ran out of time) ";
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status != -1 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    std::ifstream out(outPath, std::ios::binary);
    std::ifstream err(errPath, std::ios::binary);
    std::ostringstream outText;
    std::ostringstream errText;
    outText << out.rdbuf();
    errText << err.rdbuf();
    run.out = outText.str();
    run.err += errText.str();
    return run;
}

// Settings files that are no regular file, each made at path by make; the
// path read, when it is not the one made.
struct OddFileCase {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> make;
    const char* readPath; // nullptr: the path made
    const char* note;     // what the one line on stderr says
    std::function<bool(const std::string& path)> unchanged;
};

void PrintTo(const OddFileCase& c, std::ostream* out)
{
    *out << c.name;
}

bool IsFifo(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool IsLinkTo(const std::string& path, const std::string& target)
{
    std::error_code error;
    return std::filesystem::is_symlink(path, error) && std::filesystem::read_symlink(path, error) == target;
}

class OddSettingsFile : public ProfileFile, public testing::WithParamInterface<OddFileCase> {};

// Each read gives the default and no write gets through, in bounded time
// (a FIFO's open would wait for a writer for good, /dev/zero never ends),
// and stderr says why once.
TEST_P(OddSettingsFile, Reads_GiveDefaults_WritesAreRefused_AndStderrSaysWhyOnce)
{
    const OddFileCase& c = GetParam();
    const std::string made = PathOf("kalvox1.cfg");
    c.make(made, dir.path().toStdString());
    const std::string path = c.readPath != nullptr ? c.readPath : made;

    const ChildRun run = RunInChild(dir.path().toStdString(), [&](std::ostream& out) {
        out << GetPrivateProfileString("MAIN", "LEFT", "200", 20, path) << '\n';
        out << WritePrivateProfileString("MAIN", "LEFT", "12", path) << '\n';
        ProfileDocument document(path);
        document.Set("MAIN", "TOP", "34");
        out << document.Save(path) << '\n';
        out << ProfileDocument(path).Get("MAIN", "LEFT", "200", 20) << '\n';
    });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "200\n0\n0\n200\n");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    EXPECT_TRUE(c.unchanged(made));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddSettingsFile,
    testing::Values(
        OddFileCase{"Fifo", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); },
                    nullptr, "keine gewöhnliche Datei", IsFifo},
        OddFileCase{"Device", [](const std::string&, const std::string&) {}, "/dev/zero",
                    "keine gewöhnliche Datei", [](const std::string& path) { return !std::filesystem::exists(path); }},
        OddFileCase{"LinkToDevice",
                    [](const std::string& path, const std::string&) { std::filesystem::create_symlink("/dev/zero", path); },
                    nullptr, "keine gewöhnliche Datei",
                    [](const std::string& path) { return IsLinkTo(path, "/dev/zero"); }},
        OddFileCase{"Folder", [](const std::string& path, const std::string&) { std::filesystem::create_directory(path); },
                    nullptr, "keine gewöhnliche Datei",
                    [](const std::string& path) { return std::filesystem::is_directory(path); }},
        // The link names a file on something not there now: it stays as it is.
        OddFileCase{"DanglingLink",
                    [](const std::string& path, const std::string& folder) {
                        std::filesystem::create_symlink(folder + "/stick/kalvox1.cfg", path);
                    },
                    nullptr, "nicht gespeichert",
                    [](const std::string& path) {
                        return IsLinkTo(path, std::filesystem::path(path).parent_path() / "stick/kalvox1.cfg");
                    }}),
    [](const testing::TestParamInfo<OddFileCase>& info) { return std::string(info.param.name); });

// A pid no process has now: a child's, once it has been reaped.
pid_t EndedPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Temporary files of writers killed before their rename are removed at the
// first read, those of a running writer and anything else are kept; for a
// linked file, beside the file the link names.
TEST_F(ProfileFile, FirstRead_RemovesTemporaryFilesOfEndedWriters_Only)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    const std::string target = Write("elsewhere/kalvox1.cfg", "[Main]\nBits=8\n");
    const std::string link = PathOf("kalvox1.cfg");
    std::filesystem::create_symlink(target, link);
    const std::string ended = std::to_string(EndedPid());
    const std::string running = std::to_string(::getppid());
    const std::string stale[] = {"elsewhere/kalvox1.cfg." + ended + ".0.0123abcd",
                                 "elsewhere/kalvox1.cfg." + ended + ".17.ffffffff"};
    const std::string kept[] = {"elsewhere/kalvox1.cfg." + running + ".0.0123abcd",
                                "elsewhere/kalvox1.cfg.bak",
                                "elsewhere/kalvox1.cfg." + ended + ".0.0123abc",
                                "elsewhere/kalvox1.cfg." + ended + ".x.0123abcd",
                                "elsewhere/other.cfg." + ended + ".0.0123abcd",
                                "kalvox1.cfg." + ended + ".0.00000000"};
    for (const std::string& name : stale)
        Write(name.c_str(), "[Main]\nBits=1");
    for (const std::string& name : kept)
        Write(name.c_str(), "[Main]\nBits=1");

    EXPECT_EQ(GetPrivateProfileString("Main", "Bits", "", 20, link), "8");
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(PathOf(name.c_str()))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(PathOf(name.c_str()))) << name;
}

// The index finds a key's first line however far the second lies and however
// many keys are between, and a write changes that first line.
TEST_F(ProfileFile, FirstOfDuplicateKeys_Wins_FarApartInALongFile)
{
    std::string text = "[S]\nk=first\n";
    for (int i = 0; i < 20000; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "k=second\n[T]\nx=1\n[s]\nk=third\n";
    for (int i = 0; i < 5000; ++i)
        text += "k=later" + std::to_string(i) + "\n";
    const std::string path = Write("kalvox1.cfg", text);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", 20, path), "first");
    EXPECT_EQ(GetPrivateProfileString("S", "key19999", "", 20, path), "19999");
    ASSERT_TRUE(WritePrivateProfileString("s", "K", "changed", path));
    std::string expected = text;
    expected.replace(expected.find("k=first"), 7, "k=changed");
    EXPECT_EQ(Read(path), expected);
}

} // namespace
