/*
 * Loads a correction file for a command and turns a reported error into a one-line Refusal.
 */
#include "cli/CorrectionOption.h"

#include "cli/CommandLine.h"

void LoadCorrectionOption(Corrections& corrections, CorrectionSide side, const std::string& option,
                          const std::string& path)
{
    const CorrectionReadResult result = corrections.Load(side, path);
    // std::get_if gives null when the variant holds its other alternative, so null means the file
    // was loaded.
    const auto* error = std::get_if<CorrectionError>(&result);
    if (error == nullptr)
        return;
    std::string where;
    if (CorrectionErrorHasLine(*error))
        where = "line " + std::to_string(error->line) + ": ";
    throw Refusal{"bad " + option + " '" + path + "': " + where + CorrectionProblemTextEnglish(error->problem)};
}
