#pragma once
// How the kalvox-cli commands read their arguments: options that take a
// value, one FILE, and numbers checked with the one-line message a bad one
// is refused with. Any thread; nothing is shared.
#include <charconv>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Command.h"

// text with its control characters written out (\n, \t, \x1b), so
// an argument or a file name that holds a line break stays on its line.
std::string OneLine(std::string_view text);

// What a command refuses (bad arguments, an unusable file or device): the
// one line for stderr, after the command's name.
struct Refusal {
    Refusal(std::string_view message) : Message(OneLine(message)) {}
    std::string Message;
};

// An option that takes a value. Take gets the option's name and its value
// and throws Refusal for a bad value.
struct ValueOption {
    std::string_view Name;
    std::function<void(const std::string& name, const std::string& value)> Take;
};

// A switch without a value ("--lin"). Set is called when it is given.
struct FlagOption {
    std::string_view Name;
    std::function<void()> Set;
};

struct ScannedArguments {
    std::string File;
    bool Help = false; // "--help" or "-h" ended the scan; File may be empty
};

// Reads args in order. "--name VALUE" and "--name=VALUE" go to the option's
// Take at once, so the first bad argument is the one refused; "--" ends the
// options; "--help" or "-h" ends the scan. Every other argument that does
// not start with '-' (and "-" alone, and all after "--") is the FILE, of
// which there must be exactly one. Throws Refusal for an unknown option, an
// option without its value, a second FILE or none.
ScannedArguments ScanArguments(const CommandArgs& args, std::span<const ValueOption> options);

// The same for a command that takes no FILE but switches: a flag's Set is
// called where it stands, a flag given a value ("--lin=1") is refused, and
// so is every argument that is not an option. Returns true when "--help" or
// "-h" ended the scan.
bool ScanOptions(const CommandArgs& args, std::span<const ValueOption> options,
                 std::span<const FlagOption> flags);

// The whole text as a T (an integer, or a double in plain or exponent
// notation), or nothing when it is empty, out of T's range or has anything
// left over (no sign '+', no spaces).
template <typename T>
std::optional<T> ParseNumber(std::string_view text)
{
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (text.empty() || ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

[[noreturn]] void RefuseWholeNumber(const std::string& option, const std::string& text, long long low,
                                    long long high);

// The option's value as a whole number from low to high.
template <typename T>
T IntegerIn(const std::string& option, const std::string& text, T low, T high)
{
    const auto value = ParseNumber<T>(text);
    if (!value || *value < low || *value > high)
        RefuseWholeNumber(option, text, low, high);
    return *value;
}

// An option "--name N" that takes a whole number from low to high into
// target.
template <typename T>
ValueOption IntegerOption(std::string_view name, T& target, T low, T high)
{
    return {name, [&target, low, high](const std::string& option, const std::string& text) {
                target = IntegerIn<T>(option, text, low, high);
            }};
}

// A tone of toneHz from the option at rateHz: refused at half the rate or
// above, where the samples no longer hold it ("bad --tone '24000': below
// half the output rate (48000 Hz)"; rateName "rate" or "output rate").
void RequireBelowHalfRate(const std::string& option, std::int64_t toneHz, std::int64_t rateHz,
                          std::string_view rateName);

// The one line (after the command's name) for a result that cannot be
// written to standard output, which exits ExitFailure.
inline constexpr std::string_view StandardOutputFailure = "cannot write the result to standard output";

// out flushed after the result: ExitOk, or the line on err and ExitFailure.
int StandardOutputExit(std::ostream& out, std::ostream& err, std::string_view command);

// Refuses text for option: "bad --format 'txt': use csv or frd".
[[noreturn]] void RefuseChoice(const std::string& option, const std::string& text,
                               std::span<const std::string> allowed);

// An option "--name WORD" whose value is one of the words given, each
// standing for a value of T put into target.
template <typename T>
ValueOption WordOption(std::string_view name, T& target, std::vector<std::pair<std::string, T>> words)
{
    return {name, [&target, words = std::move(words)](const std::string& option, const std::string& text) {
                std::vector<std::string> allowed;
                for (const auto& [word, value] : words) {
                    if (word == text) {
                        target = value;
                        return;
                    }
                    allowed.push_back(word);
                }
                RefuseChoice(option, text, allowed);
            }};
}

// The option's value as one of the allowed numbers ("use 8, 16 or 32").
int IntegerOneOf(const std::string& option, const std::string& text, std::initializer_list<int> allowed);

// The option's value as a finite decimal number.
double FiniteReal(const std::string& option, const std::string& text);

// The option's value as a decimal number from low to high; the refusal
// names the range with the given texts ("0.01", "100").
double RealIn(const std::string& option, const std::string& text, double low, double high,
              std::string_view lowText, std::string_view highText);

// value in fixed point with decimals places ("%.*f"), without the sign of a
// value that rounds to zero ("0.0000", never "-0.0000").
std::string FixedText(double value, int decimals);

// value (> 0) in fixed point with digits significant digits, counted after
// the rounding (0.99999 to 4 digits is "1.000", 99.996 is "100.0"); no more
// than 12 decimals; "0" for 0 and below.
std::string SignificantText(double value, int digits);

// The time now as "2027-01-02 16:30:00 UTC", for a result file's header.
std::string UtcNow();
