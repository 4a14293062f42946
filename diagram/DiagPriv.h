#pragma once
// Section DIAGPRIV of the settings file: the diagram's colours and axis mode.
// Plain functions on the settings record, so the window and its tests share
// them. GUI thread.
#include "diagram/DiagramModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A decimal 32-bit integer with an optional sign and nothing else around it;
// empty when text is anything else (blanks, letters, a fraction, overflow).
std::optional<std::int32_t> ParseDecimal32(std::string_view text);

// The colours and XLog from section DIAGPRIV of file. A colour that is
// absent, not a number or 0 gets its fresh-start value (so black cannot be
// kept where the default is not black); XLog is false only for exactly
// "FALSE". Other fields are left alone.
void LoadDiagPrivSettings(const std::string& file, DiagramSettings& settings);

// Writes the seven colours as decimal integers and XLOG as "TRUE" or "FALSE"
// in one replace of file; false when it could not be written.
bool SaveDiagPrivSettings(const std::string& file, const DiagramSettings& settings);
