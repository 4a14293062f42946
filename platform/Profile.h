#pragma once
// Private profile files: sectioned "key=value" text files, read and written
// one key at a time, or many keys through one ProfileDocument. Sections and
// keys match case-insensitively; values are trimmed; CR LF and LF both read,
// LF written. GUI thread. A replacement is written beside the file it
// replaces (the file a link names) as "<name>.<pid>.<n>.<8 hex digits>" and
// renamed over it; one left behind by a writer that died is removed at the
// first read of the file in a later process.
#include "platform/ProfileText.h"

#include <cstddef>
#include <memory>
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

// One profile file read once, so many keys cost one read and one replace.
// Get and Set behave as the two functions above would on the file as it
// stands after the Sets so far; Save writes them with one atomic replace.
// The file's index is kept in the process while the file still holds what
// was indexed (or last saved here), so the next document of the same file
// costs one read and one compare, not another index.
class ProfileDocument final {
public:
    // A missing file reads as empty; one that exists but cannot be read, or
    // is too long to index (ProfileText::MaxSize), gives only defaults and
    // refuses every Set and Save (a write must not replace what it never saw).
    // So does anything that is no regular file (a FIFO, a device, a folder;
    // a link to a regular file is that file), said once on stderr; it is
    // never opened for a write. A link to nothing reads as a missing file,
    // and a Save refuses to replace it, said once on stderr.
    explicit ProfileDocument(const std::string& file);

    // Whether a file was there and read (or kept back by DeferProfileWrites).
    bool Found() const { return found; }

    std::string Get(const std::string& section, const std::string& key,
                    const std::string& missingDefault, std::size_t bufferSize) const;
    // False (nothing changed) for a name or value WritePrivateProfileString
    // refuses, or an unreadable file.
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // Replaces file atomically when a Set changed something; true when
    // nothing needed writing. False (the old file intact) when it cannot be.
    bool Save(const std::string& file);

private:
    std::shared_ptr<const ProfileText> text;
    ProfileEdits edits;
    ProfileEdits saved; // the edits the file on disk holds
    bool readable = false;
    bool found = false;
};

// Until file exists, reads of it read source instead, so that its first
// write starts from what source holds: for a settings file whose own place
// cannot be written, found beside a program on read-only media. An empty
// source ends it.
void SetProfileFallback(const std::string& file, const std::string& source);

// From now on a replace keeps the new contents in this process (reads here
// see them at once) for FinishDeferredWrites to write: for the program's
// close, whose end must not wait on a busy disk.
void DeferProfileWrites();
// Writes what was kept back from a detached process, so the caller can end
// at once, and stops deferring. Until it has written, a read of those files
// in any process waits for it (two seconds at most).
void FinishDeferredWrites();
