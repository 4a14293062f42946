#pragma once
// A written file's lines as a reader that also ends lines at CR, a form
// feed or a vertical tab sees them; rest: what follows the last line end.
#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> LinesAtEveryLineEnd(std::string_view text, std::string& rest)
{
    std::vector<std::string> lines;
    rest.clear();
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            lines.push_back(rest);
            rest.clear();
        } else {
            rest += c;
        }
    }
    return lines;
}
