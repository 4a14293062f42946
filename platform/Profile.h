#pragma once
// Private profile files: sectioned "key=value" text files, read and written
// one key at a time. Sections and keys match case-insensitively; values are
// trimmed; CR LF and LF both read, LF written. GUI thread.
#include <cstddef>
#include <string>

// The value of section/key in file, or missingDefault when the file, the
// section or the key is absent; cut to bufferSize - 1 characters (bufferSize 0
// gives ""). The first of duplicate keys wins.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& missingDefault, std::size_t bufferSize,
                                    const std::string& file);

// Sets section/key to value, keeping every other line; a missing key goes to
// the end of its section, a missing section to the end of the file. The file
// is replaced atomically; false (and the old file intact) when it cannot be.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file);
