#pragma once
// Splits a fuzz input into fields: NUL-terminated texts first, then single
// bytes, and the rest as one block (a file's bytes, which may hold NULs).
#include <cstddef>
#include <string>
#include <string_view>

class FuzzInput final {
public:
    FuzzInput(const unsigned char* data, std::size_t size)
        : rest(reinterpret_cast<const char*>(data), size)
    {
    }

    // Up to the next NUL; the whole rest when there is none.
    std::string Text()
    {
        const auto end = rest.find('\0');
        const std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return std::string(text);
    }

    // 0 when the input has run out.
    unsigned char Byte()
    {
        if (rest.empty())
            return 0;
        const unsigned char b = static_cast<unsigned char>(rest.front());
        rest.remove_prefix(1);
        return b;
    }

    std::string_view Rest() const { return rest; }

private:
    std::string_view rest;
};
