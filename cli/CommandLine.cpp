/*
 * Turns argument strings into settings, and results into text, for the commands. ScanArguments and
 * ScanOptions are thin fronts of one loop, Scan, which calls an option's handler as soon as it
 * meets the option. Checks refuse by throwing Refusal, so a bad argument leaves the loop at once,
 * while the handlers of the options before it have already run. Nothing is kept between calls.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// ScanArguments and ScanOptions: a FILE is wanted by the first, refused by
// the second.
ScannedArguments Scan(const CommandArgs& args, std::span<const ValueOption> options,
                      std::span<const FlagOption> flags, bool wantFile)
{
    ScannedArguments scanned;
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and so counts as a FILE, not as an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!wantFile)
                throw Refusal{"unexpected argument '" + arg + "'"};
            if (haveFile)
                throw Refusal{"unexpected argument '" + arg + "': give one FILE"};
            scanned.File = arg;
            haveFile = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns before the check for a missing FILE, so "--help" alone is accepted; arguments
        // after it are not looked at.
        if (arg == "--help" || arg == "-h") {
            scanned.Help = true;
            return scanned;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first '=' only: "--in=a=b" gives the name "--in" and the value "a=b".
        // "--in=" gives an empty value, which still counts as given.
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&name](const FlagOption& f) { return f.Name == name; });
        if (flag != flags.end()) {
            if (value)
                throw Refusal{"option " + name + " takes no value"};
            flag->Set();
            continue;
        }
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&name](const ValueOption& o) { return o.Name == name; });
        if (option == options.end())
            throw Refusal{"unknown option '" + name + "'"};
        if (!value) {
            if (i + 1 >= args.size())
                throw Refusal{"option " + name + " needs a value"};
            // The next argument is taken whatever it starts with, so "--level -6" works; stepping
            // i keeps the loop from reading it again as an option.
            value = args[++i];
        }
        option->Take(name, *value);
    }
    if (wantFile && !haveFile)
        throw Refusal{"no FILE given"};
    return scanned;
}

} // namespace

ScannedArguments ScanArguments(const CommandArgs& args, std::span<const ValueOption> options)
{
    // With no flags passed, a switch is refused here as an unknown option.
    return Scan(args, options, {}, true);
}

bool ScanOptions(const CommandArgs& args, std::span<const ValueOption> options,
                 std::span<const FlagOption> flags)
{
    return Scan(args, options, flags, false).Help;
}

void RefuseWholeNumber(const std::string& option, const std::string& text, long long low, long long high)
{
    throw Refusal{"bad " + option + " '" + text + "': a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high)};
}

void RefuseChoice(const std::string& option, const std::string& text, std::span<const std::string> allowed)
{
    std::string choices;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        // The last separator is " or ", the earlier ones are commas: 8, 16, 32 becomes "8, 16 or
        // 32".
        if (i > 0)
            choices += i + 1 == allowed.size() ? " or " : ", ";
        choices += allowed[i];
    }
    throw Refusal{"bad " + option + " '" + text + "': use " + choices};
}

int IntegerOneOf(const std::string& option, const std::string& text, std::initializer_list<int> allowed)
{
    const auto value = ParseNumber<int>(text);
    if (value && std::find(allowed.begin(), allowed.end(), *value) != allowed.end())
        return *value;
    std::vector<std::string> words;
    for (const int number : allowed)
        words.push_back(std::to_string(number));
    // No return follows because RefuseChoice is [[noreturn]]; it has to go on throwing in every
    // case.
    RefuseChoice(option, text, words);
}

double FiniteReal(const std::string& option, const std::string& text)
{
    const auto value = ParseNumber<double>(text);
    // from_chars also accepts "inf" and "nan", so parsing alone does not make the value finite.
    if (!value || !std::isfinite(*value))
        throw Refusal{"bad " + option + " '" + text + "': a finite decimal number"};
    return *value;
}

std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and be escaped, breaking UTF-8 file names.
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            line += escaped;
        }
    }
    return line;
}

double RealIn(const std::string& option, const std::string& text, double low, double high,
              std::string_view lowText, std::string_view highText)
{
    const auto value = ParseNumber<double>(text);
    // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!value || !(*value >= low && *value <= high))
        throw Refusal{"bad " + option + " '" + text + "': a number from " + std::string(lowText) + " to " +
                      std::string(highText)};
    return *value;
}

void RequireBelowHalfRate(const std::string& option, std::int64_t toneHz, std::int64_t rateHz,
                          std::string_view rateName)
{
    // Doubling the tone instead of halving the rate keeps odd rates exact: at 44101 Hz a tone of
    // 22050 passes and 22051 is refused.
    if (2 * toneHz >= rateHz)
        throw Refusal{"bad " + option + " '" + std::to_string(toneHz) + "': below half the " + std::string(rateName) +
                      " (" + std::to_string(rateHz) + " Hz)"};
}

int StandardOutputExit(std::ostream& out, std::ostream& err, std::string_view command)
{
    // A buffered write can fail as late as the flush, so the stream is tested only after it.
    out.flush();
    if (!out) {
        err << "kalvox-cli " << command << ": " << StandardOutputFailure << '\n';
        return ExitFailure;
    }
    return ExitOk;
}

std::string FixedText(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for sign, point and
    // some 80 decimals; snprintf cuts anything longer.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Text made only of '-', '0' and '.' is a rounded zero, so its sign goes: -0.00001 to 4
    // decimals gives "0.0000". "-inf" holds other characters and keeps its sign.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    return s;
}

std::string SignificantText(double value, int digits)
{
    // NaN fails this comparison as well and gives "0".
    if (!(value > 0))
        return "0";
    if (!std::isfinite(value))
        return "inf";
    // The exponent of the value as rounded to its digits.
    char scientific[64];
    std::snprintf(scientific, sizeof scientific, "%.*e", std::max(digits - 1, 0), value);
    // Taking the exponent from the printed text includes the carry of rounding, which a logarithm
    // of the value would miss. For 0.0123 to 4 digits the text is "1.230e-02", so 3 + 2 = 5
    // decimals give "0.01230".
    const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    return FixedText(value, std::clamp(digits - 1 - exponent, 0, 12));
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills the caller's struct, where gmtime would use a static one shared between
    // threads.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}
