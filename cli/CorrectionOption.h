#pragma once
// --input-correction FILE and --output-correction FILE of kalvox-cli sweep
// and spectrum: the file read by the program's rules, or the one line a bad
// file is refused with. Any thread.
#include <string>

#include "correction/Corrections.h"

// Loads path as side into corrections (the side is then on); throws
// Refusal "bad OPTION 'FILE': line N: problem" (without the line for a file
// that cannot be read or has too few points).
void LoadCorrectionOption(Corrections& corrections, CorrectionSide side, const std::string& option,
                          const std::string& path);
