// The argument scanner and number checks the commands share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// A refused row still has its taken text compared, which shows how far the scan got before it
// stopped. Its file and help values are not looked at.
struct ScanCase {
    CommandArgs args;
    std::string taken; // "name=value;" per option handed on, in order
    std::string file;
    bool help;
    std::string refused; // the whole message, empty when accepted
};

// Scans with two value options; "--level" refuses anything but a number
// from -100 to 0 when its value is taken.
struct Scan {
    // Filled by the option handlers while the scan runs, so it keeps what was handed on even when
    // the scan ends in a refusal.
    std::string taken;
    // Stays default-constructed after a refusal, because the exception leaves before the
    // assignment.
    ScannedArguments scanned;
    std::string refused;
};

// Turns a thrown Refusal into a plain field so that one table can hold accepted and refused rows.
// Any other exception passes through and fails the test.
Scan ScanWithTwoOptions(const CommandArgs& args)
{
    Scan scan;
    const auto record = [&scan](const std::string& name, const std::string& value) {
        scan.taken += name + "=" + value + ";";
    };
    const ValueOption options[] = {
        {"--name", record},
        {"--level", [&](const std::string& name, const std::string& value) {
             // Recording comes before the check, so a refused value still appears in taken:
             // "--level 5" leaves "--level=5;" beside its message. This is what proves that the
             // value was checked as it was taken, before the later "--bogus" was reached.
             record(name, value);
             // The number itself is dropped; only the throw for a value outside -100 to 0 matters
             // here.
             IntegerIn<std::int16_t>(name, value, -100, 0);
         }},
    };
    try {
        scan.scanned = ScanArguments(args, options);
    } catch (const Refusal& refusal) {
        scan.refused = refusal.Message;
    }
    return scan;
}

TEST(CommandLineTest, ScanArguments_TakesOptionsInOrderAndRefusesTheFirstBadArgument)
{
    // The rows also fix how a value is found. Only the first '=' splits, so "--name=a=b" gives
    // "a=b"; "--name=" gives an empty value; and without '=' the next argument is taken even if it
    // looks like an option, as in "--name --level".
    const ScanCase cases[] = {
        {{"f.wav"}, "", "f.wav", false, ""},
        {{"--name", "a", "f.wav", "--level=-3"}, "--name=a;--level=-3;", "f.wav", false, ""},
        {{"--name=", "f.wav"}, "--name=;", "f.wav", false, ""},
        {{"--name=a=b", "f.wav"}, "--name=a=b;", "f.wav", false, ""},
        {{"--name", "--level", "f.wav"}, "--name=--level;", "f.wav", false, ""},
        {{"--name", "a", "--name", "b", "f.wav"}, "--name=a;--name=b;", "f.wav", false, ""},
        // A lone '-' and everything after "--" is the FILE.
        {{"-"}, "", "-", false, ""},
        {{"--", "--help"}, "", "--help", false, ""},
        {{"--", "-x"}, "", "-x", false, ""},
        // --help ends the scan: no FILE is needed, nothing after it is read,
        // but what came before it is still refused.
        {{"--help"}, "", "", true, ""},
        {{"-h", "--bogus"}, "", "", true, ""},
        {{"--name", "a", "--help", "one", "two"}, "--name=a;", "", true, ""},
        {{"--bogus", "--help"}, "", "", false, "unknown option '--bogus'"},
        {{"a", "b", "--help"}, "", "", false, "unexpected argument 'b': give one FILE"},
        {{"--name", "--help"}, "--name=--help;", "", false, "no FILE given"},
        {{"--help=yes", "f.wav"}, "", "", false, "unknown option '--help'"},
        {{"-x", "f.wav"}, "", "", false, "unknown option '-x'"},
        {{"--bogus=3", "f.wav"}, "", "", false, "unknown option '--bogus'"},
        {{"f.wav", "--name"}, "", "", false, "option --name needs a value"},
        {{"--level", "5", "--bogus", "f.wav"}, "--level=5;", "", false,
         "bad --level '5': a whole number from -100 to 0"},
        {{"--bogus", "--level", "5", "f.wav"}, "", "", false, "unknown option '--bogus'"},
        {{"--name", "a"}, "--name=a;", "", false, "no FILE given"},
        {{}, "", "", false, "no FILE given"},
    };
    for (const ScanCase& c : cases) {
        // Brackets around each argument keep empty ones and spaces visible in a failure message.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        const Scan scan = ScanWithTwoOptions(c.args);
        EXPECT_EQ(scan.refused, c.refused) << shown;
        EXPECT_EQ(scan.taken, c.taken) << shown;
        // After a refusal scanned holds only defaults, so comparing it would say nothing about the
        // scanner.
        if (c.refused.empty()) {
            EXPECT_EQ(scan.scanned.File, c.file) << shown;
            EXPECT_EQ(scan.scanned.Help, c.help) << shown;
        }
    }
}

// Scans without FILE: one value option and two flags, each recorded in the
// order it is taken.
struct OptionScan {
    std::string taken;
    bool help = false;
    std::string refused;
};

// Differs from the scan above in that a bare argument is refused instead of becoming the FILE, and
// that the result is just whether help was asked for.
OptionScan ScanWithFlags(const CommandArgs& args)
{
    OptionScan scan;
    const ValueOption options[] = {
        {"--steps", [&scan](const std::string& name, const std::string& value) {
             scan.taken += name + "=" + value + ";";
         }},
    };
    // Flags append to the same string as the value option, so their order relative to each other
    // shows: "--lin --steps 5 --phase" gives "--lin;--steps=5;--phase;".
    const FlagOption flags[] = {
        {"--lin", [&scan] { scan.taken += "--lin;"; }},
        {"--phase", [&scan] { scan.taken += "--phase;"; }},
    };
    try {
        scan.help = ScanOptions(args, options, flags);
    } catch (const Refusal& refusal) {
        scan.refused = refusal.Message;
    }
    return scan;
}

TEST(CommandLineTest, ScanOptions_TakesFlagsAndValuesInOrder_AndRefusesAnyOtherArgument)
{
    struct Case {
        CommandArgs args;
        std::string taken;
        bool help;
        std::string refused;
    };
    // "--lin=1" leaves taken empty because the refusal comes before the flag's handler runs, while
    // "--lin out.csv" keeps "--lin;" from the argument before the bad one. After "--" the next
    // argument is no longer an option, so the message names '--lin' and not '--'.
    const Case cases[] = {
        {{}, "", false, ""},
        {{"--lin", "--steps", "5", "--phase"}, "--lin;--steps=5;--phase;", false, ""},
        {{"--steps=7", "--lin", "--lin"}, "--steps=7;--lin;--lin;", false, ""},
        // A value option takes the next argument, whatever it looks like.
        {{"--steps", "--lin"}, "--steps=--lin;", false, ""},
        {{"--lin", "--help", "x"}, "--lin;", true, ""},
        {{"--lin=1"}, "", false, "option --lin takes no value"},
        {{"--lin", "out.csv"}, "--lin;", false, "unexpected argument 'out.csv'"},
        {{"--", "--lin"}, "", false, "unexpected argument '--lin'"},
        {{"-"}, "", false, "unexpected argument '-'"},
        {{"--stereo"}, "", false, "unknown option '--stereo'"},
        {{"--steps"}, "", false, "option --steps needs a value"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        const OptionScan scan = ScanWithFlags(c.args);
        EXPECT_EQ(scan.refused, c.refused) << shown;
        EXPECT_EQ(scan.taken, c.taken) << shown;
        // Can be compared for refused rows too: help starts false and a throw skips its
        // assignment.
        EXPECT_EQ(scan.help, c.help) << shown;
    }
}

// The message check refuses with, or "" when it accepts.
template <typename Check>
std::string RefusalOf(Check check)
{
    // The check's return value is discarded. Only Refusal is caught, so another exception type
    // fails the test instead of passing for a message.
    try {
        check();
    } catch (const Refusal& refusal) {
        return refusal.Message;
    }
    return "";
}

TEST(CommandLineTest, NumberChecks_AcceptTheirRangeAndNameItWhenRefusing)
{
    // Both ends of the range are themselves accepted.
    EXPECT_EQ(IntegerIn<std::int16_t>("--phase", "-32768", -32768, 32767), -32768);
    EXPECT_EQ(IntegerIn<std::int16_t>("--phase", "32767", -32768, 32767), 32767);
    // 32768 does not fit the 16-bit type; wrapped, it would become -32768 and pass the range test,
    // so it must be refused before any narrowing.
    EXPECT_EQ(RefusalOf([] { IntegerIn<std::int16_t>("--phase", "32768", -32768, 32767); }),
              "bad --phase '32768': a whole number from -32768 to 32767");
    // The value 1 would be in range; the sign in front is what is refused, as is the leading space
    // below.
    EXPECT_EQ(RefusalOf([] { IntegerIn<int>("--in", "+1", 0, 65535); }),
              "bad --in '+1': a whole number from 0 to 65535");
    EXPECT_EQ(RefusalOf([] { IntegerIn<int>("--in", "", 0, 65535); }), "bad --in '': a whole number from 0 to 65535");
    EXPECT_EQ(RefusalOf([] { IntegerIn<int>("--in", " 1", 0, 65535); }),
              "bad --in ' 1': a whole number from 0 to 65535");

    // Compared as a number, not as text: "08" is decimal 8 and matches the list.
    EXPECT_EQ(IntegerOneOf("--bits", "08", {8, 16, 32}), 8);
    EXPECT_EQ(RefusalOf([] { IntegerOneOf("--bits", "24", {8, 16, 32}); }), "bad --bits '24': use 8, 16 or 32");
    EXPECT_EQ(RefusalOf([] { IntegerOneOf("--n", "3", {1, 2}); }), "bad --n '3': use 1 or 2");
    // Equal in value to a listed number, yet refused because the text is not a whole number.
    EXPECT_EQ(RefusalOf([] { IntegerOneOf("--points", "1024.0", {512, 1024, 2048, 4096, 8192}); }),
              "bad --points '1024.0': use 512, 1024, 2048, 4096 or 8192");

    // Both values are exact in binary, so plain equality is enough.
    EXPECT_EQ(FiniteReal("--factor", "-2.5e1"), -25.0);
    EXPECT_EQ(FiniteReal("--factor", ".5"), 0.5);
    // Covers words for non-finite values, overflow ("1e999" exceeds a double), hexadecimal, a
    // leading plus, a decimal comma and empty text.
    for (const std::string text : {"nan", "inf", "-inf", "1e999", "0x1", "+1", "1,5", ""}) {
        EXPECT_EQ(RefusalOf([&text] { FiniteReal("--factor", text); }),
                  "bad --factor '" + text + "': a finite decimal number")
            << text;
    }
}

} // namespace

namespace {

TEST(CommandLineTest, RealIn_AcceptsItsRangeOnly_AndNamesIt)
{
    // The bounds are passed twice, as numbers to compare with and as the text to show, so 100.0
    // can be named "100".
    EXPECT_EQ(RealIn("--factor", "0.01", 0.01, 100.0, "0.01", "100"), 0.01);
    EXPECT_EQ(RealIn("--factor", "1e2", 0.01, 100.0, "0.01", "100"), 100.0);
    // Non-finite, unreadable and merely out-of-range texts all get the same range message.
    // "1e-320" is a subnormal double, far below 0.01.
    for (const std::string text : {"1e308", "100.0001", "0.0099", "0", "-8.7", "nan", "inf", "1e-320", ""}) {
        EXPECT_EQ(RefusalOf([&text] { RealIn("--factor", text, 0.01, 100.0, "0.01", "100"); }),
                  "bad --factor '" + text + "': a number from 0.01 to 100")
            << text;
    }
}

// A refusal is one line on stderr whatever its argument held.
TEST(CommandLineTest, Refusal_WritesControlCharactersOut_SoItStaysOneLine)
{
    struct Case {
        std::string text;
        std::string line;
    };
    // Bytes above 0x7f pass unchanged, which keeps UTF-8 text readable. The NUL row gives its
    // length, 5, because a plain C string would end at the NUL.
    const Case cases[] = {
        {"plain 'a b' \xC3\xA4", "plain 'a b' \xC3\xA4"},
        {"a\nb", "a\\nb"},
        {"a\r\nb\t", "a\\r\\nb\\t"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OneLine(c.text), c.line);
        // Building a Refusal already escapes its message, so callers can insert raw argument text.
        EXPECT_EQ(Refusal{"bad --window '" + c.text + "'"}.Message, "bad --window '" + c.line + "'");
    }
    EXPECT_EQ(RefusalOf([] { IntegerIn<int>("--in", "1\n2", 0, 9); }), "bad --in '1\\n2': a whole number from 0 to 9");
}

TEST(CommandLineTest, SignificantText_CountsDigitsAfterRounding)
{
    struct Case {
        double value;
        const char* text;
    };
    // Digits are counted on the rounded value: 0.99999 becomes "1.000" with three decimals, while
    // 0.99994 keeps four. Whole digits are not cut, so 12345.6 gives "12346". For 1e-13, four
    // digits would need 16 decimals, but the text stops at 12 and shows only zeros. Zero and
    // negative values give "0".
    const Case cases[] = {
        {0.99999, "1.000"},  {0.99994, "0.9999"}, {99.996, "100.0"},   {99.994, "99.99"},
        {100.0, "100.0"},    {1234.56, "1235"},   {12345.6, "12346"},  {0.0123456, "0.01235"},
        {0.00099996, "0.001000"}, {1e-13, "0.000000000000"}, {0.0, "0"}, {-1.0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignificantText(c.value, 4), c.text) << c.value;
}

TEST(CommandLineTest, FixedText_NeverPrintsANegativeZero)
{
    // The sign goes only when all printed digits are zero: -0.00004 rounds to zero at four
    // decimals, whereas -0.00005001 rounds to -0.0001 and keeps it.
    EXPECT_EQ(FixedText(-0.00004, 4), "0.0000");
    EXPECT_EQ(FixedText(-0.0, 4), "0.0000");
    EXPECT_EQ(FixedText(-0.00005001, 4), "-0.0001");
    EXPECT_EQ(FixedText(-192.0, 4), "-192.0000");
}

} // namespace
