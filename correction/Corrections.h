#pragma once
// The program's two corrections: the input correction (what sits before an
// input: a microphone, the card's input) and the output correction (what
// sits after the output: the card's output, an amplifier), each a file, a
// loaded curve and an on/off switch, as section KORR stores them. The main
// window owns one for the whole run; the sweep and the analyser read it.
// GUI thread (kalvox-cli: its one thread).
#include "correction/CorrectionCurve.h"
#include "correction/CorrectionFile.h"

#include <cstdint>
#include <string>

// Which inputs the input correction applies to (key INCHANNEL).
enum class CorrectionChannels { Right, Both };

// Section KORR of the settings file.
struct CorrectionSettings {
    std::string InFile;
    bool InActive = false;
    CorrectionChannels InChannels = CorrectionChannels::Right;
    std::string OutFile;
    bool OutActive = false;
};

enum class CorrectionSide { Input, Output };

class Corrections {
public:
    CorrectionSettings Settings;
    // What went wrong with a file at start-up, for the sweep dialog's
    // group; cleared when a file is loaded.
    std::string StartupNote;

    // Reads path for side; on success the curve replaces the side's curve,
    // the file name is kept and the side is switched on. On an error
    // nothing changes (the correction active before stays active).
    CorrectionReadResult Load(CorrectionSide side, const std::string& path);
    // Reads the files Settings names, as at start-up: a side whose file
    // cannot be read is switched off, its name kept; the error is returned
    // for each such side (line 0 and CannotRead for a missing file).
    struct StartupProblems {
        std::optional<CorrectionError> input;
        std::optional<CorrectionError> output;
    };
    StartupProblems LoadFromSettings();

    bool Loaded(CorrectionSide side) const;
    const CorrectionCurve& Curve(CorrectionSide side) const;
    // Switches a loaded side on or off; a side without a curve stays off.
    void SetActive(CorrectionSide side, bool active);
    // The side is loaded and switched on.
    bool Applies(CorrectionSide side) const;
    bool AnyApplies() const { return Applies(CorrectionSide::Input) || Applies(CorrectionSide::Output); }
    void SetInputChannels(CorrectionChannels channels);

    // Counts every change of what applies (curve, switch, channels), so a
    // table computed from the corrections knows when to compute anew.
    std::uint64_t Revision() const { return revision; }

private:
    CorrectionCurve input;
    CorrectionCurve output;
    bool inputLoaded = false;
    bool outputLoaded = false;
    std::uint64_t revision = 1;
};
