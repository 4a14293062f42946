// Section DIAGPRIV: reading with its fallbacks, writing, and the decimal
// numbers it and the options dialog's edits are read as.
#include "DiagramTestSupport.h"
#include "diagram/DiagPriv.h"
#include "platform/Profile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file does not exist until a test calls Write, so a test that skips the call runs against a
// missing file. The directory and its contents go when the fixture is destroyed.
class DiagPrivFile : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Opening truncates the file, so a second call replaces the text. The temporary stream closes
    // at the end of the statement, which flushes the text before the code under test opens the
    // file.
    void Write(const std::string& text) const { std::ofstream(file) << text; }
    std::string Contents() const
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTemporaryDir dir;
    // Must stay below dir: members are initialised in declaration order, and this path is built
    // from it.
    std::string file = dir.path().toStdString() + "/kalvox1.cfg";
};

// Fields the file does not hold, set away from their defaults: reading must
// leave them alone.
DiagramSettings Marked()
{
    DiagramSettings s;
    s.PrintBW = true;
    s.MeasureSlope = true;
    s.SetFreqMin = 123;
    s.SetFreqMax = 4567;
    // The colours and XLog are the opposite case: reading must overwrite them. 1 and 2 match none
    // of the fallbacks, so a colour that was not assigned shows up.
    s.ColDia = s.ColGrid = s.ColLine1 = s.ColLine2 = s.ColMargin = 1;
    s.ColCur = s.ColText = 2;
    s.XLog = false;
    return s;
}

} // namespace

TEST_F(DiagPrivFile, MissingFileOrSection_GivesTheFreshStartColoursAndLogAxis)
{
    // The null entry means no file at all and has to come first, because nothing removes the file
    // once Write has made it. The cast gives both list entries one type, without which the list's
    // type cannot be deduced.
    for (const char* content : {static_cast<const char*>(nullptr), "[MAIN]\nINDEV=1\n"}) {
        if (content != nullptr)
            Write(content);
        DiagramSettings s = Marked();
        LoadDiagPrivSettings(file, s);
        // Colours hold red in the lowest byte: 16776960 is 0xFFFF00, so blue and green are 255 and
        // red is 0.
        EXPECT_EQ(Value(s.ColDia), 16776960U);    // aqua
        EXPECT_EQ(Value(s.ColGrid), 65535U);      // yellow
        EXPECT_EQ(Value(s.ColLine1), 255U);       // red
        EXPECT_EQ(Value(s.ColLine2), 16711680U);  // blue
        EXPECT_EQ(Value(s.ColMargin), 12632256U); // silver
        EXPECT_EQ(Value(s.ColText), 0U);
        EXPECT_EQ(Value(s.ColCur), 0U);
        EXPECT_TRUE(s.XLog);
        EXPECT_TRUE(s.PrintBW);
        EXPECT_TRUE(s.MeasureSlope);
        EXPECT_EQ(Value(s.SetFreqMin), 123);
        EXPECT_EQ(Value(s.SetFreqMax), 4567);
    }
}

TEST_F(DiagPrivFile, ValuesAndBadValues_AreReadByTheirRules)
{
    struct Case {
        const char* line;
        // An offset lets one table address different colour members; ColourAt turns it back into a
        // value.
        std::size_t field; // offset of the colour
        std::uint32_t expected;
    };
    // Text that is not a whole signed 32-bit number gives the field's own fallback, as a missing
    // key does. A negative number is accepted and keeps its bits, so -1 becomes 0xFFFFFFFF. The
    // COLTEXT=0 row gives 0 by either route, since that field's fallback is 0 too.
    const std::vector<Case> cases = {
        {"COLDIA=0", offsetof(DiagramSettings, ColDia), 16776960},    // 0 reads as absent
        {"COLDIA=128", offsetof(DiagramSettings, ColDia), 128},
        {"COLLINE1=abc", offsetof(DiagramSettings, ColLine1), 255},
        {"COLLINE1=12ab", offsetof(DiagramSettings, ColLine1), 255},
        {"COLLINE1=", offsetof(DiagramSettings, ColLine1), 255},
        {"COLLINE1=1.5", offsetof(DiagramSettings, ColLine1), 255},
        {"COLLINE2=65280", offsetof(DiagramSettings, ColLine2), 65280},
        {"COLGRID=99999999999", offsetof(DiagramSettings, ColGrid), 65535}, // beyond 32 bits
        {"COLMARGIN=+42", offsetof(DiagramSettings, ColMargin), 42},
        {"COLTEXT=255", offsetof(DiagramSettings, ColText), 255},
        {"COLTEXT=0", offsetof(DiagramSettings, ColText), 0},
        {"COLCUR=-1", offsetof(DiagramSettings, ColCur), 0xFFFFFFFFU},
    };
    for (const Case& c : cases) {
        Write(std::string("[DIAGPRIV]\n") + c.line + "\n");
        // Marked sets ColLine1 to 1, so an expected 255 must have been assigned by the load.
        DiagramSettings s = Marked();
        LoadDiagPrivSettings(file, s);
        EXPECT_EQ(ColourAt(s, c.field), c.expected) << c.line;
    }
}

TEST_F(DiagPrivFile, XLog_IsLinearOnlyForExactlyFALSE)
{
    struct Case {
        const char* text;
        bool xLog;
    };
    // The comparison is exact and case-sensitive. Other text, the empty value included, gives the
    // logarithmic axis, which is also what a missing key gives.
    for (const Case c : {Case{"FALSE", false}, Case{"false", true}, Case{"TRUE", true},
                         Case{"0", true}, Case{"", true}, Case{"FALSE!", true}}) {
        Write(std::string("[DIAGPRIV]\nXLOG=") + c.text + "\n");
        DiagramSettings s;
        LoadDiagPrivSettings(file, s);
        EXPECT_EQ(s.XLog, c.xLog) << '"' << c.text << '"';
    }
}

TEST_F(DiagPrivFile, Save_WritesSevenColoursAndXLog_AndReadsBack)
{
    // A section that is already there shows that saving adds to the file and leaves foreign
    // entries as they were.
    Write("[MAIN]\nINDEV=2\n");
    DiagramSettings s;
    s.ColCur = 8421504;
    // Different numbers in the seven colours make two swapped keys visible in the text comparison.
    s.ColDia = 1;
    s.ColGrid = 2;
    s.ColLine1 = 3;
    s.ColLine2 = 4;
    s.ColMargin = 5;
    s.ColText = 6;
    s.XLog = false;
    ASSERT_TRUE(SaveDiagPrivSettings(file, s));
    // The new section follows the old one after a blank line.
    EXPECT_EQ(Contents(), "[MAIN]\nINDEV=2\n\n[DIAGPRIV]\nCOLCUR=8421504\nCOLDIA=1\nCOLGRID=2\n"
                          "COLLINE1=3\nCOLLINE2=4\nCOLMARGIN=5\nCOLTEXT=6\nXLOG=FALSE\n");

    DiagramSettings back;
    LoadDiagPrivSettings(file, back);
    EXPECT_EQ(Value(back.ColCur), 8421504U);
    EXPECT_EQ(Value(back.ColLine2), 4U);
    EXPECT_EQ(Value(back.ColText), 6U);
    EXPECT_FALSE(back.XLog);

    // The second save meets an existing section and must replace the value under its key. The
    // empty default passed to the read below would come back if the key were gone.
    s.XLog = true;
    ASSERT_TRUE(SaveDiagPrivSettings(file, s));
    EXPECT_EQ(GetPrivateProfileString("DIAGPRIV", "XLOG", "", 200, file), "TRUE");
}

// The grammar is an optional single sign followed by digits up to the end of the text. Blanks,
// exponents, commas and hexadecimal prefixes make the whole text invalid instead of ending the
// number early.
TEST(ParseDecimal32, AcceptsOnlyAWholeSigned32BitNumber)
{
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // The lowest value is written as -2147483647 - 1 because a literal carries no sign, and
    // 2147483648 does not fit a 32-bit int.
    const std::vector<Case> cases = {
        {"0", true, 0},           {"24000", true, 24000},     {"-17", true, -17},
        {"+5", true, 5},          {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"", false, 0},             {"+", false, 0},
        {"-", false, 0},          {"+-5", false, 0},          {" 5", false, 0},
        {"5 ", false, 0},         {"1e3", false, 0},          {"12,5", false, 0},
        {"abc", false, 0},        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<std::int32_t> v = ParseDecimal32(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        // EXPECT_EQ does not stop the test, so the value is tested again before it is
        // dereferenced.
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
        }
    }
}
