#pragma once
// The files kalvox-cli logsweep writes besides its result: WAV files of
// 32-bit floats and text files written whole. Any thread.
#include <string>
#include <vector>

// Writes channels (1 or 2, interleaved samples) at rateHz as a WAV file of
// 32-bit floats; throws Refusal "cannot write 'FILE': ..." on failure.
void WriteFloatWave(const std::string& path, const std::vector<float>& samples, int channels, int rateHz);

// The text file written whole or refused ("cannot write 'FILE'").
void WriteTextFile(const std::string& path, const std::string& text);
