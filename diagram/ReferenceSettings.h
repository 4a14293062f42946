#pragma once
// The kept references between runs: each written as a csv file in the
// settings file's folder, named (with the instrument that drew it) in
// section KURVEN of the settings file, oldest first. Settings-file values
// are outside input: a bad one reads as its default, a name that is not a
// plain file name of that folder is not read, a file that does not read is
// left out; all silently, as every settings-file failure. GUI thread.
#include "diagram/ReferenceTraces.h"

#include <string>

// The files' names: "kalvox-ref1.csv" ... "kalvox-ref4.csv".
std::string ReferenceFileName(int number);

// A name from the settings file that stays in its folder: 1 ... 64 of
// A-Z a-z 0-9 '.' '_' '-', not beginning with '.'.
bool IsPlainReferenceName(const std::string& name);

// Keeps the references named in settingsFile's section, oldest first, into
// store (after those it holds).
void LoadReferenceSettings(const std::string& settingsFile, ReferenceStore& store);

// Writes store's references, oldest first, as ReferenceFileName(1 ...) beside
// settingsFile and names them in its section; the numbers without one that
// named a file are emptied and their files removed (without references a
// file gets no section). False when a file or the section could not be
// written.
bool SaveReferenceSettings(const std::string& settingsFile, const ReferenceStore& store);
