/*
 * Keeps the two corrections' curves, file names and switches in step with each other. Load fills a
 * side and switches it on, and LoadFromSettings runs it for both stored files, then restores the
 * stored switches. The changing methods raise one revision shared by both sides; writing to
 * Settings directly does not, so changes to switches or channels belong in the setters.
 */
#include "correction/Corrections.h"

CorrectionReadResult Corrections::Load(CorrectionSide side, const std::string& path)
{
    CorrectionReadResult result = ReadCorrectionFile(path);
    if (const auto* curve = std::get_if<CorrectionCurve>(&result)) {
        if (side == CorrectionSide::Input) {
            input = *curve;
            inputLoaded = true;
            Settings.InFile = path;
            Settings.InActive = true;
        } else {
            output = *curve;
            outputLoaded = true;
            Settings.OutFile = path;
            Settings.OutActive = true;
        }
        StartupNote.clear();
        // Raised even when the same file is loaded again, as its contents may differ.
        ++revision;
    }
    return result;
}

Corrections::StartupProblems Corrections::LoadFromSettings()
{
    StartupProblems problems;
    const auto loadSide = [this](CorrectionSide side, std::string file, bool active,
                                 std::optional<CorrectionError>& problem) {
        if (file.empty())
            return;
        const CorrectionReadResult result = Load(side, file);
        if (const auto* error = std::get_if<CorrectionError>(&result))
            problem = *error;
        // Load has just switched the side on, so the stored switch is put back after it; a side
        // without a curve ends up off.
        SetActive(side, active);
    };
    // A copy, because Load and SetActive overwrite Settings while the stored values are still
    // needed.
    const CorrectionSettings stored = Settings;
    loadSide(CorrectionSide::Input, stored.InFile, stored.InActive, problems.input);
    loadSide(CorrectionSide::Output, stored.OutFile, stored.OutActive, problems.output);
    // A file that failed keeps its name so the user can load it again.
    Settings.InFile = stored.InFile;
    Settings.OutFile = stored.OutFile;
    return problems;
}

bool Corrections::Loaded(CorrectionSide side) const
{
    return side == CorrectionSide::Input ? inputLoaded : outputLoaded;
}

const CorrectionCurve& Corrections::Curve(CorrectionSide side) const
{
    return side == CorrectionSide::Input ? input : output;
}

void Corrections::SetActive(CorrectionSide side, bool active)
{
    bool& flag = side == CorrectionSide::Input ? Settings.InActive : Settings.OutActive;
    const bool next = active && Loaded(side);
    // Compared with the resulting state: switching on a side without a curve that is already off
    // changes nothing and leaves the revision alone.
    if (flag != next)
        ++revision;
    flag = next;
}

bool Corrections::Applies(CorrectionSide side) const
{
    return side == CorrectionSide::Input ? inputLoaded && Settings.InActive
                                         : outputLoaded && Settings.OutActive;
}

void Corrections::SetInputChannels(CorrectionChannels channels)
{
    if (Settings.InChannels != channels)
        ++revision;
    Settings.InChannels = channels;
}
